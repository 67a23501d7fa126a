#include "rtcechoreference.h"

#include "rtcenginelog.h"
#include "rtcfeedpolicy.h"

#include <QMutexLocker>

#include <gst/gst.h>

#include <atomic>

namespace {

std::atomic<int> g_firstProbes { 0 };

} // namespace

const int RtcEchoReference::kMostProbes = RtcFeedPolicy::kMaxFeeds;

RtcEchoReference::RtcEchoReference(RtcEngineLog *log)
    : m_log(log)
{
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return;
    const int first = g_firstProbes > 0 ? g_firstProbes.load() : kFirstProbes;
    QMutexLocker lock(&m_mutex);
    for (int i = 0; i < first; ++i) {
        if (!makeProbe())
            break;
    }
}

RtcEchoReference::~RtcEchoReference()
{
    for (const Probe &probe : qAsConst(m_probes))
        gst_object_unref(probe.element);
}

void RtcEchoReference::setFirstProbesForTests(int count)
{
    g_firstProbes = qBound(0, count, kMostProbes);
}

GstElement *RtcEchoReference::makeProbe()
{
    static std::atomic<int> next { 0 };
    const QByteArray name = "lessonry-echo-" + QByteArray::number(++next);
    // Known to the cancellers from here on, in a pipeline or not.
    GstElement *element = gst_element_factory_make("webrtcechoprobe", name.constData());
    if (!element)
        return nullptr;
    gst_object_ref_sink(element);
    m_names.append(name);
    m_probes.append({ element, nullptr });
    return element;
}

QVector<QByteArray> RtcEchoReference::names() const
{
    QMutexLocker lock(&m_mutex);
    return m_names;
}

void RtcEchoReference::setProbeAdded(const std::function<void(const QByteArray &)> &added)
{
    QMutexLocker lock(&m_mutex);
    m_added = added;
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
    // None made up front, no echo probe in GStreamer: nothing to grow.
    if (m_probes.isEmpty())
        return nullptr;
    if (m_probes.size() >= kMostProbes) {
        if (!m_boundTold && m_log)
            m_log->write(QStringLiteral("media: %1 received feeds play at once, the most whose echo is cancelled; "
                                        "the echo of any more is not").arg(m_probes.size()));
        m_boundTold = true;
        return nullptr;
    }
    GstElement *element = makeProbe();
    if (!element)
        return nullptr;
    m_probes.last().owner = owner;
    if (m_log)
        m_log->write(QStringLiteral("media: an echo probe was made for one more received feed played at once (%1 in all)")
                         .arg(m_probes.size()));
    if (m_added)
        m_added(m_names.constLast());
    return element;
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
