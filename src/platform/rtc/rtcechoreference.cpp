#include "rtcechoreference.h"

#include "rtcenginelog.h"
#include "rtcgstpipeline.h"

#include <QMutexLocker>

#include <gst/audio/audio.h>
#include <gst/audio/gstaudiobasesink.h>
#include <gst/audio/gstaudioclock.h>
#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

#include <algorithm>
#include <limits>
#include <cstdlib>
#include <atomic>

namespace {

// One tapped speaker: the reference, and what the speaker wrote lately.
struct SpeakerTap
{
    RtcEchoReference *reference;
    RtcSpeakerTrack track;
};

// What an audio sink tells of its device's stream, read on the sink's own
// streaming thread, between its writes.
RtcEchoReference::SinkReport sinkReport(GstElement *element)
{
    RtcEchoReference::SinkReport report;
    if (!GST_IS_AUDIO_BASE_SINK(element))
        return report;
    GstAudioBaseSink *sink = GST_AUDIO_BASE_SINK(element);
    const guint64 next = sink->next_sample;
    GstAudioRingBuffer *ring = sink->ringbuffer;
    if (next == guint64(-1) || !ring || ring->segbase != 0 || !GST_IS_AUDIO_CLOCK(sink->provided_clock))
        return report;
    // The rate the sink was given: its ring buffer counts samples of it.
    GstAudioInfo format;
    GstCaps *caps = gst_pad_get_current_caps(GST_BASE_SINK_PAD(sink));
    const bool known = caps && gst_audio_info_from_caps(&format, caps);
    if (caps)
        gst_caps_unref(caps);
    const GstClockTime playing = gst_audio_clock_get_time(GST_AUDIO_CLOCK(sink->provided_clock));
    if (!known || !GST_CLOCK_TIME_IS_VALID(playing))
        return report;
    report.next = qint64(next);
    report.rate = GST_AUDIO_INFO_RATE(&format);
    report.playing = qint64(playing);
    return report;
}

// On a speaker's sink pad: where its samples land on the clock.
GstPadProbeReturn heard(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    auto *tap = static_cast<SpeakerTap *>(data);
    RtcEchoReference *reference = tap->reference;
    // No canceller reads the mix yet.
    if (!reference->read())
        return GST_PAD_PROBE_OK;
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    auto *sink = GST_PAD_PARENT(pad);
    if (!buffer || !GST_BUFFER_PTS_IS_VALID(buffer) || !GST_IS_BASE_SINK(sink))
        return GST_PAD_PROBE_OK;
    GstEvent *event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
    if (!event)
        return GST_PAD_PROBE_OK;
    const GstSegment *segment = nullptr;
    gst_event_parse_segment(event, &segment);
    const guint64 running = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    gst_event_unref(event);
    if (!GST_CLOCK_TIME_IS_VALID(running))
        return GST_PAD_PROBE_OK;
    // As the sink renders it: its running time on the pipeline's clock,
    // held back by the latency the pipeline gave it.
    const guint64 at = running + gst_element_get_base_time(GST_ELEMENT(sink))
        + gst_base_sink_get_latency(GST_BASE_SINK(sink));
    const qint64 end
        = RtcEchoReference::sinkEnd(sinkReport(GST_ELEMENT(sink)), RtcEchoReference::position(reference->now()));
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // 16-bit mono at the mix's rate, as the speaker is told to take it.
        const int count = int(map.size / sizeof(qint16));
        reference->addPlayed(tap->track, RtcEchoReference::position(at), reinterpret_cast<const qint16 *>(map.data),
                             count, end);
        gst_buffer_unmap(buffer, &map);
    }
    return GST_PAD_PROBE_OK;
}

// On the canceller's sink pad: the mix up to the moment this piece of the
// microphone was recorded reaches the probe before the canceller reads it
// for the piece. A piece without a time brings it up to now.
GstPadProbeReturn microphoneArrives(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    auto *reference = static_cast<RtcEchoReference *>(data);
    const quint64 arrived = reference->now();
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstEvent *event = buffer && GST_BUFFER_PTS_IS_VALID(buffer) ? gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0) : nullptr;
    guint64 running = GST_CLOCK_TIME_NONE;
    if (event) {
        const GstSegment *segment = nullptr;
        gst_event_parse_segment(event, &segment);
        running = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
        gst_event_unref(event);
    }
    GstElement *element = GST_PAD_PARENT(pad);
    GstCaps *caps = gst_pad_get_current_caps(pad);
    const GstClockTime length = GST_CLOCK_TIME_IS_VALID(running) ? RtcEchoReference::pieceLength(caps, buffer)
                                                                 : GST_CLOCK_TIME_NONE;
    if (caps)
        gst_caps_unref(caps);
    if (!GST_CLOCK_TIME_IS_VALID(length) || !element) {
        reference->playOut(reference->now());
        return GST_PAD_PROBE_OK;
    }
    const guint64 from = running + gst_element_get_base_time(element);
    reference->playOut(from, from + length, arrived, GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DISCONT));
    return GST_PAD_PROBE_OK;
}

