/*
 * Builds the lesson window's mode pages in steps across turns of the event loop, starts a class by
 * filling the roster and setting up the shared context, the order gate and the video SDK, swaps
 * the visible mode page, answers orders addressed to the current user and follows who is in the
 * RTC channel. The build is driven by m_buildSteps and m_builtSteps; the accessors and startClass
 * finish it on demand through ensureBuilt. m_closed, set once in closeEvent, makes queued slots
 * and the build stop, because the window is deleted later by its deferred delete. startClass is
 * expected before the pages do real work, and the teardown runs only on the first close.
 */
#include "widgetclassroom.h"
#include "ui_widgetclassroom.h"

#include "biz/course/classinfoentity.h"
#include "biz/device/agora/agoradevicedetecting.h"
#include "biz/im/agora/videosdk.h"
#include "mgr/appcontext.h"
#include "mgr/apprestart.h"
#include "mgr/globalcurrentuser.h"
#include "mgr/message/classordergate.h"
#include "mgr/message/sendandreceivemsg.h"
#include "mgr/signalqueuemgr.h"
#include "mgr/singleton.h"
#include "rolepolicy.h"
#include "utility/actionlog.h"
#include "utility/laterturn.h"
#include "utility/newcomerbatch.h"
#include "utility/noticeboxpacer.h"
#include "utility/timeutility.h"
#include "utility/translatelanguage.h"
#include "utility/userinfo.h"
#include "utility/widget/promptmessagewidget.h"
#include "utility/widget/widgettitlebar.h"
#include "widget/classwidget.h"
#include "widget/coursedialogs.h"
#include "widget/student/prizemodelwidgetstu.h"
#include "widget/student/studentclasswidget.h"
#include "widget/student/supervisionclasswidget.h"
#include "widget/student/widgetreview.h"
#include "widget/supervisionclass.h"
#include "widget/teacher/prizemodelwidget.h"
#include "widget/teacherclasswidget.h"

#include <QCloseEvent>
#include <QJsonDocument>

#include <algorithm>

namespace {

// The client version every enter and exit message carries.
const char kClientVersion[] = "1.1.5.1";
// A student who leaves later than this into an uncommented class reviews it
// first.
const qint64 kReviewAfterSecs = 1200;
// How long the service's notices stay, counting down.
const int kServerNoticeSecs = 5;

// Looks up the translation of a Latin-1 key through the shared translator.
QString text(const char *key)
{
    return Translatelanguage::instance()->getText(QString::fromLatin1(key));
}

// The uid of the signed-in user, which decides whether an order or a roster entry is this user's.
QString currentUid()
{
    return Singleton<GlobalCurrentUser>::instance()->getUid();
}

// Only the two enumerators pass; the mode slots check this before casting an int to the enum.
bool isKnownMode(int mode)
{
    return mode == WidgetClassMode::ClassMode || mode == WidgetClassMode::PrizeMode;
}

// Lower-case hex with no padding, for the logs: an address 0x7f00 prints as "0x7f00".
QString pointerText(const void *pointer)
{
    return QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(pointer), 0, 16);
}

} // namespace

