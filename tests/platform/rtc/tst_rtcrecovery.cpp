#include "janusprobe.h"
#include "janusserver.h"
#include "lessonservice.h"
#include "mosquittobroker.h"
#include "pulseaudioserver.h"
#include "rtclessonservices.h"
#include "rtcpeerprocess.h"
#include "testmessages.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// How the media of a lesson keep themselves up when something under them
// fails: a teacher and a student, each a process of its own on our engine,
// through a real Janus, each playing on a PulseAudio of its own whose sink
// the test hears. The teacher's microphone is a 440 Hz tone, the
// student's a 660 Hz one.
class TestRtcRecovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void busMessagesDoNotPileUp();
    void receivedFeedReturnsAfterTheSoundServerRestarts();
    void joinWithoutTheMediaServerFailsThenRecovers();
    void frozenMediaServerIsNoticedAndLeftBehind();
    void aDeadFeedLeavesTheOthersPlaying();
    void aRoomThatIsGoneIsMadeAgain_data();
    void aRoomThatIsGoneIsMadeAgain();
    void cleanup();
    void cleanupTestCase();

private:
    // Before start(): peer sends toneHz through janusUrl and plays on
    // sound's sink (none: into nothing); its engine log is kept.
    void prepare(RtcPeerProcess &peer, int toneHz, PulseAudioServer *sound, const QString &janusUrl);
    // The two usual participants through the fixture's Janus (with extra
    // in their environment), joined to a channel of their own, and the
    // student hearing the teacher.
    bool lessonPlays(RtcPeerProcess &teacher, RtcPeerProcess &student, const QProcessEnvironment &extra = {});
    // Every engine log of the current test, for a failure's message.
    QByteArray logs() const;
    QString logOf(const RtcPeerProcess &peer) const;

    MosquittoBroker m_broker;
    JanusServer m_janus;
    PulseAudioServer m_teacherSound;
    PulseAudioServer m_studentSound;
    QTemporaryDir m_dir;
    QStringList m_logs;
    int m_lessons = 0;
};

namespace {

// The bounds the engine keeps: media back within 5 s of what failed under
// them coming back, and a server that went away noticed within 5 s.
const int kRecoveryMs = 5000;

// The media's messages made since the last ask and still alive.
int keptMessages(RtcPeerProcess &peer)
{
    peer.command(QStringLiteral("kept-messages"));
    bool ok = false;
    const int count = peer.take(QStringLiteral("kept-messages ")).section(QLatin1Char(' '), 1).toInt(&ok);
    return ok ? count : -2;
}

} // namespace

void TestRtcRecovery::initTestCase()
{
    QVERIFY(startLessonServices(m_broker, m_janus, { &m_teacherSound, &m_studentSound }, { &m_teacherSound, &m_studentSound }));
}

// A case that failed while a sound server was away leaves the next ones
// a server that plays.
void TestRtcRecovery::init()
{
    for (PulseAudioServer *sound : { &m_teacherSound, &m_studentSound }) {
        if (!sound->isRunning())
            QVERIFY(sound->start() && sound->startListening());
    }
}

void TestRtcRecovery::cleanupTestCase()
{
    QVERIFY(stopLessonServices(m_broker, m_janus, { &m_teacherSound, &m_studentSound }));
}

void TestRtcRecovery::prepare(RtcPeerProcess &peer, int toneHz, PulseAudioServer *sound, const QString &janusUrl)
{
    // Into nothing: a speaker that is no device of the machine.
    peer.setMedia(janusUrl, toneHz, sound ? PulseAudioServer::nullSinkName() : QStringLiteral("lessonry-synthetic-speaker"));
    peer.process().setProcessEnvironment((sound ? sound : &m_teacherSound)->clientEnvironment());
    const QString log = m_dir.filePath(QStringLiteral("%1-%2.log").arg(QTest::currentTestFunction()).arg(peer.uid()));
    peer.setLog(log);
    m_logs.append(log);
}

