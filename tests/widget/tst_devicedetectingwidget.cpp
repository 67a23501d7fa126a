#include "actionlogreader.h"
#include "enginecaughtup.h"
#include "enginedevice.h"
#include "heldsettingswrites.h"
#include "ownedthreads.h"
#include "pulseaudioserver.h"
#include "saveddevicechoices.h"
#include "scopedtimescale.h"
#include "scripteddeviceprovider.h"
#include "testmain.h"
#include "threadsignalspy.h"

#include "biz/device/agora/agoradevicedetecting.h"
#include "biz/im/agora/videosdk.h"
#include "mgr/singleton.h"
#include "platform/rtc/rtcdevice.h"
#include "platform/rtc/rtcdevicelist.h"
#include "platform/rtc/rtctesthooks.h"
#include "scripteddeviceprovider.h"
#include "utility/actionlog.h"
#include "utility/appdirs.h"
#include "utility/translatelanguage.h"
#include "utility/widget/promptmessagewidget.h"
#include "widget/devicedetectingwidget.h"
#include "widget/widgetvideo.h"
#include "xvfbdisplay.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

// The pre-class device test walked through as a user would.
class TestDeviceDetectingWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formSizes();
    void everyStepConfirmedSavesEachKindAndReportsAllSet();
    void choiceIsSavedWithoutWaitingForTheDisk();
    void emptyMicrophoneListSavesNoDeviceAsMicrophone();
    void failingMicrophoneShowsNoLevelAndIsNotSaved();
    void failingCameraShowsNoPictureAndIsNotSaved();
    void cameraThatComesBackShowsItsPictureAndIsSaved();
    void anotherCameraChosenAfterAFailureIsShownAndSaved();
    void noCameraIsNotReportedGood();
    void machineWithoutDevicesListsNothingAndSaysSo();
    void closingDuringTheCameraStepStopsTheCameraTest();
    void windowSystemCloseRunsTheCloseSequenceOnce();
    void faultReportThenTestAgainWithFreshLists();
    void clicksAndChoicesAreRecordedInOrder();
    void missingDeviceShowsAToastAndStartsNoTest_data();
    void missingDeviceShowsAToastAndStartsNoTest();
    void deviceAddedDuringItsStepIsListedAndApplied();
    void cameraGivingPicturesBeforeItsStepPasses();
    void cameraThatGavePicturesBeforeItWasKnownPasses();
    void levelOfTheMicrophoneSwitchedAwayFromIsNotTheNewOnes();
    void failureCountsOnlyForItsOwnMicrophone_data();
    void failureCountsOnlyForItsOwnMicrophone();
    void failureWithoutAMicrophoneCountsForTheTestedOne();
    void deviceThatDeliveredNothingIsNotPassed_data();
    void deviceThatDeliveredNothingIsNotPassed();
    void listShowsTheSystemDefaultWithoutChoosingIt_data();
    void listShowsTheSystemDefaultWithoutChoosingIt();

private:
    void click(DeviceDetectingWidget &window, const char *button);
    void enumerate();
    // The machine's cameras are these, as the service lists them.
    void listCameras(const QList<RtcDevice> &cameras);
    // Shows window and walks to the camera step; true once the chosen
    // camera's failure is shown there: a toast, and no picture.
    bool cameraStepShowsAFailure(DeviceDetectingWidget &window);
    // A window shown once the lists it asked for are in: they refill no
    // box later. Null when they did not come.
    static std::unique_ptr<DeviceDetectingWidget> listedWindow();
    // Waits on the microphone step until the meter shows a level (the
    // first waits for the capture to start, slow on a loaded machine).
    static bool microphoneGivesALevel(DeviceDetectingWidget &window);
    // Lists microphones, puts inUse in use and walks a new window to the
    // microphone step, where inUse is shown and gives a level. Null when
    // it does not.
    std::unique_ptr<DeviceDetectingWidget> microphoneStepGivingALevel(const QList<RtcDevice> &microphones, const RtcDevice &inUse);
    agora::rtc::IRtcEngine *m_engine = nullptr;
    ScopedTimeScale m_fast { 0.05 };
};

void TestDeviceDetectingWidget::initTestCase()
{
    VideoSDK::instance()->initVideoEngine();
    m_engine = VideoSDK::instance()->getRtcEngine();
    QVERIFY(m_engine);
}

void TestDeviceDetectingWidget::init()
{
    RtcTestHooks::setDevices(agora::rtc::AUDIO_PLAYOUT_DEVICE, { { "spk-1", "Speakers" }, { "spk-2", "Headset" } });
    // The tone: a microphone that gives sound on any machine.
    RtcTestHooks::setDevices(agora::rtc::AUDIO_RECORDING_DEVICE, { { "lessonry-synthetic-microphone", "Built-in Mic" } });
    // The synthetic camera: one that gives pictures on any machine.
    RtcTestHooks::setDevices(agora::rtc::VIDEO_CAPTURE_DEVICE, { { "lessonry-synthetic-camera", "Front Camera" } });
    SavedDeviceChoices::clear();
    // The first of each kind in use, whatever an earlier case chose: with
    // nothing remembered, the lists show the device in use.
    AgoraDeviceDetecting *service = Singleton<AgoraDeviceDetecting>::instance();
    service->setPlayoutDevice("spk-1");
    service->setRecordingDevice("lessonry-synthetic-microphone");
    service->setVideoDevice("lessonry-synthetic-camera");
    enumerate();
}

void TestDeviceDetectingWidget::cleanup()
{
    // Device jobs a case started end before the next case (see OwnedThreads).
    if (Singleton<AgoraDeviceDetecting>::isCreated())
        QVERIFY(OwnedThreads::waitUntilIdle(Singleton<AgoraDeviceDetecting>::instance()));
}

void TestDeviceDetectingWidget::enumerate()
{
    AgoraDeviceDetecting *service = Singleton<AgoraDeviceDetecting>::instance();
    ThreadSignalSpy done(service, &AgoraDeviceDetecting::signal_videoDeviceCollection);
    service->startEnumDevices();
    QTRY_VERIFY_WITH_TIMEOUT(done.count() > 0, 5000); // emitted on the enumeration thread
}

std::unique_ptr<DeviceDetectingWidget> TestDeviceDetectingWidget::listedWindow()
{
    ThreadSignalSpy listed(Singleton<AgoraDeviceDetecting>::instance(), &AgoraDeviceDetecting::signal_videoDeviceCollection);
    auto window = std::make_unique<DeviceDetectingWidget>();
    window->show();
    if (!QTest::qWaitFor([&listed] { return listed.count() > 0; }, 5000))
        return nullptr;
    QCoreApplication::processEvents();
    return window;
}

bool TestDeviceDetectingWidget::microphoneGivesALevel(DeviceDetectingWidget &window)
{
    auto *meter = window.findChild<QProgressBar *>("progressBarSpeaker");
    return QTest::qWaitFor([meter] { return meter->value() > 0; }, 20000);
}

std::unique_ptr<DeviceDetectingWidget> TestDeviceDetectingWidget::microphoneStepGivingALevel(const QList<RtcDevice> &microphones,
                                                                                            const RtcDevice &inUse)
{
    RtcDeviceList::setDevices(agora::rtc::AUDIO_RECORDING_DEVICE, microphones);
    if (Singleton<AgoraDeviceDetecting>::instance()->setRecordingDevice(QString::fromUtf8(inUse.id)) != 0)
        return nullptr;
    enumerate();
    auto window = std::make_unique<DeviceDetectingWidget>();
    window->show();
    click(*window, "pushButtonStart");
    click(*window, "pushButtonPlayerOn");
    if (window->findChild<QComboBox *>("AiBoxSpeaker")->currentText() != QString::fromUtf8(inUse.name)
        || !microphoneGivesALevel(*window))
        return nullptr;
    return window;
}

