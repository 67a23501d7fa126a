#include "rtcmicrophoneinput.h"

#include "rtcdevice.h"
#include "rtcdevicelist.h"
#include "rtcgstpipeline.h"
#include "rtcpulsestreammover.h"

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

const char kSourcePrefix[] = "lessonry-mic-";
// 10 ms a buffer, as the encoder takes it.
const int kSamplesPerBuffer = 480;
// A failed microphone that hands its watch this many buffers delivers again.
const int kReturnBuffers = 3;

QByteArray nextSourceName()
{
    static std::atomic<int> next { 0 };
    return kSourcePrefix + QByteArray::number(++next);
}

// A source that failed ends its stream; the sound after it must not end
// with it, so the end never reaches the encoder.
GstPadProbeReturn dropEndOfStream(GstPad *, GstPadProbeInfo *info, gpointer)
{
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    return event && GST_EVENT_TYPE(event) == GST_EVENT_EOS ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

QByteArray textProperty(GstElement *element, const char *property)
{
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(element), property))
        return QByteArray();
    gchar *value = nullptr;
    g_object_get(element, property, &value, nullptr);
    const QByteArray text(value);
    g_free(value);
    return text;
}

// The server told the element its stream changed (for pulsesrc, any
// change of its record stream, a move among them): what it records is in
// doubt until the owner has asked.
void onStreamNotice(GObject *, GParamSpec *, gpointer changed)
{
    static_cast<std::atomic<bool> *>(changed)->store(true);
}

// Silence in the buffer's own format (zero is not silence for every one).
void silence(GstPad *pad, GstBuffer *buffer)
{
    GstCaps *caps = gst_pad_get_current_caps(pad);
    GstAudioInfo info;
    const bool known = caps && gst_audio_info_from_caps(&info, caps);
    if (caps)
        gst_caps_unref(caps);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE))
        return;
    if (known)
        gst_audio_format_info_fill_silence(info.finfo, map.data, map.size);
    else
        memset(map.data, 0, map.size);
    gst_buffer_unmap(buffer, &map);
}

} // namespace

QByteArray RtcMicrophoneInput::chosenSourceOf(GstElement *source)
{
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(source), "current-device"))
        return QByteArray();
    return textProperty(source, "device");
}

QByteArray RtcMicrophoneInput::currentSourceOf(GstElement *source)
{
    return textProperty(source, "current-device");
}

unsigned RtcMicrophoneInput::recordingIndex(GstElement *source)
{
    guint index = G_MAXUINT;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "source-output-index"))
        g_object_get(source, "source-output-index", &index, nullptr);
    return index;
}

// The failed microphone opened anew in a pipeline of its own (source !
// fakesink), where what it delivers is only counted; opened again after
// kRetryMs while it cannot be opened, posts an error or records another
// source. All of it on a thread of its own: opening it and asking which
// source it records are round trips to the sound server, which the
// owner's thread (the engine's callback thread) never waits for, not even
// as the watch ends: the thread is never joined, it ends by itself (its
// microphone closed) once a round trip it is in has come back.
class RtcMicrophoneReturn
{
public:
    explicit RtcMicrophoneReturn(const QByteArray &deviceId);
    ~RtcMicrophoneReturn();

    // True once the failed microphone delivers again from the chosen
    // source; the watch has ended then.
    bool returned() const;

private:
    // Shared with the thread, which may outlive the owner.
    struct Watch;
    std::shared_ptr<Watch> m_watch;
};

