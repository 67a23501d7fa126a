/*
 * Runs a private mosquitto process for a test and tells when it is usable. start() hands
 * TestUtil::startOnRestartablePort the port kept in m_port, with startOn as the attempt for one
 * port. startOn writes a config into a temporary folder, launches the process, then waits first
 * for its running notice on standard error and then for an answered MQTT connect. readLog splits
 * standard error into lines and keeps them in m_log for logLines, logCount and waitForLog; errors
 * and warnings also go to qWarning. stop() and kill() end the process but keep m_port, so a later
 * start() can use that port again.
 */
#include "mosquittobroker.h"
#include "testutil.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QSettings>
#include <QTcpSocket>

namespace {

// Generous: a loaded machine may take seconds to start a process.
const int kStartTimeoutMs = 30000;
const int kStopTimeoutMs = 30000;

// The broker's own notice that it listens: "mosquitto version 2.0.11 running".
bool isRunningNotice(const QString &line)
{
    // Both ends are checked, so any version number in between matches; this works only because the
    // config turns time stamps off.
    return line.startsWith(QLatin1String("mosquitto version ")) && line.endsWith(QLatin1String(" running"));
}

QString mosquittoProgram()
{
    // System paths are tried first; otherwise the bare name leaves the lookup to QProcess and
    // PATH.
    for (const char *candidate : { "/usr/sbin/mosquitto", "/usr/bin/mosquitto" }) {
        if (QFile::exists(QString::fromLatin1(candidate)))
            return QString::fromLatin1(candidate);
    }
    return QStringLiteral("mosquitto");
}

// One MQTT round trip: a CONNECT answered by its CONNACK. mosquitto says
// it runs just before it enters its loop and a SIGTERM in between is lost
// (it clears its stop flag as it enters), so a broker stopped as soon as
// it said so may never end. An answer comes from the loop itself.
bool answersConnect(quint16 port, const QDeadlineTimer &deadline)
{
    static const char connect[] = "\x10\x18\x00\x04MQTT\x04\x02\x00\x0a\x00\x0c" "fixture-boot";
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Each wait gets at least 1 ms of the shared deadline, so a deadline that has just run out
    // still allows one short try and never a zero wait.
    if (!socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime()))))
        return false;
    // sizeof counts the literal's closing zero, which is not part of the packet.
    socket.write(connect, sizeof(connect) - 1);
    QByteArray answer;
    // Reads until at least four bytes have arrived, as many as the expected answer, or until a
    // wait within the deadline brings nothing.
    while (answer.size() < 4 && socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
        answer += socket.readAll();
    // The probe leaves with a DISCONNECT, as a client would, and gives it up to 1 s to go out
    // before the socket is destroyed.
    socket.write("\xe0\x00", 2); // DISCONNECT
    socket.waitForBytesWritten(1000);
    // Only an answer that begins with exactly these four bytes counts; a short, different or
    // missing answer gives false.
    return answer.startsWith(QByteArray("\x20\x02\x00\x00", 4));
}

} // namespace

MosquittoBroker::MosquittoBroker() = default;

MosquittoBroker::MosquittoBroker(Options options)
    : m_options(options)
{
}

// Any running broker is stopped when the object goes.
MosquittoBroker::~MosquittoBroker()
{
    stop();
}

bool MosquittoBroker::start()
{
    // Already running: nothing is started and the port stays as it is.
    if (isRunning())
        return true;
    // startOn returns false when the broker ends at once, as it does on a taken port, which lets
    // the caller try another port.
    return TestUtil::startOnRestartablePort(m_port, [this](quint16 port) { return startOn(port); }, "the mosquitto broker");
}

