#include "actionlogreader.h"
#include "enginedevice.h"
#include "messagecatcher.h"
#include "ownedthreads.h"
#include "saveddevicechoices.h"
#include "scopedtimescale.h"
#include "scripteddeviceprovider.h"
#include "testmain.h"
#include "testutil.h"
#include "threadsignalspy.h"

#include "biz/device/agora/agoradevicedetecting.h"
#include "biz/im/agora/videosdk.h"
#include "mgr/singleton.h"
#include "utility/actionlog.h"
#include "platform/rtc/rtcdevice.h"
#include "platform/rtc/rtctesthooks.h"
#include "utility/appdirs.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using RtcTestHooks::TestDevice;

namespace {

const QList<TestDevice> kSpeakers { { "spk-1", "Speakers" }, { "spk-2", "Headset" } };
const QList<TestDevice> kMicrophones { { "mic-1", "Built-in Mic" }, { "mic-2", "USB Mic" } };
const QList<TestDevice> kCameras { { "cam-1", "Front Camera" }, { "cam-2", "USB Camera" } };

QStringList names(const QVariantMap &collection)
{
    return collection.value(QStringLiteral("name")).toStringList();
}

} // namespace

// The device service against the engine's configurable device list.
class TestAgoraDeviceDetecting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void enumerationListsEveryKindInOrder();
    void noCameraGivesAnEmptyCollection();
    void savedChoiceIsWrittenWithItsKeys();
    void initDeviceAppliesTheSavedNames_data();
    void initDeviceAppliesTheSavedNames();
    void twoDevicesOfTheSavedNameAreToldApartByItsId_data();
    void twoDevicesOfTheSavedNameAreToldApartByItsId();
    void currentDevicesAreReadAndRecorded();
    void kindWithoutDevicesHasNoCurrentOne();
    void currentNameFollowsListsMadeAfterItsRead();
    void deviceListNeedsListsOfOneLength();
    void emptyIdIsRefused();
    void pluggedDeviceIsListedAfterTheReport();
    void machineDevicesThatComeAndGoAreListed();
    void manyRequestsWhileJobsRunEndWithTheLastPlug();
    void savedDevicesAreSetWhenALateListComes();
    void exitWhileTheJobsRunIsClean();

private:
    void enumerate();
    void enumerateCameras(QList<QVariantMap> &video);
    AgoraDeviceDetecting *m_service = nullptr;
    agora::rtc::IRtcEngine *m_engine = nullptr;
    ScopedTimeScale m_fast { 0.05 };
};

void TestAgoraDeviceDetecting::initTestCase()
{
    VideoSDK::instance()->initVideoEngine();
    m_engine = VideoSDK::instance()->getRtcEngine();
    QVERIFY(m_engine);
    m_service = Singleton<AgoraDeviceDetecting>::instance();
}

void TestAgoraDeviceDetecting::init()
{
    RtcTestHooks::setDevices(agora::rtc::AUDIO_PLAYOUT_DEVICE, kSpeakers);
    RtcTestHooks::setDevices(agora::rtc::AUDIO_RECORDING_DEVICE, kMicrophones);
    RtcTestHooks::setDevices(agora::rtc::VIDEO_CAPTURE_DEVICE, kCameras);
    SavedDeviceChoices::clear();
    enumerate();
}

void TestAgoraDeviceDetecting::cleanup()
{
    // Device jobs a case started end before the next case (see OwnedThreads).
    if (Singleton<AgoraDeviceDetecting>::isCreated())
        QVERIFY(OwnedThreads::waitUntilIdle(Singleton<AgoraDeviceDetecting>::instance()));
}

// The camera collections the enumeration thread sends, taken on this thread
// (a QSignalSpy would append to its list on the sender's).
void TestAgoraDeviceDetecting::enumerateCameras(QList<QVariantMap> &video)
{
    const QMetaObject::Connection taken = connect(m_service, &AgoraDeviceDetecting::signal_videoDeviceCollection,
                                                  this, [&video](const QVariantMap &cameras) { video << cameras; });
    m_service->startEnumDevices();
    QTRY_VERIFY_WITH_TIMEOUT(!video.isEmpty(), 5000);
    disconnect(taken);
}

