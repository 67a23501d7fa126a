#include "janusserver.h"
#include "mosquittobroker.h"
#include "picturesoundsync.h"
#include "pulseaudioserver.h"
#include "rtclessonservices.h"
#include "rtcpeerprocess.h"
#include "soundtimeline.h"
#include "tonedetector.h"

#include "platform/rtc/rtcbase.h"
#include "testmessages.h"

#include <QColor>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

#include <signal.h>

// Sound and pictures between a teacher and a student, each a process of
// its own on our engine, through a real Janus; each plays on a PulseAudio
// of its own, whose sink the test hears. The teacher's microphone is a
// 440 Hz tone, the student's a 660 Hz one.
class TestRtcMedia : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void eachHearsTheOther();
    void fileAsPlayoutIsHeardByTheClass();
    void failingMicrophoneSendsSilence();
    void microphoneThatLeavesAndComesBack_data();
    void microphoneThatLeavesAndComesBack();
    void watchOfAFailedMicrophoneNeverHoldsTheEngine();
    void moveOfTheMicrophoneNeverHoldsTheEngine();
    void microphoneChosenBeforeTheServerAnswers();
    void soundFollowsAMovedDefault_data();
    void soundFollowsAMovedDefault();
    void chosenSpeakerThatLeaves_data();
    void chosenSpeakerThatLeaves();
    void chosenSpeakerTheServerKeepsMovingOff();
    void speakersChosenInQuickSteps();
    void studentPictureReachesTheTeacher();
    void picturesInStepWithSound();
    void mediaServerAwayAndBack();
    void cleanupTestCase();

private:
    struct Lesson;

    // Share of hz in the next ms of what pulse plays.
    static double listen(PulseAudioServer &pulse, double hz, int ms = 200);
    // Waits until hz is (present) or is not (!present) heard.
    static bool waitForTone(PulseAudioServer &pulse, double hz, bool present, int timeoutMs = 15000);
    // The newest volume report of uid in peer, waiting for one that
    // satisfies accept; -1 on time-out.
    static int waitForVolume(RtcPeerProcess &peer, uint uid, const std::function<bool(int)> &accept);
    static bool writeToneWav(const QString &path, double hz, int seconds);
    // The server's indexes of the streams on device, a "sink" or a "source".
    static QList<QByteArray> streamsOn(PulseAudioServer &pulse, const char *kind, const QString &device);
    // How far ahead of now the sink has played, as the server says (µs);
    // -1 where it cannot.
    static qint64 sinkLatencyUs(PulseAudioServer &pulse, const QString &sink);
    // For a failure's message: where the server plays each stream, and how
    // much the ear on a sink's monitor recorded, with hz in how much of it.
    static QString playbackAccount(PulseAudioServer &pulse, SoundTimeline &ear, double hz);
    // With defaultSink the default (the null sink's monitor the default
    // source), the student's ears on the null sink and on a second sink
    // named lessonry_headset.
    static bool listenToBothSpeakers(PulseAudioServer &sound, const QString &defaultSink, SoundTimeline &played, SoundTimeline &headset,
                                     QString *why);
    // The student joins with the tone as it is and chooses that headset.
    bool joinWithTheHeadsetChosen(Lesson &lesson);
    // When (the monotonic clock's ns) the sink began to play what passes (a
    // 50 ms piece of sound at a time) for heldMs on end, looking from sample
    // fromIndex on; -1 when none came within timeoutMs.
    static qint64 playedFrom(SoundTimeline &played, int fromIndex, const std::function<bool(const QVector<qint16> &)> &passes,
                             int heldMs, int timeoutMs);

    MosquittoBroker m_broker;
    JanusServer m_janus;
    PulseAudioServer m_teacherSound;
    PulseAudioServer m_studentSound;
    QTemporaryDir m_dir;
    int m_lessons = 0;
};

// Present: a clear share of the sound; absent: next to nothing of it.
const double kPresent = PulseAudioServer::kTonePresent;
const double kAbsent = PulseAudioServer::kToneAbsent;
// A file played for the teacher alone.
const int kOwnTone = 1300;
// The teacher's desk microphone (a PulseAudio source of its own), and what
// the teacher's speaker plays beside the student (its monitor, where
// PulseAudio moves a recording whose source went).
const char kDeskMicrophone[] = "lessonry_desk_mic";
const int kDeskTone = 880;
const int kRoomTone = 1000;

// A headset plugged into a sound server for one test (its speaker, a null
// sink), unplugged again at the end.
struct PluggedHeadset
{
    explicit PluggedHeadset(PulseAudioServer &sound)
        : sound(sound)
        , module(sound.loadNullSink(QStringLiteral("lessonry_headset"), QStringLiteral("Headset")))
    {
    }
    ~PluggedHeadset()
    {
        if (module >= 0)
            sound.unloadModule(module);
    }
    PulseAudioServer &sound;
    int module;
};

// Both participants in one room, both sending.
struct TestRtcMedia::Lesson
{
    Lesson(TestRtcMedia *test)
        : teacher(test->m_broker.port(), 30001)
        , student(test->m_broker.port(), 20001)
        , channel(QStringLiteral("media-%1").arg(++test->m_lessons))
    {
        teacher.setMedia(test->m_janus.url(), kTeacherTone, PulseAudioServer::nullSinkName());
        student.setMedia(test->m_janus.url(), kStudentTone, PulseAudioServer::nullSinkName());
        teacher.process().setProcessEnvironment(test->m_teacherSound.clientEnvironment());
        teacherLog = test->m_dir.filePath(channel + QStringLiteral("-teacher.log"));
        studentLog = test->m_dir.filePath(channel + QStringLiteral("-student.log"));
        teacher.setLog(teacherLog);
        student.setLog(studentLog);
        // What an earlier lesson left in the sinks is not this one's.
        test->m_teacherSound.forget();
        test->m_studentSound.forget();
        student.process().setProcessEnvironment(test->m_studentSound.clientEnvironment());
    }
    // A failure's message holds only the start of the logs: the whole of
    // them follows it.
    ~Lesson()
    {
        if (QTest::currentTestFailed())
            qInfo("%s", logs().constData());
    }
    // The engines' logs, for a failure's message.
    QByteArray logs() const
    {
        QFile t(teacherLog);
        QFile s(studentLog);
        t.open(QIODevice::ReadOnly);
        s.open(QIODevice::ReadOnly);
        return "teacher:\n" + t.readAll() + "student:\n" + s.readAll();
    }
    bool join()
    {
        if (!teacher.start() || !student.start())
            return false;
        if (toneAsIs) {
            for (RtcPeerProcess *peer : { &teacher, &student }) {
                peer->command(QStringLiteral("process-tone 0"));
                if (peer->take(QStringLiteral("process-tone-result")).isEmpty())
                    return false;
            }
        }
        return (teacherStream = teacher.joinWithStream(channel)) > 0 && (studentStream = student.joinWithStream(channel)) > 0;
    }
    // Both join, the receiver showing the sender's camera; the receiver's
    // first-frame line, empty when none came or a step failed.
    QString joinShowing(RtcPeerProcess &sender, RtcPeerProcess &receiver)
    {
        if (!teacher.start() || !student.start())
            return QString();
        receiver.command(QStringLiteral("bind %1").arg(sender.uid()));
        if (receiver.take(QStringLiteral("bind-result")) != QLatin1String("bind-result 0"))
            return QString();
        sender.command(QStringLiteral("video"));
        if (sender.take(QStringLiteral("video-result")) != QLatin1String("video-result 0")
            || teacher.joinWithStream(channel) <= 0 || student.joinWithStream(channel) <= 0)
            return QString();
        return receiver.take(QStringLiteral("first-frame %1").arg(sender.uid()), 20000);
    }

    RtcPeerProcess teacher;
    RtcPeerProcess student;
    QString channel;
    QString teacherLog;
    QString studentLog;
    // Both tones sent as they are, not processed as a lesson's microphone
    // is (its noise suppressor takes a steady tone down as noise).
    bool toneAsIs = false;
    int teacherStream = 0;
    int studentStream = 0;
};

void TestRtcMedia::initTestCase()
{
    QVERIFY(startLessonServices(m_broker, m_janus, { &m_teacherSound, &m_studentSound }, { &m_teacherSound, &m_studentSound }));
}

void TestRtcMedia::cleanupTestCase()
{
    QVERIFY(stopLessonServices(m_broker, m_janus, { &m_teacherSound, &m_studentSound }));
}

double TestRtcMedia::listen(PulseAudioServer &pulse, double hz, int ms)
{
    return pulse.toneShare(hz, ms);
}

bool TestRtcMedia::waitForTone(PulseAudioServer &pulse, double hz, bool present, int timeoutMs)
{
    return pulse.waitForTone(hz, present, timeoutMs);
}

int TestRtcMedia::waitForVolume(RtcPeerProcess &peer, uint uid, const std::function<bool(int)> &accept)
{
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        const QString line = peer.take(QStringLiteral("volume "), int(qMax<qint64>(1, deadline.remainingTime())));
        for (const QString &entry : line.split(QLatin1Char(' ')).mid(1)) {
            if (entry.section(QLatin1Char('='), 0, 0).toUInt() == uid && accept(entry.section(QLatin1Char('='), 1).toInt()))
                return entry.section(QLatin1Char('='), 1).toInt();
        }
    }
    return -1;
}

qint64 TestRtcMedia::playedFrom(SoundTimeline &played, int fromIndex,
                                const std::function<bool(const QVector<qint16> &)> &passes, int heldMs, int timeoutMs)
{
    const int piece = SoundTimeline::kRate / 20;
    const int held = SoundTimeline::kRate / 1000 * heldMs;
    int next = fromIndex;
    int from = -1;
    for (QDeadlineTimer deadline(timeoutMs); !deadline.hasExpired(); QTest::qWait(50)) {
        const QVector<qint16> samples = played.samples();
        for (; next + piece <= samples.size() && (from < 0 || next - from < held); next += piece) {
            if (!passes(samples.mid(next, piece)))
                from = -1;
            else if (from < 0)
                from = next;
        }
        // When it was played is told well once a second of what came after
        // it is in.
        if (from >= 0 && next - from >= held && samples.size() >= from + SoundTimeline::kRate)
            return played.playedAtNs(from);
    }
    return -1;
}