WidgetClassRoom::WidgetClassRoom(QWidget *parent)
    : BaseMainWidget(parent)
    , ui(new Ui::WidgetClassRoom)
    , m_userList(new UserList)
{
    ui->setupUi(this);
    // The window is found by this title (one program at a time).
    setWindowTitle(text("Classroom"));
    // Closing deletes the window later, not at once, so events queued before the delete can still
    // arrive; m_closed turns them away.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocus();

    // The pacer emits openBox for one notice at a time; showNoticeBox reports the answer so that
    // the next notice can open.
    m_noticeBoxes = new NoticeBoxPacer(this);
    connect(m_noticeBoxes, &NoticeBoxPacer::openBox, this, &WidgetClassRoom::showNoticeBox);
    m_newcomers = new NewcomerBatch(this);
    connect(m_newcomers, &NewcomerBatch::arrived, this, &WidgetClassRoom::greetNewcomers);

    m_titleBar = new WidgetTitleBar(this, false);
    ui->layoutTitlebar->addWidget(m_titleBar);
    connect(m_titleBar, &WidgetTitleBar::signal_btnClose, this, &WidgetClassRoom::slot_closeWidget);

    // The pages take a good part of a second to build on a slow machine:
    // built in steps, the event loop turning between them, so the window
    // that opens the class stays live. Whatever needs a page before the
    // last step finishes the build at once (ensureBuilt()).
    m_buildSteps.push_back([this] { m_classWidget = newClassWidget(); });
    // The steps are the page's creation, then each of its kInitStages stages, then the adding of
    // the pages, then polishing: kInitStages + 3 steps in all.
    for (int stage = 0; stage < ClassWidget::kInitStages; ++stage)
        m_buildSteps.push_back([this, stage] { m_classWidget->initStage(stage); });
    // setModule here calls ensureBuilt, which does nothing while m_buildingStep is set, so the
    // step does not recurse into the rest of the build.
    m_buildSteps.push_back([this] {
        addClassMode(m_classWidget);
        addClassMode(createPrizeModeWidget());
        setModule(WidgetClassMode::ClassMode);
    });
    // The style sheets applied now rather than when the window shows.
    m_buildSteps.push_back([this] { ensurePolished(); });
    // The first step runs on a later turn, not inside the constructor.
    scheduleBuildStep();

    // Mode switches asked for on this machine, as opposed to those ordered over the message
    // channel.
    connect(SignalQueueMgr::instance(), &SignalQueueMgr::signal_switchClassMode, this,
            &WidgetClassRoom::slot_switchMode);
    // Orders come through the gate: only the teacher's, only the back end's.
    ClassOrderGate *orders = ClassOrderGate::instance();
    connect(orders, &ClassOrderGate::signal_receiveClassModelControl, this,
            &WidgetClassRoom::slot_receiveSwitchClassModel);
    connect(orders, &ClassOrderGate::signal_receiveSendSysMsg, this, &WidgetClassRoom::slot_receiveSendSysMsg);
    connect(orders, &ClassOrderGate::signal_receiveRefreshApp, this, &WidgetClassRoom::slot_receiveRefreshApp);
    connect(orders, &ClassOrderGate::signal_receiveRequestDeivceInfo, this,
            &WidgetClassRoom::slot_receiveRequestDeivceInfo);
    connect(orders, &ClassOrderGate::signal_receiveSwitchDevice, this, &WidgetClassRoom::slot_receiveSwitchDevice);
    connect(orders, &ClassOrderGate::signal_receiveSetVideoProfileMsg, this,
            &WidgetClassRoom::slot_receiveSetVideoProfileMsg);
    // RTC presence drives the roster's in-channel flags and the current page's tiles.
    VideoSDK *video = VideoSDK::instance();
    connect(video, &VideoSDK::signal_UserJoined, this, &WidgetClassRoom::slot_videoChannelSomeOneJoined);
    connect(video, &VideoSDK::signal_UserLeft, this, &WidgetClassRoom::slot_videoChannelSomeOneLeaved);

    // Paired with signalClassroomClose in the first closeEvent.
    SignalQueueMgr::instance()->signalClassroomOpen();
}

WidgetClassRoom::~WidgetClassRoom()
{
    // The pages are children and go first; they hold the roster pointer.
    qDeleteAll(findChildren<WidgetClassMode *>(QString(), Qt::FindDirectChildrenOnly));
    // The roster is a plain pointer owned here rather than a child widget, so it is deleted by
    // hand and only after the pages.
    delete m_userList;
    delete ui;
}

// ---- Lesson start and roster -------------------------------------------

void WidgetClassRoom::scheduleBuildStep()
{
    // One step per turn. The check makes a pending turn a no-op once ensureBuilt has finished the
    // build early or the window has closed.
    LaterTurn::run(this, [this] {
        if (m_closed || isBuilt())
            return;
        runBuildStep();
        scheduleBuildStep();
    });
}

void WidgetClassRoom::runBuildStep()
{
    // Taken before it runs: a step that leads to ensureBuilt() (a signal
    // the page sends while it is made) does not run again.
    const std::function<void()> step = m_buildSteps.at(m_builtSteps++);
    m_buildingStep = true;
    step();
    m_buildingStep = false;
    // built is emitted exactly once, by whichever path runs the last step: the scheduled turn or
    // ensureBuilt.
    if (isBuilt())
        emit built();
}

