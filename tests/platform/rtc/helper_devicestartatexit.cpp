// A program that ends while the device provider is still starting, or as
// it reports: the exit waits for a start in flight (as long as a caller
// would) and stops the provider, instead of ending the process around a
// thread that is still loading the system's device plugins; a start that
// never ends is left after that wait; and no report reaches a listener
// whose owner's statics are gone. Exits 0. The first argument says how:
//
//   in-flight            the start takes 300 ms; prints "stopped" when the
//                        provider is stopped
//   never-answers        the start never ends (the exit gives up after 300 ms)
//   answered-at-exit     the start ends as the listener's owner goes
//   plugged-at-exit      a device comes as the listener's owner goes
//   reporting-at-exit    the exit begins while the listener is told of a
//                        device (a call of 200 ms; the exit waits up to
//                        kStartWaitMs for it)
//   loading-at-exit      GStreamer's own device monitor, whose start is still
//                        loading GStreamer as the exit begins (1 s more);
//                        prints "loaded" once it has
//   machine              GStreamer's own device monitor, on the sound server
//                        of PULSE_SERVER (a hung one: the exit gives up after
//                        300 ms)
//
// A report that reaches the listener after its owner went, or is still
// under way as it goes, prints "told after its owner went".

#include "platform/rtc/rtcdevice.h"
#include "platform/rtc/rtcdevicelist.h"
#include "platform/rtc/rtctesthooks.h"
#include "scripteddeviceprovider.h"

#include <QSemaphore>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

const int kKind = agora::rtc::AUDIO_RECORDING_DEVICE;
// How long the exit waits for a start that does not end.
const int kExitWaitMs = 300;

// Starts as slowly as a sound server loading its plugins.
class SlowProvider : public ScriptedDeviceProvider
{
public:
    using ScriptedDeviceProvider::ScriptedDeviceProvider;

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

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

std::atomic<bool> g_ownerAlive { false };
// Released as a slow report begins, and as it ends.
QSemaphore *g_reportBegun = nullptr;
QSemaphore *g_reportEnded = nullptr;

void listen(const QList<RtcDeviceChange> &)
{
    if (g_reportBegun) {
        g_reportBegun->release();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (!g_ownerAlive)
        say("told after its owner went");
    if (g_reportEnded)
        g_reportEnded->release();
}

// What the listener's owner made before it watched (an engine list): a
// static, destroyed at the exit as such; as it goes, something happens.
struct Owner
{
    explicit Owner(std::function<void()> onExit)
        : m_onExit(std::move(onExit))
    {
        g_ownerAlive = true;
    }
    ~Owner()
    {
        g_ownerAlive = false;
        m_onExit();
    }
    std::function<void()> m_onExit;
};

} // namespace

int main(int argc, char *argv[])
{
    const char *how = argc > 1 ? argv[1] : "in-flight";
    // Never destroyed: a start left waiting for it at the exit still does.
    static QSemaphore &gate = *new QSemaphore;
    auto script = std::make_shared<DeviceScript>();
    script->initial = { DeviceScript::added(kKind, { "pulsesrc:mic", "Mic", "pulsesrc", {} }) };
    if (!std::strcmp(how, "in-flight")) {
        RtcTestHooks::useDeviceProvider(std::make_unique<SlowProvider>(script));
    } else if (!std::strcmp(how, "machine")) {
        RtcTestHooks::useDeviceProvider(nullptr);
    } else if (!std::strcmp(how, "loading-at-exit")) {
        static QSemaphore &exiting = *new QSemaphore;
        RtcTestHooks::setGstreamerStartHook([] {
            // As slow as a busy machine's plugin registry, from the exit on.
            exiting.acquire();
            std::this_thread::sleep_for(std::chrono::seconds(1));
            say("loaded");
        });
        RtcTestHooks::useDeviceProvider(nullptr);
        RtcTestHooks::setDeviceStartWaitMs(0);
        RtcDeviceList::devices(kKind);
        RtcTestHooks::setDeviceStartWaitMs(kExitWaitMs);
        say("exiting");
        exiting.release();
        return 0;
    } else {
        if (std::strcmp(how, "plugged-at-exit") != 0 && std::strcmp(how, "reporting-at-exit") != 0)
            script->gate = &gate;
        RtcTestHooks::useDeviceProvider(std::make_unique<ScriptedDeviceProvider>(script));
    }
    // The first list starts the provider and gives up on it at once, as a
    // caller on a busy machine may.
    RtcTestHooks::setDeviceStartWaitMs(0);
    RtcDeviceList::devices(kKind);
    if (!std::strcmp(how, "in-flight")) {
        // The exit then may wait for it as long as it takes.
        RtcTestHooks::setDeviceStartWaitMs(60000);
        return 0;
    }
    RtcTestHooks::setDeviceStartWaitMs(kExitWaitMs);
    if (!std::strcmp(how, "answered-at-exit")) {
        static Owner owner([] { gate.release(); });
        RtcDeviceList::watch(&listen);
    } else if (!std::strcmp(how, "plugged-at-exit")) {
        while (!RtcDeviceList::answered(kKind))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        static Owner owner([script] {
            script->send({ DeviceScript::added(kKind, { "pulsesrc:headset", "Headset", "pulsesrc", {} }) });
        });
        RtcDeviceList::watch(&listen);
    } else if (!std::strcmp(how, "reporting-at-exit")) {
        while (!RtcDeviceList::answered(kKind))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The owner's teardown outlasts a report still under way, so the
        // report sees it gone.
        static Owner owner([] { g_reportEnded->tryAcquire(1, 5000); });
        RtcDeviceList::watch(&listen);
        // The report ends the wait, however busy the machine.
        RtcTestHooks::setDeviceStartWaitMs(RtcDeviceList::kStartWaitMs);
        g_reportBegun = new QSemaphore;
        g_reportEnded = new QSemaphore;
        std::thread([script] {
            script->send({ DeviceScript::added(kKind, { "pulsesrc:headset", "Headset", "pulsesrc", {} }) });
        }).detach();
        g_reportBegun->acquire();
    }
    say("exiting");
    return 0;
}
