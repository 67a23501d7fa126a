/*
 * Checks the program's shared state: the AppContext settings and class data, the restart flags,
 * the current-user singletons, the SignalQueueMgr signal bus, and the MQTT, upgrade-prompt and
 * resource-download managers. Each slot builds its object or fetches a singleton, drives it
 * through setters or calls, and compares what the getters, spies and logged messages show.
 * Data-driven slots pair a `_data` table with the test that reads each row through QFETCH.
 * Singletons keep their state from slot to slot, so the user set in one slot stays for the slots
 * after it, and cleanupTestCase releases them at the end.
 */
#include "biz/im/mqtt/mqttimsdk.h"
#include "mgr/appcontext.h"
#include "mgr/apprestart.h"
#include "mgr/globalcurrentuser.h"
#include "mgr/globaldatamgr.h"
#include "mgr/logeventmgr.h"
#include "mgr/signalqueuemgr.h"
#include "mgr/singleton.h"
#include "mgr/studentcurrentuser.h"
#include "mgr/teachercurrentuser.h"
#include "mgr/teacherdownloadresourcemgr.h"
#include "mgr/upgrademgr.h"
#include "widget/upgradedialogs.h"
#include "widget/classwidget.h"
#include "testmain.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <functional>

// Registering std::function as a metatype lets each row of the bus table carry a callable that
// QFETCH can hand back.
Q_DECLARE_METATYPE(std::function<void()>)

class TestAppState : public QObject
{
    Q_OBJECT

private slots:
    void freshContext();
    void configurationTexts_data();
    void configurationTexts();
    void resetKeepsConfiguration();

    void restartState();
    void uidFollowsStudentRoleOnly();
    void eventPathOfStudent();

    void busEmitsAndLogs_data();
    void busEmitsAndLogs();
    void busPassesArguments();

    void classPageRegistersItself();
    void mqttClientIdByRole();
    void upgradePromptWidget();
    void newResourceDownloadAbortsRunningOne();
    void cleanupTestCase();
};

// A context built without any configuration must already give these defaults: a 15-second download
// timeout, no proxy, mixing on, not in class and a zero server offset.
void TestAppState::freshContext()
{
    AppContext context;
    QCOMPARE(context.getDownloadTimeout(), 15);
    QCOMPARE(context.getProxyServer(), QString());
    QVERIFY(context.isAudioMixingEnabled());
    QVERIFY(!context.isInClass());
    QCOMPARE(context.getServerTimeOffset(), qint64(0));
}

// The server sends texts; the getters read them as numbers.
void TestAppState::configurationTexts_data()
{
    // The two texts go into AppConfigData, and the last two columns are what the numeric getters
    // must make of them.
    QTest::addColumn<QString>("stagnateTimeout");
    QTest::addColumn<QString>("audioMixing");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("mixing");
    // Empty texts fall back to 15 seconds and mixing on, but "abc" gives 0 seconds rather than the
    // default, and mixing is off for both "0" and "on" while "1" and "2" both turn it on.
    QTest::newRow("both empty") << "" << "" << 15 << true;
    QTest::newRow("30, mixing 0") << "30" << "0" << 30 << false;
    QTest::newRow("not numbers") << "abc" << "on" << 0 << false;
    QTest::newRow("mixing 1") << "15" << "1" << 15 << true;
    QTest::newRow("mixing 2") << "15" << "2" << 15 << true;
}

void TestAppState::configurationTexts()
{
    QFETCH(QString, stagnateTimeout);
    QFETCH(QString, audioMixing);
    QFETCH(int, seconds);
    QFETCH(bool, mixing);
    AppContext context;
    AppConfigData config;
    config.materialStagnateTimeout = stagnateTimeout;
    config.videoPlayAudiomixing = audioMixing;
    context.setAppConfig(config);
    QCOMPARE(context.getDownloadTimeout(), seconds);
    QCOMPARE(context.isAudioMixingEnabled(), mixing);
}

