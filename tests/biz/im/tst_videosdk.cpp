/*
 * Drives VideoSDK through an engine with a message broker, peer processes and hooks that run calls
 * on the engine's callback thread, then checks three outputs: its return values, the log lines it
 * writes and the action-log records it leaves. Every Qt message line is captured under a mutex
 * into a shared list, so the checks can run on any thread. Each test function gets its own
 * action-log file from init, and the captured lines are cleared there. The SDKs are held by a
 * pointer that stops the engine before deleting. After a callback is queued, a marker queued
 * behind it on the same thread shows when it has run.
 */
#include "actionlogreader.h"
#include "mosquittobroker.h"
#include "rtcpeerprocess.h"
#include "scopedtimescale.h"
#include "testmain.h"

#include "biz/av/agora/agoraaudiomgr.h"
#include "biz/im/agora/agoraimsdk.h"
#include "biz/im/agora/rtcenginelibrary.h"
#include "biz/im/agora/videorender.h"
#include "biz/im/agora/videosdk.h"
#include "mgr/message/sendandreceivemsg.h"
#include "mgr/signalqueuemgr.h"
#include "mgr/singleton.h"
#include "mgr/studentcurrentuser.h"
#include "platform/rtc/rtctesthooks.h"
#include "utility/actionlog.h"
#include "utility/appdirs.h"
#include "widget/widgetvideo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using EngineCall = std::function<void(agora::rtc::IRtcEngineEventHandler &)>;
// QTest data columns need a metatype, so the engine calls in callbacksWriteTheirRecords_data can
// only be rows once this type is declared.
Q_DECLARE_METATYPE(EngineCall)

namespace {

// Every log line, from any thread, as "<level> <message>".
QMutex g_logMutex;
// Written by the message handler from the engine's threads as well as the GUI thread, so it is
// only touched while g_logMutex is held.
QStringList g_log;
// The handler that was installed before captureMessage; cleanupTestCase puts it back.
QtMessageHandler g_previousHandler = nullptr;

// Keeps every message as one line. Only fatal messages reach the previous handler, so any other
// message goes nowhere but the list.
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Indexed by QtMsgType, whose values run debug 0, warning 1, critical 2, fatal 3, info 4; a
    // critical message becomes "C ...".
    static const char *const levels[] = { "D", "W", "C", "F", "I" };
    {
        // The lock ends at the closing brace, so the previous handler is not called while the list
        // is locked.
        QMutexLocker lock(&g_logMutex);
        g_log.append(QString::fromLatin1(levels[type]) + QLatin1Char(' ') + message);
    }
    // A fatal message still goes on, so it aborts as it would without this handler.
    if (type == QtFatalMsg && g_previousHandler)
        g_previousHandler(type, context, message);
}

// Returns a copy taken under the lock, so callers can go through it while other threads keep
// logging.
QStringList logLines()
{
    QMutexLocker lock(&g_logMutex);
    return g_log;
}

// Matches a whole line, level letter included, so "W x" does not match a line logged as "C x".
bool logged(const QString &line)
{
    return logLines().contains(line);
}

// Counts the lines that start with the prefix, for checks that must allow a tail such as a
// duration, or must see a line exactly once.
int loggedStartingWith(const QString &prefix)
{
    int n = 0;
    for (const QString &line : logLines())
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

// VideoSDK with a look at who listens to its data stream.
class ProbedVideoSDK : public VideoSDK
{
public:
    // QObject::receivers is protected, so only a subclass can tell how many connections the
    // envelope signal has; rejoinKeepsOneDataStreamConnection compares this count across joins.
    int dataStreamReceivers() const { return receivers(SIGNAL(signal_receiveDataStreamEnvelope(ReceivedEnvelope))); }
};

// The engine calls the SDK back from its own threads until it is stopped:
// stopped first, as the application's shutdown does, so no callback meets
// the SDK while its destruction has begun.
struct StopEngineThenDelete
{
    // The engine is stopped before the object is deleted, so a callback from an engine thread
    // cannot reach a half-destroyed SDK.
    void operator()(ProbedVideoSDK *sdk) const
    {
        VideoSDK::stopEngine();
        delete sdk;
    }
};
using SdkPtr = std::unique_ptr<ProbedVideoSDK, StopEngineThenDelete>;

// Receives the device-state signal queued and reads the id only then, as
// the device windows do.
class DeviceStateReceiver : public QObject
{
    Q_OBJECT

public:
    // The ids in the order the queued signals arrived.
    QStringList ids;

public slots:
    // Copies the bytes only when the queued call runs; a null id becomes "(null)". If the signal
    // carried the engine's own buffer, the copy would read the '#' that
    // deviceIdOutlivesTheEngineBuffer writes over it.
    void deviceStateChanged(const char *deviceId, int, int) { ids.append(QString::fromUtf8(deviceId ? deviceId : "(null)")); }
};

// The signals VideoSDK emits on the engine's threads, taken on the GUI
// thread as an application takes them (queued), one text each.
class EngineSignals : public QObject
{
public:
    // Each connection is automatic with this object as context. Signals emitted on engine threads
    // are therefore queued, and events gets their texts only when the GUI thread's event loop
    // runs, in the order they arrive.
    explicit EngineSignals(VideoSDK *sdk)
    {
        connect(sdk, &VideoSDK::signal_joinVideoChannelSuccess, this,
                [this](QString channel, QString uid) { events.append(QStringLiteral("joined %1 %2").arg(channel, uid)); });
        connect(sdk, &VideoSDK::signal_networkStatusChanged, this,
                [this](bool connected) { events.append(QStringLiteral("network %1").arg(connected)); });
        connect(sdk, &VideoSDK::signal_UserJoined, this, [this](QString uid) { events.append(QStringLiteral("user-joined ") + uid); });
        connect(sdk, &VideoSDK::signal_UserOffline, this, [this](QString uid) { events.append(QStringLiteral("user-offline ") + uid); });
        // A user who left is written as "lost" when the connection was lost and as "quit"
        // otherwise, so a check can tell a crash from a leave.
        connect(sdk, &VideoSDK::signal_UserLeft, this, [this](QString uid, bool connectionLost) {
            events.append(QStringLiteral("user-left %1 %2").arg(uid).arg(connectionLost ? "lost" : "quit"));
        });
        connect(sdk, &VideoSDK::signal_receiveDataStreamMsg, this,
                [this](QString uid, QString text) { events.append(QStringLiteral("stream %1 %2").arg(uid, text)); });
        connect(sdk, &VideoSDK::signal_LeaveChannel, this, [this] { events.append(QStringLiteral("left")); });
        connect(sdk, &VideoSDK::signal_audioVolumeChange, this,
                [this](QString uid, int volume) { events.append(QStringLiteral("volume %1 %2").arg(uid).arg(volume)); });
        connect(sdk, &VideoSDK::signal_currentAudioVolume, this,
                [this](uint uid, uint total) { events.append(QStringLiteral("current %1 %2").arg(uid).arg(total)); });
    }

    // Counts events by prefix. "stream " keeps its space so that it counts stream messages only.
    int count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &event : events)
            n += event.startsWith(prefix) ? 1 : 0;
        return n;
    }

    // Filled only on the GUI thread by the queued lambdas above; QTRY checks read it while
    // spinning that thread's event loop.
    QStringList events;
};

} // namespace

// Each test function either builds its own SDK or takes one from initialisedSdk. It reads its
// results back from the captured log lines and from this test function's action-log file.
class TestVideoSDK : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Runs before each test function and before each data row of one, giving it a fresh action log
    // and an empty line list.
    void init();
    void cleanup();

    void withoutEngineEveryOperationFails();
    void initCreatesAndConfiguresTheEngine();
    void joinRefusesAnEmptyChannelAndJoinsAudioOnlyWithoutView();
    void joinWithoutMediaServerSaysSo();
    void classWithAnotherParticipant();
    void rejoinKeepsOneDataStreamConnection();
    void streamTextsAreReadOnTheEngineThread();
    void participantThatCrashesGoesOffline();
    void callbacksWriteTheirRecords_data();
    void callbacksWriteTheirRecords();
    void volumeReportsNameTheUserAndAreRecordedEverySeventeenth();
    void statisticsAreLoggedAtMostOnceAnInterval();
    void deviceIdOutlivesTheEngineBuffer();
    void muteAndProfile();
    void screenCapture();
    void screenCaptureOfAWidgetReadsItsPartOfTheWindow();
    void logFileIsRenewedAndCopiedForUpload();
    void destructionStopsTheEngineFirst();
    void libraryLoadedInTheBackgroundCallsBackOnTheContextThread_data();
    void libraryLoadedInTheBackgroundCallsBackOnTheContextThread();

