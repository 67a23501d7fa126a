#include "rtcwebrtcpeer.h"

#include "rtcgstpipeline.h"

#include "rtcdecodegate.h"
#include "rtcdevice.h"
#include "rtcdevicelist.h"
#include "rtcechoreference.h"
#include "rtcenginelog.h"
#include "rtcmicrophoneinput.h"
#include "rtcplayoutmixer.h"
#include "rtcpulsestreammover.h"
#include "rtcsyncmarks.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QTimer>
#include <QVector>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <cmath>

namespace {

// Level reports of the sound, in ns.
const guint64 kLevelIntervalNs = 50 * GST_MSECOND;
// The candidates of loopback come at once; this is the most we wait for
// the rest before the description goes out with what it has.
const int kGatherTimeoutMs = 2000;
// Received media wait this long for late packets (webrtcbin's default is
// 200). The speaker plays each sound this much after it arrived, so it is
// most of the received side's share of mouth-to-ear time. 20 ms took about
// 20 ms off beside 40 (bench_rtcmedia) but left more gaps in the sound in
// every turn on a loaded machine: an unbroken voice is worth the 20 ms.
const guint kJitterLatencyMs = 40;

// For tests: the most frames between our key frames (0: two seconds' worth).
std::atomic<int> g_keyFrameDistance { 0 };
// For tests: the synthetic tone processed as a machine microphone's sound
// (the default), or sent as it is.
std::atomic<bool> g_toneProcessed { true };

void ensureGstreamer()
{
    RtcGstPipeline::start();
}

// A peak in dB (0 at full scale) on the 0-255 scale of volume reports.
int scaledLevel(double peakDb)
{
    if (!std::isfinite(peakDb))
        return 0;
    const double amplitude = std::pow(10.0, peakDb / 20.0);
    return qBound(0, int(std::lround(amplitude * 255.0)), 255);
}

void releaseImage(gpointer image)
{
    delete static_cast<QImage *>(image);
}

// The ICE agent looks for a UPnP router by default: it multicasts its
// search on every interface and opens a port of its own on each. The media
// server is reached directly, so none of that is wanted.
void turnOffUpnp(GstElement *webrtc)
{
    GObject *ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (!ice)
        return;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
        GObject *agent = nullptr;
        g_object_get(ice, "agent", &agent, nullptr);
        if (agent && g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp"))
            g_object_set(agent, "upnp", FALSE, nullptr);
        if (agent)
            g_object_unref(agent);
    }
    g_object_unref(ice);
}

void sendWithoutWaiting(GstElement *element)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    if (factory && !g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "clocksync"))
        g_object_set(element, "sync", FALSE, nullptr);
}

