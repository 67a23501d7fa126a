/*
 * A four-step device check (speaker, microphone, camera, report) run over the shared
 * AgoraDeviceDetecting service. Each button calls switchStep, which picks the tabs and calls
 * enterStep. enterStep first lets saveCurrentChoose record the verdict of the step being left,
 * then loads the new step's device list and starts or stops its test. fillDeviceBox, takeDevice
 * and applyChoice keep the current device and its test evidence (level heard, picture shown,
 * failure). The service's level, ready and failure signals update that evidence, filtered by
 * device id. Closing runs stopForClose once; it ends every test and drops the service pointer.
 */
#include "devicedetectingwidget.h"
#include "ui_devicedetectingwidget.h"

#include "biz/device/agora/agoradevicedetecting.h"
#include "mgr/singleton.h"
#include "rolepolicy.h"
#include "utility/actionlog.h"
#include "utility/translatelanguage.h"
#include "utility/widget/promptmessagewidget.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>

namespace {

// The level interval handed to each recordingDeviceTest call, on start and on stop alike.
const int kVolumeIntervalMs = 50;
// The display time given to every prompt this window shows.
const int kToastSeconds = 3;
// setStepTitleStyle puts this on the current step's title and kPlainStyle on the one it replaces.
const char kCurrentStyle[] = "QLabel{color: #ffffff;font-size: 12px;border-radius: 18.5px;background-color: #f06450;}";
const char kPlainStyle[] = "QLabel{color: #666666;font-size: 12px;border-radius: 18.5px;}";

// This system has no Windows older than 7: the speaker test page with its
// test sound is always the one shown.
bool olderThanWindows7()
{
    return false;
}

} // namespace

// Tool and frameless: no task-bar entry and no system frame. The hidden tab bars leave the buttons
// as the only way between the steps.
DeviceDetectingWidget::DeviceDetectingWidget(QWidget *parent)
    : BaseMainWidget(parent)
    , ui(new Ui::DeviceDetectingWidget)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    ui->tabWidgetOut->tabBar()->hide();
    ui->tabWidgetIn->tabBar()->hide();
    ui->tabWidgetOut->setCurrentIndex(0);
    ui->tabWidgetIn->setCurrentIndex(0);

    // The window shares one detection service with the rest of the program. Device enumeration
    // starts here, before any step asks for a list.
    m_pDeviceDetecting = Singleton<AgoraDeviceDetecting>::instance();
    m_pDeviceDetecting->initDevice();
    m_pDeviceDetecting->startEnumDevices();
    connect(m_pDeviceDetecting, &AgoraDeviceDetecting::signal_microphoneLevel, this, &DeviceDetectingWidget::slot_microphoneLevel);
    connect(m_pDeviceDetecting, &AgoraDeviceDetecting::signal_recordingDeviceFailed, this,
            &DeviceDetectingWidget::slot_recordingDeviceFailed);
    connect(m_pDeviceDetecting, &AgoraDeviceDetecting::signal_videoDeviceFailed, this,
            &DeviceDetectingWidget::slot_videoDeviceFailed);
    connect(m_pDeviceDetecting, &AgoraDeviceDetecting::signal_videoDeviceReady, this,
            &DeviceDetectingWidget::slot_videoDeviceReady);
    connect(m_pDeviceDetecting, &AgoraDeviceDetecting::signal_AudioDeviceStateChanged, this,
            &DeviceDetectingWidget::slot_AudioDeviceStateChanged);
    connect(m_pDeviceDetecting, &AgoraDeviceDetecting::signal_VideoDeviceStateChanged, this,
            &DeviceDetectingWidget::slot_VideoDeviceStateChanged);
    connect(m_pDeviceDetecting, &AgoraDeviceDetecting::signal_audioPlayoutCollection, this,
            &DeviceDetectingWidget::slot_audioPlayoutCollection);
    connect(m_pDeviceDetecting, &AgoraDeviceDetecting::signal_audioRecordCollection, this,
            &DeviceDetectingWidget::slot_audioRecordCollection);
    connect(m_pDeviceDetecting, &AgoraDeviceDetecting::signal_videoDeviceCollection, this,
            &DeviceDetectingWidget::slot_videoDeviceCollection);
    // When the service has read the devices in use, a list that was shown without one gets
    // refilled to select it.
    connect(m_pDeviceDetecting, &AgoraDeviceDetecting::signal_currentDevicesRead, this, &DeviceDetectingWidget::showDeviceInUse);
}