void TestDeviceDetectingWidget::click(DeviceDetectingWidget &window, const char *button)
{
    auto *b = window.findChild<QPushButton *>(QLatin1String(button));
    QVERIFY2(b, button);
    b->click();
}

void TestDeviceDetectingWidget::formSizes()
{
    DeviceDetectingWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), QSize(707, 500));
    auto *outer = window.findChild<QTabWidget *>("tabWidgetOut");
    auto *inner = window.findChild<QTabWidget *>("tabWidgetIn");
    QCOMPARE(outer->minimumHeight(), 500);
    QCOMPARE(outer->maximumHeight(), 500);
    // The form makes the wizard's pages 460 high at most (what the title
    // and the step header leave of the window when that is less), as wide
    // as the wizard.
    QCOMPARE(inner->maximumHeight(), 460);
    QCOMPARE(inner->minimumWidth(), 0);
    QCOMPARE(inner->maximumWidth(), QWIDGETSIZE_MAX);
    // Laid out in the 500-pixel window with the title and the step header
    // above them, every answer button of every page stays in view.
    outer->setCurrentIndex(1);
    for (int page = 0; page < inner->count(); ++page) {
        inner->setCurrentIndex(page);
        QCoreApplication::processEvents();
        QCOMPARE(inner->width(), outer->currentWidget()->width());
        const QList<QPushButton *> buttons = inner->widget(page)->findChildren<QPushButton *>();
        QVERIFY(!buttons.isEmpty());
        for (QPushButton *button : buttons) {
            const QRect onWindow(button->mapTo(&window, QPoint()), button->size());
            QVERIFY2(window.rect().contains(onWindow), qPrintable(button->objectName()));
        }
    }
}

void TestDeviceDetectingWidget::everyStepConfirmedSavesEachKindAndReportsAllSet()
{
    Singleton<AgoraDeviceDetecting>::instance()->writeDeviceConfig(AGORA_DEVICE_SPEAKER, "Headset", "spk-2");
    DeviceDetectingWidget window;
    window.show();
    auto *outer = window.findChild<QTabWidget *>("tabWidgetOut");
    auto *inner = window.findChild<QTabWidget *>("tabWidgetIn");
    QCOMPARE(outer->currentIndex(), 0);

    click(window, "pushButtonStart");
    QCOMPARE(outer->currentIndex(), 1);
    QCOMPARE(inner->currentIndex(), 1);
    // The remembered speaker is selected and applied.
    QCOMPARE(window.findChild<QComboBox *>("AiBoxPlayer")->currentText(), QStringLiteral("Headset"));

    click(window, "pushButtonPlayStart");
    QCOMPARE(RtcTestHooks::playbackTestFile(m_engine), window.getAudioTestFile());
    QVERIFY(QFile::exists(window.getAudioTestFile()));
    click(window, "pushButtonPlayerOn");
    QCOMPARE(inner->currentIndex(), 2);
    QVERIFY(RtcTestHooks::playbackTestFile(m_engine).isEmpty()); // leaving the step stops the sound
    // The level meter follows the microphone test's reports (the first
    // one waits for the capture to start, slow on a loaded machine).
    auto *meter = window.findChild<QProgressBar *>("progressBarSpeaker");
    QTRY_VERIFY_WITH_TIMEOUT(meter->value() > 0, 20000);

    click(window, "pushButtonSpeakerOn");
    QCOMPARE(inner->currentIndex(), 3);
    // The camera's picture reaches the view.
    auto *view = window.findChild<WidgetVideo *>("widgetVideo");
    QTRY_VERIFY_WITH_TIMEOUT(view->grab().toImage().pixel(125, 20) != view->grab().toImage().pixel(5, 170), 5000);

    click(window, "pushButtonVideoOn");
    QCOMPARE(inner->currentIndex(), 4);
    QVERIFY(window.findChild<QLabel *>("labelClassType")->isVisibleTo(&window));
    QVERIFY(!window.findChild<QLabel *>("labelDeviceFault")->isVisibleTo(&window));
    QVERIFY(!window.findChild<QPushButton *>("pushButtonRestart")->isVisibleTo(&window));

    SavedDeviceChoices::flush();
    QSettings saved(getDeviceConfigFilePath(), QSettings::IniFormat);
    QCOMPARE(saved.value("MySpk").toString(), QStringLiteral("Headset"));
    QCOMPARE(saved.value("MySpkGuid").toString(), QStringLiteral("spk-2"));
    QCOMPARE(saved.value("MyMic").toString(), QStringLiteral("Built-in Mic"));
    QCOMPARE(saved.value("MyCam").toString(), QStringLiteral("Front Camera"));

    QSignalSpy closed(&window, &DeviceDetectingWidget::signal_close);
    click(window, "pushButtonFinish");
    QCOMPARE(closed.count(), 1);
    QVERIFY(!window.isVisible());
}

namespace {

// A sound server of the test's own, this process's while it lives. Its
// null sink plays a tone, heard on its monitor; listened to closely, the
// sink plays as it comes, not in blocks of seconds.
class ToneSoundServer
{
public:
    ToneSoundServer()
        : m_hadAddress(qEnvironmentVariableIsSet("PULSE_SERVER"))
        , m_address(qgetenv("PULSE_SERVER"))
    {
    }
    ~ToneSoundServer()
    {
        if (m_hadAddress)
            qputenv("PULSE_SERVER", m_address);
        else
            qunsetenv("PULSE_SERVER");
    }
    bool start()
    {
        if (!server.start())
            return false;
        server.useForThisProcess();
        return server.pactl({ QStringLiteral("load-module"), QStringLiteral("module-sine"),
                              QStringLiteral("sink=") + PulseAudioServer::nullSinkName(), QStringLiteral("frequency=440") })
            && server.startListening();
    }

    PulseAudioServer server;

private:
    const bool m_hadAddress;
    const QByteArray m_address;
};

// The levels of the microphone id, of at least least, among those spied
// (VideoSDK::signal_microphoneLevel).
int levelsOf(const ThreadSignalSpy &levels, const QByteArray &id, uint least = 0)
{
    int n = 0;
    for (int i = 0; i < levels.count(); ++i)
        n += levels.at(i).at(0).toString().toUtf8() == id && levels.at(i).at(1).toUInt() >= least ? 1 : 0;
    return n;
}

QStringList toastTexts(const QWidget &window)
{
    QStringList texts;
    for (const promptMessageWidget *toast : window.findChildren<promptMessageWidget *>())
        texts.append(toast->shownText());
    return texts;
}

QString languageText(const char *key)
{
    return Translatelanguage::instance()->getText(QLatin1String(key), Translatelanguage::LanguageDefault);
}

// Holds the GUI thread until signal comes from the engine's thread with
// arguments that count, set off by start: the window's queued copy is then
// posted but not yet taken. False when it did not come within 10 s.
template<typename Signal, typename Counts>
bool holdUntilTold(Signal signal, Counts counts, const std::function<void()> &start = {})
{
    const auto told = std::make_shared<QSemaphore>();
    const QMetaObject::Connection watch =
        QObject::connect(VideoSDK::instance(), signal, [told, counts](const auto &...arguments) {
            if (counts(arguments...))
                told->release();
        });
    if (start)
        start();
    const bool came = told->tryAcquire(1, 10000);
    QObject::disconnect(watch);
    return came;
}

} // namespace

