#ifndef RTCPLAYOUTMIXER_H
#define RTCPLAYOUTMIXER_H

#include <QByteArray>
#include <QMutex>

typedef struct _GstBuffer GstBuffer;

// Mixes the samples of a file played into the class into our sound as it
// passes, only while such samples wait: without a file the sound goes
// through untouched and waits for nothing. 16-bit mono samples at one
// rate on both sides; thread-safe.
class RtcPlayoutMixer
{
public:
    // A file's samples come in pieces of about this much; mixing starts
    // once this much waits, so a piece arriving a little late leaves no gap.
    static const int kCushionMs = 30;
    // At most this much waits; older samples are dropped (the file played
    // faster than we send, or our sound stopped).
    static const int kMaxWaitMs = 300;

    explicit RtcPlayoutMixer(int rate);

    void push(const QByteArray &samples);
    // Whether samples wait (or the last mix took some).
    bool pending();
    // Adds what waits into buffer's samples (saturating), as much as both
    // hold; buffer must be writable.
    void mixInto(GstBuffer *buffer);
    // Adds from waiting into samples; what was taken leaves waiting.
    static int mix(qint16 *samples, int count, const qint16 *from, int available);

private:
    const int m_rate;
    QMutex m_mutex;
    QByteArray m_waiting;
    bool m_flowing = false;
};

#endif // RTCPLAYOUTMIXER_H
