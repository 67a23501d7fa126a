/*
 * Keeps three combo boxes (speaker, microphone, camera) in step with the device service and
 * applies whichever entry is picked. Each collection is a map with parallel "name" and "guid"
 * lists: the boxes show the names, and the ids are used to find the device in use and to tell the
 * service which device to use. Refilling a box or showing its device in use runs with the box's
 * change signal detached, so only a pick from the list or a remote switch reaches chooseDevice,
 * which applies the id and writes it to the config. A remote switch for the signed-in user is held
 * in m_pendingSwitch and applied after kSwitchDelayMs by setting the box's text, which goes
 * through the same slot.
 */
#include "devicesettinginclasswidget.h"
#include "ui_devicesettinginclasswidget.h"

#include "biz/device/agora/agoradevicedetecting.h"
#include "mgr/globalcurrentuser.h"
#include "mgr/message/classordergate.h"
#include "mgr/singleton.h"
#include "utility/durations.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

namespace {

// Wait, in milliseconds, between a remote switch order and its being applied.
const int kSwitchDelayMs = 5000;

// Selects the device in use, when listed, without choosing it.
template<typename Handler>
void showInUse(QComboBox *box, const QStringList &ids, const QString &inUse, DeviceSettingInClassWidget *window, Handler handler)
{
    // This is -1 when nothing is in use yet or the id is not listed. An index past the box's count
    // (more ids than names) is skipped too, and so is the current index, where there is nothing to
    // change.
    const int index = inUse.isEmpty() ? -1 : ids.indexOf(inUse);
    if (index < 0 || index >= box->count() || index == box->currentIndex())
        return;
    // Detached so that setCurrentIndex does not call the handler, which would apply and save a
    // device that is only being shown.
    QObject::disconnect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), window, handler);
    box->setCurrentIndex(index);
    QObject::connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), window, handler);
}

// Refills box with the collection's names and shows the device in use, by
// its id (names may repeat). Nothing is set: setting it would make the
// system's default, or the device the engine fell back on, a choice the
// engine keeps when the default moves or the chosen device comes back.
// Until the service has read the device in use, the first one is shown.
template<typename Handler>
void fillBox(QComboBox *box, const QVariantMap &map, const QString &inUse, DeviceSettingInClassWidget *window, Handler handler,
             const char *logText)
{
    // Row i of the box stands for ids[i]. If either list is empty the box keeps its old entries.
    const QStringList names = map.value(QStringLiteral("name")).toStringList();
    const QStringList ids = map.value(QStringLiteral("guid")).toStringList();
    if (names.isEmpty() || ids.isEmpty())
        return;
    // clear() and the first addItem() change the current index (to -1, then 0). Connected, the
    // second change would choose the first device.
    QObject::disconnect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), window, handler);
    box->clear();
    for (const QString &name : names) {
        qInfo() << logText << name;
        box->addItem(name);
    }
    QObject::connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), window, handler);
    // The box is left on row 0 from addItem when the device in use is unknown.
    showInUse(box, ids, inUse, window, handler);
}

QStringList idsOf(const QVariantMap &map)
{
    return map.value(QStringLiteral("guid")).toStringList();
}

} // namespace

DeviceSettingInClassWidget::DeviceSettingInClassWidget(QWidget *parent)
    : BaseMainWidget(parent)
    , ui(new Ui::DeviceSettingInClassWidget)
{
    // Registered so these types can travel by value through queued connections, such as the switch
    // signal from ClassOrderGate.
    qRegisterMetaType<SwitchDevice>("SwitchDevice");
    qRegisterMetaType<ImMsgInfo>("ImMsgInfo");
    ui->setupUi(this);
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    // A small fixed panel over the classroom: dragging its edge must not
    // resize it.
    setResizable(false);
    m_pDeviceDetecting = Singleton<AgoraDeviceDetecting>::instance();
    m_pDeviceDetecting->startEnumDevices();
    connect(m_pDeviceDetecting, &AgoraDeviceDetecting::signal_AudioDeviceStateChanged, this,
            &DeviceSettingInClassWidget::slot_AudioDeviceStateChanged);
    connect(m_pDeviceDetecting, &AgoraDeviceDetecting::signal_VideoDeviceStateChanged, this,
            &DeviceSettingInClassWidget::slot_VideoDeviceStateChanged);
    connect(m_pDeviceDetecting, &AgoraDeviceDetecting::signal_audioPlayoutCollection, this,
            &DeviceSettingInClassWidget::slot_audioPlayoutCollection);
    connect(m_pDeviceDetecting, &AgoraDeviceDetecting::signal_audioRecordCollection, this,
            &DeviceSettingInClassWidget::slot_audioRecordCollection);
    connect(m_pDeviceDetecting, &AgoraDeviceDetecting::signal_videoDeviceCollection, this,
            &DeviceSettingInClassWidget::slot_videoDeviceCollection);
    // Once the service has read the devices in use, each box moves to its device.
    connect(m_pDeviceDetecting, &AgoraDeviceDetecting::signal_currentDevicesRead, this,
            &DeviceSettingInClassWidget::showDevicesInUse);
    // The collections the service already holds are applied at once, since they may have been
    // ready before the connections above. The slots drop an empty one, and that box waits for the
    // signal.
    slot_audioPlayoutCollection(m_pDeviceDetecting->getPlayoutDeviceCollection());
    slot_audioRecordCollection(m_pDeviceDetecting->getRecordingDeviceCollection());
    slot_videoDeviceCollection(m_pDeviceDetecting->getVideoDeviceCollection());
    connect(ClassOrderGate::instance(), &ClassOrderGate::signal_receiveSwitchDevice, this,
            &DeviceSettingInClassWidget::slot_receiveSwitchDevice);
}

