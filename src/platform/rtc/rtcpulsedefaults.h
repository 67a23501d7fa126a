#ifndef RTCPULSEDEFAULTS_H
#define RTCPULSEDEFAULTS_H

#include <QByteArray>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

struct pa_context;
struct pa_threaded_mainloop;
struct pa_server_info;
struct pa_time_event;

// The sound server's default source and sink, watched: GStreamer's device
// monitor marks the default devices when it lists them, but says nothing
// when the user makes another one the default. Talks to PulseAudio (the
// server the environment names; none is started) on a thread of its own;
// a server that is away or restarts is looked for again every
// kRetryMs, and each connection made is told. Where there is no server
// nothing is told.
class RtcPulseDefaults
{
public:
    static const int kRetryMs = 2000;
    // The names PulseAudio gives them ("alsa_input.usb-…"); told on the
    // watcher's thread, first once connected, then on every change.
    using Listener = std::function<void(const QByteArray &source, const QByteArray &sink)>;
    // Told on the watcher's thread as it connects to a server, before that
    // server's defaults; again: not at the first try (an earlier
    // connection failed or was lost: the server went, and may be another
    // one now).
    using Connected = std::function<void(bool again)>;

    explicit RtcPulseDefaults(Listener listener, Connected connected = nullptr);
    // Stops watching: nothing is told once it returns. The watcher's
    // thread (which may be in a call into PulseAudio that does not come
    // back) is waited for at most waitMs: false when it has not ended, and
    // the watcher must then be left as it is, never destroyed.
    bool stop(int waitMs);
    // Stops, without a bound, where stop() was not called.
    ~RtcPulseDefaults();

private:
    void tearDown();
    void connectContext();
    void dropContext();
    void contextStateChanged();
    void scheduleRetry();
    void serverInfo(const pa_server_info *info);
    // PulseAudio's callbacks, in the source.
    friend struct RtcPulseCallbacks;

    Listener m_listener;
    Connected m_connected;
    int m_tries = 0;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_time_event *m_retry = nullptr;
    QByteArray m_source;
    QByteArray m_sink;
    bool m_told = false;
    // Held while either callback runs: once silenced, nothing is told.
    std::mutex m_tellMutex;
    bool m_silenced = false;
    std::thread m_stopper;
    std::mutex m_stopMutex;
    std::condition_variable m_stopped;
    bool m_down = false;
};

#endif // RTCPULSEDEFAULTS_H
