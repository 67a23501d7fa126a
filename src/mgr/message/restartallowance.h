#ifndef RESTARTALLOWANCE_H
#define RESTARTALLOWANCE_H

#include <QtGlobal>

// The back end may restart the program at most once per kIntervalMs, over
// all senders together. A restart ends the process and every allowance
// kept in memory with it, so the time of the last one is kept in the
// settings, where the next process finds it.
class RestartAllowance
{
public:
    static constexpr int kIntervalMs = 10 * 60 * 1000;

    // Spends the allowance at nowMs (ms since 1970); false while the last
    // restart taken is younger than the interval. A last restart in the
    // future (the clock was set back) does not hold this one back.
    static bool admit(qint64 nowMs);
    // For tests: as if no restart had been taken.
    static void forgetForTests();
};

#endif // RESTARTALLOWANCE_H