DeviceSettingInClassWidget::~DeviceSettingInClassWidget()
{
    delete ui;
}

void DeviceSettingInClassWidget::setPlayoutDeviceBox(const QVariantMap &map)
{
    fillBox(ui->AiBoxPlayer, map, m_pDeviceDetecting->getAgoraPlaybackDeviceId(), this,
            &DeviceSettingInClassWidget::slot_AiBoxPlayerCurrentIndexChanged, "names:");
}

void DeviceSettingInClassWidget::setRecordingDeviceBox(const QVariantMap &map)
{
    fillBox(ui->AiBoxMicro, map, m_pDeviceDetecting->getAgoraRecordingDeviceId(), this,
            &DeviceSettingInClassWidget::slot_AiBoxSpeakerCurrentIndexChanged, "setRecordingDeviceBox names:");
}

void DeviceSettingInClassWidget::setVideoDeviceBox(const QVariantMap &map)
{
    fillBox(ui->AiBoxCamera, map, m_pDeviceDetecting->getAgoraVideoDeviceId(), this,
            &DeviceSettingInClassWidget::slot_AiBoxVideoCurrentIndexChanged, "names:");
}

void DeviceSettingInClassWidget::showEvent(QShowEvent *event)
{
    BaseMainWidget::showEvent(event);
    // The new collections come back through the collection slots and refill the boxes.
    m_pDeviceDetecting->startEnumDevices();
}

void DeviceSettingInClassWidget::showDevicesInUse()
{
    // This reads the stored maps, not the boxes. A kind with no accepted collection yields no ids,
    // and its box is left alone.
    showInUse(ui->AiBoxPlayer, idsOf(m_playoutDevices), m_pDeviceDetecting->getAgoraPlaybackDeviceId(), this,
              &DeviceSettingInClassWidget::slot_AiBoxPlayerCurrentIndexChanged);
    showInUse(ui->AiBoxMicro, idsOf(m_recordingDevices), m_pDeviceDetecting->getAgoraRecordingDeviceId(), this,
              &DeviceSettingInClassWidget::slot_AiBoxSpeakerCurrentIndexChanged);
    showInUse(ui->AiBoxCamera, idsOf(m_videoDevices), m_pDeviceDetecting->getAgoraVideoDeviceId(), this,
              &DeviceSettingInClassWidget::slot_AiBoxVideoCurrentIndexChanged);
}

