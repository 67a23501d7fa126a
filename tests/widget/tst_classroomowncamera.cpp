// The student's own camera in the real classroom, on a machine without
// any camera as the real client meets it (the device monitor lists none,
// nothing synthetic without the test setting): the student is told in a
// toast, and the own tile shows the camera off as the others see it, not
// an empty picture. A camera plugged in mid-lesson is used by itself and
// the tile shows it. "No camera" waits for the device monitor's answer
// where a busy machine makes the engine go on without it. A camera that
// stalls without an error is told, shown off here and on the relay's
// member record, and used again when its pictures come back.

#include "classroomtestsupport.h"
#include "messagecatcher.h"
#include "mosquittobroker.h"
#include "scriptedcamera.h"
#include "scripteddeviceprovider.h"
#include "testmain.h"
#include "threadsignalspy.h"
#include "toasttext.h"
#include "topicwatcher.h"

#include "biz/im/agora/agoraimsdk.h"
#include "biz/im/agora/videosdk.h"
#include "biz/im/mqtt/mqttimsdk.h"
#include "platform/rtc/rtcdevice.h"
#include "platform/rtc/rtcdevicelist.h"
#include "platform/rtc/rtctesthooks.h"
#include "utility/translatelanguage.h"
#include "widget/classwidget.h"
#include "widget/widgetclassroom.h"
#include "widget/widgetvideoitem.h"
#include "widget/widgetvideoitemlist.h"
#include "platform/rtc/rtcvideohub.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

using namespace ClassroomTestSupport;

namespace {

// The classroom shown and in the RTC channel; closed with the test.
struct EnteredClass
{
    QPointer<WidgetClassRoom> room;
    WidgetVideoItem *own = nullptr;

    bool enter()
    {
        ThreadSignalSpy rtcIn(VideoSDK::instance(), &VideoSDK::signal_joinVideoChannelSuccess);
        room = new WidgetClassRoom;
        room->show();
        room->startClass(classInfo());
        if (!QTest::qWaitFor([&rtcIn] { return rtcIn.count() >= 1; }, 20000))
            return false;
        own = room->classWidget()->getVideoItemList()->getCurUserWidget();
        return own && QTest::qWaitFor([this] { return own->stateFlag(); }, 5000);
    }

    ~EnteredClass()
    {
        if (room)
            room->close();
        delete room;
    }
};

QString text(const char *key)
{
    return Translatelanguage::instance()->getText(QLatin1String(key));
}

// The camera of the student's member record on the relay: whether a record
// after the first `from` says it is off (videoMuted).
bool memberRecordSays(const TopicWatcher &wire, bool videoMuted, int from = 0)
{
    const QString topic = QStringLiteral("/member/") + QLatin1String(kStudentId);
    const QVector<TopicWatcher::Message> messages = wire.messages();
    for (int i = from; i < messages.size(); ++i) {
        const QJsonObject record = QJsonDocument::fromJson(messages.at(i).payload.toUtf8()).object();
        if (messages.at(i).topic.endsWith(topic) && record.value(QStringLiteral("state")) == QLatin1String("joined")
            && record.value(QStringLiteral("videoMuted")).toBool() == videoMuted)
            return true;
    }
    return false;
}

} // namespace

class TestClassroomOwnCamera : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void studentWithoutACameraIsToldAndSeesItOff();
    void noCameraIsJudgedOnTheDeviceMonitorsAnswer_data();
    void noCameraIsJudgedOnTheDeviceMonitorsAnswer();
    void cameraThatStallsIsToldShownOffAndUsedAgain();

private:
    MosquittoBroker m_broker;
    QTemporaryDir m_dir;
    std::shared_ptr<DeviceScript> m_machine = std::make_shared<DeviceScript>();
};

void TestClassroomOwnCamera::initTestCase()
{
    qunsetenv(RtcDeviceList::kSyntheticDevicesVariable);
    RtcTestHooks::useDeviceProvider(std::make_unique<ScriptedDeviceProvider>(m_machine));
    QVERIFY(m_broker.startWithServersIni(m_dir.filePath(QStringLiteral("servers.ini"))));
    signInStudent();
    // As the program starts them.
    AgoraIMSdk::instance()->init();
    VideoSDK::instance()->init();
    MqttImSdk::instance()->init(QString::fromLatin1(kStudentId));
}

void TestClassroomOwnCamera::cleanupTestCase()
{
    // As the program ends: the managers and their network threads go while
    // the toolkit's globals are still there.
    releaseSingletons();
}

