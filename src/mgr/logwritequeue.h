#ifndef LOGWRITEQUEUE_H
#define LOGWRITEQUEUE_H

#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <thread>

// Carries the message log's lines to its file. A caller copies its line
// into a ring of bytes and does not return before the line is handed to
// the kernel: a process killed right after logging loses none of it. The
// first caller to find nobody writing writes everything queued in one
// write; callers that queue meanwhile wait for that write or the next, so
// threads logging at once share system calls instead of taking one each.
//
// The one exception is a thread with a lock-wait limit (LockWaitLimit, the
// freeze watchdog): when another thread's write is stuck it returns once
// its limit runs out and leaves its line queued for the next write.
//
// A crash handler hands what is still queued to the file before it writes
// its dump (writePendingNow(), async-signal-safe).
//
// A queue made with Background writes on a thread of its own instead: a
// caller copies its line and returns at once, and the thread takes what
// has gathered in one write (the classroom's action log, whose records
// come from the GUI thread in floods and must not wait for the disk).
// After a batch the thread looks again by itself for a moment (10 ms)
// before it sleeps, so the lines of a flood wake it not once each; flush()
// waits for what is queued.
//
// The queue does not own the file: setFile() hands a descriptor over and
// gives the previous one back once everything queued for it is written.
class LogWriteQueue
{
public:
    enum Mode { WriteBeforeReturn, Background };

    // Bytes the ring holds; a caller waits for room when it is full.
    static constexpr qint64 kCapacity = qint64(1) << 20;

    explicit LogWriteQueue(Mode mode = WriteBeforeReturn);
    // Writes what is queued (and stops the writer thread); the file stays open.
    ~LogWriteQueue();

    // Makes fd (-1 for none), holding bytesInFile bytes already, the file of
    // the lines appended from now on, once everything queued so far is
    // written to the former one, which is returned for the caller to close.
    int setFile(int fd, qint64 bytesInFile = 0);

    // Writes size bytes to the file before it returns (in Background mode:
    // queues them for the writer thread); returns the size the
    // current file has with them, or -1 when nothing was queued: no file, a
    // line longer than the ring, or the thread's lock-wait limit ran out
    // before there was room.
    qint64 append(const char *data, qint64 size);

    // Waits until everything queued so far is written, within the calling
    // thread's lock-wait limit; false when the limit ran out.
    bool flush();

    // Async-signal-safe, for a crash handler: writes everything queued that
    // no writer has taken, after the batch being written (waited for a
    // short moment, so the lines stay in order).
    void writePendingNow();

    // Tests hold every writer back to see what is left queued.
    void holdWriterForTests(bool hold);

private:
    // Waits until the bytes up to target are written, writing them itself
    // when nobody else is; false when the lock-wait deadline ran out.
    // Called and returns with m_mutex held.
    bool waitWrittenLocked(quint64 target, const QDeadlineTimer &deadline);
    // Writes the ring's bytes [from, to) to fd, whole unless fd refuses them.
    void writeRange(int fd, quint64 from, quint64 to) const;
    // The writer thread of Background mode.
    void writeInBackground();

    LogWriteQueue(const LogWriteQueue &) = delete;
    LogWriteQueue &operator=(const LogWriteQueue &) = delete;

    const std::unique_ptr<char[]> m_ring;
    // Running byte counts, never reset (a count modulo kCapacity is a
    // position in the ring): m_written <= m_claimed <= m_queued, and at
    // most kCapacity bytes between the first and the last. A writer claims
    // a range before writing it, so a caller and a crash handler never
    // write the same bytes.
    std::atomic<quint64> m_queued{0};
    std::atomic<quint64> m_claimed{0};
    std::atomic<quint64> m_written{0};
    std::atomic<int> m_fd{-1};
    qint64 m_fileBytes = 0;

    QMutex m_mutex;
    QWaitCondition m_progress;
    bool m_writing = false;
    bool m_held = false;
    // Threads waiting for a write under way.
    int m_waiters = 0;
    const Mode m_mode;
    bool m_stopping = false;
    // The writer thread looks again by itself soon: no wake is needed.
    bool m_lingering = false;
    std::thread m_writer;
};

#endif // LOGWRITEQUEUE_H