private:
    // The current action-log file as "kind name info" strings, one per record.
    QStringList records() const;
    // Only the records whose name field equals name.
    QStringList recordsNamed(const QString &name) const;
    // Sets a current user so that the SDK can name the local user by that uid.
    void login(const QString &uid);
    // A new SDK after init(); deleting it stops the engine first.
    SdkPtr initialisedSdk();

    // The broker the engine and peer processes connect through; it writes the servers file the SDK
    // reads.
    MosquittoBroker m_broker;
    // Holds servers.ini and every test's action log, and is removed with the test object.
    QTemporaryDir m_dir;
    // The path init chose for the running test function.
    QString m_actionLog;
};

void TestVideoSDK::initTestCase()
{
    // The broker starts with the servers file inside the temporary directory. The handler is
    // installed only after that, so the broker's start-up output is not captured.
    QVERIFY(m_broker.startWithServersIni(m_dir.filePath(QStringLiteral("servers.ini")), QStringLiteral("http://127.0.0.1:1")));
    g_previousHandler = qInstallMessageHandler(captureMessage);
}

void TestVideoSDK::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
}

void TestVideoSDK::init()
{
    // The file is named after the test function, so the data rows of one function all get the same
    // path.
    m_actionLog = m_dir.filePath(QStringLiteral("%1.action.log").arg(QTest::currentTestFunction()));
    QVERIFY(ActionLog::instance()->init(m_actionLog));
    QMutexLocker lock(&g_logMutex);
    // Clears the captured lines under the mutex, since engine threads from the last test may still
    // be logging.
    g_log.clear();
}

void TestVideoSDK::cleanup()
{
    // Closes the file so the next init can open a new one.
    ActionLog::instance()->close();
}

// Turns each record line into "kind name info". For example,
// "error,1,v,t,rtc_joinchannel_failure,{channelId:class-10,code:-17}" becomes "error
// rtc_joinchannel_failure {channelId:class-10,code:-17}". Section 5 runs to the end of the line,
// so commas inside the info stay in it.
QStringList TestVideoSDK::records() const
{
    QStringList result;
    // "kind,1,version,time,name,info": kind, name and info are what count.
    for (const QString &line : ActionLogReader::text(m_actionLog).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        result.append(line.section(QLatin1Char(','), 0, 0) + QLatin1Char(' ') + line.section(QLatin1Char(','), 4, 4)
                      + QLatin1Char(' ') + line.section(QLatin1Char(','), 5));
    return result;
}

QStringList TestVideoSDK::recordsNamed(const QString &name) const
{
    QStringList result;
    for (const QString &record : records()) {
        // The name is the second space-separated field of a "kind name info" string.
        if (record.section(QLatin1Char(' '), 1, 1) == name)
            result.append(record);
    }
    return result;
}

void TestVideoSDK::login(const QString &uid)
{
    StudentLoginDataEntity user;
    // Only the id is set; the SDK reads it once login is signalled, as
    // volumeReportsNameTheUserAndAreRecordedEverySeventeenth relies on.
    user.id = uid;
    Singleton<StudentCurrentUser>::instance()->setUserInfo(user);
    SignalQueueMgr::instance()->signalOnLoginOk();
}

SdkPtr TestVideoSDK::initialisedSdk()
{
    // Held by SdkPtr from the start, so a failed QVERIFY that returns early still stops the engine
    // before the SDK is deleted.
    SdkPtr sdk(new ProbedVideoSDK);
    sdk->init();
    return sdk;
}

void TestVideoSDK::withoutEngineEveryOperationFails()
{
    // Never initialised, so there is no engine, and it can live on the stack and be destroyed
    // without stopEngine.
    ProbedVideoSDK sdk;
    int view = 0;
    QVERIFY(!sdk.getRtcEngine());
    QVERIFY(!sdk.getRtcEngineParameters());

    // The join is recorded with its channel before the missing engine is found, so the record
    // below appears although the call fails.
    QVERIFY(!sdk.joinChannel(QStringLiteral("class-1"), &view, 20001, QString()));
    QVERIFY(logged(QStringLiteral("W videoRtcEngine is NULL!")));
    QCOMPARE(recordsNamed(QStringLiteral("rtc_joinchannel")), QStringList { QStringLiteral("normal rtc_joinchannel {channelId:class-1}") });

    QVERIFY(!sdk.leaveChannel());
    QVERIFY(logged(QStringLiteral("C videoRtcEngine is null")));
    // A refused profile leaves the default 40 in place.
    QCOMPARE(sdk.setVideoProfile(30), -1);
    QCOMPARE(sdk.videoProfile(), 40);
    QVERIFY(!sdk.setupLocalVideo(&view, 1));
    QVERIFY(!sdk.setupRemoteVideo(&view, 1));
    QVERIFY(!sdk.someoneJoinChannel(&view, 1));
    QVERIFY(!sdk.someoneLeaveChannel(1));
    // Making the data stream fails without an engine and logs a critical line, which the next
    // check reads.
    QVERIFY(!sdk.createDataStream());
    QVERIFY(logged(QStringLiteral("C createDataStream error.")));
    QCOMPARE(sdk.sendStreamMessage(QStringLiteral("{}")), -1);

    // The mute operations still record what was asked, then the failure.
    QCOMPARE(sdk.muteLocalAudio(true), -7);
    QVERIFY(logged(QStringLiteral("C mute audio is failed, isMute:1  errCode:-7")));
    QCOMPARE(sdk.muteLocalVideo(false), -7);
    QVERIFY(logged(QStringLiteral("C mute video is failed, isMute:0  errCode:-7")));
    // Each mute writes a record even though the call fails. The audio call asked to mute and
    // records flag 0; the video call asked to unmute and records flag 1.
    QCOMPARE(recordsNamed(QStringLiteral("rtc_audio_muted")), QStringList { QStringLiteral("normal rtc_audio_muted flag:0") });
    QCOMPARE(recordsNamed(QStringLiteral("rtc_video_muted")), QStringList { QStringLiteral("normal rtc_video_muted flag:1") });

    // The spies show that a failed capture start or stop emits neither signal.
    QSignalSpy started(&sdk, &VideoSDK::signal_startScreenCapture);
    QSignalSpy stopped(&sdk, &VideoSDK::signal_stopScreenCapture);
    QCOMPARE(sdk.startScreenCapture(), -7);
    QCOMPARE(sdk.stopScreenCapture(), -7);
    QCOMPARE(started.count() + stopped.count(), 0);
    // Setting the log path needs the engine too and gives the same code.
    QCOMPARE(sdk.setAgoraLogFilePath(QStringLiteral("/tmp/x.log")), -7);
}

void TestVideoSDK::initCreatesAndConfiguresTheEngine()
{
    // init creates the engine, loads the audio manager and sets the volume-indication and log-file
    // parameters; each is checked below.
    SdkPtr sdk = initialisedSdk();
    agora::rtc::IRtcEngine *engine = sdk->getRtcEngine();
    QVERIFY(engine);
    QVERIFY(logged(QStringLiteral("I Agora Native SDK version:1.0.0, verionNum:1")));
    QVERIFY(logged(QStringLiteral("I initVideoEngine OK")));
    QVERIFY(Singleton<AgoraAudioMgr>::isCreated());
    // RtcTestHooks::parameter reads the value the SDK set on the engine, here the
    // volume-indication settings.
    QCOMPARE(RtcTestHooks::parameter(engine, QStringLiteral("che.audio.volume_indication")).toObject(),
             QJsonObject({ { QStringLiteral("interval"), 200 }, { QStringLiteral("smooth"), 1 } }));

    // A new engine log file in the log folder, named by day and millisecond.
    const QString path = sdk->agoraLogFilePath();
    // The log file sits directly in the folder getLogDir gives.
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(getLogDir()).absoluteFilePath());
    // The name carries today's date and 13 digits, the width of a millisecond count since the
    // epoch at present. The path is printed when the match fails.
    QVERIFY2(QRegularExpression(QStringLiteral("^agora_%1_\\d{13}\\.log$").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))))
                 .match(QFileInfo(path).fileName()).hasMatch(), qPrintable(path));
    // The engine is told the same path the SDK reports, and the file exists at once.
    QCOMPARE(RtcTestHooks::parameter(engine, QStringLiteral("rtc.log_file")).toString(), path);
    QVERIFY(QFile::exists(path));

    // A second start-up pass keeps the engine.
    sdk->initVideoEngine();
    QVERIFY(logged(QStringLiteral("I videoRtcEngine is already inited")));
    QCOMPARE(sdk->getRtcEngine(), engine);
}

