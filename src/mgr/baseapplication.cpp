/*
 * Starts the role's application and brings it to the login window. createForRole picks the student
 * or teacher subclass from the role policy; start then sets up the managers in a fixed order,
 * removes stale download temp files, checks the server settings and shows the login window.
 * checkServerSettings turns the settings' problem keys into a notice for the user through
 * serverSettingsNotice, which builds its text from the config and the environment number. The
 * login window takes its start mode from the first command-line argument, and the RTC engine is
 * started in the background only when a sign-in is announced.
 */
#include "baseapplication.h"

#include "biz/httpapi/mockhttpresponsemgr.h"
#include "biz/im/agora/agoraimsdk.h"
#include "biz/im/agora/videosdk.h"
#include "buildconstants.h"
#include "mgr/apprestart.h"
#include "mgr/frozendetectormgr.h"
#include "mgr/globaldatamgr.h"
#include "mgr/http/httpmgr.h"
#include "mgr/languageinternationalization.h"
#include "mgr/logeventmgr.h"
#include "mgr/logmgr.h"
#include "mgr/loguploadmgr.h"
#include "mgr/message/sendandreceivemsg.h"
#include "mgr/minidumpmgr.h"
#include "mgr/signalqueuemgr.h"
#include "mgr/singleton.h"
#include "mgr/startuptrace.h"
#include "mgr/studentapplication.h"
#include "mgr/teacherapplication.h"
#include "mgr/upgrademgr.h"
#include "rolepolicy.h"
#include "utility/actionlog.h"
#include "utility/downloadutil.h"
#include "utility/serverconfig.h"
#include "widget/baseloginwidget.h"
#include "widget/loginactions.h"
#include "widget/supervisionclass.h"
#include "widget/upgradedialogs.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <utility>

std::unique_ptr<BaseApplication> BaseApplication::createForRole()
{
    // Any role that is not the student role gets the teacher application.
    if (RolePolicy::current().isStudent())
        return std::make_unique<StudentApplication>();
    return std::make_unique<TeacherApplication>();
}

void BaseApplication::start(int argc, char *argv[])
{
    // Signals with uint32_t arguments are queued across threads.
    qRegisterMetaType<uint32_t>("uint32_t");
    // Managers come first: the log must be open before checkServerSettings writes its warnings,
    // and the translation manager must be set up before the notice text is translated.
    initManagers();
    DownloadUtil::removeStaleTempFiles();
    StartupTrace::mark("stale-temp-files");
    checkServerSettings();
    StartupTrace::mark("server-settings");
    showLoginWidget(argc, argv);
    StartupTrace::mark("login-window-shown");
    ActionLog::instance()->NormalInfo(QStringLiteral("app_start"),
                                      QStringLiteral("{%1}").arg(RolePolicy::current().applicationName));
}

void BaseApplication::initManagers()
{
    // Order matters: the log first, so everything after it is on file.
    Singleton<LogMgr>::instance()->init();
    StartupTrace::mark("log");
    Singleton<FrozenDetectorMgr>::instance()->init();
    StartupTrace::mark("freeze-detector");
    Singleton<MiniDumpMgr>::instance()->init();
    StartupTrace::mark("crash-dumps");
    Singleton<LogEventMgr>::instance()->init();
    Singleton<AgoraIMSdk>::instance()->init();
    StartupTrace::mark("signalling");
    // The RTC engine (VideoSDK) starts once the user has signed in: see
    // showLoginWidget().
    Singleton<HttpMgr>::instance()->init();
    Singleton<LanguageInternationalization>::instance()->init();
    StartupTrace::mark("translations");
    if (isMockHttpEnabled())
        Singleton<MockHttpResponseMgr>::instance()->init();
    Singleton<LogUploadMgr>::instance()->init();
    UpgradeMgr *upgrade = Singleton<UpgradeMgr>::instance();
    // Tests may have put their own dialogs in place.
    if (!upgrade->ui())
        upgrade->setUi(std::make_unique<UpgradeDialogs>());
    upgrade->init();
    StartupTrace::mark("upgrade");
    Singleton<SendAndReceiveMsg>::instance()->init();
    Singleton<GlobalDataMgr>::instance()->init();
    StartupTrace::mark("messages");
}

void BaseApplication::checkServerSettings()
{
    // current() logs each problem itself, once per process.
    const ServerConfig config = ServerConfig::current();
    if (config.isValid())
        return;
    // An empty notice means that none of the problem keys affects a feature this code reports, for
    // example a key that matches no group below.
    const QString notice = serverSettingsNotice(config, getServerEnvironment());
    if (notice.isEmpty()) {
        qWarning("the server settings in %s have problems with entries this build does not use",
                 qUtf8Printable(config.path()));
        return;
    }
    qCritical("the server settings in %s cannot be used as they are; see the problems above",
              qUtf8Printable(config.path()));
    // With no parent, the notice can show before any other window exists.
    LoginActions::showNotice(nullptr, QStringLiteral("Lessonry"), notice);
}

