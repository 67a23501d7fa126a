/*
 * Main window after login, and the place where classes are entered. An entry runs joinClass, then
 * getAppConfig, which shows a LoadingWidget overlay when it starts. When the config request ends,
 * whether it succeeded or not, getClassInfo runs. It ends in classInfoReceived or classInfoFailed,
 * and both remove the overlay. On success the classroom starts once it is built and is shown on a
 * later turn. Replies are held in QPointer fields. A new request aborts the old one, and
 * appConfigEnded and takeClassInfoReply ignore answers from replaced requests. The window also
 * handles kicks, re-entry, refresh and restart orders, logout, closing and event logging.
 */
#include "basecoursemainwidget.h"

#include "biz/device/agora/agoradevicedetecting.h"
#include "biz/httpapi/logevententity.h"
#include "biz/httpapi/studentapis.h"
#include "biz/im/agora/agoraloginmgr.h"
#include "mgr/appcontext.h"
#include "mgr/apprestart.h"
#include "mgr/globalcurrentuser.h"
#include "mgr/http/apireply.h"
#include "mgr/http/entitynetworkreplyholder.h"
#include "mgr/http/httpentity.h"
#include "mgr/logeventmgr.h"
#include "mgr/message/classordergate.h"
#include "mgr/message/controlmessages.h"
#include "mgr/message/immsginfo.h"
#include "mgr/signalqueuemgr.h"
#include "mgr/singleton.h"
#include "mgr/upgrademgr.h"
#include "rolepolicy.h"
#include "utility/actionlog.h"
#include "utility/appdirs.h"
#include "utility/durations.h"
#include "utility/laterturn.h"
#include "utility/timeutility.h"
#include "utility/translatelanguage.h"
#include "utility/webpage.h"
#include "utility/widget/loadingwidget.h"
#include "utility/widget/promptmessagewidget.h"
#include "widget/baseloginwidget.h"
#include "widget/coursedialogs.h"
#include "widget/devicedetectingwidget.h"
#include "widget/rolewindows.h"
#include "widget/settingwidget.h"
#include "widget/supervisionclass.h"
#include "widget/widgetclassroom.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QUrl>

BaseCourseMainWidget::BaseCourseMainWidget(QWidget *parent)
    : BaseMainWidget(parent)
{
    connect(AgoraLoginMgr::instance(), &AgoraLoginMgr::signal_onKicked, this, &BaseCourseMainWidget::slot_onKicked);

    SignalQueueMgr *bus = SignalQueueMgr::instance();
    connect(bus, &SignalQueueMgr::signal_classroom_open, this, &BaseCourseMainWidget::slot_classroom_opened);
    connect(bus, &SignalQueueMgr::signal_classroom_close, this, &BaseCourseMainWidget::slot_classroom_closed);
    connect(bus, &SignalQueueMgr::signal_classroom_reEnter, this, &BaseCourseMainWidget::slot_reEnterClassRoom);
    connect(ClassOrderGate::instance(), &ClassOrderGate::signal_receiveRefreshApp, this,
            &BaseCourseMainWidget::slot_receiveRefreshApp);

    // Upgrade prompts attach to this window. The registration is cleared in both closeEvent and
    // the destructor.
    UpgradeMgr::instance()->setPromptWidget(this);
    logLoginOkEvent();
    UpgradeMgr::instance()->goCheck();
    // The device check waits a while, so it does not compete with the window's own start-up.
    QTimer::singleShot(Durations::ms(kDeviceCheckDelayMs), this, &BaseCourseMainWidget::checkDeviceConfig);

    AppRestart *restart = Singleton<AppRestart>::instance();
    // The class stored before a restart is entered again once. Clearing the flag keeps later main
    // windows from doing it again.
    if (restart->isAppRestart()) {
        const QString restartClassId = restart->getCurClassId();
        qInfo("<AppRestart> re-enter class after restart, classId:%s", qUtf8Printable(restartClassId));
        // Entered once this window is up, on a turn of its own.
        if (!restartClassId.isEmpty())
            LaterTurn::run(this, [this, restartClassId] { joinClass(restartClassId); });
        restart->setAppRestart(false);
    }
}

BaseCourseMainWidget::~BaseCourseMainWidget()
{
    UpgradeMgr::instance()->clearPromptWidget(this);
}

// Keys are ASCII literals, read as Latin-1.
QString BaseCourseMainWidget::text(const char *key)
{
    return Translatelanguage::instance()->getText(QLatin1String(key));
}

