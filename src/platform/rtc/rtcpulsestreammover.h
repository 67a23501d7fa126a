#ifndef RTCPULSESTREAMMOVER_H
#define RTCPULSESTREAMMOVER_H

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <map>

struct pa_context;
struct pa_threaded_mainloop;

// Moves a recording to a source of the sound server's (PulseAudio's
// client API, a connection of its own on a thread of its own). The server
// keeps a source a client moved a stream to as that stream's own choice:
// when its default source moves later, the stream stays. Connected at the
// first move, and again after the server went.
class RtcPulseStreamMover
{
public:
    // Told once a move, whether the server did it: on the mover's thread,
    // its lock held (it must not call the mover), or at once where there
    // is no thread.
    using Done = std::function<void(bool moved)>;

    // server: the server's address as the element has it (empty: the
    // environment's).
    explicit RtcPulseStreamMover(const QByteArray &server);
    // Nothing is told once it returns.
    ~RtcPulseStreamMover();

    RtcPulseStreamMover(const RtcPulseStreamMover &) = delete;
    RtcPulseStreamMover &operator=(const RtcPulseStreamMover &) = delete;

    // Moves the recording of that index (the server's) to source. Never
    // waits for the server; a server that cannot be reached tells false.
    void moveRecording(uint32_t index, const QByteArray &source, Done done);

private:
    struct Move
    {
        uint32_t index;
        QByteArray source;
        Done done;
        bool asked = false;
    };
    void connectContext();
    void dropContext();
    void contextStateChanged();
    void ask(quint64 id, Move &move);
    void answered(bool moved);
    void finish(quint64 id, bool moved);
    friend struct RtcPulseMoverCallbacks;

    const QByteArray m_server;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    bool m_contextFailed = false;
    quint64 m_nextId = 0;
    std::map<quint64, Move> m_moves; // waiting for the server, by id
};

#endif // RTCPULSESTREAMMOVER_H
