#ifndef RTCPULSESTREAMMOVER_H
#define RTCPULSESTREAMMOVER_H

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <map>

struct pa_context;
struct pa_threaded_mainloop;

// Moves a recording to a source of the sound server's (PulseAudio's
// client API, a connection of its own on a thread of its own), and finds
// where a playback plays and where a recording records. The server keeps a source a client moved a
// stream to as that stream's own choice: when its default source moves
// later, the stream stays. Connected at the first request, and again
// after the server went.
class RtcPulseStreamMover
{
public:
    // Told once a move, whether the server did it: on the mover's thread,
    // its lock held (it must not call the mover), or at once where there
    // is no thread.
    using Done = std::function<void(bool moved)>;
    // Told once a look, as Done is: whether a playback of ours plays on
    // another sink than the one named.
    using Found = std::function<void(bool elsewhere)>;
    // Told once a look, as Done is: the name of the source a recording
    // records from (empty where the server cannot say).
    using Where = std::function<void(const QByteArray &source)>;
    // The stream property that names a playback for playbackElsewhere().
    static const char kPlaybackProperty[];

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
    // Whether the playbacks whose kPlaybackProperty is tag play on another
    // sink than sink (the server moved them): false where none does, the
    // sink is not there or the server cannot be asked. Never waits for
    // the server.
    void playbackElsewhere(const QByteArray &tag, const QByteArray &sink, Found found);
    // The source the recording of that index (the server's) records from
    // now. Never waits for the server.
    void recordingSource(uint32_t index, Where where);

private:
    struct Move
    {
        uint32_t index;
        QByteArray source;
        Done done;
        bool asked = false;
    };
    struct Look
    {
        QByteArray tag;
        QByteArray sink;
        Found found;
        bool asked = false;
        uint32_t sinkIndex = UINT32_MAX;
        bool elsewhere = false;
        // What the server's answers are handed (the map keeps it in place).
        RtcPulseStreamMover *self = nullptr;
        quint64 id = 0;
    };
    struct Source
    {
        uint32_t index;
        Where where;
        bool asked = false;
        uint32_t sourceIndex = UINT32_MAX;
        QByteArray name;
        RtcPulseStreamMover *self = nullptr;
        quint64 id = 0;
    };
    bool readyContext();
    void sourceLookUp(quint64 id, Source &source);
    void recordingFound(Source &source, uint32_t sourceIndex, bool last);
    void sourceFound(Source &source, const char *name, bool last);
    void sourceDone(quint64 id);
    void lookUp(quint64 id, Look &look);
    void sinkFound(Look &look, uint32_t index, bool last);
    void playbackFound(Look &look, const char *tag, uint32_t sink, bool last);
    void lookDone(quint64 id);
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
    std::map<quint64, Look> m_looks; // likewise
    std::map<quint64, Source> m_sources; // likewise
};

#endif // RTCPULSESTREAMMOVER_H
