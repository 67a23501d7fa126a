#include "rtcgstdeviceprovider.h"

#include "rtcdevice.h"
#include "rtcdeviceproviderrestart.h"
#include "rtcgstpipeline.h"
#include "rtcpulsedefaults.h"

#include <QByteArray>
#include <QScopeGuard>
#include <QSet>

#include <gst/gst.h>

#include <algorithm>

namespace {

const char kStopMessage[] = "lessonry-device-provider-stop";
// The sound server's default source and sink, as RtcPulseDefaults tells them.
const char kDefaultsMessage[] = "lessonry-device-provider-defaults";
// The watcher connected to a sound server; the PulseAudio provider restarted.
const char kServerMessage[] = "lessonry-device-provider-server";
const char kRelistedMessage[] = "lessonry-device-provider-relisted";
const char kPulseProvider[] = "pulsedeviceprovider";
// A burst is handed on after at most this many settle times, settled or not.
const int kMaxBurstSettles = 5;

struct DeviceClass
{
    const char *classes;
    int kind;
};

const DeviceClass kClasses[] = {
    { "Audio/Source", agora::rtc::AUDIO_RECORDING_DEVICE },
    { "Audio/Sink", agora::rtc::AUDIO_PLAYOUT_DEVICE },
    { "Video/Source", agora::rtc::VIDEO_CAPTURE_DEVICE },
};

// A property's value as a text gst_util_set_object_arg takes back. Only
// plain values (texts, numbers, truth values, enumerations, flags) name a
// device; objects, structures and the like are left out.
QByteArray valueText(const GValue *value, bool *ok)
{
    *ok = false;
    if (G_VALUE_HOLDS_STRING(value)) {
        *ok = true;
        return QByteArray(g_value_get_string(value));
    }
    const GType fundamental = G_TYPE_FUNDAMENTAL(G_VALUE_TYPE(value));
    if (fundamental == G_TYPE_BOXED || fundamental == G_TYPE_OBJECT || fundamental == G_TYPE_POINTER
        || fundamental == G_TYPE_PARAM || fundamental == G_TYPE_INTERFACE || fundamental == G_TYPE_VARIANT)
        return QByteArray();
    gchar *text = gst_value_serialize(value);
    *ok = text != nullptr;
    const QByteArray result(text);
    g_free(text);
    return result;
}

bool readProperty(GObject *object, GParamSpec *property, QByteArray *text)
{
    GValue value = G_VALUE_INIT;
    g_value_init(&value, property->value_type);
    g_object_get_property(object, property->name, &value);
    bool ok = false;
    *text = valueText(&value, &ok);
    g_value_unset(&value);
    return ok;
}

// What the device's element has set apart from a plain element of its
// factory: that is what opens this device.
QList<QPair<QByteArray, QByteArray>> settingsOf(GstElement *element)
{
    QList<QPair<QByteArray, QByteArray>> settings;
    GstElementFactory *factory = gst_element_get_factory(element);
    GstElement *plain = factory ? gst_element_factory_create(factory, nullptr) : nullptr;
    if (!plain)
        return settings;
    gst_object_ref_sink(plain);
    guint count = 0;
    GParamSpec **properties = g_object_class_list_properties(G_OBJECT_GET_CLASS(element), &count);
    for (guint i = 0; i < count; ++i) {
        GParamSpec *property = properties[i];
        const GParamFlags needed = GParamFlags(G_PARAM_READABLE | G_PARAM_WRITABLE);
        if ((property->flags & needed) != needed || (property->flags & G_PARAM_CONSTRUCT_ONLY)
            || g_str_equal(property->name, "name") || g_str_equal(property->name, "parent"))
            continue;
        QByteArray mine;
        QByteArray theirs;
        if (readProperty(G_OBJECT(element), property, &mine) && readProperty(G_OBJECT(plain), property, &theirs)
            && mine != theirs)
            settings.append({ QByteArray(property->name), mine });
    }
    g_free(properties);
    gst_object_unref(plain);
    return settings;
}

// A sink's monitor is what the speaker plays, not a microphone: taken as
// one, the class would hear itself.
bool isMonitor(GstDevice *device, const QList<QPair<QByteArray, QByteArray>> &settings)
{
    bool monitor = false;
    if (GstStructure *properties = gst_device_get_properties(device)) {
        const gchar *deviceClass = gst_structure_get_string(properties, "device.class");
        monitor = deviceClass && g_str_equal(deviceClass, "monitor");
        gst_structure_free(properties);
    }
    for (const auto &setting : settings) {
        if (setting.first == "device" && setting.second.endsWith(".monitor"))
            monitor = true;
    }
    return monitor;
}

} // namespace

