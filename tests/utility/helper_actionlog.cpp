// A program that writes the action log as the client does, for the tests of
// what reaches the file when the program goes:
//   helper_actionlog killed <file>  logs 4 × 2000 records from four threads
//                                   at once, flushes, prints "flushed" and
//                                   waits to be killed (SIGKILL)
//   helper_actionlog exit <file>    logs 2000 records, then returns from main
//                                   without closing the log; an object made
//                                   before the log logs "during_exit" when
//                                   the program's statics go; exits with 0

#include "utility/actionlog.h"

#include <QString>

#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

const int kRecords = 2000;
const int kThreads = 4;

// Made before the log's first use, so it goes after the log's own work at
// exit: its record comes later than anything main logged.
struct LogsDuringExit
{
    bool armed = false;
    ~LogsDuringExit()
    {
        if (armed)
            ActionLog::instance()->NormalInfo(QStringLiteral("during_exit"), QStringLiteral("{last}"));
    }
};
LogsDuringExit s_logsDuringExit;

void logRecords(int thread)
{
    for (int i = 0; i < kRecords; ++i)
        ActionLog::instance()->ImInfo(QStringLiteral("im_receive_Text"), QStringLiteral("{t:%1,n:%2}").arg(thread).arg(i));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3 || (std::strcmp(argv[1], "killed") && std::strcmp(argv[1], "exit"))) {
        std::fprintf(stderr, "usage: %s <killed|exit> <file>\n", argv[0]);
        return 2;
    }
    if (!ActionLog::instance()->init(QString::fromLocal8Bit(argv[2])))
        return 3;
    if (!std::strcmp(argv[1], "exit")) {
        s_logsDuringExit.armed = true;
        logRecords(0);
        return 0;
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(logRecords, t);
    for (std::thread &thread : threads)
        thread.join();
    if (!ActionLog::instance()->flush())
        return 4;
    std::printf("flushed\n");
    std::fflush(stdout);
    for (;;)
        pause();
}