bool WidgetClassRoom::isBuilt() const
{
    // If kInitStages were 3, the list would hold 6 steps, and the build would be done when
    // m_builtSteps reaches 6.
    return m_builtSteps >= m_buildSteps.size();
}

void WidgetClassRoom::ensureBuilt() const
{
    // The accessors are const, yet finishing the build changes state, hence the cast.
    auto *self = const_cast<WidgetClassRoom *>(this);
    // Inside a step the page is half made: the rest follows that step. A
    // closed window builds no more (what reaches it until it is deleted
    // finds what was built).
    while (!m_closed && !m_buildingStep && !isBuilt())
        self->runBuildStep();
}

void WidgetClassRoom::whenBuilt(QObject *context, std::function<void()> then)
{
    // Runs then synchronously when nothing is left to build.
    if (isBuilt()) {
        then();
        return;
    }
    // Not in the turn of the last step.
    LaterTurn::afterSignal(this, &WidgetClassRoom::built, context, std::move(then));
}

ClassWidget *WidgetClassRoom::classWidget() const
{
    // Null only if the window closed before the first step ran.
    ensureBuilt();
    return m_classWidget;
}

WidgetClassMode *WidgetClassRoom::currentMode() const
{
    ensureBuilt();
    return m_curMode;
}

QList<WidgetClassMode *> WidgetClassRoom::modes() const
{
    ensureBuilt();
    return m_modes;
}

void WidgetClassRoom::startClass(const ClassInfoEntity &info)
{
    // The build is finished first, so that m_classWidget exists and setModule finds both pages.
    ensureBuilt();
    // Only the value 1 is reported as "can play videos locally", here and in the enter and exit
    // messages.
    m_localPlayCapability = info.app_config.video_play_mode;
    m_classId = info.class_id;
    m_isCommented = info.is_commented;

    AppContext *context = Singleton<AppContext>::instance();
    context->setClassBeginTime(info.begin_time.toUInt());
    context->setClassLength(kClassLengthSecs);
    context->setClassId(m_classId);
    context->setInClass(true);

    // The gate receives the whole roster, the teacher included, so that it can tell which senders
    // belong to this class.
    initUsers(info);
    QStringList roster;
    for (int i = 0; i < m_userList->getUserCount(); ++i)
        roster << m_userList->getUserInfoByIdx(i).uid;
    ClassOrderGate::instance()->setClass(m_classId, m_userList->getTeacher().uid, roster);
    Singleton<AppRestart>::instance()->setCurClassId(m_classId);
    SendAndReceiveMsg::instance()->setVideoLocalPlayCapability(m_localPlayCapability == 1 ? 1 : 0);

    if (m_classWidget) {
        // A negative fps selects profile 40: fps -1 gives 40, and fps 15 gives 15. A failure is
        // only logged; the class still starts.
        const int profile = info.app_config.fps < 0 ? 40 : info.app_config.fps;
        const int result = VideoSDK::instance()->setVideoProfile(profile);
        if (result != 0)
            qCritical("setvideoProfile error, errCode:%d", result);
        qInfo("<classroom> start class, init ClassWidget");
        m_classWidget->startClass(this, info);
    }
    // This does nothing if the class page is already current, which is the case right after the
    // build.
    setModule(WidgetClassMode::ClassMode);

    if (RolePolicy::current().maximisesClassroom && !isMaximized())
        m_titleBar->on_pushButtonMax_clicked();
}

QString WidgetClassRoom::getClassId() const
{
    return m_classId;
}

UserList *WidgetClassRoom::getUserList() const
{
    return m_userList;
}

ClassWidget *WidgetClassRoom::createClassWidget()
{
    // Builds the page in one go through init, unlike the staged initStage calls that the
    // constructor queues.
    ClassWidget *page = newClassWidget();
    page->init();
    return page;
}

ClassWidget *WidgetClassRoom::newClassWidget()
{
    qInfo("<classroom> create ClassWidget instance.");
    // An observer is never heard, whoever asks for its microphone.
    VideoSDK::instance()->setMicrophoneHeldOff(SupervisionClass::getSupervisionClassFlag());
    ClassWidget *page = nullptr;
    // The role is checked before the supervision flag, so a teacher always gets the teacher page.
    if (RolePolicy::current().teacherPages)
        page = new TeacherClassWidget(this);
    else if (SupervisionClass::getSupervisionClassFlag())
        page = new SupervisionClassWidget(this);
    else
        page = new StudentClassWidget(this);
    return page;
}