struct RtcMicrophoneReturn::Watch
{
    explicit Watch(const QByteArray &deviceId)
        : m_deviceId(deviceId)
    {
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stop) {
            lock.unlock();
            const bool back = step();
            lock.lock();
            if (back) {
                returned = true;
                break;
            }
            wake.wait_for(lock, std::chrono::milliseconds(RtcMicrophoneInput::kCheckMs), [this] { return stop; });
        }
        lock.unlock();
        close();
    }

    bool step()
    {
        const qint64 now = g_get_monotonic_time();
        if (!m_pipeline) {
            if (now < m_nextTry)
                return false;
            m_nextTry = now + qint64(RtcMicrophoneInput::kRetryMs) * 1000;
            open();
            return false;
        }
        if (failed() || (m_changed.exchange(false) && RtcMicrophoneInput::currentSourceOf(m_source) != m_chosen)) {
            close();
            return false;
        }
        // Counted only while it records the chosen source.
        if (m_buffers.load() < kReturnBuffers || (!m_chosen.isEmpty() && RtcMicrophoneInput::currentSourceOf(m_source) != m_chosen))
            return false;
        close();
        return true;
    }

    void open()
    {
        GstElement *source = RtcDeviceList::createElement(agora::rtc::AUDIO_RECORDING_DEVICE, m_deviceId);
        if (!source)
            return;
        m_pipeline = gst_pipeline_new(nullptr);
        gst_object_ref_sink(m_pipeline);
        GstElement *sink = gst_element_factory_make("fakesink", nullptr);
        g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
        gst_bin_add_many(GST_BIN(m_pipeline), source, sink, nullptr);
        m_source = source;
        m_chosen = RtcMicrophoneInput::chosenSourceOf(source);
        m_buffers = 0;
        m_changed = false;
        if (!m_chosen.isEmpty())
            g_signal_connect(source, "notify::current-device", G_CALLBACK(&onStreamNotice), &m_changed);
        // What reaches the sink is counted (its handoff, on the streaming thread).
        g_object_set(sink, "signal-handoffs", TRUE, nullptr);
        g_signal_connect(sink, "handoff", G_CALLBACK(+[](GstElement *, GstBuffer *, GstPad *, gpointer count) {
            ++*static_cast<std::atomic<int> *>(count);
        }), &m_buffers);
        if (!gst_element_link(source, sink) || gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            close();
    }

    bool failed()
    {
        GstBus *bus = gst_element_get_bus(m_pipeline);
        bool error = false;
        while (GstMessage *message = gst_bus_pop(bus)) {
            error = error || GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR || GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
            gst_message_unref(message);
        }
        gst_object_unref(bus);
        return error;
    }

    void close()
    {
        if (!m_pipeline)
            return;
        // Stopped first: no notice nor probe runs after it.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
        m_source = nullptr;
    }

    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::atomic<bool> returned { false };

private:
    const QByteArray m_deviceId;
    GstElement *m_pipeline = nullptr;
    GstElement *m_source = nullptr; // the pipeline's
    QByteArray m_chosen;
    qint64 m_nextTry = 0;
    std::atomic<int> m_buffers { 0 };
    std::atomic<bool> m_changed { false };
};

RtcMicrophoneReturn::RtcMicrophoneReturn(const QByteArray &deviceId)
    : m_watch(std::make_shared<Watch>(deviceId))
{
    std::thread([watch = m_watch] { watch->run(); }).detach();
}

RtcMicrophoneReturn::~RtcMicrophoneReturn()
{
    {
        std::lock_guard<std::mutex> lock(m_watch->mutex);
        m_watch->stop = true;
    }
    m_watch->wake.notify_all();
}

bool RtcMicrophoneReturn::returned() const
{
    return m_watch->returned.load();
}

struct RtcMicrophoneInput::Tap
{
    explicit Tap(Delivery *delivery)
        : delivery(delivery)
    {
    }

    // Held through each report, so none is under way once closed.
    std::mutex mutex;
    Delivery *delivery; // null once closed

    void close()
    {
        std::lock_guard<std::mutex> lock(mutex);
        delivery = nullptr;
    }
    // What a probe or handler keeps: the tap, freed with the last of them.
    static gpointer share(const std::shared_ptr<Tap> &tap) { return new std::shared_ptr<Tap>(tap); }
    static Tap &of(gpointer shared) { return **static_cast<std::shared_ptr<Tap> *>(shared); }
    static void unshare(gpointer shared) { delete static_cast<std::shared_ptr<Tap> *>(shared); }
};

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
    if (m_tap)
        m_tap->close();
    m_source = nullptr;
}