WidgetClassRoom *BaseCourseMainWidget::classRoomWindow() const
{
    return classRoom;
}

QString BaseCourseMainWidget::currentClassId() const
{
    return classId;
}

void BaseCourseMainWidget::setCurrentClassId(const QString &id)
{
    classId = id;
}

LoadingWidget *BaseCourseMainWidget::classLoadingWidget() const
{
    return loadingWidget;
}

void BaseCourseMainWidget::initUserMenu()
{
    userMenu = new QMenu(this);
    // The action's parent is the menu, and the menu's parent is this window, so both are released
    // with it.
    logoutAction = new QAction(
        QCoreApplication::translate("BaseCourseMainWidget", RolePolicy::current().logoutMenuText), userMenu);
    connect(logoutAction, &QAction::triggered, this, [this](bool) { applicationLogout(); });
    userMenu->addAction(logoutAction);
    userMenu->setStyleSheet(QStringLiteral(
        "QMenu{background-color: white;border:1px solid #c8c8c8;font-size:14px; color:#666666;}    "
        "QMenu::item{ width:80px; height: 42px; margin: 0px; padding-left:14px;}    "
        "QMenu::item:selected{background-color: #dfdfdf;}"));
}

void BaseCourseMainWidget::joinClass(const QString &newClassId)
{
    qInfo() << "joinClass _classId:" << newClassId;
    ActionLog::instance()->ClickInfo(QStringLiteral("click_join_class"), QStringLiteral("{classId:%1}").arg(newClassId));
    // While the overlay shows the loading page, an entry is already running, so the click is
    // dropped.
    if (loadingWidget && loadingWidget->getLoadingState() == LoadingWidget::StateLoading)
        return;
    // The panel appears when the request starts, from the event loop: a
    // second click before that still belongs to the entry under way.
    if (m_appConfigReply || classInfoReply)
        return;

    // This may run the modal device test before the class is entered.
    checkDeviceChange();
    classId = newClassId;
    if (!classRoom)
        classRoom = createClassRoom();
    // Already in a class. The same class is brought to the front by minimising and restoring it; a
    // different class needs the user's consent.
    if (classRoom && Singleton<AppContext>::instance()->isInClass()) {
        if (classRoom->getClassId() == newClassId) {
            classRoom->showMinimized();
            classRoom->showNormal();
            return;
        }
        const QString beginTime = QDateTime::fromSecsSinceEpoch(Singleton<AppContext>::instance()->getClassBeginTime())
                                      .toString(QStringLiteral("hh:mm"));
        qWarning("You are aleady in a class (%s), classId:%s.", qUtf8Printable(beginTime), qUtf8Printable(newClassId));
        const QMessageBox::StandardButton answer =
            CourseDialogs::ask(CourseDialogs::Information, this, text("velmo"), text("switchclass"),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes) {
            // The open class stays the current one.
            if (classRoom) {
                classId = classRoom->getClassId();
                classRoom->showNormal();
            }
            return;
        }
        // The old classroom closes before a fresh window is built, so one classroom window is
        // current at a time.
        if (classRoom)
            classRoom->close();
        classRoom = createClassRoom();
    }
    getAppConfig();
}