void TestAgoraDeviceDetecting::enumerate()
{
    QList<QVariantMap> video;
    enumerateCameras(video);
}

void TestAgoraDeviceDetecting::enumerationListsEveryKindInOrder()
{
    QStringList order;
    connect(m_service, &AgoraDeviceDetecting::signal_audioRecordCollection, this, [&] { order << "record"; });
    connect(m_service, &AgoraDeviceDetecting::signal_audioPlayoutCollection, this, [&] { order << "playout"; });
    connect(m_service, &AgoraDeviceDetecting::signal_videoDeviceCollection, this, [&] { order << "video"; });
    enumerate();
    disconnect(m_service, nullptr, this, nullptr);
    QCOMPARE(order, (QStringList { "record", "playout", "video" }));

    const QVariantMap cameras = m_service->getVideoDeviceCollection();
    QCOMPARE(names(cameras), (QStringList { "Front Camera", "USB Camera" }));
    QCOMPARE(cameras.value("guid").toStringList(), (QStringList { "cam-1", "cam-2" }));
    QCOMPARE(cameras.value("length").toInt(), 2);
    const QVector<DeviceItem> speakers = m_service->getPlayoutDeviceList();
    QCOMPARE(speakers.size(), 2);
    QCOMPARE(speakers.at(1).id, QStringLiteral("spk-2"));
    QCOMPARE(speakers.at(1).name, QStringLiteral("Headset"));
    QCOMPARE(speakers.at(1).type, 1);
    QCOMPARE(m_service->getRecordingDeviceList().at(0).type, 2);
    QCOMPARE(m_service->getVideoDeviceList().at(0).type, 3);
}

void TestAgoraDeviceDetecting::noCameraGivesAnEmptyCollection()
{
    RtcTestHooks::setDevices(agora::rtc::VIDEO_CAPTURE_DEVICE, {});
    QList<QVariantMap> video;
    enumerateCameras(video);
    QVERIFY(!video.isEmpty());
    QVERIFY(video.first().isEmpty());
    QVERIFY(m_service->getVideoDeviceCollection().isEmpty());
}

void TestAgoraDeviceDetecting::savedChoiceIsWrittenWithItsKeys()
{
    m_service->writeDeviceConfig(AGORA_DEVICE_MICROPHONE, "USB Mic", "mic-2");
    m_service->writeDeviceConfig(AGORA_DEVICE_SPEAKER, "Headset", "spk-2");
    m_service->writeDeviceConfig(AGORA_DEVICE_CAMERA, "USB Camera", "cam-2");
    QVERIFY(getDeviceConfigFilePath().endsWith("/config/newDeviceConfig.ini"));
    SavedDeviceChoices::flush();
    QSettings file(getDeviceConfigFilePath(), QSettings::IniFormat);
    QCOMPARE(file.value("MyMic").toString(), QStringLiteral("USB Mic"));
    QCOMPARE(file.value("MyMicGuid").toString(), QStringLiteral("mic-2"));
    QCOMPARE(file.value("MySpk").toString(), QStringLiteral("Headset"));
    QCOMPARE(file.value("MySpkGuid").toString(), QStringLiteral("spk-2"));
    QCOMPARE(file.value("MyCam").toString(), QStringLiteral("USB Camera"));
    QCOMPARE(file.value("MyCamGuid").toString(), QStringLiteral("cam-2"));
    QCOMPARE(m_service->readDeviceNameConfig(AGORA_DEVICE_SPEAKER), QStringLiteral("Headset"));
}