// Class data and configuration live in the same context, and the reset must clear only the class
// data.
void TestAppState::resetKeepsConfiguration()
{
    AppContext context;
    AppConfigData config;
    config.materialStagnateTimeout = QStringLiteral("30");
    config.materialProxyServer = QStringLiteral("http://127.0.0.1:3128/");
    config.videoPlayAudiomixing = QStringLiteral("0");
    context.setAppConfig(config);
    context.setClassId(QStringLiteral("4711"));
    context.setClassBeginTime(1510700000u);
    context.setClassLength(1500);
    context.setServerTimeOffset(-2500);
    context.setInClass(true);

    // After this call the class id, begin time, length, offset and in-class flag read as empty or
    // zero, while the values from setAppConfig survive, so the mixing text "0" still gives false.
    context.resetClassInfo();
    QVERIFY(!context.isInClass());
    QCOMPARE(context.getClassId(), QString());
    QCOMPARE(context.getClassBeginTime(), 0u);
    QCOMPARE(context.getClassLength(), 0);
    QCOMPARE(context.getServerTimeOffset(), qint64(0));
    QCOMPARE(context.getAppConfig().materialStagnateTimeout, QStringLiteral("30"));
    QCOMPARE(context.getProxyServer(), QStringLiteral("http://127.0.0.1:3128/"));
    QVERIFY(!context.isAudioMixingEnabled());
}

void TestAppState::restartState()
{
    AppRestart restart;
    QVERIFY(!restart.isAppRestart());
    // ignoreMessage must be registered before the call that logs, and the text must match exactly,
    // with true printed as 1.
    QTest::ignoreMessage(QtInfoMsg, "setAppRestart, value:1");
    restart.setAppRestart(true);
    QTest::ignoreMessage(QtInfoMsg, "setCurClassId, classId:4711");
    restart.setCurClassId(QStringLiteral("4711"));
    QVERIFY(restart.isAppRestart());
    QCOMPARE(restart.getCurClassId(), QStringLiteral("4711"));
}

// Both a student and a teacher user are set, yet getUid must return the student's "s-1", never the
// teacher's "t-1".
void TestAppState::uidFollowsStudentRoleOnly()
{
    StudentLoginDataEntity student;
    student.id = QStringLiteral("s-1");
    student.avatar = QStringLiteral("http://127.0.0.1/a.png");
    student.sdk_type = 2;
    Singleton<StudentCurrentUser>::instance()->setUserInfo(student);
    TeacherLoginDataEntity teacher;
    teacher.id = QStringLiteral("t-1");
    Singleton<TeacherCurrentUser>::instance()->setUserInfo(teacher);

    QCOMPARE(Singleton<GlobalCurrentUser>::instance()->getUid(), QStringLiteral("s-1"));
    QCOMPARE(Singleton<StudentCurrentUser>::instance()->getAvatarUrl(), student.avatar);
    QCOMPARE(Singleton<StudentCurrentUser>::instance()->getUserInfo().sdk_type, 2);
}

void TestAppState::eventPathOfStudent()
{
    // The expected path is a fixed string, so it fails as soon as the platform, role or version
    // that go into it change.
    QCOMPARE(LogEventMgr::instance()->eventPath(), QStringLiteral("win/student/1.1.5.1/event"));
}

