/*
 * The student's classroom page. It is built in stages (connections and chat, whiteboard, then
 * tools and big video), and startClass then fills it for one lesson: tiles from the classroom's
 * roster, the material, and sign-ins to signalling, MQTT and the RTC channel. Engine and messaging
 * events arrive in slots that update the tiles' presence, alerts, camera state and volume, and
 * that retry failed logins after kReloginDelay. A selected student is shown in the big video while
 * the audio buttons follow, and praises update the roster and play an effect. destoryMode leaves
 * every channel and clears the lesson.
 */
#include "classwidget.h"
#include "ui_classwidget.h"

#include "biz/device/agora/agoradevicedetecting.h"
#include "biz/httpapi/studentapis.h"
#include "biz/im/agora/agoraimchannelmgr.h"
#include "biz/im/agora/agoraloginmgr.h"
#include "biz/im/agora/videosdk.h"
#include "biz/im/mqtt/mqttimsdk.h"
#include "mgr/appcontext.h"
#include "mgr/globalcurrentuser.h"
#include "mgr/globaldatamgr.h"
#include "mgr/http/entitynetworkreplyholder.h"
#include "mgr/http/httpentity.h"
#include "mgr/http/httpmgr.h"
#include "mgr/message/classordergate.h"
#include "mgr/message/sendandreceivemsg.h"
#include "mgr/signalqueuemgr.h"
#include "mgr/singleton.h"
#include "platform/player/avplayer.h"
#include "utility/actionlog.h"
#include "utility/durations.h"
#include "utility/jsonutil.h"
#include "utility/translatelanguage.h"
#include "utility/widget/promptmessagewidget.h"
#include "widget/classwidgetsetting.h"
#include "widget/coursedialogs.h"
#include "widget/networkdisconnect.h"
#include "widget/praiseeffectswidget.h"
#include "widget/videoviewbinder.h"
#include "widget/widgetbigvideo.h"
#include "widget/widgetclassroom.h"
#include "widget/widgetcolorpallet.h"
#include "widget/widgetinteraction.h"
#include "widget/widgetmessage.h"
#include "widget/widgetvideoitem.h"
#include "widget/widgetvideotool.h"
#include "widget/widgetvideoitemlist.h"
#include "widget/widgetvideoitems.h"
#include "widget/widgetwhiteboard.h"

#include <QDebug>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QTimer>

namespace {

// A failed or lost login (signalling or MQTT) is tried again after this pause.
const int kReloginDelay = 2000;
// The big video keeps this much of itself inside the page while dragged.
const int kBigVideoMoveMargin = 50;

// The translated text for a key from the language table.
QString text(const char *key)
{
    return Translatelanguage::instance()->getText(QString::fromLatin1(key));
}

// The uid of the global current user; used for the logins and the RTC join.
QString signedInUid()
{
    return Singleton<GlobalCurrentUser>::instance()->getUid();
}

// The HTTP layer's session id, passed along with every MQTT login.
QString loginCookieId()
{
    return Singleton<HttpMgr>::instance()->getPhpSessionId();
}

} // namespace

// Starts loading the media back end and connects the two bus signals with UniqueConnection, so the
// later connects in init add no second connection. It then tells the bus that the page opened and
// registers itself as the current class page, which the destructor clears if that still holds.
ClassWidget::ClassWidget(QWidget *parent)
    : WidgetClassMode(parent)
    , ui(new Ui::ClassWidget)
    , videoItemList(new WidgetVideoItemList)
{
    networkDisconnect = new NetworkDisconnect(this);
    ui->setupUi(this);
    // Kept as the parent of the praise effect, so that the effect covers the whole classroom.
    classRoom = parent;
    // The lesson's audio and videos need the media player: loaded now, in
    // the background, not when a video opens.
    QtAV::AVPlayer::prepareBackend();
    setClassMode(ClassMode);
    // Heard from the start, before init() builds the rest (init connects
    // them again only once).
    SignalQueueMgr *bus = SignalQueueMgr::instance();
    connect(bus, &SignalQueueMgr::signal_playingVideo, this, &ClassWidget::slot_playingVideo, Qt::UniqueConnection);
    connect(bus, &SignalQueueMgr::signal_logoutMqttToReEnterClassroom, this, &ClassWidget::slot_reEnterClass,
            Qt::UniqueConnection);
    bus->signalClassWidgetOpened();
    Singleton<GlobalDataMgr>::instance()->setCurrentClassWidget(this);
}

ClassWidget::~ClassWidget()
{
    // A page destroyed without destoryMode never leaves a pointer to itself
    // behind.
    GlobalDataMgr *data = Singleton<GlobalDataMgr>::instance();
    if (data->getCurrentClassWidget() == this)
        data->setCurrentClassWidget(nullptr);
    delete whiteBoard;
    delete bigVideo;
    delete networkDisconnect;
    delete videoItemList;
    delete ui;
}

// ---- Page set-up, modes and lesson start -------------------------------

void ClassWidget::init()
{
    // Runs every stage in order. Later stages use what earlier ones made: initTools connects to
    // the whiteboard built in stage 1.
    for (int stage = 0; stage < kInitStages; ++stage)
        initStage(stage);
}

// Each stage can also run on its own, but only in ascending order. Stage numbers past 2 do
// nothing.
void ClassWidget::initStage(int stage)
{
    switch (stage) {
    case 0:
        initConnections();
        initMessages();
        break;
    case 1:
        initWhiteBoard();
        break;
    case 2:
        initTools();
        break;
    default:
        break;
    }
}

// None of these connects use UniqueConnection, so a second call would deliver each of these
// signals twice.
void ClassWidget::initConnections()
{
    qInfo("init()  this:%p", static_cast<void *>(this));
    imChannelMgr = AgoraIMChannelMgr::instance();
    connect(AgoraDeviceDetecting::instance(), &AgoraDeviceDetecting::signal_audioRecordCollection, this,
            &ClassWidget::slot_deviceStateChanged);
    connect(SignalQueueMgr::instance(), &SignalQueueMgr::signal_playingVideo, this, &ClassWidget::slot_playingVideo,
            Qt::UniqueConnection);

    SendAndReceiveMsg *messages = SendAndReceiveMsg::instance();
    connect(messages, &SendAndReceiveMsg::signal_onMessageSendError, this, &ClassWidget::slot_onMessageSendError);
    connect(messages, &SendAndReceiveMsg::signal_receiveMessageWarn, this, &ClassWidget::slot_receiveMessageWarn);

    videoSdk = VideoSDK::instance();
    connect(videoSdk, &VideoSDK::signal_joinVideoChannelSuccess, this, &ClassWidget::slot_videoChannelJoinedSuccess);
    connect(videoSdk, &VideoSDK::signal_Error, this, &ClassWidget::slot_onError);
    connect(videoSdk, &VideoSDK::signal_UserMuteVideo, this, &ClassWidget::slot_UserMuteVideo);
    connect(videoSdk, &VideoSDK::signal_cameraFailed, this, &ClassWidget::slot_cameraFailed);
    connect(videoSdk, &VideoSDK::signal_cameraReady, this, &ClassWidget::slot_cameraReady);
    connect(videoSdk, &VideoSDK::signal_onReuqestChannelKey, this, &ClassWidget::slot_onReuqestChannelKey);
}

