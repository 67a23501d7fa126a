#ifndef RTCECHOREFERENCE_H
#define RTCECHOREFERENCE_H

#include <QByteArray>
#include <QMutex>

typedef struct _GstElement GstElement;

// What our speaker plays, for the echo canceller of our microphone: one
// echo probe (webrtcechoprobe) per media session, which the canceller of
// our feed (webrtcdsp) finds by its name. The probe sits in the sound of
// one received feed at a time, the first that asks; a canceller takes one
// probe only, so the sound of further feeds played at once is not
// cancelled. Thread-safe (feeds adopt it on streaming threads).
class RtcEchoReference
{
public:
    RtcEchoReference();
    ~RtcEchoReference();

    RtcEchoReference(const RtcEchoReference &) = delete;
    RtcEchoReference &operator=(const RtcEchoReference &) = delete;

    // The probe's name, unique in the process, for the canceller.
    QByteArray name() const { return m_name; }
    // The probe, for owner to put before its speaker; null when a feed
    // plays through it already.
    GstElement *adopt(const void *owner);
    // owner's pipeline has stopped: the probe leaves it and is free again.
    void release(const void *owner);

private:
    QMutex m_mutex;
    QByteArray m_name;
    GstElement *m_probe = nullptr;
    const void *m_owner = nullptr;
};

#endif // RTCECHOREFERENCE_H
