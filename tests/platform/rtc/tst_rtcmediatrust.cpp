#include "janusprobe.h"
#include "janusserver.h"
#include "lessonservice.h"
#include "mosquittobroker.h"
#include "pulseaudioserver.h"
#include "rtclessonservices.h"
#include "rtcpeerprocess.h"
#include "tonedetector.h"
#include "testmessages.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include <signal.h>

// Whom the media server lets in and whom a participant hears, with every
// participant a process of its own on our engine, over a real broker and a
// real Janus. The teacher (30001) and the student (20001) are the class;
// each plays on a PulseAudio of its own, whose sink the test hears.
// Strangers send tones of their own and play into a third PulseAudio.
class TestRtcMediaTrust : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void onlyTheRosterIsHeard();
    void aFeedThatLeftIsLetGo();
    void aStalledFeedIsTakenBackFromADeadOne();
    void aTakenFeedIdLocksNobodyOut();
    void theRoomPinKeepsStrangersOut();
    void cleanupTestCase();

private:
    std::unique_ptr<RtcPeerProcess> peer(uint uid, int toneHz, const QString &logName, PulseAudioServer *sound,
                                         const QString &janusUrl = QString());
    QByteArray log(const QString &logName) const;
    // The newest volume report's uids; waits for one that satisfies accept.
    static bool waitForVolumes(RtcPeerProcess &peer, const std::function<bool(const QList<uint> &)> &accept);
    QString channel() { return QStringLiteral("trust-%1").arg(++m_lessons); }

    MosquittoBroker m_broker;
    JanusServer m_janus;
    PulseAudioServer m_teacherSound;
    PulseAudioServer m_studentSound;
    PulseAudioServer m_strangerSound;
    QTemporaryDir m_dir;
    int m_lessons = 0;
};

namespace {

const double kAbsent = PulseAudioServer::kToneAbsent;
const uint kStranger = 40001;

} // namespace

void TestRtcMediaTrust::initTestCase()
{
    QVERIFY(startLessonServices(m_broker, m_janus, { &m_teacherSound, &m_studentSound, &m_strangerSound }, { &m_teacherSound, &m_studentSound }));
}

void TestRtcMediaTrust::cleanupTestCase()
{
    QVERIFY(stopLessonServices(m_broker, m_janus, { &m_teacherSound, &m_studentSound, &m_strangerSound }));
}

std::unique_ptr<RtcPeerProcess> TestRtcMediaTrust::peer(uint uid, int toneHz, const QString &logName,
                                                        PulseAudioServer *sound, const QString &janusUrl)
{
    auto process = std::make_unique<RtcPeerProcess>(m_broker.port(), uid);
    process->setMedia(janusUrl.isEmpty() ? m_janus.url() : janusUrl, toneHz, PulseAudioServer::nullSinkName());
    process->process().setProcessEnvironment(sound->clientEnvironment());
    process->setLog(m_dir.filePath(logName));
    return process;
}

QByteArray TestRtcMediaTrust::log(const QString &logName) const
{
    QFile file(m_dir.filePath(logName));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TestRtcMediaTrust::waitForVolumes(RtcPeerProcess &peer, const std::function<bool(const QList<uint> &)> &accept)
{
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        const QString line = peer.take(QStringLiteral("volume "), int(qMax<qint64>(1, deadline.remainingTime())));
        QList<uint> uids;
        for (const QString &entry : line.split(QLatin1Char(' ')).mid(1))
            uids.append(entry.section(QLatin1Char('='), 0, 0).toUInt());
        if (!line.isEmpty() && accept(uids))
            return true;
    }
    return false;
}