// The chat goes at index 2 of the video column with stretch 1 and stays hidden until the chat
// button. Its cut-image signals drive the window minimising in slot_clickCutImage.
void ClassWidget::initMessages()
{
    messageWidget = new WidgetMessage(this);
    ui->verticalLayoutVideoMsg->insertWidget(2, messageWidget, 1);
    messageWidget->hide();
    connect(messageWidget, &WidgetMessage::signal_hideMessageWidget, this, &ClassWidget::slot_hideMessageWidget);
    connect(messageWidget, &WidgetMessage::signal_clickCutImage, this, &ClassWidget::slot_clickCutImage);
    connect(messageWidget, &WidgetMessage::signal_clickCutImageFinish, this, &ClassWidget::slot_clickCutImageFinish);
    connect(this, &ClassWidget::signal_startCutImage, messageWidget, &WidgetMessage::slot_cutImage);

    placeBanner();
    networkDisconnect->hide();
}

// The whiteboard's re-enter request and the bus's one both start the same MQTT re-entry in
// slot_reEnterClass.
void ClassWidget::initWhiteBoard()
{
    whiteBoard = createWhiteBoard();
    ui->Layout_wd->addWidget(whiteBoard);
    connect(whiteBoard, &WidgetWhiteBoard::signal_reEnterClass, this, &ClassWidget::slot_reEnterClass);
    connect(SignalQueueMgr::instance(), &SignalQueueMgr::signal_logoutMqttToReEnterClassroom, this,
            &ClassWidget::slot_reEnterClass, Qt::UniqueConnection);
}

// Needs whiteBoard from stage 1: the palette's colour and mouse-out go to it. The interaction
// widget may be null, and its buttons are wired only when it is a WidgetInteraction. The stage
// ends by connecting the praise messages and making the big video.
void ClassWidget::initTools()
{
    colorPallet = new WidgetColorPallet(this);
    placePallet();
    colorPallet->hide();
    connect(colorPallet, &WidgetColorPallet::getColor, whiteBoard, &WidgetWhiteBoard::setColor);
    connect(colorPallet, &IWidget::signal_mouseOut, whiteBoard, &WidgetWhiteBoard::mouseIn);

    interactionWidget = createInteractionWidget();
    if (interactionWidget) {
        ui->layout_interaction->addWidget(interactionWidget);
        if (auto *tools = qobject_cast<WidgetInteraction *>(interactionWidget)) {
            connect(whiteBoard, &WidgetWhiteBoard::signal_setClickedTextBtn, tools,
                    &WidgetInteraction::slot_setClickedTextBtn);
            connect(whiteBoard, &WidgetWhiteBoard::signal_setClickedPenBtn, tools,
                    &WidgetInteraction::slot_setClickedPenBtn);
            connect(whiteBoard, &WidgetWhiteBoard::signal_setEnablePenBtn, tools,
                    &WidgetInteraction::slot_setEnablePenBtn);
            connect(colorPallet, &WidgetColorPallet::signal_getColorIndex, tools,
                    &WidgetInteraction::slot_setColorBtnImg);
        }
    }
    settingWidget = new ClassWidgetSetting(this);
    ui->layout_setting->addWidget(settingWidget);

    connectClassControl();
    createBigVideo();
}

// Null when there is no interaction widget or it is of another type; every caller checks.
WidgetInteraction *ClassWidget::interactionTools() const
{
    return qobject_cast<WidgetInteraction *>(interactionWidget);
}

// Tiles come before the whiteboard, which takes the roster. The RTC join needs the signed-in uid's
// tile that CreateVideo made, or joinVideoChannel does nothing. A null room leaves userList null
// and makes no tiles.
void ClassWidget::startClass(WidgetClassRoom *room, const ClassInfoEntity &info)
{
    classId = info.class_id;
    classInfo = info;
    userList = room ? room->getUserList() : nullptr;
    if (userList)
        CreateVideo(*userList);
    if (whiteBoard) {
        whiteBoard->setClassInfo(userList, classId);
        whiteBoard->setMaterialInfo(info.material.mid, info.material.pdf, info.material.md5);
        whiteBoard->downloadPdf();
    }
    AgoraDeviceDetecting::instance()->initDevice();
    // The signalling login takes the lesson's sig_key, and the RTC join takes its media_key.
    loginIM(classInfo.agorainfo.sig_key);
    joinVideoChannel(classId, signedInUid(), classInfo.agorainfo.media_key);
    onStartClass();
}

// Back on this page. Focus is taken so that Shift reaches keyPressEvent, and the page index
// follows the class mode. Each tile's video is bound again and its presence recomputed. The loop
// stops at the first missing tile.
void ClassWidget::enterMode(WidgetClassRoom *room, WidgetVideoItemList *tiles)
{
    Q_UNUSED(room)
    Q_UNUSED(tiles)
    setFocus();
    ui->widget_switchmode->setCurrentIndex(getClassMode());
    const QString me = signedInUid();
    for (int i = 0; i < videoItemList->count(); ++i) {
        WidgetVideoItem *tile = videoItemList->getWidgetByIdx(i);
        if (!tile)
            break;
        const QString uid = tile->getUserInfo().uid;
        // A video that cannot be bound again still leaves the tile's
        // presence to refresh.
        if (!tile->restoreVideoView())
            qWarning("videoTxt the video of %s is not bound again", qUtf8Printable(uid));
        // A student who left while another page was shown is no longer in the channel, so the tile
        // is muted and shows notcomingyet. The own tile always counts as present.
        const bool present = (userList && userList->getIsInChannel(uid)) || uid == me;
        // The award page may have seen people come and go meanwhile.
        tile->setStateFlag(present);
        tile->muteVideo(!present);
        tile->setAlertText(present ? QString() : text("notcomingyet"));
        if (auto *student = qobject_cast<WidgetVideoItemS *>(tile))
            student->setZoomChecked(false);
    }
}

// Ends any selection first, then unbinds the video views from the last tile back to the first, and
// finally tells the bus that the page closed.
void ClassWidget::exitMode()
{
    if (inSelecteSomeOne)
        hideSelectVideo(lastClickedVideoItem);
    for (int i = videoItemList->count() - 1; i >= 0; --i) {
        if (WidgetVideoItem *tile = videoItemList->getWidgetByIdx(i))
            tile->clearVideoView();
    }
    SignalQueueMgr::instance()->signalClassWidgetClosed();
}

