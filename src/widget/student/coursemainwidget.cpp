/*
 * A student's main course window: a frameless window whose title bar maximizes on double click,
 * plus a user menu, a list of days that have booked classes, and the lessons of the chosen day.
 * Loading the day list selects a day, and that selection fetches the day's lessons. Each lesson
 * row's join signal joins its class. A single-shot timer reloads the day list quietly and is
 * rearmed after every reload. The first lessons that arrive start the download of their videos and
 * voices, and every class close downloads them again. In supervision mode no list is loaded; after
 * a delay the window minimizes, checks permission, and either joins the supervised class or
 * closes.
 */
#include "coursemainwidget.h"
#include "ui_coursemainwidget.h"

#include "biz/httpapi/studentapis.h"
#include "mgr/http/apireply.h"
#include "mgr/http/entitynetworkreplyholder.h"
#include "mgr/signalqueuemgr.h"
#include "mgr/singleton.h"
#include "mgr/teacherdownloadresourcemgr.h"
#include "utility/actionlog.h"
#include "utility/appdirs.h"
#include "utility/downloadutil.h"
#include "utility/durations.h"
#include "utility/laterturn.h"
#include "utility/logsecrets.h"
#include "utility/webpage.h"
#include "utility/widget/loadingwidget.h"
#include "widget/coursedialogs.h"
#include "widget/student/coursedetailsitem.h"
#include "widget/student/timetableitem.h"
#include "widget/supervisionclass.h"

#include <QAction>
#include <QDebug>
#include <QEvent>
#include <QMenu>
#include <QTimer>

namespace {

// One style sheet for the maximize button, with %1 as the picture's file name. Normal, hover and
// pressed differ only in the left border-image slice: 0, 20 and 40.
const char kMaxSprite[] = "QPushButton\n{\nborder-image:url(:/image/class/%1) 0 0 0 0 repeat;\n}\n"
                          "QPushButton:hover\n{\nborder-image:url(:/image/class/%1) 0 0 0 20 repeat;\n}\n"
                          "QPushButton:pressed\n{\nborder-image:url(:/image/class/%1) 0 0 0 40 repeat;\n}";

} // namespace

CourseMainWidget::CourseMainWidget(QWidget *parent)
    : BaseCourseMainWidget(parent)
    , ui(new Ui::CourseMainWidget)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    // eventFilter turns a double click on the title bar into maximize or restore.
    ui->widgetTitleBar->installEventFilter(this);

    m_userInfo = Singleton<StudentCurrentUser>::instance()->getUserInfo();
    ui->labelUserName->setFullText(m_userInfo.nickname);

    initUserMenu();

    connect(ui->listWidgetTimetable, &QListWidget::currentItemChanged, this,
            &CourseMainWidget::slot_currentItemChanged);
    connect(ui->pushButtonMax, &QPushButton::clicked, this, &CourseMainWidget::slot_showMainMaximized);

    m_loadingWidget = new LoadingWidget(ui->verticalLayoutCourseDetails, this);
    // The retry button of the failure page does the same as the reload button: a visible reload
    // that also restarts the timer.
    connect(m_loadingWidget, &LoadingWidget::signal_reload, this, &CourseMainWidget::on_pushButtonUpClass_clicked);

    m_reloadTimer = new QTimer(this);
    connect(m_reloadTimer, &QTimer::timeout, this, &CourseMainWidget::timerUpdataClassList);
    // One long single shot, started again after each reload: nothing
    // ticks in between.
    m_reloadTimer->setSingleShot(true);
    m_reloadTimer->setInterval(Durations::ms(kReloadIntervalMs));

    // The picture and the timetable are asked for on the next turn: the
    // window is shown first.
    const bool supervising = SupervisionClass::getSupervisionClassFlag();
    // supervising is read once here and captured, so the deferred call and the supervision single
    // shot agree on the mode.
    LaterTurn::run(this, [this, supervising] {
        uiInitPotrait();
        if (supervising)
            return;
        loadClassList(true);
        m_reloadTimer->start();
    });
    if (supervising)
        QTimer::singleShot(Durations::ms(kSupervisionDelayMs), this, &CourseMainWidget::slot_supervisionClass);
    connect(SignalQueueMgr::instance(), &SignalQueueMgr::signal_class_widget_closed, this,
            &CourseMainWidget::class_widget_closed);
}

