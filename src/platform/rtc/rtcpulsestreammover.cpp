/*
 * Sends PulseAudio three kinds of request on a connection of its own: move a recording, look for a
 * tagged playback on another sink, and name a recording's source. Each request waits in a map by
 * id until answered. Public calls take the loop's lock, connect if needed, and ask at once when
 * the context is ready; otherwise contextStateChanged asks every waiting request once it is.
 * Answers run on the loop's thread with its lock held and reach Look and Source entries by
 * pointer, which works because map nodes stay in place. Failure of the connection tells all
 * waiting requests and marks the context for dropping at the next request.
 */
#include "rtcpulsestreammover.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Asks what waits in requests for the connection, each once; told when
// answered, so not walked while it changes.
template<typename Requests, typename Ask>
void askWaiting(Requests &requests, const Ask &ask)
{
    // The ids are collected first, because asking can finish and erase entries; each id is looked
    // up again before it is asked.
    std::vector<quint64> waiting;
    for (const auto &request : requests) {
        if (!request.second.asked)
            waiting.push_back(request.first);
    }
    for (const quint64 id : waiting) {
        const auto request = requests.find(id);
        if (request != requests.end())
            ask(id, request->second);
    }
}

// Tells a look its answer and forgets it; one already told is not told
// again. Taken out first: what is told may ask anew.
template<typename Requests, typename Request, typename Tell, typename Answer>
void tellOnce(Requests &requests, quint64 id, Tell Request::*tell, Answer Request::*answer)
{
    const auto found = requests.find(id);
    if (found == requests.end())
        return;
    const Answer value = found->second.*answer;
    // The entry is erased before its callback runs, so a callback that asks anew finds a
    // consistent map and a second tell for the same id does nothing.
    Tell told = std::move(found->second.*tell);
    requests.erase(found);
    told(value);
}

// Whether the server was asked; the answer comes to the callback.
bool started(pa_operation *operation)
{
    if (!operation)
        return false;
    pa_operation_unref(operation);
    return true;
}

} // namespace

struct RtcPulseMoverCallbacks
{
    static void state(pa_context *, void *self) { static_cast<RtcPulseStreamMover *>(self)->contextStateChanged(); }

    // The server answers a connection's requests in the order asked.
    static void moved(pa_context *, int success, void *self) { static_cast<RtcPulseStreamMover *>(self)->answered(success != 0); }

    // At the end of a list, info is null, so PA_INVALID_INDEX is passed along with last.
    static void sink(pa_context *, const pa_sink_info *info, int eol, void *data)
    {
        auto *look = static_cast<RtcPulseStreamMover::Look *>(data);
        look->self->sinkFound(*look, info ? info->index : PA_INVALID_INDEX, eol != 0);
    }

    static void playback(pa_context *, const pa_sink_input_info *info, int eol, void *data)
    {
        auto *look = static_cast<RtcPulseStreamMover::Look *>(data);
        // The tag is null for a playback without kPlaybackProperty.
        const char *tag = info ? pa_proplist_gets(info->proplist, RtcPulseStreamMover::kPlaybackProperty) : nullptr;
        look->self->playbackFound(*look, tag, info ? info->sink : PA_INVALID_INDEX, eol != 0);
    }

    static void recording(pa_context *, const pa_source_output_info *info, int eol, void *data)
    {
        auto *source = static_cast<RtcPulseStreamMover::Source *>(data);
        source->self->recordingFound(*source, info ? info->source : PA_INVALID_INDEX, eol != 0);
    }

    static void source(pa_context *, const pa_source_info *info, int eol, void *data)
    {
        auto *source = static_cast<RtcPulseStreamMover::Source *>(data);
        source->self->sourceFound(*source, info ? info->name : nullptr, eol != 0);
    }
};

const char RtcPulseStreamMover::kPlaybackProperty[] = "lessonry.playback";

RtcPulseStreamMover::RtcPulseStreamMover(const QByteArray &server)
    : m_server(server)
{
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        return;
    pa_threaded_mainloop_set_name(m_loop, "rtc-pulse-move");
    // Without a running loop, m_loop stays null and every request is answered at once with
    // failure.
    if (pa_threaded_mainloop_start(m_loop) < 0) {
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }
}

