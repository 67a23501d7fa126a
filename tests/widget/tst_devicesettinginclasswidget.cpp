/*
 * Tests the in-class device window against a fake RTC device layer and the shared detecting
 * service. Each case starts with two speakers, two microphones and two cameras. The first of each
 * is in use and no choices are saved. A case builds the window and waits for the service's
 * collection signal, which arrives from the enumeration thread through ThreadSignalSpy. It then
 * compares the combo boxes with the devices the service and engine hold and with the INI file that
 * SavedDeviceChoices writes on flush. Remote switches are emitted on the message singleton with
 * the uid set in initTestCase. The bar cases check that the bar owns one window and shows a
 * tooltip for each plug or unplug.
 */
#include "enginedevice.h"
#include "ownedthreads.h"
#include "saveddevicechoices.h"
#include "scopedtimescale.h"
#include "testmain.h"
#include "threadsignalspy.h"

#include "biz/device/agora/agoradevicedetecting.h"
#include "biz/im/agora/videosdk.h"
#include "biz/login/studentlogindataentity.h"
#include "mgr/message/sendandreceivemsg.h"
#include "mgr/singleton.h"
#include "mgr/studentcurrentuser.h"
#include "platform/rtc/rtcdevice.h"
#include "platform/rtc/rtcdevicelist.h"
#include "platform/rtc/rtctesthooks.h"
#include "utility/appdirs.h"
#include "utility/translatelanguage.h"
#include "widget/classwidgetsetting.h"
#include "widget/devicesettinginclasswidget.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <memory>

// The in-class device window: lists, choices and the remote switch (605).
class TestDeviceSettingInClassWidget : public QObject
{
    Q_OBJECT

private slots:
    // Runs once: it starts the engine, logs in user 20001 and keeps the service singleton for
    // every case. A switch for 20001 is applied, while the row with uid 30001 is ignored.
    void initTestCase();
    void init();
    void cleanup();

    void listsShowTheDevicesInUse();
    void listsKeepADeviceSetJustBefore();
    void listsShowTheSystemDefaultWithoutChoosingIt_data();
    void listsShowTheSystemDefaultWithoutChoosingIt();
    void twoCamerasOfOneNameKeepTheSavedOne();
    void edgesDoNotResize_data();
    void edgesDoNotResize();
    void choosingAppliesAndRemembers_data();
    void choosingAppliesAndRemembers();
    void remoteSwitchIsAppliedByNameAfterItsDelay();
    void remoteSwitchesThatChangeNothing_data();
    void remoteSwitchesThatChangeNothing();
    void emptyCollectionKeepsTheList();
    void barOwnsOneWindow();
    void barTellsOfEveryPlugAndUnplug_data();
    void barTellsOfEveryPlugAndUnplug();

private:
    static SwitchDevice switchOf(const QString &uid, int type, const QString &name);
    // The process-wide detecting service singleton; the test only points at it and never deletes
    // it.
    AgoraDeviceDetecting *m_service = nullptr;
    ScopedTimeScale m_fast { 0.02 }; // the 5000 ms delay takes 100 ms
};

void TestDeviceSettingInClassWidget::initTestCase()
{
    VideoSDK::instance()->initVideoEngine();
    StudentLoginDataEntity user;
    user.id = QStringLiteral("20001");
    Singleton<StudentCurrentUser>::instance()->setUserInfo(user);
    m_service = Singleton<AgoraDeviceDetecting>::instance();
}