WidgetClassRoom *BaseCourseMainWidget::createClassRoom()
{
    // No parent: the classroom is a top-level window, deleted when it closes.
    auto *window = new WidgetClassRoom(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}

void BaseCourseMainWidget::checkDeviceConfig()
{
    // A saved device configuration means the devices only need to be read again; without one the
    // user runs the device test.
    if (QFileInfo::exists(getDeviceConfigFilePath())) {
        AgoraDeviceDetecting::instance()->startEnumDevices();
        AgoraDeviceDetecting::instance()->initDevice();
        return;
    }
    runDeviceTest();
}

void BaseCourseMainWidget::checkDeviceChange()
{
    // A negative result from initDevice means the saved devices no longer match, so the user is
    // warned and tested again.
    if (AgoraDeviceDetecting::instance()->initDevice() >= 0)
        return;
    CourseDialogs::ask(CourseDialogs::Warning, this, text("velmo"), RolePolicy::current().deviceChangedWarning,
                       QMessageBox::Ok, QMessageBox::NoButton);
    runDeviceTest();
}

void BaseCourseMainWidget::runDeviceTest()
{
    // A stack object is enough because runModal returns only after the window closes.
    DeviceDetectingWidget window(nullptr);
    CourseDialogs::runModal(&window);
}

void BaseCourseMainWidget::getAppConfig()
{
    qInfo("getAppConfig.");
    // A retry from the loading panel replaces the request in flight.
    abortReply(m_appConfigReply);
    EntityNetworkReplyHolder *reply = StudentApis::getAppConfig(this);
    m_appConfigReply = reply;
    // However the request ends (answer, refusal, transport failure or
    // time-out), the entry goes on to the class information once.
    bindApiReply<AppConfigData>(reply, this)
        .onStart(&BaseCourseMainWidget::slot_onStart_getAppConfig)
        .onSuccess(&BaseCourseMainWidget::slot_onSuccess_getAppConfig)
        .onFailure([this, reply](const BaseEntity &entity) {
            // UNREAD_ERROR_CODE marks an answer that could not be read as AppConfigData. Every
            // other code is a failure the server or the transport reported.
            if (entity.errorCode == BaseEntity::UNREAD_ERROR_CODE)
                qCritical("from json to AppConfigData failed");
            else
                qWarning("getAppConfig failed, errCode:%d, errMsg:%s", entity.errorCode, qUtf8Printable(entity.errorMsg));
            // Both failure and finish call appConfigEnded. Because the first call clears
            // m_appConfigReply, the second returns at once.
            appConfigEnded(reply);
        })
        .onFinish([this, reply] { appConfigEnded(reply); });
}

void BaseCourseMainWidget::appConfigEnded(EntityNetworkReplyHolder *reply)
{
    // Example: a retry replaces reply A with B. A late end of A then finds B stored and does
    // nothing, so class information is requested once per live request.
    if (reply != m_appConfigReply)
        return;
    m_appConfigReply = nullptr;
    slot_onFinish_getAppConfig();
}

void BaseCourseMainWidget::slot_onStart_getAppConfig()
{
    // The overlay is built once per entry. removeLoadingWidget deletes it, and the next entry
    // builds it again.
    if (!loadingWidget)
        loadingWidget = new LoadingWidget(this);
    qInfo("slot_onStart_getAppConfig");
    // UniqueConnection stops repeated starts from stacking reload connections, which would each
    // start a request.
    connect(loadingWidget, &LoadingWidget::signal_reload, this, &BaseCourseMainWidget::getAppConfig,
            Qt::UniqueConnection);
    loadingWidget->playGif(QStringLiteral(":/image/class/classLoading_greyBG.gif"));
    loadingWidget->setStyleColor(QStringLiteral("rgba(70, 68, 68, 0.2)"), QStringLiteral(" rgb(70, 68, 68)"),
                                 QStringLiteral("#ffffff"));
    // Covers the whole window, so nothing under it can be clicked while loading.
    loadingWidget->resize(size());
    loadingWidget->setLoadingState(LoadingWidget::StateLoading);
    loadingWidget->raise();
}

void BaseCourseMainWidget::slot_onSuccess_getAppConfig(const AppConfigData &config)
{
    qInfo("slot_onSuccess_getAppConfig");
    // Only stored here. The class information request follows from appConfigEnded, whatever the
    // outcome.
    Singleton<AppContext>::instance()->setAppConfig(config);
}

void BaseCourseMainWidget::slot_onFinish_getAppConfig()
{
    qInfo("slot_onFinish_getAppConfig");
    getClassInfo(classId);
}

void BaseCourseMainWidget::getClassInfo(const QString &id)
{
    qInfo() << "getClassInfo classId:" << id;
    abortReply(classInfoReply);
    // A typed success goes straight to classInfoReceived. slot_onSuccess_getClassInfo is a
    // separate entry point for a raw response.
    classInfoReply = bindApiReply<ClassInfoEntity>(StudentApis::classInfo(this, id), this)
                         .onSuccess(&BaseCourseMainWidget::classInfoReceived)
                         .onFailure(&BaseCourseMainWidget::slot_onFailure_getClassInfo)
                         .onFinish(&BaseCourseMainWidget::slot_onFinish_getClassInfo);
}

void BaseCourseMainWidget::removeLoadingWidget()
{
    if (!loadingWidget)
        return;
    // The panel is deleted rather than kept, so no retry connection or animation is left behind.
    loadingWidget->setLoadingState(LoadingWidget::StateHidden);
    delete loadingWidget;
    loadingWidget = nullptr;
}

bool BaseCourseMainWidget::takeClassInfoReply()
{
    // A reply that a newer request replaced says nothing any more.
    if (sender() && sender() != classInfoReply)
        return false;
    classInfoReply = nullptr;
    return true;
}

void BaseCourseMainWidget::slot_onSuccess_getClassInfo(const QString &response)
{
    HttpEntity<ClassInfoEntity> entity;
    if (!fromJson(response, entity)) {
        qCritical("from json to ClassInfoEntity failed");
        // Left as it is, the loading panel would block every later entry.
        if (takeClassInfoReply())
            classInfoFailed(BaseEntity(kUnreadableAnswerCode, QStringLiteral("unreadable class information")));
        return;
    }
    classInfoReceived(entity.data);
}

void BaseCourseMainWidget::classInfoReceived(const ClassInfoEntity &info)
{
    if (!takeClassInfoReply())
        return;
    qInfo() << "slot_onSuccess_getClassInfo classId:" << classId;
    classInfo = info;
    removeLoadingWidget();

    // The offset always goes to the action log. It goes to AppContext only when there is a
    // classroom to use it.
    const qint64 offset = countDelayTimes(classInfo.cs_ts);
    ActionLog::instance()->setTimeOffset(offset);
    if (classRoom) {
        Singleton<AppContext>::instance()->setServerTimeOffset(offset);
        // The class starts in the classroom once its pages are built; they
        // are built while the requests go.
        const QPointer<WidgetClassRoom> room = classRoom;
        classRoom->whenBuilt(this, [this, room, info = classInfo] {
            // Skips a window that has been closed or replaced since the request. The class
            // information captured in the lambda does not change if classInfo changes later.
            if (!room || room != classRoom)
                return;
            room->startClass(info);
            // Shown (laid out and painted) on the next turn.
            LaterTurn::run(this, [this, room, info] {
                if (!room)
                    return;
                room->show();
                showClassTimeNotice(room, info.status.toInt());
                // In a supervision class the main window hides behind the classroom.
                if (SupervisionClass::getSupervisionClassFlag())
                    hide();
            });
        });
    }
    ActionLog::instance()->NormalInfo(QStringLiteral("get_calssinfo_success"), QStringLiteral("classid=") + classId);
}

qint64 BaseCourseMainWidget::countDelayTimes(const ActionLogTimerInfo &stamps)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 offset = serverClockOffset(stamps, now);
    qInfo("<TimeLag> curTimeStamp:%lld, time lag between server and client is offset:%lld", now, offset);
    return offset;
}