void TestVideoSDK::joinRefusesAnEmptyChannelAndJoinsAudioOnlyWithoutView()
{
    SdkPtr sdk = initialisedSdk();
    EngineSignals engine(sdk.get());

    // An empty channel is refused after its record is written, which shows as "{channelId:}".
    QVERIFY(!sdk->joinChannel(QString(), nullptr, 20001, QString()));
    QVERIFY(logged(QStringLiteral("W channel is empty!")));
    QCOMPARE(recordsNamed(QStringLiteral("rtc_joinchannel")), QStringList { QStringLiteral("normal rtc_joinchannel {channelId:}") });
    // The engine was not asked: no stream was made for it.
    QVERIFY(!logged(QStringLiteral("C createDataStream error.")));

    // A null view is allowed and only warned about; the join goes on without video.
    QVERIFY(sdk->joinChannel(QStringLiteral("audio-only"), nullptr, 20001, QString()));
    QVERIFY(logged(QStringLiteral("W video widget is NULL, are you sure you only want to audio communication?")));
    QVERIFY(logged(QStringLiteral("I joinChannel OK")));
    // value(0) gives an empty string while no event has arrived, so the poll waits for the first
    // event rather than indexing an empty list.
    QTRY_COMPARE_WITH_TIMEOUT(engine.events.value(0), QStringLiteral("joined audio-only 20001"), 10000);
    // Without a view, no video binding exists for uid 0.
    QVERIFY(!RtcTestHooks::hasVideoBinding(sdk->getRtcEngine(), 0));
}

// A servers file without a media server: the class has no sound or
// video, and the program is told at the join (nothing will try again).
void TestVideoSDK::joinWithoutMediaServerSaysSo()
{
    const QString ini = m_dir.filePath(QStringLiteral("servers.ini"));
    // The old value is read first so that the guard can write it back.
    const QVariant janus = QSettings(ini, QSettings::IniFormat).value(QStringLiteral("rtc/janus"));
    {
        // The settings object is in its own block, so its change reaches the file before the SDK
        // reads it.
        QSettings settings(ini, QSettings::IniFormat);
        settings.remove(QStringLiteral("rtc/janus"));
    }
    // Puts the media server back even when a check fails, so the tests that follow find it.
    auto restore = qScopeGuard([&] { QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("rtc/janus"), janus); });
    SdkPtr sdk = initialisedSdk();
    QSignalSpy media(sdk.get(), &VideoSDK::signal_mediaConnectionChanged);
    QVERIFY(sdk->joinChannel(QStringLiteral("class-14"), nullptr, 20001, QString()));
    // The spy is read straight after the join with no wait, so the one signal, with false, is
    // emitted during joinChannel.
    QCOMPARE(media.count(), 1);
    QCOMPARE(media.first().at(0).toBool(), false);
    QVERIFY(logged(QStringLiteral("C no usable media server in the servers file: no sound or video in class")));
    // The SDK is still in the channel and can leave it.
    QVERIFY(sdk->leaveChannel());
}

void TestVideoSDK::classWithAnotherParticipant()
{
    SdkPtr sdk = initialisedSdk();
    EngineSignals engine(sdk.get());

    QObject view; // views are video widgets, so objects that announce themselves
    // The view is registered so that the join can bind video to it; the guard removes it again
    // however the test ends.
    VideoRender::addView(&view);
    auto forget = qScopeGuard([&view] { VideoRender::removeView(&view); });
    // A channel key is passed and logged at debug level.
    QVERIFY(sdk->joinChannel(QStringLiteral("class-9"), &view, 20001, QStringLiteral("key-1")));
    QVERIFY(RtcTestHooks::hasVideoBinding(sdk->getRtcEngine(), 0));
    QVERIFY(logged(QStringLiteral("D channelKey: key-1")));
    QCOMPARE(RtcTestHooks::parameter(sdk->getRtcEngine(), QStringLiteral("che.video.setstream")).toObject(),
             QJsonObject({ { QStringLiteral("uid"), 100 }, { QStringLiteral("stream"), 0 } }));
    // The exact list: the join is reported first, then the network is reported up.
    QTRY_COMPARE_WITH_TIMEOUT(engine.events, QStringList({ QStringLiteral("joined class-9 20001"), QStringLiteral("network 1") }), 10000);
    QCOMPARE(recordsNamed(QStringLiteral("rtc_joinchannel_success")),
             QStringList { QStringLiteral("normal rtc_joinchannel_success {channelId:class-9}") });

    // A second participant with uid 30001 runs in its own process and reaches the same broker.
    RtcPeerProcess teacher(m_broker.port(), 30001, 0, AgoraIMSdk::getAppId());
    QVERIFY(teacher.start());
    // The peer joins and makes its own data stream, whose id must be positive.
    const int teacherStream = teacher.joinWithStream(QStringLiteral("class-9"));
    QVERIFY(teacherStream > 0);
    QTRY_COMPARE_WITH_TIMEOUT(engine.count(QStringLiteral("user-joined 30001")), 1, 10000);

    // From the other participant, once each.
    teacher.command(QStringLiteral("send %1 {\"type\":300}").arg(teacherStream));
    // The message is received exactly once, sender uid first, and the engine-thread callback logs
    // its stream id.
    QTRY_COMPARE_WITH_TIMEOUT(engine.count(QStringLiteral("stream ")), 1, 10000);
    QVERIFY(engine.events.contains(QStringLiteral("stream 30001 {\"type\":300}")));
    QVERIFY(logged(QStringLiteral("I onStreamMessage streamId:%1").arg(teacherStream)));

    // To the other participant, with its log line and record.
    QCOMPARE(sdk->sendStreamMessage(QStringLiteral("{\"type\":1}")), 0);
    // The peer reports sender 20001 on stream 1, the SDK's data stream.
    QCOMPARE(teacher.take(QStringLiteral("stream ")), QStringLiteral("stream 20001 1 {\"type\":1}"));
    // A send that works is logged at info level in the same format as a failed one, with errCode
    // 0.
    QVERIFY(logged(QStringLiteral("I sendStreamMessage error: errCode:0, streaId:1 sendMsg:{\"type\":1}")));
    QCOMPARE(recordsNamed(QStringLiteral("rtc_message_send_success")),
             QStringList { QStringLiteral("normal rtc_message_send_success {dataStreamId:1}") });

    // leaveChannel returns at once; the "left" event arrives later from the engine.
    QVERIFY(sdk->leaveChannel());
    QTRY_COMPARE_WITH_TIMEOUT(engine.count(QStringLiteral("left")), 1, 10000);
    QCOMPARE(loggedStartingWith(QStringLiteral("I onLeaveChannel duration ")), 1);
    QCOMPARE(recordsNamed(QStringLiteral("rtc_exitchannel")), QStringList { QStringLiteral("normal rtc_exitchannel {channelId:class-9}") });
    // The peer sees 20001 go offline with reason 0, a leave rather than a lost connection.
    QCOMPARE(teacher.take(QStringLiteral("user-offline")), QStringLiteral("user-offline 20001 0"));

    // Out of the channel a send fails and says so.
    QCOMPARE(sdk->sendStreamMessage(QStringLiteral("late")), -3);
    QVERIFY(logged(QStringLiteral("C sendStreamMessage error: errCode:-3, streaId:1 sendMsg:late")));
    // No stream text arrived after the leave, and the SDK never reported itself offline.
    QCOMPARE(engine.count(QStringLiteral("stream ")), 1);
    QCOMPARE(engine.count(QStringLiteral("user-offline")), 0);
}