QList<QByteArray> TestRtcMedia::streamsOn(PulseAudioServer &pulse, const char *kind, const QString &device)
{
    return pulse.streamsOn(kind, device);
}

qint64 TestRtcMedia::sinkLatencyUs(PulseAudioServer &pulse, const QString &sink)
{
    QByteArray listed;
    if (!pulse.pactl({ QStringLiteral("list"), QStringLiteral("sinks") }, &listed))
        return -1;
    bool named = false;
    for (const QByteArray &line : listed.split('\n')) {
        const QByteArray field = line.trimmed();
        if (field.startsWith("Name: "))
            named = field.mid(6) == sink.toUtf8();
        else if (named && field.startsWith("Latency: "))
            return field.mid(9).split(' ').value(0).toLongLong();
    }
    return -1;
}

QString TestRtcMedia::playbackAccount(PulseAudioServer &pulse, SoundTimeline &ear, double hz)
{
    QByteArray sinks;
    QByteArray playbacks;
    pulse.pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks") }, &sinks);
    pulse.pactl({ QStringLiteral("list"), QStringLiteral("sink-inputs") }, &playbacks);
    QByteArray kept;
    for (const QByteArray &line : playbacks.split('\n')) {
        const QByteArray field = line.trimmed();
        for (const char *wanted : { "Sink Input #", "Sink:", "Corked:", "Mute:", "Buffer Latency:", "Sink Latency:", "application.process.id",
                                    "lessonry.playback" }) {
            if (field.startsWith(wanted)) {
                kept += field + '\n';
                break;
            }
        }
    }
    const QVector<qint16> samples = ear.samples();
    const int piece = SoundTimeline::kRate / 20;
    int withTone = 0;
    int lastTone = -1;
    for (int at = 0; at + piece <= samples.size(); at += piece) {
        if (ToneDetector::share(samples.mid(at, piece), SoundTimeline::kRate, hz) >= kPresent) {
            withTone += piece;
            lastTone = at + piece;
        }
    }
    const auto ms = [](int count) { return qint64(count) * 1000 / SoundTimeline::kRate; };
    return QStringLiteral("the ear recorded %1 ms, the tone in %2 ms of it, last up to %3 ms\nsinks:\n%4playbacks:\n%5")
        .arg(ms(samples.size()))
        .arg(ms(withTone))
        .arg(lastTone < 0 ? -1 : ms(lastTone))
        .arg(QString::fromUtf8(sinks), QString::fromUtf8(kept));
}