void TestDeviceSettingInClassWidget::init()
{
    // Every case starts from these same pairs, so a device chosen or plugged in one case does not
    // carry into the next.
    RtcTestHooks::setDevices(agora::rtc::AUDIO_PLAYOUT_DEVICE, { { "spk-1", "Speakers" }, { "spk-2", "Headset" } });
    RtcTestHooks::setDevices(agora::rtc::AUDIO_RECORDING_DEVICE, { { "mic-1", "Built-in Mic" }, { "mic-2", "USB Mic" } });
    RtcTestHooks::setDevices(agora::rtc::VIDEO_CAPTURE_DEVICE, { { "cam-1", "Front Camera" }, { "cam-2", "USB Camera" } });
    // Clears the saved choices so that cases expecting no config file after a flush see only their
    // own writes.
    SavedDeviceChoices::clear();
    m_service->setPlayoutDevice("spk-1");
    m_service->setRecordingDevice("mic-1");
    m_service->setVideoDevice("cam-1");
    // The spy is made before startEnumDevices so that an emit coming soon after the start is still
    // counted.
    ThreadSignalSpy done(m_service, &AgoraDeviceDetecting::signal_videoDeviceCollection);
    m_service->startEnumDevices();
    QTRY_VERIFY_WITH_TIMEOUT(done.count() > 0, 5000); // emitted on the enumeration thread
    // QTRY because the name in use is settled after the enumeration, not at once.
    QTRY_COMPARE(m_service->getAgoraVideoDeviceName(), QStringLiteral("Front Camera"));
}

// Checks isCreated first, so cleanup waits on the service's threads but never creates the service
// just to do so.
void TestDeviceSettingInClassWidget::cleanup()
{
    // Device jobs a case started end before the next case (see OwnedThreads).
    if (Singleton<AgoraDeviceDetecting>::isCreated())
        QVERIFY(OwnedThreads::waitUntilIdle(Singleton<AgoraDeviceDetecting>::instance()));
}

// Builds a remote switch message for class c1. deviceId holds a value matching no device, so a
// switch that works must be matched by deviceName. The cases below use type 1 for the speaker list
// and 2 for the microphone list.
SwitchDevice TestDeviceSettingInClassWidget::switchOf(const QString &uid, int type, const QString &name)
{
    SwitchDevice s;
    s.uid = uid;
    s.classid = QStringLiteral("c1");
    s.deviceType = type;
    s.deviceId = QStringLiteral("ignored");
    s.deviceName = name;
    s.alertMsg = QStringLiteral("switching");
    return s;
}

// The window is never shown: its lists are filled at construction from the service's devices in
// use. The count of 2 is the two speakers from init.
void TestDeviceSettingInClassWidget::listsShowTheDevicesInUse()
{
    DeviceSettingInClassWidget window;
    QCOMPARE(window.findChild<QComboBox *>("AiBoxPlayer")->count(), 2);
    QCOMPARE(window.findChild<QComboBox *>("AiBoxPlayer")->currentText(), QStringLiteral("Speakers"));
    QCOMPARE(window.findChild<QComboBox *>("AiBoxMicro")->currentText(), QStringLiteral("Built-in Mic"));
    QCOMPARE(window.findChild<QComboBox *>("AiBoxCamera")->currentText(), QStringLiteral("Front Camera"));
}

void TestDeviceSettingInClassWidget::listsKeepADeviceSetJustBefore()
{
    // The classroom sets the saved devices as it opens and makes this window
    // at once, before the service's current-device job has read them back:
    // the window must show and keep those, not set the older ones again.
    m_service->setPlayoutDevice("spk-2");
    m_service->setRecordingDevice("mic-2");
    m_service->setVideoDevice("cam-2");
    // The spy comes before the window because constructing the window starts its own enumeration.
    ThreadSignalSpy listed(m_service, &AgoraDeviceDetecting::signal_videoDeviceCollection);
    DeviceSettingInClassWidget window;
    auto *player = window.findChild<QComboBox *>("AiBoxPlayer");
    auto *micro = window.findChild<QComboBox *>("AiBoxMicro");
    auto *camera = window.findChild<QComboBox *>("AiBoxCamera");
    // These checks run before any events are processed, so the window must take the -2 devices
    // straight from the set calls, not from a finished job.
    QCOMPARE(player->currentText(), QStringLiteral("Headset"));
    QCOMPARE(micro->currentText(), QStringLiteral("USB Mic"));
    QCOMPARE(camera->currentText(), QStringLiteral("USB Camera"));
    // The window's own enumeration refills the lists; then the job confirms.
    QTRY_VERIFY_WITH_TIMEOUT(listed.count() >= 1, 5000);
    QCoreApplication::processEvents();
    QCOMPARE(player->currentText(), QStringLiteral("Headset"));
    // A second enumeration started by the test reruns the current-device job. The -2 ids must
    // survive it, proving the job did not put back the -1 devices.
    ThreadSignalSpy again(m_service, &AgoraDeviceDetecting::signal_videoDeviceCollection);
    m_service->startEnumDevices();
    QTRY_VERIFY_WITH_TIMEOUT(again.count() >= 1, 5000);
    QCoreApplication::processEvents();
    QCOMPARE(m_service->getAgoraPlaybackDeviceId(), QStringLiteral("spk-2"));
    QCOMPARE(m_service->getAgoraRecordingDeviceId(), QStringLiteral("mic-2"));
    QCOMPARE(m_service->getAgoraVideoDeviceId(), QStringLiteral("cam-2"));
    QCOMPARE(player->currentText(), QStringLiteral("Headset"));
    QCOMPARE(micro->currentText(), QStringLiteral("USB Mic"));
    QCOMPARE(camera->currentText(), QStringLiteral("USB Camera"));
}