void TestAgoraDeviceDetecting::initDeviceAppliesTheSavedNames_data()
{
    QTest::addColumn<QStringList>("saved"); // microphone, speaker, camera; empty: none saved
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("current"); // names read back

    QTest::newRow("nothing saved") << QStringList { "", "", "" } << -6
                                   << QStringList { "Built-in Mic", "Speakers", "Front Camera" };
    QTest::newRow("all saved and present") << QStringList { "USB Mic", "Headset", "USB Camera" } << 0
                                           << QStringList { "USB Mic", "Headset", "USB Camera" };
    QTest::newRow("saved camera gone") << QStringList { "USB Mic", "Headset", "Old Camera" } << -2
                                       << QStringList { "USB Mic", "Headset", "Front Camera" };
}

void TestAgoraDeviceDetecting::initDeviceAppliesTheSavedNames()
{
    QFETCH(QStringList, saved);
    QFETCH(int, result);
    QFETCH(QStringList, current);
    // A fresh engine state: the first devices in use.
    m_service->setRecordingDevice("mic-1");
    m_service->setPlayoutDevice("spk-1");
    m_service->setVideoDevice("cam-1");
    if (!saved.at(0).isEmpty())
        m_service->writeDeviceConfig(AGORA_DEVICE_MICROPHONE, saved.at(0), "x");
    if (!saved.at(1).isEmpty())
        m_service->writeDeviceConfig(AGORA_DEVICE_SPEAKER, saved.at(1), "x");
    if (!saved.at(2).isEmpty())
        m_service->writeDeviceConfig(AGORA_DEVICE_CAMERA, saved.at(2), "x");
    QCOMPARE(m_service->initDevice(), result);
    QTRY_COMPARE_WITH_TIMEOUT(QStringList({ m_service->getAgoraRecordingDeviceName(), m_service->getAgoraPlaybackDeviceName(),
                                            m_service->getAgoraVideoDeviceName() }),
                              current, 5000);
}

void TestAgoraDeviceDetecting::twoDevicesOfTheSavedNameAreToldApartByItsId_data()
{
    QTest::addColumn<QString>("savedId");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("the first saved") << "mic-a" << "mic-a";
    QTest::newRow("the second saved") << "mic-b" << "mic-b";
    // An id no longer listed (the device's port changed): the later one.
    QTest::newRow("an id not listed") << "mic-gone" << "mic-b";
}

// Two identical microphones: the saved id decides, at every setting, so
// a refill or a plug never moves the class to the other one.
void TestAgoraDeviceDetecting::twoDevicesOfTheSavedNameAreToldApartByItsId()
{
    QFETCH(QString, savedId);
    QFETCH(QString, chosen);
    RtcTestHooks::setDevices(agora::rtc::AUDIO_RECORDING_DEVICE, { { "mic-a", "Same Mic" }, { "mic-b", "Same Mic" } });
    m_service->setRecordingDevice(savedId == "mic-a" ? "mic-b" : "mic-a");
    enumerate();
    m_service->writeDeviceConfig(AGORA_DEVICE_MICROPHONE, "Same Mic", savedId);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(m_service->setDevice(AGORA_DEVICE_MICROPHONE, m_service->getRecordingDeviceCollection()), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_service->getAgoraRecordingDeviceId(), chosen, 5000);
        QCOMPARE(m_service->initDevice(), -4); // nothing saved of the other kinds
        enumerate();
    }
    QCOMPARE(QString::fromUtf8(engineDevice(m_engine, agora::rtc::AUDIO_RECORDING_DEVICE)), chosen);
}

