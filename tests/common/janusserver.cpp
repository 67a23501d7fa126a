#include "janusserver.h"

#include "testutil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTcpSocket>

#include <signal.h>
#include <sys/types.h>

namespace {

// Generous: a loaded machine may take seconds to start a process.
const int kStartTimeoutMs = 30000;
const int kStopTimeoutMs = 30000;

// Where the Debian package puts the plugins and transports.
QString janusLibraryFolder()
{
    const QDir lib(QStringLiteral("/usr/lib"));
    for (const QString &triplet : lib.entryList({ QStringLiteral("*-linux-gnu") }, QDir::Dirs)) {
        const QString folder = lib.filePath(triplet + QStringLiteral("/janus"));
        if (QFile::exists(folder + QStringLiteral("/plugins/libjanus_videoroom.so")))
            return folder;
    }
    return QStringLiteral("/usr/lib/janus");
}

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The configuration holds the admin key and, once rooms are made, their
// pins and secrets: the user's own alone, whatever the umask.
bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.setPermissions(kOwnerOnly)
        && file.write(text) == text.size();
}

// Janus keeps the mode of a file it writes into, as a new one would get
// the umask's.
bool ownFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::Append) && file.setPermissions(kOwnerOnly);
}

} // namespace

JanusServer::JanusServer() = default;

JanusServer::~JanusServer()
{
    stop();
}

QString JanusServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1/janus").arg(m_port);
}

QString JanusServer::logPath() const
{
    return m_dir.filePath(QStringLiteral("janus.log"));
}

bool JanusServer::start()
{
    if (isRunning())
        return true;
    return TestUtil::startOnRestartablePort(m_port, [this](quint16 port) { return startOn(port); }, "Janus");
}

bool JanusServer::choosePort()
{
    if (m_port == 0)
        m_port = TestUtil::restartablePort();
    return m_port != 0;
}

bool JanusServer::writeConfiguration(quint16 port)
{
    const QDir dir(m_dir.path());
    const QString library = janusLibraryFolder();
    // Only what a lesson uses is loaded: the folders hold links to the
    // VideoRoom plugin and the HTTP transport alone.
    for (const auto &entry : { qMakePair(QStringLiteral("plugins"), QStringLiteral("libjanus_videoroom.so")),
                               qMakePair(QStringLiteral("transports"), QStringLiteral("libjanus_http.so")) }) {
        dir.mkpath(entry.first);
        const QString link = dir.filePath(entry.first + QLatin1Char('/') + entry.second);
        if (!QFile::exists(link) && !QFile::link(library + QLatin1Char('/') + entry.first + QLatin1Char('/') + entry.second, link))
            return false;
    }
    dir.mkpath(QStringLiteral("none"));
    const QByteArray folder = QFile::encodeName(m_dir.path());
    const QByteArray general =
        "general: {\n"
        "  configs_folder = \"" + folder + "\"\n"
        "  plugins_folder = \"" + folder + "/plugins\"\n"
        "  transports_folder = \"" + folder + "/transports\"\n"
        "  events_folder = \"" + folder + "/none\"\n"
        "  loggers_folder = \"" + folder + "/none\"\n"
        "  log_to_stdout = false\n"
        "  log_to_file = \"" + QFile::encodeName(logPath()) + "\"\n"
        "  debug_level = 4\n"
        "  session_timeout = 60\n"
        "}\n"
        "media: {\n  rtp_port_range = \"40000-60000\"\n}\n"
        "nat: {\n  ice_enforce_list = \"lo\"\n  full_trickle = false\n  ice_lite = false\n  ice_tcp = false\n}\n"
        "plugins: {\n}\ntransports: {\n}\nevents: {\n  broadcast = false\n}\n";
    const QByteArray http =
        "general: {\n  json = \"compact\"\n  base_path = \"/janus\"\n  http = true\n  port = " + QByteArray::number(port) +
        "\n  ip = \"127.0.0.1\"\n  https = false\n}\n"
        "admin: {\n  admin_http = false\n  admin_https = false\n}\n";
    QByteArray videoroom = "general: {\n  string_ids = true\n";
    if (!m_adminKey.isEmpty())
        videoroom += "  admin_key = \"" + m_adminKey.toUtf8() + "\"\n";
    videoroom += "}\n";
    // Janus writes its permanent rooms into this file: a restart keeps them.
    const QString rooms = dir.filePath(QStringLiteral("janus.plugin.videoroom.jcfg"));
    return writeText(dir.filePath(QStringLiteral("janus.jcfg")), general)
        && writeText(dir.filePath(QStringLiteral("janus.transport.http.jcfg")), http)
        && (QFile::exists(rooms) || writeText(rooms, videoroom)) && ownFile(logPath());
}

