#include "janusserver.h"
#include "mosquittobroker.h"
#include "pulseaudioserver.h"
#include "rtcpeerprocess.h"
#include "tonedetector.h"
#include "testmessages.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// Echo cancelling through a real echo path: the near client's speaker is
// a null sink of its own PulseAudio, and its microphone is that sink's
// monitor (remapped as a source), so everything it plays comes straight
// back into what it sends. Far talkers send tones, each playing on a
// PulseAudio of its own whose sink the test hears: the tone that comes
// back there is the echo of the near client, once a voice in the near
// client's room is heard by every talker. Without the canceller (the
// helper's --echo-off: the same processing with the canceller off) the
// echo is measured once it has settled; with it, the test waits for what
// it checks: a run of windows in a row all at least 20 dB below that. A
// loaded machine may take long to get there, so only the deadline is
// generous, never the bound.
class TestRtcEcho : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void farTonesComeBackWeakerWithTheCanceller_data();
    void farTonesComeBackWeakerWithTheCanceller();
    void cleanupTestCase();

private:
    struct Talker
    {
        uint uid;
        int toneHz;
        std::unique_ptr<PulseAudioServer> sound;
    };
    // Without the canceller (without empty): the echo level of each
    // talker's tone at its own sink, in dB of full scale, once settled.
    // With it: the loudest window of the first run of kPassWindows in a
    // row that all lie kCancelledDb below without's level. Empty when the
    // lesson did not play or the run never came (every window printed).
    QVector<double> measureEcho(const std::vector<Talker *> &talkers, const QVector<double> &without = {});
    // The first run of kPassWindows windows all at most bound, from now on.
    static bool waitForCancelled(PulseAudioServer &sound, int toneHz, double bound, double *level);
    // A voice in the near client's room (a tone it does not play) is
    // heard by every talker.
    bool nearRoomHeard(const std::vector<Talker *> &talkers);
    QByteArray logs() const;
    // Whether the near client's engine log says text within timeoutMs.
    bool nearLogSays(const QByteArray &text, int timeoutMs);

    MosquittoBroker m_broker;
    JanusServer m_janus;
    PulseAudioServer m_nearSound;
    Talker m_teacher { 30001, 440, nullptr };
    Talker m_student { 30002, 660, nullptr };
    QTemporaryDir m_dir;
    QStringList m_logs; // the near client's first
    int m_lessons = 0;
    // Without the canceller, by the number of talkers: measured once.
    QHash<int, QVector<double>> m_without;
};

namespace {

const uint kNear = 20001;
// The near client's microphone: its speaker's monitor.
const char kEchoSource[] = "lessonry_echo_mic";
// The bound the canceller keeps.
const double kCancelledDb = 20;
// The echo is measured in windows of this length; it has settled when
// kSettledWindows in a row lie within kSettledSpreadDb.
const int kWindowMs = 500;
const int kSettledWindows = 4;
const double kSettledSpreadDb = 4;
// Below this the echo is gone (the far sink's own noise floor).
const double kSilentDb = -80;
// An echo without the canceller this loud leaves room below it for the
// bound to be measured.
const double kEchoDb = kSilentDb + 20;
const int kSettleTimeoutMs = 40000;
// With the canceller: this many windows in a row below the bound, within
// the deadline (its filter may take long to converge on a loaded machine).
const int kPassWindows = 4;
const int kCancelTimeoutMs = 60000;
// Someone speaking in the near client's room: not played by the client,
// so never cancelled.
const int kNearTone = 1000;
// Plainly there.
const double kHeardDb = -40;

// The loudest median of kSettledWindows windows in a row.
double loudestStretchDb(const QVector<double> &windows)
{
    double loudest = kSilentDb;
    for (int i = 0; i + kSettledWindows <= windows.size(); ++i) {
        QVector<double> stretch = windows.mid(i, kSettledWindows);
        std::sort(stretch.begin(), stretch.end());
        loudest = std::max(loudest, (stretch.at((kSettledWindows - 1) / 2) + stretch.at(kSettledWindows / 2)) / 2);
    }
    return loudest;
}

} // namespace

void TestRtcEcho::initTestCase()
{
    QVERIFY(m_broker.start());
    QVERIFY(m_janus.start());
    QVERIFY(m_nearSound.start());
    // The speaker's sound comes back as the microphone's, as in a room.
    QVERIFY(m_nearSound.pactl({ QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                                QStringLiteral("master=") + PulseAudioServer::nullSourceName(),
                                QStringLiteral("source_name=") + QLatin1String(kEchoSource),
                                QStringLiteral("source_properties=device.description=Echo") }));
    QVERIFY(m_nearSound.startListening());
    for (Talker *talker : { &m_teacher, &m_student }) {
        talker->sound.reset(new PulseAudioServer);
        QVERIFY(talker->sound->start());
        QVERIFY(talker->sound->startListening());
    }
}