DeviceDetectingWidget::~DeviceDetectingWidget()
{
    // Destroyed without being closed: the tests end here all the same,
    // before the camera view goes.
    if (m_pDeviceDetecting) {
        // stopForClose nulls the pointer, so a window that was already closed does not stop the
        // tests a second time here.
        m_pDeviceDetecting->recordingDeviceTest(false, kVolumeIntervalMs);
        m_pDeviceDetecting->playbackDeviceTest(false, QString());
        m_pDeviceDetecting->videoDeviceTest(false, ui->widgetVideo);
    }
    delete ui;
}

void DeviceDetectingWidget::switchStep(const DEVICEDETECTIN_TYPE &type, const bool &isSave)
{
    // The outer tab is the start page (0) or the test pages (1). The inner tab is the step.
    switch (type) {
    case DEVICEDETECTIN_PLAYER:
        ui->tabWidgetOut->setCurrentIndex(1);
        // olderThanWindows7 always returns false, so this is inner tab 1, the page with the test
        // sound.
        ui->tabWidgetIn->setCurrentIndex(olderThanWindows7() ? 0 : 1);
        enterStep(type, isSave);
        break;
    case DEVICEDETECTIN_MICROPHONE:
    case DEVICEDETECTIN_CAMERA:
    case DEVICEDETECTIN_REPORT:
        // The enumerator's value is the inner tab index, so the tab order must follow the enum.
        ui->tabWidgetIn->setCurrentIndex(int(type));
        enterStep(type, isSave);
        break;
    case DEVICEDETECTIN_FINISH:
        // Finish with save closes the window. Without save it goes back to the start page to test
        // again.
        if (isSave)
            closeSequence();
        else
            ui->tabWidgetOut->setCurrentIndex(0);
        break;
    default:
        break;
    }
}

void DeviceDetectingWidget::enterStep(const DEVICEDETECTIN_TYPE &type, const bool &isSave)
{
    // This runs before the new step starts its test, so the verdict uses the evidence the previous
    // step's test gathered.
    saveCurrentChoose(type, isSave);
    switch (type) {
    case DEVICEDETECTIN_PLAYER:
        loadDeviceList(AGORA_DEVICE_SPEAKER);
        setStepTitleStyle(ui->labelPlayerTitle, ui->labelDetectingFinish);
        break;
    case DEVICEDETECTIN_PLAYER_TEST:
    case DEVICEDETECTIN_MICROPHONE:
        // Leaving the speaker step with the sound still playing: the toggle stops it.
        if (m_isPlaying)
            on_pushButtonPlayStart_clicked();
        loadDeviceList(AGORA_DEVICE_MICROPHONE);
        // Without a microphone no test runs, and m_microphoneHeard stays false.
        startRecordingTest(!m_recordingDevices.isEmpty());
        setStepTitleStyle(ui->labelSpeakerTitle, ui->labelPlayerTitle);
        break;
    case DEVICEDETECTIN_CAMERA:
        // The microphone test stops here, but its heard and failed flags stay until another device
        // or run clears them.
        startRecordingTest(false);
        loadDeviceList(AGORA_DEVICE_CAMERA);
        if (!m_videoDevices.isEmpty())
            startCameraTest(true);
        setStepTitleStyle(ui->labelVideoTitle, ui->labelSpeakerTitle);
        break;
    case DEVICEDETECTIN_REPORT:
        // Stops the camera test before the report reads the three verdicts.
        startCameraTest(false);
        setStepTitleStyle(ui->labelDetectingFinish, ui->labelVideoTitle);
        showTestReport();
        break;
    default:
        break;
    }
}