bool JanusServer::startOn(quint16 port)
{
    if (!m_dir.isValid() || !writeConfiguration(port)) {
        qWarning("cannot write a configuration for Janus");
        return false;
    }
    // An earlier run on this folder may have written to the log already.
    const qint64 logStart = QFileInfo(logPath()).size();
    m_process.reset(new QProcess);
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    m_process->start(QStringLiteral("janus"), { QStringLiteral("-F"), m_dir.path(), QStringLiteral("-C"),
                                                m_dir.filePath(QStringLiteral("janus.jcfg")) });
    if (!m_process->waitForStarted(kStartTimeoutMs)) {
        qWarning("cannot start janus: %s", qPrintable(m_process->errorString()));
        m_process.reset();
        return false;
    }
    if (answers(port, kStartTimeoutMs) && threadsRun(logStart, kStartTimeoutMs))
        return true;
    qWarning("Janus did not answer on port %u", unsigned(port));
    stop();
    return false;
}

bool JanusServer::threadsRun(qint64 logStart, int timeoutMs)
{
    // A Janus told to stop before its HTTP transport has finished starting
    // (its timer's thread, its web server) or before the sessions
    // watchdog's thread runs waits for them for ever (seen with a server
    // started and stopped at once on a loaded machine). The watchdog can
    // start before or after the plugins; the transport says when it is
    // done. The port alone can answer early: another test's server may
    // hold it for a moment.
    QDeadlineTimer deadline(timeoutMs);
    QFile log(logPath());
    while (!deadline.hasExpired() && m_process->state() == QProcess::Running) {
        if (log.isOpen() || log.open(QIODevice::ReadOnly)) {
            log.seek(logStart);
            const QByteArray written = log.readAll();
            if (written.contains("HTTP transport timer started") && written.contains("transport plugin initialized")
                && written.contains("Sessions watchdog started"))
                return true;
        }
        m_process->waitForFinished(20);
    }
    return false;
}

bool JanusServer::answers(quint16 port, int timeoutMs)
{
    // Its HTTP transport is the last thing it starts: once it takes a
    // connection, the plugin is loaded too.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (m_process->state() != QProcess::Running)
            return false;
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (socket.waitForConnected(200))
            return true;
        m_process->waitForFinished(50);
    }
    return false;
}

void JanusServer::stop()
{
    if (!m_process)
        return;
    TestUtil::stopHelper(*m_process, QStringLiteral("janus"), kStopTimeoutMs);
    // A server that ended badly says why in its log, which goes with the
    // temporary folder.
    if (m_process->exitStatus() != QProcess::NormalExit || m_process->exitCode() != 0) {
        QFile log(logPath());
        if (log.open(QIODevice::ReadOnly))
            qWarning("the end of Janus's log:\n%s", log.readAll().right(4000).constData());
    }
    m_process.reset();
}

bool JanusServer::forgetRooms()
{
    const QString rooms = QDir(m_dir.path()).filePath(QStringLiteral("janus.plugin.videoroom.jcfg"));
    return !isRunning() && (!QFile::exists(rooms) || QFile::remove(rooms));
}

bool JanusServer::pause()
{
    return isRunning() && ::kill(pid_t(m_process->processId()), SIGSTOP) == 0;
}

bool JanusServer::resume()
{
    return isRunning() && ::kill(pid_t(m_process->processId()), SIGCONT) == 0;
}

bool JanusServer::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

bool JanusServer::useInServersIni(const QString &serversIniPath) const
{
    if (m_port == 0)
        return false;
    QSettings settings(serversIniPath, QSettings::IniFormat);
    settings.setValue(QStringLiteral("rtc/janus"), url());
    settings.sync();
    return settings.status() == QSettings::NoError;
}
