/*
 * Tests the student build's start-up: each slot runs StudentApplication::start with a made-up
 * argv, then inspects the visible login window, the singletons, the log file and the action log.
 * Two helpers read a file whole and find the visible baseloginwidget among the top-level windows.
 * cleanup closes what a start left open and resets the restart, supervision, notice-handler and
 * servers-file state, which otherwise would carry over into the next start. The servers-file test
 * points the start at a chosen file through LESSONRY_SERVERS_INI and captures the notice with
 * LoginActions' handler instead of showing it.
 */
#include "actionlogreader.h"
#include "biz/httpapi/mockhttpresponsemgr.h"
#include "biz/httpapi/studentapis.h"
#include "biz/im/agora/rtcenginelibrary.h"
#include "biz/im/agora/videosdk.h"
#include "mgr/appmainloop.h"
#include "mgr/apprestart.h"
#include "mgr/globaldatamgr.h"
#include "mgr/logeventmgr.h"
#include "mgr/logmgr.h"
#include "mgr/message/sendandreceivemsg.h"
#include "mgr/signalqueuemgr.h"
#include "mgr/singleton.h"
#include "mgr/studentapplication.h"
#include "mgr/studentcurrentuser.h"
#include "testmain.h"
#include "utility/actionlog.h"
#include "utility/globalconstants.h"
#include "widget/baseloginwidget.h"
#include "widget/loginactions.h"
#include "widget/supervisionclass.h"

#include "testenvironment.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {

// A file that cannot be opened gives an empty string, so later contains() checks fail instead of
// erroring; the content is decoded as UTF-8.
QString readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Hidden login windows are skipped; the function returns the first visible one, or null when none
// is shown.
baseloginwidget *shownLoginWidget()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *login = qobject_cast<baseloginwidget *>(window)) {
            if (login->isVisible())
                return login;
        }
    }
    return nullptr;
}

} // namespace

class TestBaseApplication : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    // First: no start before it has loaded the RTC engine's library.
    void servicesStartInOrderAndStartIsRecorded();
    void startArgument_data();
    void startArgument();
    void unusableServerSettingsAreShownAtStart_data();
    void unusableServerSettingsAreShownAtStart();
};

// Qt Test runs this after every slot, so each start sees no restart class, no supervision data, an
// empty notice handler and the default servers file.
void TestBaseApplication::cleanup()
{
    AppMainLoop::closeRemainingWindows();
    AppRestart *restart = Singleton<AppRestart>::instance();
    restart->setAppRestart(false);
    restart->setCurClassId(QString());
    SupervisionClass::setSupervisionClassFlag(false);
    SupervisionClass::setSupervisionToken(QString());
    SupervisionClass::setSupervisionClassId(QString());
    LoginActions::setNoticeHandler({});
    TestEnvironment::restoreDefaultServersIni();
}

void TestBaseApplication::startArgument_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("autoLogin");
    QTest::addColumn<bool>("restart");
    QTest::addColumn<QString>("restartClassId");
    QTest::addColumn<bool>("supervision");
    QTest::addColumn<QString>("supervisionClassId");
    // "AppRestart:" sets the restart flag and takes the rest of the text as the class id, even
    // when it is empty; the marker must match case exactly; the supervision link sets the flag and
    // the classId from its query and turns auto-login off; any other argument only leaves
    // auto-login on.
    QTest::newRow("no argument") << QString() << true << false << "" << false << "";
    QTest::newRow("restart into class") << "AppRestart:4711" << true << true << "4711" << false << "";
    QTest::newRow("restart without class") << "AppRestart:" << true << true << "" << false << "";
    QTest::newRow("supervision")
        << "velmo://supervisionClass/?token=abc&classId=42" << false << false << "" << true << "42";
    QTest::newRow("marker is case-sensitive") << "apprestart:4711" << true << false << "" << false << "";
    QTest::newRow("unknown argument") << "--something" << true << false << "" << false << "";
}