bool TestRtcMedia::writeToneWav(const QString &path, double hz, int seconds)
{
    const int rate = 48000;
    QByteArray samples;
    QDataStream out(&samples, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    for (int i = 0; i < rate * seconds; ++i)
        out << qint16(12000 * std::sin(2 * M_PI * hz * i / rate));
    QByteArray header;
    QDataStream h(&header, QIODevice::WriteOnly);
    h.setByteOrder(QDataStream::LittleEndian);
    h.writeRawData("RIFF", 4);
    h << quint32(36 + samples.size());
    h.writeRawData("WAVEfmt ", 8);
    h << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    h.writeRawData("data", 4);
    h << quint32(samples.size());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(header + samples) == header.size() + samples.size();
}

// The teacher's tone is played at the student's and the student's at the
// teacher's; a mute stops one's tone as fast as the sound path brings an
// unmute's back; mute_peer silences that participant only, and only here; the
// volume reports follow the sound; the data stream still carries messages.
void TestRtcMedia::eachHearsTheOther()
{
    SoundTimeline played;
    QString why;
    QVERIFY2(played.start(m_studentSound.serverAddress(), PulseAudioServer::nullSourceName(), &why), qPrintable(why));
    Lesson lesson(this);
    // The volume reports are judged against the tones' own level.
    lesson.toneAsIs = true;
    QVERIFY(lesson.join());
    QVERIFY(waitForTone(m_studentSound, kTeacherTone, true));
    QVERIFY(waitForTone(m_teacherSound, kStudentTone, true));
    // Nobody hears themselves.
    QVERIFY(listen(m_teacherSound, kTeacherTone) < kAbsent);
    QVERIFY(listen(m_studentSound, kStudentTone) < kAbsent);

    lesson.teacher.command(QStringLiteral("volumes 100"));
    QCOMPARE(lesson.teacher.take(QStringLiteral("volumes-result")), QStringLiteral("volumes-result 0"));
    // The tones are sent at half of full scale.
    QVERIFY(waitForVolume(lesson.teacher, 20001, [](int v) { return v > 100 && v < 160; }) > 0);
    QVERIFY(waitForVolume(lesson.teacher, 0, [](int v) { return v > 100 && v < 160; }) > 0);

    // Muted: timed by when the student's sink played the sound, from the
    // command on (what a listener reads can lag seconds behind on a loaded
    // machine). The mute must take no longer than the sound path itself,
    // timed by the unmute right after it, and 400 ms: a loaded machine
    // makes both late, a mute that lingers only the first. The path's own
    // delay can change in between (a sink that falls behind by seconds
    // and catches up), so a mute is tried up to three times: one that
    // lingers does so every time.
    const auto silent = [](const QVector<qint16> &piece) {
        return ToneDetector::share(piece, SoundTimeline::kRate, kTeacherTone) < kAbsent || ToneDetector::peak(piece) < 0.01;
    };
    const auto present = [](const QVector<qint16> &piece) {
        return ToneDetector::share(piece, SoundTimeline::kRate, kTeacherTone) >= kPresent;
    };
    QStringList rounds;
    bool inTime = false;
    for (int round = 0; round < 3 && !inTime; ++round) {
        // What came in so far was played before the command; what was
        // played before it and comes in later only makes the search start
        // earlier.
        int heardSoFar = played.samples().size();
        const qint64 muteNs = SoundTimeline::nowNs();
        lesson.teacher.command(QStringLiteral("mute 1"));
        QCOMPARE(lesson.teacher.take(QStringLiteral("mute-result")), QStringLiteral("mute-result 0"));
        const qint64 silentNs = playedFrom(played, heardSoFar, silent, 1000, 15000);
        QVERIFY2(silentNs >= 0, "the teacher's tone is still heard");
        QVERIFY(waitForVolume(lesson.teacher, 0, [](int v) { return v == 0; }) == 0);
        // The student is still heard (within a while: a loaded machine can
        // break up a moment of the sound, which says nothing of the mute).
        QVERIFY(waitForTone(m_teacherSound, kStudentTone, true));
        heardSoFar = played.samples().size();
        const qint64 unmuteNs = SoundTimeline::nowNs();
        lesson.teacher.command(QStringLiteral("mute 0"));
        QCOMPARE(lesson.teacher.take(QStringLiteral("mute-result")), QStringLiteral("mute-result 0"));
        const qint64 heardNs = playedFrom(played, heardSoFar, present, 200, 15000);
        QVERIFY2(heardNs >= 0, "the unmuted tone is not played at the student's");
        const qint64 muteMs = (silentNs - muteNs) / 1000000;
        const qint64 unmuteMs = (heardNs - unmuteNs) / 1000000;
        qInfo("mute silent after %lld ms, unmute heard after %lld ms", muteMs, unmuteMs);
        rounds.append(QStringLiteral("silent after %1 ms, the unmute heard after %2 ms").arg(muteMs).arg(unmuteMs));
        inTime = muteMs <= unmuteMs + 400;
    }
    QVERIFY2(inTime, qPrintable(rounds.join(QStringLiteral("; "))));
    QVERIFY(waitForTone(m_studentSound, kTeacherTone, true));

    // The teacher silences the student for the teacher only.
    lesson.teacher.command(QStringLiteral("mutepeer 20001 1"));
    QCOMPARE(lesson.teacher.take(QStringLiteral("mutepeer-result")), QStringLiteral("mutepeer-result 0"));
    QVERIFY(waitForTone(m_teacherSound, kStudentTone, false, 5000));
    QVERIFY(waitForTone(m_studentSound, kTeacherTone, true));
    lesson.teacher.command(QStringLiteral("mutepeer 20001 0"));
    QCOMPARE(lesson.teacher.take(QStringLiteral("mutepeer-result")), QStringLiteral("mutepeer-result 0"));
    QVERIFY(waitForTone(m_teacherSound, kStudentTone, true));
    // Nobody can be silenced by a uid that is not one.
    lesson.teacher.command(QStringLiteral("mutepeer 0 1"));
    QVERIFY(lesson.teacher.take(QStringLiteral("mutepeer-result")) != QStringLiteral("mutepeer-result 0"));

    // The student chooses the silent speaker mid-lesson, then the sink
    // again. What the student sends is not touched by it: the teacher
    // keeps receiving the feed it received before, and hears the student.
    const auto studentFeedsReceived = [&lesson] {
        QFile log(lesson.teacherLog);
        return log.open(QIODevice::ReadOnly) ? log.readAll().count("media: receiving the feed of user 20001") : -1;
    };
    QTRY_COMPARE_WITH_TIMEOUT(studentFeedsReceived(), 1, 30000);
    lesson.student.command(QStringLiteral("speaker lessonry-synthetic-speaker"));
    QCOMPARE(lesson.student.take(QStringLiteral("speaker-result")), QStringLiteral("speaker-result 0"));
    QVERIFY(waitForTone(m_studentSound, kTeacherTone, false, 5000));
    lesson.student.command(QStringLiteral("speaker ") + PulseAudioServer::nullSinkName());
    QCOMPARE(lesson.student.take(QStringLiteral("speaker-result")), QStringLiteral("speaker-result 0"));
    QVERIFY(waitForTone(m_studentSound, kTeacherTone, true, 10000));
    QVERIFY(lesson.student.take(QStringLiteral("interrupted"), 1).isEmpty());
    QVERIFY(waitForTone(m_teacherSound, kStudentTone, true));
    QVERIFY2(studentFeedsReceived() == 1, lesson.logs().constData());

    // The student mutes: the teacher's reports of the student fall to 0.
    lesson.student.command(QStringLiteral("mute 1"));
    QCOMPARE(lesson.student.take(QStringLiteral("mute-result")), QStringLiteral("mute-result 0"));
    QVERIFY(waitForVolume(lesson.teacher, 20001, [](int v) { return v < 5; }) >= 0);

    // Messages still go over the data stream beside the media.
    lesson.teacher.command(QStringLiteral("send %1 hello class").arg(lesson.teacherStream));
    QCOMPARE(lesson.teacher.take(QStringLiteral("send-result")), QStringLiteral("send-result 0"));
    QCOMPARE(lesson.student.take(QStringLiteral("stream 30001")),
             QStringLiteral("stream 30001 %1 hello class").arg(lesson.teacherStream));

    // The student leaves: the teacher is told, and hears nothing more.
    lesson.student.command(QStringLiteral("leave"));
    QCOMPARE(lesson.student.take(QStringLiteral("left")), QStringLiteral("left"));
    QVERIFY(!lesson.teacher.take(QStringLiteral("user-offline 20001")).isEmpty());
    QCOMPARE(lesson.student.finish(), 0);
    QCOMPARE(lesson.teacher.finish(), 0);
}

// A file the teacher plays into the class is heard by the student (beside
// the teacher's voice) and by the teacher; one played for the teacher only
// (loopback) is not heard by the student; a pause and a stop are heard.
void TestRtcMedia::fileAsPlayoutIsHeardByTheClass()
{
    const QString file = m_dir.filePath(QStringLiteral("material.wav"));
    QVERIFY(writeToneWav(file, 1000, 20));
    Lesson lesson(this);
    QVERIFY(lesson.join());
    QVERIFY(waitForTone(m_studentSound, kTeacherTone, true));

    lesson.teacher.command(QStringLiteral("playout %1").arg(file));
    QCOMPARE(lesson.teacher.take(QStringLiteral("playout-result")), QStringLiteral("playout-result 0"));
    QVERIFY(waitForTone(m_studentSound, 1000, true));
    QVERIFY(waitForTone(m_teacherSound, 1000, true));
    // Beside it, not instead of it (a moment broken up by a loaded machine
    // says nothing of that).
    QVERIFY(waitForTone(m_studentSound, kTeacherTone, true));

    lesson.teacher.command(QStringLiteral("playout-pause 1"));
    QCOMPARE(lesson.teacher.take(QStringLiteral("playout-pause-result")), QStringLiteral("playout-pause-result 0"));
    QVERIFY(waitForTone(m_studentSound, 1000, false, 5000));
    lesson.teacher.command(QStringLiteral("playout-pause 0"));
    QCOMPARE(lesson.teacher.take(QStringLiteral("playout-pause-result")), QStringLiteral("playout-pause-result 0"));
    QVERIFY(waitForTone(m_studentSound, 1000, true));
    lesson.teacher.command(QStringLiteral("playout-stop"));
    QCOMPARE(lesson.teacher.take(QStringLiteral("playout-stop-result")), QStringLiteral("playout-stop-result 0"));
    QVERIFY(waitForTone(m_studentSound, 1000, false, 5000));
    QVERIFY(waitForTone(m_teacherSound, 1000, false, 5000));

    // The file for the teacher only has a tone of its own: what is left of
    // the first file in the student's sound (a loaded machine's sound lags
    // by seconds) is not taken for it.
    const QString own = m_dir.filePath(QStringLiteral("material-own.wav"));
    QVERIFY(writeToneWav(own, kOwnTone, 20));
    lesson.teacher.command(QStringLiteral("playout %1 loopback").arg(own));
    QCOMPARE(lesson.teacher.take(QStringLiteral("playout-result")), QStringLiteral("playout-result 0"));
    QVERIFY(waitForTone(m_teacherSound, kOwnTone, true));
    // From the moment the teacher hears it, the student's sound in windows
    // of a good while: never the file, and the teacher's voice in one of
    // them (a loaded machine's sound may break up for seconds).
    bool teacherHeard = false;
    for (int window = 0; window < 5 && !teacherHeard; ++window) {
        const QVector<qint16> studentHears = m_studentSound.heard(3000);
        QVERIFY(ToneDetector::share(studentHears, PulseAudioServer::kRecordRate, kOwnTone) < kAbsent);
        teacherHeard = ToneDetector::share(studentHears, PulseAudioServer::kRecordRate, kTeacherTone) > kPresent;
    }
    QVERIFY(teacherHeard);

    // A file that is not there plays nothing, says so in the engine's log,
    // warns the client with its path and stops what played before.
    const QString missing = m_dir.filePath(QStringLiteral("missing.wav"));
    lesson.teacher.command(QStringLiteral("playout %1").arg(missing));
    QCOMPARE(lesson.teacher.take(QStringLiteral("playout-result")), QStringLiteral("playout-result 0"));
    QCOMPARE(lesson.teacher.take(QStringLiteral("warning %1").arg(agora::rtc::WARN_AUDIO_MIXING_OPEN_ERROR), 15000),
             QStringLiteral("warning %1 %2: the file cannot be read").arg(agora::rtc::WARN_AUDIO_MIXING_OPEN_ERROR).arg(missing));
    QVERIFY(waitForTone(m_teacherSound, kOwnTone, false, 5000));
    QTRY_VERIFY(lesson.logs().contains("file playout of " + QFile::encodeName(missing) + " failed: the file cannot be read"));
    QCOMPARE(lesson.student.finish(), 0);
    QCOMPARE(lesson.teacher.finish(), 0);
}

// The teacher's chosen microphone is listed but cannot be opened (a
// PulseAudio source that is not there): the class hears silence from the
// teacher, never a stand-in tone; the teacher is warned once; the feed
// stays up, so another microphone picked is heard at once.
void TestRtcMedia::failingMicrophoneSendsSilence()
{
    Lesson lesson(this);
    lesson.teacher.addArguments({ QStringLiteral("--microphone"), QStringLiteral("lessonry_no_such_source") });
    QVERIFY(lesson.join());
    QVERIFY(!lesson.teacher.take(QStringLiteral("warning %1").arg(agora::rtc::WARN_MICROPHONE_FAILED), 15000).isEmpty());
    // The lesson's sound runs: the student is heard.
    QVERIFY(waitForTone(m_teacherSound, kStudentTone, true));
    m_studentSound.forget();
    const QVector<qint16> heard = m_studentSound.heard(2000);
    QVERIFY2(ToneDetector::share(heard, PulseAudioServer::kRecordRate, kTeacherTone) < kAbsent, lesson.logs().constData());
    QVERIFY2(ToneDetector::peak(heard) < 0.01, qPrintable(QString::number(ToneDetector::peak(heard))));

    lesson.teacher.command(QStringLiteral("microphone lessonry-synthetic-microphone"));
    QCOMPARE(lesson.teacher.take(QStringLiteral("microphone-result")), QStringLiteral("microphone-result 0"));
    QVERIFY2(waitForTone(m_studentSound, kTeacherTone, true), lesson.logs().constData());
    QVERIFY(lesson.teacher.take(QStringLiteral("interrupted"), 1).isEmpty());
    QVERIFY(lesson.teacher.take(QStringLiteral("warning"), 1).isEmpty());
    QCOMPARE(lesson.student.finish(), 0);
    QCOMPARE(lesson.teacher.finish(), 0);
}

void TestRtcMedia::microphoneThatLeavesAndComesBack_data()
{
    QTest::addColumn<bool>("unplugged"); // else suspended
    QTest::addColumn<int>("warnedWithinMs"); // from the moment it left
    // Removed: PulseAudio moves the recording to its fallback source, the
    // speaker's monitor; nothing of that is sent, and the teacher is told
    // at once.
    QTest::newRow("unplugged, plugged in again") << true << 300;
    // Suspended: it delivers nothing (a stall, told after 3 s).
    QTest::newRow("suspended, resumed") << false << 15000;
}

// The teacher's chosen microphone leaves mid-lesson: from then on the
// student hears silence from the teacher, never the sound of another
// source, and the teacher is warned once. When the same microphone
// delivers again the student hears it within 2 s (timed by when the
// student's sink played it), with nobody choosing it again.
void TestRtcMedia::microphoneThatLeavesAndComesBack()
{
    QFETCH(bool, unplugged);
    QFETCH(int, warnedWithinMs);
    const auto loadModule = [this](const QStringList &arguments) {
        QByteArray index;
        return m_teacherSound.pactl(QStringList { QStringLiteral("load-module") } + arguments, &index)
            ? index.trimmed().toInt() : -1;
    };
    // The desk microphone hears a tone of its own (a sink of its own,
    // remapped as a source); the room, what the teacher's speaker plays.
    const QString deskSink = QLatin1String(kDeskMicrophone) + QStringLiteral("_room");
    const int deskRoom = m_teacherSound.loadNullSink(deskSink, QStringLiteral("Desk"));
    const int deskVoice = loadModule({ QStringLiteral("module-sine"), QStringLiteral("sink=") + deskSink,
                                       QStringLiteral("frequency=%1").arg(kDeskTone) });
    const QStringList desk { QStringLiteral("module-remap-source"), QStringLiteral("master=") + deskSink + QStringLiteral(".monitor"),
                             QStringLiteral("source_name=") + QLatin1String(kDeskMicrophone),
                             QStringLiteral("source_properties=device.description=Desk") };
    const int room = loadModule({ QStringLiteral("module-sine"), QStringLiteral("sink=") + PulseAudioServer::nullSinkName(),
                                  QStringLiteral("frequency=%1").arg(kRoomTone) });
    int microphone = loadModule(desk);
    const auto unload = qScopeGuard([&] {
        for (int module : { microphone, room, deskVoice, deskRoom })
            m_teacherSound.unloadModule(module);
    });
    QVERIFY(deskRoom >= 0 && deskVoice >= 0 && room >= 0 && microphone >= 0);
    // A null sink nobody hears closely plays in blocks of up to 2 s, so a
    // source on its monitor would deliver that late after each pause; a
    // real microphone delivers as soon as it runs.
    SoundTimeline deskEar;
    QString why;
    QVERIFY2(deskEar.start(m_teacherSound.serverAddress(), deskSink + QStringLiteral(".monitor"), &why), qPrintable(why));
    // Where PulseAudio takes a recording whose source went.
    QVERIFY(m_teacherSound.pactl({ QStringLiteral("set-default-source"), PulseAudioServer::nullSourceName() }));
    SoundTimeline played;
    QVERIFY2(played.start(m_studentSound.serverAddress(), PulseAudioServer::nullSourceName(), &why), qPrintable(why));
    Lesson lesson(this);
    lesson.teacher.addArguments({ QStringLiteral("--microphone"), QLatin1String(kDeskMicrophone) });
    QVERIFY(lesson.join());
    QVERIFY2(waitForTone(m_studentSound, kDeskTone, true), lesson.logs().constData());

    // Three rounds, each timed (the warning, the sound back) from when the
    // server carried the order out, each in time: a watch that finds the
    // microphone back only now and then fails a round.
    const QString warning = QStringLiteral("warning %1").arg(agora::rtc::WARN_MICROPHONE_FAILED);
    const auto fromRoom = [](const QVector<qint16> &piece) {
        return ToneDetector::share(piece, SoundTimeline::kRate, kRoomTone) >= kPresent;
    };
    const int piece = SoundTimeline::kRate / 20;
    for (int round = 0; round < 3; ++round) {
        const int leftAt = played.samples().size();
        if (unplugged) {
            QVERIFY(m_teacherSound.unloadModule(microphone));
            microphone = -1;
        } else {
            QVERIFY(m_teacherSound.pactl({ QStringLiteral("suspend-source"), QLatin1String(kDeskMicrophone), QStringLiteral("1") }));
        }
        // Timed from when the server has carried the order out (starting
        // pactl alone takes a loaded machine longer than the bound).
        QElapsedTimer left;
        left.start();
        const bool warned = !lesson.teacher.take(warning, warnedWithinMs + 5000).isEmpty();
        const qint64 warnedMs = left.elapsed();

        // Nothing of the speaker's monitor reached the student, from the
        // moment the microphone left until it is there again.
        QVERIFY(waitForTone(m_studentSound, kDeskTone, false, 5000));
        QTRY_VERIFY_WITH_TIMEOUT(played.samples().size() >= leftAt + 3 * SoundTimeline::kRate, 15000);
        const QVector<qint16> whileAway = played.samples().mid(leftAt);
        for (int at = 0; at + piece <= whileAway.size(); at += piece)
            QVERIFY2(!fromRoom(whileAway.mid(at, piece)),
                     qPrintable(QStringLiteral("the monitor's tone %1 ms after the microphone left").arg(at * 1000 / SoundTimeline::kRate)));
        QVERIFY2(warned, lesson.logs().constData());

        const int backAt = played.samples().size();
        const qint64 backNs = SoundTimeline::nowNs();
        if (unplugged) {
            microphone = loadModule(desk);
            QVERIFY(microphone >= 0);
        } else {
            QVERIFY(m_teacherSound.pactl({ QStringLiteral("suspend-source"), QLatin1String(kDeskMicrophone), QStringLiteral("0") }));
        }
        const qint64 heardNs = playedFrom(played, backAt, [](const QVector<qint16> &samples) {
            return ToneDetector::share(samples, SoundTimeline::kRate, kDeskTone) >= kPresent;
        }, 200, 15000);
        QVERIFY2(heardNs >= 0, lesson.logs().constData());
        const qint64 backMs = (heardNs - backNs) / 1000000;
        // Warned once for each time it left.
        QVERIFY(lesson.teacher.take(QStringLiteral("warning"), 1).isEmpty());
        const QString told = QStringLiteral("round %1: warned after %2 ms, heard again after %3 ms").arg(round + 1).arg(warnedMs).arg(backMs);
        qInfo("%s", qPrintable(told));
        QVERIFY2(warnedMs <= warnedWithinMs && backMs <= 2000, qPrintable(told));
    }
    // The lesson went on all along.
    QVERIFY(lesson.teacher.take(QStringLiteral("interrupted"), 1).isEmpty());
    QCOMPARE(lesson.student.finish(), 0);
    QCOMPARE(lesson.teacher.finish(), 0);
}

// The teacher's chosen microphone went (the failure names it), and is
// watched for its return, when the sound server hangs: the watch waits for
// the server on a thread of its own, the engine goes on (its volume
// reports keep coming), also when the user chooses another microphone
// meanwhile and the watch ends while it waits for the server.
void TestRtcMedia::watchOfAFailedMicrophoneNeverHoldsTheEngine()
{
    const int microphone = m_teacherSound.loadNullSource(QStringLiteral("lessonry_leaving_mic"), QStringLiteral("Leaving"));
    QVERIFY(microphone >= 0);
    Lesson lesson(this);
    lesson.teacher.addArguments({ QStringLiteral("--microphone"), QStringLiteral("lessonry_leaving_mic") });
    QVERIFY(lesson.join());
    // The teacher's feed (with the microphone in it) is up.
    const auto teacherReceived = [&lesson] {
        QFile log(lesson.studentLog);
        return log.open(QIODevice::ReadOnly) && log.readAll().contains("media: receiving the feed of user 30001");
    };
    QTRY_VERIFY2_WITH_TIMEOUT(teacherReceived(), lesson.logs().constData(), 30000);
    QVERIFY(m_teacherSound.unloadModule(microphone));
    QVERIFY2(!lesson.teacher.take(QStringLiteral("warning %1").arg(agora::rtc::WARN_MICROPHONE_FAILED), 15000).isEmpty(),
             lesson.logs().constData());
    QCOMPARE(lesson.teacher.take(QStringLiteral("microphone-failed ")), QStringLiteral("microphone-failed lessonry_leaving_mic"));
    lesson.teacher.command(QStringLiteral("volumes 100"));
    QCOMPARE(lesson.teacher.take(QStringLiteral("volumes-result")), QStringLiteral("volumes-result 0"));
    QVERIFY(!lesson.teacher.take(QStringLiteral("volume "), 15000).isEmpty());

    QVERIFY(m_teacherSound.setFrozen(true));
    const auto thaw = qScopeGuard([this] { m_teacherSound.setFrozen(false); });
    // Reports every 100 ms: for 3 s of them each comes within 2 s (the
    // watch tries the microphone every 500 ms, and would wait for the
    // server as long as it hangs). After a second of them (the watch is
    // in a round trip by then) the tone is chosen: the watch ends.
    QElapsedTimer frozen;
    frozen.start();
    int reports = 0;
    bool chosen = false;
    while (frozen.elapsed() < 3000) {
        QVERIFY2(!lesson.teacher.take(QStringLiteral("volume "), 2000).isEmpty(),
                 qPrintable(QStringLiteral("no volume report %1 ms after the sound server hung").arg(frozen.elapsed())));
        ++reports;
        if (!chosen && frozen.elapsed() >= 1000) {
            chosen = true;
            lesson.teacher.command(QStringLiteral("microphone lessonry-synthetic-microphone"));
            QCOMPARE(lesson.teacher.take(QStringLiteral("microphone-result")), QStringLiteral("microphone-result 0"));
        }
    }
    QVERIFY(m_teacherSound.setFrozen(false));
    QVERIFY(reports > 0);
    QCOMPARE(lesson.student.finish(), 0);
    QCOMPARE(lesson.teacher.finish(), 0);
}

// The media server's answer to the teacher's offer comes late (a slow
// server, held here): until it comes, webrtcbin holds the feed's sound and
// the streaming thread of the microphone that sends it. The teacher's
// microphone that failed at the start is replaced by the tone, a choice of
// it that fails and the tone again: the engine answers after each (never
// waiting for the held thread), and once the answer comes the student
// hears the tone.
void TestRtcMedia::microphoneChosenBeforeTheServerAnswers()
{
    Lesson lesson(this);
    lesson.teacher.addArguments({ QStringLiteral("--microphone"), QStringLiteral("lessonry_no_such_source") });
    QVERIFY(lesson.teacher.start());
    QVERIFY(lesson.student.start());
    lesson.teacher.command(QStringLiteral("hold-answers 1"));
    QCOMPARE(lesson.teacher.take(QStringLiteral("hold-answers")), QStringLiteral("hold-answers 0"));
    QVERIFY(lesson.teacher.joinWithStream(lesson.channel) > 0);
    QVERIFY(lesson.student.joinWithStream(lesson.channel) > 0);
    QCOMPARE(lesson.teacher.take(QStringLiteral("microphone-failed "), 15000), QStringLiteral("microphone-failed lessonry_no_such_source"));
    // Asked on the engine's thread: its answer says the thread runs.
    const auto held = [&lesson] {
        lesson.teacher.command(QStringLiteral("hold-answers 1"));
        return lesson.teacher.take(QStringLiteral("hold-answers"));
    };
    for (QDeadlineTimer deadline(30000); held() != QLatin1String("hold-answers 1");) {
        QVERIFY2(!deadline.hasExpired(), "the server's answer was not held with the feed's sound");
        QTest::qWait(50);
    }
    for (const char *microphone : { "lessonry-synthetic-microphone", "lessonry_no_such_source", "lessonry-synthetic-microphone" }) {
        lesson.teacher.command(QStringLiteral("microphone %1").arg(QLatin1String(microphone)));
        QCOMPARE(lesson.teacher.take(QStringLiteral("microphone-result")), QStringLiteral("microphone-result 0"));
        QVERIFY2(held() == QLatin1String("hold-answers 1"), qPrintable(QStringLiteral("the engine hangs after choosing %1").arg(microphone)));
    }
    lesson.teacher.command(QStringLiteral("hold-answers 0"));
    QCOMPARE(lesson.teacher.take(QStringLiteral("hold-answers")), QStringLiteral("hold-answers 0"));
    QVERIFY2(waitForTone(m_studentSound, kTeacherTone, true), lesson.logs().constData());
    QCOMPARE(lesson.student.finish(), 0);
    QCOMPARE(lesson.teacher.finish(), 0);
}

// The sound server moves the teacher's chosen microphone and hangs before
// the engine has asked where the stream records now (the teacher's process
// is stopped while the server moves it, so it hears of the move only once
// the server hangs): the engine asks from the side and goes on (its volume
// reports keep coming), and moves the stream back once the server answers.
void TestRtcMedia::moveOfTheMicrophoneNeverHoldsTheEngine()
{
    QList<int> modules;
    const auto unload = qScopeGuard([&] {
        for (int i = modules.size() - 1; i >= 0; --i)
            m_teacherSound.unloadModule(modules.at(i));
    });
    for (int i = 0; i < 2; ++i) {
        modules.append(m_teacherSound.loadNullSource(QStringLiteral("lessonry_held_mic_%1").arg(i), QStringLiteral("Held_%1").arg(i)));
        QVERIFY(modules.last() >= 0);
    }
    Lesson lesson(this);
    // The machine's own microphones.
    lesson.teacher.setMedia(m_janus.url(), 0, PulseAudioServer::nullSinkName());
    QVERIFY(lesson.join());
    lesson.teacher.command(QStringLiteral("microphone pulsesrc:lessonry_held_mic_0"));
    QCOMPARE(lesson.teacher.take(QStringLiteral("microphone-result")), QStringLiteral("microphone-result 0"));
    // The engine's recording (the test's own ear may record there too).
    const auto engineStreams = [this] {
        QList<QByteArray> engine;
        QByteArray listed;
        if (!m_teacherSound.pactl({ QStringLiteral("list"), QStringLiteral("source-outputs") }, &listed))
            return engine;
        const QList<QByteArray> onMicrophone = streamsOn(m_teacherSound, "source", QStringLiteral("lessonry_held_mic_0"));
        for (const QByteArray &block : listed.split('#')) {
            const QByteArray index = block.left(block.indexOf('\n')).trimmed();
            if (onMicrophone.contains(index) && block.contains("application.name = \"helper_rtcpeer\""))
                engine.append(index);
        }
        return engine;
    };
    QList<QByteArray> streams;
    QTRY_VERIFY_WITH_TIMEOUT((streams = engineStreams()).size() == 1, 15000);
    lesson.teacher.command(QStringLiteral("volumes 100"));
    QCOMPARE(lesson.teacher.take(QStringLiteral("volumes-result")), QStringLiteral("volumes-result 0"));
    QVERIFY(!lesson.teacher.take(QStringLiteral("volume "), 15000).isEmpty());

    const pid_t teacher = pid_t(lesson.teacher.process().processId());
    QVERIFY(::kill(teacher, SIGSTOP) == 0);
    auto resume = qScopeGuard([teacher] { ::kill(teacher, SIGCONT); });
    QVERIFY(m_teacherSound.pactl({ QStringLiteral("move-source-output"), QString::fromLatin1(streams.first()), QStringLiteral("lessonry_held_mic_1") }));
    // Answered after the server told its clients of the move.
    QVERIFY(m_teacherSound.pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules") }));
    QVERIFY(m_teacherSound.setFrozen(true));
    const auto thaw = qScopeGuard([this] { m_teacherSound.setFrozen(false); });
    QVERIFY(::kill(teacher, SIGCONT) == 0);
    resume.dismiss();
    lesson.teacher.takeAll();
    // Reports every 100 ms: for 2 s of them (short of a stalled
    // microphone) each comes within 1 s.
    QElapsedTimer frozen;
    frozen.start();
    while (frozen.elapsed() < 2000) {
        QVERIFY2(!lesson.teacher.take(QStringLiteral("volume "), 1000).isEmpty(),
                 qPrintable(QStringLiteral("no volume report %1 ms after the sound server hung").arg(frozen.elapsed())));
    }
    QVERIFY(m_teacherSound.setFrozen(false));
    // Moved back once the server answers, and told so once.
    const QByteArray movedBack = "media: the sound server moved the microphone pulsesrc:lessonry_held_mic_0 to its source lessonry_held_mic_1; moved back";
    const auto teacherLog = [&lesson] {
        QFile log(lesson.teacherLog);
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(teacherLog().contains(movedBack), lesson.logs().constData(), 15000);
    QCOMPARE(engineStreams(), streams);
    QCOMPARE(teacherLog().count(movedBack), 1);
    QVERIFY(lesson.teacher.take(QStringLiteral("warning"), 1).isEmpty());
    QCOMPARE(lesson.student.finish(), 0);
    QCOMPARE(lesson.teacher.finish(), 0);
}

void TestRtcMedia::soundFollowsAMovedDefault_data()
{
    QTest::addColumn<bool>("microphone"); // else the speaker
    QTest::addColumn<bool>("chosen");     // the user chose the first default
    // Not the default: another program moves the chosen device's stream,
    // for the microphone twice in quick steps (as the server does where its
    // default goes back and forth faster than a move back lands).
    QTest::addColumn<bool>("movedByProgram");
    // A headset plugged in makes its devices the defaults, and the sound
    // server moves the streams onto them itself; else the user makes the
    // other device the default.
    QTest::addColumn<bool>("headset");
    QTest::newRow("microphone, none chosen") << true << false << false << false;
    QTest::newRow("microphone, none chosen, a headset plugged in") << true << false << false << true;
    QTest::newRow("microphone, the default chosen") << true << true << false << false;
    QTest::newRow("microphone, the default chosen, a headset plugged in") << true << true << false << true;
    QTest::newRow("microphone, the default chosen, moved by another program") << true << true << true << false;
    QTest::newRow("speaker, none chosen") << false << false << false << false;
    QTest::newRow("speaker, none chosen, a headset plugged in") << false << false << false << true;
    QTest::newRow("speaker, the default chosen") << false << true << false << false;
    QTest::newRow("speaker, the default chosen, a headset plugged in") << false << true << false << true;
    QTest::newRow("speaker, the default chosen, moved by another program") << false << true << true << false;
}

// The system's default microphone or speaker moves mid-lesson. Where the
// user chose none, the lesson follows it: the class hears the new
// microphone, the new speaker plays the class; a device the user chose
// stays in use. Either way nobody is warned, what is sent or played has
// no gap over 1 s, and what the participant sends is not made again.
void TestRtcMedia::soundFollowsAMovedDefault()
{
    QFETCH(bool, microphone);
    QFETCH(bool, chosen);
    QFETCH(bool, movedByProgram);
    QFETCH(bool, headset);
    const int firstTone = 880;
    const int secondTone = 1100;
    PulseAudioServer &sound = microphone ? m_teacherSound : m_studentSound;
    QList<int> modules;
    QList<int> headsetModules;
    const auto unload = qScopeGuard([&] {
        sound.unplugHeadset(headsetModules);
        for (int i = modules.size() - 1; i >= 0; --i)
            sound.unloadModule(modules.at(i));
        sound.pactl({ QStringLiteral("set-default-source"), PulseAudioServer::nullSourceName() });
        sound.pactl({ QStringLiteral("set-default-sink"), PulseAudioServer::nullSinkName() });
    });
    const auto loadModule = [&](const QStringList &arguments) {
        QByteArray index;
        const int module = sound.pactl(QStringList { QStringLiteral("load-module") } + arguments, &index) ? index.trimmed().toInt() : -1;
        modules.append(module);
        return module >= 0;
    };
    // Two microphones, each hearing a tone of its own (a sink of its own,
    // remapped as a source), with an ear on each sink (see
    // microphoneThatLeavesAndComesBack); or a second speaker. The headset's
    // microphone hears the second tone.
    SoundTimeline ears[2];
    QString why;
    const QString secondSource = headset ? QStringLiteral("lessonry_headset_mic") : QStringLiteral("lessonry_mic_1");
    if (microphone) {
        for (int i = 0; i < 2; ++i) {
            const QString name = QStringLiteral("lessonry_mic_%1").arg(i);
            modules.append(sound.loadNullSink(name + QStringLiteral("_room"), name));
            QVERIFY(modules.last() >= 0);
            QVERIFY(loadModule({ QStringLiteral("module-sine"), QStringLiteral("sink=") + name + QStringLiteral("_room"),
                                 QStringLiteral("frequency=%1").arg(i ? secondTone : firstTone) }));
            if (i == 0 || !headset)
                QVERIFY(loadModule({ QStringLiteral("module-remap-source"),
                                 QStringLiteral("master=") + name + QStringLiteral("_room.monitor"),
                                 QStringLiteral("source_name=") + name,
                                 QStringLiteral("source_properties=device.description=Microphone_%1").arg(i) }));
            QVERIFY2(ears[i].start(sound.serverAddress(), name + QStringLiteral("_room.monitor"), &why), qPrintable(why));
        }
        QVERIFY(sound.pactl({ QStringLiteral("set-default-source"), QStringLiteral("lessonry_mic_0") }));
    } else {
        QVERIFY(sound.pactl({ QStringLiteral("set-default-sink"), PulseAudioServer::nullSinkName() }));
        // Else the default source is the default sink's monitor, and the
        // server moves the recordings of it along with it when the default
        // sink moves. (A headset's microphone, which hears the same, moves
        // them onto it.)
        QVERIFY(sound.pactl({ QStringLiteral("set-default-source"), PulseAudioServer::nullSourceName() }));
    }
    // What the class hears of the teacher, or what the student's two
    // speakers play.
    SoundTimeline played;
    SoundTimeline secondSpeaker;
    QVERIFY2(played.start(m_studentSound.serverAddress(), PulseAudioServer::nullSourceName(), &why), qPrintable(why));
    // A second speaker, with an ear on it. One just plugged in has played
    // nothing yet and is a second or two ahead with its silence, as an idle
    // sound card is: what the server moves onto it is heard only once that
    // has passed.
    const auto plugHeadset = [&] {
        if (headset) {
            // As a desktop's sound server takes it: the defaults move onto
            // it, and the server moves the streams along.
            const QString master = microphone ? QStringLiteral("lessonry_mic_1_room.monitor") : PulseAudioServer::nullSourceName();
            headsetModules = sound.plugHeadset(QStringLiteral("lessonry_headset"), master);
            if (headsetModules.isEmpty())
                return false;
        } else if (!loadModule({ QStringLiteral("module-null-sink"), QStringLiteral("sink_name=lessonry_headset"),
                                 QStringLiteral("sink_properties=device.description=Headset") })) {
            return false;
        }
        return microphone || secondSpeaker.start(m_studentSound.serverAddress(), QStringLiteral("lessonry_headset.monitor"), &why);
    };
    // A chosen speaker stays in use while the one plugged in becomes the
    // default; where none was chosen the class moves to one listed all
    // along. A headset is plugged in at the move.
    const bool plugAtMove = headset || (!microphone && chosen && !movedByProgram);
    if (!microphone && !plugAtMove)
        QVERIFY2(plugHeadset(), qPrintable(why));

    Lesson lesson(this);
    RtcPeerProcess &user = microphone ? lesson.teacher : lesson.student;
    // The machine's own sound devices of that kind, none chosen.
    if (microphone)
        lesson.teacher.setMedia(m_janus.url(), 0, PulseAudioServer::nullSinkName());
    else
        lesson.student.setMedia(m_janus.url(), kStudentTone, QString());
    lesson.toneAsIs = !microphone;
    QVERIFY(lesson.join());
    const QString first = microphone ? QStringLiteral("pulsesrc:lessonry_mic_0") : QStringLiteral("pulsesink:") + PulseAudioServer::nullSinkName();
    if (chosen) {
        const QString command = microphone ? QStringLiteral("microphone") : QStringLiteral("speaker");
        user.command(command + QLatin1Char(' ') + first);
        QCOMPARE(user.take(command + QStringLiteral("-result")), command + QStringLiteral("-result 0"));
    }
    const int heardTone = microphone ? firstTone : kTeacherTone;
    QVERIFY2(waitForTone(m_studentSound, heardTone, true), lesson.logs().constData());
    const auto present = [](double hz) {
        return [hz](const QVector<qint16> &piece) { return ToneDetector::share(piece, SoundTimeline::kRate, hz) >= kPresent; };
    };
    const int piece = SoundTimeline::kRate / 20;
    const auto userLog = [&lesson, microphone] {
        QFile log(microphone ? lesson.teacherLog : lesson.studentLog);
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    };
    // What the user sends, as the other one receives it.
    const auto feedsReceived = [&lesson, microphone] {
        QFile log(microphone ? lesson.studentLog : lesson.teacherLog);
        const QByteArray line = "media: receiving the feed of user " + QByteArray(microphone ? "30001" : "20001");
        return log.open(QIODevice::ReadOnly) ? log.readAll().count(line) : -1;
    };
    QTRY_COMPARE_WITH_TIMEOUT(feedsReceived(), 1, 30000);

    // What the class receives of the teacher's microphone, counted from
    // the move on: time without a packet is a gap, whatever is played.
    const QString soundGap = QStringLiteral("sound-gap %1").arg(lesson.teacher.uid());
    if (microphone) {
        lesson.student.command(soundGap);
        QVERIFY(!lesson.student.take(soundGap + QLatin1Char(' ')).isEmpty());
    }
    const int movedAt = played.samples().size();
    if (plugAtMove)
        QVERIFY2(plugHeadset(), qPrintable(why));
    // A sink just loaded has played ahead with silence (PulseAudio's null
    // sink: up to its 2 s latency), and what any stream gives it is heard
    // only once that has passed: the client's part starts then.
    qint64 headsetReadyNs = -1;
    if (plugAtMove && !microphone) {
        const qint64 askedNs = SoundTimeline::nowNs();
        const qint64 aheadUs = sinkLatencyUs(sound, QStringLiteral("lessonry_headset"));
        QVERIFY(aheadUs >= 0);
        headsetReadyNs = askedNs + aheadUs * 1000;
    }
    const int headsetFrom = secondSpeaker.samples().size();
    if (movedByProgram && !microphone) {
        // The playback on the chosen speaker is the student's (the ears
        // record): moved to the other speaker.
        const QList<QByteArray> playbacks = streamsOn(sound, "sink", PulseAudioServer::nullSinkName());
        QVERIFY(!playbacks.isEmpty());
        for (const QByteArray &playback : playbacks)
            QVERIFY(sound.pactl({ QStringLiteral("move-sink-input"), QString::fromLatin1(playback), QStringLiteral("lessonry_headset") }));
    } else if (movedByProgram) {
        // The recording on the chosen microphone is the teacher's: the ears
        // listen to the rooms' monitors.
        const QList<QByteArray> recordings = streamsOn(sound, "source", QStringLiteral("lessonry_mic_0"));
        QVERIFY(!recordings.isEmpty());
        // The newest: an earlier lesson's may still be closing.
        const QByteArray recording = recordings.last();
        for (int move = 1; move <= 2; ++move) {
            QVERIFY(sound.pactl({ QStringLiteral("move-source-output"), QString::fromLatin1(recording), QStringLiteral("lessonry_mic_1") }));
            QTRY_VERIFY2_WITH_TIMEOUT(userLog().count("to its source lessonry_mic_1; moved back") == move, lesson.logs().constData(), 30000);
        }
    } else if (!headset) {
        // (A headset's devices are new: the engine learns of them from the
        // device list, where it takes them as plugged in.)
        QVERIFY(sound.pactl(microphone ? QStringList { QStringLiteral("set-default-source"), secondSource }
                                       : QStringList { QStringLiteral("set-default-sink"), QStringLiteral("lessonry_headset") }));
        // The engine saw the move.
        const QByteArray seen = microphone ? "the system's default device of kind 1 moved to or from pulsesrc:" + secondSource.toUtf8()
                                           : "the system's default device of kind 0 moved to or from pulsesink:" + PulseAudioServer::nullSinkName().toUtf8();
        QTRY_VERIFY2_WITH_TIMEOUT(userLog().contains(seen), lesson.logs().constData(), 30000);
    }
    qint64 switchedNs = -1;
    if (microphone && chosen && !movedByProgram) {
        // The user makes the chosen one the default again and then the
        // other one, in quick steps: the chosen microphone is not moved by
        // them.
        for (const QString &source : { QStringLiteral("lessonry_mic_0"), secondSource })
            QVERIFY(sound.pactl({ QStringLiteral("set-default-source"), source }));
    }
    if (chosen) {
        // Three seconds of what came after it: the chosen one still.
        const int after = played.samples().size();
        QTRY_VERIFY_WITH_TIMEOUT(played.samples().size() >= after + 3 * SoundTimeline::kRate, 15000);
    } else if (microphone) {
        switchedNs = playedFrom(played, movedAt, present(secondTone), 200, 15000);
        QVERIFY2(switchedNs >= 0, lesson.logs().constData());
    } else {
        switchedNs = playedFrom(secondSpeaker, headsetFrom, present(kTeacherTone), 200, 15000);
        QVERIFY2(switchedNs >= 0, lesson.logs().constData());
    }
    // What the class heard of the teacher (or the student's old speaker
    // played) from the move on: the longest run without the tone heard.
    const QVector<qint16> after = played.samples().mid(movedAt);
    int run = 0;
    int longest = 0;
    int lastHeard = -1;
    for (int at = 0; at + piece <= after.size(); at += piece) {
        const bool heard = present(heardTone)(after.mid(at, piece)) || (microphone && present(secondTone)(after.mid(at, piece)));
        run = heard ? 0 : run + piece;
        if (heard)
            lastHeard = movedAt + at;
        // Where the speaker moved, the old one falls silent for good.
        if (switchedNs < 0 || microphone)
            longest = qMax(longest, run);
    }
    qInfo("the longest run without the tone after the default moved: %d ms", longest * 1000 / SoundTimeline::kRate);
    if (microphone) {
        lesson.student.command(soundGap);
        const int packetGapMs = lesson.student.take(soundGap + QLatin1Char(' ')).section(QLatin1Char(' '), 2).toInt();
        qInfo("the longest time without a packet of the teacher's sound: %d ms", packetGapMs);
        QVERIFY2(packetGapMs >= 0 && packetGapMs <= 1000,
                 qPrintable(QStringLiteral("%1 ms without a packet of the teacher's sound\n%2").arg(packetGapMs).arg(QString::fromUtf8(lesson.logs()))));
    }
    // PulseAudio moves every playback to its new default itself, a chosen
    // speaker's too; that one is back on the chosen speaker in a moment.
    const int allowed = SoundTimeline::kRate;
    QVERIFY2(longest <= allowed, qPrintable(QStringLiteral("%1 ms without the tone after the default moved\n%2")
                                                           .arg(longest * 1000 / SoundTimeline::kRate)
                                                           .arg(QString::fromUtf8(lesson.logs()))));
    if (!microphone && !chosen) {
        // The new speaker took over within 1 s of the old one's last sound,
        // and goes on playing (three seconds of it looked at).
        // Moved at once, the old one played nothing after it: its last
        // sound came before.
        if (lastHeard < 0) {
            for (int at = qMax(0, movedAt - SoundTimeline::kRate); at + piece <= movedAt; at += piece) {
                if (present(heardTone)(played.samples().mid(at, piece)))
                    lastHeard = at;
            }
        }
        QVERIFY(lastHeard >= 0);
        const qint64 stoppedNs = played.playedAtNs(lastHeard);
        const qint64 gapMs = (switchedNs - qMax(stoppedNs, headsetReadyNs)) / 1000000;
        qInfo("the new speaker played %lld ms after the old one stopped", (switchedNs - stoppedNs) / 1000000);
        if (headsetReadyNs >= 0)
            qInfo("of which the headset's head start: %lld ms; the client's part: %lld ms", qMax<qint64>(0, headsetReadyNs - stoppedNs) / 1000000, gapMs);
        QVERIFY2(gapMs <= 1000, qPrintable(QStringLiteral("the new speaker played %1 ms after the old one stopped\n%2").arg(gapMs).arg(QString::fromUtf8(lesson.logs()))));
        int from = headsetFrom;
        while (from + piece <= secondSpeaker.samples().size() && !present(kTeacherTone)(secondSpeaker.samples().mid(from, piece)))
            from += piece;
        QTRY_VERIFY_WITH_TIMEOUT(secondSpeaker.samples().size() >= from + 3 * SoundTimeline::kRate, 15000);
        const QVector<qint16> onHeadset = secondSpeaker.samples().mid(from);
        int silentRun = 0;
        for (int at = 0; at + piece <= onHeadset.size(); at += piece) {
            silentRun = present(kTeacherTone)(onHeadset.mid(at, piece)) ? 0 : silentRun + piece;
            QVERIFY2(silentRun <= SoundTimeline::kRate, qPrintable(QStringLiteral("the new speaker fell silent %1 ms after it took over")
                                                                     .arg(at * 1000 / SoundTimeline::kRate)));
        }
    }
    if (chosen) {
        // The class never hears the other microphone (what the server
        // moved is held silent until it is opened again); the other speaker
        // plays at most the moment the server's move takes to be undone.
        const QVector<qint16> other = microphone ? after : secondSpeaker.samples().mid(headsetFrom);
        const int otherTone = microphone ? secondTone : kTeacherTone;
        int onOther = 0;
        for (int at = 0; at + piece <= other.size(); at += piece)
            onOther += present(otherTone)(other.mid(at, piece)) ? piece : 0;
        QVERIFY2(microphone ? onOther == 0 : onOther <= SoundTimeline::kRate,
                 qPrintable(QStringLiteral("the default that moved was in use for %1 ms").arg(onOther * 1000 / SoundTimeline::kRate)));
    }
    const QString warning = user.take(QStringLiteral("warning"), 1);
    QVERIFY2(warning.isEmpty(), qPrintable(warning + QLatin1Char('\n') + QString::fromUtf8(lesson.logs())));
    QVERIFY(user.take(QStringLiteral("interrupted"), 1).isEmpty());
    QVERIFY2(feedsReceived() == 1, lesson.logs().constData());
    QCOMPARE(lesson.student.finish(), 0);
    QCOMPARE(lesson.teacher.finish(), 0);
}

bool TestRtcMedia::listenToBothSpeakers(PulseAudioServer &sound, const QString &defaultSink, SoundTimeline &played, SoundTimeline &headset,
                                        QString *why)
{
    // Else the default source is the default sink's monitor, which the
    // server would move our ears along with.
    if (!sound.pactl({ QStringLiteral("set-default-source"), PulseAudioServer::nullSourceName() })
        || !sound.pactl({ QStringLiteral("set-default-sink"), defaultSink })) {
        *why = QStringLiteral("the defaults could not be set");
        return false;
    }
    return played.start(sound.serverAddress(), PulseAudioServer::nullSourceName(), why)
        && headset.start(sound.serverAddress(), QStringLiteral("lessonry_headset.monitor"), why);
}

bool TestRtcMedia::joinWithTheHeadsetChosen(Lesson &lesson)
{
    lesson.student.setMedia(m_janus.url(), kStudentTone, QString());
    lesson.toneAsIs = true;
    if (!lesson.join())
        return false;
    lesson.student.command(QStringLiteral("speaker pulsesink:lessonry_headset"));
    return lesson.student.take(QStringLiteral("speaker-result")) == QStringLiteral("speaker-result 0");
}

void TestRtcMedia::chosenSpeakerThatLeaves_data()
{
    QTest::addColumn<bool>("theDefault"); // the chosen speaker is the system's default
    QTest::addColumn<bool>("feedMadeAfter"); // the teacher's feed is received anew after it left
    QTest::newRow("the default") << true << false;
    QTest::newRow("not the default") << false << false;
    QTest::newRow("not the default, a feed made after it left") << false << true;
}

// The speaker the user chose is unplugged mid-lesson: the class plays on
// where the sound server moved it, the speaker left (and the default, where
// the one that left was the default), within 1 s. A feed received after it
// left plays there too, not into the speaker that is gone. Plugged in again,
// the chosen speaker plays the class again.
void TestRtcMedia::chosenSpeakerThatLeaves()
{
    QFETCH(bool, theDefault);
    QFETCH(bool, feedMadeAfter);
    PulseAudioServer &sound = m_studentSound;
    QByteArray index;
    QVERIFY(sound.pactl({ QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=lessonry_headset"),
                          QStringLiteral("sink_properties=device.description=Headset") }, &index));
    int module = index.trimmed().toInt();
    const auto restore = qScopeGuard([&] {
        if (module >= 0)
            sound.unloadModule(module);
        sound.pactl({ QStringLiteral("set-default-sink"), PulseAudioServer::nullSinkName() });
    });
    QString why;
    SoundTimeline played;
    SoundTimeline headset;
    QVERIFY2(listenToBothSpeakers(sound, theDefault ? QStringLiteral("lessonry_headset") : PulseAudioServer::nullSinkName(), played,
                                  headset, &why),
             qPrintable(why));

    Lesson lesson(this);
    QVERIFY(joinWithTheHeadsetChosen(lesson));
    const int piece = SoundTimeline::kRate / 20;
    const auto heard = [piece](const QVector<qint16> &samples, int at) {
        return ToneDetector::share(samples.mid(at, piece), SoundTimeline::kRate, kTeacherTone) >= kPresent;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(headset.samples().size() >= piece && heard(headset.samples(), headset.samples().size() - piece),
                              lesson.logs().constData(), 30000);

    int from = played.samples().size();
    if (feedMadeAfter) {
        lesson.teacher.command(QStringLiteral("leave"));
        QCOMPARE(lesson.teacher.take(QStringLiteral("left")), QStringLiteral("left"));
    }
    QVERIFY(sound.unloadModule(module));
    module = -1;
    if (feedMadeAfter) {
        // The student's engine told the speaker's removal before the
        // teacher is back: the feed is made after it.
        QVERIFY2(!lesson.student.take(QStringLiteral("device-state 0 pulsesink:lessonry_headset 8"), 15000).isEmpty(),
                 lesson.logs().constData());
        QVERIFY(lesson.teacher.joinWithStream(lesson.channel) > 0);
        QTRY_VERIFY2_WITH_TIMEOUT(played.samples().size() >= from + piece && heard(played.samples(), played.samples().size() - piece),
                                  lesson.logs().constData(), 30000);
        from = played.samples().size() - piece;
    }
    QTRY_VERIFY_WITH_TIMEOUT(played.samples().size() >= from + 4 * SoundTimeline::kRate, 15000);
    const QVector<qint16> after = played.samples().mid(from);
    int run = 0;
    int longest = 0;
    for (int at = 0; at + piece <= after.size(); at += piece) {
        run = heard(after, at) ? 0 : run + piece;
        longest = qMax(longest, run);
    }
    qInfo("the longest run without the class after the speaker left: %d ms", longest * 1000 / SoundTimeline::kRate);
    QVERIFY2(longest <= SoundTimeline::kRate, lesson.logs().constData());

    // Plugged in again, the chosen speaker plays the class again.
    QVERIFY(sound.pactl({ QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=lessonry_headset"),
                          QStringLiteral("sink_properties=device.description=Headset") }, &index));
    module = index.trimmed().toInt();
    SoundTimeline back;
    QVERIFY2(back.start(sound.serverAddress(), QStringLiteral("lessonry_headset.monitor"), &why), qPrintable(why));
    QTRY_VERIFY2_WITH_TIMEOUT(back.samples().size() >= piece && heard(back.samples(), back.samples().size() - piece),
                              qPrintable(playbackAccount(sound, back, kTeacherTone) + QLatin1Char('\n') + QString::fromUtf8(lesson.logs())),
                              15000);
    QCOMPARE(lesson.student.finish(), 0);
    QCOMPARE(lesson.teacher.finish(), 0);
}

// A program keeps moving the student's playback off the chosen speaker,
// each time it is played there again: the engine stops moving it back
// after a few tries, says so in its log, answers the speaker it really
// plays on as the one in use, and leaves it there. Unplugged and plugged
// in again, the chosen speaker plays the class again.
void TestRtcMedia::chosenSpeakerTheServerKeepsMovingOff()
{
    PulseAudioServer &sound = m_studentSound;
    QString why;
    SoundTimeline played;
    SoundTimeline headset;
    PluggedHeadset plugged(sound);
    int &module = plugged.module;
    QVERIFY(module >= 0);
    QVERIFY2(listenToBothSpeakers(sound, PulseAudioServer::nullSinkName(), played, headset, &why), qPrintable(why));

    Lesson lesson(this);
    QVERIFY(joinWithTheHeadsetChosen(lesson));
    const QString chosen = QStringLiteral("pulsesink:lessonry_headset");
    const int piece = SoundTimeline::kRate / 20;
    const auto heard = [](const QVector<qint16> &samples, int at) {
        return ToneDetector::share(samples.mid(at, SoundTimeline::kRate / 20), SoundTimeline::kRate, kTeacherTone) >= kPresent;
    };
    const auto heardLast = [&](SoundTimeline &ear) {
        return ear.samples().size() >= piece && heard(ear.samples(), ear.samples().size() - piece);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(heardLast(headset), lesson.logs().constData(), 30000);
    const auto speakerInUse = [&lesson] {
        lesson.student.command(QStringLiteral("speaker-in-use"));
        return lesson.student.take(QStringLiteral("speaker-in-use")).section(QLatin1Char(' '), 1);
    };
    QCOMPARE(speakerInUse(), chosen);

    // Each playback that shows up on the chosen speaker is moved off it.
    const auto studentLog = [&lesson] {
        QFile log(lesson.studentLog);
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    };
    const QByteArray leftLine = "it is left on " + PulseAudioServer::nullSinkName().toUtf8() + ", where it plays";
    int moves = 0;
    QElapsedTimer moving;
    moving.start();
    while (!studentLog().contains(leftLine) && moving.elapsed() < 30000) {
        const QList<QByteArray> playbacks = streamsOn(sound, "sink", QStringLiteral("lessonry_headset"));
        for (const QByteArray &playback : playbacks) {
            if (sound.pactl({ QStringLiteral("move-sink-input"), QString::fromLatin1(playback), PulseAudioServer::nullSinkName() }))
                ++moves;
        }
        QTest::qWait(20);
    }
    qInfo("moved off the chosen speaker %d times", moves);
    QVERIFY2(studentLog().contains(leftLine), lesson.logs().constData());
    // The first move and the tries the engine makes, and no more.
    QVERIFY2(moves <= 4, lesson.logs().constData());
    QCOMPARE(speakerInUse(), QStringLiteral("pulsesink:") + PulseAudioServer::nullSinkName());

    // Left where it plays: three seconds of it, the chosen speaker silent.
    const int from = played.samples().size();
    const int headsetFrom = headset.samples().size();
    QTRY_VERIFY_WITH_TIMEOUT(played.samples().size() >= from + 3 * SoundTimeline::kRate, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(headset.samples().size() >= headsetFrom + 3 * SoundTimeline::kRate, 15000);
    int longest = 0;
    int run = 0;
    for (int at = from; at + piece <= played.samples().size(); at += piece) {
        run = heard(played.samples(), at) ? 0 : run + piece;
        longest = qMax(longest, run);
    }
    QVERIFY2(longest <= SoundTimeline::kRate / 4, lesson.logs().constData());
    for (int at = headsetFrom; at + piece <= headset.samples().size(); at += piece)
        QVERIFY2(!heard(headset.samples(), at), lesson.logs().constData());
    QVERIFY(streamsOn(sound, "sink", QStringLiteral("lessonry_headset")).isEmpty());

    // The chosen speaker unplugged and plugged in again plays the class.
    QVERIFY(sound.unloadModule(module));
    module = -1;
    QVERIFY2(!lesson.student.take(QStringLiteral("device-state 0 ") + chosen + QStringLiteral(" 8"), 15000).isEmpty(), lesson.logs().constData());
    module = sound.loadNullSink(QStringLiteral("lessonry_headset"), QStringLiteral("Headset"));
    QVERIFY(module >= 0);
    SoundTimeline back;
    QVERIFY2(back.start(sound.serverAddress(), QStringLiteral("lessonry_headset.monitor"), &why), qPrintable(why));
    QTRY_VERIFY2_WITH_TIMEOUT(heardLast(back), lesson.logs().constData(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(speakerInUse(), chosen, 15000);
    QCOMPARE(lesson.student.finish(), 0);
    QCOMPARE(lesson.teacher.finish(), 0);
}

// The user clicks through the speakers faster than a stream opens: the
// last one chosen plays the class, at once, and the others fall silent.
void TestRtcMedia::speakersChosenInQuickSteps()
{
    PulseAudioServer &sound = m_studentSound;
    QString why;
    SoundTimeline played;
    SoundTimeline headset;
    PluggedHeadset plugged(sound);
    QVERIFY(plugged.module >= 0);
    QVERIFY2(listenToBothSpeakers(sound, PulseAudioServer::nullSinkName(), played, headset, &why), qPrintable(why));

    Lesson lesson(this);
    QVERIFY(joinWithTheHeadsetChosen(lesson));
    const int piece = SoundTimeline::kRate / 20;
    const auto heard = [](const QVector<qint16> &samples, int at) {
        return ToneDetector::share(samples.mid(at, SoundTimeline::kRate / 20), SoundTimeline::kRate, kTeacherTone) >= kPresent;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(headset.samples().size() >= piece && heard(headset.samples(), headset.samples().size() - piece),
                              lesson.logs().constData(), 30000);

    const QString speakers[] = { QStringLiteral("pulsesink:") + PulseAudioServer::nullSinkName(), QStringLiteral("pulsesink:lessonry_headset") };
    const int steps = 9; // ends on the first of them
    // Each as soon as the one before is answered: a few ms apart.
    for (int step = 0; step < steps; ++step) {
        lesson.student.command(QStringLiteral("speaker ") + speakers[step % 2]);
        QCOMPARE(lesson.student.take(QStringLiteral("speaker-result")), QStringLiteral("speaker-result 0"));
    }
    const int from = played.samples().size();
    const int headsetFrom = headset.samples().size();

    // Heard on the last one within a second, and on it from then on.
    QTRY_VERIFY_WITH_TIMEOUT(played.samples().size() >= from + 4 * SoundTimeline::kRate, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(headset.samples().size() >= headsetFrom + 4 * SoundTimeline::kRate, 15000);
    int first = -1;
    int longest = 0;
    int run = 0;
    for (int at = from; at + piece <= played.samples().size(); at += piece) {
        if (heard(played.samples(), at) && first < 0)
            first = at;
        run = heard(played.samples(), at) ? 0 : run + piece;
        if (first >= 0)
            longest = qMax(longest, run);
    }
    QByteArray streams;
    sound.pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs") }, &streams);
    const QString where = QString::fromUtf8(streams);
    const QByteArray what = QStringLiteral("heard on the last speaker chosen %1 ms after the choices, then %2 ms without it at most\n%3\n%4")
                                .arg(first < 0 ? -1 : (first - from) * 1000 / SoundTimeline::kRate)
                                .arg(longest * 1000 / SoundTimeline::kRate)
                                .arg(where, QString::fromUtf8(lesson.logs()))
                                .toUtf8();
    QVERIFY2(first >= 0 && first - from <= SoundTimeline::kRate, what.constData());
    QVERIFY2(longest <= SoundTimeline::kRate / 4, what.constData());
    // The headset plays at most what was on its way as the choices came.
    int onHeadset = 0;
    for (int at = headsetFrom + SoundTimeline::kRate; at + piece <= headset.samples().size(); at += piece)
        onHeadset += heard(headset.samples(), at) ? piece : 0;
    QVERIFY2(onHeadset == 0, what.constData());
    QCOMPARE(lesson.student.finish(), 0);
    QCOMPARE(lesson.teacher.finish(), 0);
}

// The student's synthetic camera reaches the teacher's render as VP8: the
// seven colour bars are there, near enough their colours.
void TestRtcMedia::studentPictureReachesTheTeacher()
{
    Lesson lesson(this);
    QCOMPARE(lesson.joinShowing(lesson.student, lesson.teacher), QStringLiteral("first-frame 20001 640 480"));

    const QList<QColor> bars { Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue };
    const auto matches = [&] {
        lesson.teacher.command(QStringLiteral("pixels 20001"));
        const QStringList seen = lesson.teacher.take(QStringLiteral("pixels 20001")).split(QLatin1Char(' ')).mid(2);
        if (seen.size() != bars.size())
            return false;
        for (int i = 0; i < bars.size(); ++i) {
            const QColor colour(seen.at(i));
            if (std::abs(colour.red() - bars.at(i).red()) > 40 || std::abs(colour.green() - bars.at(i).green()) > 40
                || std::abs(colour.blue() - bars.at(i).blue()) > 40)
                return false;
        }
        return true;
    };
    // The first frames of a stream may still be coarse.
    QTRY_VERIFY_WITH_TIMEOUT(matches(), 10000);

    // A participant leaving is told as offline, and its pictures stop.
    lesson.student.command(QStringLiteral("leave"));
    QCOMPARE(lesson.student.take(QStringLiteral("left")), QStringLiteral("left"));
    QCOMPARE(lesson.teacher.take(QStringLiteral("user-offline 20001")), QStringLiteral("user-offline 20001 0"));
    QCOMPARE(lesson.student.finish(), 0);
    QCOMPARE(lesson.teacher.finish(), 0);
}

// The teacher's picture turns from dark to white as its tone starts, at
// one instant of its feed's clock (the engine's sync marks); the student's
// render is handed the white picture as its speaker plays the tone, both on
// the machine's monotonic clock. On a quiet machine the picture comes 20
// to 40 ms before its sound; a loaded one plays the sound later still, the
// median of five changes up to 75 ms after the picture in runs side by
// side at load 30, 126 ms at load 55 (bench_avsync measures it): what
// holds under load is 250 ms, the median of five changes after two to
// settle while the receiver learns the sender's clock from its reports.
// And the white picture is not shown as it comes but when it is due: 90
// to 160 ms after the sender took it, where a picture that does not wait
// is there within 30 ms.
void TestRtcMedia::picturesInStepWithSound()
{
    Lesson lesson(this);
    lesson.teacher.addArguments({ QStringLiteral("--sync-marks") });
    lesson.student.addArguments({ QStringLiteral("--sync-marks") });
    SoundTimeline played;
    QString why;
    QVERIFY2(played.start(m_studentSound.serverAddress(), PulseAudioServer::nullSourceName(), &why), qPrintable(why));
    QVERIFY(!lesson.joinShowing(lesson.teacher, lesson.student).isEmpty());

    const int settling = 2;
    PictureSoundSync sync(lesson.teacher, lesson.student, played);
    for (int change = 0; change < settling + 5; ++change)
        QVERIFY2(sync.change(&why), qPrintable(why + QLatin1Char('\n') + QString::fromUtf8(lesson.logs())));
    QVector<double> offsets;
    QVector<double> delays;
    QVERIFY2(sync.offsets(&offsets, &why, &delays), qPrintable(why));
    QStringList told;
    for (int i = 0; i < offsets.size(); ++i)
        told << QStringLiteral("%1 (shown %2 after taken)").arg(offsets.at(i), 0, 'f', 1).arg(delays.at(i), 0, 'f', 1);
    const auto median = [](QVector<double> values) {
        values.remove(0, settling);
        std::sort(values.begin(), values.end());
        return values.at(values.size() / 2);
    };
    qInfo("picture after its sound, ms (the first %d settling): %s; median %.1f", settling,
          qPrintable(told.join(QStringLiteral(", "))), median(offsets));
    QVERIFY2(std::abs(median(offsets)) <= 250, qPrintable(told.join(QStringLiteral(", "))));
    // A picture waits for its moment at least the jitter buffer's 40 ms
    // after it was taken (a load only makes it later); one shown as it
    // comes is there 5 to 30 ms after.
    QVERIFY2(median(delays) >= 40, qPrintable(told.join(QStringLiteral(", "))));
    QCOMPARE(lesson.student.finish(), 0);
    QCOMPARE(lesson.teacher.finish(), 0);
}

// Janus stops mid-lesson and comes back on its port: the participants are
// told of the interruption and of the rejoin, and each hears the other
// again within 10 s of the server's return.
void TestRtcMedia::mediaServerAwayAndBack()
{
    Lesson lesson(this);
    QVERIFY(lesson.join());
    QVERIFY(waitForTone(m_studentSound, kTeacherTone, true));

    m_janus.stop();
    // Told at once when the server's going closes the long poll; a poll
    // caught on a connection the stopping server accepted but never served
    // (seen once in about forty runs under load) ends at its own 40 s bound.
    QVERIFY2(!lesson.teacher.take(QStringLiteral("interrupted"), 45000).isEmpty(), lesson.logs().constData());
    QVERIFY2(!lesson.student.take(QStringLiteral("interrupted"), 45000).isEmpty(), lesson.logs().constData());
    QVERIFY(waitForTone(m_studentSound, kTeacherTone, false, 5000));

    QVERIFY(m_janus.start());
    QDeadlineTimer back(10000);
    QVERIFY(waitForTone(m_studentSound, kTeacherTone, true, 10000));
    QVERIFY(waitForTone(m_teacherSound, kStudentTone, true, int(qMax<qint64>(1, back.remainingTime()))));
    QVERIFY(lesson.teacher.take(QStringLiteral("rejoined"), 10000).startsWith(QStringLiteral("rejoined ")));
    QVERIFY(lesson.student.take(QStringLiteral("rejoined"), 10000).startsWith(QStringLiteral("rejoined ")));
    QCOMPARE(lesson.student.finish(), 0);
    QCOMPARE(lesson.teacher.finish(), 0);
}

TEST_MESSAGES_GUILESS_MAIN(TestRtcMedia)
#include "tst_rtcmedia.moc"
