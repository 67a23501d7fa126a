/*
 * Shared GStreamer helpers for the engine's pipelines. start() initialises GStreamer a single time
 * for the process, using a state object that is never freed. watch() installs a synchronous bus
 * handler that logs warnings, recomputes latency off the posting thread and passes every message
 * to the owner's listener. stop() must come before the owner goes: it halts the streaming threads
 * and then replaces that handler, which lets the bus free the BusWatch through the destroy
 * function given in watch(). The other helpers remove a running source, turn samples into images
 * or bytes, and empty an audio element's ring buffer.
 */
#include "rtcgstpipeline.h"

#include "rtcenginelog.h"

#include <QMutex>
#include <QMutexLocker>

#include <gst/app/gstappsink.h>
#include <gst/audio/gstaudiobasesink.h>
#include <gst/audio/gstaudiobasesrc.h>
#include <gst/gst.h>

#include <atomic>
#include <mutex>

namespace {

// A warning's text in the log is bounded: it may quote what came in.
const int kMaxWarningChars = 500;

// What the bus handler needs. The bus owns it: it is created in watch() and deleted by the destroy
// function once the handler is replaced or the bus goes.
struct BusWatch
{
    GstElement *pipeline; // outlives the watch: stop() ends it first
    RtcEngineLog *log;
    RtcGstPipeline::BusListener listener;
};

// Builds one line from the posting element's name and the GError text, cut to kMaxWarningChars.
// The debug string is parsed only so it can be freed. The line goes to the engine log when there
// is one, otherwise to Qt's warning output.
void logWarning(RtcEngineLog *log, GstMessage *message)
{
    GError *error = nullptr;
    gchar *debug = nullptr;
    gst_message_parse_warning(message, &error, &debug);
    const QString line = QStringLiteral("media: warning from %1: %2")
                             .arg(QString::fromUtf8(GST_OBJECT_NAME(message->src)),
                                  QString::fromUtf8(error ? error->message : ""))
                             .left(kMaxWarningChars);
    g_clear_error(&error);
    g_free(debug);
    if (log)
        log->write(line);
    else
        qWarning("%s", qUtf8Printable(line));
}

// Runs synchronously on whatever thread posted the message, so the listener runs there too.
// Returning GST_BUS_DROP keeps the message out of the bus's async queue, which is why this
// function unrefs it itself.
GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data)
{
    auto *watch = static_cast<BusWatch *>(data);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_WARNING:
        logWarning(watch->log, message);
        break;
    case GST_MESSAGE_LATENCY:
        // Not on the streaming thread that posted it: the query goes
        // through that thread's own pads. The call holds the pipeline.
        gst_element_call_async(watch->pipeline, [](GstElement *pipeline, gpointer) {
            // Runs on a GStreamer thread with the pipeline held by the call, so the streaming
            // thread that posted the latency message never queries its own pads.
            gst_bin_recalculate_latency(GST_BIN(pipeline));
        }, nullptr, nullptr);
        break;
    default:
        break;
    }
    // Every message reaches the listener, warnings and latency included, after the handling above.
    if (watch->listener)
        watch->listener(message);
    // Dropped here, so freed here: the bus frees only what it queues.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

// Process-wide outcome of start(). The once flag lets gst_init_check run a single time, ok and
// error answer every later call, and the atomic done lets isStarted() be read from any thread
// without the mutex, which guards only the hook.
struct StartState
{
    QMutex mutex; // the hook
    std::function<void()> hook;
    std::once_flag once;
    std::atomic<bool> done { false };
    bool ok = false;
    QString error;
};

StartState &startState()
{
    // Never destroyed: engine threads may still start GStreamer as the
    // process exits.
    static StartState *state = new StartState;
    return *state;
}

} // namespace