void TestDeviceSettingInClassWidget::listsShowTheSystemDefaultWithoutChoosingIt_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("box");
    // The engine's device kind is passed as an int. Only the two audio kinds are covered here.
    QTest::newRow("speaker") << int(agora::rtc::AUDIO_PLAYOUT_DEVICE) << "AiBoxPlayer";
    QTest::newRow("microphone") << int(agora::rtc::AUDIO_RECORDING_DEVICE) << "AiBoxMicro";
}

// Nothing chosen of the kind, and the system's default listed second: the
// window the class makes at its entry shows the default without making it
// a choice, so the class follows the default when it moves.
void TestDeviceSettingInClassWidget::listsShowTheSystemDefaultWithoutChoosingIt()
{
    QFETCH(int, kind);
    QFETCH(QString, box);
    // Devices no earlier case chose.
    RtcDevice dock { "default-test:dock", "Dock", {}, {}, {} };
    RtcDevice headset { "default-test:headset", "Headset", {}, {}, {} };
    // The default is listed second, so showing it proves the window does not just take the first
    // item.
    headset.isDefault = true;
    RtcDeviceList::setDevices(kind, { dock, headset });
    ThreadSignalSpy listed(m_service, &AgoraDeviceDetecting::signal_videoDeviceCollection);
    m_service->startEnumDevices();
    QTRY_VERIFY_WITH_TIMEOUT(listed.count() >= 1, 5000);
    agora::rtc::IRtcEngine *engine = VideoSDK::instance()->getRtcEngine();

    DeviceSettingInClassWidget window;
    auto *list = window.findChild<QComboBox *>(box);
    QTRY_COMPARE(list->currentText(), QStringLiteral("Headset"));
    // engineDevice reads the device the engine holds for the kind; it must be the default's id.
    QCOMPARE(engineDevice(engine, kind), headset.id);
    ThreadSignalSpy again(m_service, &AgoraDeviceDetecting::signal_videoDeviceCollection);
    m_service->startEnumDevices();
    QTRY_VERIFY_WITH_TIMEOUT(again.count() >= 1, 5000);
    // After another enumeration and a flush there is still no config file, so showing the default
    // saved nothing.
    SavedDeviceChoices::flush();
    QVERIFY(!QFile::exists(getDeviceConfigFilePath()));

    // The user makes the first one the default: the class takes it, and
    // the window shows it when it is opened.
    dock.isDefault = true;
    headset.isDefault = false;
    RtcDeviceList::setDevices(kind, { dock, headset });
    // Compared with no enumeration or wait: since nothing was chosen, the engine already follows
    // the new default.
    QCOMPARE(engineDevice(engine, kind), dock.id);
    window.show();
    QTRY_COMPARE(list->currentText(), QStringLiteral("Dock"));
    QCOMPARE(engineDevice(engine, kind), dock.id);
}

