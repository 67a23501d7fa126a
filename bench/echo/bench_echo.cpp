// The CPU of a machine microphone's echo cancelling as the RTC engine runs
// it, without the network: a live 48 kHz microphone in 10 ms pieces through
// the engine's canceller (RtcEchoReference) into a fake sink, and the
// received feeds (tones, 10 ms pieces, 16-bit mono) played by sinks that
// keep time on the system's clock, each tapped into the one echo mix. Beside
// it the plain GStreamer way of the same work: the feeds mixed by
// audiomixer (one feed goes straight) into one webrtcechoprobe ahead of
// their sink, read by one webrtcdsp with the engine's settings. Each run is
// a process of its own (this program again, in one of the two modes) that
// counts its own CPU over the sound it processed; the two take turns, round
// by round, for a 1:1 lesson (one feed) and a class of seven (six).
//
//   bench_echo [seconds, default 20] [rounds, default 3]

#include "processcpu.h"

#include "platform/rtc/rtcechoreference.h"

#include <QCoreApplication>
#include <QProcess>

#include <gst/gst.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const char kRunMode[] = "--run";
// Feeds heard in a 1:1 lesson and in a class of seven.
const int kFeedCounts[] = { 1, 6 };
// Before CPU is counted: the plugins loaded, the canceller set up.
const int kWarmUpMs = 1000;

const QByteArray kPiece = "samplesperbuffer=480 ";
const QByteArray kMono = "audio/x-raw,format=S16LE,rate=48000,channels=1 ";

QByteArray microphone()
{
    return "audiotestsrc is-live=true wave=pink-noise " + kPiece + "! " + kMono;
}

// Quiet enough that six of them summed do not clip.
QByteArray feed(int index)
{
    return "audiotestsrc is-live=true volume=0.1 freq=" + QByteArray::number(440 + 110 * index) + ' ' + kPiece + "! "
        + kMono;
}

QByteArray speaker(int index)
{
    return "! fakesink sync=true name=speaker" + QByteArray::number(index) + ' ';
}

// The pipelines of one run, set playing on the system's clock; the
// buffers reaching the microphone's end (the sink named "out") and the
// speakers (every other sink) are counted.
class Run
{
public:
    ~Run()
    {
        for (GstElement *pipeline : m_pipelines) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
    }

    GstElement *add(const QByteArray &description)
    {
        GError *error = nullptr;
        GstElement *pipeline = gst_parse_launch(description.constData(), &error);
        if (error) {
            std::fprintf(stderr, "bench_echo: %s\n", error->message);
            g_clear_error(&error);
            if (pipeline)
                gst_object_unref(pipeline);
            return nullptr;
        }
        GstClock *clock = gst_system_clock_obtain();
        gst_pipeline_use_clock(GST_PIPELINE(pipeline), clock);
        gst_object_unref(clock);
        GstIterator *sinks = gst_bin_iterate_sinks(GST_BIN(pipeline));
        gst_iterator_foreach(sinks, [](const GValue *value, gpointer self) {
            static_cast<Run *>(self)->count(GST_ELEMENT(g_value_get_object(value)));
        }, this);
        gst_iterator_free(sinks);
        m_pipelines.push_back(pipeline);
        return pipeline;
    }

    bool start()
    {
        for (GstElement *pipeline : m_pipelines) {
            if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
                return false;
        }
        return true;
    }

