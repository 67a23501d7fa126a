// A 1:1 lesson's sound and video through a real Janus, each participant a
// helper process on our engine (both send the synthetic camera and a tone,
// both show the other's video; the student plays on a PulseAudio of the
// bench, whose sink it hears):
//  - mouth to ear: the teacher unmutes its 1000 Hz tone; the time until the
//    tone is heard at the student's sink, counted in the sink's own samples
//    from the unmute command on (the command's trip over the helper's
//    standard input, well under a millisecond, is in it); beside it, taking
//    turns round by round, the same for a bare webrtcbin pair through the
//    same Janus with the same sound settings (bench_rtcmedia_barepair),
//    playing on the same sink. A round whose tone is there from its very
//    first moment did not start silent and is not counted;
//  - gaps: the teacher's tone heard for a while at the student's sink, in
//    10 ms pieces; a piece without the tone is a gap (a late packet the
//    jitter buffer gave up on, the sink running dry);
//  - CPU per client over a window, beside the floor: two bare gst-launch
//    pipelines sending the same media to each other over plain RTP/UDP
//    (same encoders and settings, no Janus, no encryption, no pictures
//    drawn), the two taking turns; then, both clients joined again with
//    their tone processed as a machine microphone's sound (echo canceller,
//    gain control, noise suppression), beside that floor and the client
//    floor: the same pair doing what a client must and the plain pair does
//    not (the engine's canceller on the sent sound with its echo probe on
//    the played one, SRTP with a fixed key), the three taking turns. A
//    floor round counts only when its media flowed: each side of the pair
//    reports the pictures it drew and the sound it got, and a round in
//    which either got less than half of what was sent is said and run
//    again (up to three times, then left without a ratio); so is ours held
//    to its pictures shown at each side and the teacher's tone heard at the
//    student's sink, a window of ours without them left without a ratio;
//  - bits per second per camera, as the engine's stats report what it sent.
//
//   bench_rtcmedia [rounds, default 20] [CPU window s, default 10]

#include "janusserver.h"
#include "median.h"
#include "mosquittobroker.h"
#include "processcpu.h"
#include "pulseaudioserver.h"
#include "rtcpeerprocess.h"
#include "testutil.h"
#include "tonedetector.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QUdpSocket>

#include <cstdio>
#include <vector>

namespace {

const int kTone = 1000;

double share(const QVector<qint16> &samples)
{
    return ToneDetector::share(samples, PulseAudioServer::kRecordRate, kTone);
}

// Milliseconds from now (the caller just unmuted) until the tone is heard;
// -1 when it is not, or was there from the start (no round).
double timeToTone(PulseAudioServer &sound)
{
    const int window = PulseAudioServer::kRecordRate / 200; // 5 ms
    QVector<qint16> heard;
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        heard += sound.heard(20);
        for (int start = 0; start + 2 * window <= heard.size(); start += window) {
            const QVector<qint16> part = heard.mid(start, 2 * window);
            if (share(part) > 0.3 && ToneDetector::peak(part) > 0.05)
                return start == 0 ? -1 : start * 1000.0 / PulseAudioServer::kRecordRate;
        }
    }
    return -1;
}

// Silence heard for 300 ms on end: a moment without sound (the feed not
// flowing yet, a loaded machine's gap) is not the mute heard, and a round
// started on it would time the tone still on its way.
bool waitForSilence(PulseAudioServer &sound)
{
    QDeadlineTimer deadline(5000);
    int quietMs = 0;
    while (!deadline.hasExpired()) {
        quietMs = ToneDetector::peak(sound.heard(100)) < 0.01 ? quietMs + 100 : 0;
        if (quietMs >= 300)
            return true;
    }
    return false;
}

// What a floor pair does beyond sending plain RTP.
enum class FloorWork { Plain, Client };

// A 30-byte SRTP master key, the same on both sides of the floor.
const char kFloorKey[] = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d";