void BaseCourseMainWidget::showClassTimeNotice(QWidget *parent, int status)
{
    if (!RolePolicy::current().noticesClassTime)
        return;
    AppContext *context = Singleton<AppContext>::instance();
    // Server time in milliseconds is the local clock plus the stored offset.
    const qint64 nowServerMs = context->getServerTimeOffset() + QDateTime::currentMSecsSinceEpoch();
    // The begin time is in seconds. Example: begin 1000, server now 938500 ms, gives 1000 - 938 =
    // 62, so the "will start" notice shows. At 940000 ms the result is 60 and nothing shows.
    const int secondsToStart = static_cast<int>(static_cast<qint64>(context->getClassBeginTime()) - nowServerMs / 1000);
    if (secondsToStart > 60) {
        CourseDialogs::notice(CourseDialogs::About, parent, QStringLiteral("Velmo"),
                              QStringLiteral("This class will start in ")
                                  + TimeUtility::getDurationText(static_cast<uint>(secondsToStart)));
    } else if (status != 1 && secondsToStart < -WidgetClassRoom::kClassLengthSecs) {
        CourseDialogs::notice(CourseDialogs::About, parent, QStringLiteral("Velmo"), QStringLiteral("The class is over."));
    }
}

void BaseCourseMainWidget::slot_onFailure_getClassInfo(const BaseEntity &entity)
{
    // An answer that does not read as class information comes here.
    if (entity.errorCode == BaseEntity::UNREAD_ERROR_CODE)
        qCritical("from json to ClassInfoEntity failed");
    // Only the current request reports a failure. A replaced one is dropped.
    if (takeClassInfoReply())
        classInfoFailed(entity);
}