RtcGstDeviceProvider::RtcGstDeviceProvider(int settleMs)
    : m_settleMs(settleMs)
{
}

RtcGstDeviceProvider::~RtcGstDeviceProvider()
{
    stop();
}

bool RtcGstDeviceProvider::describe(GstDevice *device, int *kind, RtcDevice *entry)
{
    int found = -1;
    for (const DeviceClass &deviceClass : kClasses) {
        if (gst_device_has_classes(device, deviceClass.classes)) {
            found = deviceClass.kind;
            break;
        }
    }
    if (found < 0)
        return false;
    GstElement *element = gst_device_create_element(device, nullptr);
    if (!element)
        return false;
    gst_object_ref_sink(element);
    GstElementFactory *factory = gst_element_get_factory(element);
    RtcDevice result;
    result.element = factory ? QByteArray(GST_OBJECT_NAME(factory)) : QByteArray();
    result.properties = settingsOf(element);
    gst_object_unref(element);
    if (result.element.isEmpty())
        return false;
    if (found == agora::rtc::AUDIO_RECORDING_DEVICE && isMonitor(device, result.properties))
        return false;
    result.source = std::shared_ptr<GstDevice>(GST_DEVICE(gst_object_ref(device)), [](GstDevice *d) { gst_object_unref(d); });
    if (GstStructure *properties = gst_device_get_properties(device)) {
        gboolean isDefault = FALSE;
        result.isDefault = gst_structure_get_boolean(properties, "is-default", &isDefault) && isDefault;
        gst_structure_free(properties);
    }
    gchar *name = gst_device_get_display_name(device);
    result.name = QByteArray(name);
    g_free(name);
    // The element and what opens it name the device; the sound server's
    // name (or the camera's node) stays when the device comes back.
    QByteArrayList values;
    for (const auto &setting : qAsConst(result.properties))
        values.append(setting.second);
    result.id = result.element + ':' + (values.isEmpty() ? result.name : values.join(';'));
    *kind = found;
    *entry = result;
    return true;
}

void RtcGstDeviceProvider::load()
{
    if (!RtcGstPipeline::start())
        return;
    // The monitor loads the plugins of the ranked device providers of our
    // classes as its filters are added; loaded here, its start only waits
    // for devices.
    GList *factories = gst_device_provider_factory_list_get_device_providers(GstRank(GST_RANK_NONE + 1));
    for (GList *item = factories; item; item = item->next) {
        GstDeviceProviderFactory *factory = GST_DEVICE_PROVIDER_FACTORY(item->data);
        const bool ours = std::any_of(std::begin(kClasses), std::end(kClasses), [factory](const DeviceClass &c) {
            return gst_device_provider_factory_has_classes(factory, c.classes);
        });
        if (!ours)
            continue;
        if (GstPluginFeature *loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory)))
            gst_object_unref(loaded);
    }
    gst_plugin_feature_list_free(factories);
}

QList<RtcDeviceEvent> RtcGstDeviceProvider::start(const Listener &listener)
{
    QList<RtcDeviceEvent> initial;
    if (m_monitor)
        return initial;
    QString why;
    if (!RtcGstPipeline::start(&why)) {
        qWarning("rtc devices: GStreamer cannot start: %s", qUtf8Printable(why));
        return initial;
    }
    m_listener = listener;
    m_monitor = gst_device_monitor_new();
    for (const DeviceClass &deviceClass : kClasses)
        gst_device_monitor_add_filter(m_monitor, deviceClass.classes, nullptr);
    if (!gst_device_monitor_start(m_monitor)) {
        qWarning("rtc devices: GStreamer's device monitor does not start; only the synthetic devices are listed");
        gst_object_unref(m_monitor);
        m_monitor = nullptr;
        return initial;
    }
    GList *devices = gst_device_monitor_get_devices(m_monitor);
    for (GList *item = devices; item; item = item->next) {
        GstDevice *device = GST_DEVICE(item->data);
        RtcDeviceEvent event { RtcDeviceEvent::Added, 0, {} };
        if (!describe(device, &event.kind, &event.device))
            continue;
        initial.append(event);
        m_listed.insert(GST_DEVICE(gst_object_ref(device)), { event.kind, event.device.id });
        m_listedDefault.insert(device, event.device.isDefault);
    }
    g_list_free_full(devices, gst_object_unref);
    gchar **providers = gst_device_monitor_get_providers(m_monitor);
    for (gchar **name = providers; name && *name; ++name) {
        if (g_str_equal(*name, kPulseProvider))
            m_pulse = gst_device_provider_factory_get_by_name(kPulseProvider);
    }
    m_pulseByMonitor = m_pulse && gst_device_provider_is_started(m_pulse);
    g_strfreev(providers);
    m_bus = gst_device_monitor_get_bus(m_monitor);
    m_reader = std::thread([this] { readMessages(); });
    // Its word reaches the reader through the monitor's bus.
    GstBus *bus = m_bus;
    m_defaults = std::make_unique<RtcPulseDefaults>(
        [bus](const QByteArray &source, const QByteArray &sink) {
            GstStructure *body = gst_structure_new(kDefaultsMessage, "source", G_TYPE_STRING, source.constData(),
                                                   "sink", G_TYPE_STRING, sink.constData(), nullptr);
            gst_bus_post(bus, gst_message_new_application(nullptr, body));
        },
        [bus](bool again) {
            GstStructure *body = gst_structure_new(kServerMessage, "again", G_TYPE_BOOLEAN, gboolean(again), nullptr);
            gst_bus_post(bus, gst_message_new_application(nullptr, body));
        });
    return initial;
}