// On the canceller's sink pad: a new stream is a new microphone (or the
// silence in its place), whose stamps owe nothing to the last one's.
GstPadProbeReturn microphoneStarts(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (event && GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START)
        static_cast<RtcEchoReference *>(data)->microphoneChanged();
    return GST_PAD_PROBE_OK;
}

} // namespace

RtcEchoReference::RtcEchoReference(RtcEngineLog *log)
    : m_log(log)
    , m_mix(kRate * kAheadMs / 1000)
    , m_recorded(recordedPlace())
{
    if (!RtcGstPipeline::start())
        return;
    static std::atomic<int> next { 0 };
    const QByteArray name = "lessonry-echo-" + QByteArray::number(++next);
    // Known to the canceller by name from here on.
    GstElement *probe = gst_element_factory_make("webrtcechoprobe", name.constData());
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    if (!probe || !sink) {
        for (GstElement *element : { probe, sink }) {
            if (element)
                gst_object_unref(gst_object_ref_sink(element));
        }
        if (m_log)
            m_log->write(QStringLiteral("media: GStreamer has no echo probe; our microphone's echo is not cancelled"));
        return;
    }
    // The probe keeps what it is handed for the canceller; nothing after
    // it waits for the clock.
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    m_pipeline = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr)));
    gst_bin_add_many(GST_BIN(m_pipeline), probe, sink, nullptr);
    gst_element_link(probe, sink);
    GstBus *bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_flushing(bus, TRUE); // no one reads it
    gst_object_unref(bus);
    GstPad *in = gst_element_get_static_pad(probe, "sink");
    m_source = GST_PAD(gst_object_ref_sink(gst_pad_new("mix", GST_PAD_SRC)));
    const bool linked = gst_pad_link(m_source, in) == GST_PAD_LINK_OK;
    gst_object_unref(in);
    if (!linked || gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        if (m_log)
            m_log->write(QStringLiteral("media: the echo probe did not start; our microphone's echo is not cancelled"));
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_source);
        m_source = nullptr;
        return;
    }
    gst_pad_set_active(m_source, TRUE);
    gst_pad_push_event(m_source, gst_event_new_stream_start(name.constData()));
    GstCaps *caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate", G_TYPE_INT, kRate,
                                        "channels", G_TYPE_INT, 1, "layout", G_TYPE_STRING, "interleaved", nullptr);
    gst_pad_push_event(m_source, gst_event_new_caps(caps));
    gst_caps_unref(caps);
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    gst_pad_push_event(m_source, gst_event_new_segment(&segment));
    // The canceller reads a probe only once it knows its latency, which
    // a pipeline without a source of its own never tells it.
    GstPad *out = gst_element_get_static_pad(probe, "src");
    gst_pad_send_event(out, gst_event_new_latency(0));
    gst_object_unref(out);
    m_clock = gst_system_clock_obtain();
    m_name = name;
}

RtcEchoReference::~RtcEchoReference()
{
    if (m_pipeline) {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }
    if (m_source) {
        gst_pad_set_active(m_source, FALSE);
        gst_object_unref(m_source);
    }
    if (m_clock)
        gst_object_unref(m_clock);
}

RtcRecordedPlace RtcEchoReference::recordedPlace()
{
    return RtcRecordedPlace(kRate * kRecordedLeadMs / 1000, kRecordedWindowPieces, kRate * kRecordedEaseMs / 1000,
                            kRate * kRecordedToleranceMs / 1000, kRecordedSteadyPieces,
                            kRate * kRecordedBehindMs / 1000, kRate * kRecordedStopMs / 1000, kRecordedSoonPieces);
}

QByteArray RtcEchoReference::cancellerDescription(bool cancelling) const
{
    if (m_name.isEmpty())
        return QByteArray();
    return "webrtcdsp name=dsp probe=" + m_name + " echo-cancel=" + (cancelling ? "true" : "false")
        + " echo-suppression-level=high gain-control=true noise-suppression=true delay-agnostic=true ! ";
}

