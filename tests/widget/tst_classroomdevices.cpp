// What the other side of a class hears of the student's microphone, with
// the real student classroom on a sound server of its own holding two
// microphones (each a tone) whose default is not the one listed first,
// and a teacher in a process of its own over the real broker and Janus
// whose speaker is listened to. Where the user chose no microphone the
// class sends the system's default from the moment it enters and follows
// it when it moves (heard on, without a warning), and plays the teacher on
// the default speaker; a microphone chosen in the class's device window
// stays when the default moves. The window shows the speaker really
// playing: the default while the chosen one is gone, the chosen one again
// once it is back.

#include "classroomtestsupport.h"
#include "enginedevice.h"
#include "janusserver.h"
#include "mosquittobroker.h"
#include "pulseaudioserver.h"
#include "rtcpeerprocess.h"
#include "saveddevicechoices.h"
#include "soundtimeline.h"
#include "testmain.h"
#include "threadsignalspy.h"
#include "tonedetector.h"

#include "biz/im/agora/agoraimsdk.h"
#include "biz/im/agora/videosdk.h"
#include "biz/im/mqtt/mqttimsdk.h"
#include "mgr/singleton.h"
#include "platform/rtc/rtcdevicelist.h"
#include "utility/appdirs.h"
#include "widget/classwidgetsetting.h"
#include "widget/devicesettinginclasswidget.h"
#include "widget/widgetclassroom.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

using namespace ClassroomTestSupport;

namespace {

// The microphones, in the order the sound server lists them.
struct Microphone
{
    const char *source;
    int hz;
};
const Microphone kFirst { "lessonry_first_mic", 660 };
const Microphone kDefault { "lessonry_default_mic", 880 };
const Microphone kThird { "lessonry_third_mic", 1200 };
const int kTeacherTone = 440;
// The student's default speaker (a sink of its own, listed after the
// server's first one).
const char kSpeakers[] = "lessonry_default_speakers";
// A speaker the student chooses (a sink plugged in and out by the test).
const char kChosenSpeakers[] = "lessonry_chosen_speakers";

} // namespace

class TestClassroomDevices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void classSendsTheDefaultMicrophoneUntilOneIsChosen();
    void windowShowsTheSpeakerReallyPlaying_data();
    void windowShowsTheSpeakerReallyPlaying();

private:
    // Starts the teacher (its feed a tone) and enters the student's class.
    bool enterClass(RtcPeerProcess *teacher);
    // Whether the last quarter second ear heard holds the teacher's tone
    // (present) or none of it.
    static bool playsTeacher(SoundTimeline *ear, bool present = true);
    // Waits until the chosen speaker plays the teacher and the default no
    // longer does.
    bool teacherPlaysOnlyOnChosenSpeakers();
    // Moves the student's playbacks on the sink from to the sink to, as
    // another program would; how many it moved.
    int moveAllPlaybacks(const char *from, const char *to);
    bool setDefault(const Microphone &microphone);
    // Waits until the teacher hears microphone's tone and none of the
    // others'.
    bool heard(const Microphone &microphone, int timeoutMs = 20000);
    // What the teacher hears in the 4 s after the default moved.
    struct AfterMove
    {
        int longestWithoutMs = 0; // the longest run with none of the tones wanted
        int unwantedAtMs = -1; // the tone not wanted heard first (-1: never)
        // The longest time the teacher received no packet of the student's
        // sound (a gap whatever is played in it); -1: none asked.
        int packetGapMs = -1;
    };
    // Makes microphone the default and listens to the teacher; false when
    // it could not be made the default.
    bool moveDefault(const Microphone &microphone, std::initializer_list<Microphone> wanted, const Microphone *unwanted,
                     AfterMove *after);
    // The longest time without a packet of the student's sound at the
    // teacher's since the last call.
    int packetGap();
    // One of the in-class device window's lists, by its object name.
    QComboBox *deviceList(const char *name) const;
    QByteArray logs() const;

    QTemporaryDir m_dir;
    MosquittoBroker m_broker;
    JanusServer m_janus;
    PulseAudioServer m_studentSound;
    PulseAudioServer m_teacherSound;
    QPointer<WidgetClassRoom> m_room;
    std::vector<std::unique_ptr<SoundTimeline>> m_rooms;
    SoundTimeline m_speakers;
    QByteArray m_synthetic;
    RtcPeerProcess *m_teacher = nullptr;
};

