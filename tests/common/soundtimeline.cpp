/*
 * Records a PulseAudio source, normally a sink's monitor, on a threaded main loop and stamps
 * pieces of it with the time they were played. start() connects a context and a record stream,
 * blocking on the loop's signal until each is ready. read() then runs on the loop thread,
 * appending samples and stamps under m_mutex. samples() and playedAtNs() read those under the same
 * mutex from any thread, and stop() tears everything down in reverse order.
 */
#include "soundtimeline.h"

#include <QMutexLocker>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

void wake(pa_context *, void *loop)
{
    // Lets start() return from pa_threaded_mainloop_wait to look at the new context state.
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(loop), 0);
}

} // namespace

SoundTimeline::SoundTimeline() = default;

SoundTimeline::~SoundTimeline()
{
    stop();
}

bool SoundTimeline::start(const QString &address, const QString &source, QString *why)
{
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop || pa_threaded_mainloop_start(m_loop) < 0) {
        *why = QStringLiteral("no PulseAudio main loop");
        return false;
    }
    pa_threaded_mainloop_lock(m_loop);
    // Reads the context's error before stop() frees it, and unlocks first, because stop() takes
    // the lock itself and stopping the loop must not be done while holding it.
    const auto fail = [this, why](const QString &reason) {
        *why = reason + QStringLiteral(": ") + QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
        pa_threaded_mainloop_unlock(m_loop);
        stop();
        return false;
    };
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "lessonry-sound-timeline");
    pa_context_set_state_callback(m_context, &wake, m_loop);
    // PA_CONTEXT_NOAUTOSPAWN: a server that is not already running at address counts as
    // unreachable.
    if (pa_context_connect(m_context, address.toUtf8().constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return fail(QStringLiteral("cannot reach ") + address);
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state))
            return fail(QStringLiteral("cannot reach ") + address);
        // Waiting releases the loop lock until wake() signals a state change, so the loop thread
        // can make progress.
        pa_threaded_mainloop_wait(m_loop);
    }
    const pa_sample_spec format { PA_SAMPLE_S16LE, kRate, 1 };
    m_stream = pa_stream_new(m_context, "timeline", &format, nullptr);
    pa_stream_set_state_callback(m_stream, &SoundTimeline::onState, this);
    pa_stream_set_read_callback(m_stream, &SoundTimeline::onRead, this);
    pa_buffer_attr attributes;
    // Every field set to all ones asks the server for its default, and only fragsize is chosen.
    memset(&attributes, 0xff, sizeof attributes);
    // Small pieces: each is stamped as it comes.
    attributes.fragsize = uint32_t(pa_usec_to_bytes(5000, &format));
    // The test's ear stays on its monitor: the server moves a recording of
    // its default source when a device plugged in becomes the default.
    const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY
                                         | PA_STREAM_DONT_MOVE);
    // Connecting with the read callback already set means no data that arrives once the stream is
    // ready is missed.
    if (pa_stream_connect_record(m_stream, source.toUtf8().constData(), &attributes, flags) < 0)
        return fail(QStringLiteral("cannot record ") + source);
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(state))
            return fail(QStringLiteral("cannot record ") + source);
        pa_threaded_mainloop_wait(m_loop);
    }
    pa_threaded_mainloop_unlock(m_loop);
    return true;
}

void SoundTimeline::stop()
{
    // A no-op once stopped, so the destructor may follow an explicit stop() or a failed start().
    if (!m_loop)
        return;
    pa_threaded_mainloop_lock(m_loop);
    if (m_stream) {
        // Callbacks are cleared under the lock before the stream is released, so none runs on a
        // half-torn-down object.
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    pa_threaded_mainloop_unlock(m_loop);
    // The loop thread is stopped only after unlocking, then freed, and m_loop is reset so a later
    // start() begins anew.
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
}

void SoundTimeline::onState(pa_stream *, void *self)
{
    pa_threaded_mainloop_signal(static_cast<SoundTimeline *>(self)->m_loop, 0);
}

void SoundTimeline::onRead(pa_stream *stream, size_t, void *self)
{
    static_cast<SoundTimeline *>(self)->read(stream);
}

void SoundTimeline::read(pa_stream *stream)
{
    // On the main loop's thread, under its lock.
    while (pa_stream_readable_size(stream) > 0) {
        const void *data = nullptr;
        size_t bytes = 0;
        // A negative result or zero bytes means nothing is left to take, and nothing is dropped.
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        // How long ago the sink played the first sample of this piece
        // (the stream's time of a monitor is the sink's playing, its
        // latency taken off).
        const qint64 now = SoundTimeline::nowNs();
        pa_usec_t latency = 0;
        int negative = 0;
        const pa_timing_info *timing = pa_stream_get_timing_info(stream);
        // Without timing data yet, pa_stream_get_latency fails; the piece is still appended
        // unstamped, so sample indices stay continuous.
        const bool stamped = timing && pa_stream_get_latency(stream, &latency, &negative) == 0;
        {
            QMutexLocker lock(&m_mutex);
            // The index of this piece's first sample is the vector's size before it grows.
            const int index = m_samples.size();
            const int count = int(bytes / sizeof(qint16));
            m_samples.resize(index + count);
            // A null pointer with a nonzero size marks a hole of that many bytes.
            if (data)
                memcpy(m_samples.data() + index, data, size_t(count) * sizeof(qint16));
            else
                std::fill(m_samples.begin() + index, m_samples.end(), qint16(0)); // a hole: nothing was there
            if (stamped) {
                // The first sample played latency ago: with a latency of 20000 µs the stamp is now
                // minus 20,000,000 ns, and a negative latency is added instead.
                m_stamps.append({ index, now + (negative ? 1 : -1) * qint64(latency) * 1000 });
            }
        }
        pa_stream_drop(stream);
    }
}

QVector<qint16> SoundTimeline::samples()
{
    QMutexLocker lock(&m_mutex);
    return m_samples;
}

qint64 SoundTimeline::playedAtNs(int index)
{
    QMutexLocker lock(&m_mutex);
    QVector<qint64> estimates;
    for (const Stamp &stamp : qAsConst(m_stamps)) {
        // Uses stamps within kRate samples, one second: a stamp at index 48000 played at
        // 5,000,000,000 ns puts index 24000 at 5,000,000,000 − 24000·1,000,000,000/48000 =
        // 4,500,000,000 ns.
        if (qAbs(stamp.index - index) <= kRate)
            estimates.append(stamp.playedNs - (stamp.index - index) * 1000000000 / kRate);
    }
    if (estimates.isEmpty())
        return -1;
    std::sort(estimates.begin(), estimates.end());
    // The median drops outlying stamps; with an even count it takes the upper of the two middle
    // values.
    return estimates.at(estimates.size() / 2);
}

qint64 SoundTimeline::nowNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds and nanoseconds joined into one count, the same clock in every process.
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}