// Leaves the RTC channel first, then resets the own tile and the big video, closes the chat and
// the material, and runs exitMode. Roster and tiles are cleared before both messaging services are
// left. The page unregisters itself last.
void ClassWidget::destoryMode()
{
    qInfo("destoryMode");
    ActionLog::instance()->ClickInfo(QStringLiteral("click_exit_class"), QStringLiteral("{classid:%1}").arg(classId));
    // A re-entry still waiting for its MQTT logout ends with the page.
    isReEnteringClassroom = false;
    VideoSDK::instance()->leaveChannel();
    if (WidgetVideoItem *mine = videoItemList->getCurUserWidget()) {
        mine->setStateFlag(false);
        mine->muteVideo(true);
        if (bigVideo)
            bigVideo->setShowType(0);
    }
    slot_hideMessageWidget();
    if (whiteBoard)
        whiteBoard->closeMaterial();
    exitMode();
    if (userList)
        userList->clear();
    videoItemList->clear();
    // This pointed at a tile that was just cleared. Left set, the next selection would call
    // switchSmallVideo on it.
    lastClickedVideoItem = nullptr;
    classId.clear();
    isPressShift = false;
    isMessageWidgetVisible = false;

    AgoraIMChannelMgr::instance()->leaveChannel();
    AgoraLoginMgr::instance()->logout();
    MqttImSdk *mqtt = MqttImSdk::instance();
    if (mqtt->isInChannel())
        mqtt->leaveChannel();
    // isReEnteringClassroom was cleared above, so slot_mqtt_logoutSuccess ignores the answer to
    // this logout.
    if (mqtt->isConnected())
        mqtt->logout();
    Singleton<GlobalDataMgr>::instance()->setCurrentClassWidget(nullptr);
}

WidgetVideoItemList *ClassWidget::getVideoItemList()
{
    return videoItemList;
}

WidgetWhiteBoard *ClassWidget::createWhiteBoard()
{
    return new WidgetWhiteBoard(this);
}

// No tool bar by default; initTools and interactionTools both handle null.
QWidget *ClassWidget::createInteractionWidget()
{
    return nullptr;
}

// Does nothing by default; startClass calls it after the joins.
void ClassWidget::onStartClass()
{
}

// Does nothing by default; the help button calls it.
void ClassWidget::goToHelpCenter()
{
}

QString ClassWidget::getClassId() const
{
    return classId;
}

void ClassWidget::setSwitchModeVisible(bool visible)
{
    ui->widget_switchmode->setVisible(visible);
}

// The chat and the student tiles swap places in the right column, and the spacer shows only
// without the chat. The new-message icon is cleared both when the chat is shown and when it is
// hidden.
void ClassWidget::showMessageWidget(bool visible)
{
    isMessageWidgetVisible = visible;
    // The chat takes the students' room in the right column.
    videoItemList->showStudentItems(!visible);
    if (messageWidget)
        messageWidget->setVisible(visible);
    ui->widget_spacer->setVisible(!visible);
    if (WidgetInteraction *tools = interactionTools())
        tools->setChatNewMsgIcon(false);
}

// Toggles the palette, raising it above the whiteboard when shown.
void ClassWidget::on_btnColor_clicked()
{
    if (colorPallet->isVisible()) {
        colorPallet->hide();
        return;
    }
    colorPallet->show();
    colorPallet->raise();
}

// Toggles from isMessageWidgetVisible, which showMessageWidget keeps current.
void ClassWidget::on_btnChat_clicked()
{
    showMessageWidget(!isMessageWidgetVisible);
}

// Also unpresses the tool bar's chat button, so closing from inside the chat matches the button.
void ClassWidget::slot_hideMessageWidget()
{
    showMessageWidget(false);
    if (WidgetInteraction *tools = interactionTools())
        tools->slot_setClickedChatBnt(false);
}

void ClassWidget::slot_clickCutImage()
{
    // With SHIFT held the cut shows what lies under the classroom: the
    // classroom window goes out of the way (the page itself is no window).
    QWidget *room = window();
    if (isPressShift && !room->isMinimized()) {
        // The state is saved so the finish slot can restore it, for example maximised.
        stateBeforeCut = room->windowState();
        room->showMinimized();
    }
    qDebug() << "slot_clickCutImage isPressShift:" << isPressShift;
    emit signal_startCutImage();
}

// Restores only when a state was saved and the window is still minimised; a window the user
// restored in the meantime is left alone. The saved state is dropped either way.
void ClassWidget::slot_clickCutImageFinish()
{
    QWidget *room = window();
    if (stateBeforeCut && room->isMinimized()) {
        // Back as it was: a student's classroom stays maximised.
        room->setWindowState(*stateBeforeCut & ~Qt::WindowMinimized);
        room->show();
    }
    stateBeforeCut.reset();
    qDebug() << "slot_clickCutImage isPressShift:" << isPressShift;
}

// The new-message flag shows only while the chat is hidden.
void ClassWidget::slot_receiveMessageWarn()
{
    WidgetInteraction *tools = interactionTools();
    if (tools && !isMessageWidgetVisible)
        tools->setChatNewMsgIcon(true);
}

// msg is a translation key. The dialog returns the button pressed, Yes or No, with Yes as the
// default.
int ClassWidget::deviceChangeMessageBox(QString msg)
{
    return CourseDialogs::ask(CourseDialogs::Information, this, text("velmo"),
                              Translatelanguage::instance()->getText(msg), QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::Yes);
}

// Any change in audio recording makes the devices detected again.
void ClassWidget::slot_deviceStateChanged()
{
    qInfo("slot_deviceStateChanged initDevice");
    AgoraDeviceDetecting::instance()->initDevice();
}

// A video device change does the same; its arguments are not used.
void ClassWidget::slot_VideoDeviceStateChanged(const char *deviceId, int deviceType, int deviceState)
{
    Q_UNUSED(deviceId)
    Q_UNUSED(deviceType)
    Q_UNUSED(deviceState)
    AgoraDeviceDetecting::instance()->initDevice();
}

// Only a failure of the enter message is logged; other send errors pass silently.
void ClassWidget::slot_onMessageSendError(QString msgId, int ecode)
{
    Q_UNUSED(ecode)
    if (!enterMsgId.isEmpty() && msgId == enterMsgId)
        qCritical("entermsg:slot_onMessageSendError");
}

void ClassWidget::on_pushButtonHelp_clicked()
{
    goToHelpCenter();
}

// Tracks Shift for the screen cut. Every key also goes to the bus before the base class handles
// it.
void ClassWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Shift) {
        isPressShift = true;
        qDebug() << "keyPressEvent isPressShift:" << isPressShift;
    }
    qInfo("key pressed. keyValue:%d", event->key());
    SignalQueueMgr::instance()->signalKeyEvent(event);
    WidgetClassMode::keyPressEvent(event);
}

void ClassWidget::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Shift)
        isPressShift = false;
    WidgetClassMode::keyReleaseEvent(event);
}

// The banner, palette and big video are placed by hand, not by layouts, so each resize places them
// again.
void ClassWidget::resizeEvent(QResizeEvent *event)
{
    WidgetClassMode::resizeEvent(event);
    placeBanner();
    placePallet();
    setSelectedVideoPosition();
}

// Full width at the top at its own height, raised above the page.
void ClassWidget::placeBanner()
{
    networkDisconnect->setGeometry(0, 0, width(), networkDisconnect->height());
    networkDisconnect->raise();
}

// Null before stage 2. Centred over the whiteboard area, 24 pixels above the tool bar. A board of
// 800 with a palette of 200 gives x 300; a height of 700, a tool bar of 60 and a palette of 100
// give y 516.
void ClassWidget::placePallet()
{
    if (!colorPallet)
        return;
    const int x = (ui->widget_wb->width() - colorPallet->width()) / 2;
    const int y = height() - ui->widget_tool->height() - colorPallet->height() - 24;
    colorPallet->move(x, y);
}

