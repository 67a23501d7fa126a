/*
 * Measures how the GUI thread turns its event loop with a short repeating precise timer. Each tick
 * records the wall-clock gap since the last tick, the thread's CPU time within it, and its kernel
 * time and page faults from getrusage. It keeps the longest values and every gap for the 99th
 * percentile. start resets the readings and must come before them, and stop halts the timer, also
 * on aboutToQuit. With LESSONRY_STALL_STACKS_MS set, a detached thread compares the GUI thread's
 * CPU clock with the stamp in g_turnStartNs and sends SIGUSR2, whose handler writes the stack.
 */
#include "guithreadstall.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <thread>

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace {

// The watched thread's CPU time (ns) at its last turn; -1 before one.
std::atomic<qint64> g_turnStartNs { -1 };

// Reads any thread's CPU clock, such as one from pthread_getcpuclockid, as ns. Example: 2 s and 5
// ns give 2000000005.
qint64 cpuNs(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Runs as the SIGUSR2 handler on the GUI thread. It writes only through the file descriptor (write
// and backtrace_symbols_fd), not through stdio.
void writeStack(int)
{
    static const char head[] = "GUI thread's stack in a long turn:\n";
    ssize_t written = ::write(STDERR_FILENO, head, sizeof head - 1);
    (void)written;
    void *frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
}

} // namespace

GuiThreadStall::GuiThreadStall(int intervalMs, QObject *parent)
    : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &GuiThreadStall::tick);
    bool ok = false;
    const double stacksMs = qEnvironmentVariable("LESSONRY_STALL_STACKS_MS").toDouble(&ok);
    if (ok && stacksMs > 0)
        watchLongTurns(stacksMs);
    // Tearing down the windows at the end is no turn of the event loop.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &GuiThreadStall::stop);
}

GuiThreadStall::~GuiThreadStall()
{
    stop();
}

void GuiThreadStall::watchLongTurns(double thresholdMs)
{
    clockid_t clock;
    if (pthread_getcpuclockid(pthread_self(), &clock) != 0)
        return;
    // The unwinder is loaded now: loading it inside the handler could wait
    // for the allocator's lock the interrupted thread holds.
    void *warm[2];
    backtrace(warm, 2);
    struct sigaction action {};
    action.sa_handler = writeStack;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR2, &action, nullptr);
    const pthread_t watched = pthread_self();
    const qint64 thresholdNs = qint64(thresholdMs * 1e6);
    // Lives as long as the process; a turn's stack is written once.
    std::thread([clock, watched, thresholdNs] {
        qint64 reported = -1;
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const qint64 start = g_turnStartNs.load();
            // reported makes each turn signal once: the same start stamp is skipped until the next
            // tick stores a new one. Example: with a 50 ms threshold, a stamp at 1000 ms and a
            // clock at 1060 ms, one signal is sent.
            if (start >= 0 && start != reported && cpuNs(clock) - start > thresholdNs) {
                reported = start;
                pthread_kill(watched, SIGUSR2);
            }
        }
    }).detach();
}

void GuiThreadStall::start()
{
    m_longestGapMs = 0;
    m_longestCpuMs = 0;
    m_longestTurn = Usage();
    m_lastUsage = threadUsage();
    m_gapsMs.clear();
    m_clock.start();
    // Zero matches the freshly started m_clock, so the first gap is measured from start().
    m_lastNs = 0;
    m_lastCpuMs = threadCpuMs();
    m_timer.start();
}

void GuiThreadStall::stop()
{
    m_timer.stop();
    // -1 keeps the watcher from signalling while nothing is measured.
    g_turnStartNs.store(-1);
}

double GuiThreadStall::p99GapMs() const
{
    if (m_gapsMs.empty())
        return 0;
    std::vector<double> sorted = m_gapsMs;
    std::sort(sorted.begin(), sorted.end());
    // Example: 10 gaps pick index 9 (the largest), and 200 gaps pick index 198.
    return sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
}

double GuiThreadStall::threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

GuiThreadStall::Usage GuiThreadStall::threadUsage()
{
    rusage usage {};
    if (getrusage(RUSAGE_THREAD, &usage) != 0)
        return Usage();
    // Kernel time comes from ru_stime in ms, and faults are minor plus major. When the call fails,
    // both are zero.
    return { double(usage.ru_stime.tv_sec) * 1e3 + double(usage.ru_stime.tv_usec) / 1e3, usage.ru_minflt + usage.ru_majflt };
}

double GuiThreadStall::workBoundMs(double ms)
{
    bool ok = false;
    const double scale = qEnvironmentVariable("LESSONRY_WORK_SCALE").toDouble(&ok);
    // A missing, unparsable or ≤1 scale leaves ms as it is. Example: 20 with a scale of 3 gives
    // 60.
    return ok && scale > 1 ? ms * scale : ms;
}

void GuiThreadStall::tick()
{
    const qint64 now = m_clock.nsecsElapsed();
    const double gapMs = double(now - m_lastNs) / 1e6;
    const double cpuMs = threadCpuMs();
    m_longestGapMs = std::max(m_longestGapMs, gapMs);
    const Usage usage = threadUsage();
    if (cpuMs - m_lastCpuMs > m_longestCpuMs) {
        m_longestCpuMs = cpuMs - m_lastCpuMs;
        // Kernel time and faults are taken over the same interval as the record CPU turn, against
        // the previous tick's usage.
        m_longestTurn = { usage.kernelMs - m_lastUsage.kernelMs, usage.faults - m_lastUsage.faults };
    }
    m_lastUsage = usage;
    m_gapsMs.push_back(gapMs);
    m_lastNs = now;
    m_lastCpuMs = cpuMs;
    // Stamps the CPU time at which the new turn starts, for the watcher thread.
    g_turnStartNs.store(qint64(cpuMs * 1e6));
}