WidgetClassMode *WidgetClassRoom::createPrizeModeWidget()
{
    if (RolePolicy::current().teacherPages)
        return new PrizeModelWidget(this);
    return new PrizemodelwidgetStu(this);
}

// Order of the roster: the teacher at index 0, then the current user if listed among the students,
// then the other students in the order given. Students [A, me, B] become [teacher, me, A, B], with
// the current index 1. If the current user is not among the students, the current index is not set
// here.
void WidgetClassRoom::initUsers(const ClassInfoEntity &info)
{
    if (!m_userList)
        return;
    // Cleared first so that a second startClass does not duplicate users.
    m_userList->clear();

    UserInfo teacher;
    teacher.uid = info.teacher.tid;
    teacher.userName = info.teacher.nickname;
    teacher.userType = UserInfo::Teacher;
    teacher.pic = info.teacher.pic;
    qDebug() << "teacher userName" << teacher.userName;
    m_userList->addUser(teacher);
    m_userList->setTeacherIdx(0);

    const QString me = currentUid();
    QVector<UserInfo> others;
    for (const ClassStudentEntity &student : info.students) {
        UserInfo user;
        user.uid = student.sid;
        user.userName = student.nickname;
        user.userType = UserInfo::Student;
        user.pic = student.pic;
        user.likeNum = student.like_num.toInt();
        user.lastAwardInfo = student.lastAwardsInfo;
        qDebug() << "student userName" << user.userName;
        if (user.uid == me) {
            m_userList->addUser(user);
            m_userList->setCurUserIdx(m_userList->getUserCount() - 1);
        } else {
            others.append(user);
        }
    }
    m_userList->addUsers(others);
}

void WidgetClassRoom::sendEnterOrLeaveMsg(bool bEnterMsg)
{
    qInfo("entermsg:sendEnterorLeaveMsg bEnterMsg:%d", bEnterMsg ? 1 : 0);
    // Enter and exit carry the same payload; only the message type differs.
    ProtocolEnterOrLeaveClass protocol;
    protocol.classid = m_classId;
    protocol.source = RolePolicy::current().sourceCode;
    protocol.clientVersion = QString::fromLatin1(kClientVersion);
    protocol.video_local_play_capability = m_localPlayCapability == 1 ? 1 : 0;
    qInfo("send EnterOrLeaveClassProtocol:%s",
          qUtf8Printable(QStringLiteral("classid:%1,source:%2, clientVersion:%3, video_local_play_capability:%4")
                             .arg(protocol.classid, protocol.source, protocol.clientVersion)
                             .arg(protocol.video_local_play_capability)));
    const QString msgId = SendAndReceiveMsg::instance()->sendMsg(protocol, bEnterMsg ? IM_EnterClass : IM_ExitClass,
                                                                 currentUid());
    qInfo("enterClassMsgId:%s", qUtf8Printable(msgId));
}

// ---- Mode pages ----------------------------------------------------------

void WidgetClassRoom::addClassMode(WidgetClassMode *mode)
{
    // Null and repeated pages are ignored. A page stays hidden until changeModule shows it.
    if (!mode) {
        qWarning("you attempt to add a NULL obj!");
        return;
    }
    if (m_modes.contains(mode))
        return;
    qInfo("<classroom> add class mode:%s ptr:%s", qUtf8Printable(mode->modeName()), qUtf8Printable(pointerText(mode)));
    mode->hide();
    m_modes.append(mode);
}