// A confirmed device is saved without waiting for the file of the saved
// choices: while no write of it can end (a disk that takes its time), the
// step goes on at once and the choice reads back; once the disk takes it,
// it is in the file.
void TestDeviceDetectingWidget::choiceIsSavedWithoutWaitingForTheDisk()
{
    const QString file = getDeviceConfigFilePath();
    HeldSettingsWrites held(file);
    QVERIFY(held.isHeld());
    DeviceDetectingWidget window;
    window.show();
    click(window, "pushButtonStart");
    click(window, "pushButtonPlayerOn");
    QVERIFY2(held.isHeld(), "the confirmed speaker was written on the GUI thread");
    QCOMPARE(window.findChild<QTabWidget *>("tabWidgetIn")->currentIndex(), 2);
    QCOMPARE(Singleton<AgoraDeviceDetecting>::instance()->readDeviceNameConfig(AGORA_DEVICE_SPEAKER), QStringLiteral("Speakers"));
    QFile onDisk(file);
    QVERIFY(!onDisk.open(QIODevice::ReadOnly) || !onDisk.readAll().contains("MySpk"));
    onDisk.close();

    held.release();
    SavedDeviceChoices::flush();
    QSettings saved(file, QSettings::IniFormat);
    QCOMPARE(saved.value("MySpk").toString(), QStringLiteral("Speakers"));
    QCOMPARE(saved.value("MySpkGuid").toString(), QStringLiteral("spk-1"));
}

// A listed microphone that cannot be opened (an ALSA card that is not
// there): the meter stays at 0, the failure is shown, and "I can see" does
// not remember it as working.
void TestDeviceDetectingWidget::failingMicrophoneShowsNoLevelAndIsNotSaved()
{
    RtcDeviceList::setDevices(agora::rtc::AUDIO_RECORDING_DEVICE,
                              { RtcDevice { "alsasrc:hw:97,0", "USB Microphone", "alsasrc", { { "device", "hw:97,0" } }, {} } });
    AgoraDeviceDetecting *service = Singleton<AgoraDeviceDetecting>::instance();
    ThreadSignalSpy done(service, &AgoraDeviceDetecting::signal_videoDeviceCollection);
    service->startEnumDevices();
    QTRY_VERIFY_WITH_TIMEOUT(done.count() > 0, 5000);

    DeviceDetectingWidget window;
    window.show();
    click(window, "pushButtonStart");
    click(window, "pushButtonPlayerOn");
    QCOMPARE(window.findChild<QComboBox *>("AiBoxSpeaker")->currentText(), QStringLiteral("USB Microphone"));
    QTRY_VERIFY_WITH_TIMEOUT(toastTexts(window).contains(languageText("microphonefailed")), 10000);
    QCOMPARE(window.findChild<QProgressBar *>("progressBarSpeaker")->value(), 0);

    click(window, "pushButtonSpeakerOn");
    click(window, "pushButtonVideoOn");
    SavedDeviceChoices::flush();
    QSettings saved(getDeviceConfigFilePath(), QSettings::IniFormat);
    QVERIFY(!saved.contains("MyMic"));
    QCOMPARE(window.findChild<QLabel *>("labelSpeakerType")->property("passed").toBool(), false);
    QVERIFY(window.findChild<QLabel *>("labelDeviceFault")->isVisibleTo(&window));
}

namespace {

// Whether the view shows one colour all over: no picture.
bool plain(QWidget *view)
{
    const QImage image = view->grab().toImage();
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            if (image.pixel(x, y) != image.pixel(0, 0))
                return false;
        }
    }
    return true;
}

void walkToTheCameraStep(DeviceDetectingWidget &window)
{
    for (const char *button : { "pushButtonStart", "pushButtonPlayerOn", "pushButtonSpeakerOn" })
        window.findChild<QPushButton *>(QLatin1String(button))->click();
}

// A V4L2 camera whose device is not there: it cannot be opened.
const RtcDevice kMissingCamera { "v4l2src:/dev/video97", "USB Camera", "v4l2src", { { "device", "/dev/video97" } }, {} };

} // namespace

void TestDeviceDetectingWidget::listCameras(const QList<RtcDevice> &cameras)
{
    RtcDeviceList::setDevices(agora::rtc::VIDEO_CAPTURE_DEVICE, cameras);
    if (!cameras.isEmpty())
        Singleton<AgoraDeviceDetecting>::instance()->setVideoDevice(QString::fromUtf8(cameras.first().id));
    enumerate();
}

bool TestDeviceDetectingWidget::cameraStepShowsAFailure(DeviceDetectingWidget &window)
{
    window.show();
    walkToTheCameraStep(window);
    if (!QTest::qWaitFor([&window] { return toastTexts(window).contains(languageText("camerafailed")); }, 10000))
        return false;
    return window.findChild<WidgetVideo *>("widgetVideo")->isVideoMuted();
}

// A listed camera that cannot be opened (a V4L2 device that is not there):
// the view shows no picture (no test card), the failure is shown, and
// "I can see" neither remembers it nor reports it good.
void TestDeviceDetectingWidget::failingCameraShowsNoPictureAndIsNotSaved()
{
    // The toast stays its whole 3 s: a loaded machine may look later than
    // a scaled one's end.
    ScopedTimeScale toastsStay(1.0);
    listCameras({ kMissingCamera });
    DeviceDetectingWidget window;
    QVERIFY(cameraStepShowsAFailure(window));
    QCOMPARE(window.findChild<QComboBox *>("AiBoxVideo")->currentText(), QStringLiteral("USB Camera"));
    QVERIFY(plain(window.findChild<WidgetVideo *>("widgetVideo")));

    click(window, "pushButtonVideoOn");
    SavedDeviceChoices::flush();
    QSettings saved(getDeviceConfigFilePath(), QSettings::IniFormat);
    QVERIFY(!saved.contains("MyCam"));
    QVERIFY(!saved.contains("MyCamGuid"));
    QCOMPARE(window.findChild<QLabel *>("labelVideoType")->property("passed").toBool(), false);
    QVERIFY(window.findChild<QLabel *>("labelDeviceFault")->isVisibleTo(&window));
    QVERIFY(!window.findChild<QLabel *>("labelClassType")->isVisibleTo(&window));
}

// A camera that fails while its step shows and then can be opened (it
// shows an X display whose server starts only then): it is opened again
// by itself, its picture shows, and "I can see" remembers it.
void TestDeviceDetectingWidget::cameraThatComesBackShowsItsPictureAndIsSaved()
{
    // The toast stays its whole 3 s: a loaded machine may look later than
    // a scaled one's end.
    ScopedTimeScale toastsStay(1.0);
    const int number = XvfbDisplay::freeNumber();
    QVERIFY(number > 0);
    const QByteArray display = ":" + QByteArray::number(number);
    listCameras({ RtcDevice { "ximagesrc:" + display, "Display Camera", "ximagesrc",
                              { { "display-name", display }, { "use-damage", "false" } }, {} } });
    DeviceDetectingWidget window;
    QVERIFY(cameraStepShowsAFailure(window));
    auto *view = window.findChild<WidgetVideo *>("widgetVideo");

    XvfbDisplay server;
    QVERIFY(server.start(number));
    // Its first picture shows the view again.
    QTRY_VERIFY_WITH_TIMEOUT(!view->isVideoMuted(), 20000);
    click(window, "pushButtonVideoOn");
    SavedDeviceChoices::flush();
    QSettings saved(getDeviceConfigFilePath(), QSettings::IniFormat);
    QCOMPARE(saved.value("MyCam").toString(), QStringLiteral("Display Camera"));
    QCOMPARE(window.findChild<QLabel *>("labelVideoType")->property("passed").toBool(), true);
    // Leaving the step ends the capture before the server goes.
    QVERIFY(!RtcTestHooks::cameraTestRunning(m_engine));
}