bool MosquittoBroker::startOn(quint16 port)
{
    if (!m_dir.isValid()) {
        qWarning("cannot create a folder for the broker's configuration");
        return false;
    }
    const QString configPath = m_dir.filePath(QStringLiteral("mosquitto.conf"));
    QFile config(configPath);
    // Listens on loopback only, and logs notices and information without time stamps, so logCount
    // and waitForLog can match lines such as client disconnects. The options add set_tcp_nodelay,
    // and add max_queued_messages only when it is above 0.
    const QByteArray text = "listener " + QByteArray::number(port) + " 127.0.0.1\n"
                            "allow_anonymous true\n"
                            "persistence false\n"
                            "log_dest stderr\n"
                            "log_type error\n"
                            "log_type warning\n"
                            "log_type notice\n"
                            "log_type information\n"
                            "log_timestamp false\n"
                            + QByteArray(m_options.tcpNoDelay ? "set_tcp_nodelay true\n" : "")
                            + (m_options.queuedMessages > 0
                                   ? "max_queued_messages " + QByteArray::number(m_options.queuedMessages) + "\n"
                                   : QByteArray());
    // A short write counts as a failure, just as an open error does.
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate) || config.write(text) != text.size()) {
        qWarning("cannot write %s", qPrintable(configPath));
        return false;
    }
    config.close();

    // Each start gets a fresh QProcess; reset deletes the previous one. The log is cleared here,
    // so logLines only spans the latest start.
    m_process.reset(new QProcess);
    m_log.clear();
    m_partialLine.clear();
    // Read as it comes; errors and warnings are passed on to the test's
    // output, notices only kept.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // With standard error as the read channel, waitForReadyRead below wakes for the broker's log.
    m_process->setReadChannel(QProcess::StandardError);
    // The signal only fires while an event loop runs; logLines also reads directly, so no lines
    // are missed without one.
    QObject::connect(m_process.data(), &QProcess::readyReadStandardError, [this]() { readLog(); });
    m_process->start(mosquittoProgram(), { QStringLiteral("-c"), configPath });
    if (!m_process->waitForStarted(kStartTimeoutMs)) {
        qWarning("cannot start mosquitto: %s", qPrintable(m_process->errorString()));
        m_process.reset();
        return false;
    }
    // Ready once it says it runs, which it does only after its listener is
    // bound; a port taken in the meantime ends the broker at once, and the
    // caller tries another.
    QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired()) {
        const QStringList lines = logLines();
        if (std::any_of(lines.cbegin(), lines.cend(), isRunningNotice)) {
            // The connect shares the start deadline, so the whole start stays within
            // kStartTimeoutMs.
            if (answersConnect(port, deadline))
                return true;
            qWarning("mosquitto on port %u does not answer a connect", unsigned(port));
            // The process still runs here, so it is stopped rather than just dropped.
            stop();
            return false;
        }
        if (m_process->state() != QProcess::Running) {
            // The process has ended, for example on a taken port. Its last output is read so that
            // any Error line is warned about before the process is dropped.
            readLog();
            m_process.reset();
            return false;
        }
        // Waits up to 50 ms for more log before checking again.
        m_process->waitForReadyRead(50);
    }
    qWarning("mosquitto did not start on port %u within %d ms", unsigned(port), kStartTimeoutMs);
    stop();
    return false;
}

void MosquittoBroker::stop()
{
    if (!m_process)
        return;
    TestUtil::stopHelper(*m_process, QStringLiteral("mosquitto"), kStopTimeoutMs);
    m_process.reset();
}

void MosquittoBroker::kill()
{
    if (!m_process)
        return;
    m_process->kill();
    // Waits until the killed process has ended before dropping it.
    m_process->waitForFinished(kStopTimeoutMs);
    m_process.reset();
}

void MosquittoBroker::readLog()
{
    if (!m_process)
        return;
    // Bytes after the last newline stay in m_partialLine until their line is complete: reading
    // "Client a" and then " connected.\n" gives one line.
    m_partialLine += m_process->readAllStandardError();
    int end;
    while ((end = m_partialLine.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_partialLine.left(end));
        m_partialLine.remove(0, end + 1);
        m_log << line;
        // Only lines starting with Error or Warning reach the test output; all other lines are
        // kept silently.
        if (line.startsWith(QLatin1String("Error")) || line.startsWith(QLatin1String("Warning")))
            qWarning("mosquitto: %s", qPrintable(line));
    }
}

bool MosquittoBroker::startWithServersIni(const QString &serversIniPath, const QString &web)
{
    // Short-circuit: the servers file is written only after the broker has started, and
    // useInServersIni then points its broker entries here.
    return start() && TestUtil::useServersIni(serversIniPath, { web, {}, {}, {}, {}, {} }) && useInServersIni(serversIniPath);
}

QStringList MosquittoBroker::logLines()
{
    // Pending output is read first, so the list is current even without an event loop.
    readLog();
    return m_log;
}

int MosquittoBroker::logCount(const QString &part)
{
    int found = 0;
    for (const QString &line : logLines())
        found += line.contains(part);
    return found;
}

bool MosquittoBroker::waitForLog(const QString &part, int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (logCount(part) < count) {
        // Also gives up once the process has been stopped or killed, since no more log can come.
        if (deadline.hasExpired() || !m_process)
            return false;
        // Lets the test's own event loop run too (library callbacks).
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        m_process->waitForReadyRead(10);
    }
    return true;
}

bool MosquittoBroker::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

bool MosquittoBroker::useInServersIni(const QString &serversIniPath) const
{
    // Port 0 means no start has succeeded yet, so there is nothing to point at.
    if (m_port == 0)
        return false;
    QSettings settings(serversIniPath, QSettings::IniFormat);
    const QString port = QString::number(m_port);
    // All four broker entries get the same host and port, the port written as a string.
    settings.setValue(QStringLiteral("mqtt/production_host"), host());
    settings.setValue(QStringLiteral("mqtt/production_port"), port);
    settings.setValue(QStringLiteral("mqtt/development_host"), host());
    settings.setValue(QStringLiteral("mqtt/development_port"), port);
    settings.setValue(QStringLiteral("signalling/host"), host());
    settings.setValue(QStringLiteral("signalling/port"), port);
    settings.setValue(QStringLiteral("rtc/host"), host());
    settings.setValue(QStringLiteral("rtc/port"), port);
    // sync writes the file now, so that status reports any write error.
    settings.sync();
    return settings.status() == QSettings::NoError;
}