void TestAgoraDeviceDetecting::currentDevicesAreReadAndRecorded()
{
    QTemporaryDir dir;
    ActionLogReader actions;
    QVERIFY(ActionLog::instance()->init(actions.use(dir.filePath(QStringLiteral("actions.log")))));
    m_service->setPlayoutDevice("spk-2");
    m_service->setRecordingDevice("mic-2");
    m_service->setVideoDevice("cam-2");
    QTRY_COMPARE_WITH_TIMEOUT(QStringList({ m_service->getAgoraPlaybackDeviceName(), m_service->getAgoraRecordingDeviceName(),
                                            m_service->getAgoraVideoDeviceName() }),
                              (QStringList { "Headset", "USB Mic", "USB Camera" }), 5000);
    QCOMPARE(QStringList({ m_service->getAgoraPlaybackDeviceId(), m_service->getAgoraRecordingDeviceId(),
                           m_service->getAgoraVideoDeviceId() }),
             (QStringList { "spk-2", "mic-2", "cam-2" }));

    // Each kind is recorded under its own name.
    const struct
    {
        const char *record;
        const char *info;
    } kinds[] = {
        { "config_current_player", "{name:Headset, id:spk-2}" },
        { "config_current_mircrophone", "{name:USB Mic, id:mic-2}" },
        { "config_current_camera", "{name:USB Camera, id:cam-2}" },
    };
    // The names are known at once; the current-device job records them
    // when it has read them back from the engine.
    for (const auto &kind : kinds) {
        const auto lastRecorded = [&actions, &kind] {
            const QVector<ActionLogReader::Record> records = actions.named(QLatin1String(kind.record));
            return records.isEmpty() ? QString() : records.last().info;
        };
        QTRY_COMPARE_WITH_TIMEOUT(lastRecorded(), QString::fromLatin1(kind.info), 5000);
    }
    ActionLog::instance()->close();
}

void TestAgoraDeviceDetecting::kindWithoutDevicesHasNoCurrentOne()
{
    m_service->setVideoDevice("cam-1");
    QTRY_COMPARE_WITH_TIMEOUT(m_service->getAgoraVideoDeviceName(), QStringLiteral("Front Camera"), 5000);
    RtcTestHooks::setDevices(agora::rtc::VIDEO_CAPTURE_DEVICE, {});
    enumerate();
    MessageCatcher catcher;
    m_service->setPlayoutDevice("spk-1");
    QTRY_VERIFY_WITH_TIMEOUT(catcher.contains(QStringLiteral("video Device is empty")), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->getAgoraVideoDeviceName(), QString(), 5000);
    QCOMPARE(m_service->getAgoraPlaybackDeviceName(), QStringLiteral("Speakers"));
}

// A device in use whose current-device read ran before the lists had it
// gets its name once the lists are made (the classroom's device window
// reads it right after the enumeration).
void TestAgoraDeviceDetecting::currentNameFollowsListsMadeAfterItsRead()
{
    RtcTestHooks::setDevices(agora::rtc::VIDEO_CAPTURE_DEVICE, {});
    {
        // Every enumeration is followed by a read of the devices in use.
        MessageCatcher catcher;
        enumerate();
        QTRY_VERIFY_WITH_TIMEOUT(catcher.contains(QStringLiteral("video Device is empty")), 5000);
    }
    // In the engine, not yet in the lists: no report of the change.
    RtcTestHooks::setDevices(agora::rtc::VIDEO_CAPTURE_DEVICE, kCameras);
    MessageCatcher catcher;
    QCOMPARE(m_service->setVideoDevice("cam-2"), 0);
    // The current-device job has read it, without a list to name it from.
    QTRY_VERIFY_WITH_TIMEOUT(catcher.contains(QStringLiteral("video Device is empty")), 5000);
    QCOMPARE(m_service->getAgoraVideoDeviceName(), QString());

    enumerate();
    QTRY_COMPARE_WITH_TIMEOUT(m_service->getAgoraVideoDeviceName(), QStringLiteral("USB Camera"), 5000);
    QCOMPARE(m_service->getAgoraVideoDeviceId(), QStringLiteral("cam-2"));
}

void TestAgoraDeviceDetecting::deviceListNeedsListsOfOneLength()
{
    QVariantMap broken;
    broken.insert("name", QStringList { "a", "b" });
    broken.insert("guid", QStringList { "1" });
    QTest::ignoreMessage(QtCriticalMsg, "deviceName's count not equal deviceId's count!");
    QVERIFY(AgoraDeviceDetecting::getDeviceList(broken, 2).isEmpty());
}