// Two identical webcams, the second saved: the class gets the second, and
// opening the window or listing again never switches to the first.
void TestDeviceSettingInClassWidget::twoCamerasOfOneNameKeepTheSavedOne()
{
    // Both cameras are named Webcam; only their ids tell them apart.
    RtcTestHooks::setDevices(agora::rtc::VIDEO_CAPTURE_DEVICE, { { "twin-1", "Webcam" }, { "twin-2", "Webcam" } });
    // Saves the second camera by name and guid, as a choice made in an earlier session would be.
    m_service->writeDeviceConfig(AGORA_DEVICE_CAMERA, "Webcam", "twin-2");
    ThreadSignalSpy listed(m_service, &AgoraDeviceDetecting::signal_videoDeviceCollection);
    m_service->startEnumDevices();
    QTRY_VERIFY_WITH_TIMEOUT(listed.count() >= 1, 5000);
    agora::rtc::IRtcEngine *engine = VideoSDK::instance()->getRtcEngine();
    QTRY_COMPARE(engineDevice(engine, agora::rtc::VIDEO_CAPTURE_DEVICE), QByteArray("twin-2"));
    QCOMPARE(m_service->initDevice(), -4); // nothing saved of the other kinds

    // Every camera set from here on is logged.
    static QStringList *set = nullptr;
    QStringList cameras;
    set = &cameras;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        if (set && text.startsWith(QLatin1String("setVideoDevice guid:")))
            set->append(text);
    });
    // The guard puts back the previous handler and clears the pointer even when a failed check
    // returns early.
    const auto restore = qScopeGuard([previous] {
        qInstallMessageHandler(previous);
        set = nullptr;
    });
    DeviceSettingInClassWidget window;
    auto *camera = window.findChild<QComboBox *>("AiBoxCamera");
    ThreadSignalSpy again(m_service, &AgoraDeviceDetecting::signal_videoDeviceCollection);
    m_service->startEnumDevices();
    QTRY_VERIFY_WITH_TIMEOUT(again.count() >= 1, 5000);
    QCOMPARE(m_service->initDevice(), -4); // nothing saved of the other kinds
    QTRY_COMPARE(m_service->getAgoraVideoDeviceId(), QStringLiteral("twin-2"));
    // Index 1 is the second Webcam, so the list picked its item by id; by text alone both entries
    // match.
    QCOMPARE(camera->currentIndex(), 1);
    QCOMPARE(engineDevice(engine, agora::rtc::VIDEO_CAPTURE_DEVICE), QByteArray("twin-2"));
    // No setVideoDevice line was logged, so neither opening the window nor listing again set any
    // camera, not even twin-2 once more.
    QCOMPARE(cameras, QStringList());
}

void TestDeviceSettingInClassWidget::edgesDoNotResize_data()
{
    QTest::addColumn<QPoint>("grip"); // from the bottom-right corner, inside the 5-pixel band
    QTest::addColumn<QPoint>("offset");
    // Grips are offsets from the corner. (-2, -2) lies inside the band of both edges, while (-2,
    // -100) and (-100, -2) lie inside only one.
    QTest::newRow("bottom-right corner") << QPoint(-2, -2) << QPoint(40, 30);
    QTest::newRow("right edge") << QPoint(-2, -100) << QPoint(40, 0);
    QTest::newRow("bottom edge") << QPoint(-100, -2) << QPoint(0, 40);
}

void TestDeviceSettingInClassWidget::edgesDoNotResize()
{
    QFETCH(QPoint, grip);
    QFETCH(QPoint, offset);
    DeviceSettingInClassWidget window;
    window.move(100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize size = window.size();
    QWindow *handle = window.windowHandle();
    // The press point is in window coordinates: for a window W by H with grip (-2, -2) it is (W-2,
    // H-2).
    const QPoint at = QPoint(size.width(), size.height()) + grip;
    // No resize cursor over the band, and a drag from it keeps the size.
    QTest::mouseMove(handle, at);
    // An arrow here, not a size cursor, shows the band offers no resizing.
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at);
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(handle, at + offset * i / 10 - (window.pos() - QPoint(100, 100)));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at + offset - (window.pos() - QPoint(100, 100)));
    QCOMPARE(window.size(), size);
}