// After the first camera failed, the user picks the second one: its
// picture shows and "I can see" remembers it.
void TestDeviceDetectingWidget::anotherCameraChosenAfterAFailureIsShownAndSaved()
{
    ScopedTimeScale toastsStay(1.0); // as above
    listCameras({ kMissingCamera, RtcDevice { RtcDeviceList::kSyntheticCameraId, "Front Camera", {}, {}, {} } });
    DeviceDetectingWidget window;
    QVERIFY(cameraStepShowsAFailure(window));
    auto *view = window.findChild<WidgetVideo *>("widgetVideo");

    QSignalSpy ready(Singleton<AgoraDeviceDetecting>::instance(), &AgoraDeviceDetecting::signal_videoDeviceReady);
    window.findChild<QComboBox *>("AiBoxVideo")->setCurrentIndex(1);
    QVERIFY(!view->isVideoMuted());
    QTRY_VERIFY_WITH_TIMEOUT(!plain(view), 10000);
    // Its picture painted is not yet its report that it gives pictures
    // (which alone lets "I can see" remember it): that is waited for.
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(ready.cbegin(), ready.cend(),
                                         [](const QList<QVariant> &told) {
                                             return told.value(0).toString() == QLatin1String(RtcDeviceList::kSyntheticCameraId);
                                         }),
                             10000);
    // The first camera's failure told late (its retry failed once more as
    // the choice changed) is not the new camera's, whatever its text says.
    emit VideoSDK::instance()->signal_cameraFailed(QString::fromUtf8(kMissingCamera.id),
                                                   QStringLiteral("USB Camera: it cannot be opened"));
    QVERIFY(!view->isVideoMuted());
    click(window, "pushButtonVideoOn");
    SavedDeviceChoices::flush();
    QSettings saved(getDeviceConfigFilePath(), QSettings::IniFormat);
    QCOMPARE(saved.value("MyCam").toString(), QStringLiteral("Front Camera"));
    QCOMPARE(window.findChild<QLabel *>("labelVideoType")->property("passed").toBool(), true);
}

// No camera at all: "I can see" on an empty step is no camera that works.
void TestDeviceDetectingWidget::noCameraIsNotReportedGood()
{
    RtcTestHooks::setDevices(agora::rtc::VIDEO_CAPTURE_DEVICE, {});
    enumerate();
    DeviceDetectingWidget window;
    window.show();
    walkToTheCameraStep(window);
    QVERIFY(!RtcTestHooks::cameraTestRunning(m_engine));
    click(window, "pushButtonVideoOn");
    SavedDeviceChoices::flush();
    QSettings saved(getDeviceConfigFilePath(), QSettings::IniFormat);
    QVERIFY(!saved.contains("MyCam"));
    QCOMPARE(window.findChild<QLabel *>("labelVideoType")->property("passed").toBool(), false);
    QVERIFY(window.findChild<QLabel *>("labelDeviceFault")->isVisibleTo(&window));
}

// The real client on a machine without devices: nothing synthetic is
// listed, every list is empty, and each step says there is no device.
void TestDeviceDetectingWidget::machineWithoutDevicesListsNothingAndSaysSo()
{
    const QByteArray setting = qgetenv(RtcDeviceList::kSyntheticDevicesVariable);
    qunsetenv(RtcDeviceList::kSyntheticDevicesVariable);
    RtcTestHooks::resetDevices();
    RtcTestHooks::useDeviceProvider(std::make_unique<ScriptedDeviceProvider>(std::make_shared<DeviceScript>()));
    const auto restore = qScopeGuard([setting] { qputenv(RtcDeviceList::kSyntheticDevicesVariable, setting); });
    AgoraDeviceDetecting *service = Singleton<AgoraDeviceDetecting>::instance();
    ThreadSignalSpy done(service, &AgoraDeviceDetecting::signal_videoDeviceCollection);
    service->startEnumDevices();
    QTRY_VERIFY_WITH_TIMEOUT(done.count() > 0, 5000);
    QVERIFY(service->getPlayoutDeviceCollection().isEmpty());
    QVERIFY(service->getRecordingDeviceCollection().isEmpty());
    QVERIFY(service->getVideoDeviceCollection().isEmpty());

    DeviceDetectingWidget window;
    window.show();
    click(window, "pushButtonStart");
    QVERIFY(toastTexts(window).contains(languageText("notanyspeakerdevices")));
    click(window, "pushButtonPlayerOn");
    QVERIFY(toastTexts(window).contains(languageText("notanymicrophonedevices")));
    click(window, "pushButtonSpeakerOn");
    QVERIFY(toastTexts(window).contains(languageText("notpluggedcameradevice")));
    QVERIFY(!RtcTestHooks::cameraTestRunning(m_engine));
}

void TestDeviceDetectingWidget::emptyMicrophoneListSavesNoDeviceAsMicrophone()
{
    RtcTestHooks::setDevices(agora::rtc::AUDIO_RECORDING_DEVICE, {});
    AgoraDeviceDetecting *service = Singleton<AgoraDeviceDetecting>::instance();
    ThreadSignalSpy done(service, &AgoraDeviceDetecting::signal_videoDeviceCollection);
    service->startEnumDevices();
    QTRY_VERIFY_WITH_TIMEOUT(done.count() > 0, 5000); // emitted on the enumeration thread

    DeviceDetectingWidget window;
    click(window, "pushButtonStart");
    click(window, "pushButtonPlayerOn");
    click(window, "pushButtonSpeakerOn"); // confirms a step that had nothing to choose
    SavedDeviceChoices::flush();
    QSettings saved(getDeviceConfigFilePath(), QSettings::IniFormat);
    QCOMPARE(saved.value("MySpk").toString(), QStringLiteral("Speakers"));
    QVERIFY(!saved.contains("MyMic"));
    QVERIFY(!saved.contains("MyMicGuid"));
}

void TestDeviceDetectingWidget::closingDuringTheCameraStepStopsTheCameraTest()
{
    auto *window = new DeviceDetectingWidget;
    window->show();
    click(*window, "pushButtonStart");
    click(*window, "pushButtonPlayerOff");
    click(*window, "pushButtonSpeakerOff");
    auto *view = window->findChild<WidgetVideo *>("widgetVideo");
    QTRY_VERIFY_WITH_TIMEOUT(view->grab().toImage().pixel(125, 20) != view->grab().toImage().pixel(5, 170), 5000);
    QVERIFY(RtcTestHooks::cameraTestRunning(m_engine));
    QSignalSpy closed(window, &DeviceDetectingWidget::signal_close);
    click(*window, "pushButtonClose");
    QCOMPARE(closed.count(), 1);
    // The close ends the camera test before the view goes, so the engine
    // never draws into freed memory.
    QVERIFY(!RtcTestHooks::cameraTestRunning(m_engine));
    delete window;
    QVERIFY(!RtcTestHooks::cameraTestRunning(m_engine));
}

void TestDeviceDetectingWidget::windowSystemCloseRunsTheCloseSequenceOnce()
{
    DeviceDetectingWidget window;
    window.show();
    QSignalSpy closed(&window, &DeviceDetectingWidget::signal_close);
    window.close(); // as Alt+F4 would
    QCOMPARE(closed.count(), 1);
    QVERIFY(!window.isVisible());
    window.close();
    QCOMPARE(closed.count(), 1);
}


namespace {

QImage imageOf(const QLabel *label)
{
    return label->pixmap(Qt::ReturnByValue).toImage();
}

} // namespace