// ---- Service logins, re-login and channel joins ------------------------

QString ClassWidget::lessonClassId() const
{
    // Before the lesson starts on the page (a page signed in on its own)
    // the class of the application state serves.
    return classId.isEmpty() ? Singleton<AppContext>::instance()->getClassId() : classId;
}

// The roster's current user when it has one (index at least 0), or else the signed-in uid.
QString ClassWidget::rosterUid() const
{
    if (userList && userList->getCurUserIdx() >= 0)
        return userList->getCurUser().uid;
    return signedInUid();
}

// Stores the token as the current sig_key so that relogin uses it. The signals are connected with
// UniqueConnection because each lesson calls this again. After the signalling login, MQTT logs in
// with the lesson's class, the signed-in uid and the session id.
void ClassWidget::loginIM(const QString &token)
{
    qInfo("im:loginIM");
    classInfo.agorainfo.sig_key = token;
    AgoraLoginMgr *im = AgoraLoginMgr::instance();
    connect(im, &AgoraLoginMgr::signal_onLoginSuccess, this, &ClassWidget::slot_onImLoginSuccess, Qt::UniqueConnection);
    connect(im, &AgoraLoginMgr::signal_onLoginFailed, this, &ClassWidget::slot_onImLoginFailed, Qt::UniqueConnection);
    connect(im, &AgoraLoginMgr::signal_onNormalLogut, this, &ClassWidget::slot_onNormalLogut, Qt::UniqueConnection);
    connect(im, &AgoraLoginMgr::signal_onDisconnected, this, &ClassWidget::slot_onDisconnected, Qt::UniqueConnection);
    im->login(signedInUid(), token);
    connect(VideoSDK::instance(), &VideoSDK::signal_audioVolumeChange, this, &ClassWidget::slot_currentAudioVolume,
            Qt::UniqueConnection);

    qInfo("im:login MQTT IM");
    MqttImSdk *mqtt = MqttImSdk::instance();
    mqtt->login(lessonClassId(), signedInUid(), loginCookieId());
    connect(mqtt, &MqttImSdk::signal_loginSuccess, this, &ClassWidget::slot_mqtt_loginSuccess, Qt::UniqueConnection);
    connect(mqtt, &MqttImSdk::signal_loginFailure, this, &ClassWidget::slot_mqtt_loginFailure, Qt::UniqueConnection);
    connect(mqtt, &MqttImSdk::signal_logoutSuccess, this, &ClassWidget::slot_mqtt_logoutSuccess, Qt::UniqueConnection);
    connect(mqtt, &MqttImSdk::signal_logoutFailure, this, &ClassWidget::slot_mqtt_logoutFailure, Qt::UniqueConnection);
    connect(mqtt, &MqttImSdk::signal_connectionLost, this, &ClassWidget::slot_mqtt_connectionLost,
            Qt::UniqueConnection);
}

// Once signalling is in, the lesson's message channel is joined.
void ClassWidget::slot_onImLoginSuccess(uint32_t, int)
{
    qInfo("im:slot_onImLoginSuccess");
    AgoraIMChannelMgr::instance()->joinChannel(lessonClassId());
}

// Marks the network banner as down, then retries after kReloginDelay.
void ClassWidget::slot_onImLoginFailed(int ecode)
{
    qCritical("im:slot_onImLoginFailed,ecode:%d", ecode);
    networkDisconnect->slot_networkStatusChangeed(false);
    relogin();
}

// A dropped signalling connection retries the same way, without touching the banner.
void ClassWidget::slot_onDisconnected(int ecode)
{
    qCritical("slot_onDisconnected ecode:%d", ecode);
    relogin();
}

void ClassWidget::slot_onNormalLogut()
{
    qWarning("normal logout");
}

// Each failure or disconnect schedules one more try, so tries repeat every kReloginDelay until one
// succeeds.
void ClassWidget::relogin()
{
    qWarning("relogin");
    ActionLog::instance()->NormalInfo(QStringLiteral("sig_relogin"), QStringLiteral("{uid:%1}").arg(rosterUid()));
    qWarning("relogin %d milliseconds later", kReloginDelay);
    QTimer::singleShot(Durations::ms(kReloginDelay), this, &ClassWidget::slot_onImReLoginTimer);
}

void ClassWidget::slot_onImReLoginTimer()
{
    qWarning("start agora im relogin");
    // The newest signalling token: a key renewal may have replaced it.
    AgoraLoginMgr::instance()->login(signedInUid(), classInfo.agorainfo.sig_key);
    qWarning("end agora im relogin");
}

// The same pause as for signalling; each MQTT failure or lost connection schedules one more login.
void ClassWidget::reloginMqtt()
{
    qWarning("reloginMqtt");
    qWarning("relogin %d milliseconds later", kReloginDelay);
    QTimer::singleShot(Durations::ms(kReloginDelay), this, &ClassWidget::slot_onMqttReLoginTimer);
}

void ClassWidget::slot_onMqttReLoginTimer()
{
    qWarning("start mqtt relogin");
    MqttImSdk::instance()->login(lessonClassId(), signedInUid(), loginCookieId());
    qWarning("end mqtt relogin");
}

// MQTT carries the class's messages and presence: its losses and
// returns show on the banner as the other services' do.
void ClassWidget::slot_mqtt_loginSuccess(QString uid)
{
    // The banner's MQTT part goes back up, and the class channel is joined with the uid that the
    // login reported.
    networkDisconnect->slot_mqttStatusChanged(true);
    MqttImSdk::instance()->joinChannel(lessonClassId(), uid);
}

void ClassWidget::slot_mqtt_loginFailure(int, QString)
{
    networkDisconnect->slot_mqttStatusChanged(false);
    reloginMqtt();
}

void ClassWidget::slot_mqtt_connectionLost(QString lostCause)
{
    qCritical("connect lost, cause:%s", qUtf8Printable(lostCause));
    networkDisconnect->slot_mqttStatusChanged(false);
    reloginMqtt();
}

void ClassWidget::slot_mqtt_logoutSuccess(QString)
{
    // Any other sign-out (leaving the class) ends here.
    if (!isReEnteringClassroom)
        return;
    qInfo("<reEnterClassroom> logout mqtt success.");
    continueReEntry();
}

void ClassWidget::slot_mqtt_logoutFailure(int errCode, QString)
{
    if (!isReEnteringClassroom)
        return;
    // The classroom is left and entered again all the same: the new login
    // replaces whatever is left of this connection.
    qWarning("<reEnterClassroom> logout mqtt failure, code:%d, re-entering all the same.", errCode);
    continueReEntry();
}

// The bus re-enters the classroom. The flag is cleared afterwards, so a later logout answer does
// nothing.
void ClassWidget::continueReEntry()
{
    SignalQueueMgr::instance()->signalReEnterClassroom();
    isReEnteringClassroom = false;
}

