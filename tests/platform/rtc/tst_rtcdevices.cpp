// The engine's device lists and plug/unplug reports: from a provider the
// test scripts, and from GStreamer's device monitor over a private
// PulseAudio server.

#include "pulseaudioserver.h"
#include "scripteddeviceprovider.h"
#include "testutil.h"

#include "platform/rtc/rtcdevice.h"
#include "platform/rtc/rtcdevicelist.h"
#include "platform/rtc/rtcengine.h"
#include "platform/rtc/rtcgstdeviceprovider.h"
#include "platform/rtc/rtctesthooks.h"
#include "testmessages.h"

#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

using namespace agora;

namespace {

const char kAppId[] = "0123456789abcdef0123456789abcdef";
const int kPlayout = rtc::AUDIO_PLAYOUT_DEVICE;
const int kRecording = rtc::AUDIO_RECORDING_DEVICE;
const int kVideo = rtc::VIDEO_CAPTURE_DEVICE;
const int kActive = rtc::MEDIA_DEVICE_STATE_ACTIVE;
const int kUnplugged = rtc::MEDIA_DEVICE_STATE_UNPLUGGED;
// What a provider tells reaches the lists and the handler within this,
// also on a loaded machine (where GStreamer and PulseAudio take seconds).
const int kListedMs = 30000;

// The engine's device-state callbacks, one line each:
// "audio|video <id> <kind> <state>".
class DeviceHandler : public rtc::IRtcEngineEventHandler
{
public:
    void onAudioDeviceStateChanged(const char *id, int kind, int state) override { note("audio", id, kind, state); }
    void onVideoDeviceStateChanged(const char *id, int kind, int state) override { note("video", id, kind, state); }

    QStringList events() const
    {
        QMutexLocker lock(&m_mutex);
        return m_events;
    }

private:
    void note(const char *what, const char *id, int kind, int state)
    {
        QMutexLocker lock(&m_mutex);
        m_events.append(QStringLiteral("%1 %2 %3 %4").arg(QLatin1String(what), QString::fromUtf8(id)).arg(kind).arg(state));
    }

    mutable QMutex m_mutex;
    QStringList m_events;
};

RtcDevice device(const QByteArray &id, const QByteArray &name, const QByteArray &element = "fakesink",
                 const QList<QPair<QByteArray, QByteArray>> &properties = {})
{
    return RtcDevice { id, name, element, properties };
}

// A device the system marks as its default one of the kind.
RtcDevice defaultDevice(const QByteArray &id, const QByteArray &name)
{
    RtcDevice entry = device(id, name);
    entry.isDefault = true;
    return entry;
}

RtcDeviceEvent added(int kind, const RtcDevice &entry)
{
    return DeviceScript::added(kind, entry);
}

RtcDeviceEvent removed(int kind, const QByteArray &id)
{
    return DeviceScript::removed(kind, id);
}

QByteArrayList ids(int kind)
{
    QByteArrayList result;
    for (const RtcDevice &entry : RtcDeviceList::devices(kind))
        result.append(entry.id);
    return result;
}

// "id=name" of each entry of a collection the engine handed out.
QStringList entries(rtc::IDeviceCollection *collection)
{
    util::AutoPtr<rtc::IDeviceCollection> list(collection);
    QStringList result;
    char name[rtc::MAX_DEVICE_ID_LENGTH];
    char id[rtc::MAX_DEVICE_ID_LENGTH];
    for (int i = 0; list && i < list->getCount(); ++i) {
        if (list->getDevice(i, name, id) == 0)
            result.append(QString::fromUtf8(id) + QLatin1Char('=') + QString::fromUtf8(name));
    }
    return result;
}

// The lists as the engine's device managers give them.
QStringList managerList(rtc::IRtcEngine *engine, int kind)
{
    void *inter = nullptr;
    if (kind == kVideo) {
        engine->queryInterface(rtc::AGORA_IID_VIDEO_DEVICE_MANAGER, &inter);
        util::AutoPtr<rtc::IVideoDeviceManager> manager(static_cast<rtc::IVideoDeviceManager *>(inter));
        return entries(manager->enumerateVideoDevices());
    }
    engine->queryInterface(rtc::AGORA_IID_AUDIO_DEVICE_MANAGER, &inter);
    util::AutoPtr<rtc::IAudioDeviceManager> manager(static_cast<rtc::IAudioDeviceManager *>(inter));
    return entries(kind == kPlayout ? manager->enumeratePlaybackDevices() : manager->enumerateRecordingDevices());
}

QByteArray currentDevice(rtc::IRtcEngine *engine, int kind)
{
    void *inter = nullptr;
    char id[rtc::MAX_DEVICE_ID_LENGTH] = {};
    if (kind == kVideo) {
        engine->queryInterface(rtc::AGORA_IID_VIDEO_DEVICE_MANAGER, &inter);
        util::AutoPtr<rtc::IVideoDeviceManager> manager(static_cast<rtc::IVideoDeviceManager *>(inter));
        manager->getDevice(id);
    } else {
        engine->queryInterface(rtc::AGORA_IID_AUDIO_DEVICE_MANAGER, &inter);
        util::AutoPtr<rtc::IAudioDeviceManager> manager(static_cast<rtc::IAudioDeviceManager *>(inter));
        if (kind == kPlayout)
            manager->getPlaybackDevice(id);
        else
            manager->getRecordingDevice(id);
    }
    return QByteArray(id);
}

int setCurrentDevice(rtc::IRtcEngine *engine, int kind, const QByteArray &id)
{
    void *inter = nullptr;
    if (kind == kVideo) {
        engine->queryInterface(rtc::AGORA_IID_VIDEO_DEVICE_MANAGER, &inter);
        util::AutoPtr<rtc::IVideoDeviceManager> manager(static_cast<rtc::IVideoDeviceManager *>(inter));
        return manager->setDevice(id.constData());
    }
    engine->queryInterface(rtc::AGORA_IID_AUDIO_DEVICE_MANAGER, &inter);
    util::AutoPtr<rtc::IAudioDeviceManager> manager(static_cast<rtc::IAudioDeviceManager *>(inter));
    return kind == kPlayout ? manager->setPlaybackDevice(id.constData()) : manager->setRecordingDevice(id.constData());
}

QString stateLine(int kind, const QByteArray &id, int state)
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QLatin1String(kind == kVideo ? "video" : "audio"), QString::fromUtf8(id))
        .arg(kind)
        .arg(state);
}

} // namespace

