#ifndef ACTIONLOG_H
#define ACTIONLOG_H

#include "mgr/logwritequeue.h"

#include <QString>
#include <QtGlobal>

#include <atomic>

// Machine-readable log of user actions and notable events, one
// comma-separated record per line, next to the message log. Its file is
// chosen and reopened by LogMgr; the time of every record is corrected by
// the server clock offset. A writer copies its record into a queue and
// returns; a thread of the log's own writes what gathered in one go (a
// flood of received messages costs the GUI thread no disk write each).
class ActionLog
{
public:
    enum ActionLogType {
        Error = 0,
        Normal = 1,
        Click = 2,
        Im = 3,
    };

    // The one object of the process; created on first call, never deleted.
    static ActionLog *instance();

    // Opens path for appending and resets the time offset. On failure the
    // records are dropped until the next successful init().
    bool init(const QString &path);
    // Writes what is queued, then closes the file.
    void close();
    // Waits until every record written so far is in the file (within the
    // calling thread's lock-wait limit); false when the wait ran out. What
    // reads the file in this process (the log upload, tests) calls it first.
    bool flush();
    // At the program's end: writes what is queued, and every record after
    // this one before its call returns.
    void flushForExit();
    // Async-signal-safe, for a crash handler: what is queued goes to the
    // file now, before the crash's own record.
    static void writePendingForCrash();
    // Tests hold the log's thread back to see what the writers do.
    void holdWriterForTests(bool hold) { m_queue.holdWriterForTests(hold); }
    // Bytes in the file now (its size when opened, and every record since).
    qint64 fileBytes() const { return m_bytes.load(); }

    void NormalInfo(const QString &actionName, const QString &actionInfo);
    void ClickInfo(const QString &actionName, const QString &actionInfo);
    void ImInfo(const QString &actionName, const QString &actionInfo);
    // Also writes a critical line to the message log.
    void ErrorInfo(const QString &actionName, const QString &actionInfo);

    // The file records go to; empty while none is open.
    QString filePath() const;

    // Server clock minus local clock, in milliseconds.
    void setTimeOffset(qint64 milliseconds);
    qint64 timeOffset() const;

    // "error", "normal", "click", "im"; empty for any other value.
    static QString kindText(int kind);
    // One record line without the leading line break.
    static QString recordLine(int kind, qint64 msecsSinceEpoch,
                              const QString &actionName, const QString &actionInfo);

private:
    ActionLog();
    ~ActionLog() = default;
    Q_DISABLE_COPY(ActionLog)

    void write(int kind, const QString &actionName, const QString &actionInfo);

    LogWriteQueue m_queue;
    QString m_path;
    qint64 m_timeOffset = 0;
    std::atomic<qint64> m_bytes{ 0 };
    // Set once the program ends: from then on each record is in the file
    // before its call returns, as nobody flushes after that.
    bool m_exiting = false;
};

#endif // ACTIONLOG_H
