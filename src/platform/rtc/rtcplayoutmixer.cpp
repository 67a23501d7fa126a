/*
 * Adds a file's 16-bit samples into passing sound buffers. push() appends to a bounded byte queue,
 * and mixInto() waits for a cushion before mixing and then drains what each buffer takes.
 * m_flowing, under m_mutex, records whether mixing has started since the queue last ran dry.
 */
#include "rtcplayoutmixer.h"

#include <QMutexLocker>

#include <gst/gst.h>

RtcPlayoutMixer::RtcPlayoutMixer(int rate)
    : m_rate(rate)
{
}

void RtcPlayoutMixer::push(const QByteArray &samples)
{
    QMutexLocker lock(&m_mutex);
    m_waiting += samples;
    // The limit is in bytes. At 16000 Hz it is 16000 * 300 / 1000 * 2 = 9600. Oldest bytes are
    // dropped, rounded up to an even count so samples stay aligned: an excess of 3 removes 4.
    const int most = m_rate * kMaxWaitMs / 1000 * 2;
    if (m_waiting.size() > most)
        m_waiting.remove(0, m_waiting.size() - most + (m_waiting.size() - most) % 2);
}

bool RtcPlayoutMixer::pending()
{
    QMutexLocker lock(&m_mutex);
    if (m_waiting.isEmpty())
        m_flowing = false;
    return !m_waiting.isEmpty();
}

int RtcPlayoutMixer::mix(qint16 *samples, int count, const qint16 *from, int available)
{
    const int n = qMin(count, available);
    for (int i = 0; i < n; ++i)
        samples[i] = qint16(qBound(-32768, int(samples[i]) + int(from[i]), 32767));
    return n;
}

void RtcPlayoutMixer::mixInto(GstBuffer *buffer)
{
    QMutexLocker lock(&m_mutex);
    if (m_waiting.isEmpty()) {
        m_flowing = false;
        return;
    }
    // At 16000 Hz the cushion is 960 bytes (480 samples); until that much waits, the buffer passes
    // through untouched. Once flowing, even less is mixed.
    if (!m_flowing && m_waiting.size() < m_rate * kCushionMs / 1000 * 2)
        return;
    m_flowing = true;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READWRITE))
        return;
    const int taken = mix(reinterpret_cast<qint16 *>(map.data), int(map.size / 2),
                          reinterpret_cast<const qint16 *>(m_waiting.constData()), m_waiting.size() / 2);
    gst_buffer_unmap(buffer, &map);
    // Only the samples a buffer took leave the queue; the rest go into the next buffer.
    m_waiting.remove(0, taken * 2);
}