class TestRtcDevices : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsComeFromTheProvider();
    void syntheticDevicesOnlyWhereAskedFor();
    void deviceOpensAsListed();
    void changesReachTheHandler_data();
    void changesReachTheHandler();
    void onlyRealChangesAreReported();
    void systemDefaultIsTakenWhereNoneIsChosen_data();
    void systemDefaultIsTakenWhereNoneIsChosen();
    void whatTheProviderSaysIsBounded_data();
    void whatTheProviderSaysIsBounded();
    void tooManyDevicesAreCut();
    void slowProviderDoesNotHoldTheCaller();
    void choosingADeviceDoesNotWaitForTheMonitor_data();
    void choosingADeviceDoesNotWaitForTheMonitor();
    void exitEndsWellAroundTheDeviceMonitor_data();
    void exitEndsWellAroundTheDeviceMonitor();
    void pulseAudioDevicesAreListed();
    void pulseAudioPlugAndUnplugAreReported();
    void pulseAudioDefaultsAreTaken();
    void pulseAudioThatRestartsIsFollowed_data();
    void pulseAudioThatRestartsIsFollowed();
    void pulseAudioHeadsetIsFollowedAsItIsListed();
    void pulseAudioDefaultIsNeverNowhere();
    void pulseAudioThatStartsLaterIsListed();

private:
    // An engine on the scripted provider, its handler recording.
    void startEngine();
    void useScriptWith(const RtcDeviceEvent &more);

    std::shared_ptr<DeviceScript> m_script;
    std::unique_ptr<DeviceHandler> m_handler;
    rtc::IRtcEngine *m_engine = nullptr;
};

void TestRtcDevices::init()
{
    m_handler.reset(new DeviceHandler);
    m_script = std::make_shared<DeviceScript>();
    m_script->initial = {
        added(kPlayout, device("pulsesink:speakers", "Speakers", "pulsesink", { { "device", "speakers" } })),
        added(kRecording, device("pulsesrc:mic", "Microphone", "pulsesrc", { { "device", "mic" } })),
        added(kVideo, device("v4l2src:/dev/video0", "Camera", "v4l2src", { { "device", "/dev/video0" } })),
    };
    RtcTestHooks::useDeviceProvider(std::make_unique<ScriptedDeviceProvider>(m_script));
}

void TestRtcDevices::cleanup()
{
    if (m_engine)
        m_engine->release(true);
    m_engine = nullptr;
    RtcTestHooks::resetDevices();
    RtcTestHooks::setDeviceStartWaitMs(RtcDeviceList::kStartWaitMs);
    // Nothing of the machine's own in the next test.
    RtcTestHooks::useDeviceProvider(std::make_unique<ScriptedDeviceProvider>(std::make_shared<DeviceScript>()));
}

// A provider listing init()'s devices and one more. Its script is a new
// one: the running provider's thread may still be reading the old one.
void TestRtcDevices::useScriptWith(const RtcDeviceEvent &more)
{
    auto script = std::make_shared<DeviceScript>();
    script->initial = m_script->initial;
    script->initial.append(more);
    m_script = script;
    RtcTestHooks::useDeviceProvider(std::make_unique<ScriptedDeviceProvider>(m_script));
}

void TestRtcDevices::startEngine()
{
    m_engine = createAgoraRtcEngine();
    QCOMPARE(m_engine->initialize({ m_handler.get(), kAppId }), 0);
    // The provider has answered (or been given up on) once a list is read.
    RtcDeviceList::devices(kPlayout);
}

void TestRtcDevices::listsComeFromTheProvider()
{
    startEngine();
    QCOMPARE(managerList(m_engine, kPlayout),
             QStringList({ "pulsesink:speakers=Speakers", "lessonry-synthetic-speaker=Lessonry Test Speaker" }));
    QCOMPARE(managerList(m_engine, kRecording),
             QStringList({ "pulsesrc:mic=Microphone", "lessonry-synthetic-microphone=Lessonry Test Microphone" }));
    QCOMPARE(managerList(m_engine, kVideo),
             QStringList({ "v4l2src:/dev/video0=Camera", "lessonry-synthetic-camera=Lessonry Test Camera" }));
    // With nothing chosen the first device is in use.
    QCOMPARE(currentDevice(m_engine, kRecording), QByteArray("pulsesrc:mic"));
    QVERIFY(m_handler->events().isEmpty());
}

// The real client lists the machine's devices alone: on a machine without
// devices every list is empty and nothing is in use. The setting that
// lists the synthetic ones is read at each listing.
void TestRtcDevices::syntheticDevicesOnlyWhereAskedFor()
{
    RtcTestHooks::useDeviceProvider(std::make_unique<ScriptedDeviceProvider>(std::make_shared<DeviceScript>()));
    startEngine();
    const QByteArray setting = qgetenv(RtcDeviceList::kSyntheticDevicesVariable);
    const auto restore = qScopeGuard([setting] { qputenv(RtcDeviceList::kSyntheticDevicesVariable, setting); });
    qunsetenv(RtcDeviceList::kSyntheticDevicesVariable);
    for (const int kind : { kPlayout, kRecording, kVideo }) {
        QVERIFY2(managerList(m_engine, kind).isEmpty(), qPrintable(managerList(m_engine, kind).join(' ')));
        QCOMPARE(currentDevice(m_engine, kind), QByteArray());
        QCOMPARE(setCurrentDevice(m_engine, kind, RtcDeviceList::kSyntheticMicrophoneId), -rtc::ERR_INVALID_ARGUMENT);
    }
    qputenv(RtcDeviceList::kSyntheticDevicesVariable, "1");
    QCOMPARE(managerList(m_engine, kRecording), QStringList({ "lessonry-synthetic-microphone=Lessonry Test Microphone" }));
    QCOMPARE(currentDevice(m_engine, kRecording), QByteArray(RtcDeviceList::kSyntheticMicrophoneId));
}

void TestRtcDevices::deviceOpensAsListed()
{
    useScriptWith(added(kRecording, device("audiotestsrc:880", "Tone", "audiotestsrc", { { "freq", "880" }, { "wave", "square" } })));
    RtcDevice entry;
    QVERIFY(RtcDeviceList::find(kRecording, "audiotestsrc:880", &entry));
    QCOMPARE(entry.element, QByteArray("audiotestsrc"));

    GstElement *element = RtcDeviceList::createElement(kRecording, "audiotestsrc:880", "microphone");
    QVERIFY(element);
    gst_object_ref_sink(element);
    gdouble freq = 0;
    g_object_get(element, "freq", &freq, nullptr);
    QCOMPARE(freq, 880.0);
    gchar *name = gst_object_get_name(GST_OBJECT(element));
    QCOMPARE(QByteArray(name), QByteArray("microphone"));
    g_free(name);
    gst_object_unref(element);

    // The synthetic devices open too; an id nobody lists does not.
    GstElement *tone = RtcDeviceList::createElement(kRecording, RtcDeviceList::kSyntheticMicrophoneId);
    QVERIFY(tone);
    gst_object_ref_sink(tone);
    gst_object_unref(tone);
    QVERIFY(!RtcDeviceList::createElement(kRecording, "pulsesrc:gone"));
    QVERIFY(!RtcDeviceList::createElement(kPlayout, "pulsesrc:mic")); // a microphone is not a speaker
}