void TestClassroomDevices::initTestCase()
{
    // Only the machine's devices: the student's sound server's.
    m_synthetic = qgetenv(RtcDeviceList::kSyntheticDevicesVariable);
    qunsetenv(RtcDeviceList::kSyntheticDevicesVariable);
    SavedDeviceChoices::clear();
    QVERIFY(m_studentSound.start());
    // The client runs in this process: the defaults it follows are moved
    // without forking it.
    QVERIFY(m_studentSound.runPactlOutside());
    // Each microphone hears a tone of its own: a sink of its own playing
    // it, remapped as a source. A null sink nobody hears closely plays in
    // blocks of up to 2 s, so each is listened to, as a real microphone
    // delivers as soon as it runs.
    for (const Microphone &microphone : { kFirst, kDefault, kThird }) {
        const QString room = QLatin1String(microphone.source) + QStringLiteral("_room");
        QVERIFY(m_studentSound.loadNullSink(room, room) >= 0);
        QVERIFY(m_studentSound.pactl({ QStringLiteral("load-module"), QStringLiteral("module-sine"), QStringLiteral("sink=") + room,
                                       QStringLiteral("frequency=%1").arg(microphone.hz) }));
        QVERIFY(m_studentSound.pactl({ QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                                       QStringLiteral("master=") + room + QStringLiteral(".monitor"),
                                       QStringLiteral("source_name=") + QLatin1String(microphone.source),
                                       QStringLiteral("source_properties=device.description=") + QLatin1String(microphone.source) }));
        auto *ear = new SoundTimeline;
        m_rooms.emplace_back(ear);
        QString why;
        QVERIFY2(ear->start(m_studentSound.serverAddress(), room + QStringLiteral(".monitor"), &why), qPrintable(why));
    }
    QVERIFY(setDefault(kDefault));
    // Two speakers: the server's null sink listed first, the default after.
    QVERIFY(m_studentSound.loadNullSink(QLatin1String(kSpeakers), QLatin1String(kSpeakers)) >= 0);
    QVERIFY(m_studentSound.pactl({ QStringLiteral("set-default-sink"), QLatin1String(kSpeakers) }));
    QVERIFY(m_studentSound.startListening());
    QString heard;
    QVERIFY2(m_speakers.start(m_studentSound.serverAddress(), QLatin1String(kSpeakers) + QStringLiteral(".monitor"), &heard),
             qPrintable(heard));
    m_studentSound.useForThisProcess();
    QVERIFY(m_teacherSound.start());
    QVERIFY(m_teacherSound.startListening());

    const QString servers = m_dir.filePath(QStringLiteral("servers.ini"));
    QVERIFY(m_broker.startWithServersIni(servers));
    QVERIFY(m_janus.choosePort());
    QVERIFY(m_janus.useInServersIni(servers));
    QVERIFY(m_janus.start());
    signInStudent();
    // As the program starts them.
    AgoraIMSdk::instance()->init();
    VideoSDK::instance()->init();
    MqttImSdk::instance()->init(QString::fromLatin1(kStudentId));
}

void TestClassroomDevices::cleanupTestCase()
{
    if (m_room)
        m_room->close();
    delete m_room;
    releaseSingletons();
    m_rooms.clear();
    m_speakers.stop();
    QVERIFY(m_studentSound.stop());
    QVERIFY(m_teacherSound.stop());
    m_janus.stop();
    m_broker.stop();
    qputenv(RtcDeviceList::kSyntheticDevicesVariable, m_synthetic);
}

void TestClassroomDevices::cleanup()
{
    // A failure's message holds only the start of the log: the whole of
    // it follows.
    if (QTest::currentTestFailed())
        qInfo("%s", logs().constData());
}

bool TestClassroomDevices::setDefault(const Microphone &microphone)
{
    return m_studentSound.pactl({ QStringLiteral("set-default-source"), QLatin1String(microphone.source) });
}