void TestVideoSDK::rejoinKeepsOneDataStreamConnection()
{
    SdkPtr sdk = initialisedSdk();
    EngineSignals engine(sdk.get());
    // The baseline before any join, so that connections made elsewhere do not count.
    const int listeners = sdk->dataStreamReceivers();

    // Three joins with a leave between each: if every join connected the message layer again, the
    // count would grow past one.
    for (int round = 0; round < 3; ++round) {
        QVERIFY(sdk->joinChannel(QStringLiteral("class-10"), nullptr, 20001, QString()));
        QTRY_COMPARE_WITH_TIMEOUT(engine.count(QStringLiteral("joined")), round + 1, 10000);
        // The message layer listens once, however often the class is joined.
        QCOMPARE(sdk->dataStreamReceivers(), listeners + 1);
        // The third round stays in the channel, so the join after the loop finds it joined.
        if (round < 2) {
            QVERIFY(sdk->leaveChannel());
            QTRY_COMPARE_WITH_TIMEOUT(engine.count(QStringLiteral("left")), round + 1, 10000);
        }
    }
    // disconnect returns true only if this exact connection existed. Once it is gone the count is
    // back at the baseline, so exactly one connection was made.
    QCOMPARE(QObject::disconnect(sdk.get(), &VideoSDK::signal_receiveDataStreamEnvelope, SendAndReceiveMsg::instance(),
                                 &SendAndReceiveMsg::slot_receiveReadEnvelope), true);
    QCOMPARE(sdk->dataStreamReceivers(), listeners);

    // A second join without a leave is refused by the engine and said.
    QVERIFY(!sdk->joinChannel(QStringLiteral("class-10"), nullptr, 20001, QString()));
    QVERIFY(logged(QStringLiteral("C joinChannel failed")));
    QCOMPARE(recordsNamed(QStringLiteral("rtc_joinchannel_failure")),
             QStringList { QStringLiteral("error rtc_joinchannel_failure {channelId:class-10,code:-17}") });
}

// A data-stream text is read on the thread the engine calls back on: one
// that is no JSON is dropped there before the GUI thread has handled any
// event, and the envelope reaches the message layer read.
void TestVideoSDK::streamTextsAreReadOnTheEngineThread()
{
    // Not initialised: onStreamMessage is called directly, so no engine is needed.
    VideoSDK sdk;
    // Taken on this thread, as the message layer takes them.
    QList<ReceivedEnvelope> read;
    // The lambda has this as context, so an emit from the std::thread below is queued to the GUI
    // thread.
    connect(&sdk, &VideoSDK::signal_receiveDataStreamEnvelope, this, [&read](const ReceivedEnvelope &envelope) { read << envelope; });
    const int errorsBefore = loggedStartingWith(QStringLiteral("C parse json error:"));
    const QByteArray envelope = "{\"sender\":\"30001\",\"type\":300,\"uuid\":\"read-on-engine-thread\"}";
    // A plain std::thread, not a QThread, stands for the engine's callback thread.
    std::thread engine([&sdk, &envelope]() {
        // The length 8 is the byte count of "not json".
        sdk.onStreamMessage(30001, 1, "not json", 8);
        sdk.onStreamMessage(30001, 1, envelope.constData(), size_t(envelope.size()));
    });
    engine.join();
    // Both calls have returned and the GUI thread has not run its event loop since. The parse
    // error is therefore logged on the other thread, and nothing has been delivered yet.
    QCOMPARE(loggedStartingWith(QStringLiteral("C parse json error:")), errorsBefore + 1);
    QCOMPARE(read.size(), 0);
    // QTRY spins the event loop, and only then does the queued envelope arrive, with the sender
    // from its header and the full original text.
    QTRY_COMPARE_WITH_TIMEOUT(read.size(), 1, 10000);
    QCOMPARE(read.first().header().sender, QStringLiteral("30001"));
    QCOMPARE(read.first().text(), QString::fromUtf8(envelope));
}

void TestVideoSDK::participantThatCrashesGoesOffline()
{
    SdkPtr sdk = initialisedSdk();
    EngineSignals engine(sdk.get());
    QVERIFY(sdk->joinChannel(QStringLiteral("class-11"), nullptr, 20001, QString()));
    QTRY_COMPARE_WITH_TIMEOUT(engine.count(QStringLiteral("joined")), 1, 10000);

    RtcPeerProcess teacher(m_broker.port(), 30001, 0, AgoraIMSdk::getAppId());
    QVERIFY(teacher.start());
    // Both are in the channel before the peer is killed.
    QVERIFY(teacher.joinWithStream(QStringLiteral("class-11")) > 0);
    QTRY_COMPARE_WITH_TIMEOUT(engine.count(QStringLiteral("user-joined 30001")), 1, 10000);
    QVERIFY(logged(QStringLiteral("I <userJoinLeave> onUserJoined uid: 30001")));

    // The process is killed, so it never leaves the channel.
    teacher.kill();
    // Going offline after a crash can take a while, hence the longer timeout.
    QTRY_COMPARE_WITH_TIMEOUT(engine.count(QStringLiteral("user-offline 30001")), 1, 20000);
    // Reason 1 in the log marks a dropped user, unlike reason 0 from a leave.
    QVERIFY(logged(QStringLiteral("I <userJoinLeave> onUserOffline uid: 30001 reason: 1")));
    // Told as a lost connection, not as leaving.
    QTRY_COMPARE(engine.count(QStringLiteral("user-left 30001 lost")), 1);
    // The drop is recorded as an error carrying the same reason code.
    QCOMPARE(recordsNamed(QStringLiteral("rtc_member_offline")),
             QStringList { QStringLiteral("error rtc_member_offline {uid:30001, code:1}") });
}