// webrtcbin holds each stream it sends in a clocksync of its own until the
// buffer's time plus the latency upstream of it (the source's 10 ms and
// Opus's 10 ms). Our sources are live and hand their buffers on in real
// time already: a microphone's sound gets there about that late anyway,
// and the synthetic tone, handed on as its 10 ms begin, waited another
// 10 ms there (bench_rtcmedia).
void sendAsItComes(GstElement *webrtc)
{
    GstIterator *children = gst_bin_iterate_elements(GST_BIN(webrtc));
    GValue item = G_VALUE_INIT;
    for (bool more = true; more;) {
        switch (gst_iterator_next(children, &item)) {
        case GST_ITERATOR_OK:
            sendWithoutWaiting(GST_ELEMENT(g_value_get_object(&item)));
            g_value_reset(&item);
            break;
        case GST_ITERATOR_RESYNC:
            gst_iterator_resync(children);
            break;
        default:
            more = false;
            break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(children);
    // A stream added later gets one then.
    g_signal_connect(webrtc, "element-added", G_CALLBACK(+[](GstBin *, GstElement *element, gpointer) {
        sendWithoutWaiting(element);
    }), nullptr);
}

// Moving a stream to another sink, the sound server drops as much of it as
// that sink had buffered ahead (seconds on an idle sink), and what the
// speaker writes next lands behind what is played: silence until it has
// caught up. Its stream opened anew plays at once. Done between two
// buffers, so nothing upstream sees the speaker stop.
//
// One at a time: the stream opens on the sink the speaker names as it
// opens, so a reopen still queued serves a later choice too; one asked for
// while the speaker is still opening from the last is not started (false):
// a speaker closed again while its stream opens could hang in the sound
// server's client, and with it the pipeline's stop.
bool reopenSpeakerNow(GstElement *speaker, const std::shared_ptr<std::atomic<bool>> &queued)
{
    if (queued->load())
        return true;
    GstState state = GST_STATE_VOID_PENDING;
    GstState pending = GST_STATE_VOID_PENDING;
    gst_element_get_state(speaker, &state, &pending, 0);
    if (state != GST_STATE_PLAYING || pending != GST_STATE_VOID_PENDING)
        return false;
    GstPad *input = gst_element_get_static_pad(speaker, "sink");
    GstPad *feeding = input ? gst_pad_get_peer(input) : nullptr;
    if (feeding) {
        struct Reopen
        {
            GstElement *speaker;
            std::shared_ptr<std::atomic<bool>> queued;
        };
        queued->store(true);
        const gulong waiting = gst_pad_add_probe(
            feeding, GST_PAD_PROBE_TYPE_IDLE,
            [](GstPad *, GstPadProbeInfo *, gpointer data) {
                const Reopen *reopen = static_cast<const Reopen *>(data);
                // Not one being stopped with its lesson.
                GstState state = GST_STATE_VOID_PENDING;
                GstState pending = GST_STATE_VOID_PENDING;
                gst_element_get_state(reopen->speaker, &state, &pending, 0);
                if (state == GST_STATE_PLAYING && pending == GST_STATE_VOID_PENDING) {
                    gst_element_set_state(reopen->speaker, GST_STATE_READY);
                    gst_element_sync_state_with_parent(reopen->speaker);
                }
                reopen->queued->store(false);
                return GST_PAD_PROBE_REMOVE;
            },
            new Reopen { GST_ELEMENT(gst_object_ref(speaker)), queued },
            [](gpointer data) {
                const Reopen *reopen = static_cast<const Reopen *>(data);
                reopen->queued->store(false);
                gst_object_unref(reopen->speaker);
                delete reopen;
            });
        // Mid-buffer, the speaker may be waiting for the server to take
        // more of a stream it has just moved onto a sink that is seconds
        // ahead (the new default, idle until then): it would take nothing
        // before that has played, and the speaker would be silent as long.
        // Emptied, the stream takes the buffer at once, and the speaker is
        // opened anew right after it. (Opened already, it is not touched.)
        if (waiting && queued->load())
            RtcGstPipeline::clearSoundBuffer(speaker);
        gst_object_unref(feeding);
    }
    if (input)
        gst_object_unref(input);
    return true;
}

} // namespace

namespace {

// Unique among the sound server's clients: the process and a count.
QByteArray nextPlaybackTag()
{
    static std::atomic<int> next { 0 };
    return QByteArray::number(QCoreApplication::applicationPid()) + '-' + QByteArray::number(++next);
}

} // namespace

RtcWebrtcPeer::RtcWebrtcPeer(RtcEngineLog *log)
    : m_log(log)
    , m_playbackTag(nextPlaybackTag())
    , m_gatherTimer(new QTimer(this))
    , m_speakerReopenTimer(new QTimer(this))
{
    m_gatherTimer->setSingleShot(true);
    m_gatherTimer->setInterval(kGatherTimeoutMs);
    connect(m_gatherTimer, &QTimer::timeout, this, &RtcWebrtcPeer::sendLocalDescription);
    m_speakerReopenTimer->setSingleShot(true);
    m_speakerReopenTimer->setInterval(kSpeakerReopenRetryMs);
    connect(m_speakerReopenTimer, &QTimer::timeout, this, &RtcWebrtcPeer::reopenSpeaker);
}

RtcWebrtcPeer::~RtcWebrtcPeer()
{
    if (m_pipeline) {
        // No callback of this peer runs after it.
        RtcGstPipeline::stop(m_pipeline);
    }
    delete m_input;
    for (GstElement *element : { m_webrtc, m_video, m_microphone, m_playback, m_pipeline }) {
        if (element)
            gst_object_unref(element);
    }
}

bool RtcWebrtcPeer::sendingHeldForTests() const
{
    bool held = false;
    GstIterator *pads = gst_element_iterate_sink_pads(m_webrtc);
    GValue item = G_VALUE_INIT;
    for (bool more = true; more && !held;) {
        switch (gst_iterator_next(pads, &item)) {
        case GST_ITERATOR_OK:
            held = gst_pad_is_blocking(GST_PAD(g_value_get_object(&item)));
            g_value_reset(&item);
            break;
        case GST_ITERATOR_RESYNC:
            gst_iterator_resync(pads);
            break;
        default:
            more = false;
            break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(pads);
    return held;
}

void RtcWebrtcPeer::setKeyFrameDistanceForTests(int frames)
{
    g_keyFrameDistance = qMax(0, frames);
}

void RtcWebrtcPeer::setToneProcessedForTests(bool on)
{
    g_toneProcessed = on;
}

RtcWebrtcPeer *RtcWebrtcPeer::createPublisher(const SendOptions &options, RtcEngineLog *log, QString *error)
{
    ensureGstreamer();
    auto *peer = new RtcWebrtcPeer(log);
    peer->m_videoSize = options.videoSize;
    peer->m_toneHz = options.toneHz;
    const QByteArray size = "width=" + QByteArray::number(options.videoSize.width()) + ",height="
        + QByteArray::number(options.videoSize.height());
    const QByteArray fps = QByteArray::number(options.framesPerSecond);
    // A view that starts showing a feed asks for a key frame; this is for
    // a picture that was lost on the way.
    const int keyFrameDistance = g_keyFrameDistance > 0 ? g_keyFrameDistance.load() : options.framesPerSecond * 2;
    // Named in the offer, so the server knows each stream's packets from
    // the first one (it drops packets of sources it was not told of).
    const QByteArray audioSsrc = QByteArray::number(QRandomGenerator::global()->bounded(1u, 0x7fffffffu));
    const QByteArray videoSsrc = QByteArray::number(QRandomGenerator::global()->bounded(1u, 0x7fffffffu));
    // Echo cancelling, gain control and noise suppression for every
    // microphone, the synthetic one too (the chain a lesson runs), unless
    // a test asks for its tone as it is.
    const bool processed = options.echo && !options.echo->name().isEmpty()
        && (options.microphone != RtcDeviceList::kSyntheticMicrophoneId || g_toneProcessed);
    const QByteArray processing = processed ? options.echo->cancellerDescription(options.echoCancelling) : QByteArray();
    // No mixer waits on the sound: a file played into the class is added
    // to the samples as they pass (RtcPlayoutMixer), only while one plays.
    const QByteArray description =
        "webrtcbin name=webrtc bundle-policy=max-bundle "
        "audioconvert name=micin ! audioresample ! audio/x-raw,format=S16LE,rate=48000,channels=1 ! "
        + processing + "volume name=microphone "
        "! level name=sendlevel post-messages=true interval=" + QByteArray::number(qulonglong(kLevelIntervalNs)) +
        " ! opusenc bitrate=48000 frame-size=10 ! rtpopuspay name=audiopay pt=111 ssrc=" + audioSsrc +
        " ! application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,encoding-params=(string)2,payload=111,ssrc=(uint)"
        + audioSsrc + " ! webrtc. "
        "appsrc name=video is-live=true format=time do-timestamp=true max-bytes=4000000 "
        "caps=video/x-raw,format=BGRx," + size + ",framerate=" + fps + "/1 "
        "! queue max-size-buffers=2 leaky=downstream ! videoconvert ! videoscale add-borders=true "
        "! video/x-raw,format=I420," + size + ",pixel-aspect-ratio=1/1 "
        // One encoder thread: libvpx's extra threads wait for work by
        // spinning, most of a core for a 640x480 camera.
        "! vp8enc deadline=1 cpu-used=8 threads=1 end-usage=cbr keyframe-max-dist=" + QByteArray::number(keyFrameDistance) +
        " target-bitrate=" + QByteArray::number(options.videoKbps * 1000) +
        " ! rtpvp8pay name=videopay pt=96 picture-id-mode=15-bit ssrc=" + videoSsrc +
        " ! application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload=96,ssrc=(uint)" + videoSsrc + " ! webrtc.";
    if (!peer->start(description, error)) {
        delete peer;
        return nullptr;
    }
    // The system's clock: a microphone's own clock would stop with it, and
    // hold the silence or the microphone that takes its place.
    GstClock *clock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(peer->m_pipeline), clock);
    gst_object_unref(clock);
    sendAsItComes(peer->m_webrtc);
    GstElement *micin = gst_bin_get_by_name(GST_BIN(peer->m_pipeline), "micin");
    peer->m_input = new RtcMicrophoneInput(peer->m_pipeline, micin);
    // A move of the microphone's stream is looked at as the server tells of it.
    peer->m_input->setNotice([peer] {
        QMetaObject::invokeMethod(peer, [peer] { peer->checkMicrophone(); }, Qt::QueuedConnection);
    });
    gst_object_unref(micin);
    QString why;
    if (!peer->m_input->open(options.microphone, options.toneHz, &why))
        // Told once the session has connected to us.
        peer->microphoneFailureLater(options.microphone, why);
    else if (options.microphone.isEmpty())
        log->write(QStringLiteral("media: no microphone is listed, silence is sent"));
    peer->m_video = gst_bin_get_by_name(GST_BIN(peer->m_pipeline), "video");
    peer->m_microphone = gst_bin_get_by_name(GST_BIN(peer->m_pipeline), "microphone");
    if (processed && options.echoCancelling) {
        peer->m_echo = options.echo;
        peer->m_echo->attachCanceller(peer->m_pipeline);
        peer->m_echo->setPlayedHeard(!peer->m_input->synthetic());
    }
    peer->m_mixer.reset(new RtcPlayoutMixer(kPlayoutRate));
    if (RtcSyncMarks::enabled())
        RtcSyncMarks::attach(peer->m_pipeline, kPlayoutRate);
    GstPad *mixed = gst_element_get_static_pad(peer->m_microphone, "src");
    gst_pad_add_probe(mixed, GST_PAD_PROBE_TYPE_BUFFER, [](GstPad *, GstPadProbeInfo *info, gpointer data) {
        auto *mixer = static_cast<RtcPlayoutMixer *>(data);
        if (!mixer->pending())
            return GST_PAD_PROBE_OK;
        GstBuffer *buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        mixer->mixInto(buffer);
        return GST_PAD_PROBE_OK;
    }, peer->m_mixer.get(), nullptr);
    gst_object_unref(mixed);
    // A machine microphone that stops delivering or is moved to another
    // source is told as one that failed; a failed one that delivers again
    // is taken back.
    peer->m_stallTimer = new QTimer(peer);
    peer->m_stallTimer->setInterval(RtcMicrophoneInput::kCheckMs);
    connect(peer->m_stallTimer, &QTimer::timeout, peer, &RtcWebrtcPeer::checkMicrophone);
    peer->m_stallTimer->start();
    // What is sent, counted as it leaves the payloaders (for the stats).
    const std::pair<const char *, std::atomic<quint64> *> counters[] = { { "audiopay", &peer->m_audioBytes },
                                                                         { "videopay", &peer->m_videoBytes } };
    for (const auto &counted : counters) {
        GstElement *payloader = gst_bin_get_by_name(GST_BIN(peer->m_pipeline), counted.first);
        GstPad *pad = gst_element_get_static_pad(payloader, "src");
        // The video payloader hands on lists of packets.
        const auto probe = GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST);
        gst_pad_add_probe(pad, probe, [](GstPad *, GstPadProbeInfo *info, gpointer bytes) {
            auto *count = static_cast<std::atomic<quint64> *>(bytes);
            if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST)
                *count += gst_buffer_list_calculate_size(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
            else
                *count += gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info));
            return GST_PAD_PROBE_OK;
        }, counted.second, nullptr);
        gst_object_unref(pad);
        gst_object_unref(payloader);
    }
    // Our feed is sent, never received.
    GArray *transceivers = nullptr;
    g_signal_emit_by_name(peer->m_webrtc, "get-transceivers", &transceivers);
    for (guint i = 0; transceivers && i < transceivers->len; ++i) {
        GstWebRTCRTPTransceiver *transceiver = g_array_index(transceivers, GstWebRTCRTPTransceiver *, i);
        g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, nullptr);
    }
    if (transceivers)
        g_array_unref(transceivers);
    GstStateChangeReturn started = gst_element_set_state(peer->m_pipeline, GST_STATE_PLAYING);
    if (started == GST_STATE_CHANGE_FAILURE && !peer->m_input->silent()) {
        // The microphone would not start: the feed starts with silence.
        gst_element_set_state(peer->m_pipeline, GST_STATE_NULL);
        peer->m_input->useSilence();
        peer->microphoneFailureLater(options.microphone, QStringLiteral("the microphone %1 does not start")
                                                             .arg(QString::fromUtf8(options.microphone)));
        started = gst_element_set_state(peer->m_pipeline, GST_STATE_PLAYING);
    }
    if (started == GST_STATE_CHANGE_FAILURE) {
        *error = QStringLiteral("our feed's pipeline did not start");
        delete peer;
        return nullptr;
    }
    return peer;
}