bool TestClassroomDevices::heard(const Microphone &microphone, int timeoutMs)
{
    if (!m_teacherSound.waitForTone(microphone.hz, true, timeoutMs))
        return false;
    for (const Microphone &other : { kFirst, kDefault, kThird }) {
        if (other.hz != microphone.hz && !m_teacherSound.waitForTone(other.hz, false, timeoutMs))
            return false;
    }
    return true;
}

bool TestClassroomDevices::moveDefault(const Microphone &microphone, std::initializer_list<Microphone> wanted,
                                       const Microphone *unwanted, AfterMove *after)
{
    *after = AfterMove();
    m_teacherSound.forget();
    packetGap();
    if (!setDefault(microphone))
        return false;
    // Taken whole and looked at in short pieces, so a gap is measured
    // within a piece's length, however late this thread reads.
    const int pieceMs = 50;
    const int piece = PulseAudioServer::kRecordRate * pieceMs / 1000;
    const QVector<qint16> sound = m_teacherSound.heard(4000);
    const auto present = [](const QVector<qint16> &sound, int hz, double share) {
        return ToneDetector::share(sound, PulseAudioServer::kRecordRate, hz) >= share;
    };
    int without = 0;
    for (int at = 0; at + piece <= sound.size(); at += piece) {
        const QVector<qint16> heard = sound.mid(at, piece);
        const bool wantedHeard = std::any_of(wanted.begin(), wanted.end(), [&](const Microphone &wantedOne) {
            return present(heard, wantedOne.hz, PulseAudioServer::kTonePresent);
        });
        without = wantedHeard ? 0 : without + pieceMs;
        after->longestWithoutMs = qMax(after->longestWithoutMs, without);
    }
    // The tone not wanted, even faint, in longer pieces: a short one that
    // a lost packet breaks up holds a little of every tone.
    const int longPiece = piece * 5;
    for (int at = 0; unwanted && after->unwantedAtMs < 0 && at + longPiece <= sound.size(); at += longPiece) {
        if (present(sound.mid(at, longPiece), unwanted->hz, PulseAudioServer::kToneAbsent))
            after->unwantedAtMs = at / piece * pieceMs;
    }
    after->packetGapMs = packetGap();
    qInfo("the default moved to %s: %d ms at the most without a tone wanted, %d ms without a packet", microphone.source,
          after->longestWithoutMs, after->packetGapMs);
    return true;
}

int TestClassroomDevices::packetGap()
{
    const QString asked = QStringLiteral("sound-gap %1").arg(QString::fromLatin1(kStudentId));
    m_teacher->command(asked);
    const QString told = m_teacher->take(asked + QLatin1Char(' '));
    return told.isEmpty() ? -1 : told.section(QLatin1Char(' '), 2).toInt();
}

QComboBox *TestClassroomDevices::deviceList(const char *name) const
{
    auto *bar = m_room ? m_room->findChild<ClassWidgetSetting *>() : nullptr;
    DeviceSettingInClassWidget *window = bar ? bar->deviceSettingWindow() : nullptr;
    return window ? window->findChild<QComboBox *>(QLatin1String(name)) : nullptr;
}

bool TestClassroomDevices::enterClass(RtcPeerProcess *teacher)
{
    teacher->setMedia(m_janus.url(), kTeacherTone, PulseAudioServer::nullSinkName());
    teacher->process().setProcessEnvironment(m_teacherSound.clientEnvironment());
    teacher->setLog(m_dir.filePath(QStringLiteral("teacher.log")));
    m_teacher = teacher;
    // A room a failed case left open is closed first.
    if (m_room)
        m_room->close();
    delete m_room;
    if (!teacher->start() || teacher->joinWithStream(QString::fromLatin1(kClassId), classInfo().agorainfo.media_key) <= 0)
        return false;
    ThreadSignalSpy inChannel(VideoSDK::instance(), &VideoSDK::signal_joinVideoChannelSuccess);
    m_room = new WidgetClassRoom;
    m_room->show();
    m_room->startClass(classInfo());
    return QTest::qWaitFor([&inChannel] { return inChannel.count() >= 1; }, 20000);
}

bool TestClassroomDevices::playsTeacher(SoundTimeline *ear, bool present)
{
    const QVector<qint16> played = ear->samples();
    const int last = SoundTimeline::kRate / 4;
    if (played.size() < last)
        return false;
    const double share = ToneDetector::share(played.mid(played.size() - last), SoundTimeline::kRate, kTeacherTone);
    return present ? share >= PulseAudioServer::kTonePresent : share < PulseAudioServer::kToneAbsent;
}