void TestRtcDevices::changesReachTheHandler_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("what"); // plug, unplug, unplug-current
    QTest::addColumn<QByteArray>("other"); // a second device of the kind

    const QByteArray speaker = "pulsesink:headset";
    const QByteArray microphone = "pulsesrc:headset-mic";
    const QByteArray camera = "v4l2src:/dev/video2";
    QTest::newRow("audio in plugged") << kRecording << "plug" << microphone;
    QTest::newRow("audio in unplugged") << kRecording << "unplug" << microphone;
    QTest::newRow("audio in, the current one unplugged") << kRecording << "unplug-current" << microphone;
    QTest::newRow("audio out plugged") << kPlayout << "plug" << speaker;
    QTest::newRow("audio out unplugged") << kPlayout << "unplug" << speaker;
    QTest::newRow("audio out, the current one unplugged") << kPlayout << "unplug-current" << speaker;
    QTest::newRow("video plugged") << kVideo << "plug" << camera;
    QTest::newRow("video unplugged") << kVideo << "unplug" << camera;
    QTest::newRow("video, the current one unplugged") << kVideo << "unplug-current" << camera;
}

void TestRtcDevices::changesReachTheHandler()
{
    QFETCH(int, kind);
    QFETCH(QString, what);
    QFETCH(QByteArray, other);

    const QByteArray first = RtcDeviceList::devices(kind).first().id;
    const QByteArray synthetic = RtcDeviceList::devices(kind).last().id;
    startEngine();
    if (what == QLatin1String("plug")) {
        QVERIFY(m_script->send({ added(kind, device(other, "Headset")) }));
        QTRY_COMPARE_WITH_TIMEOUT(m_handler->events(), QStringList { stateLine(kind, other, kActive) }, kListedMs);
        QCOMPARE(ids(kind), QByteArrayList({ first, other, synthetic }));
        QVERIFY(managerList(m_engine, kind).contains(QString::fromUtf8(other) + "=Headset"));
        return;
    }
    QVERIFY(m_script->send({ added(kind, device(other, "Headset")) }));
    QTRY_COMPARE_WITH_TIMEOUT(m_handler->events().size(), 1, kListedMs);
    const QByteArray gone = what == QLatin1String("unplug") ? first : other;
    const QByteArray stays = what == QLatin1String("unplug") ? other : first;
    QCOMPARE(setCurrentDevice(m_engine, kind, other), 0);
    QCOMPARE(currentDevice(m_engine, kind), other);

    QVERIFY(m_script->send({ removed(kind, gone) }));
    QTRY_COMPARE_WITH_TIMEOUT(m_handler->events().size(), 2, kListedMs);
    QCOMPARE(m_handler->events().last(), stateLine(kind, gone, kUnplugged));
    QCOMPARE(ids(kind), QByteArrayList({ stays, synthetic }));
    // A device in use that went leaves the first one in use.
    QCOMPARE(currentDevice(m_engine, kind), stays);
    // Nor can it be chosen any more.
    QVERIFY(setCurrentDevice(m_engine, kind, gone) < 0);
}

void TestRtcDevices::systemDefaultIsTakenWhereNoneIsChosen_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("marked"); // the system marks a default one
    QTest::newRow("microphone") << kRecording << true;
    QTest::newRow("speaker") << kPlayout << true;
    // Cameras have no default one: the first listed.
    QTest::newRow("camera") << kVideo << false;
}

// With nothing chosen (or the chosen one gone) the device in use is the
// one the system marks as its default, wherever it is listed; a choice
// wins over it; a new default is followed.
void TestRtcDevices::systemDefaultIsTakenWhereNoneIsChosen()
{
    QFETCH(int, kind);
    QFETCH(bool, marked);
    const QByteArray first = m_script->initial.value(kind == kPlayout ? 0 : kind == kRecording ? 1 : 2).device.id;
    const RtcDevice second = marked ? defaultDevice("second", "Headset") : device("second", "Headset");
    useScriptWith(added(kind, second));
    startEngine();
    QCOMPARE(ids(kind).first(), first);
    QCOMPARE(currentDevice(m_engine, kind), marked ? second.id : first);

    QCOMPARE(setCurrentDevice(m_engine, kind, first), 0);
    QCOMPARE(currentDevice(m_engine, kind), first);
    QCOMPARE(setCurrentDevice(m_engine, kind, second.id), 0);
    if (!marked)
        return;
    // The chosen one goes while the system's default moves to a third.
    QVERIFY(m_script->send({ removed(kind, second.id), added(kind, defaultDevice("third", "Dock")) }));
    QTRY_COMPARE_WITH_TIMEOUT(m_handler->events().size(), 2, kListedMs);
    QCOMPARE(currentDevice(m_engine, kind), QByteArray("third"));
    // The system's default moves back to the first: followed, but no
    // device came or went, so the program is not told (a plug after it is
    // the next thing it hears).
    RtcDevice firstNow;
    QVERIFY(RtcDeviceList::find(kind, first, &firstNow));
    firstNow.isDefault = true;
    QVERIFY(m_script->send({ added(kind, device("third", "Dock")), added(kind, firstNow) }));
    QCOMPARE(currentDevice(m_engine, kind), first);
    QVERIFY(m_script->send({ added(kind, device("fourth", "Webcam")) }));
    QTRY_COMPARE_WITH_TIMEOUT(m_handler->events().size(), 3, kListedMs);
    QCOMPARE(m_handler->events().last(), stateLine(kind, "fourth", kActive));
}

