/*
 * Stands in for the device monitor with a DeviceScript the test keeps: start() stores the
 * provider's listener in the script and answers its initial devices, send() passes later bursts to
 * that listener, and stop() clears it, with the script's mutex guarding the listener.
 */
#include "scripteddeviceprovider.h"

#include "platform/rtc/rtcdevice.h"

#include <QMutexLocker>
#include <QSemaphore>

#include <thread>

bool DeviceScript::send(const QList<RtcDeviceEvent> &events)
{
    // The listener is copied under the lock and called outside it, so a stop() during the call
    // does not wait for the burst to finish.
    RtcDeviceProvider::Listener to;
    {
        QMutexLocker lock(&mutex);
        to = listener;
    }
    if (!to)
        return false;
    // Joined at once: the burst comes from a thread other than the test's, yet send() returns only
    // after the listener has returned.
    std::thread reader([to, events] { to(events); });
    reader.join();
    return true;
}

RtcDeviceEvent DeviceScript::added(int kind, const RtcDevice &device)
{
    return { RtcDeviceEvent::Added, kind, device };
}

RtcDeviceEvent DeviceScript::removed(int kind, const QByteArray &id)
{
    return { RtcDeviceEvent::Removed, kind, RtcDevice { id, {}, {}, {} } };
}

QList<RtcDeviceEvent> DeviceScript::homeMachine()
{
    const int speakers = agora::rtc::AUDIO_PLAYOUT_DEVICE;
    return {
        added(speakers, { "pulsesink:speakers", "Speakers", "pulsesink", { { "device", "speakers" } } }),
        added(speakers, { "pulsesink:headset", "Headset", "pulsesink", { { "device", "headset" } } }),
        added(agora::rtc::AUDIO_RECORDING_DEVICE, { "pulsesrc:mic", "Built-in Mic", "pulsesrc", { { "device", "mic" } } }),
        added(agora::rtc::VIDEO_CAPTURE_DEVICE, { "v4l2src:/dev/video0", "Webcam", "v4l2src", { { "device", "/dev/video0" } } }),
    };
}

ScriptedDeviceProvider::ScriptedDeviceProvider(std::shared_ptr<DeviceScript> script)
    : m_script(std::move(script))
{
}

QList<RtcDeviceEvent> ScriptedDeviceProvider::start(const Listener &listener)
{
    // Each start() takes one permit of the gate, before taking the lock, so send() and stop() are
    // not held up while it waits.
    if (m_script->gate)
        m_script->gate->acquire();
    QMutexLocker lock(&m_script->mutex);
    m_script->listener = listener;
    return m_script->initial;
}

void ScriptedDeviceProvider::stop()
{
    QMutexLocker lock(&m_script->mutex);
    m_script->listener = nullptr;
}
