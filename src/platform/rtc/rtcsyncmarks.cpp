/*
 * Holds process-wide marker state shared by buffer probes on a sending pipeline. request sets the
 * wanted state, and markPicture applies it to the next video buffer that has a valid time,
 * recording that time as the edge. markSound then moves the sound to the same state from the first
 * sample at or after the edge. The picture probe fills every frame with 0xff or 0x20 bytes, and
 * the sound probe zeroes samples while the sound is dark. marks() returns only marks whose sound
 * has caught up. One mutex guards everything because the probes run on streaming threads while the
 * test thread calls the static members.
 */
#include "rtcsyncmarks.h"

#include <QMutex>
#include <QMutexLocker>

#include <gst/gst.h>

#include <cstring>

namespace {

struct MarkState
{
    QMutex mutex;
    bool enabled = false;
    bool requested = false;
    // The current state of each stream. They differ only between a picture change and the sound
    // catching up with it.
    bool picture = false;
    bool sound = false;
    // Where the picture changed; the sound follows from there.
    qint64 edgeNs = -1;
    QList<RtcSyncMarks::Mark> marks;
};

MarkState &state()
{
    // A function-local static, made on first use; C++ guarantees its construction runs once even
    // across threads.
    static MarkState s;
    return s;
}

// A buffer's moment on its pipeline's clock: the feed runs on the
// system's, the machine's monotonic clock.
GstClockTime clockTime(GstPad *pad, GstClockTime pts)
{
    GstElement *element = GST_PAD_PARENT(pad);
    // base_time + pts gives the buffer's moment on the clock. A missing element or an invalid pts
    // gives GST_CLOCK_TIME_NONE, which makes both probes skip any change on that buffer.
    return element && GST_CLOCK_TIME_IS_VALID(pts) ? gst_element_get_base_time(element) + pts : GST_CLOCK_TIME_NONE;
}

GstPadProbeReturn markPicture(GstPad *pad, GstPadProbeInfo *info, gpointer)
{
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const GstClockTime pts = clockTime(pad, GST_BUFFER_PTS(buffer));
    bool light = false;
    {
        MarkState &s = state();
        QMutexLocker lock(&s.mutex);
        // A change only takes effect on a buffer with a valid time, so every mark's pictureNs is a
        // real moment.
        if (s.picture != s.requested && GST_CLOCK_TIME_IS_VALID(pts)) {
            s.picture = s.requested;
            s.edgeNs = qint64(pts);
            RtcSyncMarks::Mark mark;
            mark.light = s.picture;
            mark.pictureNs = qint64(pts);
            s.marks.append(mark);
        }
        light = s.picture;
    }
    // make_writable may copy the buffer, so the new pointer is stored back into info for
    // downstream to receive the painted one.
    buffer = gst_buffer_make_writable(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        memset(map.data, light ? 0xff : 0x20, map.size);
        gst_buffer_unmap(buffer, &map);
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn markSound(GstPad *pad, GstPadProbeInfo *info, gpointer rate)
{
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const GstClockTime pts = clockTime(pad, GST_BUFFER_PTS(buffer));
    // Counts 16-bit samples, as the microphone is mono at 16 bits.
    const qint64 samples = qint64(gst_buffer_get_size(buffer) / sizeof(qint16));
    const qint64 perSecond = qint64(GPOINTER_TO_INT(rate));
    bool before = false;
    bool after = false;
    qint64 from = samples;
    {
        MarkState &s = state();
        QMutexLocker lock(&s.mutex);
        before = after = s.sound;
        if (s.sound != s.picture && s.edgeNs >= 0 && GST_CLOCK_TIME_IS_VALID(pts)) {
            // The first sample at or after the picture's change.
            const qint64 ahead = s.edgeNs - qint64(pts);
            // Rounded up so the first changed sample is never before the edge. Example: the edge
            // is 10 ms after this buffer's pts at 48000 Hz. Then ahead = 10000000 ns and first =
            // 480; with 960 samples, from is 480 and soundNs is pts + 10 ms. If first >= samples,
            // the change waits for a later buffer.
            const qint64 first = ahead <= 0 ? 0 : (ahead * perSecond + GST_SECOND - 1) / GST_SECOND;
            if (first < samples) {
                from = first;
                after = s.sound = s.picture;
                if (!s.marks.isEmpty())
                    s.marks.last().soundNs = qint64(pts) + first * GST_SECOND / perSecond;
            }
        }
    }
    // A buffer that is light throughout passes untouched, without a copy.
    if (before && after)
        return GST_PAD_PROBE_OK;
    buffer = gst_buffer_make_writable(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        auto *data = reinterpret_cast<qint16 *>(map.data);
        // Example: going from dark to light at 480, samples 0 to 479 are zeroed and the rest is
        // kept. With no change, from equals samples, so the whole buffer is zeroed while dark.
        if (!before)
            memset(data, 0, size_t(qMin(from, samples)) * sizeof(qint16));
        if (!after && from < samples)
            memset(data + from, 0, size_t(samples - from) * sizeof(qint16));
        gst_buffer_unmap(buffer, &map);
    }
    return GST_PAD_PROBE_OK;
}

// A missing element or pad simply leaves that stream unmarked. The probe is never removed and owns
// no data.
void probe(GstElement *pipeline, const char *element, const char *pad, GstPadProbeCallback callback, gpointer data)
{
    GstElement *found = gst_bin_get_by_name(GST_BIN(pipeline), element);
    if (!found)
        return;
    if (GstPad *p = gst_element_get_static_pad(found, pad)) {
        gst_pad_add_probe(p, GST_PAD_PROBE_TYPE_BUFFER, callback, data, nullptr);
        gst_object_unref(p);
    }
    gst_object_unref(found);
}

} // namespace

void RtcSyncMarks::setEnabled(bool on)
{
    MarkState &s = state();
    QMutexLocker lock(&s.mutex);
    s.enabled = on;
}

bool RtcSyncMarks::enabled()
{
    MarkState &s = state();
    QMutexLocker lock(&s.mutex);
    return s.enabled;
}

void RtcSyncMarks::attach(GstElement *pipeline, int rate)
{
    probe(pipeline, "video", "src", &markPicture, nullptr);
    probe(pipeline, "microphone", "sink", &markSound, GINT_TO_POINTER(rate));
}

void RtcSyncMarks::request(bool light)
{
    MarkState &s = state();
    QMutexLocker lock(&s.mutex);
    s.requested = light;
}

QList<RtcSyncMarks::Mark> RtcSyncMarks::marks()
{
    MarkState &s = state();
    QMutexLocker lock(&s.mutex);
    QList<Mark> done;
    for (const Mark &mark : s.marks) {
        // A mark whose sound has not changed yet still has soundNs -1 and is left out.
        if (mark.soundNs >= 0)
            done.append(mark);
    }
    return done;
}