QString BaseApplication::serverSettingsNotice(const ServerConfig &config, int serverEnvironment)
{
    // Environment 2 counts as production: it changes the broker prefix and the sign-in key, and
    // only production checks the regional API lines.
    const bool production = serverEnvironment == 2;
    const QString brokerPrefix = production ? QStringLiteral("mqtt/production_") : QStringLiteral("mqtt/development_");
    const QString signInKey = production ? QStringLiteral("api/main") : QStringLiteral("api/development");

    // What fails, each named once, in this order.
    enum Failure { SigningIn, Line2, Line3, Line4, HelpPages, LessonMessages, AudioVideo, FailureCount };
    // All flags start false; each key sets at most one of them, the first branch that matches.
    bool fails[FailureCount] = {};
    for (const QString &key : config.problemKeys()) {
        // An empty key counts as a sign-in failure, and a sign-in failure replaces the whole list
        // with a single sentence.
        if (key.isEmpty() || key == signInKey)
            fails[SigningIn] = true;
        else if (production && key == QLatin1String("api/us"))
            fails[Line2] = true;
        else if (production && key == QLatin1String("api/europe"))
            fails[Line3] = true;
        else if (production && key == QLatin1String("api/singapore"))
            fails[Line4] = true;
        else if (key == QLatin1String("web/site"))
            fails[HelpPages] = true;
        else if (key.startsWith(brokerPrefix) || key.startsWith(QLatin1String("signalling/")))
            fails[LessonMessages] = true;
        else if (key.startsWith(QLatin1String("rtc/")))
            fails[AudioVideo] = true;
    }

    const auto tr = [](const char *source) { return QCoreApplication::translate("BaseApplication", source); };
    QString text;
    if (fails[SigningIn]) {
        text = tr("The server settings cannot be used, so signing in and lessons will not work until they are fixed.");
    } else {
        QStringList failing;
        QStringList lines;
        for (int line = Line2; line <= Line4; ++line) {
            if (fails[line])
                lines << tr("Line %1").arg(line - Line2 + 2);
        }
        if (!lines.isEmpty())
            failing << tr("- the network settings cannot switch to %1").arg(lines.join(QStringLiteral(", ")));
        // QT_TRANSLATE_NOOP only marks these strings for translation; the tr call in the loop
        // below translates them at run time, using the same "BaseApplication" context.
        const std::pair<Failure, const char *> others[] = {
            { HelpPages, QT_TRANSLATE_NOOP("BaseApplication", "- the help and FAQ pages will not open") },
            { LessonMessages, QT_TRANSLATE_NOOP("BaseApplication", "- lesson messages will not reach the classroom") },
            { AudioVideo, QT_TRANSLATE_NOOP("BaseApplication", "- audio and video in class will not work") },
        };
        for (const auto &other : others) {
            if (fails[other.first])
                failing << tr(other.second);
        }
        // Nothing the user would notice fails, so the caller only logs a warning and shows no
        // dialog.
        if (failing.isEmpty())
            return QString();
        text = tr("Signing in works, but some server settings are missing or wrong. Until they are fixed:")
            + QLatin1Char('\n') + failing.join(QLatin1Char('\n'));
    }
    // The config's own translated error text follows after a blank line, in every case that builds
    // a notice.
    return text + QStringLiteral("\n\n") + config.translatedErrorString();
}

void BaseApplication::showLoginWidget(int argc, char *argv[])
{
    baseloginwidget *widget = createLoginWidget();
    // AppMainLoop's closeRemainingWindows deletes windows that own themselves this way when a pass
    // ends.
    widget->setAttribute(Qt::WA_DeleteOnClose);
    StartupTrace::mark("login-window-made");
    widget->initUi();
    StartupTrace::mark("login-window-ui");

    qInfo("<supervision> argc count:%d", argc);
    // Only argv[1] is examined; any further arguments are ignored.
    if (argc >= 2 && argv && argv[1]) {
        const QString argument = QString::fromLocal8Bit(argv[1]);
        qInfo("<supervision> argv1:%s", argv[1]);
        qInfo("<supervision> argv2:%s", argument.toUtf8().constData());
        // A supervision argument turns auto-login off. If the same argument also holds the restart
        // marker, the check below runs afterwards and turns it back on.
        if (argument.contains(QLatin1String("supervisionClass/"))) {
            widget->setShouldAutoLogin(false);
            SupervisionClass::analysisSupervisionParameter(argument);
        }
        const QString restartMarker = QStringLiteral("AppRestart:");
        if (argument.contains(restartMarker)) {
            qInfo("<AppRestart> start application, parameter:%s", qUtf8Printable(argument));
            widget->setShouldAutoLogin(true);
            AppRestart *restart = Singleton<AppRestart>::instance();
            restart->setAppRestart(true);
            // The class id is everything after the marker's length: "AppRestart:123" has an
            // 11-character marker, so mid(11) gives "123". This assumes the marker is at the
            // start, which is the form AppMainLoop::restartArgument produces.
            restart->setCurClassId(argument.mid(restartMarker.size()));
        }
    }

    widget->readLoginInfo();
    StartupTrace::mark("login-info");
    widget->show();
    // The login window shows nothing of sound or video: the RTC engine
    // (its library with GStreamer under it, its threads, the device
    // monitor) starts once the user has signed in, before the windows that
    // follow; a user who quits at the login never loads it. Made first, its
    // owner takes the signed-in user's uid from the same announcement. Its
    // library is opened on a worker thread and the engine made once it is,
    // before the course window that the sign-in opens next.
    VideoSDK *video = Singleton<VideoSDK>::instance();
    // With the widget as the context object, the connection ends once the login window is deleted,
    // so sign-ins announced after that point do not start the engine from here.
    QObject::connect(SignalQueueMgr::instance(), &SignalQueueMgr::signal_on_login_ok, widget, [video] {
        StartupTrace::mark("signed-in");
        video->initInBackground();
    });
    // This records only the moment the engine reports that it is ready, for the startup trace.
    QObject::connect(video, &VideoSDK::signal_initialised, video, [] { StartupTrace::mark("rtc-engine"); });
}