CourseMainWidget::~CourseMainWidget()
{
    delete ui;
}

void CourseMainWidget::initUserMenu()
{
    BaseCourseMainWidget::initUserMenu();
    m_memberCenterAction = new QAction(tr("Personal center"), userMenu);
    connect(m_memberCenterAction, &QAction::triggered, this, &CourseMainWidget::slot_memberCenter_triggered);
    // The personal center entry goes just above logout in the menu built by the base class.
    userMenu->insertAction(logoutAction, m_memberCenterAction);
}

void CourseMainWidget::uiInitPotrait()
{
    const QString avatarUrl = Singleton<StudentCurrentUser>::instance()->getAvatarUrl();
    qInfo("downloadImage avatarUrl:%s", qUtf8Printable(avatarUrl));
    DownloadUtil::downloadImage(this, avatarUrl, ui->labelUserHead, QStringLiteral("QLabel#labelUserHead"), true,
                                QString(), QString());
}

void CourseMainWidget::loadClassList(bool flag)
{
    // A new list request first aborts the one still pending, so only the latest response fills the
    // list.
    abortReply(m_bookedClassListReply);
    m_bookedClassListReply = bindApiReply<void>(StudentApis::getBookedClassList(this), this)
                                 .onStart(&CourseMainWidget::slot_onStart_getBookedClassList)
                                 .onSuccess(&CourseMainWidget::slot_onSuccess_getBookedClassList)
                                 .onFailure(&CourseMainWidget::slot_onFailure_getBookedClassList)
                                 .onFinish(&CourseMainWidget::slot_onFinish_getBookedClassList);
    // showLoading stays as this call set it until the next list load, so the detail requests that
    // follow a timer reload do not show loading or failure states either.
    showLoading = flag;
    if (flag)
        m_loadingWidget->setLoadingState(LoadingWidget::StateLoading);
}

void CourseMainWidget::slot_onStart_getBookedClassList()
{
    qInfo("slot_onStart_getBookedClassList");
}

void CourseMainWidget::slot_onFinish_getBookedClassList()
{
}

void CourseMainWidget::slot_onSuccess_getBookedClassList(QString response)
{
    // Each class carries its room's pin.
    const QString logged = QString::fromUtf8(LogSecrets::maskedJson(response.toUtf8()));
    qInfo("slot_onSuccess_getBookedClassList, response:%s", qUtf8Printable(logged));
    ActionLog::instance()->NormalInfo(QStringLiteral("getBookedClassList_success"), logged);
    // The day shown stays chosen when it is still listed.
    int shownDay = 0;
    if (QListWidgetItem *current = ui->listWidgetTimetable->currentItem()) {
        if (auto *day = qobject_cast<TimetableItem *>(ui->listWidgetTimetable->itemWidget(current)))
            shownDay = day->getClassInfo().date_time;
    }
    fromJson(response, m_bookedClassList);
    updateTimetableList(m_bookedClassList);
    int row = 0;
    for (int i = 0; i < ui->listWidgetTimetable->count(); ++i) {
        auto *day = qobject_cast<TimetableItem *>(ui->listWidgetTimetable->itemWidget(ui->listWidgetTimetable->item(i)));
        // Scanning every row, the last row with the same date wins. If none matches, row 0 is
        // chosen. For example, with day 20 shown and the new list holding days 18, 20 and 22, row
        // 1 is chosen again.
        if (shownDay != 0 && day && day->getClassInfo().date_time == shownDay)
            row = i;
    }
    // Setting the current row fires currentItemChanged, which fetches that day's lessons. On an
    // empty list nothing is chosen and nothing is fetched.
    ui->listWidgetTimetable->setCurrentRow(row);
    if (ui->listWidgetTimetable->count() == 0) {
        // No day is left to choose: no day's lessons stay either.
        m_courseDetails.clear();
        updateCourseDetailsList(m_courseDetails);
        m_loadingWidget->setLoadingState(LoadingWidget::StateNoData);
        return;
    }
    m_loadingWidget->setLoadingState(LoadingWidget::StateHidden);
}