// Leaves the old page (out of the layout, exitMode, hidden), takes its tile list after exitMode,
// then enters the new page with those tiles. Returns false only for a null page.
bool WidgetClassRoom::changeModule(WidgetClassMode *mode)
{
    if (!mode)
        return false;
    WidgetVideoItemList *tiles = nullptr;
    if (m_curMode) {
        WidgetClassMode *left = m_curMode;
        qInfo("<classroom> change mode from %s to %s", qUtf8Printable(left->modeName()),
              qUtf8Printable(mode->modeName()));
        ui->layoutContent->removeWidget(left);
        left->exitMode();
        left->hide();
        qInfo("<classroom> exit and hide mode:%s ptr:%s", qUtf8Printable(left->modeName()),
              qUtf8Printable(pointerText(left)));
        // Read after exitMode, so the list is handed over with every tile's video detached.
        tiles = left->getVideoItemList();
        mode->clearFocus();
    } else {
        qInfo("initialize to %s", qUtf8Printable(mode->modeName()));
    }
    // Current first: the page's own combo-box update in enterMode must find
    // its mode already shown.
    m_curMode = mode;
    mode->enterMode(this, tiles);
    // Into the layout first: moved into it after being shown, a page of a
    // window already on screen would only show from the event loop.
    ui->layoutContent->addWidget(mode);
    mode->show();
    qInfo("<classroom> enter and show mode:%s ptr:%s", qUtf8Printable(mode->modeName()),
          qUtf8Printable(pointerText(mode)));
    // A page that never went through addClassMode joins the list here, so setModule can find it
    // later.
    if (!m_modes.contains(mode))
        m_modes.append(mode);
    return true;
}

void WidgetClassRoom::setModule(enum WidgetClassMode::ClassMode mode)
{
    ensureBuilt();
    // The first page in m_modes whose mode matches wins. An unknown mode is only logged and leaves
    // the current page as it is.
    if (m_curMode && m_curMode->getClassMode() == mode)
        return;
    for (WidgetClassMode *page : qAsConst(m_modes)) {
        if (page->getClassMode() == mode) {
            changeModule(page);
            return;
        }
    }
    qCritical("Can not find modeType(%d)'s mode object.)", static_cast<int>(mode));
}

void WidgetClassRoom::sendSwitchModeMsg(int mode)
{
    ClassModelControl control;
    control.type = mode;
    control.classid = m_classId;
    // Sent in the name of the roster's teacher, not of the current user.
    SendAndReceiveMsg::instance()->sendMsg(control, IM_ClassMode, m_userList->getTeacher().uid);
}

// A switch chosen on this machine. The order to the class goes out only for a role that orders
// modes, and the click is logged either way.
void WidgetClassRoom::slot_switchMode(int mode)
{
    // Queued before the close: the class is left.
    if (m_closed)
        return;
    ensureBuilt();
    if (m_curMode && m_curMode->getClassMode() == mode)
        return;
    if (!isKnownMode(mode)) {
        qCritical("Can not find modeType(%d)'s mode object.)", mode);
        return;
    }
    setModule(static_cast<enum WidgetClassMode::ClassMode>(mode));
    if (RolePolicy::current().ordersClassMode)
        sendSwitchModeMsg(mode);
    ActionLog::instance()->ClickInfo(QStringLiteral("click_switch_classMode"),
                                     QStringLiteral("{modeName:%1}").arg(m_curMode ? m_curMode->modeName() : QString()));
}

// A switch ordered by the teacher. It is applied without sending anything back, so no echo loop
// forms.
void WidgetClassRoom::slot_receiveSwitchClassModel(ImMsgInfo, ClassModelControl protocol)
{
    // Queued before the close: the class is left.
    if (m_closed)
        return;
    ensureBuilt();
    qInfo("slot_receiveSwitchClassModel");
    if (!isKnownMode(protocol.type)) {
        qCritical("Can not find modeType(%d)'s mode object.)", protocol.type);
        return;
    }
    setModule(static_cast<enum WidgetClassMode::ClassMode>(protocol.type));
}

// ---- The service's orders -----------------------------------------------

bool WidgetClassRoom::isForMe(const QString &uid)
{
    return uid == currentUid();
}

void WidgetClassRoom::showServerNotice(const QString &notice)
{
    // The countdown notice: a translated prefix followed by the text, for kServerNoticeSecs
    // seconds.
    showPromptMessage(text("backendSysFlag") + notice, this, kServerNoticeSecs, true);
}

void WidgetClassRoom::showNoticeBox(const QString &notice)
{
    CourseDialogs::Box box;
    box.kind = CourseDialogs::About;
    box.parent = this;
    box.title = text("velmo");
    box.text = notice;
    // Any answer frees the pacer for the next queued notice.
    CourseDialogs::open(box, this, [this](int) { m_noticeBoxes->answered(); });
}

