#include "rtcpulsedefaults.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <utility>

namespace {

// The names are the server's: bounded as a device id is.
const int kMaxNameBytes = 511;

QByteArray boundedName(const char *name)
{
    const QByteArray text(name ? name : "");
    return text.size() > kMaxNameBytes ? QByteArray() : text;
}

} // namespace

struct RtcPulseCallbacks
{
    static void state(pa_context *, void *self) { static_cast<RtcPulseDefaults *>(self)->contextStateChanged(); }

    static void event(pa_context *context, pa_subscription_event_type_t type, uint32_t, void *self)
    {
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SERVER)
            return;
        if (pa_operation *operation = pa_context_get_server_info(context, &RtcPulseCallbacks::serverInfo, self))
            pa_operation_unref(operation);
    }

    static void serverInfo(pa_context *, const pa_server_info *info, void *self)
    {
        static_cast<RtcPulseDefaults *>(self)->serverInfo(info);
    }
};

RtcPulseDefaults::RtcPulseDefaults(Listener listener, Connected connected)
    : m_listener(std::move(listener))
    , m_connected(std::move(connected))
{
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        return;
    pa_threaded_mainloop_set_name(m_loop, "rtc-pulse");
    pa_threaded_mainloop_lock(m_loop);
    connectContext();
    pa_threaded_mainloop_unlock(m_loop);
    if (pa_threaded_mainloop_start(m_loop) < 0) {
        pa_threaded_mainloop_lock(m_loop);
        dropContext();
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }
}

bool RtcPulseDefaults::stop(int waitMs)
{
    {
        std::lock_guard<std::mutex> lock(m_tellMutex);
        m_silenced = true;
    }
    if (!m_loop || m_stopper.joinable())
        return !m_loop;
    m_stopper = std::thread([this] {
        tearDown();
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_down = true;
        m_stopped.notify_all();
    });
    bool down = false;
    {
        std::unique_lock<std::mutex> lock(m_stopMutex);
        down = m_stopped.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return m_down; });
    }
    if (down)
        m_stopper.join();
    else
        m_stopper.detach();
    return down;
}

RtcPulseDefaults::~RtcPulseDefaults()
{
    if (m_stopper.joinable())
        m_stopper.join();
    tearDown();
}

void RtcPulseDefaults::tearDown()
{
    if (!m_loop)
        return;
    pa_threaded_mainloop_lock(m_loop);
    m_listener = nullptr;
    m_connected = nullptr;
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(m_loop);
    if (m_retry) {
        api->time_free(m_retry);
        m_retry = nullptr;
    }
    dropContext();
    pa_threaded_mainloop_unlock(m_loop);
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
}

void RtcPulseDefaults::dropContext()
{
    // With the loop's lock held, or before the loop runs.
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

void RtcPulseDefaults::connectContext()
{
    // With the loop's lock held.
    ++m_tries;
    // No shared memory, so no shared ring buffer either: a server that
    // goes while that buffer is being set up left libpulse 16 spinning in
    // pa_pstream_unlink on our loop's thread for good, holding its lock
    // (nothing told, and the destructor waiting on it). The watcher moves
    // no sound, only a few small answers.
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_CONTEXT_FORCE_DISABLE_SHM, "yes");
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "lessonry device watch", properties);
    pa_proplist_free(properties);
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, &RtcPulseCallbacks::state, this);
    // A server is never started for this: where none runs, nothing is told.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        scheduleRetry();
}

void RtcPulseDefaults::contextStateChanged()
{
    const pa_context_state_t state = pa_context_get_state(m_context);
    if (state == PA_CONTEXT_READY) {
        // Only a first try that made it reaches the server the process
        // found as it started; after a try that failed, the server may
        // have gone and another come meanwhile.
        {
            std::lock_guard<std::mutex> lock(m_tellMutex);
            if (m_connected && !m_silenced)
                m_connected(m_tries > 1);
        }
        pa_context_set_subscribe_callback(m_context, &RtcPulseCallbacks::event, this);
        if (pa_operation *operation = pa_context_subscribe(m_context, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr))
            pa_operation_unref(operation);
        if (pa_operation *operation = pa_context_get_server_info(m_context, &RtcPulseCallbacks::serverInfo, this))
            pa_operation_unref(operation);
        return;
    }
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
        scheduleRetry();
}

void RtcPulseDefaults::scheduleRetry()
{
    // Gone (or never there): looked for again a little later. The context
    // is dropped on a later turn of the loop, not inside its own callback.
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(m_loop);
    if (m_retry)
        return;
    m_retry = api->time_new(
        api, nullptr,
        [](pa_mainloop_api *api, pa_time_event *event, const struct timeval *, void *data) {
            auto *self = static_cast<RtcPulseDefaults *>(data);
            api->time_free(event);
            self->m_retry = nullptr;
            self->dropContext();
            self->connectContext();
        },
        this);
    if (m_retry) {
        struct timeval when;
        pa_timeval_add(pa_gettimeofday(&when), pa_usec_t(kRetryMs) * PA_USEC_PER_MSEC);
        api->time_restart(m_retry, &when);
    }
}

void RtcPulseDefaults::serverInfo(const pa_server_info *info)
{
    if (!info || !m_listener)
        return;
    const QByteArray source = boundedName(info->default_source_name);
    const QByteArray sink = boundedName(info->default_sink_name);
    if (m_told && source == m_source && sink == m_sink)
        return;
    m_told = true;
    m_source = source;
    m_sink = sink;
    std::lock_guard<std::mutex> lock(m_tellMutex);
    if (!m_silenced)
        m_listener(source, sink);
}
