#include "rtcdecodegate.h"

#include <QMutexLocker>

RtcDecodeGate::RtcDecodeGate(bool shown)
    : m_state(shown ? WaitingForKeyFrame : Hidden)
{
}

bool RtcDecodeGate::setShown(bool shown)
{
    QMutexLocker lock(&m_mutex);
    if (!shown) {
        m_state = Hidden;
        return false;
    }
    if (m_state != Hidden)
        return false;
    m_state = WaitingForKeyFrame;
    return true;
}

bool RtcDecodeGate::isShown() const
{
    QMutexLocker lock(&m_mutex);
    return m_state != Hidden;
}

bool RtcDecodeGate::take(const uchar *rtp, std::size_t size)
{
    QMutexLocker lock(&m_mutex);
    if (m_state == WaitingForKeyFrame && startsKeyFrame(rtp, size))
        m_state = Passing;
    return m_state == Passing;
}

bool RtcDecodeGate::startsKeyFrame(const uchar *rtp, std::size_t size)
{
    // The RTP header: version 2, its CSRCs and its extension.
    if (size < 12 || (rtp[0] >> 6) != 2)
        return false;
    std::size_t end = size;
    if (rtp[0] & 0x20) {
        const std::size_t padding = rtp[size - 1];
        if (padding == 0 || padding > size)
            return false;
        end -= padding;
    }
    std::size_t at = 12 + 4 * std::size_t(rtp[0] & 0x0f);
    if (rtp[0] & 0x10) {
        if (at + 4 > end)
            return false;
        at += 4 + 4 * ((std::size_t(rtp[at + 2]) << 8) | rtp[at + 3]);
    }
    // The VP8 payload descriptor: a key frame starts only in the first
    // packet of partition 0 (S set, PID 0).
    if (at >= end)
        return false;
    const uchar first = rtp[at++];
    if (!(first & 0x10) || (first & 0x07) != 0)
        return false;
    if (first & 0x80) {
        if (at >= end)
            return false;
        const uchar extension = rtp[at++];
        if (extension & 0x80) { // picture id, 7 or 15 bits
            if (at >= end)
                return false;
            at += (rtp[at] & 0x80) ? 2 : 1;
        }
        if (extension & 0x40) // TL0PICIDX
            ++at;
        if (extension & 0x30) // TID / KEYIDX
            ++at;
    }
    // The VP8 payload header: P (its lowest bit) clear on a key frame, whose
    // ten bytes of frame tag, start code and size follow.
    if (at + 10 > end)
        return false;
    return (rtp[at] & 0x01) == 0 && rtp[at + 3] == 0x9d && rtp[at + 4] == 0x01 && rtp[at + 5] == 0x2a;
}