// Each row is one engine callback with the records, the single log line and the signals it must
// produce. A row that expects nothing shows that the callback stays silent.
void TestVideoSDK::callbacksWriteTheirRecords_data()
{
    using Call = EngineCall;
    // The call runs on the engine's callback thread with the SDK as its handler.
    QTest::addColumn<Call>("call");
    QTest::addColumn<QStringList>("expectedRecords");
    QTest::addColumn<QString>("expectedLog"); // empty: no log line at all
    QTest::addColumn<QString>("expectedSignal"); // "name(arguments)", several split by "|", empty: none

    // A quality below 3 records nothing; 3 is the first value that writes a record.
    QTest::newRow("audio quality below 3") << Call([](auto &h) { h.onAudioQuality(7, 2, 10, 1); }) << QStringList() << QString() << QString();
    QTest::newRow("audio quality 3") << Call([](auto &h) { h.onAudioQuality(7, 3, 10, 1); })
                                     << QStringList { "normal rtc_audio_quality {uid:7,quality:3,delay:10,lost:1}" } << QString() << QString();
    // Both directions at 1 stay silent; a receive quality of 2 is recorded and logged.
    QTest::newRow("network quality good") << Call([](auto &h) { h.onNetworkQuality(1, 1, 1); }) << QStringList() << QString() << QString();
    QTest::newRow("network quality poor") << Call([](auto &h) { h.onNetworkQuality(1, 1, 2); })
                                          << QStringList { "normal rtc_network_quality {uid:1,txQuality:1,rxQuality:2}" }
                                          << "I onNetworkQuality::uid:1, txQuality:1, rxQuality:2" << QString();
    QTest::newRow("first local frame") << Call([](auto &h) { h.onFirstLocalVideoFrame(640, 480, 5); })
                                       << QStringList { "normal rtc_video_local_video_first {width:640,height:480,elapsed:5}" } << QString() << QString();
    QTest::newRow("first remote frame") << Call([](auto &h) { h.onFirstRemoteVideoDecoded(9, 320, 240, 7); })
                                        << QStringList { "normal rtc_video_remote_video_decode_first {uid:9,width:320,height:240,elapsed:7}" }
                                        << QString() << QString();
    QTest::newRow("api call") << Call([](auto &h) { h.onApiCallExecuted("setParameters", 0); })
                              << QStringList { "normal rtc_api_call_execute {code:0, apiName:setParameters}" }
                              << "I onApiCallExecuted api:setParameters, error:0" << QString();
    QTest::newRow("camera ready") << Call([](auto &h) { h.onCameraReady(); }) << QStringList { "normal rtc_camera_ready {}" } << QString()
                                  << QString();
    // The ready camera is told by its id in a signal and writes no record.
    QTest::newRow("camera ready, by id") << Call([](auto &h) { h.onLocalCameraReady("v4l2src:/dev/video0"); }) << QStringList()
                                         << QString() << "cameraReady(v4l2src:/dev/video0)";
    QTest::newRow("connection lost") << Call([](auto &h) { h.onConnectionLost(); }) << QStringList { "error rtc_video_connect_losted {}" }
                                     << "C onConnectionLost" << QString();
    // An interruption marks the network down; a later rejoin marks it up again.
    QTest::newRow("connection interrupted") << Call([](auto &h) { h.onConnectionInterrupted(); })
                                            << QStringList { "error rtc_video_connect_interrupted {}" } << "C ConnectionInterrupted"
                                            << "networkStatusChanged(false)";
    QTest::newRow("rejoined") << Call([](auto &h) { h.onRejoinChannelSuccess("class-12", 5, 0); })
                              << QStringList { "normal rtc_rejoinchannel {uid:5,channel:class-12}" }
                              << "I onRejoinChannelSuccess channel: class-12 uid: 5" << "networkStatusChanged(true)";
    // A warning with no text writes nothing at all, not even a record.
    QTest::newRow("warning without text") << Call([](auto &h) { h.onWarning(8, nullptr); }) << QStringList() << QString() << QString();
    QTest::newRow("warning") << Call([](auto &h) { h.onWarning(8, "slow"); }) << QStringList { "normal rtc_occur_warning {code:8}" }
                             << "W agora onWarning:warn:8, msg:slow" << QString();
    // The camera, the microphone and the mixing are told by their own
    // callbacks, by id and by start: their warnings are only recorded.
    QTest::newRow("camera failed") << Call([](auto &h) { h.onWarning(agora::rtc::WARN_CAMERA_FAILED, "gone"); })
                                   << QStringList { "normal rtc_occur_warning {code:1501}" } << "W agora onWarning:warn:1501, msg:gone"
                                   << QString();
    QTest::newRow("camera failed, by id") << Call([](auto &h) { h.onLocalCameraFailed("v4l2src:/dev/video0", "gone"); })
                                          << QStringList() << QString() << "cameraFailed(v4l2src:/dev/video0,gone)";
    QTest::newRow("microphone failed") << Call([](auto &h) { h.onWarning(agora::rtc::WARN_MICROPHONE_FAILED, "gone"); })
                                       << QStringList { "normal rtc_occur_warning {code:1502}" } << "W agora onWarning:warn:1502, msg:gone"
                                       << QString();
    QTest::newRow("microphone failed, by id") << Call([](auto &h) { h.onLocalMicrophoneFailed("lessonry_desk_mic", "gone"); })
                                              << QStringList() << QString() << "microphoneFailed(lessonry_desk_mic,gone)";
    // A null id reaches the signal as an empty string.
    QTest::newRow("microphone failed, none listed") << Call([](auto &h) { h.onLocalMicrophoneFailed(nullptr, "no microphone is listed"); })
                                                    << QStringList() << QString() << "microphoneFailed(,no microphone is listed)";
    QTest::newRow("mixing failed") << Call([](auto &h) { h.onWarning(agora::rtc::WARN_AUDIO_MIXING_OPEN_ERROR, "/a.mp3: no sound"); })
                                   << QStringList { "normal rtc_occur_warning {code:701}" }
                                   << "W agora onWarning:warn:701, msg:/a.mp3: no sound" << QString();
    // The path is kept whole with its colon and space, and the number is passed on unchanged.
    QTest::newRow("mixing failed, by start") << Call([](auto &h) { h.onAudioMixingFailed("/a: b.mp3", 100002, "no sound"); })
                                             << QStringList() << QString() << "audioMixingFailed(/a: b.mp3,100002,no sound)";
    QTest::newRow("error") << Call([](auto &h) { h.onError(3, "bad"); }) << QStringList { "error rtc_occur_error {code:3}" }
                           << "C err:3 msg: bad" << "Error(3,bad)";
    // A null message becomes empty in the log line and in the signal.
    QTest::newRow("error without text") << Call([](auto &h) { h.onError(3, nullptr); }) << QStringList { "error rtc_occur_error {code:3}" }
                                        << "C err:3 msg: " << "Error(3,)";
    // Code 10 also marks the network down, after the Error signal.
    QTest::newRow("relay unreachable at the join") << Call([](auto &h) { h.onError(10, "refused"); })
                                                   << QStringList { "error rtc_occur_error {code:10}" } << "C err:10 msg: refused"
                                                   << "Error(10,refused)|networkStatusChanged(false)";
    // State 1 is reported as connected; the states 2 and 3 in the next rows are reported as not
    // connected, with the reason text or an empty one.
    QTest::newRow("media connected") << Call([](auto &h) { h.onMediaConnectionStateChanged(1, ""); })
                                     << QStringList { "normal rtc_media_connected {}" } << "I media connected"
                                     << "mediaConnectionChanged(true)";
    QTest::newRow("media unreachable") << Call([](auto &h) { h.onMediaConnectionStateChanged(2, "refused"); })
                                       << QStringList { "error rtc_media_disconnected {code:2}" }
                                       << "C media not connected, state:2, why:refused" << "mediaConnectionChanged(false)";
    QTest::newRow("media lost, no text") << Call([](auto &h) { h.onMediaConnectionStateChanged(3, nullptr); })
                                         << QStringList { "error rtc_media_disconnected {code:3}" }
                                         << "C media not connected, state:3, why:" << "mediaConnectionChanged(false)";
    // A failed send on a stream writes an error record with its code and a log line with all five
    // values.
    QTest::newRow("stream message error") << Call([](auto &h) { h.onStreamMessageError(9, 1, 11, 2, 0); })
                                          << QStringList { "error rtc_message_send_failure {code:11}" }
                                          << "C onStreamMessageError, uid:9 streamId:1 code:11 missed:2 cached:0" << QString();
    // A request for a channel key is logged and signalled, with no record.
    QTest::newRow("channel key") << Call([](auto &h) { h.onRequestChannelKey(); }) << QStringList() << "C onRequestChannelKey"
                                 << "RequestChannelKey()";
    QTest::newRow("user mutes video") << Call([](auto &h) { h.onUserMuteVideo(9, true); }) << QStringList()
                                      << "I onUserMuteVideo, uid:9, muted:1" << "UserMuteVideo(9,true)";
    // The recording-service status is only logged.
    QTest::newRow("recording status") << Call([](auto &h) { h.onRefreshRecordingServiceStatus(1); }) << QStringList()
                                      << "I onRefreshRecordingServiceStatus status:1" << QString();
}