QStringList floorPipeline(quint16 audioOut, quint16 videoOut, quint16 audioIn, quint16 videoIn, const QString &speaker,
                          FloorWork work)
{
    const bool client = work == FloorWork::Client;
    // The engine's canceller (RtcEchoReference) and what it is told of the
    // played sound; encryption as webrtcbin's default SRTP profile.
    const QString canceller = client ? QStringLiteral("webrtcdsp probe=echo echo-cancel=true echo-suppression-level=high "
                                                      "gain-control=true noise-suppression=true delay-agnostic=true ! ")
                                     : QString();
    const QString probe = client ? QStringLiteral("audio/x-raw,format=S16LE,rate=48000,channels=1 ! webrtcechoprobe name=echo ! ")
                                 : QString();
    const QString encrypt = client ? QStringLiteral("srtpenc key=%1 ! ").arg(QLatin1String(kFloorKey)) : QString();
    const QString decrypt = client ? QStringLiteral("srtpdec ! ") : QString();
    const auto received = [client](const char *media, const char *encoding, int rate, int payload, int ssrc) {
        return client ? QStringLiteral("application/x-srtp,media=%1,encoding-name=%2,clock-rate=%3,payload=%4,ssrc=(uint)%5,"
                                       "srtp-key=(buffer)%6,srtp-cipher=(string)aes-128-icm,srtp-auth=(string)hmac-sha1-80,"
                                       "srtcp-cipher=(string)aes-128-icm,srtcp-auth=(string)hmac-sha1-80")
                            .arg(QLatin1String(media), QLatin1String(encoding)).arg(rate).arg(payload).arg(ssrc)
                            .arg(QLatin1String(kFloorKey))
                      : QStringLiteral("application/x-rtp,media=%1,encoding-name=%2,clock-rate=%3,payload=%4")
                            .arg(QLatin1String(media), QLatin1String(encoding)).arg(rate).arg(payload);
    };
    // A key frame every 2 s, as the engine sends at 15 frames a second: a
    // side that missed the first one (its pair's sender started before it)
    // draws nothing until the next, and with the encoder's default of 128
    // frames that is most of a window.
    // Fixed sources, so the decrypting side knows each stream's key.
    const int audioSsrc = 1111;
    const int videoSsrc = 2222;
    const QString send = QStringLiteral(
        "audiotestsrc is-live=true wave=sine freq=%1 volume=0.5 ! audioconvert ! audioresample "
        "! audio/x-raw,rate=48000,channels=1 ! %4opusenc bitrate=48000 frame-size=10 ! rtpopuspay pt=111 ssrc=%5 ! %7udpsink host=127.0.0.1 port=%2 "
        "videotestsrc is-live=true pattern=ball ! video/x-raw,width=640,height=480,framerate=15/1 ! videoconvert "
        "! vp8enc deadline=1 cpu-used=8 threads=1 end-usage=cbr keyframe-max-dist=30 target-bitrate=500000 ! rtpvp8pay pt=96 ssrc=%6 "
        "! %7udpsink host=127.0.0.1 port=%3 ")
        .arg(kTone).arg(audioOut).arg(videoOut).arg(canceller).arg(audioSsrc).arg(videoSsrc).arg(encrypt);
    // What arrives is counted for the flow check: a sound report a second
    // (level) and the pictures drawn (fpsdisplaysink around the same
    // fakesink), printed by gst-launch (-m, -v).
    const QString receive = QStringLiteral(
        "udpsrc port=%1 caps=%3 ! %6rtpjitterbuffer latency=20 ! rtpopusdepay ! opusdec ! level interval=1000000000 "
        "! audioconvert ! audioresample ! %7%5 "
        "udpsrc port=%2 caps=%4 ! %6rtpjitterbuffer latency=20 ! rtpvp8depay ! vp8dec ! videoconvert ! video/x-raw,format=BGRx "
        "! fpsdisplaysink async-handling=true text-overlay=false video-sink=fakesink sync=false fps-update-interval=1000")
        .arg(audioIn).arg(videoIn)
        .arg(received("audio", "OPUS", 48000, 111, audioSsrc), received("video", "VP8", 90000, 96, videoSsrc),
             speaker.isEmpty() ? QStringLiteral("fakesink sync=true async=false")
                               : QStringLiteral("pulsesink device=%1 buffer-time=80000 latency-time=10000 async=false").arg(speaker),
             decrypt, probe);
    return (QStringLiteral("-m -v ") + send + receive).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// What one side of a floor pair received, as its gst-launch printed it.
struct FloorFlow
{
    qint64 frames = 0;    // pictures drawn so far
    int soundReports = 0; // one a second while sound arrives
    QByteArray pending;   // a line not yet whole

    void read(QProcess &process)
    {
        pending += process.readAllStandardOutput();
        static const QByteArray drawn("last-message = rendered: ");
        for (int end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            const int at = line.indexOf(drawn);
            if (at >= 0)
                frames = line.mid(at + drawn.size()).split(',').value(0).toLongLong();
            else if (line.contains("(element): level,"))
                ++soundReports;
        }
    }
};

// Four distinct UDP ports free now, for a floor pair's streams.
QVector<quint16> freeUdpPorts()
{
    QUdpSocket sockets[4];
    QVector<quint16> ports;
    for (QUdpSocket &socket : sockets) {
        if (!socket.bind(QHostAddress::LocalHost, 0))
            return {};
        ports << socket.localPort();
    }
    return ports;
}

// CPU of the two processes over seconds, % of one core each, summed.
double cpuOver(qint64 first, qint64 second, int seconds)
{
    const double before = processCpuSeconds(first) + processCpuSeconds(second);
    QElapsedTimer clock;
    clock.start();
    QDeadlineTimer until(seconds * 1000);
    while (!until.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return (processCpuSeconds(first) + processCpuSeconds(second) - before) * 100000.0 / double(clock.elapsed());
}

} // namespace

int main(int argc, char *argv[])
{
    // The participants send the engine's synthetic devices (and helper
    // processes inherit the setting).
    qputenv("LESSONRY_SYNTHETIC_DEVICES", "1");
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 20;
    const int window = argc > 2 ? qMax(2, atoi(argv[2])) : 10;

    MosquittoBroker broker;
    JanusServer janus;
    PulseAudioServer sound;
    if (!broker.start() || !janus.start() || !sound.start() || !sound.startListening()) {
        std::fprintf(stderr, "no broker, Janus or PulseAudio\n");
        return 1;
    }
    RtcPeerProcess teacher(broker.port(), 30001);
    RtcPeerProcess student(broker.port(), 20001);
    teacher.setMedia(janus.url(), kTone);
    student.setMedia(janus.url(), 440, PulseAudioServer::nullSinkName());
    student.process().setProcessEnvironment(sound.clientEnvironment());
    if (!teacher.start() || !student.start())
        return 1;
    for (RtcPeerProcess *peer : { &teacher, &student }) {
        // The first half takes turns with a floor that sends the tone
        // unprocessed: so do the clients (the engine processes it by default).
        peer->command(QStringLiteral("process-tone 0"));
        peer->command(QStringLiteral("video"));
        peer->command(QStringLiteral("bind %1").arg(peer == &teacher ? 20001 : 30001));
    }
    if (teacher.joinWithStream(QStringLiteral("bench")) <= 0 || student.joinWithStream(QStringLiteral("bench")) <= 0)
        return 1;
    student.command(QStringLiteral("mute 1")); // only the teacher's tone at the student's sink
    if (teacher.take(QStringLiteral("first-frame 20001"), 20000).isEmpty()) {
        std::fprintf(stderr, "no video reached the teacher\n");
        return 1;
    }

    // The bare pair, muted but for its turns, on the same sink.
    QProcess bare;
    bare.setProcessEnvironment(sound.clientEnvironment());
    bare.setProcessChannelMode(QProcess::SeparateChannels);
    bare.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_rtcmedia_barepair"),
               { QStringLiteral("--janus"), janus.url(), QStringLiteral("--room"), QStringLiteral("bench-bare"),
                 QStringLiteral("--tone"), QString::number(kTone), QStringLiteral("--speaker"), PulseAudioServer::nullSinkName() });
    QDeadlineTimer bareReady(20000);
    while (!bare.readAllStandardOutput().contains("ready") && !bareReady.hasExpired())
        bare.waitForReadyRead(100);
    if (bareReady.hasExpired()) {
        std::fprintf(stderr, "the bare pair did not start: %s\n", bare.readAllStandardError().constData());
        return 1;
    }
    const auto muteBare = [&bare](bool muted) {
        bare.write(muted ? "mute 1\n" : "mute 0\n");
        bare.waitForBytesWritten(1000);
    };

    std::vector<double> latencies;
    std::vector<double> bareLatencies;
    std::printf("mouth to ear, tone unmuted to heard at the student's sink, round by round (ours, bare pair):\n");
    for (int round = 0; round < rounds; ++round) {
        double pair[2] = { -1, -1 };
        for (int turn = 0; turn < 2; ++turn) {
            teacher.command(QStringLiteral("mute 1"));
            muteBare(true);
            if (!waitForSilence(sound))
                break;
            sound.forget();
            if (turn == 0)
                teacher.command(QStringLiteral("mute 0"));
            else
                muteBare(false);
            pair[turn] = timeToTone(sound);
        }
        // A turn that did not start silent, or never heard the tone, has no time.
        const auto told = [](double ms) { return ms > 0 ? QByteArray::number(ms, 'f', 0) + " ms" : QByteArray("not counted"); };
        std::printf("  round %d: ours %s, bare %s\n", round + 1, told(pair[0]).constData(), told(pair[1]).constData());
        if (pair[0] > 0)
            latencies.push_back(pair[0]);
        if (pair[1] > 0)
            bareLatencies.push_back(pair[1]);
    }
    muteBare(true);
    for (const auto &series : { std::make_pair("ours", &latencies), std::make_pair("bare webrtcbin pair through Janus", &bareLatencies) }) {
        std::vector<double> sorted = *series.second;
        std::sort(sorted.begin(), sorted.end());
        std::printf("  %s, %zu of %d rounds:", series.first, sorted.size(), rounds);
        if (!sorted.empty())
            std::printf(" p50 %.0f ms, p90 %.0f ms, min %.0f ms, max %.0f ms", median(sorted),
                        sorted[sorted.size() * 9 / 10], sorted.front(), sorted.back());
        std::printf("\n");
    }
    if (!latencies.empty() && !bareLatencies.empty())
        std::printf("  p50 ours minus bare: %.0f ms, ratio %.2f (goals: within 10 ms of the bare pair, p50 <= 100 ms)\n",
                    median(latencies) - median(bareLatencies), median(latencies) / median(bareLatencies));
    bare.write("quit\n");
    bare.closeWriteChannel();
    if (!bare.waitForFinished(10000) || bare.exitCode() != 0)
        std::fprintf(stderr, "the bare pair did not end well\n");

    // Gaps in the tone, the teacher unmuted.
    const int listenMs = 10000;
    teacher.command(QStringLiteral("mute 0"));
    QDeadlineTimer settle(1000);
    while (!settle.hasExpired())
        sound.heard(50);
    const QVector<qint16> tone = sound.heard(listenMs);
    const int piece = PulseAudioServer::kRecordRate / 100;
    int pieces = 0;
    int gaps = 0;
    for (int start = 0; start + piece <= tone.size(); start += piece, ++pieces) {
        const QVector<qint16> part = tone.mid(start, piece);
        if (share(part) < 0.3 || ToneDetector::peak(part) < 0.05)
            ++gaps;
    }
    std::printf("gaps in the teacher's tone at the student's sink over %d ms: %d of %d pieces of 10 ms\n", listenMs, gaps, pieces);

    // CPU: ours and the two floors, taking turns.
    student.command(QStringLiteral("mute 0"));
    // One floor pair over a window, the second playing on the student's
    // sink; -1 when it could not run, -2 when its media did not flow (said
    // on the way).
    const auto floorOnce = [&sound, window](FloorWork work) {
        QProcess a;
        QProcess b;
        const QVector<quint16> ports = freeUdpPorts();
        if (ports.size() != 4)
            return -1.0;
        a.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        b.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The receiving sinks do not wait for the other side's first
        // packets to start (live sources): the senders run from the start.
        b.setProcessEnvironment(sound.clientEnvironment());
        a.start(QStringLiteral("gst-launch-1.0"), floorPipeline(ports[0], ports[1], ports[2], ports[3], QString(), work));
        b.start(QStringLiteral("gst-launch-1.0"),
                floorPipeline(ports[2], ports[3], ports[0], ports[1], PulseAudioServer::nullSinkName(), work));
        if (!a.waitForStarted() || !b.waitForStarted())
            return -1.0;
        // Settled like ours: past the start.
        QDeadlineTimer settle(2000);
        while (!settle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        FloorFlow atA;
        FloorFlow atB;
        atA.read(a);
        atB.read(b);
        const FloorFlow beforeA = atA;
        const FloorFlow beforeB = atB;
        const double cpu = cpuOver(a.processId(), b.processId(), window) / 2;
        atA.read(a);
        atB.read(b);
        const bool ran = a.state() == QProcess::Running && b.state() == QProcess::Running;
        if (!ran)
            std::fprintf(stderr, "the gst-launch pair ended early: %d %d\n", a.exitCode(), b.exitCode());
        TestUtil::stopProcess(a);
        TestUtil::stopProcess(b);
        if (!ran)
            return -1.0;
        // Half of the window's 15 pictures a second and of its sound
        // reports, at each side: a pair whose media stalled or never came
        // did less than a floor's work.
        const qint64 framesA = atA.frames - beforeA.frames;
        const qint64 framesB = atB.frames - beforeB.frames;
        const int soundA = atA.soundReports - beforeA.soundReports;
        const int soundB = atB.soundReports - beforeB.soundReports;
        if (qMin(framesA, framesB) < 15 * window / 2 || qMin(soundA, soundB) < window / 2) {
            std::printf("  %s: its media did not flow (in %d s: %lld and %lld pictures drawn, %d and %d seconds "
                        "of sound received at its two sides), its %.1f %% not counted\n",
                        work == FloorWork::Plain ? "a bare gst-launch pair" : "a client floor", window, framesA, framesB,
                        soundA, soundB, cpu);
            return -2.0;
        }
        return cpu;
    };
    // A floor whose media did not flow is run again, up to three times.
    const auto floorCpu = [&floorOnce](FloorWork work) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const double cpu = floorOnce(work);
            if (cpu != -2.0)
                return cpu;
            std::printf(attempt < 2 ? "  run again\n" : "  not run again: the round has no ratio\n");
        }
        return -1.0;
    };
    const int cpuRounds = 3;
    // The pictures each client has shown of the other's camera so far.
    const auto shown = [&teacher, &student] {
        teacher.command(QStringLiteral("frames 20001"));
        student.command(QStringLiteral("frames 30001"));
        return std::make_pair(teacher.take(QStringLiteral("frames 20001 ")).section(QLatin1Char(' '), 2, 2).toLongLong(),
                              student.take(QStringLiteral("frames 30001 ")).section(QLatin1Char(' '), 2, 2).toLongLong());
    };
    // Ours over a window, held to what the floor is held to: half of the
    // pictures shown at each side, and the teacher's tone still heard at
    // the student's sink after it; -2 when not (said on the way).
    const auto ourCpu = [&teacher, &student, &sound, &shown, window] {
        const auto before = shown();
        const double cpu = cpuOver(teacher.process().processId(), student.process().processId(), window) / 2;
        const auto after = shown();
        sound.forget();
        const QVector<qint16> heard = sound.heard(1000);
        const bool toneHeard = share(heard) > 0.3 && ToneDetector::peak(heard) > 0.05;
        const qint64 atTeacher = after.first - before.first;
        const qint64 atStudent = after.second - before.second;
        if (qMin(atTeacher, atStudent) < 15 * window / 2 || !toneHeard) {
            std::printf("  ours: its media did not flow (in %d s: %lld and %lld pictures shown, the teacher's tone %s at "
                        "the student's sink), its %.1f %% not counted\n",
                        window, atTeacher, atStudent, toneHeard ? "heard" : "not heard", cpu);
            return -2.0;
        }
        return cpu;
    };
    // A run that did not go through its window, or whose media did not
    // flow, ours or a floor's, has no ratio.
    const auto ratioOf = [](double ours, double floor) {
        return ours > 0 && floor > 0 ? QByteArray::number(ours / floor, 'f', 2) : QByteArray("none");
    };
    // The clients as they joined: the synthetic tone goes unprocessed.
    std::vector<double> ours;
    std::vector<double> floors;
    for (int round = 0; round < cpuRounds; ++round) {
        ours.push_back(ourCpu());
        floors.push_back(floorCpu(FloorWork::Plain));
    }
    std::printf("CPU per client (%% of one core, %d s windows, %d rounds each, taking turns):\n", window, cpuRounds);
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size(); ++i) {
        if (ours[i] > 0 && floors[i] > 0)
            ratios.push_back(ours[i] / floors[i]);
        std::printf("  round %zu: ours %.1f %%, bare gst-launch pair %.1f %%, ratio %s\n", i + 1, ours[i], floors[i],
                    ratioOf(ours[i], floors[i]).constData());
    }
    std::printf("  median ratio %.2f of %zu rounds (goal <= 1.3)\n", median(ratios), ratios.size());

    // A lesson's client runs the echo canceller, gain control and noise
    // suppression on its microphone and tells the canceller what it plays;
    // the synthetic tone is sent as it is. Both clients join again
    // processing it, and take turns with the bare pair and the client floor.
    for (RtcPeerProcess *peer : { &teacher, &student }) {
        peer->command(QStringLiteral("process-tone 1"));
        peer->command(QStringLiteral("leave"));
        if (peer->take(QStringLiteral("left"), 20000).isEmpty()) {
            std::fprintf(stderr, "a client did not leave\n");
            return 1;
        }
    }
    if (teacher.joinWithStream(QStringLiteral("bench")) <= 0 || student.joinWithStream(QStringLiteral("bench")) <= 0
        || teacher.take(QStringLiteral("first-frame 20001"), 20000).isEmpty()) {
        std::fprintf(stderr, "the clients did not join again processing their sound\n");
        return 1;
    }
    for (RtcPeerProcess *peer : { &teacher, &student })
        peer->command(QStringLiteral("mute 0"));
    QDeadlineTimer rejoined(2000);
    while (!rejoined.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::vector<double> processed;
    std::vector<double> plainFloors;
    std::vector<double> clientFloors;
    for (int round = 0; round < cpuRounds; ++round) {
        processed.push_back(ourCpu());
        plainFloors.push_back(floorCpu(FloorWork::Plain));
        clientFloors.push_back(floorCpu(FloorWork::Client));
    }
    std::printf("CPU per client processing its sound as a lesson's client does (the client floor: the bare pair with "
                "the engine's echo canceller, its probe on the played sound, and SRTP), taking turns:\n");
    std::vector<double> plainRatios;
    std::vector<double> clientRatios;
    for (size_t i = 0; i < processed.size(); ++i) {
        if (processed[i] > 0 && plainFloors[i] > 0)
            plainRatios.push_back(processed[i] / plainFloors[i]);
        if (processed[i] > 0 && clientFloors[i] > 0)
            clientRatios.push_back(processed[i] / clientFloors[i]);
        std::printf("  round %zu: ours %.1f %%, bare gst-launch pair %.1f %% (ratio %s), client floor %.1f %% (ratio %s)\n",
                    i + 1, processed[i], plainFloors[i], ratioOf(processed[i], plainFloors[i]).constData(), clientFloors[i],
                    ratioOf(processed[i], clientFloors[i]).constData());
    }
    std::printf("  median ratio to the bare pair %.2f of %zu rounds, to the client floor %.2f of %zu rounds (goal <= 1.3)\n",
                median(plainRatios), plainRatios.size(), median(clientRatios), clientRatios.size());

    std::vector<double> video;
    std::vector<double> audio;
    // The newest reports: the camera has long been sending by then.
    QStringList reports = teacher.lines().filter(QRegularExpression(QStringLiteral("^stats ")));
    reports = reports.mid(qMax(0, reports.size() - 5));
    for (const QString &line : qAsConst(reports)) {
        audio.push_back(line.section(QStringLiteral("audio="), 1).section(QLatin1Char(' '), 0, 0).toDouble());
        video.push_back(line.section(QStringLiteral("video="), 1).section(QLatin1Char(' '), 0, 0).toDouble());
    }
    std::printf("sent per client (RTP, the engine's stats, median of %zu reports): camera %.0f kbit/s, sound %.0f kbit/s "
                "(goal: camera <= 875 kbit/s, a quarter of the JPEG stream's 3.5 Mbit/s)\n",
                video.size(), median(video), median(audio));
    teacher.finish();
    student.finish();
    return 0;
}
