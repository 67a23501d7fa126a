// Pictures beside their sound in a 1:1 lesson through a real Janus: the
// teacher (a helper process on our engine, with the engine's sync marks)
// turns its picture from dark to white as its tone starts, at one instant
// of its feed's clock, and back; the student (another helper) shows the
// teacher's video and plays on a PulseAudio of the bench. Each change's
// offset is the moment the student's render was handed the white picture
// less the moment its sink played the tone's first sample, both on the
// machine's monotonic clock: positive when the picture comes after its
// sound; beside it, how long after the teacher took the white picture the
// student's render got it. The machine's load is printed beside the figures.
//
//   bench_avsync [changes, default 20]

#include "janusserver.h"
#include "median.h"
#include "mosquittobroker.h"
#include "picturesoundsync.h"
#include "pulseaudioserver.h"
#include "rtcpeerprocess.h"
#include "soundtimeline.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QByteArray load()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').mid(0, 3).join(' ') : QByteArray("?");
}

} // namespace

int main(int argc, char *argv[])
{
    // The participants send the engine's synthetic devices (and helper
    // processes inherit the setting).
    qputenv("LESSONRY_SYNTHETIC_DEVICES", "1");
    QCoreApplication app(argc, argv);
    const int changes = argc > 1 ? qMax(1, atoi(argv[1])) : 20;
    // While the student learns the teacher's clock from its reports.
    const int settling = 2;

    MosquittoBroker broker;
    JanusServer janus;
    PulseAudioServer sound;
    if (!broker.start() || !janus.start() || !sound.start()) {
        std::fprintf(stderr, "no broker, Janus or PulseAudio\n");
        return 1;
    }
    SoundTimeline played;
    QString why;
    if (!played.start(sound.serverAddress(), PulseAudioServer::nullSourceName(), &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    RtcPeerProcess teacher(broker.port(), 30001);
    RtcPeerProcess student(broker.port(), 20001);
    teacher.setMedia(janus.url(), 440);
    student.setMedia(janus.url(), 660, PulseAudioServer::nullSinkName());
    student.process().setProcessEnvironment(sound.clientEnvironment());
    teacher.addArguments({ QStringLiteral("--sync-marks") });
    student.addArguments({ QStringLiteral("--sync-marks") });
    if (!teacher.start() || !student.start())
        return 1;
    student.command(QStringLiteral("bind 30001"));
    teacher.command(QStringLiteral("video"));
    if (teacher.joinWithStream(QStringLiteral("bench")) <= 0 || student.joinWithStream(QStringLiteral("bench")) <= 0
        || student.take(QStringLiteral("first-frame 30001"), 20000).isEmpty()) {
        std::fprintf(stderr, "the lesson did not start\n");
        return 1;
    }

    const QByteArray loadBefore = load();
    PictureSoundSync sync(teacher, student, played);
    for (int change = 0; change < settling + changes; ++change) {
        if (!sync.change(&why)) {
            std::fprintf(stderr, "change %d: %s\n", change + 1, qPrintable(why));
            return 1;
        }
    }
    QVector<double> offsets;
    QVector<double> delays;
    if (!sync.offsets(&offsets, &why, &delays)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    std::printf("picture after its sound, ms, change by change (the first %d settling):\n ", settling);
    for (double ms : qAsConst(offsets))
        std::printf(" %.0f", ms);
    std::printf("\n");
    std::vector<double> counted(offsets.cbegin() + settling, offsets.cend());
    std::sort(counted.begin(), counted.end());
    std::printf("  %zu changes: median %.0f ms, p10 %.0f ms, p90 %.0f ms, min %.0f ms, max %.0f ms "
                "(goal: |median| <= 60 ms)\n",
                counted.size(), median(counted), counted[counted.size() / 10], counted[counted.size() * 9 / 10],
                counted.front(), counted.back());
    std::vector<double> taken(delays.cbegin() + settling, delays.cend());
    std::printf("  the white picture shown after the teacher took it: median %.0f ms (min %.0f, max %.0f)\n", median(taken),
                *std::min_element(taken.cbegin(), taken.cend()), *std::max_element(taken.cbegin(), taken.cend()));
    std::printf("  load average (1, 5, 15 min): %s before, %s after\n", loadBefore.constData(), load().constData());
    teacher.command(QStringLiteral("quit"));
    student.command(QStringLiteral("quit"));
    const int teacherStatus = teacher.finish();
    const int studentStatus = student.finish();
    return teacherStatus == 0 && studentStatus == 0 ? 0 : 1;
}