// Logs out without setting isReEnteringClassroom, so the logout answer is ignored. The login after
// kReloginDelay uses rosterUid, not the signed-in uid.
void ClassWidget::slot_mqtt_simulateConnectLost()
{
    qInfo("<simulateConnectLost> start logout mqtt.");
    MqttImSdk *mqtt = MqttImSdk::instance();
    mqtt->leaveChannel();
    mqtt->logout();
    // The pause before logging in again runs on a timer, so the window
    // stays responsive meanwhile.
    QTimer::singleShot(Durations::ms(kReloginDelay), this, [this]() {
        qInfo("<simulateConnectLost> start login mqtt.");
        MqttImSdk::instance()->login(lessonClassId(), rosterUid(), loginCookieId());
    });
}

// The flag is set first so that the logout answer carries the re-entry on.
void ClassWidget::slot_reEnterClass()
{
    isReEnteringClassroom = true;
    qInfo("<reEnterClassroom> start logout mqtt");
    MqttImSdk *mqtt = MqttImSdk::instance();
    if (mqtt->isInChannel())
        mqtt->leaveChannel();
    if (mqtt->isConnected()) {
        mqtt->logout();
        return;
    }
    // Nothing to log out (MQTT is down): the re-entry goes on at once
    // rather than waiting for a logout that never comes.
    slot_mqtt_logoutSuccess();
}

// Acts only when the uid has a tile, whose video widget shows the own camera. The chat receives
// the channel and roster here. The roster goes to the engine before the join, so that the engine's
// member list is in place before the join. Presence and alert change only on success; a failed
// join leaves the tile unmuted with its old alert.
void ClassWidget::joinVideoChannel(QString channel, QString uid, const QString &key)
{
    qInfo("videoTxt start joinVideoChannel uid:%s", qUtf8Printable(uid));
    if (WidgetVideoItem *tile = videoItemList->getWidgetByUid(uid)) {
        qInfo("videoTxt pItem not NULL");
        if (messageWidget)
            messageWidget->setChannelAndUser(classId, userList);
        tile->muteVideo(false);
        const QString name = tile->getUserInfo().userName;
        // The own uid is checked as every tile's is: one that is no number
        // would join as the engine's uid 0.
        uint engineUid = 0;
        handRosterToEngine();
        if (VideoViewBinder::toEngineUid(uid, &engineUid)
            && VideoSDK::instance()->joinChannel(channel, tile->getVideoWidget(), engineUid, key)) {
            tile->setStateFlag(true);
            tile->setAlertText(QString());
            qInfo("videoTxt join success,channel:%s, uid:%s, uName:%s", qUtf8Printable(channel), qUtf8Printable(uid),
                  qUtf8Printable(name));
        } else {
            qCritical("videoTxt join failure,channel:%s, uid:%s, uName:%s", qUtf8Printable(channel),
                      qUtf8Printable(uid), qUtf8Printable(name));
        }
    }
    qInfo("videoTxt end joinVideoChannel uid:%s", qUtf8Printable(uid));
}

void ClassWidget::handRosterToEngine() const
{
    // The media server lets anyone with the room's pin publish under any
    // uid: only the roster is heard and seen, one feed each.
    QList<uint> members;
    // Uids that are not numbers are left out, and a null roster gives an empty list.
    for (int i = 0; userList && i < userList->getUserCount(); ++i) {
        uint member = 0;
        if (VideoViewBinder::toEngineUid(userList->getUserInfoByIdx(i).uid, &member))
            members.append(member);
    }
    VideoSDK::instance()->setChannelMembers(members);
}

// Marks the uid as in the channel in both the roster and its tile, and applies a camera failure
// that was told before the join.
void ClassWidget::slot_videoChannelJoinedSuccess(QString channelId, QString uid)
{
    Q_UNUSED(channelId)
    if (userList)
        userList->setIsInChannel(uid, true);
    if (WidgetVideoItem *tile = videoItemList->getWidgetByUid(uid)) {
        tile->setStateFlag(true);
        tile->setAlertText(QString());
        tile->resetToolState(false);
        // A camera told failed (or missing) before the join stays off.
        if (ownCameraOff && tile == videoItemList->getCurUserWidget())
            showOwnCameraOff(tile);
    }
}

// The engine asks for a fresh key, which is requested for the current class.
void ClassWidget::slot_onReuqestChannelKey()
{
    qWarning("slot_onReuqestChannelKey");
    requestChannelKey(classId);
}

// The classId parameter hides the member of the same name; the request and rosterUid decide the
// key's owner.
void ClassWidget::requestChannelKey(const QString &classId)
{
    // A renewal in flight is replaced by the newer one.
    if (updateSdkSigReply) {
        EntityNetworkReplyHolder *previous = updateSdkSigReply;
        updateSdkSigReply = nullptr;
        // The old reply is forgotten before it is aborted.
        previous->abort();
    }
    EntityNetworkReplyHolder *reply = StudentApis::updateSdkSig(this, rosterUid(), classId);
    updateSdkSigReply = reply;
    connect(reply, &EntityNetworkReplyHolder::signal_onStart, this, &ClassWidget::slot_onStart_updateSdkSig);
    connect(reply, &EntityNetworkReplyHolder::signal_onFinish, this, &ClassWidget::slot_onFinish_updateSdkSig);
    connect(reply, &EntityNetworkReplyHolder::signal_onSuccess, this, &ClassWidget::slot_onSuccess_updateSdkSig);
    connect(reply, &EntityNetworkReplyHolder::signal_onFailure, this, &ClassWidget::slot_onFailure_updateSdkSig);
}

void ClassWidget::slot_onStart_updateSdkSig()
{
    qInfo("slot_onStart_updateSdkSig");
}

void ClassWidget::slot_onFinish_updateSdkSig()
{
    qInfo("slot_onFinish_updateSdkSig");
}

void ClassWidget::slot_onSuccess_updateSdkSig(QString response)
{
    qInfo("slot_onSuccess_updateSdkSig");
    HttpEntity<AgoraInfo> answer;
    // An answer that does not parse keeps the old keys.
    if (!fromJson(response, answer)) {
        qCritical("from json to AgoraInfo failed");
        return;
    }
    // Only kept: the next signalling login and RTC join use them.
    classInfo.agorainfo.sig_key = answer.data.sig_key;
    classInfo.agorainfo.media_key = answer.data.media_key;
    classInfo.agorainfo.record_key = answer.data.record_key;
    classInfo.agorainfo.expired_time = answer.data.expired_time;
}

// The keys stay as they were; the user is told to enter the class again.
void ClassWidget::slot_onFailure_updateSdkSig(BaseEntity baseEntity)
{
    qCritical("updateSdkSig failured, errCode:%d, errMsg:%s", baseEntity.errorCode,
              qUtf8Printable(baseEntity.errorMsg));
    CourseDialogs::notice(CourseDialogs::About, this, text("velmo"), text("videoerrorenteragain"));
}

void ClassWidget::slot_onError(QString errId, QString errMsg)
{
    qDebug("slot_onError, errId:%s errMsg:%s", qUtf8Printable(errId), qUtf8Printable(errMsg));
}

void ClassWidget::slot_onChannelJoinFailed(QString channelId, int ecode)
{
    qDebug("slot_onChannelJoinFailed, channelId:%s， ecode:%d", qUtf8Printable(channelId), ecode);
}

