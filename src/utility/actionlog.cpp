#include "actionlog.h"

#include "platform/crash/crashdumpwriter.h"
#include "utility/globalconstants.h"
#include "utility/lockwaitlimit.h"
#include "utility/privatefiles.h"
#include "utility/stringutility.h"

#include <QAtomicPointer>
#include <QDateTime>
#include <QFile>
#include <QMutexLocker>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QAtomicPointer<ActionLog> s_instance;

// Records still queued when the program ends without closing the log (a
// plain exit, a test's end) are written on the way out, and so are those
// logged later in the exit (destructors, threads still running).
struct ActionLogFlushAtExit
{
    ~ActionLogFlushAtExit()
    {
        if (ActionLog *log = s_instance.loadAcquire())
            log->flushForExit();
    }
};

} // namespace

// Records come from the GUI thread in floods (one for each received
// message): they are copied and written by the queue's own thread.
ActionLog::ActionLog()
    : m_queue(LogWriteQueue::Background)
{
}

ActionLog *ActionLog::instance()
{
    ActionLog *log = s_instance.loadAcquire();
    if (!log) {
        QMutexLocker locker(&g_actionLogMutex);
        log = s_instance.loadAcquire();
        if (!log) {
            static ActionLogFlushAtExit flushAtExit;
            Q_UNUSED(flushAtExit)
            log = new ActionLog();
            s_instance.storeRelease(log);
        }
    }
    return log;
}

bool ActionLog::init(const QString &path)
{
    QMutexLocker locker(&g_actionLogMutex);
    // A second init without close(): the earlier file gets its records and
    // is closed, not leaked.
    m_path = path;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, PrivateFiles::kFileMode);
    struct stat status;
    const qint64 size = fd >= 0 && ::fstat(fd, &status) == 0 ? qint64(status.st_size) : 0;
    const int previous = m_queue.setFile(fd, size);
    if (previous >= 0)
        ::close(previous);
    m_bytes.store(size);
    CrashDumpWriter::setActionTimeOffset(0);
    if (fd < 0) {
        qCritical("Create ActionLog file error.");
        return false;
    }
    m_timeOffset = 0;
    return true;
}

void ActionLog::close()
{
    QMutexLocker locker(&g_actionLogMutex);
    const int fd = m_queue.setFile(-1);
    if (fd >= 0)
        ::close(fd);
    m_path.clear();
}

bool ActionLog::flush()
{
    return m_queue.flush();
}

void ActionLog::flushForExit()
{
    // Under the writers' mutex: a record is either queued before the flush
    // below or written by its own call.
    {
        QMutexLocker locker(&g_actionLogMutex);
        m_exiting = true;
    }
    m_queue.flush();
}

void ActionLog::writePendingForCrash()
{
    if (ActionLog *log = s_instance.loadAcquire())
        log->m_queue.writePendingNow();
}

void ActionLog::NormalInfo(const QString &actionName, const QString &actionInfo)
{
    write(Normal, actionName, actionInfo);
}

void ActionLog::ClickInfo(const QString &actionName, const QString &actionInfo)
{
    write(Click, actionName, actionInfo);
}

void ActionLog::ImInfo(const QString &actionName, const QString &actionInfo)
{
    write(Im, actionName, actionInfo);
}

void ActionLog::ErrorInfo(const QString &actionName, const QString &actionInfo)
{
    // Logged before the action-log mutex is taken, so the two log mutexes
    // are never held together.
    qCritical("actionError -> actionName:%s, actionInfo:%s",
              actionName.toUtf8().constData(), StringUtility::cutForLog(actionInfo).toUtf8().constData());
    write(Error, actionName, actionInfo);
}

void ActionLog::setTimeOffset(qint64 milliseconds)
{
    QMutexLocker locker(&g_actionLogMutex);
    m_timeOffset = milliseconds;
    CrashDumpWriter::setActionTimeOffset(milliseconds);
}

QString ActionLog::filePath() const
{
    QMutexLocker locker(&g_actionLogMutex);
    return m_path;
}

qint64 ActionLog::timeOffset() const
{
    QMutexLocker locker(&g_actionLogMutex);
    return m_timeOffset;
}

QString ActionLog::kindText(int kind)
{
    switch (kind) {
    case Error:
        return QStringLiteral("error");
    case Normal:
        return QStringLiteral("normal");
    case Click:
        return QStringLiteral("click");
    case Im:
        return QStringLiteral("im");
    default:
        return QString();
    }
}

QString ActionLog::recordLine(int kind, qint64 msecsSinceEpoch,
                              const QString &actionName, const QString &actionInfo)
{
    // One record is one line of bounded length, whatever a received text
    // holds: a line break inside becomes a space (white space to a JSON
    // text as well), and a long text is cut with a marker.
    QString info = StringUtility::cutForLog(actionInfo, StringUtility::kMaxLogRecordChars);
    info.replace(QLatin1Char('\n'), QLatin1Char(' '));
    info.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return kindText(kind) + QLatin1String(",1,") + QLatin1String(g_clientVersion) + QLatin1Char(',')
        + QString::number(msecsSinceEpoch) + QLatin1Char(',') + actionName + QLatin1Char(',')
        + info;
}

void ActionLog::write(int kind, const QString &actionName, const QString &actionInfo)
{
    // A thread with a lock-wait limit drops the record rather than wait.
    if (!LockWaitLimit::lock(g_actionLogMutex))
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch() + m_timeOffset;
    // Each record starts with a line break, so the last one has none after it.
    const QByteArray record = '\n' + recordLine(kind, now, actionName, actionInfo).toLocal8Bit();
    // Queued under the mutex, so records keep the order of their times.
    const qint64 bytes = m_queue.append(record.constData(), record.size());
    if (bytes >= 0)
        m_bytes.store(bytes);
    const bool exiting = m_exiting;
    g_actionLogMutex.unlock();
    if (exiting)
        m_queue.flush();
}