bool RtcMicrophoneInput::open(const QByteArray &deviceId, int toneHz, QString *why)
{
    dropSource();
    m_return.reset();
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
    m_delivery.last = g_get_monotonic_time();
    m_delivery.held = false;
    ++m_delivery.generation;
    ++m_delivery.notices;
    m_delivery.movingBack = NotAsked;
    m_chosenSource = chosenSourceOf(source);
    m_tap = std::make_shared<Tap>(&m_delivery);
    if (!m_chosenSource.isEmpty()) {
        g_signal_connect_data(source, "notify::current-device", G_CALLBACK(+[](GObject *, GParamSpec *, gpointer data) {
            Tap &tap = Tap::of(data);
            std::lock_guard<std::mutex> lock(tap.mutex);
            Delivery *delivery = tap.delivery;
            if (!delivery)
                return;
            delivery->held = true;
            ++delivery->notices;
            if (delivery->notice)
                delivery->notice();
        }), Tap::share(m_tap), [](gpointer data, GClosure *) { Tap::unshare(data); }, GConnectFlags(0));
    }
    GstPad *pad = gst_element_get_static_pad(source, "src");
    if (pad) {
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, [](GstPad *pad, GstPadProbeInfo *info, gpointer data) {
            Tap &tap = Tap::of(data);
            std::lock_guard<std::mutex> lock(tap.mutex);
            Delivery *delivery = tap.delivery;
            if (!delivery)
                return GST_PAD_PROBE_OK;
            delivery->last = g_get_monotonic_time();
            if (delivery->held.load()) {
                GstBuffer *buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
                GST_PAD_PROBE_INFO_DATA(info) = buffer;
                silence(pad, buffer);
            }
            return GST_PAD_PROBE_OK;
        }, Tap::share(m_tap), &Tap::unshare);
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
    m_chosenSource.clear();
    // What it still reports counts no more, for no source linked later.
    m_tap->close();
    m_tap.reset();
    m_delivery.held = false;
    ++m_delivery.generation;
    ++m_delivery.notices;
    m_delivery.movingBack = NotAsked;
    // Never waited for: its streaming thread may be held downstream, by
    // webrtcbin until the session is negotiated (a slow answer of the
    // server, a renegotiation).
    RtcGstPipeline::removeSource(m_pipeline, source);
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
    return g_get_monotonic_time() - m_delivery.last.load() > qint64(kStallMs) * 1000;
}

bool RtcMicrophoneInput::moved(QString *why)
{
    if (!m_delivery.held.load() || !m_source || m_silent)
        return false;
    if (m_delivery.movingBack.load() == MoveAsked) {
        // The answer is awaited, but not from a server that does not give it.
        int asked = MoveAsked;
        if (g_get_monotonic_time() - m_moveBackAskedUs < qint64(kMoveBackMs) * 1000
            || !m_delivery.movingBack.compare_exchange_strong(asked, MoveRefused))
            return false;
    }
    QByteArray now;
    if (!currentSource(&now))
        return false;
    if (now == m_chosenSource) {
        // Moved back: what the source holds was recorded before, partly
        // from the other source, and is dropped with the hold.
        const int movingBack = m_delivery.movingBack.exchange(NotAsked);
        if (movingBack != NotAsked)
            RtcGstPipeline::clearSoundBuffer(m_source);
        if (movingBack == MoveDone)
            m_movedBack = true;
        m_delivery.held = false;
        return false;
    }
    const QByteArray listed = m_followsDefault ? listedMicrophone(now) : QByteArray();
    if (!listed.isEmpty()) {
        // The system's default followed: the stream goes on from there.
        follow(listed);
        m_delivery.movingBack = NotAsked;
        m_delivery.held = false;
        return false;
    }
    *why = now.isEmpty()
        ? QStringLiteral("the sound server lost the microphone %1").arg(QString::fromUtf8(m_deviceId))
        : QStringLiteral("the sound server moved the microphone %1 to its source %2")
              .arg(QString::fromUtf8(m_deviceId), QString::fromUtf8(now));
    return true;
}

