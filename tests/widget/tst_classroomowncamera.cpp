// The student's own camera in the real classroom, on a machine without
// any camera as the real client meets it (the device monitor lists none,
// nothing synthetic without the test setting): the student is told in a
// toast, and the own tile shows the camera off as the others see it, not
// an empty picture. A camera plugged in mid-lesson is used by itself and
// the tile shows it.

#include "classroomtestsupport.h"
#include "mosquittobroker.h"
#include "scripteddeviceprovider.h"
#include "testmain.h"
#include "threadsignalspy.h"
#include "toasttext.h"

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

#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace ClassroomTestSupport;

class TestClassroomOwnCamera : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void studentWithoutACameraIsToldAndSeesItOff();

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

LESSONRY_TEST_MAIN(TestClassroomOwnCamera)
#include "tst_classroomowncamera.moc"