QByteArray TestClassroomDevices::logs() const
{
    QFile engine(VideoSDK::instance()->agoraLogFilePath());
    engine.open(QIODevice::ReadOnly);
    return "the student's engine:\n" + engine.readAll().right(16000);
}

void TestClassroomDevices::classSendsTheDefaultMicrophoneUntilOneIsChosen()
{
    RtcPeerProcess teacher(m_broker.port(), QString::fromLatin1(kTeacherId).toUInt(), 0, AgoraIMSdk::getAppId());
    const auto forget = qScopeGuard([this] { m_teacher = nullptr; });
    // Nothing chosen yet: the class enters on the system's default.
    QVERIFY(enterClass(&teacher));
    QVERIFY2(heard(kDefault, 30000), logs().constData());
    QComboBox *list = deviceList("AiBoxMicro");
    QVERIFY(list);
    const QByteArray defaultId = QByteArray("pulsesrc:") + kDefault.source;
    QCOMPARE(engineDevice(VideoSDK::instance()->getRtcEngine(), agora::rtc::AUDIO_RECORDING_DEVICE), defaultId);
    QTRY_COMPARE(list->count(), 3);
    QTRY_COMPARE(list->currentIndex(), 1);
    SavedDeviceChoices::flush();
    QVERIFY(!QFile::exists(getDeviceConfigFilePath()));
    // The teacher is heard on the student's default speaker, not on the
    // one listed first.
    QTRY_VERIFY_WITH_TIMEOUT(playsTeacher(&m_speakers), 20000);
    m_studentSound.forget();
    QVERIFY(m_studentSound.toneShare(kTeacherTone, 1000) < PulseAudioServer::kToneAbsent);

    // The user makes another microphone the default mid-lesson: the class
    // follows it, heard on without a gap of a second (the old default or the
    // new one) and without a warning.
    ThreadSignalSpy failed(VideoSDK::instance(), &VideoSDK::signal_microphoneFailed);
    // The class's recording, the only one of the default microphone.
    const QList<QByteArray> recording = m_studentSound.streamsOn("source", QLatin1String(kDefault.source));
    QCOMPARE(recording.size(), 1);
    AfterMove toNewDefault;
    QVERIFY(moveDefault(kFirst, { kDefault, kFirst }, nullptr, &toNewDefault));
    // The server moved it along, and the class goes on with it: not opened
    // anew (which holds its sound back a moment), nor moved back.
    QCOMPARE(m_studentSound.streamsOn("source", QLatin1String(kFirst.source)), recording);
    QVERIFY2(toNewDefault.longestWithoutMs < 1000,
             qPrintable(QStringLiteral("%1 ms without either default").arg(toNewDefault.longestWithoutMs) + QLatin1Char('\n') + QString::fromUtf8(logs())));
    QVERIFY2(toNewDefault.packetGapMs >= 0 && toNewDefault.packetGapMs < 1000,
             qPrintable(QStringLiteral("%1 ms without a packet").arg(toNewDefault.packetGapMs)));
    QVERIFY2(heard(kFirst), logs().constData());
    QCOMPARE(failed.count(), 0);
    // The user opens the device window: it shows the new default.
    QWidget *window = list->window();
    window->show();
    QTRY_COMPARE(list->currentIndex(), 0);

    // Chosen in the window, a microphone stays when the default moves.
    list->setCurrentIndex(2);
    QVERIFY2(heard(kThird), logs().constData());
    SavedDeviceChoices::flush();
    QVERIFY(QFile::exists(getDeviceConfigFilePath()));
    // Heard on as the default moves: no piece of a second without it, none
    // of the default's tone, and no warning.
    AfterMove toOldDefault;
    QVERIFY(moveDefault(kDefault, { kThird }, &kDefault, &toOldDefault));
    QVERIFY2(toOldDefault.unwantedAtMs < 0, qPrintable(QStringLiteral("the default's tone %1 ms after it moved").arg(toOldDefault.unwantedAtMs)));
    QVERIFY2(toOldDefault.longestWithoutMs < 1000,
             qPrintable(QStringLiteral("%1 ms without the chosen microphone").arg(toOldDefault.longestWithoutMs)));
    QVERIFY2(toOldDefault.packetGapMs >= 0 && toOldDefault.packetGapMs < 1000,
             qPrintable(QStringLiteral("%1 ms without a packet").arg(toOldDefault.packetGapMs)));
    QCOMPARE(engineDevice(VideoSDK::instance()->getRtcEngine(), agora::rtc::AUDIO_RECORDING_DEVICE),
             QByteArray("pulsesrc:") + kThird.source);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(list->currentIndex(), 2);

    // Chosen while it is the default, a microphone stays when the default
    // moves away from it (the sound server moves its recording along).
    list->setCurrentIndex(1);
    QVERIFY2(heard(kDefault), logs().constData());
    AfterMove awayFromChosen;
    QVERIFY(moveDefault(kFirst, { kDefault }, &kFirst, &awayFromChosen));
    QVERIFY2(awayFromChosen.unwantedAtMs < 0, qPrintable(QStringLiteral("the default's tone %1 ms after it moved").arg(awayFromChosen.unwantedAtMs)));
    QVERIFY2(awayFromChosen.longestWithoutMs < 1000,
             qPrintable(QStringLiteral("%1 ms without the chosen microphone").arg(awayFromChosen.longestWithoutMs) + QLatin1Char('\n') + QString::fromUtf8(logs())));
    QVERIFY2(awayFromChosen.packetGapMs >= 0 && awayFromChosen.packetGapMs < 1000,
             qPrintable(QStringLiteral("%1 ms without a packet").arg(awayFromChosen.packetGapMs)));
    QCOMPARE(engineDevice(VideoSDK::instance()->getRtcEngine(), agora::rtc::AUDIO_RECORDING_DEVICE),
             QByteArray("pulsesrc:") + kDefault.source);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(list->currentIndex(), 1);
    window->hide();

    m_room->close();
    delete m_room;
    QCOMPARE(teacher.finish(), 0);
}

