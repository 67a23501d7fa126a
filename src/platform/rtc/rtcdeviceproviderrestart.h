#ifndef RTCDEVICEPROVIDERRESTART_H
#define RTCDEVICEPROVIDERRESTART_H

#include <condition_variable>
#include <memory>
#include <mutex>

typedef struct _GstBus GstBus;
typedef struct _GstDeviceProvider GstDeviceProvider;

// One of GStreamer's device providers started anew (stopped first where it
// runs), on a thread of its own: GStreamer's PulseAudio provider keeps a
// connection that died with its sound server and lists nothing of the one
// that came after, and its start waits for that server, however long it
// takes to answer. Once done, a message of doneName (with a "started"
// truth value) is posted to bus. The thread holds its own references: one
// that does not end is left behind, never waited for without a bound.
class RtcDeviceProviderRestart
{
public:
    RtcDeviceProviderRestart(GstDeviceProvider *provider, GstBus *bus, const char *doneName);
    // Waits for nothing: a thread still under way ends by itself.
    ~RtcDeviceProviderRestart();

    RtcDeviceProviderRestart(const RtcDeviceProviderRestart &) = delete;
    RtcDeviceProviderRestart &operator=(const RtcDeviceProviderRestart &) = delete;

    // Whether the restart ended within ms.
    bool wait(int ms);
    // Whether the provider runs after it (once ended).
    bool started() const;

private:
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        bool started = false;
    };
    std::shared_ptr<Shared> m_shared;
};

#endif // RTCDEVICEPROVIDERRESTART_H