bool TestRtcRecovery::lessonPlays(RtcPeerProcess &teacher, RtcPeerProcess &student, const QProcessEnvironment &extra)
{
    prepare(teacher, kTeacherTone, &m_teacherSound, m_janus.url());
    prepare(student, kStudentTone, &m_studentSound, m_janus.url());
    for (RtcPeerProcess *peer : { &teacher, &student }) {
        QProcessEnvironment environment = peer->process().processEnvironment();
        environment.insert(extra);
        peer->process().setProcessEnvironment(environment);
    }
    const QString channel = QStringLiteral("recovery-%1").arg(++m_lessons);
    // What an earlier lesson left in the sinks is not this one's.
    m_teacherSound.forget();
    m_studentSound.forget();
    return teacher.start() && student.start() && teacher.joinWithStream(channel) > 0 && student.joinWithStream(channel) > 0
        && m_studentSound.waitForTone(kTeacherTone, true);
}

QString TestRtcRecovery::logOf(const RtcPeerProcess &peer) const
{
    for (const QString &path : m_logs) {
        if (path.endsWith(QStringLiteral("-%1.log").arg(peer.uid())) && path.contains(QLatin1String(QTest::currentTestFunction()))) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        }
    }
    return QString();
}

QByteArray TestRtcRecovery::logs() const
{
    QByteArray all;
    for (const QString &path : m_logs) {
        if (!path.contains(QLatin1String(QTest::currentTestFunction())))
            continue;
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        all += QFileInfo(path).fileName().toUtf8() + ":\n" + file.readAll();
    }
    return all;
}

// A check's message is cut at 1 kB: after a failure the case's engine logs
// are written to the output whole.
void TestRtcRecovery::cleanup()
{
    if (QTest::currentTestFailed())
        fprintf(stderr, "%s\n", logs().constData());
}

// Every message of the media's buses is freed once handled: of the
// messages made over ten seconds of a lesson (two sound meters a
// participant, each reporting every 50 ms: 400) next to none is still
// alive.
void TestRtcRecovery::busMessagesDoNotPileUp()
{
    RtcPeerProcess teacher(m_broker.port(), kTeacher);
    RtcPeerProcess student(m_broker.port(), kStudent);
    QProcessEnvironment tracer;
    tracer.insert(QStringLiteral("GST_TRACERS"), QStringLiteral("leaks(filters=GstMessage)"));
    QVERIFY2(lessonPlays(teacher, student, tracer), logs().constData());
    QVERIFY2(m_teacherSound.waitForTone(kStudentTone, true), logs().constData());
    QVERIFY2(keptMessages(teacher) == 0 && keptMessages(student) == 0, "the leaks tracer is not running");

    // Ten seconds of the lesson, counted in the teacher's volume reports.
    teacher.command(QStringLiteral("volumes 100"));
    QCOMPARE(teacher.take(QStringLiteral("volumes-result")), QStringLiteral("volumes-result 0"));
    QCOMPARE(teacher.takeMany(QStringLiteral("volume "), 100, 30000).size(), 100);

    const int teacherKept = keptMessages(teacher);
    const int studentKept = keptMessages(student);
    qInfo("messages of the ten seconds still alive: teacher %d, student %d", teacherKept, studentKept);
    QVERIFY2(teacherKept >= 0 && teacherKept < 40, qPrintable(QString::number(teacherKept)));
    QVERIFY2(studentKept >= 0 && studentKept < 40, qPrintable(QString::number(studentKept)));
    QCOMPARE(student.finish(), 0);
    QCOMPARE(teacher.finish(), 0);
}

