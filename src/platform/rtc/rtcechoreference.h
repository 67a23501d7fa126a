#ifndef RTCECHOREFERENCE_H
#define RTCECHOREFERENCE_H

#include <QByteArray>
#include <QMutex>
#include <QVector>

#include <functional>

typedef struct _GstElement GstElement;
class RtcEngineLog;

// What our speaker plays, for the echo canceller of our microphone: echo
// probes (webrtcechoprobe) of a media session, one for the sound of each
// received feed, which the cancellers of our feed (one webrtcdsp per
// probe, in a row) find by name. A canceller takes one probe only, and the
// feeds play apart, so each feed's echo has a canceller of its own. A few
// probes are made up front (a class of seven has six others); a feed that
// finds them all taken gets a new one, and our feed a canceller for it,
// up to as many as feeds are ever received at once. Thread-safe (feeds
// adopt probes on streaming threads).
class RtcEchoReference
{
public:
    // Probes made up front, and so cancellers our feed starts with.
    static const int kFirstProbes = 6;
    // The most probes of a session: as many as feeds it ever receives.
    static const int kMostProbes;

    explicit RtcEchoReference(RtcEngineLog *log = nullptr);
    ~RtcEchoReference();

    RtcEchoReference(const RtcEchoReference &) = delete;
    RtcEchoReference &operator=(const RtcEchoReference &) = delete;

    // For tests: the probes made up front by the references made from now
    // on (0: kFirstProbes).
    static void setFirstProbesForTests(int count);

    // The probes' names, unique in the process, for the cancellers; the
    // first is adopted first. Empty when GStreamer has no echo probe.
    QVector<QByteArray> names() const;
    // Called with the name of each probe made after the first ones, on
    // the thread that made it, while a lock is held: it must not block
    // and must not call back into this reference.
    void setProbeAdded(const std::function<void(const QByteArray &)> &added);
    // A free probe, for owner to put before its speaker; a new one when
    // every probe is in a feed's sound already; null past kMostProbes.
    GstElement *adopt(const void *owner);
    // owner's pipeline has stopped: its probe leaves it and is free again.
    void release(const void *owner);

private:
    struct Probe
    {
        GstElement *element = nullptr;
        const void *owner = nullptr;
    };
    // Under m_mutex.
    GstElement *makeProbe();

    RtcEngineLog *m_log;
    mutable QMutex m_mutex;
    QVector<QByteArray> m_names;
    QVector<Probe> m_probes;
    std::function<void(const QByteArray &)> m_added;
    bool m_boundTold = false;
};

#endif // RTCECHOREFERENCE_H