namespace {

// A text as a JSON string literal, quotes and escapes included.
QString jsonText(const QString &value)
{
    // For a"b the array is ["a\"b"] (8 chars). mid(1, 6) removes the brackets and leaves "a\"b",
    // quotes included.
    const QByteArray array = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

struct Choice
{
    QString id;
    QString name;
};

bool pick(const QVariantMap &devices, int index, Choice *choice)
{
    const QStringList ids = devices.value(QStringLiteral("guid")).toStringList();
    const QStringList names = devices.value(QStringLiteral("name")).toStringList();
    // Checked against both lists. This also turns away the -1 a cleared box reports.
    if (index < 0 || index >= ids.size() || index >= names.size())
        return false;
    *choice = Choice { ids.at(index), names.at(index) };
    return true;
}

// How the choice of one kind of device is applied and logged.
struct ChoiceKind
{
    AGORA_DEVICE_TYPE type;
    // The service call that puts the device in use. Its int result is not read.
    int (AgoraDeviceDetecting::*apply)(const QString &guid);
    const char *noList;  // nothing listed to choose from
    const char *changed; // before the index chosen
    const char *chosen;  // before the name applied
};

const ChoiceKind kSpeakerChoice { AGORA_DEVICE_SPEAKER, &AgoraDeviceDetecting::setPlayoutDevice,
                                  "device playOut list isEmpty!", "<switchDevice> currentSpeakerChanged, index:",
                                  "AiBoxPlayer currentIndexChanged:" };
const ChoiceKind kMicrophoneChoice { AGORA_DEVICE_MICROPHONE, &AgoraDeviceDetecting::setRecordingDevice,
                                     "device recording list isEmpty!",
                                     "<switchDevice> currentMicrophoneChanged, index:",
                                     "AiBoxSpeaker currentIndexChanged:" };
const ChoiceKind kCameraChoice { AGORA_DEVICE_CAMERA, &AgoraDeviceDetecting::setVideoDevice,
                                 "device video list isEmpty!", "<switchDevice> currentCameraChanged, index:",
                                 "AiBoxVideo currentIndexChanged:" };

// The device at index of devices is put in use and saved for the next
// start.
void chooseDevice(AgoraDeviceDetecting *service, const ChoiceKind &kind, const QVariantMap &devices, int index)
{
    // An empty map means no collection of this kind has been accepted yet.
    if (devices.isEmpty()) {
        qInfo("%s", kind.noList);
        return;
    }
    qInfo() << kind.changed << index;
    Choice choice;
    if (!pick(devices, index, &choice))
        return;
    (service->*kind.apply)(choice.id);
    service->writeDeviceConfig(kind.type, choice.name, choice.id);
    qDebug() << kind.chosen << choice.name;
}

} // namespace

void DeviceSettingInClassWidget::slot_AiBoxPlayerCurrentIndexChanged(int index)
{
    chooseDevice(m_pDeviceDetecting, kSpeakerChoice, m_playoutDevices, index);
}

void DeviceSettingInClassWidget::slot_AiBoxSpeakerCurrentIndexChanged(int index)
{
    chooseDevice(m_pDeviceDetecting, kMicrophoneChoice, m_recordingDevices, index);
}

void DeviceSettingInClassWidget::slot_AiBoxVideoCurrentIndexChanged(int index)
{
    chooseDevice(m_pDeviceDetecting, kCameraChoice, m_videoDevices, index);
}

void DeviceSettingInClassWidget::slot_AudioDeviceStateChanged(const char *, int, int)
{
}

void DeviceSettingInClassWidget::slot_VideoDeviceStateChanged(const char *, int, int)
{
}

void DeviceSettingInClassWidget::slot_audioPlayoutCollection(QVariantMap audioPlayoutMap)
{
    // A collection with length below 1 is ignored, so the stored map and the box keep the last
    // list and are not cleared by an empty enumeration.
    if (audioPlayoutMap.value(QStringLiteral("length")).toInt() < 1)
        return;
    m_playoutDevices = audioPlayoutMap;
    setPlayoutDeviceBox(audioPlayoutMap);
}

void DeviceSettingInClassWidget::slot_audioRecordCollection(QVariantMap audioInputMap)
{
    if (audioInputMap.value(QStringLiteral("length")).toInt() < 1)
        return;
    m_recordingDevices = audioInputMap;
    setRecordingDeviceBox(audioInputMap);
}

void DeviceSettingInClassWidget::slot_videoDeviceCollection(QVariantMap videoDeviceMap)
{
    if (videoDeviceMap.value(QStringLiteral("length")).toInt() < 1)
        return;
    m_videoDevices = videoDeviceMap;
    setVideoDeviceBox(videoDeviceMap);
}

void DeviceSettingInClassWidget::on_closePushButton_clicked()
{
    close();
}

void DeviceSettingInClassWidget::slot_receiveSwitchDevice(ImMsgInfo info, SwitchDevice deviceInfo)
{
    Q_UNUSED(info)
    if (deviceInfo.uid != Singleton<GlobalCurrentUser>::instance()->getUid())
        return;
    // A later order that arrives before the timer fires overwrites this. Each order starts its own
    // timer, so every pending timer applies the latest order.
    m_pendingSwitch = deviceInfo;
    // Compact JSON with the keys in the message's order.
    const QString text = QStringLiteral("{\"uid\":%1,\"classid\":%2,\"deviceType\":%3,\"deviceId\":%4,\"deviceName\":%5,\"alertMsg\":%6}")
                             .arg(jsonText(deviceInfo.uid), jsonText(deviceInfo.classid))
                             .arg(deviceInfo.deviceType)
                             .arg(jsonText(deviceInfo.deviceId), jsonText(deviceInfo.deviceName), jsonText(deviceInfo.alertMsg));
    qInfo().noquote() << "<switchDevice> slot_receiveSwitchDevice, strJsoin:" << text;
    // Because this is the context object, the timer is dropped if the window is destroyed first.
    QTimer::singleShot(Durations::ms(kSwitchDelayMs), this, &DeviceSettingInClassWidget::slot_switchDevice);
}

void DeviceSettingInClassWidget::slot_switchDevice()
{
    qInfo().noquote() << QStringLiteral("<switchDevice> deviceType:%1, deviceId:%2, deviceName:%3")
                             .arg(m_pendingSwitch.deviceType)
                             .arg(m_pendingSwitch.deviceId, m_pendingSwitch.deviceName);
    QComboBox *box = nullptr;
    // Type 1 is the speaker, 2 the microphone and 3 the camera. Any other type is ignored.
    switch (m_pendingSwitch.deviceType) {
    case 1:
        box = ui->AiBoxPlayer;
        break;
    case 2:
        box = ui->AiBoxMicro;
        break;
    case 3:
        box = ui->AiBoxCamera;
        break;
    default:
        return;
    }
    // The match is by name, so with duplicate names the first match is chosen. If the name is
    // already current, or no item matches, no signal fires and nothing is applied. Otherwise the
    // index-changed slot applies the device and saves it.
    box->setCurrentText(m_pendingSwitch.deviceName);
}