int TestClassroomDevices::moveAllPlaybacks(const char *from, const char *to)
{
    QByteArray sinks;
    QByteArray playbacks;
    if (!m_studentSound.pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks") }, &sinks)
        || !m_studentSound.pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs") }, &playbacks))
        return 0;
    QByteArray index;
    for (const QByteArray &line : sinks.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() > 1 && fields.at(1) == from)
            index = fields.at(0);
    }
    int moved = 0;
    for (const QByteArray &line : playbacks.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (!index.isEmpty() && fields.size() > 1 && fields.at(1) == index
            && m_studentSound.pactl({ QStringLiteral("move-sink-input"), QString::fromLatin1(fields.at(0)), QLatin1String(to) }))
            ++moved;
    }
    return moved;
}

bool TestClassroomDevices::teacherPlaysOnlyOnChosenSpeakers()
{
    SoundTimeline chosen;
    QString why;
    if (!chosen.start(m_studentSound.serverAddress(), QLatin1String(kChosenSpeakers) + QStringLiteral(".monitor"), &why)) {
        qWarning("%s", qPrintable(why));
        return false;
    }
    return QTest::qWaitFor([&chosen] { return playsTeacher(&chosen); }, 20000)
        && QTest::qWaitFor([this] { return playsTeacher(&m_speakers, false); }, 20000);
}

void TestClassroomDevices::windowShowsTheSpeakerReallyPlaying_data()
{
    // Before it is unplugged, a program moves the class off the chosen
    // speaker each time it is played there again.
    QTest::addColumn<bool>("movedOff");
    QTest::newRow("unplugged") << false;
    QTest::newRow("moved off again and again, then unplugged") << true;
}