void BaseCourseMainWidget::classInfoFailed(const BaseEntity &entity)
{
    qCritical("getClassInfo failured, errCode:%d, errMsg:%s", entity.errorCode, qUtf8Printable(entity.errorMsg));
    ActionLog::instance()->ErrorInfo(QStringLiteral("get_classinfo_failure"),
                                     QStringLiteral("{classid:%1,code:%2,errMsg:%3}")
                                         .arg(classId)
                                         .arg(entity.errorCode)
                                         .arg(entity.errorMsg));
    removeLoadingWidget();
    // Code 410 shows the server's own message as a prompt. Any other code gives the generic
    // network notice with the code appended, for example "\n[500]".
    if (entity.errorCode == 410) {
        showPromptMessage(entity.errorMsg, this, 2, false);
    } else {
        CourseDialogs::notice(CourseDialogs::About, this, text("velmo"),
                              text("startclassfailedchecknetwork") + QStringLiteral("\n[%1]").arg(entity.errorCode));
    }
    qCritical("getClassInfo failured, errCode:%d, errMsg:%s", entity.errorCode, qUtf8Printable(entity.errorMsg));
}

void BaseCourseMainWidget::slot_onFinish_getClassInfo()
{
    qInfo("getClassInfo finished.");
}

void BaseCourseMainWidget::slot_classroom_opened()
{
    // The class id is recorded at open so that the exit event names the class that was joined,
    // even if classId changes while the class runs.
    m_joinedClassId = classId;
    sendEvent(QStringLiteral("class/join"), m_joinedClassId);
}

void BaseCourseMainWidget::slot_classroom_closed()
{
    // The window deletes itself on close, so the pointer is cleared here.
    classRoom = nullptr;
    sendEvent(QStringLiteral("class/exit"), m_joinedClassId);
    qInfo("<reEnterClassroom> slot_reEnterClassRoom bReEnterClassroom:%d", bReEnterClassroom ? 1 : 0);
}

void BaseCourseMainWidget::slot_reEnterClassRoom()
{
    qInfo("<reEnterClassroom> slot_reEnterClassRoom bReEnterClassroom:%d", bReEnterClassroom ? 1 : 0);
    bReEnterClassroom = true;
    if (classRoom) {
        // The field is cleared before close, so nothing reached during the close sees the closing
        // window as current.
        WidgetClassRoom *window = classRoom;
        classRoom = nullptr;
        window->close();
    }
    // Rebuilding waits, so the closed classroom can finish shutting down first.
    QTimer::singleShot(Durations::ms(kReEnterDelayMs), this, &BaseCourseMainWidget::slot_reEnterClassroomImp);
}

void BaseCourseMainWidget::slot_reEnterClassroomImp()
{
    qInfo("<reEnterClassroom> start reEnterClassroom bReEnterClassroom:%d", bReEnterClassroom ? 1 : 0);
    bReEnterClassroom = false;
    if (!classRoom)
        classRoom = createClassRoom();
    qInfo("<reEnterClassroom> initionzalized classroom bReEnterClassroom:%d", bReEnterClassroom ? 1 : 0);
    // Calls getAppConfig directly rather than joinClass. This skips the switch prompt and the
    // device check, and uses the stored classId.
    getAppConfig();
    qInfo("<reEnterClassroom> end reEnterClassroom bReEnterClassroom:%d", bReEnterClassroom ? 1 : 0);
}

void BaseCourseMainWidget::slot_receiveRefreshApp(const ImMsgInfo &, const RefreshApp &protocol)
{
    // Orders addressed to other users are ignored, as are types other than 2 and 3.
    if (protocol.uid != Singleton<GlobalCurrentUser>::instance()->getUid())
        return;
    if (protocol.type == 2) {
        QTimer::singleShot(Durations::ms(kRefreshRequestDelayMs), this,
                           &BaseCourseMainWidget::slot_logoutMqttToReEnterClassroom);
    } else if (protocol.type == 3) {
        QTimer::singleShot(Durations::ms(kRefreshRequestDelayMs), this, &BaseCourseMainWidget::slot_restartApp);
    }
}

void BaseCourseMainWidget::slot_logoutMqttToReEnterClassroom()
{
    SignalQueueMgr::instance()->signalLogoutMqttToReEnterClassroom();
}

void BaseCourseMainWidget::slot_restartApp()
{
    qInfo("<AppRestart> slot_restartApp");
    // All windows close before the event loop exits with the restart code.
    QApplication::closeAllWindows();
    CourseDialogs::exitEventLoop(kRestartExitCode);
}