void TestRtcDevices::onlyRealChangesAreReported()
{
    startEngine();
    const RtcDevice speakers = RtcDeviceList::devices(kPlayout).first();
    // Told again unchanged, gone and back in one burst, or never listed:
    // nothing to report.
    QVERIFY(m_script->send({ added(kPlayout, speakers) }));
    QVERIFY(m_script->send({ removed(kPlayout, speakers.id), added(kPlayout, speakers) }));
    QVERIFY(m_script->send({ removed(kRecording, "pulsesrc:never-listed") }));
    QVERIFY(m_script->send({ added(kVideo, device("v4l2src:/dev/video4", "Brief")), removed(kVideo, "v4l2src:/dev/video4") }));
    // A device that changed (here its name) is told as active again.
    RtcDevice renamed = speakers;
    renamed.name = "Speakers (HDMI)";
    QVERIFY(m_script->send({ added(kPlayout, renamed) }));
    QTRY_COMPARE_WITH_TIMEOUT(m_handler->events(), QStringList { stateLine(kPlayout, speakers.id, kActive) }, kListedMs);
    QCOMPARE(RtcDeviceList::nameOf(kPlayout, speakers.id), QByteArray("Speakers (HDMI)"));
    // A kind a test replaced is not reported from the provider.
    RtcTestHooks::setDevices(kVideo, { { "test-camera", "Test Camera" } });
    QVERIFY(m_script->send({ added(kVideo, device("v4l2src:/dev/video6", "Hidden")) }));
    QVERIFY(m_script->send({ added(kRecording, device("pulsesrc:usb", "USB")) }));
    QTRY_COMPARE_WITH_TIMEOUT(m_handler->events().size(), 2, kListedMs);
    QCOMPARE(m_handler->events().last(), stateLine(kRecording, "pulsesrc:usb", kActive));
    QCOMPARE(ids(kVideo), QByteArrayList { "test-camera" });
}

void TestRtcDevices::whatTheProviderSaysIsBounded_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QByteArray>("shownName");

    const QByteArray longest(rtc::MAX_DEVICE_ID_LENGTH - 1, 'i');
    // 300 two-byte characters: cut at 255 of them (510 bytes), not inside one.
    QByteArray wide;
    for (int i = 0; i < 300; ++i)
        wide += "\xc3\xa9";
    QTest::newRow("plain") << QByteArray("pulsesrc:a") << QByteArray("Mic") << true << QByteArray("Mic");
    QTest::newRow("longest id") << longest << QByteArray("Mic") << true << QByteArray("Mic");
    QTest::newRow("id too long") << longest + 'i' << QByteArray("Mic") << false << QByteArray();
    QTest::newRow("empty id") << QByteArray() << QByteArray("Mic") << false << QByteArray();
    QTest::newRow("long name cut at a character") << QByteArray("pulsesrc:b") << wide << true << wide.left(510);
    QTest::newRow("line breaks and controls") << QByteArray("pulsesrc:c") << QByteArray("Mic\nrecord:\x01x\t1")
                                              << true << QByteArray("Mic record: x 1");
    QTest::newRow("no name") << QByteArray("pulsesrc:d") << QByteArray("  ") << true
                             << QByteArray("Microphone (pulsesrc:d)");
    QTest::newRow("not UTF-8") << QByteArray("pulsesrc:e") << QByteArray("Mic \xff") << true
                               << QByteArray("Mic \xef\xbf\xbd");
}

void TestRtcDevices::whatTheProviderSaysIsBounded()
{
    QFETCH(QByteArray, id);
    QFETCH(QByteArray, name);
    QFETCH(bool, listed);
    QFETCH(QByteArray, shownName);

    startEngine();
    QVERIFY(m_script->send({ added(kRecording, device(id, name)), added(kRecording, device("pulsesrc:marker", "Marker")) }));
    QTRY_VERIFY_WITH_TIMEOUT(m_handler->events().contains(stateLine(kRecording, "pulsesrc:marker", kActive)), kListedMs);
    QCOMPARE(RtcDeviceList::contains(kRecording, id), listed);
    QCOMPARE(m_handler->events().size(), listed ? 2 : 1);
    if (!listed)
        return;
    QCOMPARE(RtcDeviceList::nameOf(kRecording, id), shownName);
    // The engine hands out the whole id and name.
    QVERIFY(managerList(m_engine, kRecording).contains(QString::fromUtf8(id + '=' + shownName)));
}

void TestRtcDevices::tooManyDevicesAreCut()
{
    startEngine();
    QList<RtcDeviceEvent> flood;
    for (int i = 0; i < RtcDeviceList::kMaxDevicesPerKind + 10; ++i)
        flood.append(added(kPlayout, device("pulsesink:" + QByteArray::number(i), "Sink")));
    QVERIFY(m_script->send(flood));
    // The one already listed and the first that fit; the synthetic one
    // after them.
    QTRY_COMPARE_WITH_TIMEOUT(m_handler->events().size(), RtcDeviceList::kMaxDevicesPerKind - 1, kListedMs);
    const QByteArrayList listed = ids(kPlayout);
    QCOMPARE(listed.size(), RtcDeviceList::kMaxDevicesPerKind + 1);
    QCOMPARE(listed.at(RtcDeviceList::kMaxDevicesPerKind - 1), QByteArray("pulsesink:254"));
    QCOMPARE(listed.last(), QByteArray(RtcDeviceList::kSyntheticSpeakerId));
}

void TestRtcDevices::slowProviderDoesNotHoldTheCaller()
{
    // A sound server that does not answer: the lists wait for it only so
    // long, and what it lists later is told as plugged in.
    QSemaphore gate;
    // Let go however the test ends, or the provider's start never returns.
    const auto letGo = qScopeGuard([&gate] { gate.release(); });
    auto slow = std::make_shared<DeviceScript>();
    slow->initial = m_script->initial;
    slow->gate = &gate;
    RtcTestHooks::setDeviceStartWaitMs(50);
    RtcTestHooks::useDeviceProvider(std::make_unique<ScriptedDeviceProvider>(slow));
    startEngine();
    QCOMPARE(ids(kRecording), QByteArrayList { RtcDeviceList::kSyntheticMicrophoneId });
    // The device managers give no list made without the monitor: the
    // devices it has not told of yet are not missing.
    for (const int kind : { kPlayout, kRecording, kVideo })
        QVERIFY(managerList(m_engine, kind).isEmpty());
    QVERIFY(m_handler->events().isEmpty());
    gate.release();
    QTRY_COMPARE_WITH_TIMEOUT(m_handler->events().size(), 3, kListedMs);
    QVERIFY(m_handler->events().contains(stateLine(kRecording, "pulsesrc:mic", kActive)));
    QCOMPARE(ids(kRecording), QByteArrayList({ "pulsesrc:mic", RtcDeviceList::kSyntheticMicrophoneId }));
    QCOMPARE(managerList(m_engine, kRecording).size(), 2);
}

void TestRtcDevices::choosingADeviceDoesNotWaitForTheMonitor_data()
{
    QTest::addColumn<bool>("givenUpBefore"); // a list gave up waiting before
    QTest::newRow("before any list") << false;
    QTest::newRow("after a list gave up waiting") << true;
}

