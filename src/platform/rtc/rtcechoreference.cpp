#include "rtcechoreference.h"

#include <QMutexLocker>

#include <gst/gst.h>

#include <atomic>

RtcEchoReference::RtcEchoReference()
{
    static std::atomic<int> next { 0 };
    m_name = "lessonry-echo-" + QByteArray::number(++next);
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return;
    // Known to the cancellers from here on, in a pipeline or not.
    m_probe = gst_element_factory_make("webrtcechoprobe", m_name.constData());
    if (m_probe)
        gst_object_ref_sink(m_probe);
}

RtcEchoReference::~RtcEchoReference()
{
    if (m_probe)
        gst_object_unref(m_probe);
}

GstElement *RtcEchoReference::adopt(const void *owner)
{
    QMutexLocker lock(&m_mutex);
    if (!m_probe || m_owner)
        return nullptr;
    m_owner = owner;
    return m_probe;
}

void RtcEchoReference::release(const void *owner)
{
    QMutexLocker lock(&m_mutex);
    if (!m_probe || m_owner != owner)
        return;
    m_owner = nullptr;
    gst_element_set_state(m_probe, GST_STATE_NULL);
    if (GstObject *parent = gst_object_get_parent(GST_OBJECT(m_probe))) {
        gst_bin_remove(GST_BIN(parent), m_probe);
        gst_object_unref(parent);
    }
}
