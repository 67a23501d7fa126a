#ifndef RTCDEVICEENTRY_H
#define RTCDEVICEENTRY_H

#include <QByteArray>
#include <QList>
#include <QPair>

#include <memory>

typedef struct _GstDevice GstDevice;

// One device as the engine lists it, and how to open exactly that device.
//
// The id is unique within its kind and stays the same while the device is
// there (and when it comes back): "<element>:<value of its device
// property>" for the machine's devices, e.g. "pulsesrc:alsa_input.usb-0d8c.mono",
// "pulsesink:alsa_output.pci-0000_00_1f.3.analog-stereo",
// "v4l2src:/dev/video0"; the synthetic devices have ids of their own
// (RtcDeviceList::kSynthetic...Id).
//
// A device the device monitor listed is opened through the monitor's own
// device object (source), which knows how to open it whatever the sound
// system (PulseAudio, ALSA, PipeWire). Otherwise element and properties
// open it: make the element of that factory and set the properties in
// order with gst_util_set_object_arg (values are texts as it takes them).
// RtcDeviceList::createElement does either. For pulsesrc, pulsesink and
// v4l2src the one property is "device".
struct RtcDevice
{
    QByteArray id;
    QByteArray name; // what the user sees
    QByteArray element; // GStreamer element factory
    QList<QPair<QByteArray, QByteArray>> properties;
    std::shared_ptr<GstDevice> source {}; // not part of what the entry says
    // The system's default device of its kind (the sound server's default
    // source or sink); taken where the user chose none.
    bool isDefault = false;
};

#endif // RTCDEVICEENTRY_H