// A step answered "no" shows in the report; "Test again" goes back to the
// start page, and the next start lists the devices afresh and overwrites
// each answer.
void TestDeviceDetectingWidget::faultReportThenTestAgainWithFreshLists()
{
    DeviceDetectingWidget window;
    window.show();
    auto *outer = window.findChild<QTabWidget *>("tabWidgetOut");
    auto *inner = window.findChild<QTabWidget *>("tabWidgetIn");
    auto *fault = window.findChild<QLabel *>("labelDeviceFault");
    auto *allSet = window.findChild<QLabel *>("labelClassType");
    auto *again = window.findChild<QPushButton *>("pushButtonRestart");
    const QImage good = QPixmap(QStringLiteral(":/image/setting/icon_Good.png")).toImage();
    const QImage bad = QPixmap(QStringLiteral(":/image/setting/icon_Fault.png")).toImage();
    QVERIFY(!good.isNull() && !bad.isNull() && good != bad);

    click(window, "pushButtonStart");
    click(window, "pushButtonPlayerOff"); // "Not Heard"
    QVERIFY(microphoneGivesALevel(window));
    click(window, "pushButtonSpeakerOn");
    click(window, "pushButtonVideoOff"); // "I can't see"
    QCOMPARE(inner->currentIndex(), 4);
    QVERIFY(fault->isVisibleTo(&window));
    QVERIFY(!allSet->isVisibleTo(&window));
    QVERIFY(again->isVisibleTo(&window));
    QCOMPARE(imageOf(window.findChild<QLabel *>("labelPlayerType")), bad);
    QCOMPARE(imageOf(window.findChild<QLabel *>("labelSpeakerType")), good);
    QCOMPARE(imageOf(window.findChild<QLabel *>("labelVideoType")), bad);
    SavedDeviceChoices::flush();
    QSettings saved(getDeviceConfigFilePath(), QSettings::IniFormat);
    QVERIFY(!saved.contains("MySpk"));
    QVERIFY(!saved.contains("MyCam"));

    QSignalSpy closed(&window, &DeviceDetectingWidget::signal_close);
    again->click();
    QCOMPARE(outer->currentIndex(), 0);
    QCOMPARE(closed.count(), 0);

    // Another speaker now: the next start lists it.
    RtcTestHooks::setDevices(agora::rtc::AUDIO_PLAYOUT_DEVICE, { { "spk-3", "USB Speakers" } });
    enumerate();
    click(window, "pushButtonStart");
    QCOMPARE(outer->currentIndex(), 1);
    QCOMPARE(inner->currentIndex(), 1);
    auto *speakers = window.findChild<QComboBox *>("AiBoxPlayer");
    QCOMPARE(speakers->count(), 1);
    QCOMPARE(speakers->currentText(), QStringLiteral("USB Speakers"));
    QCOMPARE(Singleton<AgoraDeviceDetecting>::instance()->getAgoraPlaybackDeviceId(), QStringLiteral("spk-3"));
    click(window, "pushButtonPlayerOn");
    QVERIFY(microphoneGivesALevel(window));
    QSignalSpy picture(Singleton<AgoraDeviceDetecting>::instance(), &AgoraDeviceDetecting::signal_videoDeviceReady);
    click(window, "pushButtonSpeakerOn");
    QVERIFY(picture.wait(10000));
    click(window, "pushButtonVideoOn");
    QVERIFY(!fault->isVisibleTo(&window));
    QVERIFY(allSet->isVisibleTo(&window));
    QVERIFY(!again->isVisibleTo(&window));
    for (const char *row : { "labelPlayerType", "labelSpeakerType", "labelVideoType" })
        QCOMPARE(imageOf(window.findChild<QLabel *>(row)), good);
    saved.sync();
    QCOMPARE(saved.value("MySpk").toString(), QStringLiteral("USB Speakers"));
}

// Each answer records the choice it saves or drops, then the choices of
// the step it enters, then its click; a remembered device that is not the
// first is chosen twice, a device shown because it is in use is not
// chosen at all.
void TestDeviceDetectingWidget::clicksAndChoicesAreRecordedInOrder()
{
    QTemporaryDir dir;
    ActionLogReader actions;
    QVERIFY(ActionLog::instance()->init(actions.use(dir.filePath(QStringLiteral("actions.log")))));
    Singleton<AgoraDeviceDetecting>::instance()->writeDeviceConfig(AGORA_DEVICE_SPEAKER, "Headset", "spk-2");
    {
        // The lists the window asked for are in before the walk, which
        // waits on the microphone step: they refill no box then.
        const std::unique_ptr<DeviceDetectingWidget> shown = listedWindow();
        QVERIFY(shown);
        DeviceDetectingWidget &window = *shown;
        click(window, "pushButtonStart");
        click(window, "pushButtonPlayerOff");
        QVERIFY(microphoneGivesALevel(window));
        click(window, "pushButtonSpeakerOn");
        click(window, "pushButtonVideoOff");
        click(window, "pushButtonRestart");
    }
    ActionLog::instance()->close();
    const QStringList ours{ "save_current_choose_device", "AiBoxPlayer_currentIndexChanged", "AiBoxSpeaker_currentIndexChanged",
                            "AiBoxVideo_currentIndexChanged", "click_user_begin_test_device", "click_test_device_player",
                            "click_test_device_microphone", "click_test_device_camera" };
    QStringList written;
    for (const ActionLogReader::Record &record : actions.records()) {
        if (ours.contains(record.name))
            written << record.kind + QLatin1Char(' ') + record.name + QLatin1Char(' ') + record.info;
    }
    const QStringList expected{
        "normal save_current_choose_device {isSave:1, deviceTypeName:}",
        "normal AiBoxPlayer_currentIndexChanged {name:Headset, id:spk-2}",
        "normal AiBoxPlayer_currentIndexChanged {name:Headset, id:spk-2}",
        "click click_user_begin_test_device {}",
        "normal save_current_choose_device {isSave:0, deviceTypeName:Playout}",
        "click click_test_device_player {result:0}",
        "normal save_current_choose_device {isSave:1, deviceTypeName:Microphone}",
        "click click_test_device_microphone {result:1}",
        "normal save_current_choose_device {isSave:0, deviceTypeName:Camera}",
        "click click_test_device_camera {result:0}",
    };
    QCOMPARE(written, expected);
}

void TestDeviceDetectingWidget::missingDeviceShowsAToastAndStartsNoTest_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("answers"); // clicked to reach the step
    QTest::newRow("no speaker") << int(agora::rtc::AUDIO_PLAYOUT_DEVICE) << "notanyspeakerdevices"
                                << QStringList{ "pushButtonStart" };
    QTest::newRow("no microphone") << int(agora::rtc::AUDIO_RECORDING_DEVICE) << "notanymicrophonedevices"
                                   << QStringList{ "pushButtonStart", "pushButtonPlayerOn" };
    QTest::newRow("no camera") << int(agora::rtc::VIDEO_CAPTURE_DEVICE) << "notpluggedcameradevice"
                               << QStringList{ "pushButtonStart", "pushButtonPlayerOn", "pushButtonSpeakerOn" };
}

void TestDeviceDetectingWidget::missingDeviceShowsAToastAndStartsNoTest()
{
    QFETCH(int, kind);
    QFETCH(QString, key);
    QFETCH(QStringList, answers);
    RtcTestHooks::setDevices(kind, {});
    enumerate();
    DeviceDetectingWidget window;
    window.show();
    for (const QString &answer : answers)
        click(window, answer.toLatin1().constData());
    const QString text = Translatelanguage::instance()->getText(key, Translatelanguage::LanguageDefault);
    QVERIFY(!text.isEmpty());
    QCOMPARE(toastTexts(window), QStringList{ text });
    QVERIFY(!RtcTestHooks::cameraTestRunning(m_engine));
    // The step's answers still lead on.
    click(window, kind == agora::rtc::VIDEO_CAPTURE_DEVICE ? "pushButtonVideoOff"
                  : kind == agora::rtc::AUDIO_RECORDING_DEVICE ? "pushButtonSpeakerOff" : "pushButtonPlayerOff");
    QCOMPARE(window.findChild<QTabWidget *>("tabWidgetIn")->currentIndex(), answers.size() + 1);
}