void RtcGstDeviceProvider::stop()
{
    if (!m_monitor)
        return;
    // Posts nothing more once stopped. A watcher whose thread does not
    // come back from PulseAudio is left behind, not waited for.
    if (m_defaults && !m_defaults->stop(kStopWaitMs)) {
        qWarning("rtc devices: the sound server watcher has not stopped within %d ms; it is left to the process's end",
                 kStopWaitMs);
        m_defaults.release();
    }
    m_defaults.reset();
    if (m_reader.joinable()) {
        GstStructure *body = gst_structure_new_empty(kStopMessage);
        gst_bus_post(m_bus, gst_message_new_application(nullptr, body));
        m_reader.join();
    }
    // A restart of the PulseAudio provider under way waits for its server,
    // and so would the monitor's stop: that is waited for, bounded. The
    // monitor stops the provider where it started it (which it must find
    // running, not stopped by a restart that found no server), and no
    // other: one it could not start and we did is ours to stop.
    bool stoppable = !m_restart || m_restart->wait(kStopWaitMs);
    const bool running = stoppable && m_pulse && gst_device_provider_is_started(m_pulse);
    if (stoppable && m_pulseByMonitor && !running) {
        m_restart = std::make_unique<RtcDeviceProviderRestart>(m_pulse, m_bus, kRelistedMessage);
        stoppable = m_restart->wait(kStopWaitMs) && m_restart->started();
    } else if (running && !m_pulseByMonitor) {
        gst_device_provider_stop(m_pulse);
    }
    m_restart.reset();
    m_restartAgain = false;
    if (stoppable) {
        gst_device_monitor_stop(m_monitor);
        gst_object_unref(m_monitor);
    } else {
        qWarning("rtc devices: GStreamer's PulseAudio device provider has not started again within %d ms of the "
                 "stop; the device monitor is left running",
                 kStopWaitMs);
    }
    if (m_pulse)
        gst_object_unref(m_pulse);
    if (m_bus)
        gst_object_unref(m_bus);
    m_pulse = nullptr;
    m_bus = nullptr;
    m_monitor = nullptr;
    for (auto it = m_listed.cbegin(); it != m_listed.cend(); ++it)
        gst_object_unref(it.key());
    m_listed.clear();
    m_listedDefault.clear();
    m_defaultsKnown = false;
    m_defaultSourceListed = true;
    m_defaultSinkListed = true;
}