void TestVideoSDK::callbacksWriteTheirRecords()
{
    using Call = EngineCall;
    QFETCH(Call, call);
    QFETCH(QStringList, expectedRecords);
    QFETCH(QString, expectedLog);
    QFETCH(QString, expectedSignal);

    SdkPtr sdk = initialisedSdk();
    QStringList signalsSeen;
    // Every connection has this as context, so the signals are queued from the callback thread and
    // the list is written only on the GUI thread.
    connect(sdk.get(), &VideoSDK::signal_networkStatusChanged, this,
            [&](bool connected) { signalsSeen.append(QStringLiteral("networkStatusChanged(%1)").arg(connected ? "true" : "false")); });
    connect(sdk.get(), &VideoSDK::signal_Error, this,
            [&](QString code, QString message) { signalsSeen.append(QStringLiteral("Error(%1,%2)").arg(code, message)); });
    connect(sdk.get(), &VideoSDK::signal_onReuqestChannelKey, this, [&] { signalsSeen.append(QStringLiteral("RequestChannelKey()")); });
    connect(sdk.get(), &VideoSDK::signal_mediaConnectionChanged, this,
            [&](bool connected) { signalsSeen.append(QStringLiteral("mediaConnectionChanged(%1)").arg(connected ? "true" : "false")); });
    connect(sdk.get(), &VideoSDK::signal_UserMuteVideo, this,
            [&](QString uid, bool muted) { signalsSeen.append(QStringLiteral("UserMuteVideo(%1,%2)").arg(uid, muted ? "true" : "false")); });
    connect(sdk.get(), &VideoSDK::signal_cameraFailed, this,
            [&](QString camera, QString why) { signalsSeen.append(QStringLiteral("cameraFailed(%1,%2)").arg(camera, why)); });
    connect(sdk.get(), &VideoSDK::signal_microphoneFailed, this,
            [&](QString microphone, QString why) { signalsSeen.append(QStringLiteral("microphoneFailed(%1,%2)").arg(microphone, why)); });
    connect(sdk.get(), &VideoSDK::signal_cameraReady, this,
            [&](QString camera) { signalsSeen.append(QStringLiteral("cameraReady(%1)").arg(camera)); });
    connect(sdk.get(), &VideoSDK::signal_audioMixingFailed, this, [&](QString path, int generation, QString why) {
        signalsSeen.append(QStringLiteral("audioMixingFailed(%1,%2,%3)").arg(path).arg(generation).arg(why));
    });
    // Counts taken before the call, so the checks read only what this row added. The rows share
    // one action-log path.
    const int linesBefore = logLines().size();
    const int recordsBefore = records().size();

    // The hook returns whether the call was handed to the callback thread.
    QVERIFY(RtcTestHooks::runOnCallbackThread(sdk->getRtcEngine(), call));
    // A marker after it shows the callback has run.
    std::atomic<bool> done { false }; // set on the callback thread
    // Queued behind the call on the same thread, the marker is set only after the call has
    // returned.
    RtcTestHooks::runOnCallbackThread(sdk->getRtcEngine(), [&done](auto &) { done = true; });
    QTRY_VERIFY(done);
    // Delivers the signals queued so far; the QTRY at the end keeps waiting for any that come
    // later.
    QCoreApplication::processEvents();

    const QStringList newRecords = records().mid(recordsBefore);
    QStringList expectedWithoutErrorLines = expectedRecords;
    QCOMPARE(newRecords, expectedWithoutErrorLines);
    QStringList newLines = logLines().mid(linesBefore);
    // Error records also write their own critical line.
    newLines.erase(std::remove_if(newLines.begin(), newLines.end(),
                                  [](const QString &line) { return line.startsWith(QLatin1String("C actionError")); }),
                   newLines.end());
    // Each row expects at most one line, and an empty expectation means no line.
    QCOMPARE(newLines, expectedLog.isEmpty() ? QStringList() : QStringList { expectedLog });
    // Splitting an empty string with SkipEmptyParts gives an empty list, so a row with no signal
    // expects none.
    QTRY_COMPARE(signalsSeen, expectedSignal.split(QLatin1Char('|'), Qt::SkipEmptyParts));
}

void TestVideoSDK::volumeReportsNameTheUserAndAreRecordedEverySeventeenth()
{
    SdkPtr sdk = initialisedSdk();
    // The login comes before any report, so the local user can be named by 20001.
    login(QStringLiteral("20001"));
    EngineSignals engine(sdk.get());

    // Nothing for an empty report.
    RtcTestHooks::runOnCallbackThread(sdk->getRtcEngine(), [](auto &h) { h.onAudioVolumeIndication(nullptr, 2, 5); });
    RtcTestHooks::runOnCallbackThread(sdk->getRtcEngine(), [](auto &h) {
        const agora::rtc::AudioVolumeInfo none[1] = { { 0, 0 } };
        h.onAudioVolumeIndication(none, 0, 5);
    });
    // Each report's total is its number, so a record tells which report
    // wrote it.
    for (int i = 1; i <= 35; ++i) {
        RtcTestHooks::runOnCallbackThread(sdk->getRtcEngine(), [i](auto &h) {
            // Speaker 0 is the local user at volume 40; 30001 is at 10.
            const agora::rtc::AudioVolumeInfo speakers[2] = { { 0, 40 }, { 30001, 10 } };
            h.onAudioVolumeIndication(speakers, 2, i);
        });
    }
    // Each report gives one "current" event and one "volume" event per speaker: 35 reports with 2
    // speakers each make 70.
    QTRY_COMPARE(engine.count(QStringLiteral("current")), 35);
    QCOMPARE(engine.count(QStringLiteral("volume")), 70);
    // 0 is the local user: named by the uid copied at login.
    QCOMPARE(engine.events.mid(0, 3), QStringList({ QStringLiteral("volume 20001 40"), QStringLiteral("volume 30001 10"),
                                                    QStringLiteral("current 0 1") }));
    // The 17th and the 34th are recorded: not the 16th, 18th, 33rd or 35th.
    QCOMPARE(recordsNamed(QStringLiteral("rtc_audio_volume_indication_speakers")),
             QStringList({ QStringLiteral("normal rtc_audio_volume_indication_speakers {count:2, volume:17}"),
                           QStringLiteral("normal rtc_audio_volume_indication_speakers {count:2, volume:34}") }));
    // The log line, "volume:" followed by the first speaker's uid, its volume and the total, is
    // written only with a record.
    QCOMPARE(loggedStartingWith(QStringLiteral("I onAudioVolumeIndication volume:0 40 17")), 1);
    QCOMPARE(loggedStartingWith(QStringLiteral("I onAudioVolumeIndication volume:0 40 34")), 1);
    QCOMPARE(loggedStartingWith(QStringLiteral("I onAudioVolumeIndication volume:")), 2);
}

void TestVideoSDK::statisticsAreLoggedAtMostOnceAnInterval()
{
    SdkPtr sdk = initialisedSdk();
    const auto report = [&] {
        RtcTestHooks::runOnCallbackThread(sdk->getRtcEngine(), [](auto &h) {
            agora::rtc::RtcStats stats;
            // Only these fields are set, so the logged line can be matched by its duration and its
            // rates.
            stats.duration = 12;
            stats.txKBitRate = 3;
            h.onRtcStats(stats);
        });
    };
    // Both reports have run once a marker queued after them has.
    const auto drain = [&] {
        // Queued after the reports on the callback thread; the reports have run once it is set.
        std::atomic<bool> done { false }; // set on the callback thread
        RtcTestHooks::runOnCallbackThread(sdk->getRtcEngine(), [&done](auto &) { done = true; });
        QTRY_VERIFY(done);
    };
    report();
    report();
    drain();
    // Two reports in a row log only once: the second falls within the interval.
    QCOMPARE(loggedStartingWith(QStringLiteral("I onRtcStats duration 12 ")), 1);
    QVERIFY(logLines().filter(QStringLiteral("onRtcStats duration 12 ")).first().endsWith(QLatin1String(" rxKBitRate 0 txKBitRate 3")));

    // With the interval at a ten-thousandth (1 ms) the next report after it logs.
    ScopedTimeScale fast(0.0001);
    // The lambda is called inside QTRY_VERIFY, so every retry sends another report and waits for
    // it, until one lands after the shortened interval and a second line is logged.
    QTRY_VERIFY([&] {
        report();
        drain();
        return loggedStartingWith(QStringLiteral("I onRtcStats duration 12 ")) >= 2;
    }());
}