// The student's sound server goes away mid-lesson and comes back: the
// teacher's feed, which failed with it, is made again by itself and heard
// within 5 s of the server's return; the student's own feed (a tone, not
// the sound server's) was never touched.
void TestRtcRecovery::receivedFeedReturnsAfterTheSoundServerRestarts()
{
    RtcPeerProcess teacher(m_broker.port(), kTeacher);
    RtcPeerProcess student(m_broker.port(), kStudent);
    QVERIFY2(lessonPlays(teacher, student), logs().constData());

    QVERIFY(m_studentSound.stop());
    // The feed fails with its sink, which a loaded machine may be slow to
    // tell; what counts is hearing the teacher again. A failure not told
    // leaves the student's whole log in the output.
    const QString failed = QStringLiteral("the feed of user %1 failed").arg(kTeacher);
    if (!QTest::qWaitFor([&] { return logOf(student).contains(failed); }, 30000))
        qWarning("no failure of the teacher's feed was told within 30 s:\n%s", qPrintable(logOf(student)));
    QVERIFY(m_studentSound.start());
    QVERIFY(m_studentSound.startListening());
    QVERIFY2(m_studentSound.waitForTone(kTeacherTone, true, kRecoveryMs), logs().constData());
    QVERIFY(m_teacherSound.waitForTone(kStudentTone, true));
    QVERIFY2(!logOf(teacher).contains(QStringLiteral("the feed of user %1 failed").arg(kStudent)), logs().constData());
    QVERIFY2(!logOf(student).contains(QStringLiteral("our feed failed")), logs().constData());
    QVERIFY(student.take(QStringLiteral("interrupted"), 1).isEmpty());
    QCOMPARE(student.finish(), 0);
    QCOMPARE(teacher.finish(), 0);
}

// A join while the media server cannot be reached is told through the
// error callback within 5 s (once), and the engine keeps trying: once the
// server is there, the participants hear each other.
void TestRtcRecovery::joinWithoutTheMediaServerFailsThenRecovers()
{
    JanusServer late;
    // Its port is known and nobody listens there yet.
    QVERIFY(late.choosePort());
    RtcPeerProcess teacher(m_broker.port(), kTeacher);
    RtcPeerProcess student(m_broker.port(), kStudent);
    prepare(teacher, kTeacherTone, &m_teacherSound, late.url());
    prepare(student, kStudentTone, &m_studentSound, late.url());
    QVERIFY(teacher.start());
    teacher.command(QStringLiteral("join recovery-late"));
    QCOMPARE(teacher.take(QStringLiteral("join-result")), QStringLiteral("join-result 0"));
    const QString error = teacher.take(QStringLiteral("error "), kRecoveryMs);
    QVERIFY2(error.startsWith(QStringLiteral("error 12 cannot reach the media server")), qPrintable(error));

    QVERIFY(late.start());
    QVERIFY(student.start());
    student.command(QStringLiteral("join recovery-late"));
    QCOMPARE(student.take(QStringLiteral("join-result")), QStringLiteral("join-result 0"));
    m_studentSound.forget();
    m_teacherSound.forget();
    QVERIFY2(m_studentSound.waitForTone(kTeacherTone, true), logs().constData());
    QVERIFY2(m_teacherSound.waitForTone(kStudentTone, true), logs().constData());
    // Said once for the join, however many attempts it took.
    QVERIFY(teacher.take(QStringLiteral("error "), 1).isEmpty());
    QVERIFY(student.take(QStringLiteral("error "), 1).isEmpty());
    QCOMPARE(student.finish(), 0);
    QCOMPARE(teacher.finish(), 0);
}

