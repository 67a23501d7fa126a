#ifndef RTCGSTDEVICEPROVIDER_H
#define RTCGSTDEVICEPROVIDER_H

#include "rtcdeviceprovider.h"

#include <QHash>
#include <QPair>

#include <memory>
#include <thread>

class RtcDeviceProviderRestart;
class RtcPulseDefaults;

typedef struct _GstBus GstBus;
typedef struct _GstDevice GstDevice;
typedef struct _GstDeviceProvider GstDeviceProvider;
typedef struct _GstDeviceMonitor GstDeviceMonitor;

// The machine's microphones, speakers and cameras from GStreamer's device
// monitor ("Audio/Source", "Audio/Sink", "Video/Source"): the sound
// system's sources (never a sink's monitor) and sinks and the cameras,
// whether or not they have a node under /dev; each opens through the
// monitor's own device object. The monitor's messages are
// read on a thread of this provider's; a plugged device makes several in a
// row (a headset's speaker, then its microphone), so they are handed on
// together once none has come for settleMs. The monitor does not tell when
// the sound server's default source or sink changes: that comes from
// PulseAudio itself (RtcPulseDefaults), as the devices told anew. Nor does
// GStreamer's PulseAudio provider follow a sound server that restarts, or
// one that starts after it: as the watcher connects to a server anew (or
// to one that provider could not reach), the provider is started again and
// its devices listed from that server (those the old one had and the new
// one lacks are removed).
class RtcGstDeviceProvider : public RtcDeviceProvider
{
public:
    static const int kDefaultSettleMs = 1000;
    // How long stop() waits for the sound server's watcher to stop, and for
    // a restart of the PulseAudio provider under way (a sound server that
    // does not answer); past it what waits is left to the process's end.
    static const int kStopWaitMs = 5000;

    explicit RtcGstDeviceProvider(int settleMs = kDefaultSettleMs);
    ~RtcGstDeviceProvider() override;

    void load() override;
    QList<RtcDeviceEvent> start(const Listener &listener) override;
    void stop() override;

    // The entry of a device as the lists show it; false for a device of
    // no kind we list or one no element can open.
    static bool describe(GstDevice *device, int *kind, RtcDevice *entry);

private:
    void readMessages();
    // The event a monitor message stands for; false for none.
    bool eventsOf(void *message, QList<RtcDeviceEvent> *events);

    const int m_settleMs;
    Listener m_listener;
    GstDeviceMonitor *m_monitor = nullptr;
    GstBus *m_bus = nullptr;
    std::thread m_reader;
    // The sound server's own default marks, from the watcher's latest
    // word; false for a device of another sound system.
    bool markDefault(int kind, RtcDevice *entry) const;
    // The events of a change of the sound server's defaults.
    void defaultsChanged(void *structure, QList<RtcDeviceEvent> *events);
    // The watcher connected to a sound server (again: after losing one).
    void serverConnected(bool again);
    // The PulseAudio provider's restart ended: the events of its devices
    // against those listed before.
    void relisted(bool started, QList<RtcDeviceEvent> *events);

    // What each device object was listed as, for its removal, and whether
    // as the default one (the reader thread's own once it runs).
    QHash<GstDevice *, QPair<int, QByteArray>> m_listed;
    QHash<GstDevice *, bool> m_listedDefault;
    // GStreamer marks the defaults only when it lists a device.
    std::unique_ptr<RtcPulseDefaults> m_defaults;
    bool m_defaultsKnown = false;
    // Whether the default source and sink last told are listed (as far as
    // they can be).
    bool m_defaultSourceListed = true;
    bool m_defaultSinkListed = true;
    QByteArray m_defaultSource;
    QByteArray m_defaultSink;
    // GStreamer's PulseAudio provider where the monitor has it, whether
    // the monitor started it (it could not without a server), and its
    // restart under way (another asked for once it ends).
    GstDeviceProvider *m_pulse = nullptr;
    bool m_pulseByMonitor = false;
    std::unique_ptr<RtcDeviceProviderRestart> m_restart;
    bool m_restartAgain = false;
};

#endif // RTCGSTDEVICEPROVIDER_H