// Leaving the channel resets the in-channel status of every student in the roster.
void ClassWidget::slot_onChannelLeaved(QString channelId, int ecode)
{
    qDebug("slot_onChannelLeaved, channelId:%s， ecode:%d", qUtf8Printable(channelId), ecode);
    if (userList)
        userList->resetAllStudentsInChannelStatus();
}

// ---- Tiles, big video, praise and class control ------------------------

void ClassWidget::connectClassControl()
{
    // Once only, whoever connects it first.
    connect(ClassOrderGate::instance(), &ClassOrderGate::signal_receiveEncourageMsg, this,
            &ClassWidget::slot_receiveEncourageMsg, Qt::UniqueConnection);
}

// Made only once. Show type 0 is the one that destoryMode and hideSelectVideo set back; selecting
// a student sets 1.
void ClassWidget::createBigVideo()
{
    if (bigVideo)
        return;
    bigVideo = new WidgetBigVideo(this);
    // The bounds use the page's size at creation; resizeEvent only moves the big video.
    bigVideo->setMoveBounds(width(), height(), kBigVideoMoveMargin);
    bigVideo->setShowType(0);
}

// False when no tile has the uid; otherwise the tile's own result from binding or unbinding.
bool ClassWidget::setVideoItemAttached(const QString &uid, bool attach)
{
    WidgetVideoItem *tile = videoItemList->getWidgetByUid(uid);
    if (!tile)
        return false;
    return attach ? tile->restoreVideoView() : tile->clearVideoView();
}

// Tiles are made from the roster and added to the verticalLayoutVideo layout when it is found.
// Only student tiles get the selection, audio, draw and praise signals.
void ClassWidget::CreateVideo(const UserList &list)
{
    qInfo("CreateVideo()  this:%p", static_cast<void *>(this));
    videoItemList->createItems(&list, this);
    auto *column = findChild<QBoxLayout *>(QStringLiteral("verticalLayoutVideo"));
    for (int i = 0; i < videoItemList->count(); ++i) {
        WidgetVideoItem *tile = videoItemList->getWidgetByIdx(i);
        if (column)
            column->addWidget(tile);
        auto *student = qobject_cast<WidgetVideoItemS *>(tile);
        if (!student)
            continue;
        connect(student, &WidgetVideoItemS::signal_switchBigVideo, this, &ClassWidget::slot_switchBigVideo);
        connect(student, &WidgetVideoItemS::signal_switchSmallVideo, this, &ClassWidget::slot_switchSmallVideo);
        connect(student, &WidgetVideoItemS::signal_setEnableAudio, this, &ClassWidget::slot_setEnableAudio);
        connect(student, &WidgetVideoItemS::signal_setEnableDraw, this, &ClassWidget::slot_setEnableDraw);
        connect(student, &WidgetVideoItemS::signal_clickePraise, this, &ClassWidget::slot_clickePraise);
    }
}

// Only a tile whose uid converts to an engine uid gets the remote view. Logged uids are cut to 64
// characters.
void ClassWidget::slot_onChannelUserJoined(const QString &uid)
{
    qInfo("videoTxt start slot_onChannelUserJoined, uid:%s", qUtf8Printable(uid.left(64)));
    WidgetVideoItem *tile = videoItemList->findWidgetByUid(uid);
    uint engineUid = 0;
    if (tile && VideoViewBinder::toEngineUid(uid, &engineUid)) {
        qInfo("videoTxt pItem not NULL");
        tile->muteVideo(false);
        VideoSDK::instance()->someoneJoinChannel(tile->getVideoWidget(), engineUid);
        tile->setStateFlag(true);
        tile->setAlertText(QString());
        tile->resetToolState(false);
    }
    qInfo("videoTxt end slot_onChannelUserJoined, uid:%s", qUtf8Printable(uid.left(64)));
}

// Whoever leaves ends any selection, even one of another student, and the audio flags of every
// tile except the teacher's are cleared.
void ClassWidget::slot_onChannelUserLeaved(const QString &uid)
{
    WidgetVideoItem *tile = videoItemList->findWidgetByUid(uid);
    if (tile) {
        tile->setStateFlag(false);
        tile->setAlertText(tile->getUserInfo().userName + Translatelanguage::instance()->getText(QStringLiteral("alreadyleftclassroom")));
        uint engineUid = 0;
        if (VideoViewBinder::toEngineUid(uid, &engineUid))
            VideoSDK::instance()->someoneLeaveChannel(engineUid);
        cancelSelectVideo();
        tile->resetToolState(false);
        tile->muteVideo(true);
        unMuteAllAudioFlag(false);
    }
    qDebug().noquote() << QStringLiteral("slot_onChannelUserLeaved, uid:%1").arg(uid.left(64));
}

void ClassWidget::slot_onChannelUserDropped(const QString &uid)
{
    // Runs the leave path first. The state flag it cleared is what the check below relies on.
    slot_onChannelUserLeaved(uid);
    // Said as what it is: the connection is gone, which may be the class's
    // own, not the participant leaving.
    WidgetVideoItem *tile = videoItemList->findWidgetByUid(uid);
    if (tile && !tile->stateFlag())
        tile->setAlertText(tile->getUserInfo().userName + text("connectionlostclassroom"));
}

// A mute keeps the tile dark until pictures arrive again; an unmute shows video at once.
void ClassWidget::slot_UserMuteVideo(QString uid, bool mute)
{
    WidgetVideoItem *tile = videoItemList->findWidgetByUid(uid);
    if (!tile)
        return;
    if (mute)
        tile->muteVideoUntilPictures();
    else
        tile->muteVideo(false);
    tile->setAlertText(mute ? Translatelanguage::instance()->getText(QStringLiteral("cameraNotOpen")) : QString());
}

void ClassWidget::slot_cameraFailed(const QString &cameraId, const QString &why)
{
    // The engine tells once until the camera gives pictures again; the
    // others see our camera as off meanwhile.
    const int toastSeconds = 3;
    qWarning().noquote() << "camera failed:" << cameraId.left(256) << why.left(512);
    showPromptMessage(Translatelanguage::instance()->getText(QStringLiteral("camerafailed")), this, toastSeconds, false);
    // Our own tile shows the camera off, as the others' tiles of us do,
    // not the last picture it gave; told before the join, from the join on.
    ownCameraOff = true;
    WidgetVideoItem *mine = videoItemList->getCurUserWidget();
    if (mine && mine->stateFlag())
        showOwnCameraOff(mine);
}

void ClassWidget::showOwnCameraOff(WidgetVideoItem *mine)
{
    mine->showCameraFailure(Translatelanguage::instance()->getText(QStringLiteral("cameraNotOpen")));
}

void ClassWidget::slot_cameraReady()
{
    if (!ownCameraOff)
        return;
    ownCameraOff = false;
    // Not over what the tile shows since (left the channel, another
    // notice, or the user turned the camera off meanwhile).
    WidgetVideoItem *mine = videoItemList->getCurUserWidget();
    if (!mine || !mine->stateFlag() || !mine->showsCameraFailure() || (mine->tool() && !mine->tool()->isVideoOn()))
        return;
    mine->muteVideo(false);
    mine->setAlertText(QString());
}

