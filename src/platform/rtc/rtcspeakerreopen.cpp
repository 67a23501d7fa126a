#include "rtcspeakerreopen.h"

#include "rtcgstpipeline.h"

#include <gst/gst.h>

namespace {

struct Reopening
{
    GstElement *speaker;
    QByteArray sink;
};

GstPadProbeReturn reopenWhenIdle(GstPad *, GstPadProbeInfo *, gpointer data)
{
    const Reopening &reopening = *static_cast<Reopening *>(data);
    GstElement *speaker = reopening.speaker;
    // Not one being stopped with its lesson. One still settling from an
    // earlier reopening is opened again: skipped, the sink asked for now
    // would be lost, or given to the stream while it plays (moved live).
    GstObject *parent = gst_object_get_parent(GST_OBJECT(speaker));
    const bool playing = parent && GST_STATE_TARGET(GST_ELEMENT(parent)) == GST_STATE_PLAYING
        && GST_STATE_TARGET(speaker) == GST_STATE_PLAYING;
    if (parent)
        gst_object_unref(parent);
    if (!playing)
        return GST_PAD_PROBE_REMOVE;
    gst_element_set_state(speaker, GST_STATE_READY);
    // Closed, the sink only keeps the name for the stream it opens next.
    if (!reopening.sink.isEmpty())
        g_object_set(speaker, "device", reopening.sink.constData(), nullptr);
    gst_element_sync_state_with_parent(speaker);
    return GST_PAD_PROBE_REMOVE;
}

} // namespace

void RtcSpeakerReopen::reopen(GstElement *speaker, const QByteArray &sink)
{
    GstPad *input = gst_element_get_static_pad(speaker, "sink");
    GstPad *feeding = input ? gst_pad_get_peer(input) : nullptr;
    if (feeding) {
        auto *reopening = new Reopening { GST_ELEMENT(gst_object_ref(speaker)), sink };
        const gulong waiting = gst_pad_add_probe(feeding, GST_PAD_PROBE_TYPE_IDLE, &reopenWhenIdle, reopening, [](gpointer data) {
            auto *reopening = static_cast<Reopening *>(data);
            gst_object_unref(reopening->speaker);
            delete reopening;
        });
        // Mid-buffer, the speaker may be waiting for the server to take
        // more of a stream the server has just moved onto a sink that is
        // seconds ahead (the new default, idle until then): it would take
        // nothing before that has played, and the speaker would be silent
        // as long. Emptied, the stream takes the buffer at once, and the
        // speaker is opened anew right after it.
        if (waiting)
            RtcGstPipeline::clearSoundBuffer(speaker);
        gst_object_unref(feeding);
    }
    if (input)
        gst_object_unref(input);
}