void TestBaseApplication::startArgument()
{
    QFETCH(QString, argument);
    QFETCH(bool, autoLogin);
    QFETCH(bool, restart);
    QFETCH(QString, restartClassId);
    QFETCH(bool, supervision);
    QFETCH(QString, supervisionClassId);

    // The QByteArrays own the argv texts until the function ends, and argv ends in null like a
    // real one; a null argument passes only the program name, with argc 1.
    QByteArray program("lessonry-student");
    QByteArray first = argument.toLocal8Bit();
    char *argv[] = {program.data(), first.data(), nullptr};
    const int argc = argument.isNull() ? 1 : 2;

    StudentApplication application;
    application.start(argc, argv);

    baseloginwidget *login = shownLoginWidget();
    QVERIFY(login);
    // The login window must delete itself when closed, so closing the remaining windows also frees
    // it.
    QVERIFY(login->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(login->shouldAutoLogin(), autoLogin);
    AppRestart *appRestart = Singleton<AppRestart>::instance();
    QCOMPARE(appRestart->isAppRestart(), restart);
    QCOMPARE(appRestart->getCurClassId(), restartClassId);
    QCOMPARE(SupervisionClass::getSupervisionClassFlag(), supervision);
    QCOMPARE(SupervisionClass::getSupervisionClassId(), supervisionClassId);

    // Flushing first puts buffered lines into the file; the start logs the argument count, and
    // logs argv1 only when a second argument exists.
    Singleton<LogMgr>::instance()->flush();
    const QString log = readAll(Singleton<LogMgr>::instance()->logFilePath());
    QVERIFY(log.contains(QStringLiteral("<supervision> argc count:%1").arg(argc)));
    QCOMPARE(log.contains(QLatin1String("<supervision> argv1:")), argc == 2);
}

void TestBaseApplication::servicesStartInOrderAndStartIsRecorded()
{
    QByteArray program("lessonry-student");
    char *argv[] = {program.data(), nullptr};
    StudentApplication application;
    application.start(1, argv);

    LogMgr *logMgr = Singleton<LogMgr>::instance();
    logMgr->flush();
    // The RTC engine, its library and the media libraries under it are not
    // on the way to the login window, nor loaded while it shows.
    const auto engineStarted = [logMgr] {
        logMgr->flush();
        return readAll(logMgr->logFilePath()).contains(QLatin1String("VideoSDK::initVideoEngine:"));
    };
    QWidget *login = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (qobject_cast<baseloginwidget *>(window) && window->isVisible())
            login = window;
    }
    QVERIFY(login);
    // After the window is exposed, processEvents runs the work the start queued, so an engine
    // start deferred to the event loop would show up here.
    QVERIFY(QTest::qWaitForWindowExposed(login));
    QCoreApplication::processEvents();
    QVERIFY(!engineStarted());
    QVERIFY(!RtcEngineLibrary::isLoaded());
    QVERIFY(!Singleton<VideoSDK>::instance()->getRtcEngine());
    // Nor when the window goes without a sign-in (the user quits there).
    login->hide();
    QCoreApplication::processEvents();
    QVERIFY(!Singleton<VideoSDK>::instance()->getRtcEngine());
    QVERIFY(!RtcEngineLibrary::isLoaded());
    // The logs as the start left them (read before the sign-in, which
    // sends them off and starts new ones).
    logMgr->flush();
    const QString log = readAll(logMgr->logFilePath());
    QString actionPath = logMgr->logFilePath();
    // The action log sits next to the main log, with ".log" at the end replaced by ".action.log".
    actionPath.replace(QRegularExpression(QStringLiteral("\\.log$")), QStringLiteral(".action.log"));
    const QStringList records = ActionLogReader::text(actionPath).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Signing in starts the engine: its library opened on a worker, the
    // engine made after the sign-in's turn. What waits for it (the course
    // window) comes after it is made.
    Singleton<SignalQueueMgr>::instance()->signalOnLoginOk();
    // The login signal must not create the engine by itself; the engine comes later.
    QVERIFY(!Singleton<VideoSDK>::instance()->getRtcEngine());
    bool followed = false;
    bool engineThen = false;
    // The callback is registered after the sign-in and must not run at once; QTRY_VERIFY spins the
    // event loop until it runs or the timeout passes, and engineThen records whether the engine
    // existed by then.
    Singleton<VideoSDK>::instance()->whenInitialised(this, [&] {
        followed = true;
        engineThen = Singleton<VideoSDK>::instance()->getRtcEngine() != nullptr;
    });
    QVERIFY(!followed);
    QTRY_VERIFY(followed);
    QVERIFY(engineThen);
    QVERIFY(RtcEngineLibrary::isLoaded());
    QVERIFY(engineStarted());
    const QStringList order = {"FrozenDetectorUtil::begin:", "MiniDumpMgr::init:", "AgoraIMSdk::init:",
                               "UpgradeMgr::init:", "argc count:"};
    // Each search starts where the previous marker was found, so a marker logged before the one
    // listed ahead of it is not found, and the check fails naming that marker.
    int at = 0;
    for (const QString &marker : order) {
        const int found = log.indexOf(marker, at);
        QVERIFY2(found >= 0, qPrintable(marker));
        at = found;
    }

    // Services with an empty hook show only in being there; the canned
    // responses are off in this build, so their manager is never made.
    QVERIFY(Singleton<LogEventMgr>::isCreated());
    QVERIFY(Singleton<SendAndReceiveMsg>::isCreated());
    QVERIFY(Singleton<GlobalDataMgr>::isCreated());
    QVERIFY(Singleton<StudentApis>::isCreated());
    QVERIFY(Singleton<StudentCurrentUser>::isCreated());
    QVERIFY(!Singleton<MockHttpResponseMgr>::isCreated());

    QVERIFY(!records.isEmpty());
    // An action record is comma-separated: field 0 is the level, field 4 the event name and field
    // 5 the application class in braces.
    const QStringList fields = records.last().split(QLatin1Char(','));
    QCOMPARE(fields.value(0), QStringLiteral("normal"));
    QCOMPARE(fields.value(4), QStringLiteral("app_start"));
    QCOMPARE(fields.value(5), QStringLiteral("{StudentApplication}"));
}