RtcWebrtcPeer *RtcWebrtcPeer::createSubscriber(const QByteArray &speaker, const FrameSink &frames, RtcEngineLog *log,
                                               QString *error, const std::shared_ptr<RtcEchoReference> &echo, bool shown)
{
    ensureGstreamer();
    auto *peer = new RtcWebrtcPeer(log);
    peer->m_frames = frames;
    peer->m_gate.reset(new RtcDecodeGate(shown));
    peer->m_speaker = speaker;
    peer->m_echo = echo;
    if (!peer->start("webrtcbin name=webrtc bundle-policy=max-bundle latency=" + QByteArray::number(kJitterLatencyMs), error)) {
        delete peer;
        return nullptr;
    }
    g_signal_connect(peer->m_webrtc, "pad-added", G_CALLBACK(&RtcWebrtcPeer::onPadAdded), peer);
    // The system's clock, as for our feed: the echo reference places what
    // the speaker plays on it.
    GstClock *clock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(peer->m_pipeline), clock);
    gst_object_unref(clock);
    if (gst_element_set_state(peer->m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        *error = QStringLiteral("a received feed's pipeline did not start");
        delete peer;
        return nullptr;
    }
    return peer;
}

bool RtcWebrtcPeer::start(const QByteArray &description, QString *error)
{
    GError *parseError = nullptr;
    m_pipeline = gst_parse_launch(description.constData(), &parseError);
    if (!m_pipeline || parseError) {
        *error = QStringLiteral("the media pipeline was not made: %1")
                     .arg(QString::fromUtf8(parseError ? parseError->message : "unknown"));
        if (parseError)
            g_error_free(parseError);
        return false;
    }
    gst_object_ref_sink(m_pipeline);
    if (!GST_IS_PIPELINE(m_pipeline)) {
        // A description of one element is that element: it gets a pipeline.
        GstElement *only = m_pipeline;
        m_pipeline = gst_pipeline_new(nullptr);
        gst_object_ref_sink(m_pipeline);
        gst_bin_add(GST_BIN(m_pipeline), only);
        gst_object_unref(only);
    }
    m_webrtc = gst_bin_get_by_name(GST_BIN(m_pipeline), "webrtc");
    turnOffUpnp(m_webrtc);
    g_signal_connect(m_webrtc, "notify::ice-gathering-state", G_CALLBACK(&RtcWebrtcPeer::onGatheringState), this);
    g_signal_connect(m_webrtc, "notify::ice-connection-state", G_CALLBACK(&RtcWebrtcPeer::onConnectionState), this);
    g_signal_connect(m_webrtc, "notify::connection-state", G_CALLBACK(&RtcWebrtcPeer::onConnectionState), this);
    watchBus();
    return true;
}

