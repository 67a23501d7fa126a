#include "rtcmicrophoneinput.h"

#include "rtcdevice.h"
#include "rtcdevicelist.h"

#include <gst/gst.h>

namespace {

const char kSourcePrefix[] = "lessonry-mic-";
// 10 ms a buffer, as the encoder takes it.
const int kSamplesPerBuffer = 480;

QByteArray nextSourceName()
{
    static std::atomic<int> next { 0 };
    return kSourcePrefix + QByteArray::number(++next);
}

GstPadProbeReturn countDelivery(GstPad *, GstPadProbeInfo *, gpointer last)
{
    static_cast<std::atomic<qint64> *>(last)->store(g_get_monotonic_time());
    return GST_PAD_PROBE_OK;
}

// A source that failed ends its stream; the sound after it must not end
// with it, so the end never reaches the encoder.
GstPadProbeReturn dropEndOfStream(GstPad *, GstPadProbeInfo *info, gpointer)
{
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    return event && GST_EVENT_TYPE(event) == GST_EVENT_EOS ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

} // namespace

RtcMicrophoneInput::RtcMicrophoneInput(GstElement *pipeline, GstElement *target)
    : m_pipeline(pipeline)
    , m_target(target)
{
    GstPad *pad = gst_element_get_static_pad(m_target, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &dropEndOfStream, nullptr, nullptr);
    gst_object_unref(pad);
}

RtcMicrophoneInput::~RtcMicrophoneInput()
{
    // The pipeline has stopped by now; the source goes with it.
    m_source = nullptr;
}

bool RtcMicrophoneInput::open(const QByteArray &deviceId, int toneHz, QString *why)
{
    dropSource();
    m_deviceId = deviceId;
    m_synthetic = deviceId == RtcDeviceList::kSyntheticMicrophoneId;
    if (deviceId.isEmpty()) {
        useSilence();
        return true;
    }
    const QByteArray name = nextSourceName();
    GstElement *source = RtcDeviceList::createElement(agora::rtc::AUDIO_RECORDING_DEVICE, deviceId, name.constData());
    if (!source) {
        *why = QStringLiteral("the microphone %1 is not listed or has no element that opens it").arg(QString::fromUtf8(deviceId));
        useSilence();
        return false;
    }
    if (m_synthetic) {
        g_object_set(source, "freq", double(toneHz), "volume", 0.5, "samplesperbuffer", kSamplesPerBuffer, nullptr);
    } else {
        // 10 ms pieces where the element lets us say so (PulseAudio, ALSA),
        // with room for 200 ms that a loaded machine reads late: a source
        // that overflows drops sound, and the echo canceller loses its
        // place in it. The room adds no latency (the pieces are read as
        // they come).
        GObjectClass *type = G_OBJECT_GET_CLASS(source);
        if (g_object_class_find_property(type, "buffer-time") && g_object_class_find_property(type, "latency-time"))
            g_object_set(source, "buffer-time", gint64(200000), "latency-time", gint64(10000), nullptr);
    }
    gst_object_ref_sink(source);
    // READY reaches the sound system (and, for most, the device itself).
    if (gst_element_set_state(source, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(source, GST_STATE_NULL);
        gst_object_unref(source);
        *why = QStringLiteral("the microphone %1 cannot be opened").arg(QString::fromUtf8(deviceId));
        useSilence();
        return false;
    }
    const bool linked = link(source, why);
    gst_object_unref(source);
    if (!linked) {
        useSilence();
        return false;
    }
    m_silent = false;
    return true;
}

void RtcMicrophoneInput::useSilence()
{
    dropSource();
    m_silent = true;
    const QByteArray name = nextSourceName();
    GstElement *silence = gst_element_factory_make("audiotestsrc", name.constData());
    g_object_set(silence, "is-live", TRUE, "wave", 4 /* silence */, "samplesperbuffer", kSamplesPerBuffer, nullptr);
    gst_object_ref_sink(silence);
    QString why;
    link(silence, &why);
    gst_object_unref(silence);
}

bool RtcMicrophoneInput::link(GstElement *source, QString *why)
{
    // A test source counts its time from 0: taken in mid-stream, it starts
    // at the pipeline's time now, or its sound would be older than what
    // was sent before it (and dropped by the receiver).
    if (GstClock *clock = gst_element_get_clock(m_pipeline)) {
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "timestamp-offset")) {
            const GstClockTime now = gst_clock_get_time(clock) - gst_element_get_base_time(m_pipeline);
            g_object_set(source, "timestamp-offset", gint64(now), nullptr);
        }
        gst_object_unref(clock);
    }
    gst_bin_add(GST_BIN(m_pipeline), source);
    if (!gst_element_link(source, m_target)) {
        gst_element_set_state(source, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(m_pipeline), source);
        *why = QStringLiteral("the microphone's sound cannot be taken");
        return false;
    }
    m_lastDelivery = g_get_monotonic_time();
    GstPad *pad = gst_element_get_static_pad(source, "src");
    if (pad) {
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &countDelivery, &m_lastDelivery, nullptr);
        gst_object_unref(pad);
    }
    m_source = source;
    m_sourceName = QByteArray(GST_OBJECT_NAME(source));
    gst_element_sync_state_with_parent(source);
    return true;
}

void RtcMicrophoneInput::dropSource()
{
    if (!m_source)
        return;
    GstElement *source = m_source;
    m_source = nullptr;
    m_sourceName.clear();
    // Stopped first: its streaming thread (and the probe with it) ends here.
    gst_element_set_state(source, GST_STATE_NULL);
    gst_element_unlink(source, m_target);
    gst_bin_remove(GST_BIN(m_pipeline), source);
}

QByteArray RtcMicrophoneInput::ownerOf(GstObject *object)
{
    for (GstObject *at = object ? GST_OBJECT(gst_object_ref(object)) : nullptr; at;) {
        gchar *name = gst_object_get_name(at);
        const bool ours = name && g_str_has_prefix(name, kSourcePrefix);
        const QByteArray found = ours ? QByteArray(name) : QByteArray();
        g_free(name);
        GstObject *parent = ours ? nullptr : gst_object_get_parent(at);
        gst_object_unref(at);
        if (ours)
            return found;
        at = parent;
    }
    return QByteArray();
}

qint64 RtcMicrophoneInput::currentMicroseconds()
{
    return g_get_monotonic_time();
}

bool RtcMicrophoneInput::stalled() const
{
    if (m_silent || m_synthetic)
        return false;
    return g_get_monotonic_time() - m_lastDelivery.load() > qint64(kStallMs) * 1000;
}