// The device windows choose on the GUI thread: a choice neither waits for
// a device monitor that has not answered yet, nor again after one caller
// gave up waiting for it. A choice made meanwhile is used once its device
// is listed.
void TestRtcDevices::choosingADeviceDoesNotWaitForTheMonitor()
{
    QFETCH(bool, givenUpBefore);
    QSemaphore gate;
    auto slow = std::make_shared<DeviceScript>();
    slow->initial = m_script->initial;
    slow->initial.append(added(kRecording, device("pulsesrc:headset", "Headset", "pulsesrc", { { "device", "headset" } })));
    slow->gate = &gate;
    RtcTestHooks::useDeviceProvider(std::make_unique<ScriptedDeviceProvider>(slow));
    m_engine = createAgoraRtcEngine();
    QCOMPARE(m_engine->initialize({ m_handler.get(), kAppId }), 0);
    if (givenUpBefore) {
        RtcTestHooks::setDeviceStartWaitMs(50);
        QCOMPARE(ids(kRecording), QByteArrayList { RtcDeviceList::kSyntheticMicrophoneId });
    }
    // Waited for, it would hold the caller for many minutes.
    RtcTestHooks::setDeviceStartWaitMs(600000);
    QSemaphore done;
    std::atomic<int> chosen { 1 };
    std::thread caller([&] {
        chosen = setCurrentDevice(m_engine, kRecording, "pulsesrc:headset");
        done.release();
    });
    const bool returned = done.tryAcquire(1, 60000);
    // Let go however the test ends, or the caller never returns.
    gate.release();
    caller.join();
    QVERIFY2(returned, "the choice waited for the device monitor");
    QCOMPARE(chosen.load(), 0);
    // Answered: the device is listed, and in use as chosen.
    QTRY_COMPARE_WITH_TIMEOUT(RtcDeviceList::contains(kRecording, "pulsesrc:headset"), true, kListedMs);
    QCOMPARE(currentDevice(m_engine, kRecording), QByteArray("pulsesrc:headset"));
    // One that is not listed is refused.
    QCOMPARE(setCurrentDevice(m_engine, kRecording, "pulsesrc:gone"), -rtc::ERR_INVALID_ARGUMENT);
}

void TestRtcDevices::exitEndsWellAroundTheDeviceMonitor_data()
{
    // How the helper ends (see helper_devicestartatexit), and what it says.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QByteArray>("output");
    // Left running, the start would load GStreamer's device plugins while
    // the exit unloads the libraries they use (GObject aborts on that).
    QTest::newRow("a start in flight is waited for") << "in-flight" << QByteArray("stopped\n");
    QTest::newRow("a start that never ends is left") << "never-answers" << QByteArray("exiting\n");
    // The listener's owner (the engine list) made its statics before it
    // watched: they go after the exit hook, never before a report.
    QTest::newRow("a start that ends at the exit is not told") << "answered-at-exit" << QByteArray("exiting\n");
    QTest::newRow("a device that comes at the exit is not told") << "plugged-at-exit" << QByteArray("exiting\n");
    QTest::newRow("a report under way is waited for") << "reporting-at-exit" << QByteArray("exiting\n");
    // Loading GStreamer ends by itself: the exit waits for it whole.
    QTest::newRow("a start still loading is waited for") << "loading-at-exit" << QByteArray("exiting\nloaded\n");
    // GStreamer's own monitor, held by a sound server that answers nobody.
    QTest::newRow("the machine's monitor on a hung sound server") << "machine" << QByteArray("exiting\n");
}

void TestRtcDevices::exitEndsWellAroundTheDeviceMonitor()
{
    QFETCH(QString, how);
    QFETCH(QByteArray, output);
    PulseAudioServer server;
    const bool machine = how == QLatin1String("machine");
    if (machine) {
        QVERIFY(server.start());
        QVERIFY(server.setFrozen(true));
    }
    // The hung sound server makes each run's exit meet the start anew.
    for (int run = 0; run < (machine ? 3 : 1); ++run) {
        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (machine)
            helper.setProcessEnvironment(server.clientEnvironment());
        helper.start(TestUtil::binDir() + QStringLiteral("/helper_devicestartatexit"), { how });
        QVERIFY2(helper.waitForFinished(60000), "the exit hung");
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);
        QCOMPARE(helper.readAllStandardOutput(), output);
    }
    if (machine)
        QVERIFY(server.setFrozen(false));
}

void TestRtcDevices::pulseAudioDevicesAreListed()
{
    PulseAudioServer server;
    QVERIFY(server.start());
    server.useForThisProcess();
    RtcTestHooks::useDeviceProvider(nullptr);

    // A microphone of its own beside the sink.
    QVERIFY(server.loadNullSource(QStringLiteral("lessonry_mic"), QStringLiteral("Desk Microphone")) >= 0);
    RtcTestHooks::useDeviceProvider(nullptr);

    const QByteArray sink = "pulsesink:" + PulseAudioServer::nullSinkName().toUtf8();
    const QByteArray microphone = "pulsesrc:lessonry_mic";
    QVERIFY2(RtcDeviceList::contains(kPlayout, sink), ids(kPlayout).join(' ').constData());
    QCOMPARE(RtcDeviceList::nameOf(kPlayout, sink), PulseAudioServer::nullSinkDescription().toUtf8());
    QVERIFY2(RtcDeviceList::contains(kRecording, microphone), ids(kRecording).join(' ').constData());
    QCOMPARE(RtcDeviceList::nameOf(kRecording, microphone), QByteArray("Desk Microphone"));
    RtcDevice entry;
    QVERIFY(RtcDeviceList::find(kPlayout, sink, &entry));
    QCOMPARE(entry.element, QByteArray("pulsesink"));
    QCOMPARE(entry.properties, (QList<QPair<QByteArray, QByteArray>> { { "device", "lessonry_null" } }));
    // What the speaker plays (the sink's monitor) is never a microphone:
    // taken as one, the class would hear itself.
    for (const RtcDevice &listed : RtcDeviceList::devices(kRecording)) {
        QVERIFY2(!listed.id.endsWith(".monitor"), listed.id.constData());
        QVERIFY2(!listed.name.startsWith("Monitor of"), listed.name.constData());
    }

    // The element is the device monitor's own, and opens exactly that device.
    GstElement *element = RtcDeviceList::createElement(kRecording, microphone);
    QVERIFY(element);
    gst_object_ref_sink(element);
    gchar *deviceName = nullptr;
    g_object_get(element, "device", &deviceName, nullptr);
    QCOMPARE(QByteArray(deviceName), QByteArray("lessonry_mic"));
    g_free(deviceName);
    gst_object_unref(element);

    // The engine's own sound test finds the same speaker through Qt
    // Multimedia.
    QCOMPARE(RtcDeviceList::machineAudioDevice(QAudio::AudioOutput, sink).deviceName(),
             PulseAudioServer::nullSinkName());
    QVERIFY(RtcDeviceList::machineAudioDevice(QAudio::AudioOutput, RtcDeviceList::kSyntheticSpeakerId).isNull());

    qunsetenv("PULSE_SERVER");
    RtcTestHooks::useDeviceProvider(std::make_unique<ScriptedDeviceProvider>(std::make_shared<DeviceScript>()));
    QVERIFY(server.stop());
}