// A speaker plugged in while the speaker step shows: once the service has
// listed it, the box shows it and the remembered device, now present, is
// chosen and applied.
void TestDeviceDetectingWidget::deviceAddedDuringItsStepIsListedAndApplied()
{
    RtcTestHooks::resetDevices();
    auto machine = std::make_shared<DeviceScript>();
    const int speaker = agora::rtc::AUDIO_PLAYOUT_DEVICE;
    machine->initial = {
        DeviceScript::added(speaker, { "test:builtin", "Built-in Speakers", "fakesink", {} }),
        DeviceScript::added(agora::rtc::AUDIO_RECORDING_DEVICE, { "test:mic", "Built-in Mic", "audiotestsrc", {} }),
        DeviceScript::added(agora::rtc::VIDEO_CAPTURE_DEVICE, { "test:cam", "Front Camera", "videotestsrc", {} }),
    };
    RtcTestHooks::useDeviceProvider(std::make_unique<ScriptedDeviceProvider>(machine));
    AgoraDeviceDetecting *service = Singleton<AgoraDeviceDetecting>::instance();
    service->writeDeviceConfig(AGORA_DEVICE_SPEAKER, "USB Headset", "test:usb");
    enumerate();

    DeviceDetectingWidget window;
    window.show();
    click(window, "pushButtonStart");
    auto *speakers = window.findChild<QComboBox *>("AiBoxPlayer");
    // The remembered one is not there: the first is chosen.
    QCOMPARE(speakers->currentText(), QStringLiteral("Built-in Speakers"));
    QCOMPARE(service->getAgoraPlaybackDeviceId(), QStringLiteral("test:builtin"));

    QVERIFY(machine->send({ DeviceScript::added(speaker, { "test:usb", "USB Headset", "fakesink", {} }) }));
    QTRY_COMPARE_WITH_TIMEOUT(speakers->currentText(), QStringLiteral("USB Headset"), 10000);
    QCOMPARE(speakers->findText(QStringLiteral("Built-in Speakers")), 0);
    QCOMPARE(service->getAgoraPlaybackDeviceId(), QStringLiteral("test:usb"));
    RtcTestHooks::useDeviceProvider(std::make_unique<ScriptedDeviceProvider>());
}

// The camera gives pictures before its step starts (a preview runs, as in
// a class): the step's test is told so at its start, and it passes.
void TestDeviceDetectingWidget::cameraGivingPicturesBeforeItsStepPasses()
{
    AgoraDeviceDetecting *service = Singleton<AgoraDeviceDetecting>::instance();
    QSignalSpy ready(service, &AgoraDeviceDetecting::signal_videoDeviceReady);
    QCOMPARE(service->setVideoDevice(QStringLiteral("lessonry-synthetic-camera")), 0);
    QCOMPARE(m_engine->startPreview(), 0);
    const auto stop = qScopeGuard([this] { m_engine->stopPreview(); });
    QVERIFY(ready.wait(10000));
    ready.clear();
    DeviceDetectingWidget window;
    window.show();
    walkToTheCameraStep(window);
    QVERIFY(ready.wait(10000));
    QCOMPARE(ready.last().at(0).toString(), QStringLiteral("lessonry-synthetic-camera"));
    click(window, "pushButtonVideoOn");
    QCOMPARE(window.findChild<QLabel *>("labelVideoType")->property("passed").toBool(), true);
    SavedDeviceChoices::flush();
    QSettings saved(getDeviceConfigFilePath(), QSettings::IniFormat);
    QCOMPARE(saved.value("MyCam").toString(), QStringLiteral("Front Camera"));
}

// The camera in use tells it gives pictures (once) before the step knows
// which camera that is: the service's list does not have it yet. Once the
// list has it, the step takes it, counts that report, and it passes.
void TestDeviceDetectingWidget::cameraThatGavePicturesBeforeItWasKnownPasses()
{
    const RtcDevice back { "videotestsrc:back", "Back Camera", "videotestsrc", { { "is-live", "true" } }, {} };
    const RtcDevice front { RtcDeviceList::kSyntheticCameraId, "Front Camera", {}, {}, {} };
    listCameras({ back });
    AgoraDeviceDetecting *service = Singleton<AgoraDeviceDetecting>::instance();
    // The window's own listing is done before the front camera comes.
    const std::unique_ptr<DeviceDetectingWidget> shown = listedWindow();
    QVERIFY(shown);
    DeviceDetectingWidget &window = *shown;
    QCOMPARE(service->getVideoDeviceCollection().value("name").toStringList(), QStringList{ "Back Camera" });

    // The engine lists the front camera and uses it; the service has not
    // listed it yet.
    RtcDeviceList::setDevices(agora::rtc::VIDEO_CAPTURE_DEVICE, { back, front });
    QCOMPARE(service->setVideoDevice(QString::fromUtf8(front.id)), 0);
    QSignalSpy ready(service, &AgoraDeviceDetecting::signal_videoDeviceReady);
    walkToTheCameraStep(window);
    auto *cameras = window.findChild<QComboBox *>("AiBoxVideo");
    QCOMPARE(cameras->currentText(), QStringLiteral("Back Camera"));
    QVERIFY(ready.wait(10000));
    QCOMPARE(ready.last().at(0).toString(), QString::fromUtf8(front.id));

    // Now the list has it: the step's camera is the one in use.
    enumerate();
    QTRY_COMPARE_WITH_TIMEOUT(cameras->currentText(), QStringLiteral("Front Camera"), 5000);
    QCOMPARE(ready.count(), 1);
    click(window, "pushButtonVideoOn");
    QCOMPARE(window.findChild<QLabel *>("labelVideoType")->property("passed").toBool(), true);
    SavedDeviceChoices::flush();
    QSettings saved(getDeviceConfigFilePath(), QSettings::IniFormat);
    QCOMPARE(saved.value("MyCam").toString(), QStringLiteral("Front Camera"));
    QCOMPARE(saved.value("MyCamGuid").toString(), QString::fromUtf8(front.id));
}