void RtcGstDeviceProvider::readMessages()
{
    const GstMessageType wanted = GstMessageType(GST_MESSAGE_DEVICE_ADDED | GST_MESSAGE_DEVICE_REMOVED
                                                 | GST_MESSAGE_DEVICE_CHANGED | GST_MESSAGE_APPLICATION);
    QList<RtcDeviceEvent> burst;
    gint64 burstEnd = 0; // a device that keeps coming and going is still reported
    // Sooner (-1: not): a moved default is handed on at once, once the
    // sound server's defaults are listed. Its word and the monitor's come
    // on connections of their own, either first: a device it made its
    // default as it came (a headset's speaker and microphone) may be
    // listed after it.
    gint64 soonEnd = -1;
    for (;;) {
        // Wait for the first message of a burst as long as it takes, for
        // each further one until the burst has settled.
        GstClockTime timeout = GST_CLOCK_TIME_NONE;
        if (!burst.isEmpty()) {
            const bool soon = soonEnd >= 0 && m_defaultSourceListed && m_defaultSinkListed;
            const gint64 left = (soon ? qMin(burstEnd, soonEnd) : burstEnd) - g_get_monotonic_time();
            timeout = qMin<GstClockTime>(GstClockTime(m_settleMs) * GST_MSECOND, GstClockTime(qMax<gint64>(0, left)) * GST_USECOND);
        }
        GstMessage *message = timeout == 0 ? nullptr : gst_bus_timed_pop_filtered(m_bus, timeout, wanted);
        if (!message) {
            m_listener(burst);
            burst.clear();
            continue;
        }
        const bool stopping = GST_MESSAGE_TYPE(message) == GST_MESSAGE_APPLICATION
            && gst_structure_has_name(gst_message_get_structure(message), kStopMessage);
        const bool opens = burst.isEmpty();
        const bool ours = GST_MESSAGE_TYPE(message) == GST_MESSAGE_APPLICATION;
        const bool defaults = ours && gst_structure_has_name(gst_message_get_structure(message), kDefaultsMessage);
        const int before = burst.size();
        if (!stopping && eventsOf(message, &burst)) {
            const gint64 now = g_get_monotonic_time();
            if (opens) {
                burstEnd = now + gint64(kMaxBurstSettles) * m_settleMs * 1000;
                soonEnd = -1;
            }
            const bool defaultAdded = std::any_of(burst.cbegin() + before, burst.cend(), [](const RtcDeviceEvent &event) {
                return event.type == RtcDeviceEvent::Added && event.device.isDefault;
            });
            if (ours && !defaults)
                burstEnd = now; // a server listed anew
            else if (defaults || defaultAdded)
                soonEnd = now;
        }
        gst_message_unref(message);
        if (stopping)
            return;
    }
}

bool RtcGstDeviceProvider::eventsOf(void *data, QList<RtcDeviceEvent> *events)
{
    GstMessage *message = static_cast<GstMessage *>(data);
    GstDevice *device = nullptr;
    GstDevice *before = nullptr;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_DEVICE_ADDED:
        gst_message_parse_device_added(message, &device);
        break;
    case GST_MESSAGE_DEVICE_REMOVED:
        gst_message_parse_device_removed(message, &before);
        break;
    case GST_MESSAGE_DEVICE_CHANGED:
        // The same device told anew (its name, or whether it is the
        // default one): the old object goes, the new one comes.
        gst_message_parse_device_changed(message, &device, &before);
        break;
    case GST_MESSAGE_APPLICATION: {
        const GstStructure *body = gst_message_get_structure(message);
        gboolean flag = FALSE;
        const int count = events->size();
        if (gst_structure_has_name(body, kDefaultsMessage))
            defaultsChanged(const_cast<GstStructure *>(body), events);
        else if (gst_structure_has_name(body, kServerMessage) && gst_structure_get_boolean(body, "again", &flag))
            serverConnected(flag);
        else if (gst_structure_has_name(body, kRelistedMessage) && gst_structure_get_boolean(body, "started", &flag))
            relisted(flag, events);
        return events->size() > count;
    }
    default:
        return false;
    }
    const int count = events->size();
    QByteArray gone;
    if (before) {
        const auto it = m_listed.find(before);
        if (it != m_listed.end()) {
            gone = it->second;
            events->append({ RtcDeviceEvent::Removed, it->first, RtcDevice { gone, {}, {}, {} } });
            m_listedDefault.remove(it.key());
            gst_object_unref(it.key());
            m_listed.erase(it);
        }
        gst_object_unref(before);
    }
    if (device) {
        RtcDeviceEvent event { RtcDeviceEvent::Added, 0, {} };
        if (!m_listed.contains(device) && describe(device, &event.kind, &event.device)) {
            markDefault(event.kind, &event.device);
            // Changed in place: it keeps its place in the list.
            if (!gone.isEmpty() && event.device.id == gone)
                events->removeLast();
            events->append(event);
            m_listed.insert(GST_DEVICE(gst_object_ref(device)), { event.kind, event.device.id });
            m_listedDefault.insert(device, event.device.isDefault);
            if (event.device.isDefault)
                (event.kind == agora::rtc::AUDIO_RECORDING_DEVICE ? m_defaultSourceListed : m_defaultSinkListed) = true;
        }
        gst_object_unref(device);
    }
    return events->size() > count;
}

bool RtcGstDeviceProvider::markDefault(int kind, RtcDevice *entry) const
{
    if (!m_defaultsKnown || (entry->element != "pulsesrc" && entry->element != "pulsesink"))
        return false;
    QByteArray name;
    for (const auto &setting : qAsConst(entry->properties)) {
        if (setting.first == "device")
            name = setting.second;
    }
    const QByteArray &current = kind == agora::rtc::AUDIO_RECORDING_DEVICE ? m_defaultSource : m_defaultSink;
    entry->isDefault = !name.isEmpty() && name == current;
    return true;
}

