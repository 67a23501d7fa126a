#ifndef RTCECHOREFERENCE_H
#define RTCECHOREFERENCE_H

#include <QByteArray>
#include <QMutex>
#include <QVector>

typedef struct _GstElement GstElement;

// What our speaker plays, for the echo canceller of our microphone: a few
// echo probes (webrtcechoprobe) per media session, one for the sound of
// each received feed, which the cancellers of our feed (one webrtcdsp per
// probe, in a row) find by name. A canceller takes one probe only, and the
// feeds play apart, so each feed's echo has a canceller of its own. A
// class of seven has six others; a seventh feed played at once is not
// cancelled. Thread-safe (feeds adopt probes on streaming threads).
class RtcEchoReference
{
public:
    // Probes, and so cancellers, per session.
    static const int kProbes = 6;

    RtcEchoReference();
    ~RtcEchoReference();

    RtcEchoReference(const RtcEchoReference &) = delete;
    RtcEchoReference &operator=(const RtcEchoReference &) = delete;

    // The probes' names, unique in the process, for the cancellers; the
    // first is adopted first. Empty when GStreamer has no echo probe.
    QVector<QByteArray> names() const { return m_names; }
    // A free probe, for owner to put before its speaker; null when every
    // probe is in a feed's sound already.
    GstElement *adopt(const void *owner);
    // owner's pipeline has stopped: its probe leaves it and is free again.
    void release(const void *owner);

private:
    struct Probe
    {
        GstElement *element = nullptr;
        const void *owner = nullptr;
    };
    QMutex m_mutex;
    QVector<QByteArray> m_names;
    QVector<Probe> m_probes;
};

#endif // RTCECHOREFERENCE_H
