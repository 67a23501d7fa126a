#include "guithreadstall.h"

#include <algorithm>
#include <ctime>

GuiThreadStall::GuiThreadStall(int intervalMs, QObject *parent)
    : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &GuiThreadStall::tick);
}

void GuiThreadStall::start()
{
    m_longestGapMs = 0;
    m_longestCpuMs = 0;
    m_gapsMs.clear();
    m_clock.start();
    m_lastNs = 0;
    m_lastCpuMs = threadCpuMs();
    m_timer.start();
}

void GuiThreadStall::stop()
{
    m_timer.stop();
}

double GuiThreadStall::p99GapMs() const
{
    if (m_gapsMs.empty())
        return 0;
    std::vector<double> sorted = m_gapsMs;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
}

double GuiThreadStall::threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double GuiThreadStall::workBoundMs(double ms)
{
    bool ok = false;
    const double scale = qEnvironmentVariable("LESSONRY_WORK_SCALE").toDouble(&ok);
    return ok && scale > 1 ? ms * scale : ms;
}

void GuiThreadStall::tick()
{
    const qint64 now = m_clock.nsecsElapsed();
    const double gapMs = double(now - m_lastNs) / 1e6;
    const double cpuMs = threadCpuMs();
    m_longestGapMs = std::max(m_longestGapMs, gapMs);
    m_longestCpuMs = std::max(m_longestCpuMs, cpuMs - m_lastCpuMs);
    m_gapsMs.push_back(gapMs);
    m_lastNs = now;
    m_lastCpuMs = cpuMs;
}