void BaseCourseMainWidget::slot_onKicked()
{
    if (classRoom) {
        WidgetClassRoom *window = classRoom;
        classRoom = nullptr;
        window->close();
    }
    CourseDialogs::notice(CourseDialogs::About, this, text("velmo"), text("loginedonanotherdevice"));
    qInfo("slot_onKicked");
}

void BaseCourseMainWidget::applicationLogout()
{
    qInfo("application Logout...");
    // The login window opens without auto-login, so the user is not signed in again at once.
    baseloginwidget *loginWidget = RoleWindows::current().newLoginWidget();
    loginWidget->setShouldAutoLogin(false);
    loginWidget->readLoginInfo();
    loginWidget->show();
    if (classRoom) {
        WidgetClassRoom *window = classRoom;
        classRoom = nullptr;
        window->close();
    }
    close();
}

void BaseCourseMainWidget::closeCourseMainWidget()
{
    // With no classroom, or no class running, the window closes without asking.
    if (!classRoom || !Singleton<AppContext>::instance()->isInClass()) {
        close();
        return;
    }
    const QMessageBox::StandardButton answer =
        CourseDialogs::ask(CourseDialogs::Warning, this, text("velmo"), text("suretoleaveplatform"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes) {
        qInfo("clicked no, stay current window");
        return;
    }
    if (classRoom) {
        WidgetClassRoom *window = classRoom;
        classRoom = nullptr;
        window->close();
    }
    close();
}

void BaseCourseMainWidget::getMemberCenterUrl()
{
    abortReply(memberCenterReply);
    memberCenterReply = bindApiReply<WebUrlEntity>(StudentApis::webUrl(this), this)
                            .onSuccess(&BaseCourseMainWidget::slot_onSuccess_getMemberCenterUrl)
                            .onFailure([](const BaseEntity &entity) {
                                if (entity.errorCode == BaseEntity::UNREAD_ERROR_CODE)
                                    qCritical("fromJson to WebUrlEntity Failed");
                            });
}

void BaseCourseMainWidget::slot_onSuccess_getMemberCenterUrl(const WebUrlEntity &page)
{
    qInfo("memberCenter url:%s", qUtf8Printable(page.url));
    openServerUrl(page.url, "member centre");
}

bool BaseCourseMainWidget::openServerUrl(const QString &url, const char *what)
{
    const QUrl address(url, QUrl::TolerantMode);
    const QString scheme = address.scheme().toLower();
    // Only absolute http or https addresses with a host are opened. A relative path or a file:
    // address is refused.
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || address.host().isEmpty()) {
        qWarning("refused to open the %s address, not an http(s) address: %s", what, qUtf8Printable(url));
        return false;
    }
    return WebPage::open(address.toString());
}

void BaseCourseMainWidget::abortReply(QPointer<EntityNetworkReplyHolder> &reply)
{
    if (!reply)
        return;
    EntityNetworkReplyHolder *previous = reply;
    // Cleared before abort, so callbacks run by the abort no longer match the field and are
    // ignored.
    reply = nullptr;
    previous->abort();
}

void BaseCourseMainWidget::showSettingWindow()
{
    SettingWidget window(nullptr);
    CourseDialogs::runModal(&window);
}

void BaseCourseMainWidget::clearListWidget(QListWidget *list)
{
    // The flag lets list handlers tell that items are being removed while this loop runs.
    isClearingList = true;
    while (list->count() > 0) {
        QListWidgetItem *item = list->item(0);
        QWidget *widget = list->itemWidget(item);
        // The item widget is detached before deletion, so the list holds no pointer to a deleted
        // widget.
        list->setItemWidget(item, nullptr);
        delete widget;
        delete list->takeItem(0);
    }
    isClearingList = false;
}

void BaseCourseMainWidget::logLoginOkEvent()
{
    qInfo("logLoginOkEvent");
    sendEvent(QStringLiteral("user/login"), QStringLiteral("1"));
}

void BaseCourseMainWidget::sendEvent(const QString &key, const QString &value)
{
    // Fire and forget: the reply releases itself.
    const QVector<LogEventEntity> events{ { LogEventMgr::instance()->eventPath(), key, value } };
    StudentApis::logEvent(this, events);
}

void BaseCourseMainWidget::closeEvent(QCloseEvent *event)
{
    qInfo("BaseCourseMainWidget::closeEvent");
    UpgradeMgr::instance()->clearPromptWidget(this);
    BaseMainWidget::closeEvent(event);
    qInfo("clicked yes, also close classroom window");
}
