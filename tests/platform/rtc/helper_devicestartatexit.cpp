// A program that ends while the device provider is still starting: the
// exit waits for the start (as long as a caller would) and stops the
// provider, instead of ending the process around a thread that is still
// loading the system's device plugins. Prints "stopped" when the provider
// is stopped; exits 0.

#include "platform/rtc/rtcdevice.h"
#include "platform/rtc/rtcdevicelist.h"
#include "platform/rtc/rtctesthooks.h"
#include "scripteddeviceprovider.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Starts as slowly as a sound server loading its plugins.
class SlowProvider : public ScriptedDeviceProvider
{
public:
    QList<RtcDeviceEvent> start(const Listener &listener) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return ScriptedDeviceProvider::start(listener);
    }

    void stop() override
    {
        ScriptedDeviceProvider::stop();
        std::printf("stopped\n");
        std::fflush(stdout);
    }
};

} // namespace

int main()
{
    RtcTestHooks::useDeviceProvider(std::make_unique<SlowProvider>());
    // The first list starts the provider and gives up on it at once; the
    // exit then may wait for it as long as it takes.
    RtcTestHooks::setDeviceStartWaitMs(0);
    RtcDeviceList::devices(agora::rtc::AUDIO_RECORDING_DEVICE);
    RtcTestHooks::setDeviceStartWaitMs(60000);
    return 0;
}