void WidgetClassRoom::slot_receiveSendSysMsg(ImMsgInfo, SendSysMsg msg)
{
    qInfo("slot_receiveSendSysMsg");
    if (!isForMe(msg.uid)) {
        qInfo("this msg is not send to me.");
        return;
    }
    // Level 1 queues a box; level 2 shows a countdown notice; other levels are ignored.
    if (msg.level == 1)
        m_noticeBoxes->add(msg.content);
    else if (msg.level == 2)
        showServerNotice(msg.content);
}

void WidgetClassRoom::slot_receiveRefreshApp(ImMsgInfo, RefreshApp msg)
{
    if (!isForMe(msg.uid)) {
        qInfo("this msg is not send to me.");
        return;
    }
    // The course window re-enters or restarts a little later.
    if (msg.type == 2 || msg.type == 3)
        showServerNotice(msg.alertMsg);
}

// Replies only to the asker, info.uid, with the current device ids and the lists of speakers,
// microphones and cameras. The reply's uid field holds the asker's uid.
void WidgetClassRoom::slot_receiveRequestDeivceInfo(ImMsgInfo info, RequestDeivceInfo msg)
{
    qInfo("<switchDevice> start slot_receiveRequestDeivceInfo");
    if (!isForMe(msg.uid)) {
        qInfo("this msg is not send to me.");
        return;
    }
    const AgoraDeviceDetecting *devices = AgoraDeviceDetecting::instance();
    ResponseDeviceInfo response;
    response.classid = m_classId;
    response.uid = info.uid;
    response.curSpeakerId = devices->getAgoraPlaybackDeviceId();
    response.curMicrophoneId = devices->getAgoraRecordingDeviceId();
    response.curCameraId = devices->getAgoraVideoDeviceId();
    response.speackers = devices->getPlayoutDeviceList();
    response.microphones = devices->getRecordingDeviceList();
    response.cameras = devices->getVideoDeviceList();
    qInfo("<switchDevice> before send msg");
    SendAndReceiveMsg::instance()->sendMsg(response, IM_ResponseDeviceInfo, currentUid(), info.uid);
    const QString json = QString::fromUtf8(QJsonDocument(toJson(response)).toJson(QJsonDocument::Compact));
    qInfo("<switchDevice> have sent msg to %s, strJson:%s", qUtf8Printable(info.uid), qUtf8Printable(json));
    qInfo("<switchDevice> end slot_receiveRequestDeivceInfo");
}

void WidgetClassRoom::slot_receiveSwitchDevice(ImMsgInfo, SwitchDevice msg)
{
    if (!isForMe(msg.uid)) {
        qInfo("this msg is not send to me.");
        return;
    }
    qInfo("<switchDevice> slot_receiveSwitchDevice, alertMsg:%s", qUtf8Printable(msg.alertMsg));
    showServerNotice(msg.alertMsg);
}

void WidgetClassRoom::slot_receiveSetVideoProfileMsg(ImMsgInfo, SetVideoProfileMsg msg)
{
    qInfo("slot_receiveSetVideoProfileMsg");
    if (!isForMe(msg.uid)) {
        qInfo("this msg is not send to me.");
        return;
    }
    // The result code is logged, and nothing else is done with it.
    const int result = VideoSDK::instance()->setVideoProfile(msg.video_profile);
    qInfo("setVideoProfile ret:%d", result);
}

// ---- Presence in the RTC channel ----------------------------------------

void WidgetClassRoom::slot_videoChannelSomeOneJoined(QString uid)
{
    // Queued before the close: the class is left.
    if (m_closed)
        return;
    ensureBuilt();
    if (!m_curMode) {
        qCritical("curClassMode is NULL");
        return;
    }
    qInfo("%s joined.", qUtf8Printable(uid.left(64)));
    m_userList->setIsInChannel(uid, true);
    m_curMode->slot_onChannelUserJoined(uid);
    UserInfo member;
    if (RolePolicy::current().ordersClassMode && m_userList->getUserInfoByUid(uid, member)) {
        ClassModelControl control;
        control.type = m_curMode->getClassMode();
        control.classid = m_classId;
        SendAndReceiveMsg::instance()->sendMsg(control, IM_ClassMode, m_userList->getTeacher().uid, uid);
    }
    m_newcomers->add(uid);
}