void TestAppState::busEmitsAndLogs_data()
{
    // Each row holds a lambda that calls one bus method, the SIGNAL() string of the one signal
    // that call must emit, and the info message it must log.
    QTest::addColumn<std::function<void()>>("emitter");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QString>("logText");
    SignalQueueMgr *bus = SignalQueueMgr::instance();
    // The lambdas capture the bus pointer, which stays valid because the bus is a process-wide
    // instance.
    auto row = [](const char *name, std::function<void()> emitter, const char *signal, const char *logText) {
        QTest::newRow(name) << emitter << QByteArray(signal) << QString::fromLatin1(logText);
    };
    row("video player start", [bus] { bus->signalVideoPlayerStart(); }, SIGNAL(signal_videoplayer_start()), "signalVideoPlayerStart");
    row("audio list closed", [bus] { bus->signalAudioListWidgetClosed(); }, SIGNAL(signal_audio_list_widget_closed()), "signalAudioListWidgetClosed");
    row("class widget closed", [bus] { bus->signalClassWidgetClosed(); }, SIGNAL(signal_class_widget_closed()), "signalClassWidgetClosed");
    row("class widget opened", [bus] { bus->signalClassWidgetOpened(); }, SIGNAL(signal_class_widget_opened()), "signalClassWidgetOpened");
    row("classroom close", [bus] { bus->signalClassroomClose(); }, SIGNAL(signal_classroom_close()), "signalClassroomClose");
    row("classroom open", [bus] { bus->signalClassroomOpen(); }, SIGNAL(signal_classroom_open()), "signalClassroomOpen");
    row("screen sharing", [bus] { bus->signalScreenSharingStart(); }, SIGNAL(signal_screen_sharing_start()), "signalScreenSharingStart");
    row("audio play", [bus] { bus->signalAudioPlay(); }, SIGNAL(signal_audio_play()), "signalAudioPlay");
    row("login ok", [bus] { bus->signalOnLoginOk(); }, SIGNAL(signal_on_login_ok()), "signalOnLoginOk");
    row("student video", [bus] { bus->signalStudentVideoPlay(); }, SIGNAL(signal_student_video_play()), "signalStudentVideoPlay");
    // For methods with an argument, the logged text carries the value too, as in mode:1 and
    // bPlaying:0 (false is printed as 0).
    row("switch mode", [bus] { bus->signalSwitchMode(1); }, SIGNAL(signal_switchClassMode(int)), "signalSwitchMode, mode:1");
    row("playing video off", [bus] { bus->signalplayingVideo(false); }, SIGNAL(signal_playingVideo(bool)), "signalplayingVideo, bPlaying:0");
    row("re-enter", [bus] { bus->signalReEnterClassroom(); }, SIGNAL(signal_classroom_reEnter()), "signalReEnterClassroom");
    row("logout to re-enter", [bus] { bus->signalLogoutMqttToReEnterClassroom(); }, SIGNAL(signal_logoutMqttToReEnterClassroom()), "signalLogoutMqttToReEnterClassroom");
}

void TestAppState::busEmitsAndLogs()
{
    QFETCH(std::function<void()>, emitter);
    QFETCH(QByteArray, signal);
    QFETCH(QString, logText);
    SignalQueueMgr *bus = SignalQueueMgr::instance();
    // Every signal of the bus, so a wrong emission shows up as well.
    QList<QSignalSpy *> spies;
    // Starting at methodOffset skips the signals inherited from base classes, such as QObject's
    // destroyed, so only the bus's own signals get a spy.
    const QMetaObject *meta = bus->metaObject();
    QSignalSpy *wanted = nullptr;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Signal)
            continue;
        // SIGNAL() puts "2" before the signature, so the same prefix lets the spy take the string
        // form and lets it match the table's column.
        auto *spy = new QSignalSpy(bus, QByteArray("2" + method.methodSignature()).constData());
        if (QByteArray("2" + method.methodSignature()) == signal)
            wanted = spy;
        spies << spy;
    }
    // A null pointer here means the table's signal string matches no signal of the bus.
    QVERIFY(wanted);
    // The bus declares 16 signals, two more than the table has rows, so adding or removing a
    // signal means changing this count.
    QCOMPARE(spies.size(), 16);
    QTest::ignoreMessage(QtInfoMsg, logText.toUtf8().constData());
    emitter();
    for (QSignalSpy *spy : spies)
        QCOMPARE(spy->count(), spy == wanted ? 1 : 0);
    qDeleteAll(spies);
}

void TestAppState::busPassesArguments()
{
    SignalQueueMgr *bus = SignalQueueMgr::instance();
    // value(0) returns an empty list when nothing was emitted, so a missing emission shows up as 0
    // or false instead of an out-of-range access.
    QSignalSpy mode(bus, &SignalQueueMgr::signal_switchClassMode);
    QSignalSpy playing(bus, &SignalQueueMgr::signal_playingVideo);
    QSignalSpy key(bus, &SignalQueueMgr::signal_keyEvent);
    bus->signalSwitchMode(1);
    bus->signalplayingVideo(true);
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    bus->signalKeyEvent(&event);
    QCOMPARE(mode.value(0).value(0).toInt(), 1);
    QCOMPARE(playing.value(0).value(0).toBool(), true);
    QCOMPARE(key.count(), 1);
}

