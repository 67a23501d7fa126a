/*
 * Drives one helper_rtcpeer process through its standard input and output. start() builds the
 * command line from what the setters stored and waits for a "ready" line, command() writes one
 * line, and take() and its relatives hand out output lines. readLines() splits output into m_lines
 * and keeps m_taken as one flag per line, so each event line is handed out once at most and lines
 * no step asked for stay available. finish() or kill() end the process before the destructor
 * checks how it ended.
 */
#include "rtcpeerprocess.h"

#include "testutil.h"

#include <QDeadlineTimer>
#include <QDir>

RtcPeerProcess::RtcPeerProcess(quint16 relayPort, uint uid, int connectionLostTimeoutMs, const QString &appId)
    : m_port(relayPort)
    , m_uid(uid)
    , m_lostTimeoutMs(connectionLostTimeoutMs)
    , m_appId(appId)
{
    // Only standard output is parsed into lines; the helper's standard error goes straight to the
    // test's own.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

RtcPeerProcess::~RtcPeerProcess()
{
    // Leaves as a closing participant would, and must end with status 0.
    TestUtil::expectHelperEndedWell(m_process, QStringLiteral("RTC peer %1").arg(m_uid), m_killed);
}

void RtcPeerProcess::setMedia(const QString &janusUrl, int toneHz, const QString &speaker)
{
    // Each call replaces the earlier media options; a toneHz of 0 or below adds no --tone.
    m_mediaArguments = QStringList { QStringLiteral("--janus"), janusUrl };
    if (toneHz > 0)
        m_mediaArguments << QStringLiteral("--tone") << QString::number(toneHz);
    if (!speaker.isEmpty())
        m_mediaArguments << QStringLiteral("--speaker") << speaker;
}

// A helper's start and each step of its join wait this long at most: on a
// loaded machine a new helper's start and first join (GStreamer's start,
// the media server's answers) can take many seconds; only a helper that
// never gets there fails.
static const int kJoinStepMs = 60000;

bool RtcPeerProcess::start()
{
    QStringList arguments { QStringLiteral("--port"), QString::number(m_port), QStringLiteral("--uid"), QString::number(m_uid) };
    if (m_lostTimeoutMs > 0)
        arguments << QStringLiteral("--lost-timeout") << QString::number(m_lostTimeoutMs);
    if (!m_appId.isEmpty())
        arguments << QStringLiteral("--app-id") << m_appId;
    arguments << m_mediaArguments << m_extraArguments;
    if (m_cameras)
        arguments << QStringLiteral("--cameras");
    if (!m_logPath.isEmpty())
        arguments << QStringLiteral("--log") << m_logPath;
    m_process.start(QDir(TestUtil::binDir()).filePath(QStringLiteral("helper_rtcpeer")), arguments);
    if (!m_process.waitForStarted(kJoinStepMs)) {
        qWarning("RTC peer %u did not start: %s", m_uid, qPrintable(m_process.errorString()));
        return false;
    }
    if (take(QStringLiteral("ready"), kJoinStepMs).isEmpty()) {
        qWarning("RTC peer %u is not ready (%s): %s", m_uid,
                 m_process.state() == QProcess::NotRunning ? "it ended" : "still running",
                 qPrintable(m_lines.join(QLatin1Char('|')).right(2000)));
        return false;
    }
    return true;
}

void RtcPeerProcess::command(const QString &line)
{
    m_process.write(line.toUtf8() + '\n');
    m_process.waitForBytesWritten(5000);
}

void RtcPeerProcess::readLines()
{
    m_pending.append(m_process.readAllStandardOutput());
    int end;
    // A line without its newline stays in m_pending: "a\nb" gives the line "a" and keeps "b" until
    // its end arrives.
    while ((end = m_pending.indexOf('\n')) >= 0) {
        m_lines.append(QString::fromUtf8(m_pending.left(end)));
        m_taken.append(false);
        m_pending.remove(0, end + 1);
    }
}

QString RtcPeerProcess::take(const QString &prefix, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        readLines();
        // Scans from the oldest line, so the earliest matching line not yet taken wins; lines that
        // do not match stay for later calls.
        for (int i = 0; i < m_lines.size(); ++i) {
            if (!m_taken.at(i) && m_lines.at(i).startsWith(prefix)) {
                m_taken[i] = true;
                return m_lines.at(i);
            }
        }
        // The output was read and scanned once more before this check, so lines printed just
        // before the process ended are still found.
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return QString();
        // Waits 50 ms at most at a time, so the deadline and the end of the process are seen soon
        // after they happen.
        m_process.waitForReadyRead(int(qMin<qint64>(50, qMax<qint64>(1, deadline.remainingTime()))));
    }
}

QStringList RtcPeerProcess::takeMany(const QString &prefix, int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QStringList taken;
    while (taken.size() < count) {
        // All count lines share one deadline: with 20000 ms and a first line after 15000 ms, the
        // rest have the last 5000 ms between them.
        const QString line = take(prefix, int(qMax<qint64>(1, deadline.remainingTime())));
        if (line.isEmpty())
            break;
        taken.append(line);
    }
    return taken;
}

QStringList RtcPeerProcess::lines()
{
    readLines();
    return m_lines;
}

void RtcPeerProcess::takeAll()
{
    readLines();
    // Only lines already read are marked; lines that arrive later start untaken.
    m_taken.fill(true);
}

int RtcPeerProcess::joinWithStream(const QString &channel, const QString &key)
{
    command(key.isEmpty() ? QStringLiteral("join ") + channel : QStringLiteral("joinkey %1 %2").arg(key, channel));
    // Only the exact line "join-result 0" counts; a timeout gives an empty string and fails too.
    if (take(QStringLiteral("join-result "), kJoinStepMs) != QLatin1String("join-result 0"))
        return 0;
    if (take(QStringLiteral("joined "), kJoinStepMs).isEmpty())
        return 0;
    command(QStringLiteral("stream"));
    // Expects "stream-result <code> <id>"; a timeout splits into a single empty part and gives 0.
    const QStringList parts = take(QStringLiteral("stream-result "), kJoinStepMs).split(QLatin1Char(' '));
    if (parts.size() != 3 || parts.at(1) != QLatin1String("0"))
        return 0;
    return parts.at(2).toInt();
}

void RtcPeerProcess::kill()
{
    // Set before the kill, so the destructor's check knows the end was forced.
    m_killed = true;
    m_process.kill();
    m_process.waitForFinished(5000);
}

int RtcPeerProcess::finish(int timeoutMs)
{
    if (m_process.error() == QProcess::FailedToStart)
        return -1;
    // One that has ended already (its end seen by the event loop) is only
    // read: waiting for it would say it did not end.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        // Then waits up to timeoutMs for the process to end.
        if (!m_process.waitForFinished(timeoutMs))
            return -1;
    }
    // Collects the lines printed just before the end.
    readLines();
    // A crash or a kill gives -1, not an exit code.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}
