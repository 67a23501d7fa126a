#ifndef RTCDECODEGATE_H
#define RTCDECODEGATE_H

#include <QMutex>
#include <QtGlobal>

#include <cstddef>

// Whether the VP8 packets of one received feed go on to its decoder: only
// while a view shows the feed (a class shows a few of its cameras, and
// decoding the others costs every client CPU its sound needs). Shown
// again, the packets wait for the start of a key frame (the decoder's last
// picture is stale or missing), which the session asks of the sender.
// Sound never passes here. Thread-safe: shown or hidden from the session's
// thread, the packets from a streaming thread.
class RtcDecodeGate
{
public:
    explicit RtcDecodeGate(bool shown = false);

    // True when it was hidden until now: a key frame is wanted.
    bool setShown(bool shown);
    bool isShown() const;
    // Whether one RTP packet of the feed goes on to the decoder.
    bool take(const uchar *rtp, std::size_t size);

    // Whether an RTP packet carries the first bytes of a VP8 key frame
    // (RFC 7741); false for anything malformed or cut short.
    static bool startsKeyFrame(const uchar *rtp, std::size_t size);

private:
    enum State { Hidden, WaitingForKeyFrame, Passing };

    mutable QMutex m_mutex;
    State m_state;
};

#endif // RTCDECODEGATE_H
