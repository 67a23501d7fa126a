/*
 * Adapts the device list to the engine's device-manager interfaces. Enumerate calls copy a kind's
 * list into a DeviceCollection, which the caller frees with release(). Set and get calls pass ids
 * to and from RtcEngineImpl. Ids and names cross the interface in fixed buffers of
 * MAX_DEVICE_ID_LENGTH bytes, cut to fit and always terminated. Each manager keeps the engine
 * pointer but never frees it.
 */
#include "rtcdevicemanagers.h"

#include "rtcdevicelist.h"
#include "rtcengineimpl.h"

#include <cstring>

using namespace agora::rtc;

namespace {

void copyText(char *buffer, const QByteArray &text)
{
    // One byte is kept for the terminator: a text of MAX_DEVICE_ID_LENGTH bytes or more becomes
    // MAX_DEVICE_ID_LENGTH - 1 bytes plus '\0'. The cut counts bytes, not characters, but the
    // list's own ids and names are already fitted to that bound.
    const int length = qMin(text.size(), int(MAX_DEVICE_ID_LENGTH) - 1);
    std::memcpy(buffer, text.constData(), size_t(length));
    buffer[length] = '\0';
}

QByteArray idText(const char *deviceId)
{
    if (!deviceId)
        return QByteArray();
    // qstrnlen stops at MAX_DEVICE_ID_LENGTH, so a buffer without a terminator is read no further
    // than its declared size. A null pointer gives an empty id, which is passed on as it is.
    return QByteArray(deviceId, int(qstrnlen(deviceId, MAX_DEVICE_ID_LENGTH)));
}

class DeviceCollection : public IDeviceCollection
{
public:
    // The list is copied once, so indexes stay stable while the caller walks the collection, even
    // if devices come and go meanwhile.
    explicit DeviceCollection(const QList<RtcDevice> &devices) : m_devices(devices) {}

    int getCount() override { return m_devices.size(); }
    int getDevice(int index, char deviceName[MAX_DEVICE_ID_LENGTH], char deviceId[MAX_DEVICE_ID_LENGTH]) override
    {
        // Out-of-range indexes and null buffers are refused before anything is written.
        if (index < 0 || index >= m_devices.size() || !deviceName || !deviceId)
            return -ERR_INVALID_ARGUMENT;
        copyText(deviceName, m_devices.at(index).name);
        copyText(deviceId, m_devices.at(index).id);
        return 0;
    }
    // The collection deletes itself, so the caller must not touch it after release().
    void release() override { delete this; }

private:
    const QList<RtcDevice> m_devices;
};

// The kind's devices; none (no collection) while the list is one made
// without the device monitor's answer, which would call devices that are
// there missing. The answer, when it comes, is told as devices plugged in.
DeviceCollection *listed(int kind)
{
    // devices() comes first: it starts the device monitor and waits up to kStartWaitMs for it.
    // Only then does answered() tell whether that wait ended with the monitor's answer. Asked
    // first, answered() would be false before any start had begun.
    const QList<RtcDevice> devices = RtcDeviceList::devices(kind);
    if (!RtcDeviceList::answered(kind))
        return nullptr;
    return new DeviceCollection(devices);
}

class AudioDeviceManager : public IAudioDeviceManager
{
public:
    explicit AudioDeviceManager(RtcEngineImpl *engine) : m_engine(engine) {}

    IAudioDeviceCollection *enumeratePlaybackDevices() override
    {
        return listed(AUDIO_PLAYOUT_DEVICE);
    }
    IAudioDeviceCollection *enumerateRecordingDevices() override
    {
        return listed(AUDIO_RECORDING_DEVICE);
    }
    int setPlaybackDevice(const char deviceId[MAX_DEVICE_ID_LENGTH]) override
    {
        return m_engine->setCurrentDevice(AUDIO_PLAYOUT_DEVICE, idText(deviceId));
    }
    int getPlaybackDevice(char deviceId[MAX_DEVICE_ID_LENGTH]) override
    {
        if (!deviceId)
            return -ERR_INVALID_ARGUMENT;
        // Unlike the other getters, this one reports deviceInUse rather than currentDevice.
        copyText(deviceId, m_engine->deviceInUse(AUDIO_PLAYOUT_DEVICE));
        return 0;
    }
    int setRecordingDevice(const char deviceId[MAX_DEVICE_ID_LENGTH]) override
    {
        return m_engine->setCurrentDevice(AUDIO_RECORDING_DEVICE, idText(deviceId));
    }
    int getRecordingDevice(char deviceId[MAX_DEVICE_ID_LENGTH]) override
    {
        return current(AUDIO_RECORDING_DEVICE, deviceId);
    }
    int startPlaybackDeviceTest(const char *testAudioFilePath) override
    {
        // A null path is passed on as an empty string.
        return m_engine->startPlaybackTest(QString::fromUtf8(testAudioFilePath ? testAudioFilePath : ""));
    }
    int stopPlaybackDeviceTest() override { return m_engine->stopPlaybackTest(); }
    int startRecordingDeviceTest(int indicationInterval) override
    {
        return m_engine->setRecordingTest(indicationInterval);
    }
    // Stopping the recording test means calling setRecordingTest with an interval of 0.
    int stopRecordingDeviceTest() override { return m_engine->setRecordingTest(0); }
    void release() override { delete this; }

private:
    int current(int kind, char *deviceId)
    {
        if (!deviceId)
            return -ERR_INVALID_ARGUMENT;
        copyText(deviceId, m_engine->currentDevice(kind));
        return 0;
    }

    RtcEngineImpl *m_engine;
};

class VideoDeviceManager : public IVideoDeviceManager
{
public:
    explicit VideoDeviceManager(RtcEngineImpl *engine) : m_engine(engine) {}

    IVideoDeviceCollection *enumerateVideoDevices() override
    {
        return listed(VIDEO_CAPTURE_DEVICE);
    }
    int startDeviceTest(view_t hwnd) override { return m_engine->setCameraTestView(hwnd, true); }
    int stopDeviceTest() override { return m_engine->setCameraTestView(nullptr, false); }
    int setDevice(const char deviceId[MAX_DEVICE_ID_LENGTH]) override
    {
        return m_engine->setCurrentDevice(VIDEO_CAPTURE_DEVICE, idText(deviceId));
    }
    int getDevice(char deviceId[MAX_DEVICE_ID_LENGTH]) override
    {
        if (!deviceId)
            return -ERR_INVALID_ARGUMENT;
        copyText(deviceId, m_engine->currentDevice(VIDEO_CAPTURE_DEVICE));
        return 0;
    }
    void release() override { delete this; }

private:
    RtcEngineImpl *m_engine;
};

} // namespace

// The caller frees the manager with release(), and the engine must outlive it.
IAudioDeviceManager *createAudioDeviceManager(RtcEngineImpl *engine)
{
    return new AudioDeviceManager(engine);
}

IVideoDeviceManager *createVideoDeviceManager(RtcEngineImpl *engine)
{
    return new VideoDeviceManager(engine);
}
