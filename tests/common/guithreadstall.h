#ifndef GUITHREADSTALL_H
#define GUITHREADSTALL_H

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <vector>

// How long the thread it lives on (the GUI thread) goes without turning its
// event loop, as a short repeating timer sees it: the longest gap between
// two turns, and the most CPU time the thread spent within one gap. On a
// machine busy with other work a gap can be the thread waiting for a core;
// the CPU time within it is the work the thread did, so checks that must
// hold under load judge that.
class GuiThreadStall : public QObject
{
public:
    explicit GuiThreadStall(int intervalMs = 1, QObject *parent = nullptr);
    ~GuiThreadStall() override;

    // Starts measuring afresh (also when running).
    void start();
    void stop();

    double longestGapMs() const { return m_longestGapMs; }
    double p99GapMs() const;
    double longestCpuMs() const { return m_longestCpuMs; }
    // Of the turn with the most CPU time: how much of it the kernel spent
    // for the thread, and the page faults it took (first touches of memory
    // cost a lot on some virtual machines).
    double longestTurnKernelMs() const { return m_longestTurn.kernelMs; }
    long longestTurnPageFaults() const { return m_longestTurn.faults; }
    int ticks() const { return int(m_gapsMs.size()); }

    // CPU time of the calling thread so far.
    static double threadCpuMs();
    // A bound on the thread's work, ms as the plain build runs it: larger by
    // LESSONRY_WORK_SCALE under a runtime checker, whose code runs that
    // many times slower (set by CTest in such a build).
    static double workBoundMs(double ms);

private:
    struct Usage {
        double kernelMs = 0;
        long faults = 0;
    };
    static Usage threadUsage();
    void tick();
    // With LESSONRY_STALL_STACKS_MS set, a watcher thread writes the GUI
    // thread's stack to stderr once in each turn that does more than that
    // much work: what made a long turn, in a run under load.
    void watchLongTurns(double thresholdMs);

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    double m_lastCpuMs = 0;
    double m_longestGapMs = 0;
    double m_longestCpuMs = 0;
    Usage m_lastUsage;
    Usage m_longestTurn;
    std::vector<double> m_gapsMs;
};

#endif // GUITHREADSTALL_H