void TestRtcEcho::cleanupTestCase()
{
    QVERIFY(m_teacher.sound->stop());
    QVERIFY(m_student.sound->stop());
    QVERIFY(m_nearSound.stop());
    m_janus.stop();
    m_broker.stop();
}

QByteArray TestRtcEcho::logs() const
{
    QByteArray all;
    for (const QString &path : m_logs) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        all += path.toUtf8() + ":\n" + file.readAll();
    }
    return all;
}

bool TestRtcEcho::waitForCancelled(PulseAudioServer &sound, int toneHz, double bound, double *level)
{
    sound.forget();
    QVector<double> windows;
    QDeadlineTimer deadline(kCancelTimeoutMs);
    int run = 0;
    while (run < kPassWindows && !deadline.hasExpired()) {
        windows.append(ToneDetector::levelDb(sound.heard(kWindowMs), PulseAudioServer::kRecordRate, toneHz));
        run = windows.constLast() <= bound ? run + 1 : 0;
    }
    if (run < kPassWindows) {
        qWarning("the echo of %d Hz never stayed at %.1f dB or below for %d windows:", toneHz, bound, kPassWindows);
        for (double window : qAsConst(windows))
            qWarning("  %.1f dB", window);
        return false;
    }
    const QVector<double> last = windows.mid(windows.size() - kPassWindows);
    *level = *std::max_element(last.cbegin(), last.cend());
    qInfo("echo of %d Hz with the canceller: at most %.1f dB of full scale after %d windows", toneHz, *level,
          int(windows.size()));
    return true;
}

bool TestRtcEcho::nearRoomHeard(const std::vector<Talker *> &talkers)
{
    QByteArray index;
    if (!m_nearSound.pactl({ QStringLiteral("load-module"), QStringLiteral("module-sine"),
                             QStringLiteral("sink=") + PulseAudioServer::nullSinkName(),
                             QStringLiteral("frequency=%1").arg(kNearTone) }, &index))
        return false;
    bool all = true;
    for (Talker *talker : talkers) {
        // By its level: the other talker's tone is heard there too.
        QDeadlineTimer deadline(15000);
        bool heard = false;
        while (!heard && !deadline.hasExpired())
            heard = ToneDetector::levelDb(talker->sound->heard(200), PulseAudioServer::kRecordRate, kNearTone) > kHeardDb;
        if (!heard) {
            qWarning("the near room's voice is not heard at %d", talker->uid);
            all = false;
        }
    }
    return m_nearSound.unloadModule(index.trimmed().toInt()) && all;
}

bool TestRtcEcho::nearLogSays(const QByteArray &text, int timeoutMs)
{
    QFile file(m_logs.constFirst());
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            return true;
        file.close();
        if (deadline.hasExpired())
            return false;
        QTest::qWait(100);
    }
}

