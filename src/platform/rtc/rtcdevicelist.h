#ifndef RTCDEVICELIST_H
#define RTCDEVICELIST_H

#include "rtcdeviceentry.h"
#include "rtcdeviceprovider.h"

#include <QAudioDeviceInfo>
#include <QByteArray>
#include <QList>

#include <memory>

typedef struct _GstElement GstElement;

// A device that came (MEDIA_DEVICE_STATE_ACTIVE) or went
// (MEDIA_DEVICE_STATE_UNPLUGGED), or one that became or stopped being the
// system's default one (kDefaultMoved: the engine follows it where nothing
// was chosen; no device came or went, so the program is not told). The
// device monitor's first answer, come after a caller went on without it,
// is told for each kind with no id (kListAnswered): what the lists made
// meanwhile lacked is judged on it.
struct RtcDeviceChange
{
    static const int kDefaultMoved = -1;
    static const int kListAnswered = -2;

    int kind;
    QByteArray id;
    int state;
};

// The devices of the process, by kind (MEDIA_DEVICE_TYPE): the machine's
// own, as the device provider (GStreamer's device monitor) lists them, and,
// only where LESSONRY_SYNTHETIC_DEVICES=1 asks for them (the tests, the
// walks, the benchmarks, run.sh --lesson), one synthetic device of each
// kind after them. A machine without devices has empty lists. Tests
// replace a kind's list, plug or unplug devices, or hand in a provider of
// their own. Thread-safe.
//
// What a provider reports is bounded before it is listed: at most
// kMaxDevicesPerKind devices a kind; an id of more than
// MAX_DEVICE_ID_LENGTH - 1 bytes is dropped (cut, it would name another
// device); a longer name is cut at a character, control characters in it
// become blanks, and a device without a name gets one.
namespace RtcDeviceList {

extern const char kSyntheticCameraId[];
extern const char kSyntheticMicrophoneId[];
extern const char kSyntheticSpeakerId[];
// The setting (an environment variable) that lists the synthetic devices.
extern const char kSyntheticDevicesVariable[];
const int kMaxDevicesPerKind = 256;

// The machine's devices wait for the provider's first answer: at most this
// long, and only until one caller gave up on it (a sound server that never
// answers must not hold every caller for good); devices it lists later are
// reported as plugged in. The exit waits as long for a start in flight,
// once the provider has loaded what it needs (that is waited for whole),
// and then ends the process around it.
const int kStartWaitMs = 5000;

QList<RtcDevice> devices(int kind);
// Whether the kind's list is the provider's answer, not one made without
// it because it was slow to come (see kStartWaitMs).
bool answered(int kind);
bool contains(int kind, const QByteArray &id);
// Whether the id is listed, asked without waiting for the provider's first
// answer: Unknown for one not listed while that answer has not come.
enum class Listing { Listed, NotListed, Unknown };
Listing listingNow(int kind, const QByteArray &id);
// The name of a listed device; empty when it is not listed.
QByteArray nameOf(int kind, const QByteArray &id);
// The listed device of that id; false when none.
bool find(int kind, const QByteArray &id, RtcDevice *device);
bool isSynthetic(const QByteArray &id);

// A new element (floating reference) that opens the listed device of that
// id: the device monitor's own element for it, or one made from the
// entry's factory and properties (a sound device listed without them is
// a PulseAudio device of that name); null when the id is not listed or the
// element cannot be made. For the media engine: this is how a device
// chosen by its id is opened.
GstElement *createElement(int kind, const QByteArray &id, const char *name = nullptr);
// As createElement, taken to READY (the sound system, or the device,
// answered) and owned by the caller (not floating); null otherwise.
GstElement *openElement(int kind, const QByteArray &id, const char *name = nullptr);

// The sound server's name of a listed PulseAudio device (what its
// element's device property names); empty for any other device.
QByteArray soundServerName(int kind, const QByteArray &id);
// The id of the listed PulseAudio device of that sound server's name;
// empty where none is listed.
QByteArray deviceOfSoundServerName(int kind, const QByteArray &name);

// The machine's sound device of that id for Qt Multimedia; null for a
// synthetic, unknown or unplugged device.
QAudioDeviceInfo machineAudioDevice(QAudio::Mode mode, const QByteArray &id);

// Starts watching the machine's devices (in the background, if not yet)
// and from then on hands the devices that came and went to listener, on
// the provider's thread. One listener for the process; from the exit on
// it hears nothing, and no call of it is under way once the statics made
// before it first watched are destroyed.
using ChangeListener = void (*)(const QList<RtcDeviceChange> &changes);
void watch(ChangeListener listener);

// For tests: the provider from now on (null: GStreamer's monitor again).
// The machine's devices are read from it anew, started at once when
// watched; no change is reported for the swap itself.
void setProvider(std::unique_ptr<RtcDeviceProvider> provider);
// How long devices() (and the exit) waits for the provider's first answer.
void setStartWaitMs(int ms);

// For tests: the kind lists exactly these devices from now on.
void setDevices(int kind, const QList<RtcDevice> &devices);
// Adds a device at the end (replacing one with the same id).
void plug(int kind, const RtcDevice &device);
// False when no device of that id was listed.
bool unplug(int kind, const QByteArray &id);
// Back to the machine's devices (and the synthetic ones where asked for).
void reset();

} // namespace RtcDeviceList

#endif // RTCDEVICELIST_H