void RtcWebrtcPeer::watchBus()
{
    RtcGstPipeline::watch(m_pipeline, m_log, [this](GstMessage *message) { onBusMessage(message); });
}

void RtcWebrtcPeer::onBusMessage(GstMessage *message)
{
    // On the pipeline's threads.
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError *error = nullptr;
        gchar *debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        const QString why = QStringLiteral("%1: %2").arg(QString::fromUtf8(GST_OBJECT_NAME(message->src)),
                                                          QString::fromUtf8(error ? error->message : ""));
        g_clear_error(&error);
        g_free(debug);
        // The microphone's own failure leaves the feed up, with silence;
        // one it was replaced by already says nothing more.
        const QByteArray microphone = RtcMicrophoneInput::ownerOf(message->src);
        GstElement *speaker = m_speakerElement;
        if (speaker && GST_IS_OBJECT(message->src)
            && (message->src == GST_OBJECT(speaker) || gst_object_has_as_ancestor(message->src, GST_OBJECT(speaker))))
            m_speakerFailed = true;
        if (!microphone.isEmpty())
            QMetaObject::invokeMethod(this, [this, why, microphone] {
                if (m_input && m_input->sourceName() == microphone)
                    microphoneFailure(why);
            }, Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(this, [this, why] { emit failed(why); }, Qt::QueuedConnection);
        break;
    }
    case GST_MESSAGE_ELEMENT: {
        const GstStructure *s = gst_message_get_structure(message);
        if (!s || !gst_structure_has_name(s, "level"))
            break;
        const GValue *peaks = gst_structure_get_value(s, "peak");
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (!peaks || !G_VALUE_HOLDS(peaks, g_value_array_get_type()))
            break;
        GValueArray *array = static_cast<GValueArray *>(g_value_get_boxed(peaks));
        double peak = -INFINITY;
        for (guint i = 0; array && i < array->n_values; ++i)
            peak = std::max(peak, g_value_get_double(g_value_array_get_nth(array, i)));
        G_GNUC_END_IGNORE_DEPRECATIONS
        m_level = scaledLevel(peak);
        break;
    }
    default:
        break;
    }
}

void RtcWebrtcPeer::makeOffer()
{
    GstPromise *promise = gst_promise_new_with_change_func(
        [](GstPromise *p, gpointer self) { onOfferCreated(p, self); }, this, nullptr);
    g_signal_emit_by_name(m_webrtc, "create-offer", nullptr, promise);
}

void RtcWebrtcPeer::onOfferCreated(void *promisePointer, void *self)
{
    auto *peer = static_cast<RtcWebrtcPeer *>(self);
    GstPromise *promise = static_cast<GstPromise *>(promisePointer);
    const GstStructure *reply = gst_promise_get_reply(promise);
    GstWebRTCSessionDescription *offer = nullptr;
    if (reply)
        gst_structure_get(reply, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer, nullptr);
    gst_promise_unref(promise);
    if (!offer) {
        QMetaObject::invokeMethod(peer, [peer] { emit peer->failed(QStringLiteral("no offer was made")); }, Qt::QueuedConnection);
        return;
    }
    g_signal_emit_by_name(peer->m_webrtc, "set-local-description", offer, nullptr);
    gst_webrtc_session_description_free(offer);
    QMetaObject::invokeMethod(peer, [peer] { peer->descriptionSet(); }, Qt::QueuedConnection);
}

void RtcWebrtcPeer::acceptAnswer(const QString &sdp)
{
    if (m_input && !m_answered) {
        m_answered = true;
        m_input->rearm();
    }
    GstSDPMessage *message = nullptr;
    if (gst_sdp_message_new_from_text(sdp.toUtf8().constData(), &message) != GST_SDP_OK || !message) {
        emit failed(QStringLiteral("the server's answer is not a readable SDP"));
        return;
    }
    GstWebRTCSessionDescription *answer = gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, message);
    g_signal_emit_by_name(m_webrtc, "set-remote-description", answer, nullptr);
    gst_webrtc_session_description_free(answer);
}

void RtcWebrtcPeer::answerOffer(const QString &sdp)
{
    GstSDPMessage *message = nullptr;
    if (gst_sdp_message_new_from_text(sdp.toUtf8().constData(), &message) != GST_SDP_OK || !message
        || gst_sdp_message_medias_len(message) == 0) {
        if (message)
            gst_sdp_message_free(message);
        emit failed(QStringLiteral("the server's offer is not a readable SDP"));
        return;
    }
    GstWebRTCSessionDescription *offer = gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_OFFER, message);
    GstPromise *promise = gst_promise_new_with_change_func(
        [](GstPromise *p, gpointer self) { onRemoteOfferSet(p, self); }, this, nullptr);
    g_signal_emit_by_name(m_webrtc, "set-remote-description", offer, promise);
    gst_webrtc_session_description_free(offer);
}

void RtcWebrtcPeer::onRemoteOfferSet(void *promisePointer, void *self)
{
    auto *peer = static_cast<RtcWebrtcPeer *>(self);
    gst_promise_unref(static_cast<GstPromise *>(promisePointer));
    GstPromise *promise = gst_promise_new_with_change_func(
        [](GstPromise *p, gpointer s) { onAnswerCreated(p, s); }, peer, nullptr);
    g_signal_emit_by_name(peer->m_webrtc, "create-answer", nullptr, promise);
}

void RtcWebrtcPeer::onAnswerCreated(void *promisePointer, void *self)
{
    auto *peer = static_cast<RtcWebrtcPeer *>(self);
    GstPromise *promise = static_cast<GstPromise *>(promisePointer);
    const GstStructure *reply = gst_promise_get_reply(promise);
    GstWebRTCSessionDescription *answer = nullptr;
    if (reply)
        gst_structure_get(reply, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer, nullptr);
    gst_promise_unref(promise);
    if (!answer) {
        QMetaObject::invokeMethod(peer, [peer] { emit peer->failed(QStringLiteral("the server's offer could not be answered")); },
                                  Qt::QueuedConnection);
        return;
    }
    g_signal_emit_by_name(peer->m_webrtc, "set-local-description", answer, nullptr);
    gst_webrtc_session_description_free(answer);
    QMetaObject::invokeMethod(peer, [peer] { peer->descriptionSet(); }, Qt::QueuedConnection);
}

void RtcWebrtcPeer::descriptionSet()
{
    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(m_webrtc, "ice-gathering-state", &state, nullptr);
    if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
        sendLocalDescription();
    else
        m_gatherTimer->start();
}

void RtcWebrtcPeer::onGatheringState(GstElement *webrtc, void *, void *self)
{
    auto *peer = static_cast<RtcWebrtcPeer *>(self);
    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
    if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
        QMetaObject::invokeMethod(peer, [peer] { peer->sendLocalDescription(); }, Qt::QueuedConnection);
}