void DeviceDetectingWidget::saveCurrentChoose(const DEVICEDETECTIN_TYPE &type, const bool &isSave)
{
    // type is the step being entered, so the flag set belongs to the step being left. Entering the
    // microphone step records the speaker, entering the camera step records the microphone, and
    // entering the report records the camera. PLAYER and FINISH set nothing and only log.
    bool *flag = nullptr;
    int kind = 0;
    QString typeName;
    switch (type) {
    case DEVICEDETECTIN_PLAYER_TEST:
    case DEVICEDETECTIN_MICROPHONE:
        flag = &m_playoutOk;
        kind = AGORA_DEVICE_SPEAKER;
        typeName = QStringLiteral("Playout");
        break;
    case DEVICEDETECTIN_CAMERA:
        flag = &m_recordOk;
        kind = AGORA_DEVICE_MICROPHONE;
        typeName = QStringLiteral("Microphone");
        break;
    case DEVICEDETECTIN_REPORT:
        flag = &m_videoOk;
        kind = AGORA_DEVICE_CAMERA;
        typeName = QStringLiteral("Camera");
        break;
    default:
        break;
    }
    // Only a device that delivered under its test passes: none at all, one
    // that failed, or one that gave nothing yet did not.
    bool save = isSave;
    const char *notDelivered = nullptr;
    // The speaker has no evidence check: the user's answer stands. Example: entering the camera
    // step with isSave true, a microphone as the current kind, no failure and a level heard leaves
    // notDelivered null, so m_recordOk becomes true.
    if (flag == &m_recordOk && save) {
        if (m_currentDeviceKind != AGORA_DEVICE_MICROPHONE)
            notDelivered = "there was no microphone to choose";
        else if (m_microphoneFailed)
            notDelivered = "the microphone failed under test";
        else if (!m_microphoneHeard)
            notDelivered = "the microphone gave no level";
    }
    if (flag == &m_videoOk && save) {
        if (m_currentDeviceKind != AGORA_DEVICE_CAMERA)
            notDelivered = "there was no camera to choose";
        else if (m_cameraFailed)
            notDelivered = "the camera failed under test";
        else if (!m_cameraShown)
            notDelivered = "the camera gave no picture";
    }
    // A demoted answer counts as a "no" everywhere below: in the flag, in the forgotten device and
    // in the log.
    if (notDelivered) {
        qInfo("saveCurrentChoose: %s, not remembered as working", notDelivered);
        save = false;
    }
    if (flag) {
        *flag = save;
        // A failed step forgets the device. Kind 0 then matches no list type, so showDeviceInUse
        // may refill the next list.
        if (!save) {
            m_currentDeviceName.clear();
            m_currentDeviceId.clear();
            m_currentDeviceKind = 0;
        } else if (m_currentDeviceKind == kind && m_pDeviceDetecting) {
            // Only a passed device of the step's own kind is written to the configuration, so it
            // is remembered next time.
            m_pDeviceDetecting->writeDeviceConfig(AGORA_DEVICE_TYPE(kind), m_currentDeviceName, m_currentDeviceId);
        } else {
            // The step had no device of its own kind to choose.
            qInfo("saveCurrentChoose: no %s was chosen, nothing remembered", qUtf8Printable(typeName));
        }
    }
    qInfo() << "saveCurrentChoose currentDeviceName:" << m_currentDeviceName;
    ActionLog::instance()->NormalInfo(QStringLiteral("save_current_choose_device"),
                                      QStringLiteral("{isSave:%1, deviceTypeName:%2}").arg(save ? 1 : 0).arg(typeName));
}

void DeviceDetectingWidget::loadDeviceList(int deviceType)
{
    // Set even without the service. The collection slots, showDeviceInUse and the microphone
    // failure slot all look at this type.
    m_currentDeviceType = deviceType;
    if (!m_pDeviceDetecting)
        return;
    QString missing;
    switch (deviceType) {
    case AGORA_DEVICE_MICROPHONE:
        m_recordingDevices = m_pDeviceDetecting->getRecordingDeviceCollection();
        if (!m_recordingDevices.isEmpty())
            setRecordingDeviceBox(m_recordingDevices);
        else
            missing = QStringLiteral("notanymicrophonedevices");
        break;
    case AGORA_DEVICE_SPEAKER:
        m_playoutDevices = m_pDeviceDetecting->getPlayoutDeviceCollection();
        if (m_playoutDevices.isEmpty())
            missing = QStringLiteral("notanyspeakerdevices");
        else if (olderThanWindows7())
            setPlayoutDeviceBox_XP(m_playoutDevices);
        else
            setPlayoutDeviceBox(m_playoutDevices);
        break;
    case AGORA_DEVICE_CAMERA:
        m_videoDevices = m_pDeviceDetecting->getVideoDeviceCollection();
        if (!m_videoDevices.isEmpty())
            setVideoDeviceBox(m_videoDevices);
        else
            missing = QStringLiteral("notpluggedcameradevice");
        break;
    default:
        break;
    }
    // An empty list gets a translated prompt. Its box is neither cleared nor refilled.
    if (!missing.isEmpty())
        showPromptMessage(Translatelanguage::instance()->getText(missing, Translatelanguage::LanguageDefault), this,
                          kToastSeconds, false);
}