bool RtcEchoReference::attachCanceller(GstElement *pipeline)
{
    GstElement *canceller = m_name.isEmpty() ? nullptr : gst_bin_get_by_name(GST_BIN(pipeline), "dsp");
    if (!canceller)
        return false;
    m_read = true;
    GstPad *pad = gst_element_get_static_pad(canceller, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &microphoneArrives, this, nullptr);
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &microphoneStarts, this, nullptr);
    gst_object_unref(pad);
    gst_object_unref(canceller);
    return true;
}

void RtcEchoReference::tap(GstElement *speaker)
{
    if (m_name.isEmpty())
        return;
    GstPad *pad = gst_element_get_static_pad(speaker, "sink");
    if (!pad)
        return;
    auto *speakerTap = new SpeakerTap { this, RtcSpeakerTrack(kRate * kSpeakerAlignMs / 1000) };
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &heard, speakerTap,
                      [](gpointer data) { delete static_cast<SpeakerTap *>(data); });
    gst_object_unref(pad);
}

qint64 RtcSpeakerPlace::place(qint64 position, int count)
{
    if (m_next >= 0 && std::abs(position - m_next) < m_threshold)
        position = m_next;
    m_next = position + count;
    return position;
}

qint64 RtcEchoReference::sinkEnd(const SinkReport &report, qint64 position)
{
    if (report.next < 0 || report.rate <= 0 || report.playing < 0)
        return -1;
    // The device plays the sample the sink writes next at its place in
    // the device's stream, as far from the one it plays now.
    return position + qint64(gst_util_uint64_scale_round(guint64(report.next), kRate, guint64(report.rate)))
        - RtcEchoReference::position(quint64(report.playing));
}

qint64 RtcEchoReference::position(quint64 time)
{
    return qint64(gst_util_uint64_scale_round(time, kRate, GST_SECOND));
}

quint64 RtcEchoReference::now() const
{
    return m_clock ? gst_clock_get_time(m_clock) : 0;
}

void RtcEchoReference::addPlayed(RtcSpeakerTrack &track, qint64 position, const qint16 *samples, int count,
                                 qint64 sinkEnd)
{
    // What reaches the speaker after its moment is not played then: the
    // speaker drops it.
    const qint64 cutoff = RtcEchoReference::position(now());
    QMutexLocker lock(&m_mutex);
    track.ended(m_mix, sinkEnd);
    track.put(m_mix, position, samples, count, cutoff);
}

qint64 RtcSpeakerTrack::put(RtcEchoMix &mix, qint64 position, const qint16 *samples, int count, qint64 cutoff)
{
    Piece piece { m_place.place(position, count), cutoff, std::vector<qint16>(samples, samples + count) };
    // What the mix has handed on is not moved nor written over any more.
    while (!m_pieces.empty() && (m_pieces.front().end() <= mix.next() || m_pieces.size() >= size_t(kPieces)))
        m_pieces.pop_front();
    write(mix, piece);
    m_pieces.push_back(std::move(piece));
    return m_pieces.back().position;
}

void RtcSpeakerTrack::ended(RtcEchoMix &mix, qint64 end)
{
    if (end < 0 || m_pieces.empty())
        return;
    Piece &last = m_pieces.back();
    const qint64 position = end - qint64(last.samples.size());
    const qint64 delta = position - last.position;
    if (std::abs(delta) < m_slack) {
        m_heldSince = -1;
        return;
    }
    if (held(delta, last.position))
        return;
    m_lastMove = delta;
    take(mix, last);
    last.position = position;
    write(mix, last);
    m_place.follow(end);
}

bool RtcSpeakerTrack::held(qint64 delta, qint64 position)
{
    if (m_lastMove == 0 || std::abs(delta + m_lastMove) >= m_slack) {
        m_heldSince = -1;
        return false;
    }
    if (m_heldSince < 0)
        m_heldSince = position;
    if (position - m_heldSince < m_hold)
        return true;
    m_heldSince = -1;
    return false;
}

void RtcSpeakerTrack::take(RtcEchoMix &mix, const Piece &piece)
{
    const qint64 from = piece.from();
    if (from < piece.end())
        mix.remove(from, piece.samples.data() + (from - piece.position), int(piece.end() - from));
}