void RtcWebrtcPeer::onConnectionState(GstElement *webrtc, void *, void *self)
{
    // On webrtcbin's threads. Disconnected may pass by itself; failed
    // does not.
    GstWebRTCICEConnectionState ice = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
    GstWebRTCPeerConnectionState connection = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "ice-connection-state", &ice, "connection-state", &connection, nullptr);
    if (ice != GST_WEBRTC_ICE_CONNECTION_STATE_FAILED && connection != GST_WEBRTC_PEER_CONNECTION_STATE_FAILED)
        return;
    auto *peer = static_cast<RtcWebrtcPeer *>(self);
    const QString why = ice == GST_WEBRTC_ICE_CONNECTION_STATE_FAILED ? QStringLiteral("ICE failed")
                                                                       : QStringLiteral("the connection failed");
    QMetaObject::invokeMethod(peer, [peer, why] { emit peer->failed(why); }, Qt::QueuedConnection);
}

void RtcWebrtcPeer::sendLocalDescription()
{
    if (m_sent)
        return;
    GstWebRTCSessionDescription *local = nullptr;
    g_object_get(m_webrtc, "local-description", &local, nullptr);
    if (!local)
        return; // gathering ended before the description was set: it follows
    m_sent = true;
    m_gatherTimer->stop();
    gchar *text = gst_sdp_message_as_text(local->sdp);
    const QString sdp = QString::fromUtf8(text);
    g_free(text);
    gst_webrtc_session_description_free(local);
    emit localDescription(sdp);
}

void RtcWebrtcPeer::onPadAdded(GstElement *, void *pad, void *self)
{
    static_cast<RtcWebrtcPeer *>(self)->remotePadAdded(pad);
}

void RtcWebrtcPeer::remotePadAdded(void *padPointer)
{
    // On a streaming thread: builds the branch that plays or shows it.
    GstPad *pad = static_cast<GstPad *>(padPointer);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure *s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
    const QByteArray encoding = s ? QByteArray(gst_structure_get_string(s, "encoding-name")).toUpper() : QByteArray();
    if (caps)
        gst_caps_unref(caps);
    // What arrives, counted before anything may drop it: a feed that
    // stops is told by this count standing still.
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                      [](GstPad *, GstPadProbeInfo *info, gpointer count) {
        *static_cast<std::atomic<quint64> *>(count) += (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST)
            ? gst_buffer_list_length(GST_PAD_PROBE_INFO_BUFFER_LIST(info)) : 1;
        return GST_PAD_PROBE_OK;
    }, &m_packetsReceived, nullptr);

    QByteArray description;
    GstElement *speaker = nullptr;
    if (encoding == "OPUS") {
        // When each sound packet came (for the tests: time without any
        // is a gap, whatever is played in it).
        gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                          [](GstPad *, GstPadProbeInfo *, gpointer self) {
            auto *peer = static_cast<RtcWebrtcPeer *>(self);
            const qint64 now = g_get_monotonic_time();
            const qint64 last = peer->m_lastSoundPacketUs.exchange(now);
            qint64 longest = peer->m_longestSoundGapUs.load();
            while (last > 0 && now - last > longest && !peer->m_longestSoundGapUs.compare_exchange_weak(longest, now - last)) {
            }
            return GST_PAD_PROBE_OK;
        }, this, nullptr);
        description = "queue ! rtpopusdepay ! opusdec plc=true ! audioconvert ! audioresample "
                      "! audio/x-raw,format=S16LE,rate=48000,channels=1 "
                      "! level name=recvlevel post-messages=true interval=" + QByteArray::number(qulonglong(kLevelIntervalNs)) +
                      " ! volume name=playback";
        QByteArray speakerId;
        {
            QMutexLocker lock(&m_playbackMutex);
            speakerId = m_speaker;
        }
        speaker = speakerId.isEmpty() ? nullptr : RtcDeviceList::openElement(agora::rtc::AUDIO_PLAYOUT_DEVICE, speakerId);
        m_silentSpeaker = !speaker;
        if (speaker) {
            QMutexLocker lock(&m_playbackMutex);
            m_speakerSink = RtcDeviceList::soundServerName(agora::rtc::AUDIO_PLAYOUT_DEVICE, speakerId);
        }
        if (speaker) {
            GObjectClass *type = G_OBJECT_GET_CLASS(speaker);
            if (g_object_class_find_property(type, "buffer-time") && g_object_class_find_property(type, "latency-time"))
                g_object_set(speaker, "buffer-time", gint64(40000), "latency-time", gint64(10000), nullptr);
            // Each sample plays where the echo canceller is told it plays
            // (RtcEchoReference places it as the sink does): by default a
            // sink whose sound came more than 40 ms off its time (a busy
            // machine) went on playing it so for up to a second before it
            // caught up, and the canceller, out of step with the echo, let
            // the echo through nearly whole for a second at a time (one
            // busy loop a core). Now it catches up at once. (A threshold
            // of 10 ms kept the echo as low but left the sound more gaps.)
            if (g_object_class_find_property(type, "alignment-threshold") && g_object_class_find_property(type, "discont-wait"))
                g_object_set(speaker, "alignment-threshold", guint64(RtcEchoReference::kSpeakerAlignMs) * GST_MSECOND,
                             "discont-wait", guint64(0), nullptr);
            // The speaker joins a pipeline already playing on the system's
            // clock, and where its first samples land depends on how long
            // it took to open: the default tolerance (40 ms) kept that late
            // start for the whole lesson, 10 to 20 ms more mouth to ear from
            // one run to the next. One period of the device is let pass.
            if (g_object_class_find_property(type, "drift-tolerance"))
                g_object_set(speaker, "drift-tolerance", gint64(10000), nullptr);
            // Between the jitter buffer and the speaker a sound packet is
            // only decoded, well under a millisecond; the sink's default
            // allowance for that (20 ms) is added to what every listener
            // waits. One period of the device is left for a busy machine.
            if (g_object_class_find_property(type, "processing-deadline"))
                g_object_set(speaker, "processing-deadline", guint64(10) * GST_MSECOND, nullptr);
            // The sound server moves the stream to its new default (also one
            // plugged in) whenever its default moves, at its own time: each
            // change of the stream is looked at, the stream found by a name
            // of its own.
            if (g_object_class_find_property(type, "stream-properties") && g_object_class_find_property(type, "current-device")) {
                GstStructure *properties = gst_structure_new("properties", RtcPulseStreamMover::kPlaybackProperty, G_TYPE_STRING,
                                                             m_playbackTag.constData(), nullptr);
                g_object_set(speaker, "stream-properties", properties, nullptr);
                gst_structure_free(properties);
                g_signal_connect(speaker, "notify::current-device", G_CALLBACK(+[](GObject *, GParamSpec *, gpointer self) {
                    auto *peer = static_cast<RtcWebrtcPeer *>(self);
                    QMetaObject::invokeMethod(peer, [peer] { peer->checkSpeaker(); }, Qt::QueuedConnection);
                }), this);
            }
        } else {
            speaker = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("fakesink", nullptr)));
            g_object_set(speaker, "sync", TRUE, nullptr);
        }
    } else if (encoding == "VP8") {
        // Shown when due, as the sound is played: the two stay in step.
        description = "queue ! rtpvp8depay ! vp8dec name=decoder ! videoconvert ! video/x-raw,format=BGRx "
                      "! appsink name=frames emit-signals=true max-buffers=1 drop=true sync=true";
    } else {
        m_log->write(QStringLiteral("media: a received stream of kind \"%1\" is not played").arg(QString::fromUtf8(encoding)));
        return;
    }
    GError *error = nullptr;
    GstElement *branch = gst_parse_bin_from_description(description.constData(), TRUE, &error);
    if (!branch || error) {
        m_log->write(QStringLiteral("media: a received stream has no player: %1").arg(QString::fromUtf8(error ? error->message : "")));
        g_clear_error(&error);
        if (speaker)
            gst_object_unref(speaker);
        return;
    }
    if (GstElement *playback = gst_bin_get_by_name(GST_BIN(branch), "playback")) {
        QMutexLocker lock(&m_playbackMutex);
        g_object_set(playback, "mute", gboolean(m_playbackMuted), nullptr);
        if (!m_playback)
            m_playback = playback;
        else
            gst_object_unref(playback);
    }
    if (GstElement *sink = gst_bin_get_by_name(GST_BIN(branch), "frames")) {
        g_signal_connect(sink, "new-sample", G_CALLBACK(&RtcWebrtcPeer::onNewSample), this);
        gst_object_unref(sink);
    }
    if (GstElement *decoder = gst_bin_get_by_name(GST_BIN(branch), "decoder")) {
        GstPad *decoded = gst_element_get_static_pad(decoder, "src");
        gst_pad_add_probe(decoded, GST_PAD_PROBE_TYPE_BUFFER, [](GstPad *, GstPadProbeInfo *, gpointer count) {
            ++*static_cast<std::atomic<quint64> *>(count);
            return GST_PAD_PROBE_OK;
        }, &m_framesDecoded, nullptr);
        gst_object_unref(decoded);
        gst_object_unref(decoder);
        // The pictures reach the depayloader (and so the decoder) only
        // through the gate; the packet count above has seen them already.
        GstPad *entry = gst_element_get_static_pad(branch, "sink");
        gst_pad_add_probe(entry, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                          [](GstPad *p, GstPadProbeInfo *info, gpointer self) {
            return GstPadProbeReturn(onVideoPacket(p, info, self));
        }, this, nullptr);
        gst_object_unref(entry);
    }
    gst_bin_add(GST_BIN(m_pipeline), branch);
    if (speaker) {
        gst_bin_add(GST_BIN(m_pipeline), speaker);
        if (!m_silentSpeaker)
            m_speakerElement = speaker;
        gst_object_unref(speaker);
        gst_element_link(branch, speaker);
        // What the speaker plays is what the canceller of our microphone hears.
        if (m_echo && !m_silentSpeaker)
            m_echo->tap(speaker);
        gst_element_sync_state_with_parent(speaker);
    }
    gst_element_sync_state_with_parent(branch);
    GstPad *sinkPad = gst_element_get_static_pad(branch, "sink");
    if (gst_pad_link(pad, sinkPad) != GST_PAD_LINK_OK)
        m_log->write(QStringLiteral("media: a received %1 stream could not be linked").arg(QString::fromUtf8(encoding)));
    gst_object_unref(sinkPad);
}

