#include "rtcpulsestreammover.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <utility>

struct RtcPulseMoverCallbacks
{
    static void state(pa_context *, void *self) { static_cast<RtcPulseStreamMover *>(self)->contextStateChanged(); }

    // The server answers a connection's requests in the order asked.
    static void moved(pa_context *, int success, void *self) { static_cast<RtcPulseStreamMover *>(self)->answered(success != 0); }
};

RtcPulseStreamMover::RtcPulseStreamMover(const QByteArray &server)
    : m_server(server)
{
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        return;
    pa_threaded_mainloop_set_name(m_loop, "rtc-pulse-move");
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
    m_moves.clear();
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
    Move &move = m_moves.emplace(id, Move { index, source, std::move(done) }).first->second;
    // A server that went is looked for again with the next move.
    if (m_contextFailed)
        dropContext();
    if (!m_context)
        connectContext();
    if (m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY)
        ask(id, move);
    else if (!m_context)
        finish(id, false);
    pa_threaded_mainloop_unlock(m_loop);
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
        return;
    }
    if (state != PA_CONTEXT_FAILED && state != PA_CONTEXT_TERMINATED)
        return;
    // What was asked is not answered now: each told it failed.
    m_contextFailed = true;
    std::map<quint64, Move> moves;
    moves.swap(m_moves);
    for (auto &failed : moves)
        failed.second.done(false);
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
    Done done = std::move(found->second.done);
    m_moves.erase(found);
    done(moved);
}