void TestClassroomOwnCamera::studentWithoutACameraIsToldAndSeesItOff()
{
    ThreadSignalSpy rtcIn(VideoSDK::instance(), &VideoSDK::signal_joinVideoChannelSuccess);
    QPointer<WidgetClassRoom> room = new WidgetClassRoom;
    const auto leave = qScopeGuard([&room] {
        if (room)
            room->close();
        delete room;
    });
    room->show();
    room->startClass(classInfo());
    QTRY_VERIFY_WITH_TIMEOUT(rtcIn.count() >= 1, 20000);
    WidgetVideoItem *own = room->classWidget()->getVideoItemList()->getCurUserWidget();
    QVERIFY(own);
    QTRY_VERIFY(own->stateFlag());

    const QString failed = Translatelanguage::instance()->getText(QStringLiteral("camerafailed"));
    QTRY_COMPARE_WITH_TIMEOUT(lastToastText(room->classWidget(), failed), failed, 10000);
    QTRY_COMPARE(own->alertText(), Translatelanguage::instance()->getText(QStringLiteral("cameraNotOpen")));
    QVERIFY(own->isVideoMuted());

    QVERIFY(m_machine->send({ DeviceScript::added(agora::rtc::VIDEO_CAPTURE_DEVICE,
                                                  { "videotestsrc:plugged", "USB Camera", "videotestsrc", { { "is-live", "true" } }, {} }) }));
    QTRY_VERIFY_WITH_TIMEOUT(!own->isVideoMuted(), 15000);
    QCOMPARE(own->alertText(), QString());
}

void TestClassroomOwnCamera::noCameraIsJudgedOnTheDeviceMonitorsAnswer_data()
{
    QTest::addColumn<bool>("cameraInTheAnswer");
    QTest::newRow("a camera in the answer") << true;
    QTest::newRow("no camera in the answer") << false;
}