RtcPulseStreamMover::~RtcPulseStreamMover()
{
    if (!m_loop)
        return;
    pa_threaded_mainloop_lock(m_loop);
    // Waiting requests are destroyed here without being told.
    m_moves.clear();
    m_looks.clear();
    m_sources.clear();
    dropContext();
    pa_threaded_mainloop_unlock(m_loop);
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

void RtcPulseStreamMover::moveRecording(uint32_t index, const QByteArray &source, Done done)
{
    if (!m_loop) {
        done(false);
        return;
    }
    pa_threaded_mainloop_lock(m_loop);
    const quint64 id = ++m_nextId;
    // The reference stays valid while the lock is held; finish may erase the entry, and move is
    // not used after that.
    Move &move = m_moves.emplace(id, Move { index, source, std::move(done) }).first->second;
    // When a connection is under way but not ready, the request just waits for
    // contextStateChanged.
    if (!readyContext())
        finish(id, false);
    else if (pa_context_get_state(m_context) == PA_CONTEXT_READY)
        ask(id, move);
    pa_threaded_mainloop_unlock(m_loop);
}

void RtcPulseStreamMover::playbackElsewhere(const QByteArray &tag, const QByteArray &sink, Found found)
{
    if (!m_loop) {
        found(false);
        return;
    }
    pa_threaded_mainloop_lock(m_loop);
    const quint64 id = ++m_nextId;
    Look &look = m_looks.emplace(id, Look { tag, sink, std::move(found) }).first->second;
    // The entry's own address goes to PulseAudio as callback data, and id lets the answer find the
    // entry again.
    look.self = this;
    look.id = id;
    if (!readyContext())
        lookDone(id);
    else if (pa_context_get_state(m_context) == PA_CONTEXT_READY)
        lookUp(id, look);
    pa_threaded_mainloop_unlock(m_loop);
}

void RtcPulseStreamMover::recordingSource(uint32_t index, Where where)
{
    if (!m_loop) {
        where(QByteArray());
        return;
    }
    pa_threaded_mainloop_lock(m_loop);
    const quint64 id = ++m_nextId;
    Source &source = m_sources.emplace(id, Source { index, std::move(where) }).first->second;
    source.self = this;
    source.id = id;
    if (!readyContext())
        sourceDone(id);
    else if (pa_context_get_state(m_context) == PA_CONTEXT_READY)
        sourceLookUp(id, source);
    pa_threaded_mainloop_unlock(m_loop);
}

// The context is marked in its callback but dropped here, outside that callback.
bool RtcPulseStreamMover::readyContext()
{
    // With the loop's lock held. A server that went is looked for again
    // with the next request.
    if (m_contextFailed)
        dropContext();
    if (!m_context)
        connectContext();
    return m_context != nullptr;
}

void RtcPulseStreamMover::lookUp(quint64 id, Look &look)
{
    // The sink's index first, then the playbacks on any sink.
    if (!started(pa_context_get_sink_info_by_name(m_context, look.sink.constData(), &RtcPulseMoverCallbacks::sink, &look))) {
        lookDone(id);
        return;
    }
    look.asked = true;
}

void RtcPulseStreamMover::sinkFound(Look &look, uint32_t index, bool last)
{
    // The index is kept across calls, because the end-of-list call brings PA_INVALID_INDEX.
    if (index != PA_INVALID_INDEX)
        look.sinkIndex = index;
    if (!last)
        return;
    // A sink that is not there is not one to go back to.
    if (look.sinkIndex == PA_INVALID_INDEX || !started(pa_context_get_sink_input_info_list(m_context, &RtcPulseMoverCallbacks::playback, &look)))
        lookDone(look.id);
}

void RtcPulseStreamMover::playbackFound(Look &look, const char *tag, uint32_t sink, bool last)
{
    // Any one tagged playback on another sink makes the answer true; a matching tag on the named
    // sink does not.
    if (tag && look.tag == tag && sink != look.sinkIndex)
        look.elsewhere = true;
    if (last)
        lookDone(look.id);
}

void RtcPulseStreamMover::lookDone(quint64 id)
{
    tellOnce(m_looks, id, &Look::found, &Look::elsewhere);
}

void RtcPulseStreamMover::sourceLookUp(quint64 id, Source &source)
{
    // The recording's source's index first, then its name.
    if (!started(pa_context_get_source_output_info(m_context, source.index, &RtcPulseMoverCallbacks::recording, &source))) {
        sourceDone(id);
        return;
    }
    source.asked = true;
}

void RtcPulseStreamMover::recordingFound(Source &source, uint32_t sourceIndex, bool last)
{
    if (sourceIndex != PA_INVALID_INDEX)
        source.sourceIndex = sourceIndex;
    if (!last)
        return;
    // The source's index is needed before its name can be asked for; an unknown index ends with an
    // empty name.
    if (source.sourceIndex == PA_INVALID_INDEX
        || !started(pa_context_get_source_info_by_index(m_context, source.sourceIndex, &RtcPulseMoverCallbacks::source, &source)))
        sourceDone(source.id);
}

void RtcPulseStreamMover::sourceFound(Source &source, const char *name, bool last)
{
    // The name is copied now, since info is valid only during the callback.
    if (name)
        source.name = name;
    if (last)
        sourceDone(source.id);
}

void RtcPulseStreamMover::sourceDone(quint64 id)
{
    tellOnce(m_sources, id, &Source::where, &Source::name);
}

void RtcPulseStreamMover::connectContext()
{
    // With the loop's lock held.
    m_contextFailed = false;
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "lessonry microphone");
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, &RtcPulseMoverCallbacks::state, this);
    // A server is never started for this.
    if (pa_context_connect(m_context, m_server.isEmpty() ? nullptr : m_server.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        dropContext();
}

void RtcPulseStreamMover::dropContext()
{
    // With the loop's lock held, never inside the context's own callback.
    if (!m_context)
        return;
    // The callback is removed first, so disconnecting tells this object nothing.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

void RtcPulseStreamMover::contextStateChanged()
{
    const pa_context_state_t state = pa_context_get_state(m_context);
    if (state == PA_CONTEXT_READY) {
        for (auto &waiting : m_moves) {
            if (!waiting.second.asked)
                ask(waiting.first, waiting.second);
        }
        askWaiting(m_looks, [this](quint64 id, Look &look) { lookUp(id, look); });
        askWaiting(m_sources, [this](quint64 id, Source &source) { sourceLookUp(id, source); });
        return;
    }
    // States before READY are transient and wait for a later change.
    if (state != PA_CONTEXT_FAILED && state != PA_CONTEXT_TERMINATED)
        return;
    // What was asked is not answered now: each told it failed.
    m_contextFailed = true;
    // Each map is swapped out before its entries are told, so each is told once and the maps start
    // empty for the next request.
    std::map<quint64, Move> moves;
    moves.swap(m_moves);
    for (auto &failed : moves)
        failed.second.done(false);
    // Nothing known of where the playbacks are: none taken back.
    std::map<quint64, Look> looks;
    looks.swap(m_looks);
    for (auto &failed : looks)
        failed.second.found(false);
    std::map<quint64, Source> sources;
    sources.swap(m_sources);
    for (auto &failed : sources)
        failed.second.where(QByteArray());
}

void RtcPulseStreamMover::ask(quint64 id, Move &move)
{
    pa_operation *operation =
        pa_context_move_source_output_by_name(m_context, move.index, move.source.constData(), &RtcPulseMoverCallbacks::moved, this);
    if (!operation) {
        finish(id, false);
        return;
    }
    move.asked = true;
    pa_operation_unref(operation);
}

void RtcPulseStreamMover::answered(bool moved)
{
    // The server answers in the order asked, and ids rise in map order, so the first asked entry
    // is the one this answer belongs to.
    const auto first = std::find_if(m_moves.begin(), m_moves.end(), [](const std::pair<const quint64, Move> &waiting) {
        return waiting.second.asked;
    });
    if (first != m_moves.end())
        finish(first->first, moved);
}

void RtcPulseStreamMover::finish(quint64 id, bool moved)
{
    const auto found = m_moves.find(id);
    if (found == m_moves.end())
        return;
    // The entry is erased before its Done is called, so each move is told once.
    Done done = std::move(found->second.done);
    m_moves.erase(found);
    done(moved);
}