void TestRtcDevices::pulseAudioPlugAndUnplugAreReported()
{
    PulseAudioServer server;
    QVERIFY(server.start());
    server.useForThisProcess();
    RtcTestHooks::useDeviceProvider(std::make_unique<RtcGstDeviceProvider>(50));
    startEngine();
    QVERIFY(RtcDeviceList::contains(kPlayout, "pulsesink:lessonry_null"));

    const int module = server.loadNullSink(QStringLiteral("headset"), QStringLiteral("USB Headset"));
    QVERIFY(module >= 0);
    const int microphone = server.loadNullSource(QStringLiteral("headset_mic"), QStringLiteral("USB Headset Microphone"));
    QVERIFY(microphone >= 0);
    // The headset's speaker and microphone; never the speaker's monitor.
    const QStringList plugged { stateLine(kPlayout, "pulsesink:headset", kActive),
                                stateLine(kRecording, "pulsesrc:headset_mic", kActive) };
    QTRY_COMPARE_WITH_TIMEOUT(m_handler->events().size(), 2, kListedMs);
    for (const QString &line : plugged)
        QVERIFY2(m_handler->events().contains(line), qPrintable(m_handler->events().join(", ")));
    QCOMPARE(RtcDeviceList::nameOf(kPlayout, "pulsesink:headset"), QByteArray("USB Headset"));
    QCOMPARE(setCurrentDevice(m_engine, kPlayout, "pulsesink:headset"), 0);

    QVERIFY(server.unloadModule(module));
    QVERIFY(server.unloadModule(microphone));
    QTRY_COMPARE_WITH_TIMEOUT(m_handler->events().size(), 4, kListedMs);
    QVERIFY(m_handler->events().contains(stateLine(kPlayout, "pulsesink:headset", kUnplugged)));
    QVERIFY(m_handler->events().contains(stateLine(kRecording, "pulsesrc:headset_mic", kUnplugged)));
    QCOMPARE(currentDevice(m_engine, kPlayout), QByteArray("pulsesink:lessonry_null"));

    m_engine->release(true);
    m_engine = nullptr;
    qunsetenv("PULSE_SERVER");
    RtcTestHooks::useDeviceProvider(std::make_unique<ScriptedDeviceProvider>(std::make_shared<DeviceScript>()));
    QVERIFY(server.stop());
}

