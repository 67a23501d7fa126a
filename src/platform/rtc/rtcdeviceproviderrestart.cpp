/*
 * Restarts a GStreamer device provider on a detached thread and lets the caller wait for it with a
 * bound. The thread and the object share one Shared block through a shared_ptr, so either may
 * outlive the other. The thread sets done and started under the mutex, wakes any waiter, then
 * posts the application message to the bus.
 */
#include "rtcdeviceproviderrestart.h"

#include <gst/gst.h>

#include <chrono>
#include <string>
#include <thread>

RtcDeviceProviderRestart::RtcDeviceProviderRestart(GstDeviceProvider *provider, GstBus *bus, const char *doneName)
    : m_shared(std::make_shared<Shared>())
{
    // The thread drops both references once its message is posted.
    gst_object_ref(provider);
    gst_object_ref(bus);
    std::thread([shared = m_shared, provider, bus, name = std::string(doneName)] {
        // Stopped only where it runs: a provider stopped more often than
        // started is broken for good.
        if (gst_device_provider_is_started(provider))
            gst_device_provider_stop(provider);
        const bool started = gst_device_provider_start(provider);
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->done = true;
            shared->started = started;
        }
        shared->ended.notify_all();
        GstStructure *body = gst_structure_new(name.c_str(), "started", G_TYPE_BOOLEAN, gboolean(started), nullptr);
        gst_bus_post(bus, gst_message_new_application(nullptr, body));
        gst_object_unref(bus);
        gst_object_unref(provider);
    }).detach();
}

RtcDeviceProviderRestart::~RtcDeviceProviderRestart() = default;

bool RtcDeviceProviderRestart::wait(int ms)
{
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    // False on timeout; the predicate guards against spurious wakeups.
    return m_shared->ended.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_shared->done; });
}

bool RtcDeviceProviderRestart::started() const
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->done && m_shared->started;
}