void TestAgoraDeviceDetecting::emptyIdIsRefused()
{
    QCOMPARE(m_service->setPlayoutDevice(QString()), -1);
    QCOMPARE(m_service->setRecordingDevice(QString()), -1);
    QCOMPARE(m_service->setVideoDevice(QString()), -1);
}

void TestAgoraDeviceDetecting::pluggedDeviceIsListedAfterTheReport()
{
    QVERIFY(RtcTestHooks::plugDevice(m_engine, agora::rtc::VIDEO_CAPTURE_DEVICE, { "cam-3", "Document Camera" }));
    QTRY_VERIFY_WITH_TIMEOUT(names(m_service->getVideoDeviceCollection()).contains("Document Camera"), 5000);
    QVERIFY(RtcTestHooks::unplugDevice(m_engine, agora::rtc::VIDEO_CAPTURE_DEVICE, "cam-1"));
    QTRY_COMPARE_WITH_TIMEOUT(names(m_service->getVideoDeviceCollection()),
                              (QStringList { "USB Camera", "Document Camera" }), 5000);
    QVERIFY(RtcTestHooks::unplugDevice(m_engine, agora::rtc::AUDIO_RECORDING_DEVICE, "mic-1"));
    QTRY_COMPARE_WITH_TIMEOUT(names(m_service->getRecordingDeviceCollection()), QStringList { "USB Mic" }, 5000);
}

void TestAgoraDeviceDetecting::machineDevicesThatComeAndGoAreListed()
{
    // The machine's microphones as the device monitor reports them: each
    // change reaches the engine's device-state callback, and the service
    // lists the microphones again.
    RtcTestHooks::resetDevices();
    auto machine = std::make_shared<DeviceScript>();
    const int kind = agora::rtc::AUDIO_RECORDING_DEVICE;
    machine->initial = { DeviceScript::added(kind, { "pulsesrc:mic", "Built-in Mic", "pulsesrc", { { "device", "mic" } } }) };
    RtcTestHooks::useDeviceProvider(std::make_unique<ScriptedDeviceProvider>(machine));
    enumerate();
    QCOMPARE(names(m_service->getRecordingDeviceCollection()), QStringList({ "Built-in Mic", "Lessonry Test Microphone" }));

    ThreadSignalSpy reports(VideoSDK::instance(), &VideoSDK::signal_AudioDeviceStateChanged);
    QVERIFY(machine->send({ DeviceScript::added(kind, { "pulsesrc:usb", "USB Headset", "pulsesrc", { { "device", "usb" } } }) }));
    QTRY_COMPARE_WITH_TIMEOUT(names(m_service->getRecordingDeviceCollection()),
                              QStringList({ "Built-in Mic", "USB Headset", "Lessonry Test Microphone" }), 5000);
    QVERIFY(machine->send({ DeviceScript::removed(kind, "pulsesrc:mic") }));
    QTRY_COMPARE_WITH_TIMEOUT(names(m_service->getRecordingDeviceCollection()),
                              QStringList({ "USB Headset", "Lessonry Test Microphone" }), 5000);
    QCOMPARE(reports.count(), 2);
    QCOMPARE(reports.at(1).at(1).toInt(), kind);
    QCOMPARE(reports.at(1).at(2).toInt(), int(agora::rtc::MEDIA_DEVICE_STATE_UNPLUGGED));
    RtcTestHooks::useDeviceProvider(std::make_unique<ScriptedDeviceProvider>());
}

