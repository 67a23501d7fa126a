// The course window's judgement, as a class is entered, that the saved
// devices have changed (the warning, then the device test), on a machine
// whose device monitor answers late: nothing has changed until the monitor
// says so, and the saved devices are in use as soon as it lists them.

#include "coursewindowtestsupport.h"
#include "enginedevice.h"
#include "saveddevicechoices.h"
#include "scripteddeviceprovider.h"
#include "testmain.h"
#include "testutil.h"
#include "threadsignalspy.h"

#include "biz/device/agora/agoradevicedetecting.h"
#include "biz/im/agora/videosdk.h"
#include "mgr/studentcurrentuser.h"
#include "platform/rtc/rtctesthooks.h"
#include "utility/appdirs.h"
#include "widget/student/coursedetailsitem.h"
#include "widget/student/coursemainwidget.h"

#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>

using namespace CourseTest;

class tst_CourseDeviceChange : public QObject, public CourseWindowBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lateDeviceListIsNoChange_data();
    void lateDeviceListIsNoChange();
};

void tst_CourseDeviceChange::initTestCase()
{
    startBench();
    QVERIFY(signInOnService(false));
    StudentLoginDataEntity lily;
    lily.id = QStringLiteral("20001");
    Singleton<StudentCurrentUser>::instance()->setUserInfo(lily);
    VideoSDK::instance()->initVideoEngine();
    QVERIFY(VideoSDK::instance()->getRtcEngine());
}

void tst_CourseDeviceChange::init()
{
    resetBench();
}

void tst_CourseDeviceChange::cleanup()
{
    endBench();
    SavedDeviceChoices::clear();
}

void tst_CourseDeviceChange::lateDeviceListIsNoChange_data()
{
    QTest::addColumn<QString>("savedSpeaker");
    QTest::addColumn<QStringList>("boxes"); // the warnings shown at the entry
    QTest::addColumn<QStringList>("modalWindows");
    QTest::newRow("the saved speaker is there") << "pulsesink:headset" << QStringList() << QStringList();
    QTest::newRow("the saved speaker is gone")
        << "pulsesink:gone" << QStringList{ QStringLiteral("Warning") } << QStringList{ QStringLiteral("DeviceDetectingWidget") };
}

void tst_CourseDeviceChange::lateDeviceListIsNoChange()
{
    QFETCH(QString, savedSpeaker);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, modalWindows);
    const int speakers = agora::rtc::AUDIO_PLAYOUT_DEVICE;
    const int microphones = agora::rtc::AUDIO_RECORDING_DEVICE;
    const int cameras = agora::rtc::VIDEO_CAPTURE_DEVICE;
    RtcTestHooks::resetDevices();
    QSemaphore gate;
    auto machine = std::make_shared<DeviceScript>();
    machine->gate = &gate;
    machine->initial = DeviceScript::homeMachine();
    AgoraDeviceDetecting *service = AgoraDeviceDetecting::instance();
    service->writeDeviceConfig(AGORA_DEVICE_SPEAKER, savedSpeaker == "pulsesink:gone" ? "Gone" : "Headset", savedSpeaker);
    service->writeDeviceConfig(AGORA_DEVICE_MICROPHONE, "Built-in Mic", "pulsesrc:mic");
    service->writeDeviceConfig(AGORA_DEVICE_CAMERA, "Webcam", "v4l2src:/dev/video0");
    RtcTestHooks::setDeviceStartWaitMs(50);
    // However the case ends: the provider is let go, or its start never
    // returns.
    const auto restore = qScopeGuard([&gate] {
        gate.release();
        RtcTestHooks::setDeviceStartWaitMs(5000);
        RtcTestHooks::useDeviceProvider(std::make_unique<ScriptedDeviceProvider>());
    });
    RtcTestHooks::useDeviceProvider(std::make_unique<ScriptedDeviceProvider>(machine));
    // The devices are listed (as the course window does as it starts)
    // before the monitor has answered.
    ThreadSignalSpy listed(service, &AgoraDeviceDetecting::signal_videoDeviceCollection);
    service->startEnumDevices();
    QTRY_VERIFY_WITH_TIMEOUT(listed.count() >= 1, 5000);

    QPointer<CourseMainWidget> window = new CourseMainWidget(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    const auto closeAll = qScopeGuard([&window] {
        if (WidgetClassRoom *room = openClassroom())
            room->close();
        if (window)
            window->close();
    });
    window->show();
    QTRY_VERIFY(window->findChild<CourseDetailsItem *>());
    QTRY_COMPARE(window->listLoadingWidget()->getLoadingState(), int(LoadingWidget::StateHidden));
    QTest::mouseClick(window->findChild<CourseDetailsItem *>()->findChild<QPushButton *>(QStringLiteral("pushButtonJoinClass")),
                      Qt::LeftButton);
    QTRY_VERIFY(openClassroom());
    QCOMPARE(m_dialogs.boxes, QStringList());
    QCOMPARE(m_dialogs.modalWindows, QStringList());

    // The monitor answers: the service lists its answer, and the saved
    // devices are set.
    gate.release();
    QTRY_VERIFY_WITH_TIMEOUT(!service->getPlayoutDeviceCollection().isEmpty(), 10000);
    agora::rtc::IRtcEngine *engine = VideoSDK::instance()->getRtcEngine();
    if (boxes.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(engineDevice(engine, speakers), QByteArray("pulsesink:headset"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(engineDevice(engine, microphones), QByteArray("pulsesrc:mic"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(engineDevice(engine, cameras), QByteArray("v4l2src:/dev/video0"), 10000);

    // On the monitor's answer, the next entry judges: a saved device that
    // is not there has changed.
    openClassroom()->close();
    QTRY_VERIFY(!openClassroom());
    TestUtil::drainEvents();
    m_dialogs.clear();
    QTest::mouseClick(window->findChild<CourseDetailsItem *>()->findChild<QPushButton *>(QStringLiteral("pushButtonJoinClass")),
                      Qt::LeftButton);
    QTRY_VERIFY(openClassroom());
    QCOMPARE(m_dialogs.modalWindows, modalWindows);
    QCOMPARE(m_dialogs.boxes.size(), boxes.size());
}

LESSONRY_TEST_MAIN(tst_CourseDeviceChange)
#include "tst_coursedevicechange.moc"