void DeviceDetectingWidget::setPlayoutDeviceBox(const QVariantMap &map)
{
    fillDeviceBox(ui->AiBoxPlayer, AGORA_DEVICE_SPEAKER, map, &DeviceDetectingWidget::slot_AiBoxPlayerCurrentIndexChanged, "names:");
}

void DeviceDetectingWidget::setPlayoutDeviceBox_XP(const QVariantMap &map)
{
    fillDeviceBox(ui->AiBoxPlayer_xp, AGORA_DEVICE_SPEAKER, map, &DeviceDetectingWidget::slot_AiBoxPlayerCurrentIndexChanged, "names:");
}

void DeviceDetectingWidget::setRecordingDeviceBox(const QVariantMap &map)
{
    fillDeviceBox(ui->AiBoxSpeaker, AGORA_DEVICE_MICROPHONE, map, &DeviceDetectingWidget::slot_AiBoxSpeakerCurrentIndexChanged,
                  "setRecordingDeviceBox names:");
}

void DeviceDetectingWidget::setVideoDeviceBox(const QVariantMap &map)
{
    fillDeviceBox(ui->AiBoxVideo, AGORA_DEVICE_CAMERA, map, &DeviceDetectingWidget::slot_AiBoxVideoCurrentIndexChanged, "names:");
}

// Refills box with the names of map. The remembered device of the kind
// (by its id where names repeat) is selected and applied through handler,
// also when the index did not change. With none remembered, the device in
// use is shown and taken as the step's choice without being set: set, the
// system's default would become a choice the engine keeps when the default
// moves, before the user confirmed anything. Until the service has read
// the device in use, the first one is shown and nothing is taken.
void DeviceDetectingWidget::fillDeviceBox(QComboBox *box, int kind, const QVariantMap &map, void (DeviceDetectingWidget::*handler)(int),
                                          const char *logText)
{
    const QStringList names = map.value(QStringLiteral("name")).toStringList();
    const QStringList ids = map.value(QStringLiteral("guid")).toStringList();
    // Detached while refilling, so clear, addItem and setCurrentIndex do not apply a device the
    // user never chose.
    QObject::disconnect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, handler);
    box->clear();
    for (const QString &name : names) {
        qDebug() << logText << name;
        box->addItem(name);
    }
    // A negative index means no remembered device of this kind is in map, or that there is no
    // service.
    const int remembered = m_pDeviceDetecting ? m_pDeviceDetecting->savedDeviceIndex(AGORA_DEVICE_TYPE(kind), map) : -1;
    if (remembered >= 0) {
        // Connected before setCurrentIndex. When the index changes, the signal runs handler, and
        // the explicit call below runs it again. When the index does not change, only the explicit
        // call applies it.
        QObject::connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, handler);
        box->setCurrentIndex(remembered);
        (this->*handler)(remembered);
        return;
    }
    QString inUse;
    if (m_pDeviceDetecting) {
        inUse = kind == AGORA_DEVICE_SPEAKER       ? m_pDeviceDetecting->getAgoraPlaybackDeviceId()
            : kind == AGORA_DEVICE_MICROPHONE ? m_pDeviceDetecting->getAgoraRecordingDeviceId()
                                              : m_pDeviceDetecting->getAgoraVideoDeviceId();
    }
    // Example: ids {a, b, c} and the device in use is "b", so index is 1 and "b" is taken. If the
    // id is empty or unknown, index is -1: entry 0 is shown and nothing is taken.
    const int index = inUse.isEmpty() ? -1 : ids.indexOf(inUse);
    // qMax keeps -1 from clearing the selection. The first entry is shown instead.
    box->setCurrentIndex(qMax(0, index));
    // Reconnected only after the selection, so showing the device in use never sets it.
    QObject::connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, handler);
    // Also covers a guid list longer than the name list.
    if (index < 0 || index >= names.size())
        return;
    // Not set, but tested all the same: its levels, pictures and failures
    // are the step's.
    takeDevice(kind, ids.at(index), names.at(index));
}

void DeviceDetectingWidget::takeDevice(int kind, const QString &id, const QString &name)
{
    // The step's current device. saveCurrentChoose writes it when the step passes.
    m_currentDeviceId = id;
    m_currentDeviceName = name;
    m_currentDeviceKind = kind;
    // Taking the same microphone again keeps what its test gave so far.
    if (kind == AGORA_DEVICE_MICROPHONE && id != m_testedMicrophoneId) {
        // Another microphone: what the last one gave is not its own.
        m_testedMicrophoneId = id;
        m_microphoneHeard = false;
        m_microphoneFailed = false;
    } else if (kind == AGORA_DEVICE_CAMERA && id != m_testedCameraId) {
        // Another camera: its own test, its own pictures and failures. It
        // tells once that it gives pictures: that may have come already.
        m_testedCameraId = id;
        // Example: the test is on and a ready signal for camera "x" came before "x" was taken.
        // Taking "x" now counts it as shown without waiting for another signal.
        m_cameraShown = m_cameraTestOn && id == m_readyCameraId;
        m_cameraFailed = false;
        ui->widgetVideo->setVideoMuted(false);
    }
}

