// One start into class of the student client, as after a restart
// ("AppRestart:<class>" with a saved login): it signs in by itself, the
// course window enters the class and the classroom opens, the RTC engine
// made at the sign-in. A 10 ms timer on the GUI thread measures how late
// each turn let it fire, from the sign-in until the classroom is shown and
// GStreamer has started; then the client prints
//
//     result <longest ms> <turns over 50 ms> <classroom ms> <gstreamer ms> <freeze dumps> <sign-in turn ms>
//
// (the times since the sign-in; the last how late the turn that held the
// sign-in let the timer fire) and ends.
//
//     bench_enginestart_client background|gui|settings <class> <phone> <password>
//
// (the login it signs in with is saved first, as a user's earlier one).
// "gui" is a peer: the same start with GStreamer started on the GUI
// thread as soon as the engine is made, as the engine did before.
// "settings" is another: the same start with each change of the settings
// store (the user id and the saved login at the sign-in) written and
// synced to disk on the GUI thread, as the store did before.
#include "mgr/appmainloop.h"
#include "mgr/signalqueuemgr.h"
#include "mgr/singleton.h"
#include "utility/appdirs.h"
#include "utility/globalconstants.h"
#include "utility/possibleidutil.h"
#include "utility/settingsstore.h"
#include "widget/widgetclassroom.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <dlfcn.h>

namespace {

const int kTickMs = 10;
const int kGiveUpMs = 120000;

void *engineLibrary()
{
    return dlopen(LESSONRY_RTC_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD);
}

bool engineLibraryOpen()
{
    void *library = engineLibrary();
    if (library)
        dlclose(library);
    return library != nullptr;
}

// The engine library's own answer (RtcTestHooks::gstreamerStarted), found
// only once the sign-in has opened the library: linking it would load
// GStreamer's libraries with the program.
bool gstreamerStarted()
{
    void *library = engineLibrary();
    if (!library)
        return false;
    using Started = bool (*)();
    const auto started = reinterpret_cast<Started>(dlsym(library, "_ZN12RtcTestHooks16gstreamerStartedEv"));
    const bool result = started && started();
    dlclose(library);
    return result;
}

// The peer's work: GStreamer started here, on the GUI thread.
void startGstreamerHere()
{
    void *library = engineLibrary();
    if (!library)
        return;
    using Init = int (*)(int *, char ***, void **);
    if (const auto init = reinterpret_cast<Init>(dlsym(library, "gst_init_check")))
        init(nullptr, nullptr, nullptr);
    dlclose(library);
}

bool classroomShown()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (qobject_cast<WidgetClassRoom *>(window) && window->isVisible())
            return true;
    }
    return false;
}

int frozenDumps()
{
    return QDir(getLogDir()).entryList({ QStringLiteral("*frozen*.dmp") }, QDir::Files).size();
}

class Watch : public QObject
{
public:
    explicit Watch(bool peer)
        : m_peer(peer)
    {
        connect(SignalQueueMgr::instance(), &SignalQueueMgr::signal_on_login_ok, this, &Watch::signedIn);
        connect(&m_tick, &QTimer::timeout, this, &Watch::tick);
        m_tick.start(kTickMs);
        m_clock.start();
        m_last = m_clock.nsecsElapsed();
    }

private:
    void signedIn()
    {
        if (m_signedInNs >= 0)
            return;
        m_signedInNs = m_clock.nsecsElapsed();
    }

    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const double lateMs = (now - m_last) / 1e6 - kTickMs;
        m_last = now;
        if (m_signedInNs < 0) {
            if (now > qint64(kGiveUpMs) * 1000000)
                finish(false);
            return;
        }
        // The peer starts GStreamer here as soon as the sign-in has made
        // the engine (its library is then open), as the engine's
        // constructor once did.
        if (m_peer && !m_peerStarted && engineLibraryOpen()) {
            m_peerStarted = true;
            startGstreamerHere();
        }
        // The turn that held the sign-in counts.
        if (m_signInTurnMs < 0)
            m_signInTurnMs = lateMs;
        m_longestMs = qMax(m_longestMs, lateMs);
        if (lateMs > 50) {
            ++m_over50;
            // Where to look in the client's log: the turn's end, since the sign-in.
            std::fprintf(stderr, "late turn %.1f ms, ended %.0f ms after the sign-in\n", lateMs,
                         (now - m_signedInNs) / 1e6);
        }
        const double sinceMs = (now - m_signedInNs) / 1e6;
        if (m_classroomMs < 0 && classroomShown())
            m_classroomMs = sinceMs;
        if (m_gstreamerMs < 0 && gstreamerStarted())
            m_gstreamerMs = sinceMs;
        if (m_classroomMs >= 0 && m_gstreamerMs >= 0)
            finish(true);
        else if (sinceMs > kGiveUpMs)
            finish(false);
    }

    void finish(bool reached)
    {
        m_tick.stop();
        if (reached)
            std::printf("result %.1f %d %.0f %.0f %d %.1f\n", m_longestMs, m_over50, m_classroomMs, m_gstreamerMs,
                        frozenDumps(), m_signInTurnMs);
        else
            std::printf("result failed (signed in: %s, classroom: %s, GStreamer: %s)\n", m_signedInNs >= 0 ? "yes" : "no",
                        m_classroomMs >= 0 ? "yes" : "no", m_gstreamerMs >= 0 ? "yes" : "no");
        std::fflush(stdout);
        // Ends as a user's quit would, through the main loop's shutdown.
        QCoreApplication::exit(0);
    }

    bool m_peer;
    bool m_peerStarted = false;
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_signedInNs = -1;
    double m_longestMs = 0;
    double m_signInTurnMs = -1;
    int m_over50 = 0;
    double m_classroomMs = -1;
    double m_gstreamerMs = -1;
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s background|gui|settings <class> <phone> <password>\n", argv[0]);
        return 2;
    }
    const bool peer = QByteArray(argv[1]) == "gui";
    {
        // The settings' name follows the program's folder, known to an
        // application object only.
        QCoreApplication settingsNaming(argc, argv);
        PossibleIdUtil::setSetting(g_loginInfoKey,
                                   QStringLiteral(R"({"username":"%1","password":"%2","shouldRememberPassword":1,)"
                                                  R"("shouldAutoLogin":0,"avatarUrl":""})")
                                       .arg(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4])));
    }
    if (QByteArray(argv[1]) == "settings")
        SettingsStore::instance().setWriteBehind(false);
    // The client reads the restart argument as its first one.
    QByteArray restart = "AppRestart:" + QByteArray(argv[2]);
    char *clientArgv[] = { argv[0], restart.data(), nullptr };
    int clientArgc = 2;
    int result = 0;
    {
        AppMainLoop loop(clientArgc, clientArgv);
        loop.setExecStep([peer]() {
            // The device test of a first start would wait for the user.
            QDir().mkpath(QFileInfo(getDeviceConfigFilePath()).path());
            QFile config(getDeviceConfigFilePath());
            if (!config.exists() && config.open(QIODevice::WriteOnly))
                config.close();
            Watch watch(peer);
            return QApplication::exec();
        });
        result = loop.run();
    }
    releaseSingletons();
    return result;
}
