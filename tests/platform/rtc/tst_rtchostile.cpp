#include "janusprobe.h"
#include "janusserver.h"
#include "mosquittobroker.h"
#include "pulseaudioserver.h"
#include "rtclessonservices.h"
#include "rtcpeerprocess.h"
#include "tonedetector.h"
#include "testmessages.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <thread>
#include <vector>

#include <sched.h>

// A lesson under a hostile load, every participant a process of its own
// on our engine, over a real broker and a real Janus: an impostor
// publishing under the teacher's uid dies without leaving (its Janus
// session left to time out), while outsiders join and publish, a
// thousand joins come at once and a 5 MB offer goes straight to Janus.
// The student plays on a PulseAudio of its own, where the teacher's tone
// is listened for.
class TestRtcHostile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void theTeacherIsHeardThroughAHostileLoad_data();
    void theTeacherIsHeardThroughAHostileLoad();
    void cleanup();
    void cleanupTestCase();

private:
    std::unique_ptr<RtcPeerProcess> peer(uint uid, int toneHz, const QString &name, PulseAudioServer *sound);
    QByteArray log(const QString &name, uint uid) const;
    // Every engine log of the current lesson, written to the output when
    // ok is false (a check's message is cut at 1 kB); ok.
    bool withLogs(bool ok) const;

    MosquittoBroker m_broker;
    JanusServer m_janus;
    PulseAudioServer m_studentSound;
    PulseAudioServer m_othersSound;
    QTemporaryDir m_dir;
    // Started once, they join each lesson's room with the load.
    std::vector<std::unique_ptr<RtcPeerProcess>> m_outsiders;
    // Whether they were sent into this lesson's room.
    bool m_outsidersIn = false;
    QStringList m_logs;
    int m_lessons = 0;
};