void DeviceDetectingWidget::showDeviceInUse()
{
    if (!m_pDeviceDetecting)
        return;
    // A list shown before the device in use was known takes it now; one
    // whose device was taken (remembered, chosen or in use) stays.
    if (m_currentDeviceKind == m_currentDeviceType)
        return;
    if (m_currentDeviceType == AGORA_DEVICE_SPEAKER && !m_playoutDevices.isEmpty())
        setPlayoutDeviceBox(m_playoutDevices);
    else if (m_currentDeviceType == AGORA_DEVICE_MICROPHONE && !m_recordingDevices.isEmpty())
        setRecordingDeviceBox(m_recordingDevices);
    else if (m_currentDeviceType == AGORA_DEVICE_CAMERA && !m_videoDevices.isEmpty())
        setVideoDeviceBox(m_videoDevices);
}

void DeviceDetectingWidget::applyChoice(int kind, const QVariantMap &devices, int index, const char *record, const char *logText)
{
    const QStringList ids = devices.value(QStringLiteral("guid")).toStringList();
    const QStringList names = devices.value(QStringLiteral("name")).toStringList();
    // Out-of-range indexes come from a cleared box (-1) or a list shorter than the box. They, and
    // a missing service, change nothing.
    if (index < 0 || index >= ids.size() || index >= names.size() || !m_pDeviceDetecting)
        return;
    takeDevice(kind, ids.at(index), names.at(index));
    if (kind == AGORA_DEVICE_SPEAKER) {
        // Unlike fillDeviceBox with nothing remembered, a choice here is set on the engine as well
        // as taken.
        m_pDeviceDetecting->setPlayoutDevice(m_currentDeviceId);
    } else if (kind == AGORA_DEVICE_MICROPHONE) {
        // Set, it is opened again: an earlier failure is not this opening's.
        m_microphoneFailed = false;
        m_pDeviceDetecting->setRecordingDevice(m_currentDeviceId);
    } else {
        m_pDeviceDetecting->setVideoDevice(m_currentDeviceId);
    }
    // record is the action-log key, logText the debug prefix.
    ActionLog::instance()->NormalInfo(QString::fromLatin1(record),
                                      QStringLiteral("{name:%1, id:%2}").arg(m_currentDeviceName, m_currentDeviceId));
    qDebug() << logText << m_currentDeviceName;
}

void DeviceDetectingWidget::slot_AiBoxPlayerCurrentIndexChanged(int index)
{
    applyChoice(AGORA_DEVICE_SPEAKER, m_playoutDevices, index, "AiBoxPlayer_currentIndexChanged", "AiBoxPlayer currentIndexChanged:");
}

void DeviceDetectingWidget::slot_AiBoxSpeakerCurrentIndexChanged(int index)
{
    applyChoice(AGORA_DEVICE_MICROPHONE, m_recordingDevices, index, "AiBoxSpeaker_currentIndexChanged",
                "AiBoxSpeaker currentIndexChanged:");
}

void DeviceDetectingWidget::slot_AiBoxVideoCurrentIndexChanged(int index)
{
    applyChoice(AGORA_DEVICE_CAMERA, m_videoDevices, index, "AiBoxVideo_currentIndexChanged", "AiBoxVideo currentIndexChanged:");
}

QString DeviceDetectingWidget::getAudioTestFile()
{
    // Joined with no separator, so the policy's sound path must start with one.
    const QString path = QCoreApplication::applicationDirPath() + RolePolicy::current().deviceTestSound;
    qInfo() << "filePath:" << path;
    return path;
}