void WidgetClassRoom::greetNewcomers(const QStringList &uids)
{
    if (m_closed || !m_curMode)
        return;
    qInfo("greeting %d newcomer(s)", int(uids.size()));
    // One notice tells them all that this user is here.
    sendEnterOrLeaveMsg(true);
    if (!RolePolicy::current().ordersClassMode)
        return;
    // Those off the roster (an observer, or records under made-up uids) are
    // told the mode in one order to the channel: its data-stream copy
    // reaches everyone in the RTC channel, and the pages in the mode
    // already keep it.
    UserInfo member;
    // member is only a scratch out-parameter; one uid off the roster is enough to trigger a single
    // order to the whole channel.
    const bool outsiders = std::any_of(uids.cbegin(), uids.cend(),
                                       [&](const QString &uid) { return !m_userList->getUserInfoByUid(uid, member); });
    if (outsiders)
        sendSwitchModeMsg(m_curMode->getClassMode());
}

void WidgetClassRoom::slot_videoChannelSomeOneLeaved(QString uid, bool connectionLost)
{
    // Queued before the close: the class is left.
    if (m_closed)
        return;
    ensureBuilt();
    if (!m_curMode) {
        qCritical("curClassMode is NULL");
        return;
    }
    qInfo("%s leaved%s.", qUtf8Printable(uid), connectionLost ? " (connection lost)" : "");
    m_userList->setIsInChannel(uid, false);
    // Only the cause decides which page slot runs; the roster flag is cleared either way.
    if (connectionLost)
        m_curMode->slot_onChannelUserDropped(uid);
    else
        m_curMode->slot_onChannelUserLeaved(uid);
}

// ---- Leaving -------------------------------------------------------------

qint64 WidgetClassRoom::elapsedClassSecs() const
{
    const AppContext *context = Singleton<AppContext>::instance();
    // Server time in whole seconds minus the class's begin time. For now = 1,700,000,000,500 ms,
    // offset 0 and begin = 1,699,999,000, the result is 1000 s; the milliseconds are truncated.
    return (TimeUtility::currentMSecsSinceEpoch() + context->getServerTimeOffset()) / 1000
        - static_cast<qint64>(context->getClassBeginTime());
}

// Asks to confirm. On yes, a role that reviews, in an uncommented class, past kReviewAfterSecs,
// gets the review instead of an immediate close: 1201 s shows it, 1200 s closes.
// signal_close(false) is emitted in both cases, even while the review keeps the window open.
void WidgetClassRoom::slot_closeWidget()
{
    const QMessageBox::StandardButton answer =
        CourseDialogs::ask(CourseDialogs::Warning, this, text("velmo"), text("suretoleaveclassroom"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes) {
        qInfo("clicked no, cancel close.");
        return;
    }
    const qint64 elapsed = elapsedClassSecs();
    qInfo("<ClassReview> try to comment class, time:%lld, isCommented:%d", elapsed, m_isCommented ? 1 : 0);
    if (RolePolicy::current().reviewsClassOnLeaving && !m_isCommented && elapsed > kReviewAfterSecs) {
        if (!m_review) {
            qInfo("<ClassReview> create WidgetReview");
            // Made once and reused if the user leaves again; its close is what closes the window.
            m_review = new WidgetReview(this);
            m_review->setClassId(m_classId);
            connect(m_review, &WidgetReview::signal_close, this, &WidgetClassRoom::slot_review_closed);
        }
        m_review->show();
    } else {
        close();
    }
    emit signal_close(false);
}

void WidgetClassRoom::slot_review_closed()
{
    qInfo("slot_review_closed");
    close();
}

void WidgetClassRoom::closeEvent(QCloseEvent *event)
{
    // The teardown runs on the first close only. The exit message goes out before the pages are
    // destroyed, and the base event handling runs every time.
    if (!m_closed) {
        m_closed = true;
        m_newcomers->clear();
        Singleton<AppContext>::instance()->resetClassInfo();
        // The gate is cleared only if it still holds this window's class id.
        if (ClassOrderGate::instance()->classId() == m_classId)
            ClassOrderGate::instance()->clearClass();
        sendEnterOrLeaveMsg(false);
        for (WidgetClassMode *page : qAsConst(m_modes))
            page->destoryMode();
        VideoSDK *video = VideoSDK::instance();
        video->renameAgoraLogFileForUploading();
        video->setAgoraLogFilePath();
        SignalQueueMgr::instance()->signalClassroomClose();
        qInfo("clicked yes, exit classroom.");
    }
    BaseMainWidget::closeEvent(event);
}