// The user picks a silent microphone while a level of the one before (a
// tone) is still on its way: that level is neither shown nor counted for
// the silent one, which is not passed. Both are sources of a sound server
// of the test's own.
void TestDeviceDetectingWidget::levelOfTheMicrophoneSwitchedAwayFromIsNotTheNewOnes()
{
    ToneSoundServer sound;
    QVERIFY(sound.start());
    PulseAudioServer &server = sound.server;
    QVERIFY(server.loadNullSource(QStringLiteral("lessonry_silent_mic"), QStringLiteral("Silent Mic")) >= 0);
    const RtcDevice tone { PulseAudioServer::nullSourceName().toUtf8(), "Tone Mic", {}, {}, {} };
    const RtcDevice silent { "lessonry_silent_mic", "Silent Mic", {}, {}, {} };
    AgoraDeviceDetecting *service = Singleton<AgoraDeviceDetecting>::instance();
    {
        const std::unique_ptr<DeviceDetectingWidget> shown = microphoneStepGivingALevel({ tone, silent }, tone);
        QVERIFY(shown);
        DeviceDetectingWidget &window = *shown;
        auto *microphones = window.findChild<QComboBox *>("AiBoxSpeaker");

        // A tone level on its way to the window when the user switches.
        QVERIFY(holdUntilTold(&VideoSDK::signal_microphoneLevel, [id = tone.id](const QString &microphone, uint volume) {
            return volume > 0 && microphone.toUtf8() == id;
        }));
        ThreadSignalSpy levels(VideoSDK::instance(), &VideoSDK::signal_microphoneLevel);
        microphones->setCurrentIndex(microphones->findText(QStringLiteral("Silent Mic")));
        QCOMPARE(service->getAgoraRecordingDeviceId(), QString::fromUtf8(silent.id));

        // The silent microphone's own levels come, every one of them 0.
        QTRY_VERIFY_WITH_TIMEOUT(levelsOf(levels, silent.id) >= 10, 20000);
        QCOMPARE(window.findChild<QProgressBar *>("progressBarSpeaker")->value(), 0);
        click(window, "pushButtonSpeakerOn");
        click(window, "pushButtonVideoOn");
        QCOMPARE(window.findChild<QLabel *>("labelSpeakerType")->property("passed").toBool(), false);
        SavedDeviceChoices::flush();
        QSettings saved(getDeviceConfigFilePath(), QSettings::IniFormat);
        QVERIFY(!saved.contains("MyMic"));
        QVERIFY(!saved.contains("MyMicGuid"));
    }
    // The window's end stopped the microphone test on the engine's thread:
    // it is over before the server ends.
    QVERIFY(engineCaughtUp(m_engine));
    QVERIFY(server.stop());
}

void TestDeviceDetectingWidget::failureCountsOnlyForItsOwnMicrophone_data()
{
    QTest::addColumn<bool>("switchedAway");
    // Its failure is still on its way when the user picks another
    // microphone: the new one is not failed, and passes on its level.
    QTest::newRow("of the microphone switched away from") << true;
    // The tested one leaves after it gave a level: failed, not passed.
    QTest::newRow("of the tested microphone") << false;
}

// A microphone that gave a level leaves (unloaded from a sound server of
// the test's own): its failure, which names it, counts only while it is
// the one tested.
void TestDeviceDetectingWidget::failureCountsOnlyForItsOwnMicrophone()
{
    QFETCH(bool, switchedAway);
    ToneSoundServer sound;
    QVERIFY(sound.start());
    PulseAudioServer &server = sound.server;
    // Both hear the tone: the leaving one through a source of its own on
    // the null sink's monitor. Where the server moves a recording of the
    // one that left: the monitor itself.
    QByteArray index;
    QVERIFY(server.pactl({ QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                           QStringLiteral("master=") + PulseAudioServer::nullSourceName(),
                           QStringLiteral("source_name=lessonry_leaving_mic") },
                         &index));
    const int leavingModule = index.trimmed().toInt();
    QVERIFY(server.pactl({ QStringLiteral("set-default-source"), PulseAudioServer::nullSourceName() }));
    const RtcDevice leaving { "lessonry_leaving_mic", "Leaving Mic", {}, {}, {} };
    const RtcDevice tone { PulseAudioServer::nullSourceName().toUtf8(), "Tone Mic", {}, {}, {} };
    AgoraDeviceDetecting *service = Singleton<AgoraDeviceDetecting>::instance();
    {
        const std::unique_ptr<DeviceDetectingWidget> shown = microphoneStepGivingALevel({ leaving, tone }, leaving);
        QVERIFY(shown);
        DeviceDetectingWidget &window = *shown;
        auto *microphones = window.findChild<QComboBox *>("AiBoxSpeaker");
        auto *meter = window.findChild<QProgressBar *>("progressBarSpeaker");

        if (switchedAway) {
            // The failure on its way to the window when the user picks the
            // tone microphone.
            bool unloaded = false;
            QVERIFY(holdUntilTold(
                &VideoSDK::signal_microphoneFailed,
                [id = leaving.id](const QString &microphone, const QString &) { return microphone.toUtf8() == id; },
                [&] { unloaded = server.unloadModule(leavingModule); }));
            QVERIFY(unloaded);
            ThreadSignalSpy levels(VideoSDK::instance(), &VideoSDK::signal_microphoneLevel);
            microphones->setCurrentIndex(microphones->findText(QStringLiteral("Tone Mic")));
            QCOMPARE(service->getAgoraRecordingDeviceId(), QString::fromUtf8(tone.id));
            // The tone microphone's own levels come, and reach the window.
            QTRY_VERIFY_WITH_TIMEOUT(levelsOf(levels, tone.id, 1) >= 3, 20000);
            QCoreApplication::processEvents();
            QVERIFY(meter->value() > 0);
            QVERIFY(!toastTexts(window).contains(languageText("microphonefailed")));
        } else {
            QVERIFY(server.unloadModule(leavingModule));
            QTRY_VERIFY_WITH_TIMEOUT(toastTexts(window).contains(languageText("microphonefailed")), 10000);
            QCOMPARE(meter->value(), 0);
        }
        click(window, "pushButtonSpeakerOn");
        click(window, "pushButtonVideoOn");
        QCOMPARE(window.findChild<QLabel *>("labelSpeakerType")->property("passed").toBool(), switchedAway);
        SavedDeviceChoices::flush();
        QSettings saved(getDeviceConfigFilePath(), QSettings::IniFormat);
        QCOMPARE(saved.value("MyMicGuid").toString(), switchedAway ? QString::fromUtf8(tone.id) : QString());
    }
    QVERIFY(engineCaughtUp(m_engine));
    QVERIFY(server.stop());
}

// A failure the engine cannot name (no microphone listed to it) may be the
// tested microphone's: it counts, though that one gave a level.
void TestDeviceDetectingWidget::failureWithoutAMicrophoneCountsForTheTestedOne()
{
    DeviceDetectingWidget window;
    window.show();
    click(window, "pushButtonStart");
    click(window, "pushButtonPlayerOn");
    QVERIFY(microphoneGivesALevel(window));
    emit VideoSDK::instance()->signal_microphoneFailed(QString(), QStringLiteral("no microphone is listed"));
    QTRY_VERIFY_WITH_TIMEOUT(toastTexts(window).contains(languageText("microphonefailed")), 10000);
    click(window, "pushButtonSpeakerOn");
    click(window, "pushButtonVideoOn");
    QCOMPARE(window.findChild<QLabel *>("labelSpeakerType")->property("passed").toBool(), false);
    SavedDeviceChoices::flush();
    QVERIFY(!QSettings(getDeviceConfigFilePath(), QSettings::IniFormat).contains("MyMic"));
}

void TestDeviceDetectingWidget::deviceThatDeliveredNothingIsNotPassed_data()
{
    QTest::addColumn<QString>("microphone"); // "tone", "none" or "silent"
    // "moving", "still", "still, another's report" (the engine tells of
    // another camera's first picture while the still one is tested) or
    // "still, another's report, then another still" (told before the
    // step takes the second still camera).
    QTest::addColumn<QString>("camera");
    QTest::newRow("no microphone at all") << "none" << "moving";
    QTest::newRow("a microphone that gives no level") << "silent" << "moving";
    QTest::newRow("a camera confirmed before its first picture") << "tone" << "still";
    QTest::newRow("a camera confirmed on another's picture") << "tone" << "still, another's report";
    QTest::newRow("a camera taken after another's picture") << "tone" << "still, another's report, then another still";
}