int RtcWebrtcPeer::onVideoPacket(void *, void *infoPointer, void *self)
{
    // On the streaming thread of the received pictures.
    auto *info = static_cast<GstPadProbeInfo *>(infoPointer);
    RtcDecodeGate &gate = *static_cast<RtcWebrtcPeer *>(self)->m_gate;
    const auto passes = [&gate](GstBuffer *buffer) {
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
            return false;
        const bool pass = gate.take(map.data, map.size);
        gst_buffer_unmap(buffer, &map);
        return pass;
    };
    if (!(GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST))
        return passes(GST_PAD_PROBE_INFO_BUFFER(info)) ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
    GstBufferList *list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
    const guint length = gst_buffer_list_length(list);
    QVector<bool> pass(int(length), false);
    int kept = 0;
    for (guint i = 0; i < length; ++i) {
        pass[int(i)] = passes(gst_buffer_list_get(list, i));
        kept += pass[int(i)] ? 1 : 0;
    }
    if (kept == 0)
        return GST_PAD_PROBE_DROP;
    if (kept < int(length)) {
        list = gst_buffer_list_make_writable(list);
        for (guint i = length; i-- > 0;) {
            if (!pass[int(i)])
                gst_buffer_list_remove(list, i, 1);
        }
        GST_PAD_PROBE_INFO_DATA(info) = list;
    }
    return GST_PAD_PROBE_OK;
}

void RtcWebrtcPeer::setVideoShown(bool shown)
{
    if (m_gate)
        m_gate->setShown(shown);
}

int RtcWebrtcPeer::onNewSample(GstElement *sink, void *self)
{
    GstSample *sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (sample) {
        static_cast<RtcWebrtcPeer *>(self)->frameDecoded(sample);
        gst_sample_unref(sample);
    }
    return GST_FLOW_OK;
}

void RtcWebrtcPeer::frameDecoded(void *samplePointer)
{
    // The decoder's converter lends its pictures: no copy of each one.
    const QImage image = RtcGstPipeline::imageFromSample(static_cast<GstSample *>(samplePointer), 4096,
                                                         RtcGstPipeline::Pixels::Shared);
    if (image.isNull())
        return;
    if (m_frames)
        m_frames(image);
    if (!m_firstFrame.exchange(true))
        QMetaObject::invokeMethod(this, [this, size = image.size()] { emit firstFrame(size.width(), size.height()); },
                                  Qt::QueuedConnection);
}

void RtcWebrtcPeer::pushFrame(const QImage &image)
{
    if (!m_video || image.isNull())
        return;
    auto *frame = new QImage(image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                                 ? image : image.convertToFormat(QImage::Format_RGB32));
    if (frame->size() != m_lastPushed) {
        m_lastPushed = frame->size();
        GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT, frame->width(),
                                            "height", G_TYPE_INT, frame->height(), "framerate", GST_TYPE_FRACTION, 0, 1, nullptr);
        gst_app_src_set_caps(GST_APP_SRC(m_video), caps);
        gst_caps_unref(caps);
    }
    const gsize bytes = gsize(frame->bytesPerLine()) * gsize(frame->height());
    GstBuffer *buffer = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, const_cast<uchar *>(frame->constBits()),
                                                    bytes, 0, bytes, frame, &releaseImage);
    gst_app_src_push_buffer(GST_APP_SRC(m_video), buffer);
}