void TestVideoSDK::deviceIdOutlivesTheEngineBuffer()
{
    SdkPtr sdk = initialisedSdk();
    DeviceStateReceiver receiver;
    connect(sdk.get(), &VideoSDK::signal_AudioDeviceStateChanged, &receiver, &DeviceStateReceiver::deviceStateChanged);
    connect(sdk.get(), &VideoSDK::signal_VideoDeviceStateChanged, &receiver, &DeviceStateReceiver::deviceStateChanged);

    // The engine's buffer is overwritten and freed before the GUI thread
    // takes the signal.
    RtcTestHooks::runOnCallbackThread(sdk->getRtcEngine(), [](auto &h) {
        // The ids live in arrays that are freed when this lambda returns, before the GUI thread
        // handles the queued signals.
        QByteArray microphone("mic-usb-1");
        QByteArray camera("cam-0");
        h.onAudioDeviceStateChanged(microphone.data(), 2, 1);
        h.onVideoDeviceStateChanged(camera.data(), 3, 2);
        // A null id for the audio device.
        h.onAudioDeviceStateChanged(nullptr, 2, 1);
        // Overwrites the bytes the SDK was given while still on the callback thread.
        microphone.fill('#');
        camera.fill('#');
    });
    // The ids arrive whole and in order, so the SDK copied them before the buffers changed; the
    // null id arrives as null.
    QTRY_COMPARE(receiver.ids, QStringList({ QStringLiteral("mic-usb-1"), QStringLiteral("cam-0"), QStringLiteral("(null)") }));
    // The null id is recorded with an empty deviceId.
    QCOMPARE(recordsNamed(QStringLiteral("audio_device_state_changed")),
             QStringList({ QStringLiteral("normal audio_device_state_changed {deviceId:mic-usb-1}"),
                           QStringLiteral("normal audio_device_state_changed {deviceId:}") }));
    QCOMPARE(recordsNamed(QStringLiteral("video_device_state_changed")),
             QStringList { QStringLiteral("normal video_device_state_changed {deviceId:cam-0}") });
}

void TestVideoSDK::muteAndProfile()
{
    SdkPtr sdk = initialisedSdk();
    agora::rtc::IRtcEngine *engine = sdk->getRtcEngine();
    // Reads a parameter the SDK set on this engine, by key.
    const auto parameter = [engine](const char *key) { return RtcTestHooks::parameter(engine, QString::fromLatin1(key)); };

    // Unmuting sets both audio mute parameters to false.
    QCOMPARE(sdk->muteLocalAudio(false), 0);
    QCOMPARE(parameter("rtc.audio.mute_me"), QJsonValue(false));
    QCOMPARE(parameter("che.audio.mute_me"), QJsonValue(false));
    // Held off (the observer), it stays muted whatever is asked.
    sdk->setMicrophoneHeldOff(true);
    QCOMPARE(sdk->muteLocalAudio(false), 0);
    QCOMPARE(parameter("rtc.audio.mute_me"), QJsonValue(true));
    QCOMPARE(parameter("che.audio.mute_me"), QJsonValue(true));
    // The flag tells the outcome, 1 for unmuted and 0 for muted: the held-off request to unmute
    // records 0.
    QCOMPARE(recordsNamed(QStringLiteral("rtc_audio_muted")),
             QStringList({ QStringLiteral("normal rtc_audio_muted flag:1"), QStringLiteral("normal rtc_audio_muted flag:0") }));

    QCOMPARE(sdk->muteLocalVideo(true), 0);
    // Muting video sets the mute parameter and stops local sending.
    QCOMPARE(parameter("rtc.video.mute_me"), QJsonValue(true));
    QCOMPARE(parameter("che.video.local.send"), QJsonValue(false));
    QCOMPARE(recordsNamed(QStringLiteral("rtc_video_muted")), QStringList { QStringLiteral("normal rtc_video_muted flag:0") });

    // A negative profile is refused and 40 stays; 33 is accepted, kept and logged.
    QCOMPARE(sdk->setVideoProfile(-1), -1);
    QCOMPARE(sdk->videoProfile(), 40);
    QCOMPARE(sdk->setVideoProfile(33), 0);
    QCOMPARE(sdk->videoProfile(), 33);
    QVERIFY(logged(QStringLiteral("I enter setVideoProfile, profile:33")));
    QVERIFY(logged(QStringLiteral("I ret:0")));
}

void TestVideoSDK::screenCapture()
{
    SdkPtr sdk = initialisedSdk();
    agora::rtc::IRtcEngine *engine = sdk->getRtcEngine();
    QSignalSpy started(sdk.get(), &VideoSDK::signal_startScreenCapture);
    QSignalSpy stopped(sdk.get(), &VideoSDK::signal_stopScreenCapture);

    // Without a window the whole screen is captured: id 0, a rate of 30, and the primary screen's
    // virtual size in the signal.
    QCOMPARE(sdk->startScreenCapture(), 0);
    QCOMPARE(RtcTestHooks::parameter(engine, QStringLiteral("che.video.start_screen_capture")).toObject(),
             QJsonObject({ { QStringLiteral("id"), 0 }, { QStringLiteral("captureFreq"), 30 } }));
    QCOMPARE(started.takeFirst().first().toSize(), QGuiApplication::primaryScreen()->virtualSize());

    QWindow window;
    window.resize(320, 200);
    // Read as top 10, left 20, bottom 110, right 220, so the signal gives a width of 220 - 20 =
    // 200 and a height of 110 - 10 = 100.
    const agora::rtc::Rect rect { 10, 20, 110, 220 };
    QCOMPARE(sdk->startScreenCapture(&window, &rect), 0);
    const QJsonObject capture = RtcTestHooks::parameter(engine, QStringLiteral("che.video.start_screen_capture")).toObject();
    // The window id reaches the JSON as a number, so it is compared as a double of its uint value.
    QCOMPARE(capture.value(QStringLiteral("id")).toDouble(), double(uint(window.winId())));
    QCOMPARE(capture.value(QStringLiteral("top")).toInt(), 10);
    QCOMPARE(capture.value(QStringLiteral("right")).toInt(), 220);
    QCOMPARE(started.takeFirst().first().toSize(), QSize(200, 100));
    // With no rectangle the whole 320 by 200 window is captured.
    QCOMPARE(sdk->startScreenCapture(&window, nullptr), 0);
    QCOMPARE(started.takeFirst().first().toSize(), QSize(320, 200));

    QCOMPARE(sdk->stopScreenCapture(), 0);
    // Stopping sets the stop parameter and emits one stop signal.
    QCOMPARE(RtcTestHooks::parameter(engine, QStringLiteral("che.video.stop_screen_capture")), QJsonValue(true));
    QCOMPARE(stopped.count(), 1);
}