// Only a device that delivered under its test passes: "I can see" on a
// microphone without any level, or on a camera without a picture (its own
// check for one has not ended yet), neither shows it good in the report
// nor remembers it; the others, which delivered, still pass.
void TestDeviceDetectingWidget::deviceThatDeliveredNothingIsNotPassed()
{
    QFETCH(QString, microphone);
    QFETCH(QString, camera);
    if (microphone == QLatin1String("none"))
        RtcTestHooks::setDevices(agora::rtc::AUDIO_RECORDING_DEVICE, {});
    else if (microphone == QLatin1String("silent"))
        RtcDeviceList::setDevices(agora::rtc::AUDIO_RECORDING_DEVICE,
                                  { RtcDevice { "audiotestsrc:silence", "Silent Mic", "audiotestsrc",
                                                { { "is-live", "true" }, { "wave", "silence" } }, {} } });
    // A camera that opens and gives nothing: its first-picture check ends
    // only seconds later.
    const RtcDevice still { "appsrc:still", "Still Camera", "appsrc", { { "is-live", "true" } }, {} };
    const RtcDevice otherStill { "appsrc:other", "Other Still Camera", "appsrc", { { "is-live", "true" } }, {} };
    if (camera.startsWith(QLatin1String("still")))
        RtcDeviceList::setDevices(agora::rtc::VIDEO_CAPTURE_DEVICE, { still, otherStill });
    enumerate();
    AgoraDeviceDetecting *service = Singleton<AgoraDeviceDetecting>::instance();
    QSignalSpy picture(service, &AgoraDeviceDetecting::signal_videoDeviceReady);
    QSignalSpy levels(service, &AgoraDeviceDetecting::signal_microphoneLevel);

    DeviceDetectingWidget window;
    window.show();
    click(window, "pushButtonStart");
    click(window, "pushButtonPlayerOn");
    auto *meter = window.findChild<QProgressBar *>("progressBarSpeaker");
    // "Testing..." only while a microphone is tested.
    QCOMPARE(window.findChild<QLabel *>("label_9")->isVisibleTo(&window), microphone != QLatin1String("none"));
    if (microphone == QLatin1String("tone")) {
        QVERIFY(microphoneGivesALevel(window));
    } else if (microphone == QLatin1String("silent")) {
        // Reports come, every one of them 0.
        QTRY_VERIFY_WITH_TIMEOUT(levels.count() >= 10, 20000);
        QCOMPARE(meter->value(), 0);
    }
    click(window, "pushButtonSpeakerOn");
    if (camera == QLatin1String("moving"))
        QTRY_VERIFY_WITH_TIMEOUT(!picture.isEmpty(), 10000);
    else
        QCOMPARE(window.findChild<QComboBox *>("AiBoxVideo")->currentText(), QStringLiteral("Still Camera"));
    if (camera.contains(QLatin1String("another's report"))) {
        // The first picture of a camera that is not the one under test,
        // as the engine tells it (a camera chosen before, whose picture
        // came late).
        QVERIFY(RtcTestHooks::runOnCallbackThread(
            m_engine, [](agora::rtc::IRtcEngineEventHandler &handler) { handler.onLocalCameraReady("videotestsrc:another"); }));
        QTRY_VERIFY_WITH_TIMEOUT(!picture.isEmpty(), 10000);
        QCOMPARE(picture.last().at(0).toString(), QStringLiteral("videotestsrc:another"));
    }
    if (camera.endsWith(QLatin1String("then another still")))
        window.findChild<QComboBox *>("AiBoxVideo")->setCurrentIndex(1);
    click(window, "pushButtonVideoOn");

    const bool microphonePassed = microphone == QLatin1String("tone");
    const bool cameraPassed = camera == QLatin1String("moving");
    QCOMPARE(window.findChild<QLabel *>("labelPlayerType")->property("passed").toBool(), true);
    QCOMPARE(window.findChild<QLabel *>("labelSpeakerType")->property("passed").toBool(), microphonePassed);
    QCOMPARE(window.findChild<QLabel *>("labelVideoType")->property("passed").toBool(), cameraPassed);
    QVERIFY(window.findChild<QLabel *>("labelDeviceFault")->isVisibleTo(&window));
    QVERIFY(!window.findChild<QLabel *>("labelClassType")->isVisibleTo(&window));
    SavedDeviceChoices::flush();
    QSettings saved(getDeviceConfigFilePath(), QSettings::IniFormat);
    QVERIFY(saved.contains("MySpk"));
    QCOMPARE(saved.contains("MyMic"), microphonePassed);
    QCOMPARE(saved.contains("MyMicGuid"), microphonePassed);
    QCOMPARE(saved.contains("MyCam"), cameraPassed);
    QCOMPARE(saved.contains("MyCamGuid"), cameraPassed);
}

void TestDeviceDetectingWidget::listShowsTheSystemDefaultWithoutChoosingIt_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("answers"); // clicked to reach the step
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("key");
    QTest::newRow("speaker") << int(agora::rtc::AUDIO_PLAYOUT_DEVICE) << "AiBoxPlayer" << QStringList{ "pushButtonStart" }
                             << "pushButtonPlayerOn" << "MySpk";
    QTest::newRow("microphone") << int(agora::rtc::AUDIO_RECORDING_DEVICE) << "AiBoxSpeaker"
                                << QStringList{ "pushButtonStart", "pushButtonPlayerOn" } << "pushButtonSpeakerOn" << "MyMic";
}

// Nothing remembered of the kind, and the system's default listed second:
// the step shows the default and tests it without making it a choice (the
// engine still follows the default), until the user confirms it.
void TestDeviceDetectingWidget::listShowsTheSystemDefaultWithoutChoosingIt()
{
    QFETCH(int, kind);
    QFETCH(QString, box);
    QFETCH(QStringList, answers);
    QFETCH(QString, confirm);
    QFETCH(QString, key);
    // Devices no earlier case chose; microphones give a tone, as only one
    // that gave a level is remembered.
    RtcDevice dock { "default-test:dock", "Dock", {}, {}, {} };
    RtcDevice headset { "default-test:headset", "Headset", {}, {}, {} };
    if (kind == agora::rtc::AUDIO_RECORDING_DEVICE) {
        for (RtcDevice *microphone : { &dock, &headset }) {
            microphone->element = "audiotestsrc";
            microphone->properties = { { "is-live", "true" } };
        }
    }
    headset.isDefault = true;
    RtcDeviceList::setDevices(kind, { dock, headset });
    SavedDeviceChoices::clear();
    enumerate();

    DeviceDetectingWidget window;
    window.show();
    for (const QString &answer : answers)
        click(window, answer.toLatin1().constData());
    auto *list = window.findChild<QComboBox *>(box);
    QCOMPARE(list->currentText(), QStringLiteral("Headset"));
    QCOMPARE(engineDevice(m_engine, kind), headset.id);
    // The default shown is the one tested.
    if (kind == agora::rtc::AUDIO_RECORDING_DEVICE)
        QVERIFY(microphoneGivesALevel(window));
    dock.isDefault = true;
    headset.isDefault = false;
    RtcDeviceList::setDevices(kind, { dock, headset });
    QCOMPARE(engineDevice(m_engine, kind), dock.id);

    // Confirmed, the device shown is remembered.
    dock.isDefault = false;
    headset.isDefault = true;
    RtcDeviceList::setDevices(kind, { dock, headset });
    click(window, confirm.toLatin1().constData());
    SavedDeviceChoices::flush();
    QSettings saved(getDeviceConfigFilePath(), QSettings::IniFormat);
    QCOMPARE(saved.value(key).toString(), QStringLiteral("Headset"));
    QCOMPARE(saved.value(key + QStringLiteral("Guid")).toString(), QString::fromUtf8(headset.id));
}

LESSONRY_TEST_MAIN(TestDeviceDetectingWidget)
#include "tst_devicedetectingwidget.moc"
