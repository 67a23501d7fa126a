/*
 * Builds and grows the row of webrtcdsp echo cancellers in our feed's pipeline. description()
 * writes the row as text, later cancellers first and the dsp element last. The constructor finds
 * the row's head by the name description() gave it and keeps the pad that feeds it. add() makes
 * one more canceller, starts it in the pipeline and leaves the relinking to an idle probe on that
 * pad, which frees its Insertion when removed.
 */
#include "rtcechocancellers.h"

#include "rtcenginelog.h"

#include <gst/gst.h>

namespace {

// The suppressor at its highest: on a loaded machine the canceller's
// filter keeps losing the echo's delay, and moderate suppression left the
// echo 5 to 15 dB down for a minute at a time.
QByteArray echoOnly(int index, const QByteArray &probe)
{
    return "webrtcdsp name=echo" + QByteArray::number(index) + " probe=" + probe
        + " echo-cancel=true echo-suppression-level=high high-pass-filter=false gain-control=false"
          " noise-suppression=false delay-agnostic=true";
}

QByteArray headName(int probes)
{
    // The head is the highest-numbered canceller: with three probes description() names them
    // echo2, echo1, dsp, so the head is echo2; with one probe it is dsp.
    return probes > 1 ? "echo" + QByteArray::number(probes - 1) : QByteArray("dsp");
}

// What the idle probe needs: the canceller (one reference, dropped by freeInsertion), the log, and
// the count of probes to report.
struct Insertion
{
    GstElement *canceller;
    RtcEngineLog *log;
    int count;
};

void freeInsertion(gpointer data)
{
    auto *insertion = static_cast<Insertion *>(data);
    gst_object_unref(insertion->canceller);
    delete insertion;
}

// While no buffer passes ahead: the canceller goes between the pad and the
// row's head, whatever was put there before it.
GstPadProbeReturn insert(GstPad *ahead, GstPadProbeInfo *, gpointer data)
{
    auto *insertion = static_cast<Insertion *>(data);
    GstPad *in = gst_element_get_static_pad(insertion->canceller, "sink");
    GstPad *out = gst_element_get_static_pad(insertion->canceller, "src");
    GstPad *head = gst_pad_get_peer(ahead);
    bool linked = false;
    // Only a pad still linked to a head is relinked; otherwise the canceller stays out and is
    // removed below.
    if (head && gst_pad_unlink(ahead, head)) {
        linked = gst_pad_link(ahead, in) == GST_PAD_LINK_OK && gst_pad_link(out, head) == GST_PAD_LINK_OK;
        if (!linked) {
            // As it was: the sound goes on without this canceller.
            gst_pad_unlink(ahead, in);
            gst_pad_unlink(out, head);
            gst_pad_link(ahead, head);
        }
    }
    if (insertion->log) {
        if (linked)
            insertion->log->write(QStringLiteral("media: an echo canceller was added to our feed for one more received feed "
                                                 "(%1 in all)").arg(insertion->count));
        else
            insertion->log->write(QStringLiteral("media: an echo canceller could not be linked into our feed; the echo of "
                                                 "one received feed is not cancelled"));
    }
    // A canceller that was not linked leaves the pipeline, so no unlinked element stays in it.
    if (!linked) {
        gst_element_set_state(insertion->canceller, GST_STATE_NULL);
        if (GstObject *parent = gst_object_get_parent(GST_OBJECT(insertion->canceller))) {
            gst_bin_remove(GST_BIN(parent), insertion->canceller);
            gst_object_unref(parent);
        }
    }
    if (head)
        gst_object_unref(head);
    gst_object_unref(in);
    gst_object_unref(out);
    // Removing the probe makes GStreamer call freeInsertion, which drops the canceller reference
    // taken in add().
    return GST_PAD_PROBE_REMOVE;
}

} // namespace

QByteArray RtcEchoCancellers::description(const QVector<QByteArray> &probes, bool cancelling)
{
    if (probes.isEmpty())
        return QByteArray();
    QByteArray row;
    if (cancelling) {
        // Cancellers of later probes come first, counting down to index 1, so the first probe's
        // dsp ends the row.
        for (int i = int(probes.size()) - 1; i > 0; --i)
            row += echoOnly(i, probes.at(i)) + " ! ";
    }
    return row + "webrtcdsp name=dsp probe=" + probes.constFirst() + " echo-cancel=" + (cancelling ? "true" : "false")
        + " echo-suppression-level=high gain-control=true noise-suppression=true delay-agnostic=true ! ";
}

RtcEchoCancellers::RtcEchoCancellers(GstElement *pipeline, const QVector<QByteArray> &probes, RtcEngineLog *log)
    : m_pipeline(pipeline)
    , m_log(log)
    , m_probes(probes)
{
    // The head is found by name; without probes or without that element, m_ahead stays null and
    // isValid() is false.
    GstElement *head = probes.isEmpty() ? nullptr : gst_bin_get_by_name(GST_BIN(pipeline), headName(probes.size()).constData());
    if (!head)
        return;
    GstPad *in = gst_element_get_static_pad(head, "sink");
    m_ahead = gst_pad_get_peer(in);
    gst_object_unref(in);
    gst_object_unref(head);
}

RtcEchoCancellers::~RtcEchoCancellers()
{
    if (m_ahead)
        gst_object_unref(m_ahead);
}

bool RtcEchoCancellers::add(const QByteArray &probe, QString *why)
{
    // A probe already cancelled counts as a success with nothing to do.
    if (cancels(probe))
        return true;
    if (!m_ahead) {
        *why = QStringLiteral("our feed has no row of echo cancellers");
        return false;
    }
    GError *error = nullptr;
    // One element's description is that element; any fault makes none.
    GstElement *canceller = gst_parse_launch_full(echoOnly(m_probes.size(), probe).constData(), nullptr,
                                                  GST_PARSE_FLAG_FATAL_ERRORS, &error);
    if (!canceller) {
        *why = QStringLiteral("no echo canceller was made: %1").arg(QString::fromUtf8(error ? error->message : "unknown"));
        g_clear_error(&error);
        return false;
    }
    g_clear_error(&error);
    // The sunk reference is the one the Insertion keeps, apart from the bin's own.
    gst_object_ref_sink(canceller);
    gst_bin_add(GST_BIN(m_pipeline), canceller);
    // Started unlinked: it takes its probe now, not while the sound waits.
    if (!gst_element_sync_state_with_parent(canceller)) {
        gst_element_set_state(canceller, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(m_pipeline), canceller);
        gst_object_unref(canceller);
        *why = QStringLiteral("the echo canceller of %1 did not start").arg(QString::fromUtf8(probe));
        return false;
    }
    m_probes.append(probe);
    // count is taken after the append, so it includes the new canceller, as the log line reports.
    auto *insertion = new Insertion { canceller, m_log, int(m_probes.size()) };
    // The probe runs once no buffer passes the pad, possibly at once, on whichever thread finds
    // the pad idle.
    gst_pad_add_probe(m_ahead, GST_PAD_PROBE_TYPE_IDLE, &insert, insertion, &freeInsertion);
    return true;
}
