#ifndef SCRIPTEDCAMERA_H
#define SCRIPTEDCAMERA_H

#include "platform/rtc/rtcdeviceentry.h"

#include <QByteArray>

#include <memory>

// A camera a test lists (DeviceScript::added, RtcDeviceList::setDevices) as
// a GStreamer device of its own, opened as the device monitor's cameras
// are: a live moving picture whose pictures the test holds back while it
// runs. It can take its time for the first picture after each opening (a
// camera slow to wake), or stall: give no picture and tell of no error (a
// USB camera that hangs, a driver that stalls) until the stall ends, also
// when it is opened again meanwhile.
class ScriptedCamera
{
public:
    // Starts GStreamer for the process (if no engine did yet).
    ScriptedCamera(const QByteArray &id, const QByteArray &name);

    // The entry to list.
    RtcDevice device() const;

    // From the next opening on: its first picture comes this long after
    // its pictures begin.
    void setFirstPictureDelayMs(qint64 ms);
    void setStalled(bool stalled);
    // How often it was opened so far.
    int openings() const;

    struct Control;

private:
    std::shared_ptr<Control> m_control;
    RtcDevice m_device;
};

#endif // SCRIPTEDCAMERA_H