namespace {

// A complete file on the test's dead address, without the lines of the
// given keys.
QString fileWithout(const QStringList &keys)
{
    // %1 is the test's dead base URL and %2 its dead port; the template is split into lines so
    // that whole entries can be dropped.
    QStringList lines = QStringLiteral("[api]\nmain=%1\nus=%1\neurope=%1\nsingapore=%1\ndevelopment=%1\n"
                                       "[web]\nsite=%1\n"
                                       "[mqtt]\nproduction_host=127.0.0.1\nproduction_port=%2\n"
                                       "development_host=127.0.0.1\ndevelopment_port=%2\n")
                            .arg(TestEnvironment::deadBaseUrl())
                            .arg(TestEnvironment::deadPort())
                            .split(QLatin1Char('\n'));
    for (const QString &key : keys) {
        // Only lines starting with the key plus "=" go, so the key "development" removes
        // "development=…" but keeps "development_host=…".
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [&key](const QString &line) { return line.startsWith(key + QLatin1Char('=')); }),
                    lines.end());
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

void TestBaseApplication::unusableServerSettingsAreShownAtStart_data()
{
    QTest::addColumn<QString>("file"); // in a fresh folder; empty: the test's own complete file
    QTest::addColumn<QString>("content"); // written unless null
    QTest::addColumn<QString>("notice"); // start of the notice; empty: none shown
    QTest::addColumn<QStringList>("lines"); // lines of the notice (%1: the file)

    // The student client speaks Chinese, the notice too.
    const QString signInFails = QStringLiteral("服务器设置无法使用，修复之前无法登录和上课。");
    const QString someFail = QStringLiteral("可以登录，但部分服务器设置缺失或有误。修复之前：");
    // A missing or unreadable file, or no main API host, blocks signing in; a missing site, line
    // host or broker port gives the partial notice; development-only keys are not needed in this
    // build.
    QTest::newRow("complete file") << QString() << QString() << QString() << QStringList();
    QTest::newRow("missing file") << "absent.ini" << QString() << signInFails
                                  << QStringList{QStringLiteral("服务器设置文件“%1”不存在。")};
    // "." cleans to the temporary folder itself, a path that exists but cannot be read as a file.
    QTest::newRow("folder instead of a file") << "." << QString() << signInFails
                                              << QStringList{QStringLiteral("无法读取服务器设置文件“%1”。")};
    QTest::newRow("no main API host") << "servers.ini" << fileWithout({"main"}) << signInFails
                                      << QStringList{QStringLiteral("缺少[api] main")};
    QTest::newRow("no web site") << "servers.ini" << fileWithout({"site"}) << someFail
                                 << QStringList{QStringLiteral("- 无法打开帮助和常见问题页面"), QStringLiteral("缺少[web] site")};
    QTest::newRow("two other lines and the broker")
        << "servers.ini" << fileWithout({"us", "singapore", "production_port"}) << someFail
        << QStringList{QStringLiteral("- 网络设置无法切换到线路2, 线路4"), QStringLiteral("- 课堂消息无法送达教室"),
                       QStringLiteral("缺少[api] us"), QStringLiteral("缺少[mqtt] production_port")};
    // This build talks to the production servers: nothing fails.
    QTest::newRow("only development entries") << "servers.ini" << fileWithout({"development", "development_host"})
                                              << QString() << QStringList();
}

// Start-up reads the servers file once more: a problem is logged, what
// will fail is shown, and the login window still opens.
void TestBaseApplication::unusableServerSettingsAreShownAtStart()
{
    QFETCH(QString, file);
    QFETCH(QString, content);
    QFETCH(QString, notice);
    QFETCH(QStringList, lines);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QString path;
    // With an empty file name nothing is written and the variable is not set, so the start reads
    // the default file that cleanup restores.
    if (!file.isEmpty()) {
        path = QDir::cleanPath(folder.filePath(file));
        if (!content.isNull()) {
            QFile ini(path);
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(content.toUtf8());
        }
        qputenv("LESSONRY_SERVERS_INI", QFile::encodeName(path));
    }
    QStringList notices;
    // The handler stores title and text joined by "|", so the notice can be checked without a
    // dialog being shown.
    LoginActions::setNoticeHandler([&notices](QWidget *, const QString &title, const QString &text) {
        notices << title + QLatin1Char('|') + text;
    });

    QByteArray program("lessonry-student");
    char *argv[] = {program.data(), nullptr};
    StudentApplication application;
    application.start(1, argv);

    QVERIFY(shownLoginWidget());
    Singleton<LogMgr>::instance()->flush();
    const QString log = readAll(Singleton<LogMgr>::instance()->logFilePath());
    if (notice.isEmpty()) {
        QVERIFY2(notices.isEmpty(), qPrintable(notices.value(0)));
        QVERIFY(!log.contains(QLatin1String("cannot be used")));
        return;
    }
    QCOMPARE(notices.size(), 1);
    // The title must be "Lessonry", followed by the expected first sentence of the text.
    QVERIFY2(notices.first().startsWith(QLatin1String("Lessonry|") + notice), qPrintable(notices.first()));
    const QStringList shown = notices.first().split(QLatin1Char('\n'));
    for (const QString &line : lines)
        QVERIFY2(shown.contains(line.contains(QLatin1String("%1")) ? line.arg(path) : line), qPrintable(notices.first()));
    // The log stays in English.
    QVERIFY(log.contains(QStringLiteral("the server settings in %1 cannot be used").arg(path)));
}

LESSONRY_TEST_MAIN(TestBaseApplication)

#include "tst_baseapplication.moc"