// A stranger's feed and a second feed under the teacher's uid are listed
// by the room but received by nobody on the roster: the student hears the
// teacher alone, the teacher hears the student alone, and each one's log
// names the feed it left out and why. A member list that is no list of
// uids is refused and changes nothing.
void TestRtcMediaTrust::onlyTheRosterIsHeard()
{
    const QString room = channel();
    auto teacher = peer(kTeacher, kTeacherTone, room + QStringLiteral("-teacher.log"), &m_teacherSound);
    auto student = peer(kStudent, kStudentTone, room + QStringLiteral("-student.log"), &m_studentSound);
    auto stranger = peer(kStranger, kStrangerTone, room + QStringLiteral("-stranger.log"), &m_strangerSound);
    auto impostor = peer(kTeacher, kImpostorTone, room + QStringLiteral("-impostor.log"), &m_strangerSound);
    m_teacherSound.forget();
    m_studentSound.forget();
    for (RtcPeerProcess *p : { teacher.get(), student.get(), stranger.get(), impostor.get() })
        QVERIFY(p->start());
    for (RtcPeerProcess *p : { teacher.get(), student.get() }) {
        for (const char *bad : { "{\"uids\":[0]}", "{\"uids\":\"30001\"}", "{\"uids\":[1.5]}", "[30001]" }) {
            p->command(QStringLiteral("members ") + QLatin1String(bad));
            QVERIFY2(p->take(QStringLiteral("members-result")) != QStringLiteral("members-result 0"), bad);
        }
        p->command(QStringLiteral("members ") + QLatin1String(kRoster));
        QCOMPARE(p->take(QStringLiteral("members-result")), QStringLiteral("members-result 0"));
    }
    // The teacher publishes first, so the impostor's is the second feed
    // of that uid (which the room's list tells nobody).
    QVERIFY(teacher->joinWithStream(room) > 0);
    QVERIFY(student->joinWithStream(room) > 0);
    QVERIFY(m_studentSound.waitForTone(kTeacherTone, true));
    QVERIFY(stranger->joinWithStream(room) > 0);
    QVERIFY(impostor->joinWithStream(room) > 0);
    const QString studentLog = room + QStringLiteral("-student.log");
    const QString teacherLog = room + QStringLiteral("-teacher.log");
    QTRY_VERIFY_WITH_TIMEOUT(log(studentLog).contains("of user 40001 is not received: its uid is not a member"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(log(studentLog).contains("of user 30001 is not received: another feed of its uid is received"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(log(teacherLog).contains("of user 30001 is not received: it publishes under our own uid"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(log(teacherLog).contains("of user 40001 is not received: its uid is not a member"), 15000);

    QVERIFY(m_teacherSound.waitForTone(kStudentTone, true));
    QVERIFY(m_studentSound.waitForTone(kTeacherTone, true));
    for (PulseAudioServer *sound : { &m_teacherSound, &m_studentSound }) {
        const QVector<qint16> heard = sound->heard(2000);
        QVERIFY(ToneDetector::share(heard, PulseAudioServer::kRecordRate, kStrangerTone) < kAbsent);
        QVERIFY(ToneDetector::share(heard, PulseAudioServer::kRecordRate, kImpostorTone) < kAbsent);
    }
    // One subscription each: nothing was made for the feeds left out.
    QCOMPARE(log(studentLog).count("media: receiving the feed of user"), 1);
    QCOMPARE(log(teacherLog).count("media: receiving the feed of user"), 1);

    for (RtcPeerProcess *p : { impostor.get(), stranger.get(), student.get(), teacher.get() })
        QCOMPARE(p->finish(), 0);
}

// A roster member's feed that ends is let go of (the volume reports stop
// naming it, its receiver is ended); a stranger's feed that comes and goes
// leaves nothing behind; a member whose feed comes back is received again.
void TestRtcMediaTrust::aFeedThatLeftIsLetGo()
{
    const QString room = channel();
    auto teacher = peer(kTeacher, kTeacherTone, room + QStringLiteral("-teacher.log"), &m_teacherSound);
    auto student = peer(kStudent, kStudentTone, room + QStringLiteral("-student.log"), &m_studentSound);
    QVERIFY(teacher->start());
    QVERIFY(student->start());
    teacher->command(QStringLiteral("members ") + QLatin1String(kRoster));
    QCOMPARE(teacher->take(QStringLiteral("members-result")), QStringLiteral("members-result 0"));
    QVERIFY(teacher->joinWithStream(room) > 0);
    QVERIFY(student->joinWithStream(room) > 0);
    {
        auto stranger = peer(kStranger, kStrangerTone, room + QStringLiteral("-stranger.log"), &m_strangerSound);
        QVERIFY(stranger->start());
        QVERIFY(stranger->joinWithStream(room) > 0);
        QTRY_VERIFY_WITH_TIMEOUT(log(room + QStringLiteral("-teacher.log")).contains("of user 40001 is not received"), 15000);
        stranger->command(QStringLiteral("leave"));
        QCOMPARE(stranger->take(QStringLiteral("left")), QStringLiteral("left"));
        QCOMPARE(stranger->finish(), 0);
    }
    QVERIFY(m_teacherSound.waitForTone(kStudentTone, true));
    teacher->command(QStringLiteral("volumes 100"));
    QCOMPARE(teacher->take(QStringLiteral("volumes-result")), QStringLiteral("volumes-result 0"));
    QVERIFY(waitForVolumes(*teacher, [](const QList<uint> &uids) { return uids.contains(kStudent) && !uids.contains(kStranger); }));

    student->command(QStringLiteral("leave"));
    QCOMPARE(student->take(QStringLiteral("left")), QStringLiteral("left"));
    QTRY_VERIFY_WITH_TIMEOUT(log(room + QStringLiteral("-teacher.log")).contains("media: the feed of user 20001 ended"), 15000);
    QVERIFY(waitForVolumes(*teacher, [](const QList<uint> &uids) { return !uids.contains(kStudent); }));
    QVERIFY(m_teacherSound.waitForTone(kStudentTone, false, 5000));

    // Back in the same process: a new feed, received again.
    QVERIFY(student->joinWithStream(room) > 0);
    QVERIFY(m_teacherSound.waitForTone(kStudentTone, true));
    QCOMPARE(log(room + QStringLiteral("-teacher.log")).count("media: receiving the feed of user 20001"), 2);
    QCOMPARE(student->finish(), 0);
    QCOMPARE(teacher->finish(), 0);
}

// An impostor publishing under the teacher's uid after the teacher dies
// without leaving, its feed left in the room until Janus times its session
// out (60 s). The teacher's live feed then stalls once (the process held
// still for more than 3 s) and gives way to the impostor's dead one; that
// one carries nothing and gives way back, so the student hears the teacher
// again long before Janus lets the impostor go, and never the impostor.
void TestRtcMediaTrust::aStalledFeedIsTakenBackFromADeadOne()
{
    const QString room = channel();
    const QString teacherLog = room + QStringLiteral("-teacher.log");
    const QString studentLog = room + QStringLiteral("-student.log");
    const QString impostorLog = room + QStringLiteral("-impostor.log");
    auto teacher = peer(kTeacher, kTeacherTone, teacherLog, &m_teacherSound);
    auto student = peer(kStudent, kStudentTone, studentLog, &m_studentSound);
    auto impostor = peer(kTeacher, kImpostorTone, impostorLog, &m_strangerSound);
    for (RtcPeerProcess *p : { teacher.get(), student.get(), impostor.get() })
        QVERIFY(p->start());
    student->command(QStringLiteral("members ") + QLatin1String(kRoster));
    QCOMPARE(student->take(QStringLiteral("members-result")), QStringLiteral("members-result 0"));
    QVERIFY(student->joinWithStream(room) > 0);
    QVERIFY(teacher->joinWithStream(room) > 0);
    QVERIFY(m_studentSound.waitForTone(kTeacherTone, true));
    QVERIFY(impostor->joinWithStream(room) > 0);
    QTRY_VERIFY_WITH_TIMEOUT(log(studentLog).contains("of user 30001 is not received: another feed of its uid is received"), 15000);
    const QRegularExpression feedOf(QStringLiteral("as feed (30001-[0-9a-f]+)"));
    const QString teacherFeed = feedOf.match(QString::fromUtf8(log(teacherLog))).captured(1);
    const QString impostorFeed = feedOf.match(QString::fromUtf8(log(impostorLog))).captured(1);
    QVERIFY(!teacherFeed.isEmpty() && !impostorFeed.isEmpty());
    impostor->kill();

    const pid_t held = pid_t(teacher->process().processId());
    QVERIFY(::kill(held, SIGSTOP) == 0);
    const std::unique_ptr<void, std::function<void(void *)>> release(&m_janus, [held](void *) { ::kill(held, SIGCONT); });
    const QByteArray toImpostor = QByteArray("; its feed ") + impostorFeed.toUtf8() + " is received in its place";
    // The stall is noticed 3 s after the last packet; a loaded machine's
    // student took 20.6 s to get there once.
    QTRY_VERIFY2_WITH_TIMEOUT(log(studentLog).contains(toImpostor), log(studentLog).right(1000).constData(), 60000);
    QVERIFY(::kill(held, SIGCONT) == 0);
    QDeadlineTimer backSoon(30000);

    // The dead feed carries nothing for 10 s and gives way to the teacher's,
    // though that one failed before. A teacher held still that long on a
    // loaded machine may have taken its server for gone and joined again
    // under a feed id of its own: any feed the teacher published counts.
    const auto toTeacher = [&] {
        const QString student = QString::fromUtf8(log(studentLog));
        const int since = student.indexOf(QString::fromUtf8(toImpostor));
        const QRegularExpression inPlace(QStringLiteral("; its feed (30001-[0-9a-f]+) is received in its place"));
        QStringList teacherFeeds;
        for (auto it = feedOf.globalMatch(QString::fromUtf8(log(teacherLog))); it.hasNext();)
            teacherFeeds.append(it.next().captured(1));
        for (auto it = inPlace.globalMatch(student, since + 1); since >= 0 && it.hasNext();) {
            if (teacherFeeds.contains(it.next().captured(1)))
                return true;
        }
        return false;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(toTeacher(), log(studentLog).right(1500).constData(), 30000);
    m_studentSound.forget();
    QVERIFY(m_studentSound.waitForTone(kTeacherTone, true, int(qMax<qint64>(1, backSoon.remainingTime()))));
    QVERIFY(ToneDetector::share(m_studentSound.heard(1000), PulseAudioServer::kRecordRate, kImpostorTone) < kAbsent);
    QCOMPARE(student->finish(), 0);
    QCOMPARE(teacher->finish(), 0);
}

// Janus goes away and comes back; before the teacher is back, a stranger
// takes the id the teacher's feed had (from the room's list) and keeps
// it. The teacher joins under a new id and is heard again; the taken id
// is never tried again.
void TestRtcMediaTrust::aTakenFeedIdLocksNobodyOut()
{
    const QString room = channel();
    const QString teacherLog = room + QStringLiteral("-teacher.log");
    auto teacher = peer(kTeacher, kTeacherTone, teacherLog, &m_teacherSound);
    auto student = peer(kStudent, kStudentTone, room + QStringLiteral("-student.log"), &m_studentSound);
    QVERIFY(teacher->start());
    QVERIFY(student->start());
    QVERIFY(teacher->joinWithStream(room) > 0);
    QVERIFY(student->joinWithStream(room) > 0);
    QVERIFY(m_studentSound.waitForTone(kTeacherTone, true));
    QStringList taken;
    {
        JanusProbe lister(m_janus.url());
        QVERIFY(lister.open());
        QTRY_COMPARE_WITH_TIMEOUT((taken = lister.feedsOf(room, QString::number(kTeacher))).size(), 1, 15000);
    }

    m_janus.stop();
    QVERIFY(!teacher->take(QStringLiteral("interrupted"), 45000).isEmpty());
    // The teacher is held still until the id is taken, however fast it is.
    const pid_t held = pid_t(teacher->process().processId());
    QVERIFY(::kill(held, SIGSTOP) == 0);
    const std::unique_ptr<void, std::function<void(void *)>> release(&m_janus, [held](void *) { ::kill(held, SIGCONT); });
    QVERIFY(m_janus.start());
    JanusProbe squatter(m_janus.url());
    QVERIFY(squatter.open());
    const QJsonObject made = squatter.request({ { QStringLiteral("request"), QStringLiteral("create") },
                                                { QStringLiteral("room"), room },
                                                { QStringLiteral("publishers"), 64 } });
    QVERIFY(made.value(QStringLiteral("videoroom")).toString() == QLatin1String("created")
            || made.value(QStringLiteral("error_code")).toInt() == 427);
    const QJsonObject joined = squatter.requestEvent({ { QStringLiteral("request"), QStringLiteral("join") },
                                                       { QStringLiteral("ptype"), QStringLiteral("publisher") },
                                                       { QStringLiteral("room"), room },
                                                       { QStringLiteral("id"), taken.first() },
                                                       { QStringLiteral("display"), QStringLiteral("99999") } });
    QVERIFY2(joined.value(QStringLiteral("videoroom")).toString() == QLatin1String("joined"),
             QJsonDocument(joined).toJson().constData());
    QVERIFY(::kill(held, SIGCONT) == 0);

    QVERIFY(m_studentSound.waitForTone(kTeacherTone, true, 20000));
    QVERIFY(!teacher->take(QStringLiteral("rejoined"), 10000).isEmpty());
    QCOMPARE(log(teacherLog).count(taken.first().toUtf8()), 1);
    QCOMPARE(student->finish(), 0);
    QCOMPARE(teacher->finish(), 0);
}

// With the lesson service making the class's room on a Janus that only it
// may make rooms on, the class's participants join with the pin handed out
// as the class's media key and hear each other; a stranger without it, or
// with another, is refused by Janus and heard by nobody, and can neither
// make the room again nor receive a participant's feed.
void TestRtcMediaTrust::theRoomPinKeepsStrangersOut()
{
    JanusServer janus;
    janus.setAdminKey(QStringLiteral("admin-of-the-test"));
    QVERIFY(janus.start());
    LessonService service;
    service.setJanus(janus.url(), QStringLiteral("admin-of-the-test"));
    QVERIFY(service.start());
    // Handed to the class's signed-in users alone.
    QVERIFY(service.control("GET", QByteArray("/QXV1/PcClass/classInfo?cid=") + LessonService::kClassId).body.contains("\"errorCode\":401"));
    const QString pin = service.classInfoAs(false, LessonService::kClassId)
                            .value(QStringLiteral("agorainfo")).toObject().value(QStringLiteral("media_key")).toString();
    QCOMPARE(pin.size(), 32);
    const QString room = QString::fromLatin1(LessonService::kClassId);

    const QString strangerLog = QStringLiteral("pin-stranger.log");
    const QString guesserLog = QStringLiteral("pin-guesser.log");
    auto teacher = peer(kTeacher, kTeacherTone, QStringLiteral("pin-teacher.log"), &m_teacherSound, janus.url());
    auto student = peer(kStudent, kStudentTone, QStringLiteral("pin-student.log"), &m_studentSound, janus.url());
    auto stranger = peer(kStranger, kStrangerTone, strangerLog, &m_strangerSound, janus.url());
    auto guesser = peer(kStranger + 1, kImpostorTone, guesserLog, &m_strangerSound, janus.url());
    m_teacherSound.forget();
    m_studentSound.forget();
    for (RtcPeerProcess *p : { teacher.get(), student.get(), stranger.get(), guesser.get() })
        QVERIFY(p->start());
    QVERIFY(teacher->joinWithStream(room, pin) > 0);
    QVERIFY(student->joinWithStream(room, pin) > 0);
    QVERIFY2(m_studentSound.waitForTone(kTeacherTone, true),
             (log(QStringLiteral("pin-teacher.log")) + log(QStringLiteral("pin-student.log"))).constData());
    QVERIFY(m_teacherSound.waitForTone(kStudentTone, true));

    QVERIFY(stranger->joinWithStream(room) > 0);
    QVERIFY(guesser->joinWithStream(room, QStringLiteral("media-key-10001")) > 0);
    QTRY_VERIFY_WITH_TIMEOUT(log(strangerLog).contains("the room refused us"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(log(guesserLog).contains("the room refused us"), 15000);
    for (PulseAudioServer *sound : { &m_teacherSound, &m_studentSound }) {
        const QVector<qint16> heard = sound->heard(2000);
        QVERIFY(ToneDetector::share(heard, PulseAudioServer::kRecordRate, kStrangerTone) < kAbsent);
        QVERIFY(ToneDetector::share(heard, PulseAudioServer::kRecordRate, kImpostorTone) < kAbsent);
    }
    QVERIFY(!log(strangerLog).contains("media: receiving the feed"));
    QVERIFY(!log(guesserLog).contains("media: receiving the feed"));

    // Straight at Janus: the room cannot be made again, nor a feed taken.
    JanusProbe probe(janus.url());
    QVERIFY(probe.open());
    for (const QString &key : { QString(), QStringLiteral("guessed") }) {
        QJsonObject create { { QStringLiteral("request"), QStringLiteral("create") }, { QStringLiteral("room"), room } };
        if (!key.isEmpty())
            create.insert(QStringLiteral("admin_key"), key);
        // Missing (429) or wrong (433).
        QCOMPARE(probe.request(create).value(QStringLiteral("error_code")).toInt(), key.isEmpty() ? 429 : 433);
    }
    QStringList feeds;
    QTRY_COMPARE_WITH_TIMEOUT((feeds = probe.feedsOf(room, QString::number(kStudent))).size(), 1, 15000);
    for (const QString &guess : { QString(), QStringLiteral("media-key-10001") }) {
        QJsonObject join { { QStringLiteral("request"), QStringLiteral("join") }, { QStringLiteral("ptype"), QStringLiteral("subscriber") },
                           { QStringLiteral("room"), room },
                           { QStringLiteral("streams"), QJsonArray { QJsonObject { { QStringLiteral("feed"), feeds.first() } } } } };
        if (!guess.isEmpty())
            join.insert(QStringLiteral("pin"), guess);
        const QJsonObject subscribed = probe.requestEvent(join);
        QCOMPARE(subscribed.value(QStringLiteral("error_code")).toInt(), guess.isEmpty() ? 429 : 433);
    }

    for (RtcPeerProcess *p : { guesser.get(), stranger.get(), student.get(), teacher.get() })
        QCOMPARE(p->finish(), 0);
    service.stop();
    QCOMPARE(service.lastExitCode(), 0);
    janus.stop();
}

TEST_MESSAGES_GUILESS_MAIN(TestRtcMediaTrust)
#include "tst_rtcmediatrust.moc"
