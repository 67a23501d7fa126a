#include "rtcechoreference.h"

#include <QMutexLocker>

#include <gst/gst.h>

#include <atomic>

RtcEchoReference::RtcEchoReference()
{
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return;
    static std::atomic<int> next { 0 };
    for (int i = 0; i < kProbes; ++i) {
        const QByteArray name = "lessonry-echo-" + QByteArray::number(++next);
        // Known to the cancellers from here on, in a pipeline or not.
        GstElement *element = gst_element_factory_make("webrtcechoprobe", name.constData());
        if (!element)
            break;
        gst_object_ref_sink(element);
        m_names.append(name);
        m_probes.append({ element, nullptr });
    }
}

RtcEchoReference::~RtcEchoReference()
{
    for (const Probe &probe : qAsConst(m_probes))
        gst_object_unref(probe.element);
}

GstElement *RtcEchoReference::adopt(const void *owner)
{
    QMutexLocker lock(&m_mutex);
    for (Probe &probe : m_probes) {
        if (probe.owner == owner)
            return nullptr;
    }
    for (Probe &probe : m_probes) {
        if (!probe.owner) {
            probe.owner = owner;
            return probe.element;
        }
    }
    return nullptr;
}

void RtcEchoReference::release(const void *owner)
{
    QMutexLocker lock(&m_mutex);
    for (Probe &probe : m_probes) {
        if (probe.owner != owner)
            continue;
        probe.owner = nullptr;
        gst_element_set_state(probe.element, GST_STATE_NULL);
        if (GstObject *parent = gst_object_get_parent(GST_OBJECT(probe.element))) {
            gst_bin_remove(GST_BIN(parent), probe.element);
            gst_object_unref(parent);
        }
    }
}
