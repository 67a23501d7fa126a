#include "logwritequeue.h"

#include "utility/durations.h"
#include "utility/lockwaitlimit.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <unistd.h>

static_assert(std::atomic<quint64>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the crash path reads the counts without a lock");

namespace {

// How long the writer thread of Background mode waits for more lines after
// a batch before it sleeps until woken: at most this late to the file.
constexpr int kLingerMs = 10;

// How long the crash path lets a batch under way end before it writes the
// rest itself.
constexpr int kCrashWaitSteps = 100;
constexpr long kCrashWaitStepNs = 1000000;

// The calling thread's lock-wait limit as a deadline.
QDeadlineTimer lockWaitDeadline()
{
    const int limit = LockWaitLimit::forCurrentThread();
    return limit < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(limit);
}

// Unlocks a mutex taken through LockWaitLimit at the end of the scope.
struct LimitedLock
{
    QMutex &mutex;
    ~LimitedLock() { mutex.unlock(); }
};

} // namespace

LogWriteQueue::LogWriteQueue(Mode mode)
    : m_ring(new char[kCapacity])
    , m_mode(mode)
{
    if (m_mode == Background)
        m_writer = std::thread([this] { writeInBackground(); });
}

LogWriteQueue::~LogWriteQueue()
{
    {
        QMutexLocker locker(&m_mutex);
        m_held = false;
        m_stopping = true;
        m_progress.wakeAll();
    }
    if (m_writer.joinable())
        m_writer.join();
    QMutexLocker locker(&m_mutex);
    waitWrittenLocked(m_queued.load(std::memory_order_relaxed), QDeadlineTimer(QDeadlineTimer::Forever));
}

void LogWriteQueue::writeInBackground()
{
    QMutexLocker locker(&m_mutex);
    while (!m_stopping) {
        const quint64 queued = m_queued.load(std::memory_order_relaxed);
        if (!m_held && !m_writing && m_claimed.load(std::memory_order_relaxed) < queued) {
            waitWrittenLocked(queued, QDeadlineTimer(QDeadlineTimer::Forever));
            m_lingering = true;
            continue;
        }
        if (m_lingering && !m_held) {
            // After a batch the writer looks again by itself: the lines of a
            // flood, a few a millisecond, cost their callers no wake each. A
            // whole moment without one and it sleeps until woken.
            m_progress.wait(&m_mutex, QDeadlineTimer(Durations::ms(kLingerMs)));
            if (m_claimed.load(std::memory_order_relaxed) >= m_queued.load(std::memory_order_relaxed))
                m_lingering = false;
            continue;
        }
        m_lingering = false;
        m_progress.wait(&m_mutex);
    }
}

int LogWriteQueue::setFile(int fd, qint64 bytesInFile)
{
    QMutexLocker locker(&m_mutex);
    // The former file gets everything queued for it; no writer is left
    // holding the descriptor.
    waitWrittenLocked(m_queued.load(std::memory_order_relaxed), QDeadlineTimer(QDeadlineTimer::Forever));
    m_fileBytes = bytesInFile;
    return m_fd.exchange(fd);
}

qint64 LogWriteQueue::append(const char *data, qint64 size)
{
    if (size > kCapacity)
        return -1;
    const QDeadlineTimer deadline = lockWaitDeadline();
    if (!LockWaitLimit::lock(m_mutex))
        return -1;
    const LimitedLock locked{m_mutex};
    if (m_fd.load(std::memory_order_relaxed) < 0)
        return -1;
    // Room comes as the lines before are written; other callers may queue
    // while this one waits for it.
    while (m_queued.load(std::memory_order_relaxed) + quint64(size) - m_written.load(std::memory_order_acquire)
           > quint64(kCapacity)) {
        const quint64 needed = m_queued.load(std::memory_order_relaxed) + quint64(size) - quint64(kCapacity);
        if (!waitWrittenLocked(needed, deadline) || m_fd.load(std::memory_order_relaxed) < 0)
            return -1;
    }
    const quint64 queued = m_queued.load(std::memory_order_relaxed);
    const quint64 at = queued % quint64(kCapacity);
    const quint64 first = qMin(quint64(size), quint64(kCapacity) - at);
    std::memcpy(m_ring.get() + at, data, size_t(first));
    std::memcpy(m_ring.get(), data + first, size_t(quint64(size) - first));
    m_queued.store(queued + quint64(size), std::memory_order_release);
    m_fileBytes += size;
    const qint64 fileBytes = m_fileBytes;
    if (m_mode == Background) {
        // A lingering writer looks again by itself, and one still writing
        // takes this line with the rest: only a sleeping one is woken.
        if (!m_lingering && m_claimed.load(std::memory_order_relaxed) >= queued)
            m_progress.wakeAll();
        return fileBytes;
    }
    // The line is in the kernel's hands before the caller goes on; a
    // limited thread whose wait ran out leaves it queued for the next write.
    waitWrittenLocked(queued + quint64(size), deadline);
    return fileBytes;
}

bool LogWriteQueue::flush()
{
    const QDeadlineTimer deadline = lockWaitDeadline();
    if (!LockWaitLimit::lock(m_mutex))
        return false;
    const LimitedLock locked{m_mutex};
    return waitWrittenLocked(m_queued.load(std::memory_order_relaxed), deadline);
}

void LogWriteQueue::holdWriterForTests(bool hold)
{
    QMutexLocker locker(&m_mutex);
    m_held = hold;
    m_progress.wakeAll();
}

bool LogWriteQueue::waitWrittenLocked(quint64 target, const QDeadlineTimer &deadline)
{
    for (;;) {
        const quint64 queued = m_queued.load(std::memory_order_relaxed);
        if (m_written.load(std::memory_order_acquire) >= target) {
            // Lines a thread left queued when its wait ran out: written by
            // the last one here, unless somebody else is on it.
            if (m_written.load(std::memory_order_acquire) >= queued || m_writing || m_held || m_waiters > 0)
                return true;
        } else if (m_writing || m_held) {
            ++m_waiters;
            const bool woken = m_progress.wait(&m_mutex, deadline);
            --m_waiters;
            if (!woken)
                return m_written.load(std::memory_order_acquire) >= target;
            continue;
        }
        quint64 from = m_claimed.load(std::memory_order_relaxed);
        // The crash path may have taken these bytes meanwhile.
        if (!m_claimed.compare_exchange_strong(from, queued))
            continue;
        const int fd = m_fd.load(std::memory_order_relaxed);
        m_writing = true;
        m_mutex.unlock();
        writeRange(fd, from, queued);
        m_mutex.lock();
        m_written.store(queued, std::memory_order_release);
        m_writing = false;
        m_progress.wakeAll();
    }
}

void LogWriteQueue::writeRange(int fd, quint64 from, quint64 to) const
{
    while (fd >= 0 && from < to) {
        const quint64 at = from % quint64(kCapacity);
        const quint64 length = qMin(to - from, quint64(kCapacity) - at);
        const ssize_t done = ::write(fd, m_ring.get() + at, size_t(length));
        if (done < 0 && errno == EINTR)
            continue;
        // A file that takes nothing (a full disk) loses the batch, as it
        // would lose each of its lines.
        if (done <= 0)
            return;
        from += quint64(done);
    }
}

void LogWriteQueue::writePendingNow()
{
    for (int i = 0; i < kCrashWaitSteps
         && m_written.load(std::memory_order_acquire) < m_claimed.load(std::memory_order_acquire);
         ++i) {
        const timespec step{0, kCrashWaitStepNs};
        nanosleep(&step, nullptr);
    }
    quint64 from = m_claimed.load(std::memory_order_acquire);
    for (;;) {
        const quint64 to = m_queued.load(std::memory_order_acquire);
        if (from >= to)
            return;
        if (m_claimed.compare_exchange_weak(from, to)) {
            writeRange(m_fd.load(), from, to);
            m_written.store(to, std::memory_order_release);
            return;
        }
    }
}
