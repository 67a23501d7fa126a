#ifndef ENGINEDEVICE_H
#define ENGINEDEVICE_H

#include "platform/rtc/rtcdevice.h"
#include "platform/rtc/rtcengine.h"

#include <QByteArray>

// The device of a kind (MEDIA_DEVICE_TYPE) the engine uses, as its device
// managers answer: the chosen one, else the system's default (or the
// speaker the class was left on, the sound server moving it off the
// chosen one again and again).
inline QByteArray engineDevice(agora::rtc::IRtcEngine *engine, int kind)
{
    void *inter = nullptr;
    char id[agora::rtc::MAX_DEVICE_ID_LENGTH] = {};
    if (kind == agora::rtc::VIDEO_CAPTURE_DEVICE) {
        engine->queryInterface(agora::rtc::AGORA_IID_VIDEO_DEVICE_MANAGER, &inter);
        agora::util::AutoPtr<agora::rtc::IVideoDeviceManager> manager(static_cast<agora::rtc::IVideoDeviceManager *>(inter));
        if (manager.get())
            manager->getDevice(id);
    } else {
        engine->queryInterface(agora::rtc::AGORA_IID_AUDIO_DEVICE_MANAGER, &inter);
        agora::util::AutoPtr<agora::rtc::IAudioDeviceManager> manager(static_cast<agora::rtc::IAudioDeviceManager *>(inter));
        if (manager.get() && kind == agora::rtc::AUDIO_PLAYOUT_DEVICE)
            manager->getPlaybackDevice(id);
        else if (manager.get())
            manager->getRecordingDevice(id);
    }
    return QByteArray(id);
}

#endif // ENGINEDEVICE_H
