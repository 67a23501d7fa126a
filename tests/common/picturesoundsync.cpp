/*
 * Measures, over repeated changes, how far apart a receiver shows a sender's picture and plays its
 * sound. change() waits for the recorded sink to fall quiet and has the sender mark white. It then
 * takes the receiver's report of when it showed the white picture, finds the tone's onset in the
 * recording and its play time, and marks dark again. Each successful change appends to m_shownNs
 * and m_heardNs together. offsets() afterwards asks the sender for its marks and pairs them with
 * those lists in order.
 */
#include "picturesoundsync.h"

#include "rtcpeerprocess.h"
#include "soundtimeline.h"

#include <QDeadlineTimer>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

const int kStepTimeoutMs = 15000;
// Below it a sample is quiet.
const int kTrace = 650;

bool waitFor(const std::function<bool()> &condition)
{
    // Polls every 10 ms; QTest::qWait keeps events flowing between polls.
    QDeadlineTimer deadline(kStepTimeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

// Whether the last ms of samples are quiet.
bool quietAtEnd(const QVector<qint16> &samples, int ms)
{
    // kRate is divided by 1000 first, so the count is a whole number of the 1 ms windows toneOnset
    // uses.
    const int count = SoundTimeline::kRate / 1000 * ms;
    return samples.size() >= count
        && std::all_of(samples.cend() - count, samples.cend(), [](qint16 s) { return std::abs(int(s)) < kTrace; });
}

} // namespace

PictureSoundSync::PictureSoundSync(RtcPeerProcess &sender, RtcPeerProcess &receiver, SoundTimeline &played)
    : m_sender(sender)
    , m_receiver(receiver)
    , m_played(played)
{
}

int PictureSoundSync::toneOnset(const QVector<qint16> &samples, int from)
{
    // One window is 1 ms of samples, so 100 quiet windows make up the 100 ms of quiet needed.
    const int window = SoundTimeline::kRate / 1000;
    const int quietNeeded = 100;
    int quiet = 0;
    for (int start = qMax(0, from); start + window <= samples.size(); start += window) {
        int first = -1;
        // Finds the first sample above kTrace in the window, if there is one.
        for (int i = start; i < start + window && first < 0; ++i) {
            if (std::abs(int(samples.at(i))) > kTrace)
                first = i;
        }
        if (first < 0) {
            ++quiet;
            continue;
        }
        // A sound counts only after enough quiet. It must then reach above 3300 within 20 windows
        // (20 ms), or it is taken as a click.
        if (quiet >= quietNeeded) {
            const int end = qMin(samples.size(), first + 20 * window);
            for (int i = first; i < end; ++i) {
                if (std::abs(int(samples.at(i))) > 3300)
                    return first;
            }
        }
        // Any loud window resets the quiet count, so after a click another 100 ms of quiet is
        // needed.
        quiet = 0;
    }
    return -1;
}

bool PictureSoundSync::change(QString *why)
{
    const uint uid = m_sender.uid();
    // The quiet before the change counts too: the tone may follow soon.
    if (!waitFor([this] { return quietAtEnd(m_played.samples(), 150); })) {
        *why = QStringLiteral("the sink never fell quiet");
        return false;
    }
    // The search starts at the beginning of the 150 ms quiet tail just checked, so toneOnset sees
    // the quiet it needs before the tone; toneOnset clamps a negative start to 0.
    const int from = m_played.samples().size() - SoundTimeline::kRate * 150 / 1000;
    m_sender.command(QStringLiteral("mark 1"));
    // The sender must confirm the mark with a zero result before anything is awaited from the
    // receiver.
    if (m_sender.take(QStringLiteral("mark-result")) != QLatin1String("mark-result 0")) {
        *why = QStringLiteral("the sender took no mark");
        return false;
    }
    // The receiver's answer must split into four words, the last being the moment it showed the
    // white picture.
    const QStringList white = m_receiver.take(QStringLiteral("shown %1 1").arg(uid), kStepTimeoutMs).split(QLatin1Char(' '));
    if (white.size() != 4) {
        *why = QStringLiteral("no white picture was shown");
        return false;
    }
    int onset = -1;
    // Heard a while, so the onset is a tone's and not a click.
    if (!waitFor([&] {
            const QVector<qint16> samples = m_played.samples();
            onset = toneOnset(samples, from);
            // At least 50 ms (kRate / 20) must follow the onset before it counts.
            return onset >= 0 && samples.size() > onset + SoundTimeline::kRate / 20;
        })) {
        *why = QStringLiteral("the tone was not played");
        return false;
    }
    const qint64 heard = m_played.playedAtNs(onset);
    if (heard < 0) {
        *why = QStringLiteral("the tone's moment is not known");
        return false;
    }
    // Both times are appended only once both are known, so the two lists always stay the same
    // length.
    m_shownNs.append(white.at(3).toLongLong());
    m_heardNs.append(heard);
    m_sender.command(QStringLiteral("mark 0"));
    if (m_sender.take(QStringLiteral("mark-result")) != QLatin1String("mark-result 0")
        || m_receiver.take(QStringLiteral("shown %1 0").arg(uid), kStepTimeoutMs).isEmpty()) {
        *why = QStringLiteral("the picture did not turn dark again");
        return false;
    }
    return true;
}

bool PictureSoundSync::offsets(QVector<double> *offsets, QString *why, QVector<double> *pictureDelays)
{
    m_sender.command(QStringLiteral("marks"));
    QVector<qint64> pictureNs;
    QVector<qint64> soundNs;
    // The first word of the answer is skipped. Each further word has three colon-separated fields;
    // only those whose first field is 1 (white) are kept, as picture time and sound time.
    for (const QString &mark : m_sender.take(QStringLiteral("marks")).split(QLatin1Char(' ')).mid(1)) {
        const QStringList parts = mark.split(QLatin1Char(':'));
        if (parts.size() == 3 && parts.at(0) == QLatin1String("1")) {
            pictureNs.append(parts.at(1).toLongLong());
            soundNs.append(parts.at(2).toLongLong());
        }
    }
    if (pictureNs.size() != m_shownNs.size()) {
        *why = QStringLiteral("the sender made %1 marks for %2 changes").arg(pictureNs.size()).arg(m_shownNs.size());
        return false;
    }
    offsets->clear();
    if (pictureDelays)
        pictureDelays->clear();
    for (int i = 0; i < m_shownNs.size(); ++i) {
        // Where the sender's sound had passed the picture's frame already,
        // its change came that much later on the feed's clock.
        const qint64 pictureLead = pictureNs.at(i) - soundNs.at(i);
        offsets->append(double(m_shownNs.at(i) - m_heardNs.at(i) - pictureLead) / 1e6);
        if (pictureDelays)
            pictureDelays->append(double(m_shownNs.at(i) - pictureNs.at(i)) / 1e6);
    }
    return true;
}