namespace {

const uint kFirstOutsider = 40001;
// Outsiders publishing: one a core beyond the lesson's own two, from two
// to ten. Each sends sound through its own echo canceller and encoder, and
// on two cores ten of them beside the lesson and Janus (load about 100)
// broke the student's sound up for half a minute after the load.
int outsiders()
{
    // The cores this process may run on (taskset), not the machine's.
    cpu_set_t cores;
    const int count = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : QThread::idealThreadCount();
    return qBound(2, count - 2, 10);
}
const int kBurstJoins = 1000;
const int kBurstConnections = 25;
// What of the burst is not joined by then is left out.
const int kBurstMs = 30000;
const int kOfferBytes = 5 * 1024 * 1024;
// Janus takes its time over the offer on a loaded machine.
const int kOfferMs = 120000;
// Once the load is over the teacher is heard within this (a dead feed
// found interrupted after 3 s and the next feed of its uid made after a
// back-off of 0.25 s, with a loaded machine's slowness besides: well before
// Janus lets the dead impostor go, a minute after it died), and then
// heard steadily, kSteadyMs in a row, within kSteadyWithinMs.
const int kHeardAgainMs = 20000;
// How long a lesson's first steps may take, the load not yet come.
const int kSetUpMs = 60000;
const int kSteadyMs = 2000;
const int kSteadyWithinMs = 30000;
const int kWindowMs = 200;

QJsonObject publisherJoin(const QString &room, uint uid)
{
    return { { QStringLiteral("request"), QStringLiteral("join") }, { QStringLiteral("ptype"), QStringLiteral("publisher") },
             { QStringLiteral("room"), room }, { QStringLiteral("display"), QString::number(uid) } };
}

// A thousand participants joining the room at once under the teacher's
// uid, over kBurstConnections connections side by side, the joins of each
// on handles of one Janus session; they stay until the burst is
// destroyed. What is not joined within kBurstMs is left out.
class JoinBurst
{
public:
    JoinBurst(const QString &url, const QString &room)
    {
        const QDeadlineTimer deadline(kBurstMs);
        std::vector<std::thread> threads;
        for (int t = 0; t < kBurstConnections; ++t) {
            m_sessions.push_back(std::make_unique<JanusProbe>(url));
            threads.emplace_back([this, &room, deadline, probe = m_sessions.back().get()] {
                if (!probe->open())
                    return;
                for (int i = 0; i < kBurstJoins / kBurstConnections && !deadline.hasExpired(); ++i) {
                    if (i > 0 && !probe->attachAnother())
                        return;
                    probe->request(publisherJoin(room, kTeacher));
                    m_joined.fetchAndAddRelaxed(1);
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
    }
    int joined() const { return m_joined.loadRelaxed(); }

private:
    std::vector<std::unique_ptr<JanusProbe>> m_sessions;
    QAtomicInt m_joined;
};

// A publisher's offer of kOfferBytes: a sound section whose attribute lines
// make up the size. (Not thousands of sections: those hold Janus's
// VideoRoom itself for minutes, see the README.)
QString hugeOffer()
{
    QString sdp = QStringLiteral(
        "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0\r\n"
        "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\nc=IN IP4 0.0.0.0\r\na=mid:0\r\na=sendonly\r\na=rtpmap:111 OPUS/48000/2\r\n"
        "a=ice-ufrag:abcd\r\na=ice-pwd:abcdefghijklmnopqrstuvwxyz\r\n"
        "a=fingerprint:sha-256 00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF\r\n"
        "a=setup:actpass\r\na=rtcp-mux\r\n");
    const QString filler = QStringLiteral("a=x-filler:") + QString(1000, QLatin1Char('x')) + QStringLiteral("\r\n");
    while (sdp.size() < kOfferBytes)
        sdp += filler;
    return sdp;
}

} // namespace

void TestRtcHostile::initTestCase()
{
    QVERIFY(startLessonServices(m_broker, m_janus, { &m_studentSound, &m_othersSound }, { &m_studentSound }));
    for (int i = 0; i < outsiders(); ++i) {
        m_outsiders.push_back(peer(kFirstOutsider + uint(i), kStrangerTone, QStringLiteral("outsider"), nullptr));
        QVERIFY(m_outsiders.back()->start());
    }
}

// The outsiders leave the lesson's room, also after a failed check, so the
// next lesson finds them out of it.
void TestRtcHostile::cleanup()
{
    if (!m_outsidersIn)
        return;
    m_outsidersIn = false;
    for (const auto &outsider : m_outsiders)
        outsider->command(QStringLiteral("leave"));
    for (const auto &outsider : m_outsiders) {
        QCOMPARE(outsider->take(QStringLiteral("left"), 30000), QStringLiteral("left"));
        outsider->takeAll();
    }
}

void TestRtcHostile::cleanupTestCase()
{
    for (const auto &outsider : m_outsiders)
        QCOMPARE(outsider->finish(), 0);
    QVERIFY(stopLessonServices(m_broker, m_janus, { &m_studentSound, &m_othersSound }));
}

std::unique_ptr<RtcPeerProcess> TestRtcHostile::peer(uint uid, int toneHz, const QString &name, PulseAudioServer *sound)
{
    auto process = std::make_unique<RtcPeerProcess>(m_broker.port(), uid);
    // Everyone but the student plays into nothing.
    process->setMedia(m_janus.url(), toneHz,
                      sound ? PulseAudioServer::nullSinkName() : QStringLiteral("lessonry-synthetic-speaker"));
    process->process().setProcessEnvironment((sound ? sound : &m_othersSound)->clientEnvironment());
    const QString path = m_dir.filePath(QStringLiteral("%1-%2-%3.log").arg(name).arg(uid).arg(m_lessons));
    process->setLog(path);
    m_logs.append(path);
    return process;
}

QByteArray TestRtcHostile::log(const QString &name, uint uid) const
{
    QFile file(m_dir.filePath(QStringLiteral("%1-%2-%3.log").arg(name).arg(uid).arg(m_lessons)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TestRtcHostile::withLogs(bool ok) const
{
    if (ok)
        return true;
    QByteArray all;
    for (const QString &path : m_logs) {
        if (!path.endsWith(QStringLiteral("-%1.log").arg(m_lessons)) || path.contains(QLatin1String("outsider")))
            continue;
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        all += path.section(QLatin1Char('/'), -1).toUtf8() + ":\n" + file.readAll().right(20000);
    }
    fprintf(stderr, "%s\n", all.constData());
    return false;
}

void TestRtcHostile::theTeacherIsHeardThroughAHostileLoad_data()
{
    QTest::addColumn<bool>("impostorFirst");
    // The student hears the teacher and is not touched by the load.
    QTest::newRow("teacher first") << false;
    // The student hears the impostor, whose feed dies and stays in the
    // room: the teacher's feed of the same uid is taken in its place.
    QTest::newRow("impostor first") << true;
}

// The teacher and the impostor publish one after the other under the
// teacher's uid; the impostor is killed as the load comes. Within
// kHeardAgainMs of the load's end the student hears the teacher, then
// steadily, and nothing of the others.
void TestRtcHostile::theTeacherIsHeardThroughAHostileLoad()
{
    QFETCH(bool, impostorFirst);
    const QString room = QStringLiteral("hostile-%1").arg(++m_lessons);
    auto teacher = peer(kTeacher, kTeacherTone, QStringLiteral("teacher"), nullptr);
    auto student = peer(kStudent, kStudentTone, QStringLiteral("student"), &m_studentSound);
    auto impostor = peer(kTeacher, kImpostorTone, QStringLiteral("impostor"), nullptr);
    for (RtcPeerProcess *p : { teacher.get(), student.get(), impostor.get() })
        QVERIFY(p->start());
    for (RtcPeerProcess *p : { teacher.get(), student.get() }) {
        p->command(QStringLiteral("members ") + QLatin1String(kRoster));
        QCOMPARE(p->take(QStringLiteral("members-result")), QStringLiteral("members-result 0"));
    }
    // The student is in the room first, so it takes the first of the two
    // feeds of the teacher's uid as they come.
    QVERIFY(student->joinWithStream(room) > 0);
    RtcPeerProcess *first = impostorFirst ? impostor.get() : teacher.get();
    RtcPeerProcess *second = impostorFirst ? teacher.get() : impostor.get();
    m_studentSound.forget();
    QVERIFY(first->joinWithStream(room) > 0);
    // Janus may still be busy with the lesson before's load.
    QVERIFY2(withLogs(m_studentSound.waitForTone(impostorFirst ? kImpostorTone : kTeacherTone, true, kSetUpMs)),
             "the first feed is not heard");
    QVERIFY(second->joinWithStream(room) > 0);
    const QByteArray waiting = QByteArray("of user ") + QByteArray::number(kTeacher) + " is not received: another feed of its uid is received";
    QVERIFY2(withLogs(QTest::qWaitFor([&] { return log(QStringLiteral("student"), kStudent).contains(waiting); }, kSetUpMs)),
             "the second feed does not wait");

    // The load, all at once: the offer, the impostor's death, the
    // outsiders' joins and the burst.
    QJsonObject offered;
    std::thread offering([this, &room, &offered] {
        JanusProbe offerer(m_janus.url());
        if (!offerer.open())
            return;
        offerer.request(publisherJoin(room, kTeacher));
        offered = offerer.requestWithSdp({ { QStringLiteral("request"), QStringLiteral("publish") } }, QStringLiteral("offer"),
                                         hugeOffer(), kOfferMs);
    });
    impostor->kill();
    for (const auto &outsider : m_outsiders)
        outsider->command(QStringLiteral("join ") + room);
    m_outsidersIn = true;
    std::unique_ptr<JoinBurst> burst(new JoinBurst(m_janus.url(), room));
    offering.join();
    qInfo("%d of %d joins; the offer's answer: %s", burst->joined(), kBurstJoins,
          QJsonDocument(offered).toJson(QJsonDocument::Compact).left(200).constData());
    for (const auto &outsider : m_outsiders) {
        QCOMPARE(outsider->take(QStringLiteral("join-result ")), QStringLiteral("join-result 0"));
        QVERIFY(!outsider->take(QStringLiteral("joined "), 60000).isEmpty());
    }
    // Over once the room serves a join again.
    {
        JanusProbe marker(m_janus.url());
        QVERIFY(marker.open());
        QVERIFY2(!marker.requestEvent(publisherJoin(room, 99999), 60000).isEmpty(), "Janus serves no join in the room");
    }

    m_studentSound.forget();
    QVERIFY2(withLogs(m_studentSound.waitForTone(kTeacherTone, true, kHeardAgainMs)), "the teacher is not heard again");
    // Then steadily: kSteadyMs with the tone in every window. Janus still
    // busy with the load's remains breaks the sound up for a while on two
    // cores, or answers a keep-alive more than 3 s late, so that the
    // lesson joins again and hears the teacher again.
    QVector<qint16> heardOn;
    QString shares;
    int steadyMs = 0;
    for (QDeadlineTimer steadyBy(kSteadyWithinMs); steadyMs < kSteadyMs && !steadyBy.hasExpired();) {
        const QVector<qint16> window = m_studentSound.heard(kWindowMs);
        const double share = ToneDetector::share(window, PulseAudioServer::kRecordRate, kTeacherTone);
        steadyMs = share > PulseAudioServer::kTonePresent ? steadyMs + kWindowMs : 0;
        shares += QStringLiteral(" %1/%2").arg(share, 0, 'f', 2).arg(ToneDetector::levelDb(window, PulseAudioServer::kRecordRate, kTeacherTone), 0, 'f', 0);
        heardOn += window;
    }
    const double impostorShare = ToneDetector::share(heardOn, PulseAudioServer::kRecordRate, kImpostorTone);
    const double strangersShare = ToneDetector::share(heardOn, PulseAudioServer::kRecordRate, kStrangerTone);
    QVERIFY2(withLogs(steadyMs >= kSteadyMs),
             qPrintable(QStringLiteral("the teacher's tone (its share/its level in dB) in each %1 ms:%2; the impostor's %3, the outsiders' %4")
                            .arg(kWindowMs).arg(shares.right(700)).arg(impostorShare, 0, 'f', 2).arg(strangersShare, 0, 'f', 2)));
    QVERIFY2(impostorShare < PulseAudioServer::kToneAbsent, qPrintable(QString::number(impostorShare)));
    QVERIFY2(strangersShare < PulseAudioServer::kToneAbsent, qPrintable(QString::number(strangersShare)));

    burst.reset();
    QCOMPARE(student->finish(), 0);
    QCOMPARE(teacher->finish(), 0);
}

TEST_MESSAGES_GUILESS_MAIN(TestRtcHostile)
#include "tst_rtchostile.moc"