void DeviceDetectingWidget::on_pushButtonPlayStart_clicked()
{
    // The toggle flips first, and the service test follows the new state. The speakerOn image
    // shows while stopped, the pause image while playing, and the step's title is hidden during
    // playback.
    if (m_isPlaying) {
        m_isPlaying = false;
        ui->widgetPlayTitle->show();
        ui->pushButtonPlayStart->setStyleSheet(QStringLiteral("border-image: url(:/image/setting/speakerOn.png);"));
    } else {
        m_isPlaying = true;
        ui->widgetPlayTitle->hide();
        ui->pushButtonPlayStart->setStyleSheet(QStringLiteral("border-image: url(:/image/setting/SpeakerPause.png);"));
    }
    // -1 is only logged when there is no service. The file path is also built when stopping.
    const int result = m_pDeviceDetecting ? m_pDeviceDetecting->playbackDeviceTest(m_isPlaying, getAudioTestFile()) : -1;
    qInfo() << "pushButtonPlayStart errorNum:" << result;
}

void DeviceDetectingWidget::slot_microphoneLevel(const QString &microphoneId, uint volume)
{
    // A level of the microphone switched away from, still on its way, is
    // neither shown nor counted for the one now tested.
    if (microphoneId.isEmpty() || microphoneId != m_testedMicrophoneId) {
        qDebug() << "slot_microphoneLevel: of a microphone not under test:" << microphoneId;
        return;
    }
    // The bar runs from 0 to 255, and the volume is shown as given.
    ui->progressBarSpeaker->setRange(0, 255);
    ui->progressBarSpeaker->setValue(int(volume));
    // A level counts only during a run, only when above zero, and only while no failure is known.
    // After a failure even loud levels do not pass the step.
    if (m_recordingTestOn && volume > 0 && !m_microphoneFailed)
        m_microphoneHeard = true;
    qDebug() << "slot_microphoneLevel:" << microphoneId << "volume:" << volume;
}

void DeviceDetectingWidget::startRecordingTest(bool start)
{
    // Stopping keeps m_microphoneHeard. Only a new run clears it, so the verdict taken after the
    // stop still sees it.
    m_recordingTestOn = start;
    if (start) {
        // Each run shows and counts only its own levels.
        m_microphoneHeard = false;
        ui->progressBarSpeaker->setValue(0);
    }
    // Nothing is tested without a microphone.
    ui->label_9->setVisible(start);
    if (m_pDeviceDetecting)
        m_pDeviceDetecting->recordingDeviceTest(start, kVolumeIntervalMs);
}

void DeviceDetectingWidget::slot_recordingDeviceFailed(const QString &microphoneId, const QString &why)
{
    qWarning() << "slot_recordingDeviceFailed:" << microphoneId << why;
    // Failures told outside the microphone step are only logged.
    if (m_currentDeviceType != AGORA_DEVICE_MICROPHONE)
        return;
    // A failure of the microphone switched away from, told after the
    // switch, says nothing of the one now tested. One the engine could not
    // name (none listed to it) may be the tested one's: it counts.
    if (!microphoneId.isEmpty() && microphoneId != m_testedMicrophoneId) {
        qInfo() << "slot_recordingDeviceFailed: of a microphone not under test:" << microphoneId;
        return;
    }
    // The failure clears the bar and blocks m_microphoneHeard until the device is taken again or
    // set again.
    m_microphoneFailed = true;
    ui->progressBarSpeaker->setValue(0);
    showPromptMessage(Translatelanguage::instance()->getText(QStringLiteral("microphonefailed"), Translatelanguage::LanguageDefault),
                      this, kToastSeconds, false);
}

void DeviceDetectingWidget::startCameraTest(bool start)
{
    // Both start and stop forget the ready camera, so no earlier run's ready signal can be
    // credited by takeDevice.
    m_cameraTestOn = start;
    m_readyCameraId.clear();
    if (start) {
        // The engine tells again at the test's start whether the camera
        // gives pictures or fails: an earlier run's answer does not count.
        m_cameraShown = false;
        m_cameraFailed = false;
        ui->widgetVideo->setVideoMuted(false);
    }
    if (m_pDeviceDetecting)
        m_pDeviceDetecting->videoDeviceTest(start, ui->widgetVideo);
}

void DeviceDetectingWidget::slot_videoDeviceFailed(const QString &cameraId, const QString &why)
{
    qWarning() << "slot_videoDeviceFailed:" << cameraId << why;
    // Failures arriving after the test stopped, such as during the report or after close, are
    // ignored.
    if (!m_cameraTestOn)
        return;
    // A failed camera no longer counts as ready for a later takeDevice.
    if (cameraId == m_readyCameraId)
        m_readyCameraId.clear();
    // A failure of the camera chosen before, told after another was
    // chosen, says nothing of the new one.
    if (cameraId != m_testedCameraId) {
        qInfo("slot_videoDeviceFailed: of a camera no longer chosen");
        return;
    }
    m_cameraFailed = true;
    m_cameraShown = false;
    // No picture: not even the last one the camera gave.
    ui->widgetVideo->setVideoMuted(true);
    showPromptMessage(Translatelanguage::instance()->getText(QStringLiteral("camerafailed"), Translatelanguage::LanguageDefault),
                      this, kToastSeconds, false);
}

