#ifndef SOUNDTIMELINE_H
#define SOUNDTIMELINE_H

#include <QMutex>
#include <QString>
#include <QVector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

// What a PulseAudio sink plays, heard at its monitor, with the moment each
// sample is played on the machine's monotonic clock (CLOCK_MONOTONIC, as
// clock_gettime gives it in every process): a monitor's recording knows
// how long ago the sink played what it reads next (the sink's own latency
// taken off), however late it is read.
class SoundTimeline
{
public:
    static const int kRate = 48000;

    SoundTimeline();
    ~SoundTimeline();

    SoundTimeline(const SoundTimeline &) = delete;
    SoundTimeline &operator=(const SoundTimeline &) = delete;

    // Starts hearing source (a sink's monitor) of the server at address
    // (PULSE_SERVER's form); false, with why, when it cannot.
    bool start(const QString &address, const QString &source, QString *why);
    void stop();

    // Everything heard so far, 16-bit mono at kRate, from the start.
    QVector<qint16> samples();
    // When sample index of samples() was played (ns of the monotonic
    // clock): the median of the stamps taken within a second of it; -1
    // when none was.
    qint64 playedAtNs(int index);
    // Now on the clock playedAtNs() tells by.
    static qint64 nowNs();

private:
    struct Stamp
    {
        qint64 index;
        qint64 playedNs;
    };
    static void onState(pa_stream *stream, void *self);
    static void onRead(pa_stream *stream, size_t bytes, void *self);
    void read(pa_stream *stream);

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    QMutex m_mutex;
    QVector<qint16> m_samples;
    QVector<Stamp> m_stamps;
};

#endif // SOUNDTIMELINE_H