void TestVideoSDK::screenCaptureOfAWidgetReadsItsPartOfTheWindow()
{
    SdkPtr sdk = initialisedSdk();
    agora::rtc::IRtcEngine *engine = sdk->getRtcEngine();
    QSignalSpy started(sdk.get(), &VideoSDK::signal_startScreenCapture);

    // A red window with a green player inside it, away from its corner.
    QWidget window;
    window.setGeometry(0, 0, 400, 300);
    window.setStyleSheet(QStringLiteral("background: red"));
    QWidget player(&window);
    player.setGeometry(30, 40, 200, 100);
    player.setStyleSheet(QStringLiteral("background: #00ff00"));
    // Needed so that the plain widgets paint their style-sheet backgrounds; the pixel check below
    // reads the colour.
    player.setAttribute(Qt::WA_StyledBackground);
    window.setAttribute(Qt::WA_StyledBackground);
    window.show();
    // The window must be on screen for its id and for the player's place in it to be real.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto capture = [engine] {
        return RtcTestHooks::parameter(engine, QStringLiteral("che.video.start_screen_capture")).toObject();
    };
    auto area = [](int top, int left, int bottom, int right) {
        return QJsonObject({ { QStringLiteral("top"), top }, { QStringLiteral("left"), left },
                             { QStringLiteral("bottom"), bottom }, { QStringLiteral("right"), right } });
    };
    // Strips the id and rate so that only the area is compared.
    auto areaOf = [](QJsonObject object) {
        object.remove(QStringLiteral("id"));
        object.remove(QStringLiteral("captureFreq"));
        return object;
    };
    const double windowId = double(uint(window.winId()));

    // The player is read as its part of the window, all of it or a part.
    QCOMPARE(sdk->startScreenCapture(&player, nullptr), 0);
    QCOMPARE(capture().value(QStringLiteral("id")).toDouble(), windowId);
    // The player at (30, 40), sized 200 by 100, gives top 40, left 30, bottom 140, right 230 in
    // the window.
    QCOMPARE(areaOf(capture()), area(40, 30, 140, 230));
    QCOMPARE(started.takeFirst().first().toSize(), QSize(200, 100));
    const agora::rtc::Rect part { 10, 20, 60, 120 };
    // Part {10, 20, 60, 120} of the player moves by the player's offset: top 40+10=50, left
    // 30+20=50, bottom 40+60=100, right 30+120=150, a size of 100 by 50.
    QCOMPARE(sdk->startScreenCapture(&player, &part), 0);
    QCOMPARE(capture().value(QStringLiteral("id")).toDouble(), windowId);
    QCOMPARE(areaOf(capture()), area(50, 50, 100, 150));
    QCOMPARE(started.takeFirst().first().toSize(), QSize(100, 50));
    // A widget that is a window is read whole; anything else is refused.
    QCOMPARE(sdk->startScreenCapture(&window, nullptr), 0);
    // A whole window carries no area keys, only its id and rate.
    QCOMPARE(capture(), QJsonObject({ { QStringLiteral("id"), windowId }, { QStringLiteral("captureFreq"), 30 } }));
    QCOMPARE(started.takeFirst().first().toSize(), QSize(400, 300));
    QObject notAWindow;
    // A plain QObject is neither a widget nor a window: the call fails with the negated code and
    // no signal.
    QCOMPARE(sdk->startScreenCapture(&notAWindow, nullptr), -agora::rtc::ERR_INVALID_ARGUMENT);
    QCOMPARE(started.count(), 0);

    // What the engine captures is the player's picture.
    WidgetVideo view;
    view.resize(160, 90);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The local video is shown in this view while the preview runs.
    QVERIFY(sdk->setupLocalVideo(&view, 0));
    QCOMPARE(engine->startPreview(), 0);
    QCOMPARE(sdk->startScreenCapture(&player, nullptr), 0);
    // The view's centre, (80, 45) of 160 by 90, turns green once the player's picture is captured,
    // not the red window around it.
    QTRY_COMPARE(view.grab().toImage().pixelColor(80, 45), QColor(0, 255, 0));
    QCOMPARE(engine->stopPreview(), 0);
    // A null view unbinds the local video before the widgets go.
    QVERIFY(sdk->setupLocalVideo(nullptr, 0));
}

void TestVideoSDK::logFileIsRenewedAndCopiedForUpload()
{
    SdkPtr sdk = initialisedSdk();
    const QString first = sdk->agoraLogFilePath();
    // Waits until the clock has moved on by at least a millisecond, so the new name, which carries
    // milliseconds, differs from the first.
    const qint64 startedAt = QDateTime::currentMSecsSinceEpoch();
    QTRY_VERIFY(QDateTime::currentMSecsSinceEpoch() > startedAt);
    // With no argument, a new file is made and the engine is told its path.
    QCOMPARE(sdk->setAgoraLogFilePath(), 0);
    const QString second = sdk->agoraLogFilePath();
    QVERIFY(first != second);
    QCOMPARE(RtcTestHooks::parameter(sdk->getRtcEngine(), QStringLiteral("rtc.log_file")).toString(), second);

    // The copy goes beside the log with a prefix on its name.
    const QString copy = QDir(getLogDir()).filePath(QStringLiteral("velmo_") + QFileInfo(second).fileName());
    sdk->renameAgoraLogFileForUploading();
    QVERIFY(logged(QStringLiteral("I agoraLogFilePath:%1, newLogFilePath:%2").arg(second, copy)));
    QVERIFY(logged(QStringLiteral("I rename ret:1")));
    QVERIFY(QFile::exists(copy));
    // The log is copied, not moved: both files exist.
    QVERIFY(QFile::exists(second));
    // An existing copy is not overwritten.
    sdk->renameAgoraLogFileForUploading();
    QVERIFY(logged(QStringLiteral("I rename ret:0")));
}

void TestVideoSDK::destructionStopsTheEngineFirst()
{
    RtcPeerProcess teacher(m_broker.port(), 30001, 0, AgoraIMSdk::getAppId());
    QVERIFY(teacher.start());
    // The peer joins first, so it can report the SDK's arrival and departure.
    const int teacherStream = teacher.joinWithStream(QStringLiteral("class-13"));
    QVERIFY(teacherStream > 0);

    // A VideoSDK itself: a subclass's part would go before the engine stops.
    auto sdk = std::make_unique<VideoSDK>();
    sdk->init();
    // The signals are watched only to see stream traffic arrive.
    auto engine = std::make_unique<EngineSignals>(sdk.get());
    QVERIFY(sdk->joinChannel(QStringLiteral("class-13"), nullptr, 20001, QString()));
    // The peer has seen 20001 join before it starts sending.
    QVERIFY(!teacher.take(QStringLiteral("user-joined 20001")).isEmpty());
    // The peer sends 500 messages with the prefix busy- on its stream.
    teacher.command(QStringLiteral("sendmany %1 500 busy-").arg(teacherStream));
    QTRY_VERIFY_WITH_TIMEOUT(engine->count(QStringLiteral("stream ")) > 0, 10000);

    // Gone while messages keep coming: the engine stops first, leaves the
    // channel and calls nothing on the dying object.
    sdk.reset();
    // The peer sees a leave, with reason 0, not a lost connection.
    QCOMPARE(teacher.take(QStringLiteral("user-offline")), QStringLiteral("user-offline 20001 0"));
    // The peer's batch of sends ends with result 0.
    QCOMPARE(teacher.take(QStringLiteral("sendmany-result")), QStringLiteral("sendmany-result 0"));
}

void TestVideoSDK::libraryLoadedInTheBackgroundCallsBackOnTheContextThread_data()
{
    // The context is on the GUI thread or on the worker, and may be deleted before the call is
    // handed on.
    QTest::addColumn<bool>("contextOnWorker");
    QTest::addColumn<bool>("contextGone");
    QTest::newRow("context on the application's thread") << false << false;
    QTest::newRow("context on a thread of its own") << true << false;
    QTest::newRow("context gone before the call is handed on") << true << true;
}

// The call after the load runs on the context's thread, from its event
// loop, and not at all once the context is gone.
void TestVideoSDK::libraryLoadedInTheBackgroundCallsBackOnTheContextThread()
{
    QFETCH(bool, contextOnWorker);
    QFETCH(bool, contextGone);
    QThread worker;
    worker.start();
    // The worker is stopped at scope exit, after deleteContext has already run, so an object
    // living on it can still be deleted there.
    const auto stop = qScopeGuard([&worker] {
        worker.quit();
        worker.wait();
    });
    // Deleted by hand through deleteContext, which also clears the pointer.
    auto *context = new QObject;
    if (contextOnWorker)
        context->moveToThread(&worker);
    // An object on the worker is deleted on that thread, and the GUI thread blocks until it is
    // gone.
    const auto deleteContext = [&context] {
        if (context && context->thread() != QThread::currentThread())
            QMetaObject::invokeMethod(context, [context] { delete context; }, Qt::BlockingQueuedConnection);
        else
            delete context;
        context = nullptr;
    };
    // Atomic, since the call may run on the worker while the GUI thread polls it.
    std::atomic<QThread *> ranOn { nullptr };
    // The load runs in the background; the call must reach the context's thread.
    RtcEngineLibrary::loadInBackground(context, [&ranOn] { ranOn = QThread::currentThread(); });
    if (contextGone) {
        // The application's thread hands the call on from its event loop
        // only, which has not run yet; a marker posted after the load went
        // through both threads' queues when it comes back.
        deleteContext();
        QTRY_VERIFY_WITH_TIMEOUT(RtcEngineLibrary::isLoaded(), 60000);
        std::atomic<bool> marker { false };
        // Waits for the global pool's tasks to end before the marker is posted.
        QThreadPool::globalInstance()->waitForDone();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&marker] { marker = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(marker);
        // The context was gone, so the call never ran.
        QCOMPARE(ranOn.load(), nullptr);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(ranOn.load() != nullptr, 60000);
    // The call ran on the thread the context lives on.
    QCOMPARE(ranOn.load(), contextOnWorker ? &worker : QThread::currentThread());
    deleteContext();
}

// Builds the test's main function for this class.
LESSONRY_TEST_MAIN(TestVideoSDK)
#include "tst_videosdk.moc"