// A speaker chosen in the window, unplugged mid-lesson: the class plays on
// the system's default, and the open window shows that one, not the
// choice; plugged in again, the class plays there and the window shows it.
// One the class is moved off each time it is played there again is given
// up after a few tries: the class is left on the default, and the window
// shows that one.
void TestClassroomDevices::windowShowsTheSpeakerReallyPlaying()
{
    QFETCH(bool, movedOff);
    int chosenModule = m_studentSound.loadNullSink(QLatin1String(kChosenSpeakers), QLatin1String(kChosenSpeakers));
    QVERIFY(chosenModule >= 0);
    const auto unplug = qScopeGuard([this, &chosenModule] {
        if (chosenModule >= 0)
            m_studentSound.unloadModule(chosenModule);
    });
    RtcPeerProcess teacher(m_broker.port(), QString::fromLatin1(kTeacherId).toUInt(), 0, AgoraIMSdk::getAppId());
    const auto forget = qScopeGuard([this] { m_teacher = nullptr; });
    QVERIFY(enterClass(&teacher));
    // The teachers of the cases before may still hold feeds in the room
    // (a peer that quits is let go by the server only after its session's
    // timeout): each is given up after ten seconds without a packet.
    QVERIFY2(QTest::qWaitFor([this] { return playsTeacher(&m_speakers); }, 60000), logs().constData());
    QComboBox *list = deviceList("AiBoxPlayer");
    QVERIFY(list);
    QWidget *window = list->window();
    window->show();
    QTRY_COMPARE(list->currentText(), QLatin1String(kSpeakers));

    agora::rtc::IRtcEngine *engine = VideoSDK::instance()->getRtcEngine();
    const QByteArray chosenId = QByteArray("pulsesink:") + kChosenSpeakers;
    const auto chooseSpeakers = [list](const char *name) {
        const int index = list->findText(QLatin1String(name));
        if (index < 0)
            return false;
        list->setCurrentIndex(index);
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(chooseSpeakers(kChosenSpeakers), 10000);
    QTRY_COMPARE(engineDevice(engine, agora::rtc::AUDIO_PLAYOUT_DEVICE), chosenId);
    QVERIFY2(teacherPlaysOnlyOnChosenSpeakers(), logs().constData());

    if (movedOff) {
        int moves = 0;
        QElapsedTimer moving;
        moving.start();
        while (list->currentText() != QLatin1String(kSpeakers) && moving.elapsed() < 60000) {
            moves += moveAllPlaybacks(kChosenSpeakers, kSpeakers);
            QTest::qWait(20);
        }
        qInfo("moved off the chosen speaker %d times", moves);
        QVERIFY2(list->currentText() == QLatin1String(kSpeakers), logs().constData());
        // The first move and the engine's tries, no more.
        QVERIFY2(moves <= 4, logs().constData());
        QCOMPARE(engineDevice(engine, agora::rtc::AUDIO_PLAYOUT_DEVICE), QByteArray("pulsesink:") + kSpeakers);
        QTRY_VERIFY_WITH_TIMEOUT(playsTeacher(&m_speakers), 20000);
        QVERIFY(window->isVisible());
    }

    // Unplugged: the teacher is heard on the default, which the window
    // shows as the speaker in use.
    QVERIFY(m_studentSound.unloadModule(chosenModule));
    chosenModule = -1;
    // Told as gone (the class may be on the default already).
    QTRY_VERIFY_WITH_TIMEOUT(list->findText(QLatin1String(kChosenSpeakers)) < 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(playsTeacher(&m_speakers), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(list->currentText(), QLatin1String(kSpeakers), 10000);
    QVERIFY(window->isVisible());

    // Plugged in again: the choice is played on and shown again.
    chosenModule = m_studentSound.loadNullSink(QLatin1String(kChosenSpeakers), QLatin1String(kChosenSpeakers));
    QVERIFY(chosenModule >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(list->currentText(), QLatin1String(kChosenSpeakers), 10000);
    QTRY_COMPARE(engineDevice(engine, agora::rtc::AUDIO_PLAYOUT_DEVICE), chosenId);
    QVERIFY2(teacherPlaysOnlyOnChosenSpeakers(), logs().constData());
    // The next case starts on the default speaker again.
    QVERIFY(chooseSpeakers(kSpeakers));
    QTRY_COMPARE(engineDevice(engine, agora::rtc::AUDIO_PLAYOUT_DEVICE), QByteArray("pulsesink:") + kSpeakers);
    window->hide();

    m_room->close();
    delete m_room;
    QCOMPARE(teacher.finish(), 0);
}

LESSONRY_TEST_MAIN(TestClassroomDevices)
#include "tst_classroomdevices.moc"