void TestDeviceSettingInClassWidget::choosingAppliesAndRemembers_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("guid");
    // key is the INI key for the device name; the same key with Guid appended holds the id.
    QTest::newRow("speaker") << "AiBoxPlayer" << int(AGORA_DEVICE_SPEAKER) << "Headset" << "MySpk" << "spk-2";
    QTest::newRow("microphone") << "AiBoxMicro" << int(AGORA_DEVICE_MICROPHONE) << "USB Mic" << "MyMic" << "mic-2";
    QTest::newRow("camera") << "AiBoxCamera" << int(AGORA_DEVICE_CAMERA) << "USB Camera" << "MyCam" << "cam-2";
}

void TestDeviceSettingInClassWidget::choosingAppliesAndRemembers()
{
    QFETCH(QString, box);
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QString, key);
    QFETCH(QString, guid);
    ThreadSignalSpy listed(m_service, &AgoraDeviceDetecting::signal_videoDeviceCollection);
    DeviceSettingInClassWidget window;
    // The window asks for a fresh enumeration; its refill comes first.
    QTRY_VERIFY_WITH_TIMEOUT(listed.count() >= 1, 5000);
    QCoreApplication::processEvents();
    // Index 1 is the second device of each kind as listed in init, none of which is in use at the
    // start.
    window.findChild<QComboBox *>(box)->setCurrentIndex(1);
    // Reads the name in use from the service getter that matches the row's kind. Any type other
    // than speaker or microphone reads the camera.
    const auto inUse = [this, type] {
        if (type == AGORA_DEVICE_SPEAKER)
            return m_service->getAgoraPlaybackDeviceName();
        if (type == AGORA_DEVICE_MICROPHONE)
            return m_service->getAgoraRecordingDeviceName();
        return m_service->getAgoraVideoDeviceName();
    };
    // QTRY because the choice reaches the service asynchronously.
    QTRY_COMPARE(inUse(), name);
    // The flush writes the file before QSettings reads it.
    SavedDeviceChoices::flush();
    QSettings saved(getDeviceConfigFilePath(), QSettings::IniFormat);
    QCOMPARE(saved.value(key).toString(), name);
    QCOMPARE(saved.value(key + QStringLiteral("Guid")).toString(), guid);
}

void TestDeviceSettingInClassWidget::remoteSwitchIsAppliedByNameAfterItsDelay()
{
    ThreadSignalSpy listed(m_service, &AgoraDeviceDetecting::signal_videoDeviceCollection);
    DeviceSettingInClassWidget window;
    // The window's own refill is let through first so it cannot overwrite the switch under test.
    QTRY_VERIFY_WITH_TIMEOUT(listed.count() >= 1, 5000);
    QCoreApplication::processEvents();
    auto *micro = window.findChild<QComboBox *>("AiBoxMicro");
    // The clock starts just before the emit, so elapsed covers only the switch's delay. 90 leaves
    // a margin under the scaled 100 ms.
    QElapsedTimer clock;
    clock.start();
    emit SendAndReceiveMsg::instance()->signal_receiveSwitchDevice(ImMsgInfo(), switchOf("20001", 2, "USB Mic"));
    // Checked at once after the emit: the switch must wait for its delay, not apply synchronously.
    QCOMPARE(micro->currentText(), QStringLiteral("Built-in Mic")); // not yet
    QTRY_COMPARE(micro->currentText(), QStringLiteral("USB Mic"));
    QVERIFY(clock.elapsed() >= 90);
    QTRY_COMPARE(m_service->getAgoraRecordingDeviceName(), QStringLiteral("USB Mic"));
    SavedDeviceChoices::flush();
    QSettings saved(getDeviceConfigFilePath(), QSettings::IniFormat);
    // A remote switch is saved just as a choice made in the window is.
    QCOMPARE(saved.value("MyMic").toString(), QStringLiteral("USB Mic"));

    // Two switches in a row: both timers apply the second one.
    emit SendAndReceiveMsg::instance()->signal_receiveSwitchDevice(ImMsgInfo(), switchOf("20001", 1, "Speakers"));
    emit SendAndReceiveMsg::instance()->signal_receiveSwitchDevice(ImMsgInfo(), switchOf("20001", 1, "Headset"));
    QTRY_COMPARE(window.findChild<QComboBox *>("AiBoxPlayer")->currentText(), QStringLiteral("Headset"));
    // Waits long enough for the first switch's timer to fire as well; still seeing Headset shows
    // that the later message wins.
    QTest::qWait(150);
    QCOMPARE(window.findChild<QComboBox *>("AiBoxPlayer")->currentText(), QStringLiteral("Headset"));
}