// Constructing a ClassWidget must emit signal_class_widget_opened once and make the page the
// current class widget in GlobalDataMgr.
void TestAppState::classPageRegistersItself()
{
    GlobalDataMgr *data = Singleton<GlobalDataMgr>::instance();
    QSignalSpy opened(SignalQueueMgr::instance(), &SignalQueueMgr::signal_class_widget_opened);
    auto *page = new ClassWidget();
    QCOMPARE(opened.count(), 1);
    QCOMPARE(data->getCurrentClassWidget(), page);
    QSignalSpy reEnter(SignalQueueMgr::instance(), &SignalQueueMgr::signal_classroom_reEnter);
    // While the page exists, the logout-to-re-enter call must lead to exactly one
    // signal_classroom_reEnter.
    SignalQueueMgr::instance()->signalLogoutMqttToReEnterClassroom();
    QCOMPARE(reEnter.count(), 1);
    delete page;
    // No dangling pointer once the page is gone.
    QCOMPARE(data->getCurrentClassWidget(), nullptr);
}

void TestAppState::mqttClientIdByRole()
{
    MqttImSdk *mqtt = MqttImSdk::instance();
    // With the id "42", the client id is built from the student role and that id, giving
    // "client_student_42".
    mqtt->init(QStringLiteral("42"));
    QVERIFY(mqtt->hasClient());
    QCOMPARE(mqtt->clientId(), QStringLiteral("client_student_42"));
    QTest::ignoreMessage(QtInfoMsg, "destory mqtt client!");
    mqtt->destory();
    QVERIFY(!mqtt->hasClient());
}

void TestAppState::upgradePromptWidget()
{
    UpgradeMgr upgrade;
    // A UI is set first, before any prompt widget is handed to the manager.
    upgrade.setUi(std::make_unique<UpgradeDialogs>());
    QWidget course;
    QWidget other;
    upgrade.setPromptWidget(&course);
    // Clearing with a widget other than the current one logs a critical message and keeps the
    // current one; only the same widget clears it.
    QTest::ignoreMessage(QtCriticalMsg, "diffrent prompt widget");
    upgrade.clearPromptWidget(&other);
    QCOMPARE(upgrade.promptWidget(), &course);
    upgrade.clearPromptWidget(&course);
    QCOMPARE(upgrade.promptWidget(), nullptr);

    // A window that goes away without clearing itself leaves nothing behind.
    {
        // The widget is destroyed at the end of this scope without calling clearPromptWidget, and
        // the getter must still return null afterwards.
        QWidget gone;
        upgrade.setPromptWidget(&gone);
    }
    QCOMPARE(upgrade.promptWidget(), nullptr);
}

void TestAppState::newResourceDownloadAbortsRunningOne()
{
    // abort() with nothing running must emit nothing, so the count stays at 0.
    DownloadResourceMgr downloads;
    QSignalSpy aborted(&downloads, &DownloadResourceMgr::signal_abort);
    downloads.abort();
    QCOMPARE(aborted.count(), 0);

    // Each download is given a list of (URL, folder) pairs; starting "r2" while "r1" runs aborts
    // "r1" and emits its id, even though r2's list is empty.
    downloads.download(QStringLiteral("r1"), {{QStringLiteral("http://127.0.0.1/a.mp3"), QStringLiteral("/tmp")}});
    QCOMPARE(downloads.currentResourceId(), QStringLiteral("r1"));
    downloads.download(QStringLiteral("r2"), {});
    QCOMPARE(aborted.count(), 1);
    QCOMPARE(aborted.at(0).at(0).toString(), QStringLiteral("r1"));
    QCOMPARE(downloads.currentResourceId(), QStringLiteral("r2"));

    // An explicit abort emits the current id, which brings the count to 2, and leaves no current
    // resource.
    QTest::ignoreMessage(QtInfoMsg, "resourcedownload:abort download resourceid:r2");
    downloads.abort();
    QCOMPARE(aborted.count(), 2);
    QCOMPARE(downloads.currentResourceId(), QString());
}

void TestAppState::cleanupTestCase()
{
    // As the program ends (see main()): the managers go while the toolkit's
    // globals are still there; left to the process's exit they would go
    // after them (an HTTP manager's network thread then is never wound up).
    releaseSingletons();
}

LESSONRY_TEST_MAIN(TestAppState)

#include "tst_appstate.moc"