    // Waits ms, false on a pipeline's error.
    bool wait(int ms)
    {
        const gint64 until = g_get_monotonic_time() + gint64(ms) * 1000;
        while (g_get_monotonic_time() < until) {
            for (GstElement *pipeline : m_pipelines) {
                GstBus *bus = gst_element_get_bus(pipeline);
                GstMessage *message = gst_bus_timed_pop_filtered(bus, 20 * GST_MSECOND,
                                                                 GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
                gst_object_unref(bus);
                if (!message)
                    continue;
                GError *error = nullptr;
                if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
                    gst_message_parse_error(message, &error, nullptr);
                std::fprintf(stderr, "bench_echo: %s\n", error ? error->message : "a pipeline ended");
                g_clear_error(&error);
                gst_message_unref(message);
                return false;
            }
        }
        return true;
    }

    quint64 microphonePieces() const { return m_microphone; }
    quint64 playedPieces() const { return m_played; }

private:
    void count(GstElement *sink)
    {
        gchar *name = gst_element_get_name(sink);
        std::atomic<quint64> *counter = g_strcmp0(name, "out") == 0 ? &m_microphone : &m_played;
        g_free(name);
        GstPad *pad = gst_element_get_static_pad(sink, "sink");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, [](GstPad *, GstPadProbeInfo *, gpointer data) {
            ++*static_cast<std::atomic<quint64> *>(data);
            return GST_PAD_PROBE_OK;
        }, counter, nullptr);
        gst_object_unref(pad);
    }

    std::vector<GstElement *> m_pipelines;
    std::atomic<quint64> m_microphone { 0 };
    std::atomic<quint64> m_played { 0 };
};

// The engine's way: the microphone's pipeline with the canceller the
// reference makes, and the feeds' speakers tapped into its mix.
bool buildOurs(Run &run, RtcEchoReference &reference, int feeds)
{
    if (reference.name().isEmpty()) {
        std::fprintf(stderr, "bench_echo: GStreamer has no echo probe\n");
        return false;
    }
    GstElement *sending = run.add(microphone() + "! " + reference.cancellerDescription(true) + "fakesink name=out sync=false");
    if (!sending || !reference.attachCanceller(sending))
        return false;
    // A pipeline each, as each received feed plays in its own.
    for (int i = 0; i < feeds; ++i) {
        GstElement *receiving = run.add(feed(i) + speaker(i));
        if (!receiving)
            return false;
        GstElement *sink = gst_bin_get_by_name(GST_BIN(receiving), ("speaker" + QByteArray::number(i)).constData());
        reference.tap(sink);
        gst_object_unref(sink);
    }
    return true;
}

// The plain way: one pipeline, the probe in line ahead of the one speaker,
// the canceller with the engine's settings reading it by name.
bool buildPeer(Run &run, const QByteArray &canceller, int feeds)
{
    QByteArray description = microphone() + "! " + canceller + "fakesink name=out sync=false ";
    if (feeds == 1) {
        description += feed(0) + "! webrtcechoprobe name=peerecho " + speaker(0);
    } else {
        description += "audiomixer name=mix ! " + kMono + "! webrtcechoprobe name=peerecho " + speaker(0);
        for (int i = 0; i < feeds; ++i)
            description += feed(i) + "! mix. ";
    }
    return run.add(description) != nullptr;
}

// One run: prints "<CPU seconds> <seconds of sound>" of its measured stretch.
int runOne(const QByteArray &mode, int feeds, int seconds)
{
    gst_init(nullptr, nullptr);
    // Scoped: the peer takes the canceller's settings from the engine and
    // runs without the reference.
    auto reference = std::make_unique<RtcEchoReference>();
    Run run;
    bool built = false;
    if (mode == "ours") {
        built = buildOurs(run, *reference, feeds);
    } else {
        QByteArray canceller = reference->cancellerDescription(true);
        canceller.replace("probe=" + reference->name(), "probe=peerecho");
        reference.reset();
        built = !canceller.isEmpty() && buildPeer(run, canceller, feeds);
    }
    if (!built || !run.start() || !run.wait(kWarmUpMs))
        return 1;
    const quint64 piecesBefore = run.microphonePieces();
    const quint64 playedBefore = run.playedPieces();
    const double cpuBefore = ownCpuSeconds();
    if (!run.wait(seconds * 1000))
        return 1;
    const double cpu = ownCpuSeconds() - cpuBefore;
    const double sound = double(run.microphonePieces() - piecesBefore) / 100.0;
    // Ours plays each feed on a sink of its own, the peer all on one.
    const double played = double(run.playedPieces() - playedBefore) / 100.0 / (mode == "ours" ? feeds : 1);
    if (sound < seconds * 0.5 || played < seconds * 0.5) {
        std::fprintf(stderr, "bench_echo: %.1f s of the microphone and %.1f s of the feeds in %d s\n", sound, played, seconds);
        return 1;
    }
    std::printf("%.4f %.3f\n", cpu, sound);
    return 0;
}