void RtcWebrtcPeer::pushPlayout(const QByteArray &samples)
{
    if (m_mixer && !samples.isEmpty())
        m_mixer->push(samples);
}

bool RtcWebrtcPeer::setMicrophone(const QByteArray &deviceId, QString *why)
{
    if (!m_input)
        return false;
    const quint64 request = ++m_microphoneRequests;
    // Opened anew, the class would lose a moment of it.
    if (!m_microphoneFailing && !m_input->silent() && m_input->deviceId() == deviceId)
        return true;
    // The system's default moved: the server moves a recording of its old
    // default along by itself, before it tells of the move; where it did,
    // the stream goes on from there.
    if (!m_microphoneFailing && m_input->askRecords(deviceId, [this, request, deviceId](bool records) {
            QMetaObject::invokeMethod(this, [this, request, deviceId, records] {
                if (request != m_microphoneRequests || m_input->deviceId() == deviceId)
                    return;
                if (records) {
                    m_input->follow(deviceId);
                    return;
                }
                QString why;
                openMicrophone(deviceId, &why);
            }, Qt::QueuedConnection);
        }))
        return true;
    return openMicrophone(deviceId, why);
}

bool RtcWebrtcPeer::openMicrophone(const QByteArray &deviceId, QString *why)
{
    m_microphoneFailing = false;
    const bool opened = m_input->open(deviceId, m_toneHz, why);
    if (m_echo)
        m_echo->setPlayedHeard(!m_input->synthetic());
    if (opened)
        return true;
    microphoneFailure(*why);
    return false;
}

void RtcWebrtcPeer::setMicrophoneFollowsDefault(bool follows)
{
    if (m_input)
        m_input->setFollowsDefault(follows);
}

void RtcWebrtcPeer::microphoneFailure(const QString &why)
{
    if (!m_input)
        return;
    // Told first, the sooner the user hears of it (a moved microphone is
    // held silent meanwhile).
    if (!m_microphoneFailing) {
        m_microphoneFailing = true;
        emit microphoneFailed(m_input->deviceId(), why);
    }
    if (!m_input->silent())
        m_input->useSilence();
    if (!m_input->watching())
        m_input->watchForReturn();
}

void RtcWebrtcPeer::microphoneFailureLater(const QByteArray &microphone, const QString &why)
{
    QMetaObject::invokeMethod(this, [this, microphone, why] {
        if (m_input && m_input->deviceId() == microphone)
            microphoneFailure(why);
    }, Qt::QueuedConnection);
}

bool RtcWebrtcPeer::moveSpeaker(const QByteArray &speakerId)
{
    GstElement *speaker = m_speakerElement;
    const QByteArray sink = RtcDeviceList::soundServerName(agora::rtc::AUDIO_PLAYOUT_DEVICE, speakerId);
    {
        QMutexLocker lock(&m_playbackMutex);
        if (!speaker || sink.isEmpty() || m_speakerSink.isEmpty())
            return false;
        m_speaker = speakerId;
        m_speakerSink = sink;
    }
    // Another speaker (or the chosen one back): kept there anew.
    m_speakerMoveBacks = 0;
    m_speakerLeft = false;
    reopenSpeakerOn(sink);
    m_log->write(QStringLiteral("media: a received feed plays on %1 now").arg(QString::fromUtf8(sink)));
    return true;
}

void RtcWebrtcPeer::reopenSpeakerOn(const QByteArray &sink)
{
    m_speakerOpensOn = sink;
    reopenSpeaker();
}

void RtcWebrtcPeer::reopenSpeaker()
{
    GstElement *speaker = m_speakerElement;
    if (!speaker || m_speakerOpensOn.isEmpty())
        return;
    // The sink is named only to a speaker that plays, its stream open, with
    // no reopen queued: named while the speaker opens or closes, the sound
    // server's client in GStreamer may keep its lock (each time), and every
    // speaker of the process hangs with the next one that opens.
    GstState state = GST_STATE_VOID_PENDING;
    GstState pending = GST_STATE_VOID_PENDING;
    gst_element_get_state(speaker, &state, &pending, 0);
    if (m_speakerReopenQueued->load() || state != GST_STATE_PLAYING || pending != GST_STATE_VOID_PENDING) {
        m_speakerReopenTimer->start();
        return;
    }
    {
        QMutexLocker lock(&m_playbackMutex);
        g_object_set(speaker, "device", m_speakerOpensOn.constData(), nullptr);
    }
    m_speakerOpensOn.clear();
    reopenSpeakerNow(speaker, m_speakerReopenQueued);
}

void RtcWebrtcPeer::setSpeakerKept(bool kept)
{
    if (kept == m_speakerKept)
        return;
    m_speakerKept = kept;
    m_speakerMoveBacks = 0;
    m_speakerLeft = false;
}

void RtcWebrtcPeer::keepSpeakerAgain()
{
    if (!m_speakerLeft)
        return;
    m_speakerLeft = false;
    m_speakerMoveBacks = 0;
    keepSpeaker();
}

void RtcWebrtcPeer::keepSpeaker()
{
    GstElement *speaker = m_speakerElement;
    if (!m_speakerKept || m_speakerLeft)
        return;
    QByteArray sink;
    {
        QMutexLocker lock(&m_playbackMutex);
        // Told again where it is already, the server leaves it there; one that
        // went cannot be moved back to, and it plays on where the server put it.
        if (!speaker || m_speakerSink.isEmpty())
            return;
        sink = m_speakerSink;
    }
    reopenSpeakerOn(sink);
}

qint64 RtcWebrtcPeer::takeLongestSoundGapMs()
{
    const qint64 last = m_lastSoundPacketUs.load();
    const qint64 since = last > 0 ? g_get_monotonic_time() - last : 0;
    return qMax(m_longestSoundGapUs.exchange(0), since) / 1000;
}