QVector<double> TestRtcEcho::measureEcho(const std::vector<Talker *> &talkers, const QVector<double> &without)
{
    const bool cancelling = !without.isEmpty();
    m_logs.clear();
    const QString channel = QStringLiteral("echo-%1").arg(++m_lessons);
    const auto prepare = [&](RtcPeerProcess &peer, PulseAudioServer &sound) {
        peer.process().setProcessEnvironment(sound.clientEnvironment());
        const QString log = m_dir.filePath(QStringLiteral("%1-%2.log").arg(channel).arg(peer.uid()));
        peer.setLog(log);
        m_logs.append(log);
    };
    RtcPeerProcess near(m_broker.port(), kNear);
    near.setMedia(m_janus.url(), 0, PulseAudioServer::nullSinkName());
    near.addArguments({ QStringLiteral("--microphone"), QLatin1String(kEchoSource) });
    if (!cancelling)
        near.addArguments({ QStringLiteral("--echo-off") });
    prepare(near, m_nearSound);
    std::vector<std::unique_ptr<RtcPeerProcess>> far;
    for (Talker *talker : talkers) {
        far.emplace_back(new RtcPeerProcess(m_broker.port(), talker->uid));
        far.back()->setMedia(m_janus.url(), talker->toneHz, PulseAudioServer::nullSinkName());
        prepare(*far.back(), *talker->sound);
    }
    if (!near.start() || near.joinWithStream(channel) <= 0) {
        qWarning("the near client did not join");
        return {};
    }
    // Sent before any talker is received: each talker's sound joins what
    // its running canceller hears.
    if (!nearLogSays("media: our feed is sent", 30000)) {
        qWarning("the near client's feed is not sent");
        return {};
    }
    for (auto &peer : far) {
        // A talker's tone goes as it is: a lesson's noise suppressor would
        // take it down as noise some time in one lesson and not in
        // another, and the echo of each lesson is judged against the
        // other's.
        if (!peer->start())
            return {};
        peer->command(QStringLiteral("process-tone 0"));
        if (peer->take(QStringLiteral("process-tone-result")).isEmpty() || peer->joinWithStream(channel) <= 0) {
            qWarning("a talker did not join");
            return {};
        }
    }
    // The echo path is up: the near client plays every talker.
    m_nearSound.forget();
    for (Talker *talker : talkers) {
        if (!m_nearSound.waitForTone(talker->toneHz, true)) {
            qWarning("the near client does not play %d Hz", talker->toneHz);
            return {};
        }
    }
    // Every talker hears the near client: its echo, whatever it is, is
    // what the talker hears of it from now on.
    if (!nearRoomHeard(talkers))
        return {};

    QVector<double> levels;
    for (int i = 0; i < int(talkers.size()); ++i) {
        Talker *talker = talkers.at(i);
        PulseAudioServer &sound = *talker->sound;
        if (cancelling) {
            double level = 0;
            if (!waitForCancelled(sound, talker->toneHz, without.at(i) - kCancelledDb, &level))
                return {};
            levels.append(level);
            continue;
        }
        sound.forget();
        QVector<double> windows;
        QDeadlineTimer deadline(kSettleTimeoutMs);
        bool settled = false;
        while (!settled && !deadline.hasExpired()) {
            windows.append(ToneDetector::levelDb(sound.heard(kWindowMs), PulseAudioServer::kRecordRate, talker->toneHz));
            if (windows.size() < kSettledWindows)
                continue;
            const QVector<double> last = windows.mid(windows.size() - kSettledWindows);
            const double high = *std::max_element(last.cbegin(), last.cend());
            const double low = *std::min_element(last.cbegin(), last.cend());
            settled = high - low <= kSettledSpreadDb && low > kSilentDb;
        }
        double level = 0;
        const QVector<double> last = windows.mid(qMax(0, int(windows.size()) - kSettledWindows));
        if (settled) {
            // Measured over the next while, as a mean of its power. The
            // near client's noise suppressor learns a steady tone as noise
            // after a while (unlike a voice) and takes it down by about 20
            // dB, sooner or later on a loaded machine: the echo is never
            // taken below its loudest steady stretch before that.
            const QVector<qint16> heard = sound.heard(kSettledWindows * kWindowMs);
            level = std::max(ToneDetector::levelDb(heard, PulseAudioServer::kRecordRate, talker->toneHz),
                             loudestStretchDb(windows));
        } else if (last.size() == kSettledWindows
                   && std::all_of(last.cbegin(), last.cend(), [](double db) { return db > kEchoDb; })) {
            // A loaded machine's microphone that falls behind keeps the
            // echo's level swinging: its weakest recent window is the
            // reference, which only makes the canceller's bound stricter.
            level = *std::min_element(last.cbegin(), last.cend());
            qInfo("the echo of %d Hz swings by more than %.0f dB: its weakest window taken", talker->toneHz,
                  kSettledSpreadDb);
        } else {
            qWarning("the echo of %d Hz did not settle:", talker->toneHz);
            for (double db : qAsConst(windows))
                qWarning("  %.1f dB", db);
            return {};
        }
        qInfo("echo of %d Hz without the canceller: %.1f dB of full scale after %d windows", talker->toneHz, level,
              int(windows.size()));
        levels.append(level);
    }
    // The canceller takes out what was played, not the room.
    if (cancelling && !nearRoomHeard(talkers))
        return {};
    for (auto &peer : far) {
        if (peer->finish() != 0) {
            qWarning("a talker did not end well");
            return {};
        }
    }
    if (near.finish() != 0) {
        qWarning("the near client did not end well");
        return {};
    }
    return levels;
}

// Each talker's tone, played at the near client and heard back from its
// microphone, is at least 20 dB weaker at the talker with the canceller
// than without it: one talker, and two talking at once, whose feeds the
// near client plays apart.
void TestRtcEcho::farTonesComeBackWeakerWithTheCanceller_data()
{
    QTest::addColumn<int>("talkers");
    QTest::newRow("one talker") << 1;
    QTest::newRow("two talkers at once") << 2;
}

void TestRtcEcho::farTonesComeBackWeakerWithTheCanceller()
{
    QFETCH(int, talkers);
    std::vector<Talker *> talking { &m_teacher, &m_student };
    talking.resize(size_t(talkers));
    if (!m_without.contains(talkers)) {
        const QVector<double> without = measureEcho(talking);
        QVERIFY2(without.size() == talkers, logs().constData());
        m_without.insert(talkers, without);
    }
    const QVector<double> without = m_without.value(talkers);
    const QVector<double> with = measureEcho(talking, without);
    QVERIFY2(with.size() == talkers, logs().constData());
    for (int i = 0; i < talkers; ++i) {
        // Without the canceller the echo is plainly there.
        QVERIFY2(without.at(i) > kEchoDb, qPrintable(QString::number(without.at(i))));
        QVERIFY2(without.at(i) - with.at(i) >= kCancelledDb,
                 qPrintable(QStringLiteral("%1 Hz: %2 dB without, %3 dB with the canceller")
                                .arg(talking.at(size_t(i))->toneHz).arg(without.at(i)).arg(with.at(i))));
    }
}

TEST_MESSAGES_GUILESS_MAIN(TestRtcEcho)
#include "tst_rtcecho.moc"