void CourseMainWidget::slot_onFailure_getBookedClassList(BaseEntity baseEntity)
{
    ActionLog::instance()->ErrorInfo(QStringLiteral("getBookedClassList_failure"),
                                     QStringLiteral("{code%1:}").arg(baseEntity.errorCode));
    // 404 means the student has no booked classes. It is shown as no data even on a timer reload.
    if (baseEntity.errorCode == 404) {
        m_loadingWidget->setLoadingState(LoadingWidget::StateNoData);
        return;
    }
    qCritical("slot_onFailure_getBookedClassList failed, errorCode:%d, errorMsg:%s", baseEntity.errorCode,
              qUtf8Printable(baseEntity.errorMsg));
    // The failure page with its retry button, not an animation that runs
    // until the next reload.
    if (showLoading)
        m_loadingWidget->setLoadingState(LoadingWidget::StateNetworkFailure);
    // 401 also asks the student to sign in again. This happens whatever showLoading is.
    if (baseEntity.errorCode == 401) {
        CourseDialogs::notice(CourseDialogs::Critical, this, QStringLiteral("Velmo"),
                              tr("Server error, please leave the platform and sign in again!"));
    }
}

void CourseMainWidget::updateTimetableList(const HttpEntity<QVector<BriefBookedClassEntity>> &entity)
{
    clearListWidget(ui->listWidgetTimetable);
    ui->listWidgetTimetable->clear();
    for (const BriefBookedClassEntity &day : entity.data) {
        // Days without any class are not listed.
        if (day.class_num <= 0)
            continue;
        auto *item = new QListWidgetItem(ui->listWidgetTimetable);
        auto *row = new TimetableItem(ui->listWidgetTimetable);
        row->setClassInfo(day);
        item->setSizeHint(QSize(0, 90));
        ui->listWidgetTimetable->setItemWidget(item, row);
    }
}

void CourseMainWidget::slot_currentItemChanged(QListWidgetItem *current, QListWidgetItem *previous)
{
    // While a list is being cleared, selection changes fetch nothing and restyle nothing.
    if (isClearingList)
        return;
    QWidget *currentWidget = current ? ui->listWidgetTimetable->itemWidget(current) : nullptr;
    QWidget *previousWidget = previous ? ui->listWidgetTimetable->itemWidget(previous) : nullptr;
    if (auto *day = qobject_cast<TimetableItem *>(currentWidget)) {
        qDebug() << "classTime:" << day->getClassInfo().date_time;
        getBookedCourseDetails(day->getClassInfo().date_time);
        // The chosen day's text turns white, and the previously chosen day's text goes back to
        // grey.
        day->setStyleSheet(QStringLiteral("color:rgb(255,255,255);"));
    } else {
        qDebug("selectWisget is NULL");
    }
    if (previousWidget)
        previousWidget->setStyleSheet(QStringLiteral("color: #444444;"));
    else
        qDebug("previousWidget is NULL");
}