// Janus freezes (SIGSTOP) for 15 s: both participants are told of the
// interruption within 5 s, though no connection was closed; the student
// hears the teacher within 5 s of the server going on, and both rejoin.
void TestRtcRecovery::frozenMediaServerIsNoticedAndLeftBehind()
{
    RtcPeerProcess teacher(m_broker.port(), kTeacher);
    RtcPeerProcess student(m_broker.port(), kStudent);
    QVERIFY2(lessonPlays(teacher, student), logs().constData());

    QVERIFY(m_janus.pause());
    const QDeadlineTimer frozen(15000);
    const QDeadlineTimer noticed(kRecoveryMs);
    QVERIFY2(!teacher.take(QStringLiteral("interrupted"), int(qMax<qint64>(1, noticed.remainingTime()))).isEmpty(), logs().constData());
    QVERIFY2(!student.take(QStringLiteral("interrupted"), int(qMax<qint64>(1, noticed.remainingTime()))).isEmpty(), logs().constData());
    QVERIFY(m_studentSound.waitForTone(kTeacherTone, false, int(qMax<qint64>(1, frozen.remainingTime()))));
    // The rest of the 15 s, listened to.
    while (!frozen.hasExpired())
        m_studentSound.heard(int(qBound<qint64>(1, frozen.remainingTime(), 200)));
    QVERIFY(m_janus.resume());

    m_studentSound.forget();
    QVERIFY2(m_studentSound.waitForTone(kTeacherTone, true, kRecoveryMs), logs().constData());
    QVERIFY2(m_teacherSound.waitForTone(kStudentTone, true), logs().constData());
    QVERIFY(teacher.take(QStringLiteral("rejoined"), 10000).startsWith(QStringLiteral("rejoined ")));
    QVERIFY(student.take(QStringLiteral("rejoined"), 10000).startsWith(QStringLiteral("rejoined ")));
    QCOMPARE(student.finish(), 0);
    QCOMPARE(teacher.finish(), 0);
}

// A third participant dies without leaving (its feed stays in the room,
// with no packets): its feed is found interrupted and made again on its
// own, while the teacher's feed and the student's own go on playing.
void TestRtcRecovery::aDeadFeedLeavesTheOthersPlaying()
{
    RtcPeerProcess teacher(m_broker.port(), kTeacher);
    RtcPeerProcess student(m_broker.port(), kStudent);
    RtcPeerProcess outsider(m_broker.port(), 40001);
    QVERIFY2(lessonPlays(teacher, student), logs().constData());
    prepare(outsider, kStrangerTone, nullptr, m_janus.url());
    QVERIFY(outsider.start());
    QVERIFY(outsider.joinWithStream(QStringLiteral("recovery-%1").arg(m_lessons)) > 0);
    QVERIFY2(m_studentSound.waitForTone(kStrangerTone, true), logs().constData());

    outsider.kill();
    const QString interrupted = QStringLiteral("the feed of user 40001 failed (interrupted");
    QTRY_VERIFY2_WITH_TIMEOUT(logOf(student).contains(interrupted), logs().constData(), 10000);
    // Heard on either side all along (a loaded machine may break up a
    // moment of it, which says nothing of the feeds).
    QVERIFY(m_studentSound.waitForTone(kTeacherTone, true, kRecoveryMs));
    QVERIFY(m_teacherSound.waitForTone(kStudentTone, true, kRecoveryMs));
    const QString teacherFeed = QStringLiteral("the feed of user %1 failed").arg(kTeacher);
    QVERIFY2(!logOf(student).contains(teacherFeed), logs().constData());
    QVERIFY2(!logOf(student).contains(QStringLiteral("our feed failed")), logs().constData());
    QVERIFY(student.take(QStringLiteral("interrupted"), 1).isEmpty());
    QVERIFY(teacher.take(QStringLiteral("interrupted"), 1).isEmpty());
    QCOMPARE(student.finish(), 0);
    QCOMPARE(teacher.finish(), 0);
}

void TestRtcRecovery::aRoomThatIsGoneIsMadeAgain_data()
{
    QTest::addColumn<bool>("destroyed"); // else lost with a restart of Janus
    QTest::newRow("destroyed by the holder of its secret") << true;
    QTest::newRow("lost with a restart of the media server") << false;
}