void TestDeviceSettingInClassWidget::remoteSwitchesThatChangeNothing_data()
{
    QTest::addColumn<QString>("uid");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    // Each row differs from an applied switch in one field only: the uid, type 4, type 0, or a
    // name not in the list.
    QTest::newRow("another user") << "30001" << 3 << "USB Camera";
    QTest::newRow("type 4") << "20001" << 4 << "USB Camera";
    QTest::newRow("type 0") << "20001" << 0 << "USB Camera";
    QTest::newRow("unknown name") << "20001" << 3 << "No Such Camera";
}

void TestDeviceSettingInClassWidget::remoteSwitchesThatChangeNothing()
{
    QFETCH(QString, uid);
    QFETCH(int, type);
    QFETCH(QString, name);
    DeviceSettingInClassWidget window;
    emit SendAndReceiveMsg::instance()->signal_receiveSwitchDevice(ImMsgInfo(), switchOf(uid, type, name));
    // Waits past the scaled delay so a wrongly accepted switch would have landed before the check.
    QTest::qWait(200);
    QCOMPARE(window.findChild<QComboBox *>("AiBoxCamera")->currentText(), QStringLiteral("Front Camera"));
    SavedDeviceChoices::flush();
    // No file after the flush means nothing was saved either.
    QVERIFY(!QFile::exists(getDeviceConfigFilePath()));
}

void TestDeviceSettingInClassWidget::emptyCollectionKeepsTheList()
{
    DeviceSettingInClassWidget window;
    // An empty collection called straight into the slot leaves both cameras listed rather than
    // clearing the box.
    window.slot_videoDeviceCollection(QVariantMap());
    QCOMPARE(window.findChild<QComboBox *>("AiBoxCamera")->count(), 2);
    // A refill whose device in use is gone selects and sets the first one.
    RtcTestHooks::setDevices(agora::rtc::VIDEO_CAPTURE_DEVICE, { { "cam-9", "Other Camera" }, { "cam-2", "USB Camera" } });
    ThreadSignalSpy done(m_service, &AgoraDeviceDetecting::signal_videoDeviceCollection);
    m_service->startEnumDevices();
    QTRY_VERIFY_WITH_TIMEOUT(done.count() > 0, 5000); // emitted on the enumeration thread
    // The window selects the first item and also sets it on the service, as the next check shows.
    QTRY_COMPARE(window.findChild<QComboBox *>("AiBoxCamera")->currentText(), QStringLiteral("Other Camera"));
    QTRY_COMPARE(m_service->getAgoraVideoDeviceId(), QStringLiteral("cam-9"));
}