void ClassWidget::slot_currentAudioVolume(QString uid, int totalVolume)
{
    // Reports come several times a second, also for uids without a tile.
    if (WidgetVideoItem *tile = videoItemList->findWidgetByUid(uid))
        tile->setVolume(totalVolume);
}

// The tile must have joined and must not be the teacher's. Any earlier selection is switched back
// small first. On a successful switch, the tile is muted and shows an alert while the others'
// audio buttons are set. lastClickedVideoItem is set even when the switch fails.
void ClassWidget::slot_switchBigVideo(WidgetVideoItem *tile)
{
    if (!tile || !tile->stateFlag()) {
        qCritical("widget is NULL, or is not joined channel.");
        return;
    }
    const UserInfo user = tile->getUserInfo();
    if (user.userType == UserInfo::Teacher) {
        qWarning().noquote() << QStringLiteral("cannot select teacher, only can select student. teacherId:%1").arg(user.uid);
        return;
    }
    qInfo() << "inSharingDesktop:" << inSharingDesktop;
    if (lastClickedVideoItem)
        lastClickedVideoItem->switchSmallVideo();
    inSelecteSomeOne = true;
    createBigVideo();
    bigVideo->setUserInfo(user);
    if (bigVideo->setThisVideoView()) {
        tile->setAlertText(user.userName + QLatin1Char(' ') + Translatelanguage::instance()->getText(QStringLiteral("selecteSomeOne")));
        tile->muteVideo(true);
        bigVideo->setShowType(1);
        setSelectedVideoPosition();
        bigVideo->raise();
        // Selecting B among A, B and C disables every student's audio button, checks A's and C's,
        // and leaves B's unchecked.
        muteOthersAudioFlag(user.uid, true);
    } else {
        qCritical("switch video widget failured.");
    }
    lastClickedVideoItem = tile;
}

void ClassWidget::slot_switchSmallVideo(WidgetVideoItem *tile)
{
    hideSelectVideo(tile);
}

// Acts only when the tile is the selected one, compared by uid. It then hides the big video and
// gives the audio buttons back.
void ClassWidget::hideSelectVideo(WidgetVideoItem *tile)
{
    qInfo("<selectSomeOne> start hideSelectVideo, lastClickedVideoItem:%p, inSelecteSomeOne:%d",
          static_cast<void *>(lastClickedVideoItem), inSelecteSomeOne ? 1 : 0);
    if (inSelecteSomeOne && lastClickedVideoItem && tile
        && lastClickedVideoItem->getUserInfo().uid == tile->getUserInfo().uid) {
        const QString uid = lastClickedVideoItem->getUserInfo().uid;
        ActionLog::instance()->ClickInfo(QStringLiteral("click_cancel_select_person"), QStringLiteral("{uid:%1}").arg(uid));
        if (bigVideo)
            bigVideo->setShowType(0);
        muteOthersAudioFlag(uid, false);
        lastClickedVideoItem = nullptr;
        inSelecteSomeOne = false;
    }
    qInfo("<selectSomeOne> end hideSelectVideo, lastClickedVideoItem:%p, inSelecteSomeOne:%d",
          static_cast<void *>(lastClickedVideoItem), inSelecteSomeOne ? 1 : 0);
}

// The tile is switched small and then passed to hideSelectVideo, so the uid check there always
// matches.
void ClassWidget::cancelSelectVideo()
{
    qInfo("<selectSomeOne> start cancelSelectVideo, lastClickedVideoItem:%p", static_cast<void *>(lastClickedVideoItem));
    if (!lastClickedVideoItem)
        return;
    qInfo("<selectSomeOne> end cancelSelectVideo, lastClickedVideoItem:%p", static_cast<void *>(lastClickedVideoItem));
    WidgetVideoItem *tile = lastClickedVideoItem;
    tile->switchSmallVideo();
    hideSelectVideo(tile);
}

void ClassWidget::enableAllSelectBtn(bool enable)
{
    qInfo("<selectSomeOne> start enableAllSelectBtn, videoWidgets:%p, count:%d, enable:%d",
          static_cast<void *>(videoItemList), videoItemList->count(), enable ? 1 : 0);
    for (int i = 0; i < videoItemList->count(); ++i) {
        WidgetVideoItem *tile = videoItemList->getWidgetByIdx(i);
        auto *student = qobject_cast<WidgetVideoItemS *>(tile);
        qInfo("<selectSomeOne> enableSelectBtn index:%d, pItem:%p, pStudentItem:%p", i, static_cast<void *>(tile),
              static_cast<void *>(student));
        if (student)
            student->setEnableSelectBtn(enable);
    }
    qInfo("<selectSomeOne> end enableAllSelectBtn, enable:%d", enable ? 1 : 0);
}

// Every student tile gets audio enabled as the opposite of bMute. Its check is set to bMute,
// except for the uid's own tile, which is unchecked.
void ClassWidget::muteOthersAudioFlag(const QString &uid, bool bMute)
{
    qInfo("videoWidgets:%p, uid:%s, bMute:%d", static_cast<void *>(videoItemList), qUtf8Printable(uid), bMute ? 1 : 0);
    for (int i = 0; i < videoItemList->count(); ++i) {
        auto *student = qobject_cast<WidgetVideoItemS *>(videoItemList->getWidgetByIdx(i));
        if (!student)
            continue;
        student->setAudioEnabled(!bMute);
        student->setAudioChecked(student->getUserInfo().uid == uid ? false : bMute);
    }
}

// Unchecks audio on each tile, including the teacher's only when asked, and clears the roster's
// audio bit where it is set.
void ClassWidget::unMuteAllAudioFlag(bool includeTeacher)
{
    qInfo("unMuteAllAudioFlag");
    for (int i = 0; i < videoItemList->count(); ++i) {
        WidgetVideoItem *tile = videoItemList->getWidgetByIdx(i);
        const QString uid = tile->getUserInfo().uid;
        if (!includeTeacher && tile->getUserInfo().userType == UserInfo::Teacher)
            continue;
        tile->setAudioChecked(false);
        UserInfo user;
        if (userList && userList->getUserInfoByUid(uid, user) && (user.controlFlags & ControlTypAudio)) {
            user.controlFlags &= ~ControlTypAudio;
            userList->setUserInfoByUid(user);
        }
    }
}

// Bottom left: 10 pixels from the left edge and 10 above the tool bar, or at y 0 without a
// whiteboard. A height of 700, a big video of 200 and a tool bar of 60 give y 430.
void ClassWidget::setSelectedVideoPosition()
{
    if (!bigVideo)
        return;
    QWidget *tool = findChild<QWidget *>(QStringLiteral("widget_tool"));
    const int toolHeight = tool ? tool->height() : 0;
    qInfo().noquote() << QStringLiteral("thisH:%1, selectedVideoH:%2").arg(height()).arg(bigVideo->height());
    const int x = 10;
    const int y = whiteBoard ? height() - bigVideo->height() - toolHeight - 10 : 0;
    bigVideo->move(x, y);
    qInfo().noquote() << QStringLiteral("selectedvideoPos:(%1, %2)").arg(x).arg(y);
}