void DeviceDetectingWidget::slot_videoDeviceReady(const QString &cameraId)
{
    if (!m_cameraTestOn)
        return;
    // Kept for the step's camera when that becomes known later.
    m_readyCameraId = cameraId;
    if (cameraId != m_testedCameraId)
        return;
    qInfo("slot_videoDeviceReady: the camera gives pictures");
    m_cameraShown = true;
    // A picture after a failure makes the camera count as working again.
    m_cameraFailed = false;
    ui->widgetVideo->setVideoMuted(false);
}

void DeviceDetectingWidget::slot_AudioDeviceStateChanged(const char *deviceId, int deviceType, int deviceState)
{
    Q_UNUSED(deviceId)
    Q_UNUSED(deviceState)
    m_currentDeviceType = 3;
    qInfo() << "slot_AudioDeviceStateChanged:" << deviceType;
}

void DeviceDetectingWidget::slot_VideoDeviceStateChanged(const char *, int, int)
{
    // loadDeviceList also makes the camera the current device type, whatever step is on screen.
    loadDeviceList(AGORA_DEVICE_CAMERA);
    qInfo("slot_VideoDeviceStateChanged...");
}

void DeviceDetectingWidget::slot_audioPlayoutCollection(QVariantMap audioPlayoutMap)
{
    // An empty collection is ignored, so the last known list stays, both for the box and for
    // applyChoice.
    if (audioPlayoutMap.isEmpty())
        return;
    m_playoutDevices = audioPlayoutMap;
    // Refilled only on the step whose type matches. Other lists are only stored for later.
    if (m_currentDeviceType == AGORA_DEVICE_SPEAKER)
        setPlayoutDeviceBox(audioPlayoutMap);
}

void DeviceDetectingWidget::slot_audioRecordCollection(QVariantMap audioInputMap)
{
    if (audioInputMap.isEmpty())
        return;
    m_recordingDevices = audioInputMap;
    if (m_currentDeviceType == AGORA_DEVICE_MICROPHONE)
        setRecordingDeviceBox(audioInputMap);
}

void DeviceDetectingWidget::slot_videoDeviceCollection(QVariantMap videoDeviceMap)
{
    if (videoDeviceMap.isEmpty())
        return;
    m_videoDevices = videoDeviceMap;
    if (m_currentDeviceType == AGORA_DEVICE_CAMERA)
        setVideoDeviceBox(videoDeviceMap);
}

void DeviceDetectingWidget::setStepTitleStyle(QLabel *current, QLabel *previous)
{
    if (current)
        current->setStyleSheet(QLatin1String(kCurrentStyle));
    if (previous)
        previous->setStyleSheet(QLatin1String(kPlainStyle));
}

void DeviceDetectingWidget::showTestReport()
{
    // All three must pass to show the class-type label and hide restart. Any failure shows the
    // fault label instead.
    if (m_playoutOk && m_recordOk && m_videoOk) {
        ui->labelDeviceFault->hide();
        ui->labelClassType->show();
        ui->pushButtonRestart->hide();
    } else {
        ui->labelDeviceFault->show();
        ui->labelClassType->hide();
    }
    const QPixmap good(QStringLiteral(":/image/setting/icon_Good.png"));
    const QPixmap fault(QStringLiteral(":/image/setting/icon_Fault.png"));
    ui->labelPlayerType->setPixmap(m_playoutOk ? good : fault);
    ui->labelSpeakerType->setPixmap(m_recordOk ? good : fault);
    ui->labelVideoType->setPixmap(m_videoOk ? good : fault);
    // Each icon also carries its verdict as a dynamic property.
    ui->labelPlayerType->setProperty("passed", m_playoutOk);
    ui->labelSpeakerType->setProperty("passed", m_recordOk);
    ui->labelVideoType->setProperty("passed", m_videoOk);
}

void DeviceDetectingWidget::closeSequence()
{
    // m_closing makes the sequence run once, whether the buttons or the window system started it.
    if (m_closing)
        return;
    stopForClose();
    // close() reaches closeEvent, which finds m_closing set and does not stop again.
    close();
}