void TestDeviceSettingInClassWidget::barOwnsOneWindow()
{
    // Held in a unique_ptr so the bar can be destroyed mid-case and the window pointer checked
    // afterwards.
    auto bar = std::make_unique<ClassWidgetSetting>();
    // QPointer turns null when the window is destroyed, which the last check relies on.
    QPointer<DeviceSettingInClassWidget> window = bar->deviceSettingWindow();
    QVERIFY(window);
    // No parent, yet it is destroyed with the bar, as the end of the case shows.
    QCOMPARE(window->parent(), nullptr); // a window of its own
    QVERIFY(window->isHidden());

    // Each button shows that one window, modal, and the bar waits until it
    // is closed; the next showing is the same window again.
    struct Showing
    {
        // The visible DeviceSettingInClassWidget found among the top-level widgets while the bar
        // waits.
        DeviceSettingInClassWidget *shown = nullptr;
        bool visible = false;
        Qt::WindowModality modality = Qt::NonModal;
    };
    QVector<Showing> showings;
    // Camera is pressed twice to show that a later press reopens the same window instead of making
    // another.
    for (const char *button : { "btnCamera", "btnAudio", "btnCamera" }) {
        // Runs inside the bar's wait: notes what shows, then closes it.
        QTimer::singleShot(0, this, [&showings, &window]() {
            Showing showing;
            // Scans every top-level widget, so a second visible instance would be caught; the last
            // one found is kept.
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *shown = qobject_cast<DeviceSettingInClassWidget *>(top); shown && shown->isVisible())
                    showing.shown = shown;
            }
            showing.visible = window && window->isVisible();
            showing.modality = window ? window->windowModality() : Qt::NonModal;
            showings.append(showing);
            if (window)
                window->findChild<QPushButton *>(QStringLiteral("closePushButton"))->click();
        });
        bar->findChild<QPushButton *>(QLatin1String(button))->click();
        // After the click returns, the window is hidden, not deleted, and the bar still hands back
        // the same one.
        QVERIFY2(window && window->isHidden(), button);
        QCOMPARE(bar->deviceSettingWindow(), window.data());
    }
    QCOMPARE(showings.size(), 3);
    for (const Showing &showing : showings) {
        QCOMPARE(showing.shown, window.data());
        QVERIFY(showing.visible);
        QCOMPARE(showing.modality, Qt::ApplicationModal);
    }

    // The window goes with the bar.
    bar.reset();
    QVERIFY(!window);
}

void TestDeviceSettingInClassWidget::barTellsOfEveryPlugAndUnplug_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<bool>("plug");
    // Rows cover unplugging a device that is listed and plugging a new one, for each kind.
    QTest::newRow("microphone unplugged") << int(agora::rtc::AUDIO_RECORDING_DEVICE) << QByteArray("mic-2") << false;
    QTest::newRow("speaker plugged") << int(agora::rtc::AUDIO_PLAYOUT_DEVICE) << QByteArray("spk-3") << true;
    QTest::newRow("camera plugged") << int(agora::rtc::VIDEO_CAPTURE_DEVICE) << QByteArray("cam-3") << true;
    QTest::newRow("camera unplugged") << int(agora::rtc::VIDEO_CAPTURE_DEVICE) << QByteArray("cam-2") << false;
}

void TestDeviceSettingInClassWidget::barTellsOfEveryPlugAndUnplug()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, id);
    QFETCH(bool, plug);
    // Shown and exposed so that the bar can show a tooltip.
    ClassWidgetSetting bar;
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Hides any leftover tooltip so the later text check sees only the one this plug causes.
    QToolTip::hideText();
    agora::rtc::IRtcEngine *engine = VideoSDK::instance()->getRtcEngine();
    // The camera kind reports on the video state signal; both audio kinds report on the audio one.
    ThreadSignalSpy reported(VideoSDK::instance(), kind == agora::rtc::VIDEO_CAPTURE_DEVICE
                                                  ? &VideoSDK::signal_VideoDeviceStateChanged
                                                  : &VideoSDK::signal_AudioDeviceStateChanged);
    // The hooks return false when the plug or unplug could not be made, which fails the case at
    // once.
    QVERIFY(plug ? RtcTestHooks::plugDevice(engine, kind, { id, "New Device" })
                 : RtcTestHooks::unplugDevice(engine, kind, id));
    // Exactly one report per plug or unplug.
    QTRY_COMPARE(reported.count(), 1);
    // Plug and unplug rows both expect the pluggedout text in the default language.
    QTRY_COMPARE(QToolTip::text(), Translatelanguage::instance()->getText(QStringLiteral("pluggedout"),
                                                                         Translatelanguage::LanguageDefault));
    // Hidden again so the tooltip does not carry into the next row.
    QToolTip::hideText();
}

LESSONRY_TEST_MAIN(TestDeviceSettingInClassWidget)
#include "tst_devicesettinginclasswidget.moc"