// A busy entry: the device monitor answers only after the engine went on
// without it. Until the answer nothing says "no camera" (no warning, no
// toast); the answer decides: its camera is used, or the student is told
// there is none.
void TestClassroomOwnCamera::noCameraIsJudgedOnTheDeviceMonitorsAnswer()
{
    QFETCH(bool, cameraInTheAnswer);
    QSemaphore gate;
    auto script = std::make_shared<DeviceScript>();
    script->gate = &gate;
    script->initial = { DeviceScript::added(agora::rtc::AUDIO_RECORDING_DEVICE,
                                            { "audiotestsrc:mic", "Mic", "audiotestsrc", { { "is-live", "true" } }, {} }) };
    if (cameraInTheAnswer)
        script->initial.append(DeviceScript::added(
            agora::rtc::VIDEO_CAPTURE_DEVICE, { "videotestsrc:late", "Late Camera", "videotestsrc", { { "is-live", "true" } }, {} }));
    RtcTestHooks::setDeviceStartWaitMs(300);
    MessageCatcher log;
    RtcTestHooks::useDeviceProvider(std::make_unique<ScriptedDeviceProvider>(script));
    const auto restore = qScopeGuard([this, &gate] {
        gate.release();
        // Back to the machine of the other tests: the provider's start,
        // which may still be on its way out of the gate, is waited for.
        RtcTestHooks::useDeviceProvider(std::make_unique<ScriptedDeviceProvider>(m_machine));
        RtcTestHooks::setDeviceStartWaitMs(RtcDeviceList::kStartWaitMs);
    });
    ThreadSignalSpy failed(VideoSDK::instance(), &VideoSDK::signal_cameraFailed);
    ThreadSignalSpy ready(VideoSDK::instance(), &VideoSDK::signal_cameraReady);
    EnteredClass entered;
    QVERIFY(entered.enter());
    QTRY_VERIFY_WITH_TIMEOUT(log.count(QtWarningMsg, QStringLiteral("no answer from the device monitor")) > 0, 10000);
    // What the engine made of the list without the answer: its video
    // thread has set the capture, and what that told has gone through the
    // callback thread.
    agora::rtc::IRtcEngine *engine = VideoSDK::instance()->getRtcEngine();
    RtcTestHooks::hasVideoBinding(engine, 0);
    std::atomic<bool> through { false };
    QVERIFY(RtcTestHooks::runOnCallbackThread(engine, [&through](agora::rtc::IRtcEngineEventHandler &) { through = true; }));
    QTRY_VERIFY(through.load());
    QCOMPARE(failed.count(), 0);
    QVERIFY(lastToastText(entered.room->classWidget(), text("camerafailed")) != text("camerafailed"));

    gate.release();
    if (cameraInTheAnswer) {
        QTRY_VERIFY_WITH_TIMEOUT(ready.count() >= 1, 15000);
        QTRY_VERIFY(!entered.own->isVideoMuted());
        QCOMPARE(entered.own->alertText(), QString());
        QCOMPARE(failed.count(), 0);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(failed.count() >= 1, 15000);
        QCOMPARE(failed.first().at(0).toString(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(lastToastText(entered.room->classWidget(), text("camerafailed")), text("camerafailed"), 10000);
        QTRY_COMPARE(entered.own->alertText(), text("cameraNotOpen"));
        QCOMPARE(ready.count(), 0);
    }
}

// A camera that gives pictures, then none, with no error (a USB camera
// that hangs), at the product's own waits: once it has given no new
// picture for as long as a first one may take, the student is told
// (warning 1501, the toast), the own tile and the member record on the
// relay show the camera off; it is tried again meanwhile, and once its
// pictures come back it is used and shown on again.
void TestClassroomOwnCamera::cameraThatStallsIsToldShownOffAndUsedAgain()
{
    ScriptedCamera camera("scripted:usb", "USB Camera");
    auto script = std::make_shared<DeviceScript>();
    script->initial = { DeviceScript::added(agora::rtc::VIDEO_CAPTURE_DEVICE, camera.device()) };
    RtcTestHooks::useDeviceProvider(std::make_unique<ScriptedDeviceProvider>(script));
    TopicWatcher wire;
    QVERIFY(wire.start(m_broker.port(), QStringLiteral("lessonry/rtc/#")));
    ThreadSignalSpy failed(VideoSDK::instance(), &VideoSDK::signal_cameraFailed);
    ThreadSignalSpy ready(VideoSDK::instance(), &VideoSDK::signal_cameraReady);
    MessageCatcher log;
    EnteredClass entered;
    QVERIFY(entered.enter());
    QTRY_VERIFY_WITH_TIMEOUT(ready.count() >= 1, 15000);
    QTRY_VERIFY(!entered.own->isVideoMuted());
    QVERIFY(wire.waitFor([&wire](const TopicWatcher::Message &) { return memberRecordSays(wire, false); }, 15000));
    QCOMPARE(failed.count(), 0);

    camera.setStalled(true);
    const int openings = camera.openings();
    const int before = wire.messages().size();
    QTRY_VERIFY_WITH_TIMEOUT(failed.count() >= 1, 2 * RtcVideoHub::kCameraFirstPictureMs + 10000);
    QCOMPARE(failed.first().at(0).toString(), QString::fromUtf8(camera.device().id));
    QVERIFY2(failed.first().at(1).toString().contains(QStringLiteral("no new picture")), qPrintable(failed.first().at(1).toString()));
    QTRY_VERIFY(log.count(QtWarningMsg, QStringLiteral("onWarning:warn:%1,").arg(agora::rtc::WARN_CAMERA_FAILED)) > 0);
    QTRY_COMPARE_WITH_TIMEOUT(lastToastText(entered.room->classWidget(), text("camerafailed")), text("camerafailed"), 10000);
    QTRY_VERIFY(entered.own->isVideoMuted());
    QVERIFY(wire.waitFor([&wire, before](const TopicWatcher::Message &) { return memberRecordSays(wire, true, before); }, 10000));
    // Tried again while it stalls.
    QTRY_VERIFY_WITH_TIMEOUT(camera.openings() > openings, 2 * RtcVideoHub::kCameraRetryMs + 10000);
    QCOMPARE(ready.count(), 1);

    const int off = wire.messages().size();
    camera.setStalled(false);
    QTRY_VERIFY_WITH_TIMEOUT(ready.count() >= 2, RtcVideoHub::kCameraFirstPictureMaxMs + 10000);
    QTRY_VERIFY(!entered.own->isVideoMuted());
    QCOMPARE(entered.own->alertText(), QString());
    QVERIFY(wire.waitFor([&wire, off](const TopicWatcher::Message &) { return memberRecordSays(wire, false, off); }, 10000));
    QCOMPARE(failed.count(), 1);
}

LESSONRY_TEST_MAIN(TestClassroomOwnCamera)
#include "tst_classroomowncamera.moc"