void CourseMainWidget::getBookedCourseDetails(int date)
{
    // Choosing another day aborts the previous day's request, so a late answer cannot show the
    // wrong day's lessons.
    abortReply(m_bookedCourseDetailsReply);
    m_bookedCourseDetailsReply = bindApiReply<QVector<OneDayBookedCourseDetailsWrapper>>(StudentApis::getBookedClass(this, date), this)
                                     .onStart(&CourseMainWidget::slot_onStart_getBookedCourseDetails)
                                     .onSuccess(&CourseMainWidget::slot_onSuccess_getBookedCourseDetails)
                                     .onFailure([this](const BaseEntity &) { slot_onFailure_getBookedCourseDetails(); })
                                     .onFinish(&CourseMainWidget::slot_onFinish_getBookedCourseDetails);
    if (showLoading)
        m_loadingWidget->setLoadingState(LoadingWidget::StateLoading);
}

void CourseMainWidget::slot_onSuccess_getBookedCourseDetails(const QVector<OneDayBookedCourseDetailsWrapper> &days)
{
    // The lessons shown are always the chosen day's, also when it has none:
    // a class close later downloads the files of the lessons shown.
    m_courseDetails = days.isEmpty() ? QVector<BookedCourseDetail>() : days.first().data;
    updateCourseDetailsList(m_courseDetails);
    if (m_courseDetails.isEmpty()) {
        // A day without lessons says so instead of a lasting animation.
        m_loadingWidget->setLoadingState(LoadingWidget::StateNoData);
        return;
    }
    m_loadingWidget->setLoadingState(LoadingWidget::StateHidden);
    // Only the first lessons to arrive start a download; setIsResourceReady ignores every later
    // call.
    setIsResourceReady(true);
}

void CourseMainWidget::slot_onStart_getBookedCourseDetails()
{
}

void CourseMainWidget::slot_onFinish_getBookedCourseDetails()
{
}

void CourseMainWidget::slot_onFailure_getBookedCourseDetails()
{
    if (showLoading)
        m_loadingWidget->setLoadingState(LoadingWidget::StateNetworkFailure);
}

void CourseMainWidget::updateCourseDetailsList(const QVector<BookedCourseDetail> &details)
{
    clearListWidget(ui->listWidgetCourseDetails);
    ui->listWidgetCourseDetails->clear();
    for (const BookedCourseDetail &lesson : details) {
        auto *item = new QListWidgetItem(ui->listWidgetCourseDetails);
        auto *row = new CourseDetailsItem(ui->listWidgetCourseDetails);
        row->bindData(lesson);
        connect(row, &CourseDetailsItem::signal_clickedJoinClass, this, &CourseMainWidget::slot_clickedJoinClass);
        item->setSizeHint(QSize(0, 212));
        ui->listWidgetCourseDetails->setItemWidget(item, row);
    }
}

void CourseMainWidget::setIsResourceReady(bool ready)
{
    // Once ready, the flag never changes back. A call with false while not yet ready changes
    // nothing either.
    if (m_isResourceReady)
        return;
    qInfo("setIsResourceReady value:%d", ready ? 1 : 0);
    m_isResourceReady = ready;
    if (ready)
        downloadResource();
}

void CourseMainWidget::downloadResource()
{
    qInfo("downloadResource");
    const QString folder = getDownloadResourceDir();
    QVector<DownloadFileInfo> files;
    // Every shown lesson gives two entries per video, its video address and its voice, both into
    // the download folder. For example, two lessons with three videos each make 12 entries.
    for (const BookedCourseDetail &lesson : qAsConst(m_courseDetails)) {
        for (const VideoMaterial &video : lesson.materials.videos) {
            files.append(DownloadFileInfo{ video.getVideoUrl(), folder });
            files.append(DownloadFileInfo{ video.voice, folder });
        }
    }
    DownloadResourceMgr::instance()->download(QStringLiteral("today's_resource"), files);
}

void CourseMainWidget::class_widget_closed()
{
    qInfo("class_widget_closed");
    // After a class closes, the lessons shown at that moment are downloaded again.
    downloadResource();
}

void CourseMainWidget::slot_clickedJoinClass(BookedCourseDetail courseInfo)
{
    joinClass(courseInfo.id);
    qDebug() << "slot_clickedJoinClass classId:" << courseInfo.id;
}