namespace RtcGstPipeline {

bool start(QString *why)
{
    StartState &s = startState();
    // call_once makes concurrent callers wait until the first finishes, so a slow registry scan
    // holds all of them. The hook is copied under the lock and run outside it, so setStartHook()
    // is not blocked by a hook that blocks.
    std::call_once(s.once, [&s] {
        std::function<void()> hook;
        {
            QMutexLocker lock(&s.mutex);
            hook = s.hook;
        }
        if (hook)
            hook();
        GError *error = nullptr;
        s.ok = gst_init_check(nullptr, nullptr, &error);
        if (!s.ok) {
            s.error = QString::fromUtf8(error ? error->message : "unknown reason");
            qWarning("media: GStreamer cannot start: %s", qUtf8Printable(s.error));
        }
        g_clear_error(&error);
        // Stored after ok and error, so isStarted() turns true only once the outcome is in place.
        s.done = true;
    });
    // why is left untouched on success; every caller after a failed start gets the same stored
    // reason.
    if (!s.ok && why)
        *why = s.error;
    return s.ok;
}

bool isStarted()
{
    return startState().done;
}

void setStartHook(const std::function<void()> &hook)
{
    StartState &s = startState();
    QMutexLocker lock(&s.mutex);
    s.hook = hook;
}

void watch(GstElement *pipeline, RtcEngineLog *log, const BusListener &listener)
{
    GstBus *bus = gst_element_get_bus(pipeline);
    // Installing a sync handler replaces any earlier one on this bus. gst_element_get_bus returns
    // a new reference, which is dropped once the handler is set.
    gst_bus_set_sync_handler(bus, &onBusMessage, new BusWatch { pipeline, log, listener },
                             [](gpointer data) { delete static_cast<BusWatch *>(data); });
    gst_object_unref(bus);
}

void stop(GstElement *pipeline)
{
    // Going to NULL first joins the streaming threads, so the handler and its BusWatch are dropped
    // only after those threads stop posting.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    GstBus *bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
}

void removeSource(GstElement *pipeline, GstElement *source)
{
    // The extra reference keeps the source alive after gst_bin_remove drops the bin's reference,
    // until the async call holds its own.
    gst_object_ref(source);
    // Its pads are unlinked with it: what it pushes next goes nowhere.
    gst_bin_remove(GST_BIN(pipeline), source);
    // The call holds the source.
    gst_element_call_async(source, [](GstElement *element, gpointer) {
        gst_element_set_state(element, GST_STATE_NULL);
    }, nullptr, nullptr);
    gst_object_unref(source);
}

// Requires caps with a width and height in 1..maxSide and a mapped buffer of at least
// width*4*height bytes; for 640x480 that is 1,228,800 bytes. Any miss gives a null QImage.
QImage imageFromSample(GstSample *sample, int maxSide, Pixels pixels)
{
    GstCaps *caps = gst_sample_get_caps(sample);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    const GstStructure *s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
    int width = 0;
    int height = 0;
    if (!s || !buffer || !gst_structure_get_int(s, "width", &width) || !gst_structure_get_int(s, "height", &height)
        || width <= 0 || height <= 0 || width > maxSide || height > maxSide)
        return QImage();
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return QImage();
    // Rows are taken as tightly packed, four bytes per pixel with no padding.
    const int stride = width * 4;
    if (map.size < gsize(stride) * gsize(height)) {
        gst_buffer_unmap(buffer, &map);
        return QImage();
    }
    // BGRx in memory is 32-bit RGB on a little-endian machine.
    if (pixels == Pixels::Shared) {
        struct Held
        {
            GstBuffer *buffer;
            GstMapInfo map;
        };
        // The Held record gets its own reference to the buffer and keeps the mapping, so the
        // pixels stay valid until QImage calls release for its last copy, which unmaps and unrefs
        // the buffer.
        auto *held = new Held { gst_buffer_ref(buffer), map };
        const auto release = [](void *data) {
            auto *held = static_cast<Held *>(data);
            gst_buffer_unmap(held->buffer, &held->map);
            gst_buffer_unref(held->buffer);
            delete held;
        };
        return QImage(static_cast<const uchar *>(held->map.data), width, height, stride, QImage::Format_RGB32, release, held);
    }
    // The buffer goes back to its element.
    const QImage image = QImage(map.data, width, height, stride, QImage::Format_RGB32).copy();
    gst_buffer_unmap(buffer, &map);
    return image;
}

QByteArray pullBytes(GstElement *appsink)
{
    // Blocks until a sample arrives; a null return, as at end of stream or on a flush, gives an
    // empty array.
    GstSample *sample = gst_app_sink_pull_sample(GST_APP_SINK(appsink));
    if (!sample)
        return QByteArray();
    QByteArray bytes;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // Copies the mapped bytes so the buffer can be unmapped and the sample released right
        // after.
        bytes = QByteArray(reinterpret_cast<const char *>(map.data), int(map.size));
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return bytes;
}

// Takes a reference to the ring buffer under the element's object lock, so the buffer cannot be
// freed while it is read, then clears it outside the lock.
void clearSoundBuffer(GstElement *element)
{
    GstAudioRingBuffer *ring = nullptr;
    GST_OBJECT_LOCK(element);
    if (GST_IS_AUDIO_BASE_SINK(element) && GST_AUDIO_BASE_SINK(element)->ringbuffer)
        ring = GST_AUDIO_RING_BUFFER(gst_object_ref(GST_AUDIO_BASE_SINK(element)->ringbuffer));
    else if (GST_IS_AUDIO_BASE_SRC(element) && GST_AUDIO_BASE_SRC(element)->ringbuffer)
        ring = GST_AUDIO_RING_BUFFER(gst_object_ref(GST_AUDIO_BASE_SRC(element)->ringbuffer));
    GST_OBJECT_UNLOCK(element);
    if (!ring)
        return;
    gst_audio_ring_buffer_clear_all(ring);
    gst_object_unref(ring);
}

} // namespace RtcGstPipeline