void DeviceDetectingWidget::stopForClose()
{
    m_closing = true;
    // Emitted before the tests stop, at the start of every close.
    emit signal_close();
    if (m_pDeviceDetecting) {
        m_recordingTestOn = false;
        m_pDeviceDetecting->recordingDeviceTest(false, kVolumeIntervalMs);
        m_pDeviceDetecting->playbackDeviceTest(false, QString());
        // The camera test draws into this window's view: it ends with it.
        m_cameraTestOn = false;
        m_pDeviceDetecting->videoDeviceTest(false, ui->widgetVideo);
        // From here loadDeviceList, applyChoice, the refills and the destructor leave the service
        // alone.
        m_pDeviceDetecting = nullptr;
    }
}

void DeviceDetectingWidget::closeEvent(QCloseEvent *event)
{
    // Closed by the window system: the same sequence, once.
    if (!m_closing)
        stopForClose();
    // Reached on every close, so the base widget always handles the event.
    BaseMainWidget::closeEvent(event);
}

void DeviceDetectingWidget::on_pushButtonStart_clicked()
{
    // Starts the speaker step. Its saveCurrentChoose sets no flag.
    switchStep(DEVICEDETECTIN_PLAYER, true);
    ActionLog::instance()->ClickInfo(QStringLiteral("click_user_begin_test_device"), QStringLiteral("{}"));
}

void DeviceDetectingWidget::on_pushButtonPlayerOn_clicked()
{
    // The speaker step's "works" answer: the microphone step starts and records the speaker as
    // passed.
    switchStep(DEVICEDETECTIN_MICROPHONE, true);
    ActionLog::instance()->ClickInfo(QStringLiteral("click_test_device_player"), QStringLiteral("{result:1}"));
}

void DeviceDetectingWidget::on_pushButtonPlayerOff_clicked()
{
    // "Does not work": the speaker fails and the current device is forgotten.
    switchStep(DEVICEDETECTIN_MICROPHONE, false);
    ActionLog::instance()->ClickInfo(QStringLiteral("click_test_device_player"), QStringLiteral("{result:0}"));
}

void DeviceDetectingWidget::on_pushButtonPlayerOn_xp_clicked()
{
    // The same answers on the older-system page, without the click log.
    switchStep(DEVICEDETECTIN_MICROPHONE, true);
}

void DeviceDetectingWidget::on_pushButtonPlayerOff_xp_clicked()
{
    switchStep(DEVICEDETECTIN_MICROPHONE, false);
}

void DeviceDetectingWidget::on_pushButtonSpeakerOn_clicked()
{
    // The microphone's answer, demoted to a fail if no level was heard or the microphone failed.
    switchStep(DEVICEDETECTIN_CAMERA, true);
    ActionLog::instance()->ClickInfo(QStringLiteral("click_test_device_microphone"), QStringLiteral("{result:1}"));
}

void DeviceDetectingWidget::on_pushButtonSpeakerOff_clicked()
{
    switchStep(DEVICEDETECTIN_CAMERA, false);
    ActionLog::instance()->ClickInfo(QStringLiteral("click_test_device_microphone"), QStringLiteral("{result:0}"));
}

void DeviceDetectingWidget::on_pushButtonVideoOn_clicked()
{
    // The camera's answer, demoted to a fail without a picture or after a failure, then the
    // report.
    switchStep(DEVICEDETECTIN_REPORT, true);
    ActionLog::instance()->ClickInfo(QStringLiteral("click_test_device_camera"), QStringLiteral("{result:1}"));
}

void DeviceDetectingWidget::on_pushButtonVideoOff_clicked()
{
    switchStep(DEVICEDETECTIN_REPORT, false);
    ActionLog::instance()->ClickInfo(QStringLiteral("click_test_device_camera"), QStringLiteral("{result:0}"));
}

void DeviceDetectingWidget::on_pushButtonFinish_clicked()
{
    // Saves nothing more: the report has no flag of its own, so Finish only closes.
    switchStep(DEVICEDETECTIN_FINISH, true);
}

void DeviceDetectingWidget::on_pushButtonRestart_clicked()
{
    // Back to the start page. The flags stay until each step answers again.
    switchStep(DEVICEDETECTIN_FINISH, false);
}

void DeviceDetectingWidget::on_pushButtonClose_clicked()
{
    // Both close buttons take the same single close sequence.
    closeSequence();
}

void DeviceDetectingWidget::on_pushButtonClosed_clicked()
{
    closeSequence();
}