void RtcGstDeviceProvider::defaultsChanged(void *structure, QList<RtcDeviceEvent> *events)
{
    const GstStructure *body = static_cast<const GstStructure *>(structure);
    const gchar *source = gst_structure_get_string(body, "source");
    const gchar *sink = gst_structure_get_string(body, "sink");
    m_defaultsKnown = true;
    m_defaultSource = QByteArray(source ? source : "");
    m_defaultSink = QByteArray(sink ? sink : "");
    // A sink's monitor is never listed: not waited for.
    m_defaultSourceListed = m_defaultSource.isEmpty() || m_defaultSource.endsWith(".monitor");
    m_defaultSinkListed = m_defaultSink.isEmpty();
    // Each sound device whose mark changed is told anew, as the monitor
    // tells a changed device.
    for (auto it = m_listed.cbegin(); it != m_listed.cend(); ++it) {
        const int kind = it.value().first;
        if (kind != agora::rtc::AUDIO_RECORDING_DEVICE && kind != agora::rtc::AUDIO_PLAYOUT_DEVICE)
            continue;
        RtcDeviceEvent event { RtcDeviceEvent::Added, 0, {} };
        if (!describe(it.key(), &event.kind, &event.device) || !markDefault(event.kind, &event.device))
            continue;
        if (event.device.isDefault)
            (event.kind == agora::rtc::AUDIO_RECORDING_DEVICE ? m_defaultSourceListed : m_defaultSinkListed) = true;
        if (m_listedDefault.value(it.key()) == event.device.isDefault)
            continue;
        m_listedDefault.insert(it.key(), event.device.isDefault);
        events->append(event);
    }
}

void RtcGstDeviceProvider::serverConnected(bool again)
{
    // The provider lists the server it connected to as it started: a
    // server that came later, or anew, is listed by starting it again.
    if (!m_pulse || (!again && gst_device_provider_is_started(m_pulse)))
        return;
    if (m_restart) {
        m_restartAgain = true;
        return;
    }
    m_restart = std::make_unique<RtcDeviceProviderRestart>(m_pulse, m_bus, kRelistedMessage);
}

void RtcGstDeviceProvider::relisted(bool started, QList<RtcDeviceEvent> *events)
{
    m_restart.reset();
    // Another restart asked for meanwhile starts once these devices are
    // read: a provider that is not running would look for them itself,
    // waiting for the server.
    const auto restartAgain = qScopeGuard([this] {
        if (m_restartAgain)
            m_restart = std::make_unique<RtcDeviceProviderRestart>(m_pulse, m_bus, kRelistedMessage);
        m_restartAgain = false;
    });
    // Without a server the devices stay as they were, until it comes.
    if (!started)
        return;
    QSet<QByteArray> ids;
    GList *devices = gst_device_provider_get_devices(m_pulse);
    for (GList *item = devices; item; item = item->next) {
        GstDevice *device = GST_DEVICE(item->data);
        const auto it = m_listed.constFind(device);
        if (it != m_listed.cend()) {
            // Its own message came first.
            ids.insert(it.value().second);
            continue;
        }
        RtcDeviceEvent event { RtcDeviceEvent::Added, 0, {} };
        if (!describe(device, &event.kind, &event.device))
            continue;
        markDefault(event.kind, &event.device);
        ids.insert(event.device.id);
        events->append(event);
        m_listed.insert(GST_DEVICE(gst_object_ref(device)), { event.kind, event.device.id });
        m_listedDefault.insert(device, event.device.isDefault);
    }
    g_list_free_full(devices, gst_object_unref);
    // What the provider listed before belongs to it no more: a device of
    // the old server that the new one lacks is gone.
    for (auto it = m_listed.begin(); it != m_listed.end();) {
        const QByteArray &id = it.value().second;
        GstObject *parent = gst_object_get_parent(GST_OBJECT(it.key()));
        const bool old = parent != GST_OBJECT(m_pulse) && (id.startsWith("pulsesrc:") || id.startsWith("pulsesink:"));
        if (parent)
            gst_object_unref(parent);
        if (!old) {
            ++it;
            continue;
        }
        if (!ids.contains(id))
            events->append({ RtcDeviceEvent::Removed, it.value().first, RtcDevice { id, {}, {}, {} } });
        m_listedDefault.remove(it.key());
        gst_object_unref(it.key());
        it = m_listed.erase(it);
    }
}