void CourseMainWidget::getVerificationSupervision()
{
    abortReply(m_supervisionReply);
    // The check uses the supervision token and class id rather than the student's own session.
    m_supervisionReply = bindApiReply<void>(StudentApis::hasPermissionSupervise(SupervisionClass::getSupervisionToken(),
                                                                            SupervisionClass::getSupervisionClassId(), this),
                                            this)
                             .onSuccess(&CourseMainWidget::slot_onSuccess_getVerificationSupervision)
                             .onFailure([this](const BaseEntity &) { slot_onFailure_getVerificationSupervision(); });
}

void CourseMainWidget::slot_supervisionClass()
{
    getVerificationSupervision();
    // The window is minimized while the check runs; success joins the supervised class.
    showMinimized();
    qInfo() << "slot_supervisionClass _classId:" << SupervisionClass::getSupervisionClassId();
}

void CourseMainWidget::slot_onSuccess_getVerificationSupervision(QString)
{
    joinClass(SupervisionClass::getSupervisionClassId());
}

void CourseMainWidget::slot_onFailure_getVerificationSupervision()
{
    CourseDialogs::notice(CourseDialogs::Critical, this, tr("Supervision"),
                          tr("Supervision permission check failed, please enter again from the back office!"));
    // Without permission the student is told so and the main window closes.
    closeCourseMainWidget();
}

void CourseMainWidget::on_closePushButton_clicked()
{
    closeCourseMainWidget();
}

void CourseMainWidget::slot_memberCenter_triggered(bool)
{
    getMemberCenterUrl();
}

void CourseMainWidget::on_btnPersonCenter_clicked()
{
    getMemberCenterUrl();
}

void CourseMainWidget::slot_showMainMaximized()
{
    // The button shows the maximize picture in the normal state and the restore picture when
    // maximized.
    if (isMaximized()) {
        showNormal();
        ui->pushButtonMax->setStyleSheet(QString::fromLatin1(kMaxSprite).arg(QStringLiteral("btn_max.png")));
    } else {
        showMaximized();
        ui->pushButtonMax->setStyleSheet(QString::fromLatin1(kMaxSprite).arg(QStringLiteral("btn_remax.png")));
    }
}

void CourseMainWidget::on_btnPersonalMenu_clicked()
{
    QWidget *parent = ui->btnPersonalMenu->parentWidget();
    if (!parent || !userMenu)
        return;
    const QRect geometry = ui->btnPersonalMenu->geometry();
    // The button's geometry is in its parent's coordinates, so the parent maps it. The menu opens
    // 90 to the left of the button and 5 below it.
    userMenu->popup(parent->mapToGlobal(QPoint(geometry.left() - 90, geometry.bottom() + 5)));
}

void CourseMainWidget::on_pushButtonMin_clicked()
{
    showMinimized();
}

void CourseMainWidget::on_pushButtonUpClass_clicked()
{
    loadClassList(true);
    // Stopping and starting again gives the quiet reload a full interval from this visible one.
    if (m_reloadTimer->isActive())
        m_reloadTimer->stop();
    m_reloadTimer->start();
}

void CourseMainWidget::on_btnSetting_clicked()
{
    showSettingWindow();
}

void CourseMainWidget::timerUpdataClassList()
{
    // A timer reload shows no loading animation and then arms the single shot for the next one.
    loadClassList(false);
    m_reloadTimer->start();
}

void CourseMainWidget::on_pushButtonHelp_clicked()
{
    WebPage::openHelpPage(WebPage::helpPageUrl());
}

bool CourseMainWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->widgetTitleBar && event->type() == QEvent::MouseButtonDblClick) {
        slot_showMainMaximized();
        // The double click is consumed, so it never reaches the title bar's own children.
        return true;
    }
    return BaseCourseMainWidget::eventFilter(watched, event);
}