bool RtcMicrophoneInput::askRecords(const QByteArray &deviceId, const std::function<void(bool)> &answer)
{
    const QByteArray source = RtcDeviceList::soundServerName(agora::rtc::AUDIO_RECORDING_DEVICE, deviceId);
    const guint index = m_source ? recordingIndex(m_source) : G_MAXUINT;
    if (!m_followsDefault || m_silent || m_chosenSource.isEmpty() || source.isEmpty() || index == G_MAXUINT)
        return false;
    Delivery *delivery = &m_delivery;
    const int generation = delivery->generation.load();
    mover().recordingSource(index, [delivery, generation, source, answer](const QByteArray &current) {
        // Not for a stream replaced meanwhile.
        answer(delivery->generation.load() == generation && current == source);
    });
    return true;
}

void RtcMicrophoneInput::follow(const QByteArray &deviceId)
{
    m_chosenSource = RtcDeviceList::soundServerName(agora::rtc::AUDIO_RECORDING_DEVICE, deviceId);
    m_deviceId = deviceId;
    m_followed = deviceId;
}

QByteArray RtcMicrophoneInput::listedMicrophone(const QByteArray &source)
{
    if (source.isEmpty())
        return QByteArray();
    const int kind = agora::rtc::AUDIO_RECORDING_DEVICE;
    for (const RtcDevice &device : RtcDeviceList::devices(kind)) {
        if (RtcDeviceList::soundServerName(kind, device.id) == source)
            return device.id;
    }
    return QByteArray();
}

bool RtcMicrophoneInput::moveBack()
{
    const guint index = m_source ? recordingIndex(m_source) : G_MAXUINT;
    if (m_chosenSource.isEmpty() || moveBackRefused() || index == G_MAXUINT)
        return false;
    m_delivery.movingBack = MoveAsked;
    m_moveBackAskedUs = g_get_monotonic_time();
    Delivery *delivery = &m_delivery;
    const int generation = delivery->generation.load();
    mover().moveRecording(index, m_chosenSource, [delivery, generation](bool done) {
        // Not for a stream replaced meanwhile.
        int asked = MoveAsked;
        if (delivery->generation.load() != generation
            || !delivery->movingBack.compare_exchange_strong(asked, done ? MoveDone : MoveRefused))
            return;
        // Where it records is asked anew.
        ++delivery->notices;
        if (delivery->notice)
            delivery->notice();
    });
    // A server that cannot be reached refuses at once.
    return m_delivery.movingBack.load() != MoveRefused;
}

RtcPulseStreamMover &RtcMicrophoneInput::mover()
{
    if (!m_mover)
        m_mover.reset(new RtcPulseStreamMover(textProperty(m_source, "server")));
    return *m_mover;
}

bool RtcMicrophoneInput::currentSource(QByteArray *source)
{
    Delivery *delivery = &m_delivery;
    const int notices = delivery->notices.load();
    {
        std::lock_guard<std::mutex> lock(delivery->mutex);
        if (delivery->answerFor == notices) {
            *source = delivery->current;
            return true;
        }
        if (delivery->askedFor == notices)
            return false;
        delivery->askedFor = notices;
    }
    const guint index = recordingIndex(m_source);
    const int generation = delivery->generation.load();
    const auto answer = [delivery, generation, notices](const QByteArray &current) {
        // Not for a stream replaced meanwhile.
        if (delivery->generation.load() != generation)
            return;
        {
            std::lock_guard<std::mutex> lock(delivery->mutex);
            delivery->answerFor = notices;
            delivery->current = current;
        }
        if (delivery->notice)
            delivery->notice();
    };
    // A stream the server has not made records nothing.
    if (index == G_MAXUINT)
        answer(QByteArray());
    else
        mover().recordingSource(index, answer);
    std::lock_guard<std::mutex> lock(delivery->mutex);
    if (delivery->answerFor != notices)
        return false;
    *source = delivery->current;
    return true;
}

void RtcMicrophoneInput::watchForReturn()
{
    if (m_deviceId.isEmpty() || m_synthetic || !m_silent)
        return;
    m_return.reset(new RtcMicrophoneReturn(m_deviceId));
}

bool RtcMicrophoneInput::returned()
{
    if (!m_return || !m_return->returned())
        return false;
    m_return.reset();
    return true;
}
