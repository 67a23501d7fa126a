// A teacher and a student on our engine through one Janus, each a helper
// process sending the synthetic camera and a tone of its own and receiving
// the other's, held for minutes. Every minute, for each: the media's
// messages made in that minute and still alive (GStreamer's leaks tracer,
// GstMessage only) and its resident memory; at the end, their sums and the
// memory's growth from the first minute on (the first one holds the
// start's one-off allocations).
//
//   bench_rtcleaks [minutes, default 10]

#include "janusserver.h"
#include "mosquittobroker.h"
#include "rtcpeerprocess.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcessEnvironment>
#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace {

const uint kTeacher = 30001;
const uint kStudent = 20001;

// Resident memory of a running process, in MB.
double residentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

int keptMessages(RtcPeerProcess &peer)
{
    peer.command(QStringLiteral("kept-messages"));
    return peer.take(QStringLiteral("kept-messages ")).section(QLatin1Char(' '), 1).toInt();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int minutes = argc > 1 ? qMax(2, atoi(argv[1])) : 10;
    MosquittoBroker broker;
    JanusServer janus;
    if (!broker.start() || !janus.start()) {
        std::fprintf(stderr, "no broker or no Janus\n");
        return 1;
    }
    RtcPeerProcess teacher(broker.port(), kTeacher);
    RtcPeerProcess student(broker.port(), kStudent);
    teacher.setMedia(janus.url(), 440, QStringLiteral("lessonry-synthetic-speaker"));
    student.setMedia(janus.url(), 660, QStringLiteral("lessonry-synthetic-speaker"));
    RtcPeerProcess *peers[] = { &teacher, &student };
    for (RtcPeerProcess *peer : peers) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GST_TRACERS"), QStringLiteral("leaks(filters=GstMessage)"));
        peer->process().setProcessEnvironment(environment);
        if (!peer->start()) {
            std::fprintf(stderr, "participant %u did not start\n", peer->uid());
            return 1;
        }
        peer->command(QStringLiteral("video"));
        peer->command(QStringLiteral("bind %1").arg(peer == &teacher ? kStudent : kTeacher));
        if (peer->joinWithStream(QStringLiteral("leaks")) <= 0) {
            std::fprintf(stderr, "participant %u did not join\n", peer->uid());
            return 1;
        }
    }
    for (RtcPeerProcess *peer : peers)
        keptMessages(*peer);
    std::printf("a 1:1 lesson of %d minutes, both sending a 640x480 camera and a tone; "
                "per minute: messages of the minute still alive, resident MB\n", minutes);
    int keptTotal[2] = {};
    double firstResident[2] = {};
    double lastResident[2] = {};
    for (int minute = 1; minute <= minutes; ++minute) {
        QTest::qWait(60000);
        std::printf("minute %2d:", minute);
        for (int i = 0; i < 2; ++i) {
            const int kept = keptMessages(*peers[i]);
            keptTotal[i] += kept;
            lastResident[i] = residentMb(peers[i]->process().processId());
            if (minute == 1)
                firstResident[i] = lastResident[i];
            std::printf("  %s %6d msgs %7.1f MB", i == 0 ? "teacher" : "student", kept, lastResident[i]);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    for (int i = 0; i < 2; ++i)
        std::printf("%s: %d messages of the lesson still alive; resident memory from minute 1 to %d x%.3f (%+.1f MB)\n",
                    i == 0 ? "teacher" : "student", keptTotal[i], minutes,
                    lastResident[i] / qMax(1.0, firstResident[i]), lastResident[i] - firstResident[i]);
    int status = 0;
    for (RtcPeerProcess *peer : peers) {
        peer->command(QStringLiteral("quit"));
        if (peer->finish() != 0) {
            std::fprintf(stderr, "participant %u did not end with status 0\n", peer->uid());
            status = 1;
        }
    }
    return status;
}