// While a video plays, the select and audio buttons are disabled, all audio flags are cleared and
// any selection ends. When it stops, the buttons are enabled again.
void ClassWidget::slot_playingVideo(bool bPlaying)
{
    qInfo("<selectSomeOne> start slot_playingVideo, bPlaying:%d", bPlaying ? 1 : 0);
    isPlayingVideo = bPlaying;
    enableAllSelectBtn(!bPlaying);
    qInfo("after enableAllSelectBtn, this:%p", static_cast<void *>(this));
    unMuteAllAudioFlag(true);
    // Cancelled first: ending a selection enables the audio buttons again.
    if (bPlaying)
        cancelSelectVideo();
    for (int i = 0; i < videoItemList->count(); ++i)
        videoItemList->getWidgetByIdx(i)->setAudioEnabled(!bPlaying);
    qInfo("<selectSomeOne> end slot_playingVideo");
}

// Sets or clears one control bit in the roster; an unknown uid changes nothing.
void ClassWidget::setFunctionOff(const QString &uid, ControlTyp type, bool off)
{
    UserInfo user;
    if (!userList || !userList->getUserInfoByUid(uid, user))
        return;
    if (off)
        user.controlFlags |= type;
    else
        user.controlFlags &= ~type;
    userList->setUserInfoByUid(user);
}

// The message goes out first, then the local roster follows: enabling clears the off bit.
void ClassWidget::slot_setEnableAudio(QString uid, bool enable)
{
    sendFunctionalControl(uid, enable, ControlTypAudio);
    setFunctionOff(uid, ControlTypAudio, !enable);
}

void ClassWidget::slot_setEnableDraw(QString uid, bool enable)
{
    sendFunctionalControl(uid, enable, ControlTypDraw);
    setFunctionOff(uid, ControlTypDraw, !enable);
}

// Sent from the roster's current user to the target uid, with enabled as 1 or 0.
void ClassWidget::sendFunctionalControl(QString uid, bool enable, ControlTyp type)
{
    FunctionControl control;
    control.classid = classId;
    control.type = type;
    control.uid = uid;
    control.enabled = enable ? 1 : 0;
    const QString sender = userList ? userList->getCurUser().uid : QString();
    SendAndReceiveMsg::instance()->sendMsg<FunctionControl>(control, IM_FunctionControl, sender, uid);
}

// A uid not in the roster gets neither a count nor an effect. Otherwise the roster and the tile
// both show the new count.
void ClassWidget::addPraise(const QString &uid)
{
    UserInfo user;
    if (!userList || !userList->getUserInfoByUid(uid, user))
        return;
    ++user.likeNum;
    userList->setUserInfoByUid(user);
    if (WidgetVideoItem *tile = videoItemList->findWidgetByUid(uid))
        tile->setPraiseCount(user.likeNum);
    // A praise during the effect counts without a second effect.
    if (!isShowingPraise)
        showTrophyCartoon(uid);
}

void ClassWidget::slot_receiveEncourageMsg(ImMsgInfo info, EncourageMessage data)
{
    Q_UNUSED(info)
    qInfo() << "slot_receiveEncourageMsg classId:" << data.classid.left(64);
    if (!userList)
        return;
    const QString teacherUid = userList->getTeacher().uid;
    if (data.uid == userList->getCurUser().uid) {
        // The own count waits for the server to take the praise.
        postEncourage(classId, teacherUid);
        qInfo() << "slot_receiveEncourageMsg uid:" << teacherUid.toUInt();
        return;
    }
    addPraise(data.uid);
}

// Sent under the teacher's uid and counted here at once, without waiting for the message to come
// back.
void ClassWidget::slot_clickePraise(UserInfo user)
{
    EncourageMessage praise;
    praise.classid = classId;
    praise.type = 1;
    praise.uid = user.uid;
    praise.name = user.userName;
    const QString sender = userList ? userList->getTeacher().uid : QString();
    SendAndReceiveMsg::instance()->sendMsg<EncourageMessage>(praise, IM_Encourage, sender);
    addPraise(user.uid);
}

// The count of pending posts drops when each post finishes. postEncourageReply holds only the
// newest post.
void ClassWidget::postEncourage(const QString &classId, const QString &teacherUid)
{
    qInfo() << "postEncourage uid:" << teacherUid;
    // A flood of praises never becomes a flood of posts.
    if (pendingEncouragePosts >= kMaxPendingEncouragePosts) {
        qWarning("too many praise posts pending (%d), this one is dropped", pendingEncouragePosts);
        return;
    }
    ++pendingEncouragePosts;
    postEncourageReply = StudentApis::postEncourage(this, classId, teacherUid);
    connect(postEncourageReply, &EntityNetworkReplyHolder::signal_onStart, this, &ClassWidget::slot_onStart_getPostEncourage);
    connect(postEncourageReply, &EntityNetworkReplyHolder::signal_onFinish, this, &ClassWidget::slot_onFinish_getPostEncourage);
    connect(postEncourageReply, &EntityNetworkReplyHolder::signal_onFailure, this, &ClassWidget::slot_onFailure_getPostEncourage);
    connect(postEncourageReply, &EntityNetworkReplyHolder::signal_onSuccess, this, &ClassWidget::slot_onSuccess_getPostEncourage);
}

void ClassWidget::slot_onStart_getPostEncourage()
{
}

// Never goes below zero.
void ClassWidget::slot_onFinish_getPostEncourage()
{
    if (pendingEncouragePosts > 0)
        --pendingEncouragePosts;
}

void ClassWidget::slot_onFailure_getPostEncourage(BaseEntity entity)
{
    Q_UNUSED(entity)
}

// The own count rises only here, once the server has taken the praise.
void ClassWidget::slot_onSuccess_getPostEncourage(QString response)
{
    Q_UNUSED(response)
    if (!userList)
        return;
    const QString uid = userList->getCurUser().uid;
    addPraise(uid);
    UserInfo user;
    userList->getUserInfoByUid(uid, user);
    qInfo() << "slot_onSuccess_getPostEncourage likeNum:" << user.likeNum;
}

// The effect deletes itself when closed. Both its close signal and its destruction clear the flag;
// whichever comes second returns early.
void ClassWidget::showTrophyCartoon(QString uid)
{
    isShowingPraise = true;
    // Over the whole classroom window, aimed at the praised tile.
    auto *effect = new PraiseEffectsWidget(classRoom ? classRoom : parentWidget());
    effect->setAttribute(Qt::WA_DeleteOnClose);
    effect->setAttribute(Qt::WA_ShowModal);
    effect->setTargetWidget(videoItemList->findWidgetByUid(uid));
    connect(effect, &PraiseEffectsWidget::signal_close, this, &ClassWidget::slot_praiseEffectClosed);
    connect(effect, &QObject::destroyed, this, &ClassWidget::slot_praiseEffectClosed);
    effect->show();
}

// The guard makes the second of the two signals do nothing.
void ClassWidget::slot_praiseEffectClosed()
{
    if (!isShowingPraise)
        return;
    isShowingPraise = false;
    qInfo("showTrophyCartoon end");
}