void RtcSpeakerTrack::write(RtcEchoMix &mix, const Piece &piece)
{
    const qint64 from = piece.from();
    if (from >= piece.end())
        return;
    for (Piece &older : m_pieces) {
        if (&older == &piece)
            continue;
        const qint64 start = std::max(from, older.from());
        const qint64 stop = std::min(piece.end(), older.end());
        if (start >= stop)
            continue;
        qint16 *overwritten = older.samples.data() + (start - older.position);
        mix.remove(start, overwritten, int(stop - start));
        std::fill(overwritten, overwritten + (stop - start), qint16(0));
    }
    mix.add(from, piece.samples.data() + (from - piece.position), int(piece.end() - from));
}

void RtcEchoReference::playOut(quint64 now)
{
    if (!m_source)
        return;
    QMutexLocker lock(&m_mutex);
    handOn(position(now));
}

void RtcEchoReference::playOut(quint64 from, quint64 until, quint64 arrived, bool discontinuous)
{
    if (!m_source)
        return;
    const qint64 stamped = position(from);
    const int count = int(position(until) - stamped);
    QMutexLocker lock(&m_mutex);
    const qint64 start = m_recorded.place(stamped, count, position(arrived), discontinuous);
    if (m_mix.started())
        m_mix.skip(start);
    handOn(start + count);
}

quint64 RtcEchoReference::pieceLength(const GstCaps *caps, GstBuffer *buffer)
{
    GstAudioInfo info;
    if (caps && gst_audio_info_from_caps(&info, caps) && GST_AUDIO_INFO_BPF(&info) > 0 && GST_AUDIO_INFO_RATE(&info) > 0)
        return gst_util_uint64_scale_round(gst_buffer_get_size(buffer) / guint(GST_AUDIO_INFO_BPF(&info)), GST_SECOND,
                                           guint64(GST_AUDIO_INFO_RATE(&info)));
    return GST_BUFFER_DURATION(buffer);
}

void RtcEchoReference::microphoneChanged()
{
    QMutexLocker lock(&m_mutex);
    m_recorded.reset();
}

qint64 RtcEchoReference::handedOn()
{
    QMutexLocker lock(&m_mutex);
    return m_mix.next();
}

void RtcRecordedPlace::reset()
{
    m_next = -1;
    m_shift = 0;
    m_lastArrived = -1;
    m_sinceStop = -1;
    startRun(-1);
}

void RtcRecordedPlace::startRun(qint64 position)
{
    m_next = position;
    m_piece = 0;
    m_ahead.clear();
    m_recent.clear();
}

bool RtcRecordedPlace::atPace(size_t pieces, bool each) const
{
    if (pieces == 0 || m_recent.size() < pieces)
        return false;
    // What a stop kept back comes at once, late but rightly so.
    const size_t first = m_recent.size() - pieces;
    const qint64 counted = m_recent.back().end - m_recent[first].position;
    const qint64 came = m_recent.back().arrived - m_recent[first].arrived;
    if (2 * came < counted)
        return false;
    // A few pieces may straddle a pause within what was kept back.
    for (size_t k = first + 1; each && k < m_recent.size(); ++k) {
        if (2 * (m_recent[k].arrived - m_recent[k - 1].arrived) < m_recent[k].end - m_recent[k - 1].end)
            return false;
    }
    return true;
}

bool RtcRecordedPlace::later(size_t pieces, bool each, qint64 *ahead) const
{
    if (!atPace(pieces, each))
        return false;
    qint64 soonest = std::numeric_limits<qint64>::min();
    for (size_t k = m_recent.size() - pieces; k < m_recent.size(); ++k)
        soonest = std::max(soonest, m_recent[k].end - m_recent[k].arrived);
    if (soonest - m_lead >= m_shift - m_behind)
        return false;
    *ahead = soonest;
    return true;
}