// The class's room, made by the lesson service on a Janus where only it
// may make rooms, goes mid-lesson: both participants ask for their channel
// key again (as the client does, from the service that hands out the
// pin), the service makes the room again as it answers, and they hear
// each other within 5 s of it without leaving the channel.
void TestRtcRecovery::aRoomThatIsGoneIsMadeAgain()
{
    QFETCH(bool, destroyed);
    JanusServer janus;
    LessonService service;
    QVERIFY(service.startMakingRoomsOn(janus));
    const QString room = QString::fromLatin1(LessonService::kClassId);
    auto pinOf = [](const QJsonObject &keys) { return keys.value(QStringLiteral("media_key")).toString(); };
    const QString pin = pinOf(service.classInfoAs(false, LessonService::kClassId).value(QStringLiteral("agorainfo")).toObject());
    QCOMPARE(pin.size(), 32);
    // Asked on a session of its own each time: Janus may have restarted.
    auto roomIsThere = [&] {
        JanusProbe probe(janus.url());
        return probe.open()
            && probe.request({ { QStringLiteral("request"), QStringLiteral("exists") }, { QStringLiteral("room"), room } })
                   .value(QStringLiteral("exists")).toBool();
    };
    QVERIFY(roomIsThere());
    // Janus keeps the room, with its pin and secret, in a configuration
    // that is the user's alone.
    QCOMPARE(QFileInfo(janus.configurationFolder()).permissions() & 0x0777, QFileDevice::Permissions(0x0700));
    for (const QFileInfo &file : QDir(janus.configurationFolder()).entryInfoList(QDir::Files))
        QVERIFY2((file.permissions() & 0x0777) == 0x0600, qPrintable(file.fileName()));

    RtcPeerProcess teacher(m_broker.port(), kTeacher);
    RtcPeerProcess student(m_broker.port(), kStudent);
    prepare(teacher, kTeacherTone, &m_teacherSound, janus.url());
    prepare(student, kStudentTone, &m_studentSound, janus.url());
    m_teacherSound.forget();
    m_studentSound.forget();
    QVERIFY(teacher.start() && student.start());
    QVERIFY(teacher.joinWithStream(room, pin) > 0 && student.joinWithStream(room, pin) > 0);
    QVERIFY2(m_studentSound.waitForTone(kTeacherTone, true), logs().constData());
    QVERIFY2(m_teacherSound.waitForTone(kStudentTone, true), logs().constData());

    if (destroyed) {
        QVERIFY(service.destroyRoom(room));
    } else {
        janus.stop();
        QVERIFY(janus.forgetRooms());
        QVERIFY(janus.start());
    }
    QVERIFY(!roomIsThere());
    for (RtcPeerProcess *peer : { &teacher, &student })
        QVERIFY2(!peer->take(QStringLiteral("request-channel-key"), 15000).isEmpty(), logs().constData());
    // Nobody made it meanwhile: the participants cannot.
    QVERIFY(!roomIsThere());

    // The teacher's client renews its keys: the same pin, and the room.
    QCOMPARE(pinOf(service.keysRenewedAs(true, LessonService::kClassId)), pin);
    QVERIFY(roomIsThere());
    m_studentSound.forget();
    m_teacherSound.forget();
    QVERIFY2(m_studentSound.waitForTone(kTeacherTone, true, kRecoveryMs), logs().constData());
    QVERIFY2(m_teacherSound.waitForTone(kStudentTone, true, kRecoveryMs), logs().constData());
    for (RtcPeerProcess *peer : { &teacher, &student }) {
        QVERIFY(peer->take(QStringLiteral("left"), 1).isEmpty());
        // Told once for the loss, however many attempts found no room.
        QVERIFY(peer->take(QStringLiteral("request-channel-key"), 1).isEmpty());
    }
    QCOMPARE(student.finish(), 0);
    QCOMPARE(teacher.finish(), 0);
    service.stop();
    QCOMPARE(service.lastExitCode(), 0);
}

TEST_MESSAGES_GUILESS_MAIN(TestRtcRecovery)
#include "tst_rtcrecovery.moc"