struct Figures
{
    double cpu = 0;
    double sound = 0;
    double perSecond() const { return sound > 0 ? cpu / sound : 0; }
};

double ratio(const Figures &ours, const Figures &peer)
{
    return peer.perSecond() > 0 ? ours.perSecond() / peer.perSecond() : 0;
}

// A run in a process of its own; false (told) when it failed.
bool runChild(const QString &mode, int feeds, int seconds, Figures *run)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                { QLatin1String(kRunMode), mode, QString::number(feeds), QString::number(seconds) });
    if (!child.waitForFinished((seconds + 60) * 1000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "bench_echo: the %s run with %d feed(s) failed\n", qPrintable(mode), feeds);
        child.kill();
        child.waitForFinished(5000);
        return false;
    }
    const QList<QByteArray> fields = child.readAllStandardOutput().simplified().split(' ');
    bool cpuRead = false;
    bool soundRead = false;
    *run = { fields.value(0).toDouble(&cpuRead), fields.value(1).toDouble(&soundRead) };
    if (!cpuRead || !soundRead || run->sound <= 0) {
        std::fprintf(stderr, "bench_echo: the %s run told nothing readable\n", qPrintable(mode));
        return false;
    }
    return true;
}

int positive(const char *text)
{
    bool ok = false;
    const int value = QByteArray(text).toInt(&ok);
    return ok && value > 0 ? value : 0;
}

int usage()
{
    std::fprintf(stderr, "usage: bench_echo [seconds, default 20] [rounds, default 3] (positive whole numbers)\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && QByteArray(argv[1]) == kRunMode) {
        const QByteArray mode = argv[2];
        const int feeds = positive(argv[3]);
        const int seconds = positive(argv[4]);
        if ((mode != "ours" && mode != "peer") || feeds == 0 || seconds == 0)
            return usage();
        return runOne(mode, feeds, seconds);
    }
    if (argc > 3)
        return usage();
    const int seconds = argc > 1 ? positive(argv[1]) : 20;
    const int rounds = argc > 2 ? positive(argv[2]) : 3;
    if (seconds == 0 || rounds == 0)
        return usage();

    // By feed count: ours, the peer.
    Figures totals[2][2];
    std::printf("CPU seconds per second of sound, %d s a run (ours: the engine's one canceller over the tapped mix; "
                "peer: webrtcdsp over audiomixer into webrtcechoprobe)\n", seconds);
    std::printf("%-6s%10s%10s%12s%10s%10s%12s\n", "round", "ours 1:1", "peer 1:1", "ratio 1:1", "ours 7", "peer 7", "ratio 7");
    for (int round = 0; round < rounds; ++round) {
        std::printf("%-6d", round + 1);
        std::fflush(stdout);
        // Who goes first changes round by round.
        const int first = round % 2;
        for (int f = 0; f < 2; ++f) {
            Figures runs[2];
            for (int turn = 0; turn < 2; ++turn) {
                const int side = (first + turn) % 2;
                if (!runChild(side == 0 ? QStringLiteral("ours") : QStringLiteral("peer"), kFeedCounts[f], seconds, &runs[side]))
                    return 1;
                totals[f][side].cpu += runs[side].cpu;
                totals[f][side].sound += runs[side].sound;
            }
            std::printf("%10.4f%10.4f%11.2fx", runs[0].perSecond(), runs[1].perSecond(), ratio(runs[0], runs[1]));
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    std::printf("ours / peer, CPU per second of sound over all rounds:\n");
    const char *const names[] = { "1:1 lesson (one feed)", "class of seven (six feeds)" };
    for (int f = 0; f < 2; ++f) {
        std::printf("  %-28s %.4f / %.4f s (%.2fx)\n", names[f], totals[f][0].perSecond(), totals[f][1].perSecond(),
                    ratio(totals[f][0], totals[f][1]));
    }
    return 0;
}