void RtcWebrtcPeer::checkSpeaker()
{
    GstElement *speaker = m_speakerElement;
    QByteArray sink;
    {
        QMutexLocker lock(&m_playbackMutex);
        sink = m_speakerSink;
    }
    if (!m_speakerKept || !speaker || sink.isEmpty())
        return;
    // Asked on the mover's thread; the answer comes back here.
    speakerMover(speaker).playbackElsewhere(m_playbackTag, sink, [this, sink](bool elsewhere) {
        if (!elsewhere) {
            // Played there again: a move off counts as undoing it from
            // now (opening it anew may take a while on a busy machine).
            QMetaObject::invokeMethod(this, [this] {
                if (m_speakerMoveBacks > 0)
                    m_speakerMovedBackUs = g_get_monotonic_time();
            }, Qt::QueuedConnection);
            return;
        }
        QMetaObject::invokeMethod(this, [this, sink] {
            QByteArray now;
            {
                QMutexLocker lock(&m_playbackMutex);
                now = m_speakerSink;
            }
            // Not where another speaker was chosen meanwhile.
            if (now != sink || !m_speakerKept || m_speakerLeft)
                return;
            const qint64 at = g_get_monotonic_time();
            const bool soon = m_speakerMovedBackUs >= 0 && at - m_speakerMovedBackUs < qint64(kSpeakerMoveBackMs) * 1000;
            m_speakerMoveBacks = soon ? m_speakerMoveBacks : 0;
            if (m_speakerMoveBacks >= kMaxSpeakerMoveBacks) {
                m_speakerLeft = true;
                const QByteArray where = playingSink();
                m_log->write(QStringLiteral("media: the sound server moved a received feed off its speaker %1 again each time it was "
                                            "played there again (%2 times); it is left on %3, where it plays")
                                 .arg(QString::fromUtf8(sink))
                                 .arg(m_speakerMoveBacks)
                                 .arg(QString::fromUtf8(where)));
                // Opened anew there: a stream the server moved is silent
                // until it has caught up with its new sink (see reopenSpeaker).
                GstElement *speaker = m_speakerElement;
                if (speaker && !where.isEmpty())
                    reopenSpeakerOn(where);
                emit speakerNotKept(where);
                return;
            }
            ++m_speakerMoveBacks;
            m_speakerMovedBackUs = at;
            m_log->write(QStringLiteral("media: the sound server moved a received feed off its speaker %1; played there again")
                             .arg(QString::fromUtf8(sink)));
            keepSpeaker();
        }, Qt::QueuedConnection);
    });
}

RtcPulseStreamMover &RtcWebrtcPeer::speakerMover(GstElement *speaker)
{
    if (!m_speakerMover) {
        gchar *server = nullptr;
        g_object_get(speaker, "server", &server, nullptr);
        m_speakerMover.reset(new RtcPulseStreamMover(QByteArray(server)));
        g_free(server);
    }
    return *m_speakerMover;
}

void RtcWebrtcPeer::keepSpeakerWhereMoved()
{
    GstElement *speaker = m_speakerElement;
    QByteArray sink;
    {
        QMutexLocker lock(&m_playbackMutex);
        sink = m_speakerSink;
    }
    if (!m_speakerKept || m_speakerLeft || !speaker || sink.isEmpty())
        return;
    // The mover answers no for a sink that went: the feed is played on
    // the chosen speaker again only while it is there.
    speakerMover(speaker).playbackElsewhere(m_playbackTag, sink, [this, sink](bool elsewhere) {
        if (!elsewhere)
            return;
        QMetaObject::invokeMethod(this, [this, sink] {
            QByteArray now;
            {
                QMutexLocker lock(&m_playbackMutex);
                now = m_speakerSink;
            }
            if (now == sink)
                keepSpeaker();
        }, Qt::QueuedConnection);
    });
}

QByteArray RtcWebrtcPeer::playingSink() const
{
    GstElement *speaker = m_speakerElement;
    gchar *device = nullptr;
    if (speaker && g_object_class_find_property(G_OBJECT_GET_CLASS(speaker), "current-device"))
        g_object_get(speaker, "current-device", &device, nullptr);
    const QByteArray sink(device);
    g_free(device);
    return sink;
}

void RtcWebrtcPeer::checkMicrophone()
{
    if (!m_input)
        return;
    QString why;
    if (m_input->moved(&why)) {
        // The sound server moves a recording also when its default source
        // moves away from it, the chosen one still there: moved back, the
        // stream records that one again and stays there when the default
        // moves later. The server keeps it there only where the chosen one
        // was not its default as it moved it back, so a default moved back
        // and forth in quick steps may move it again: moved back again, a
        // few times. Where the server refuses, the microphone is opened
        // anew (one that went fails to open, and is told). Not over and
        // over: moved again soon after more often, it has failed.
        const bool refused = m_input->moveBackRefused();
        const qint64 now = RtcMicrophoneInput::currentMicroseconds();
        const bool soon = m_reopenedAfterMoveUs >= 0 && now - m_reopenedAfterMoveUs < qint64(RtcMicrophoneInput::kStallMs) * 1000;
        m_quickMoveBacks = soon ? m_quickMoveBacks : 0;
        if (!refused && m_quickMoveBacks < kMaxQuickMoveBacks && m_input->moveBack()) {
            // Told and counted once the server did it.
            m_reopenedAfterMoveUs = now;
            m_movedAway = why;
            return;
        }
        if (refused || !soon) {
            m_reopenedAfterMoveUs = now;
            const QByteArray microphone = m_input->deviceId();
            QString failure;
            if (m_input->open(microphone, m_toneHz, &failure)) {
                m_log->write(QStringLiteral("media: %1; opened again").arg(why));
                return;
            }
            why = failure;
        }
        microphoneFailure(why);
        return;
    }
    if (m_input->movedBack()) {
        ++m_quickMoveBacks;
        m_log->write(QStringLiteral("media: %1; moved back").arg(m_movedAway));
    }
    QByteArray followed;
    if (m_input->followed(&followed))
        m_log->write(QStringLiteral("media: the sound server moved the recording onto its default %1; sent from there")
                         .arg(QString::fromUtf8(followed)));
    // Watched once the feed is sent: before, the connection may hold the
    // sound back.
    if (m_answered && m_input->stalled()) {
        microphoneFailure(QStringLiteral("the microphone %1 delivers no sound").arg(QString::fromUtf8(m_input->deviceId())));
        return;
    }
    if (!m_input->returned())
        return;
    const QByteArray microphone = m_input->deviceId();
    if (!m_input->open(microphone, m_toneHz, &why)) {
        microphoneFailure(why);
        return;
    }
    m_log->write(QStringLiteral("media: the microphone %1 delivers again and is sent again").arg(QString::fromUtf8(microphone)));
    m_microphoneFailing = false;
    emit microphoneReturned();
}

void RtcWebrtcPeer::setMicrophoneMuted(bool muted)
{
    if (m_microphone)
        g_object_set(m_microphone, "mute", gboolean(muted), nullptr);
}

void RtcWebrtcPeer::setPlaybackMuted(bool muted)
{
    QMutexLocker lock(&m_playbackMutex);
    m_playbackMuted = muted;
    if (m_playback)
        g_object_set(m_playback, "mute", gboolean(muted), nullptr);
}