// The sound server's default source and sink are the ones in use where
// none is chosen, though others are listed before them; the first
// listed (monitors aside) are not.
void TestRtcDevices::pulseAudioDefaultsAreTaken()
{
    PulseAudioServer server;
    QVERIFY(server.start());
    server.useForThisProcess();
    QVERIFY(server.loadNullSink(QStringLiteral("headset"), QStringLiteral("USB Headset")) >= 0);
    QVERIFY(server.loadNullSource(QStringLiteral("desk_mic"), QStringLiteral("Webcam Microphone")) >= 0);
    QVERIFY(server.loadNullSource(QStringLiteral("headset_mic"), QStringLiteral("USB Headset Microphone")) >= 0);
    QVERIFY(server.pactl({ QStringLiteral("set-default-sink"), QStringLiteral("headset") }));
    QVERIFY(server.pactl({ QStringLiteral("set-default-source"), QStringLiteral("headset_mic") }));
    RtcTestHooks::useDeviceProvider(nullptr);
    startEngine();

    const QByteArray speaker = "pulsesink:headset";
    const QByteArray microphone = "pulsesrc:headset_mic";
    QVERIFY2(ids(kPlayout).indexOf(speaker) > 0, ids(kPlayout).join(' ').constData());
    QVERIFY2(ids(kRecording).indexOf(microphone) > 0, ids(kRecording).join(' ').constData());
    QCOMPARE(currentDevice(m_engine, kPlayout), speaker);
    QCOMPARE(currentDevice(m_engine, kRecording), microphone);

    // The user makes others the defaults mid-session (GStreamer's monitor
    // does not tell it; the sound server does): followed where nothing
    // was chosen, and not told to the program as a device that came.
    const int eventsBefore = m_handler->events().size();
    QVERIFY(server.loadNullSink(QStringLiteral("monitor_speakers"), QStringLiteral("Monitor Speakers")) >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(ids(kPlayout).contains("pulsesink:monitor_speakers"), kListedMs);
    QVERIFY(server.pactl({ QStringLiteral("set-default-source"), QStringLiteral("desk_mic") }));
    QVERIFY(server.pactl({ QStringLiteral("set-default-sink"), QStringLiteral("monitor_speakers") }));
    QTRY_COMPARE_WITH_TIMEOUT(currentDevice(m_engine, kRecording), QByteArray("pulsesrc:desk_mic"), kListedMs);
    QTRY_COMPARE_WITH_TIMEOUT(currentDevice(m_engine, kPlayout), QByteArray("pulsesink:monitor_speakers"), kListedMs);
    // The sink that came was told; the defaults' move was not.
    QCOMPARE(m_handler->events().size(), eventsBefore + 1);
    // A device the user chose stays, whatever the default.
    const auto markedDefault = [](int kind) {
        for (const RtcDevice &device : RtcDeviceList::devices(kind)) {
            if (device.isDefault)
                return device.id;
        }
        return QByteArray();
    };
    QCOMPARE(markedDefault(kRecording), QByteArray("pulsesrc:desk_mic"));
    QCOMPARE(setCurrentDevice(m_engine, kRecording, microphone), 0);
    QVERIFY(server.pactl({ QStringLiteral("set-default-source"), QStringLiteral("headset_mic") }));
    QTRY_COMPARE_WITH_TIMEOUT(markedDefault(kRecording), microphone, kListedMs);
    QVERIFY(server.pactl({ QStringLiteral("set-default-source"), QStringLiteral("desk_mic") }));
    QTRY_COMPARE_WITH_TIMEOUT(markedDefault(kRecording), QByteArray("pulsesrc:desk_mic"), kListedMs);
    QCOMPARE(currentDevice(m_engine, kRecording), microphone);

    m_engine->release(true);
    m_engine = nullptr;
    qunsetenv("PULSE_SERVER");
    RtcTestHooks::useDeviceProvider(std::make_unique<ScriptedDeviceProvider>(std::make_shared<DeviceScript>()));
    QVERIFY(server.stop());
}

// The sound server goes away mid-session and another starts (as after an
// update, a crash or a session's restart): the devices listed are the new
// server's (GStreamer's provider, left with the old one's connection, lists
// none of them by itself), its default is taken where nothing was chosen,
// and its defaults are watched again. The new server is set up before we
// connect to it (kept from it through PULSE_SERVER meanwhile), or once the
// old one's devices are gone from the list.
void TestRtcDevices::pulseAudioThatRestartsIsFollowed_data()
{
    QTest::addColumn<bool>("setUpFirst");
    QTest::newRow("set up before it is reached") << true;
    QTest::newRow("set up once it is listed") << false;
}

void TestRtcDevices::pulseAudioThatRestartsIsFollowed()
{
    QFETCH(bool, setUpFirst);
    PulseAudioServer server;
    QVERIFY(server.start());
    server.useForThisProcess();
    QVERIFY(server.loadNullSink(QStringLiteral("headset"), QStringLiteral("USB Headset")) >= 0);
    QVERIFY(server.pactl({ QStringLiteral("set-default-sink"), QStringLiteral("headset") }));
    RtcTestHooks::useDeviceProvider(nullptr);
    startEngine();
    const QByteArray headset = "pulsesink:headset";
    const QByteArray desk = "pulsesink:desk";
    const QByteArray null = "pulsesink:" + PulseAudioServer::nullSinkName().toUtf8();
    QCOMPARE(currentDevice(m_engine, kPlayout), headset);
    // Each wait fails in its own time (a QTRY macro would wait three times
    // as long to say so).
    const auto follows = [this](const QByteArray &id) {
        return QTest::qWaitFor([&] { return currentDevice(m_engine, kPlayout) == id; }, kListedMs);
    };
    // Our watcher has the old server's word first.
    QVERIFY(server.pactl({ QStringLiteral("set-default-sink"), PulseAudioServer::nullSinkName() }));
    QVERIFY2(follows(null), currentDevice(m_engine, kPlayout).constData());

    // The new server has no headset, and desk speakers the old one lacked.
    const auto setUp = [&server] {
        return server.loadNullSink(QStringLiteral("desk"), QStringLiteral("Desk Speakers")) >= 0
            && server.pactl({ QStringLiteral("set-default-sink"), QStringLiteral("desk") });
    };
    if (setUpFirst)
        qputenv("PULSE_SERVER", (server.serverAddress() + QStringLiteral(".away")).toUtf8());
    QVERIFY(server.stop());
    QVERIFY(server.start());
    if (setUpFirst) {
        QVERIFY(setUp());
        server.useForThisProcess();
    }
    const auto heard = [this](const QString &line) {
        return QTest::qWaitFor([&] { return m_handler->events().contains(line); }, kListedMs);
    };
    QVERIFY2(heard(stateLine(kPlayout, headset, kUnplugged)), qPrintable(m_handler->events().join(QStringLiteral(", "))));
    if (!setUpFirst)
        QVERIFY(setUp());
    QVERIFY2(heard(stateLine(kPlayout, desk, kActive)), qPrintable(m_handler->events().join(QStringLiteral(", "))));
    QVERIFY2(follows(desk), currentDevice(m_engine, kPlayout).constData());
    QCOMPARE(ids(kPlayout).count(null), 1);
    QVERIFY(!ids(kPlayout).contains(headset));
    // What is listed opens on the new server.
    GstElement *element = RtcDeviceList::openElement(kPlayout, desk);
    QVERIFY(element);
    gst_element_set_state(element, GST_STATE_NULL);
    gst_object_unref(element);

    QVERIFY(server.pactl({ QStringLiteral("set-default-sink"), PulseAudioServer::nullSinkName() }));
    QVERIFY2(follows(null), currentDevice(m_engine, kPlayout).constData());
    // Our watcher's connection shares no memory with the server: a server
    // that went while their shared ring buffer was set up left libpulse
    // spinning on the watcher's thread (nothing told, and the list's stop
    // waiting on it for good).
    QByteArray clients;
    QVERIFY(server.pactl({ QStringLiteral("list"), QStringLiteral("clients") }, &clients));
    const QList<QByteArray> blocks = clients.split('#');
    const auto watcher = std::find_if(blocks.cbegin(), blocks.cend(), [](const QByteArray &block) {
        return block.contains("application.name = \"lessonry device watch\"");
    });
    QVERIFY2(watcher != blocks.cend(), clients.constData());
    QVERIFY2(watcher->contains("context.force.disable.shm = \"yes\""), watcher->constData());

    m_engine->release(true);
    m_engine = nullptr;
    qunsetenv("PULSE_SERVER");
    RtcTestHooks::useDeviceProvider(std::make_unique<ScriptedDeviceProvider>(std::make_shared<DeviceScript>()));
    QVERIFY(server.stop());
}

// A sound server of this process's own with a speaker and a microphone,
// each the default.
bool startDeskSound(PulseAudioServer &server)
{
    if (!server.start())
        return false;
    server.useForThisProcess();
    return server.pactl({ QStringLiteral("set-default-sink"), PulseAudioServer::nullSinkName() })
        && server.loadNullSource(QStringLiteral("desk_mic"), QStringLiteral("Webcam Microphone")) >= 0
        && server.pactl({ QStringLiteral("set-default-source"), QStringLiteral("desk_mic") });
}

// A headset plugged in on a desktop: the sound server makes its speaker
// and microphone the defaults as it puts them. Its word on the defaults
// and the monitor's listing come on connections of their own, in either
// order; where the defaults come first the headset is still what plays and
// records as soon as it is listed, not a settle time later (made far
// longer here than the test waits).
void TestRtcDevices::pulseAudioHeadsetIsFollowedAsItIsListed()
{
    PulseAudioServer server;
    QVERIFY(startDeskSound(server));
    RtcTestHooks::useDeviceProvider(std::make_unique<RtcGstDeviceProvider>(10 * kListedMs));
    startEngine();
    const QByteArray null = "pulsesink:" + PulseAudioServer::nullSinkName().toUtf8();
    QCOMPARE(currentDevice(m_engine, kPlayout), null);
    QCOMPARE(currentDevice(m_engine, kRecording), QByteArray("pulsesrc:desk_mic"));

    // Plugged in and out a few times: the order the two come in varies.
    for (int round = 0; round < 6; ++round) {
        const QList<int> headset = server.plugHeadset(QStringLiteral("headset"), PulseAudioServer::nullSourceName());
        QVERIFY(!headset.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(currentDevice(m_engine, kPlayout), QByteArray("pulsesink:headset"), kListedMs);
        QTRY_COMPARE_WITH_TIMEOUT(currentDevice(m_engine, kRecording), QByteArray("pulsesrc:headset_mic"), kListedMs);
        QVERIFY(server.unplugHeadset(headset));
        QTRY_COMPARE_WITH_TIMEOUT(currentDevice(m_engine, kPlayout), null, kListedMs);
        QTRY_COMPARE_WITH_TIMEOUT(currentDevice(m_engine, kRecording), QByteArray("pulsesrc:desk_mic"), kListedMs);
    }

    m_engine->release(true);
    m_engine = nullptr;
    qunsetenv("PULSE_SERVER");
    RtcTestHooks::useDeviceProvider(std::make_unique<ScriptedDeviceProvider>(std::make_shared<DeviceScript>()));
    QVERIFY(server.stop());
}

// Where the sound server's word on a new default comes before the monitor
// lists that device, the old default's mark is not handed on alone: a list
// with no default would put the first device listed in use meanwhile.
void TestRtcDevices::pulseAudioDefaultIsNeverNowhere()
{
    PulseAudioServer server;
    QVERIFY(startDeskSound(server));

    // The sound devices as the provider's bursts leave them: id -> default.
    QMutex mutex;
    QHash<int, QHash<QByteArray, bool>> listed;
    QStringList faults;
    QStringList history;
    int bursts = 0;
    const auto apply = [&](const QList<RtcDeviceEvent> &events) {
        QMutexLocker lock(&mutex);
        QStringList told;
        for (const RtcDeviceEvent &event : events) {
            told.append(QStringLiteral("%1 %2%3")
                            .arg(event.type == RtcDeviceEvent::Added ? '+' : '-')
                            .arg(QString::fromUtf8(event.device.id))
                            .arg(event.device.isDefault ? QStringLiteral(" (default)") : QString()));
            if (event.type == RtcDeviceEvent::Added)
                listed[event.kind].insert(event.device.id, event.device.isDefault);
            else
                listed[event.kind].remove(event.device.id);
        }
        history.append(told.join(", "));
        // A default unplugged leaves none until the server names the next
        // one (another word of its own): judged where devices came.
        const bool unplugged = std::any_of(events.cbegin(), events.cend(),
                                           [](const RtcDeviceEvent &event) { return event.type == RtcDeviceEvent::Removed; });
        for (const int kind : { kPlayout, kRecording }) {
            if (unplugged)
                break;
            const QList<bool> marks = listed.value(kind).values();
            if (marks.count(true) != 1)
                faults.append(QStringLiteral("burst %1: %2 defaults of kind %3 after %4")
                                  .arg(bursts)
                                  .arg(marks.count(true))
                                  .arg(kind)
                                  .arg(told.join(", ")));
        }
        ++bursts;
    };
    RtcGstDeviceProvider provider(10 * kListedMs);
    apply(provider.start(apply));
    const auto stop = qScopeGuard([&provider] { provider.stop(); });
    const auto defaultOf = [&](int kind) {
        QMutexLocker lock(&mutex);
        const QHash<QByteArray, bool> devices = listed.value(kind);
        for (auto it = devices.cbegin(); it != devices.cend(); ++it) {
            if (it.value())
                return it.key();
        }
        return QByteArray();
    };
    // GStreamer marks the defaults as it lists; the server's word follows.
    QTRY_COMPARE_WITH_TIMEOUT(defaultOf(kRecording), QByteArray("pulsesrc:desk_mic"), kListedMs);

    for (int round = 0; round < 4; ++round) {
        const QList<int> headset = server.plugHeadset(QStringLiteral("headset"), PulseAudioServer::nullSourceName());
        QVERIFY(!headset.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(defaultOf(kRecording), QByteArray("pulsesrc:headset_mic"), kListedMs);
        QTRY_COMPARE_WITH_TIMEOUT(defaultOf(kPlayout), QByteArray("pulsesink:headset"), kListedMs);
        QVERIFY(server.unplugHeadset(headset));
        QTRY_COMPARE_WITH_TIMEOUT(defaultOf(kRecording), QByteArray("pulsesrc:desk_mic"), kListedMs);
    }
    QMutexLocker lock(&mutex);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n') + QStringLiteral("\nall bursts:\n") + history.join('\n')));
    lock.unlock();

    provider.stop();
    qunsetenv("PULSE_SERVER");
    QVERIFY(server.stop());
}

// No sound server as the client starts (a session that starts it late):
// its devices are listed once it comes, and what was started for them is
// stopped with the list.
void TestRtcDevices::pulseAudioThatStartsLaterIsListed()
{
    PulseAudioServer server;
    server.useForThisProcess();
    RtcTestHooks::useDeviceProvider(nullptr);
    startEngine();
    QVERIFY2(!ids(kPlayout).join(' ').contains("pulsesink"), ids(kPlayout).join(' ').constData());

    QVERIFY(server.start());
    QVERIFY(server.loadNullSink(QStringLiteral("desk"), QStringLiteral("Desk Speakers")) >= 0);
    QVERIFY(server.pactl({ QStringLiteral("set-default-sink"), QStringLiteral("desk") }));
    const QByteArray desk = "pulsesink:desk";
    const QString plugged = stateLine(kPlayout, desk, kActive);
    QVERIFY2(QTest::qWaitFor([this, &plugged] { return m_handler->events().contains(plugged); }, kListedMs),
             qPrintable(m_handler->events().join(QStringLiteral(", "))));
    QCOMPARE(currentDevice(m_engine, kPlayout), desk);

    m_engine->release(true);
    m_engine = nullptr;
    RtcTestHooks::useDeviceProvider(std::make_unique<ScriptedDeviceProvider>(std::make_shared<DeviceScript>()));
    GstDeviceProvider *pulse = gst_device_provider_factory_get_by_name("pulsedeviceprovider");
    QVERIFY(pulse);
    const bool running = gst_device_provider_is_started(pulse);
    gst_object_unref(pulse);
    QVERIFY(!running);
    qunsetenv("PULSE_SERVER");
    QVERIFY(server.stop());
}

TEST_MESSAGES_GUILESS_MAIN(TestRtcDevices)
#include "tst_rtcdevices.moc"