qint64 RtcRecordedPlace::place(qint64 position, int count, qint64 arrived, bool discontinuous)
{
    if (m_soon > 0 && m_lastArrived >= 0 && arrived - m_lastArrived >= m_stop)
        m_sinceStop = 0;
    m_lastArrived = arrived;
    // The source lost sound before this piece: what it stamps from here
    // owes nothing to the run before.
    if (discontinuous || m_next < 0 || std::abs(position - m_next) > m_tolerance)
        startRun(position);
    // By the count, not the stamp: within a run they differ by rounding.
    const qint64 counted = m_next;
    m_next += count;
    // The window's most ahead first, each later one less ahead.
    const qint64 ahead = counted + count - arrived;
    while (!m_ahead.empty() && m_ahead.back().second <= ahead)
        m_ahead.pop_back();
    m_ahead.emplace_back(m_piece, ahead);
    while (m_ahead.front().first + qint64(m_window) <= m_piece)
        m_ahead.pop_front();
    ++m_piece;
    m_recent.push_back(Came { counted, counted + count, arrived });
    if (m_recent.size() > std::max(m_steady, m_soon))
        m_recent.pop_front();
    // Right after a stop, only its own pieces judged, and the first
    // stretch of them at pace.
    size_t stretchPieces = m_steady;
    const bool afterStop = m_sinceStop >= 0;
    if (afterStop) {
        ++m_sinceStop;
        stretchPieces = m_sinceStop >= qint64(m_soon) ? m_soon : 0;
    }
    qint64 stretch = 0;
    if (m_piece == 1 || ahead - m_lead > m_shift) {
        m_shift = ahead - m_lead;
    } else if (later(stretchPieces, afterStop, &stretch)) {
        // The sound before the stretch is lost: the window starts anew.
        m_shift = stretch - m_lead;
        m_ahead.clear();
        m_ahead.emplace_back(m_piece - 1, stretch);
    } else if (m_piece >= qint64(m_window) && m_ahead.front().second - m_lead < m_shift - m_ease) {
        m_shift = m_ahead.front().second - m_lead;
    }
    if (afterStop && atPace(stretchPieces, true))
        m_sinceStop = -1;
    return counted - m_shift;
}

void RtcEchoReference::handOn(qint64 until)
{
    if (!m_mix.started()) {
        m_mix.take(until);
        m_first = until;
        return;
    }
    std::vector<qint16> samples = m_mix.take(until);
    if (samples.empty())
        return;
    if (!m_playedHeard)
        std::fill(samples.begin(), samples.end(), qint16(0));
    const qint64 from = until - qint64(samples.size());
    GstBuffer *buffer = gst_buffer_new_memdup(samples.data(), samples.size() * sizeof(qint16));
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale_round(guint64(from - m_first), GST_SECOND, kRate);
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale_round(samples.size(), GST_SECOND, kRate);
    // Under the lock: the pieces reach the probe in order.
    gst_pad_push(m_source, buffer);
}

RtcEchoMix::RtcEchoMix(int samples)
    : m_ring(size_t(std::max(1, samples)), 0)
{
}

void RtcEchoMix::add(qint64 position, const qint16 *samples, int count)
{
    addTimes(position, samples, count, 1);
}

void RtcEchoMix::remove(qint64 position, const qint16 *samples, int count)
{
    addTimes(position, samples, count, -1);
}

void RtcEchoMix::addTimes(qint64 position, const qint16 *samples, int count, int sign)
{
    // Before the first take there is nothing to line it up with.
    if (m_next < 0)
        return;
    const qint64 size = qint64(m_ring.size());
    // Late (its speaker has played on), or further ahead than the ring.
    const qint64 start = std::max(position, m_next);
    const qint64 end = std::min(position + count, m_next + size);
    for (qint64 p = start; p < end; ++p)
        m_ring[size_t(p % size)] += sign * samples[p - position];
}

void RtcEchoMix::skip(qint64 until)
{
    if (m_next < 0 || until <= m_next)
        return;
    const qint64 size = qint64(m_ring.size());
    for (qint64 p = m_next; p < std::min(until, m_next + size); ++p)
        m_ring[size_t(p % size)] = 0;
    m_next = until;
}

std::vector<qint16> RtcEchoMix::take(qint64 until)
{
    if (m_next < 0) {
        m_next = until;
        return {};
    }
    if (until <= m_next)
        return {};
    const qint64 size = qint64(m_ring.size());
    if (until - m_next > size) {
        // Taken too late for all of it (the microphone stopped): what is
        // older than the ring is dropped, and the canceller keeps no more
        // of the past than that anyway.
        const qint64 from = until - size;
        for (qint64 p = m_next; p < std::min(from, m_next + size); ++p)
            m_ring[size_t(p % size)] = 0;
        m_next = from;
    }
    std::vector<qint16> out(size_t(until - m_next));
    for (size_t i = 0; i < out.size(); ++i) {
        qint32 &slot = m_ring[size_t((m_next + qint64(i)) % size)];
        out[i] = qint16(qBound(-32768, slot, 32767));
        slot = 0;
    }
    m_next = until;
    return out;
}