// A busy machine: the device monitor answers after the lists gave up
// waiting for it (and after a class was entered). Nothing counts as
// changed on lists made without it; the saved devices are set as soon as
// the answer lists them, the saved camera of two identical ones included.
void TestAgoraDeviceDetecting::savedDevicesAreSetWhenALateListComes()
{
    RtcTestHooks::resetDevices();
    const int speakers = agora::rtc::AUDIO_PLAYOUT_DEVICE;
    const int microphones = agora::rtc::AUDIO_RECORDING_DEVICE;
    const int cameras = agora::rtc::VIDEO_CAPTURE_DEVICE;
    QSemaphore gate;
    const auto letGo = qScopeGuard([&gate] { gate.release(); });
    auto machine = std::make_shared<DeviceScript>();
    machine->gate = &gate;
    // The microphone saved is listed second; two identical webcams, the
    // first saved.
    machine->initial = DeviceScript::homeMachine();
    machine->initial += DeviceScript::added(microphones, { "pulsesrc:desk", "Desk Mic", "pulsesrc", { { "device", "desk" } } });
    machine->initial += DeviceScript::added(cameras, { "v4l2src:/dev/video2", "Webcam", "v4l2src", { { "device", "/dev/video2" } } });
    m_service->writeDeviceConfig(AGORA_DEVICE_SPEAKER, "Headset", "pulsesink:headset");
    m_service->writeDeviceConfig(AGORA_DEVICE_MICROPHONE, "Desk Mic", "pulsesrc:desk");
    m_service->writeDeviceConfig(AGORA_DEVICE_CAMERA, "Webcam", "v4l2src:/dev/video0");
    RtcTestHooks::setDeviceStartWaitMs(50);
    const auto restore = qScopeGuard([] { RtcTestHooks::setDeviceStartWaitMs(5000); });
    RtcTestHooks::useDeviceProvider(std::make_unique<ScriptedDeviceProvider>(machine));

    // The class is entered while the monitor has not answered.
    enumerate();
    QCOMPARE(m_service->initDevice(), 0);
    // The monitor answers: its devices are told as plugged in, listed,
    // and the saved ones set.
    gate.release();
    const QList<QPair<int, QByteArray>> saved { { speakers, "pulsesink:headset" },
                                                { microphones, "pulsesrc:desk" },
                                                { cameras, "v4l2src:/dev/video0" } };
    for (const auto &kind : saved)
        QTRY_COMPARE_WITH_TIMEOUT(engineDevice(m_engine, kind.first), kind.second, 10000);
    QCOMPARE(m_service->initDevice(), 0);
    enumerate();
    for (const auto &kind : saved)
        QCOMPARE(engineDevice(m_engine, kind.first), kind.second);

    // On the monitor's answer, a saved device that is not there has changed.
    m_service->writeDeviceConfig(AGORA_DEVICE_SPEAKER, "Gone Speakers", "pulsesink:gone");
    QCOMPARE(m_service->initDevice(), -2);
    RtcTestHooks::useDeviceProvider(std::make_unique<ScriptedDeviceProvider>());
}

void TestAgoraDeviceDetecting::manyRequestsWhileJobsRunEndWithTheLastPlug()
{
    // Requests pile up while both jobs run; the last plug must still be
    // listed once everything has settled.
    for (int i = 0; i < 40; ++i) {
        RtcTestHooks::plugDevice(m_engine, agora::rtc::AUDIO_PLAYOUT_DEVICE,
                                 { QByteArray("plug-") + QByteArray::number(i), QByteArray("Plug ") + QByteArray::number(i) });
        m_service->startEnumDevices();
        m_service->initDevice();
        if (i % 5 == 0)
            QCoreApplication::processEvents();
    }
    QTRY_VERIFY_WITH_TIMEOUT(names(m_service->getPlayoutDeviceCollection()).contains("Plug 39"), 10000);
}

void TestAgoraDeviceDetecting::exitWhileTheJobsRunIsClean()
{
    // Another process ends while both jobs run (the current-device job is
    // still in its pause) and leaves this object to process exit: the jobs
    // must be over before the toolkit's globals go, or the exit crashes.
    QProcess helper;
    QVERIFY2(TestUtil::runToEnd(helper, QStringLiteral("helper_devicejobsatexit")), "the exit hung");
    QVERIFY(helper.readAllStandardOutput().contains("started"));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 0);
}

LESSONRY_TEST_MAIN(TestAgoraDeviceDetecting)
#include "tst_agoradevicedetecting.moc"
