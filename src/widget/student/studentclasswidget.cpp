/*
 * The student's class page, built on ClassWidget. The constructor subscribes to three teacher
 * orders from ClassOrderGate, and each handler changes the teacher's tile, the big desktop view,
 * the own microphone or the whiteboard pen. The desktop view is made once, in the last init stage,
 * and is reused after that. showTeacherDesktop and hideTeacherDesktop set inSharingDesktop, which
 * slot_onChannelUserLeaved reads when the teacher leaves. muteOwnAudio is the one path here to the
 * local microphone: it mutes the engine and then mirrors the state on the own tile.
 */
#include "studentclasswidget.h"

#include "biz/im/agora/videosdk.h"
#include "mgr/message/classordergate.h"
#include "mgr/teacherdownloadresourcemgr.h"
#include "utility/appdirs.h"
#include "utility/translatelanguage.h"
#include "utility/webpage.h"
#include "widget/student/widgetinteractionstudent.h"
#include "widget/student/widgetwhiteboardstudent.h"
#include "widget/widgetbigvideo.h"
#include "widget/widgetvideoitemlist.h"
#include "widget/widgetvideoitems.h"
#include "widget/widgetwhiteboard.h"

#include <QDebug>
#include <QDateTime>

StudentClassWidget::StudentClassWidget(QWidget *parent)
    : ClassWidget(parent)
{
    // Only the teacher's orders for this class come through the gate.
    ClassOrderGate *orders = ClassOrderGate::instance();
    connect(orders, &ClassOrderGate::signal_receiveSharingDesktopMsg, this, &StudentClassWidget::slot_receiveSharingDesktopMsg);
    connect(orders, &ClassOrderGate::signal_receiveFunctionControl, this, &StudentClassWidget::slot_receiveFunctionControl);
    connect(orders, &ClassOrderGate::signal_receiveHighlightPerson, this, &StudentClassWidget::slot_receiveHighlightPerson);
}

StudentClassWidget::~StudentClassWidget() = default;

void StudentClassWidget::initStage(int stage)
{
    // The base class runs every stage first. The student parts are added only on the call whose
    // stage equals kInitStages - 1, so earlier stages return right after the base call.
    ClassWidget::initStage(stage);
    if (stage != kInitStages - 1)
        return;
    // createDesktopView returns early when the view already exists, so calling it here and again
    // from showTeacherDesktop makes only one view.
    createDesktopView();
    // Students never switch modes.
    setSwitchModeVisible(false);
}

WidgetWhiteBoard *StudentClassWidget::createWhiteBoard()
{
    return new WidgetWhiteBoardStudent(this);
}

QWidget *StudentClassWidget::createInteractionWidget()
{
    return new WidgetInteractionStudent(this);
}

void StudentClassWidget::CreateVideo(const UserList &list)
{
    ClassWidget::CreateVideo(list);
    // With no teacher tile there is nothing to label, and the base result stands unchanged.
    WidgetVideoItem *teacherTile = videoItemList->getTeacherWidget();
    if (!teacherTile)
        return;
    // Until the teacher comes, the teacher's tile tells when the class is.
    const QDateTime begin = QDateTime::fromSecsSinceEpoch(classInfo.begin_time.toLongLong());
    Translatelanguage *language = Translatelanguage::instance();
    // The alert joins three parts: the translated class-time text, the start as year/month/day
    // hour:minute on a 24-hour clock, and the translated wait text.
    teacherTile->setAlertText(language->getText(QStringLiteral("timeofclass")) + begin.toString(QStringLiteral("yyyy/MM/dd hh:mm"))
                              + language->getText(QStringLiteral("pleasebepatient")));
}

void StudentClassWidget::onStartClass()
{
    qInfo("onStartClass");
    // The video control gets the class info before the download is queued.
    videoControl.setClassInfo(classInfo);
    downloadResource();
}

void StudentClassWidget::goToHelpCenter()
{
    WebPage::openHelpPage(WebPage::helpPageUrl());
}

void StudentClassWidget::muteOthersAudioFlag(const QString &, bool) {}

void StudentClassWidget::downloadResource()
{
    qInfo("downloadResource");
    QVector<DownloadFileInfo> files;
    const QString folder = getDownloadResourceDir();
    // Each lesson video adds two entries: its video address and its voice address. Both go to the
    // one resource folder that the video player later checks for a local copy.
    for (const VideoMaterial &video : classInfo.material.videos) {
        files.append({ video.getVideoUrl(), folder });
        files.append({ video.voice, folder });
    }
    // The whole batch is handed over in one call, under the key student_class_resource.
    DownloadResourceMgr::instance()->download(QStringLiteral("student_class_resource"), files);
}

void StudentClassWidget::createDesktopView()
{
    if (desktopView)
        return;
    desktopView = new WidgetBigVideo(this);
    // Type 0 is the value that hideTeacherDesktop and slot_exitBigVideo also set, so a new view
    // starts in the same state as one that has been hidden.
    desktopView->setShowType(0);
    // Exiting the big view only resets its show type. inSharingDesktop and the teacher tile keep
    // their sharing state until hideTeacherDesktop runs.
    connect(desktopView, &WidgetBigVideo::signal_exitBigVideo, this, &StudentClassWidget::slot_exitBigVideo);
}

void StudentClassWidget::showTeacherDesktop()
{
    // The tile is cleared, labelled, muted and set to stop cropping. hideTeacherDesktop undoes
    // each of these steps.
    if (WidgetVideoItem *teacherTile = videoItemList->getTeacherWidget()) {
        teacherTile->clearVideoView();
        teacherTile->setAlertText(Translatelanguage::instance()->getText(QStringLiteral("Teachersharingdesktop")));
        teacherTile->muteVideo(true);
        teacherTile->setCropToFit(false);
    }
    createDesktopView();
    // Without a user list the view gets a default UserInfo.
    desktopView->setUserInfo(userList ? userList->getTeacher() : UserInfo());
    // The view switches to type 3 and comes to the front only when it takes the video.
    // inSharingDesktop is set true either way.
    if (desktopView->setThisVideoView()) {
        desktopView->setShowType(3);
        desktopView->raise();
    }
    inSharingDesktop = true;
}

void StudentClassWidget::hideTeacherDesktop()
{
    if (desktopView)
        desktopView->setShowType(0);
    if (WidgetVideoItem *teacherTile = videoItemList->getTeacherWidget()) {
        teacherTile->restoreVideoView();
        teacherTile->setCropToFit(true);
        teacherTile->muteVideo(false);
        teacherTile->setAlertText(QString());
    }
    inSharingDesktop = false;
}

void StudentClassWidget::muteOwnAudio(bool mute)
{
    // The engine is muted first. The tile only shows the state, so a checked microphone button
    // means muted.
    VideoSDK::instance()->muteLocalAudio(mute);
    // The own tile's microphone button shows what the teacher left.
    if (userList) {
        if (WidgetVideoItem *own = videoItemList->findWidgetByUid(userList->getCurUser().uid))
            own->setAudioChecked(mute);
    }
}

void StudentClassWidget::slot_onChannelUserLeaved(const QString &uid)
{
    // An unknown uid, or no user list, stops here before even the base handler runs.
    if (!userList || !userList->isUserExist(uid))
        return;
    ClassWidget::slot_onChannelUserLeaved(uid);
    if (userList->getUserRole(uid) == UserInfo::Teacher) {
        // A teacher who leaves while sharing takes the desktop along.
        if (inSharingDesktop)
            hideTeacherDesktop();
        // A draw ban from the teacher ends when the teacher leaves.
        if (whiteBoard)
            whiteBoard->setPenEnabled(true);
        qInfo("teacher offline, uid:%s", qUtf8Printable(uid));
        emit signal_teacher_offline();
    }
    // Any known user leaving reopens the own microphone, unless a video is playing.
    if (!isPlayingVideo)
        muteOwnAudio(false);
}

void StudentClassWidget::slot_receiveSharingDesktopMsg(ImMsgInfo, SharingDesktop data)
{
    // Types above 1 are ignored. For the rest, status 1 shows the desktop, status 0 hides it, and
    // any other status does nothing.
    if (data.type > 1)
        return;
    if (data.status == 1)
        showTeacherDesktop();
    else if (data.status == 0)
        hideTeacherDesktop();
}

void StudentClassWidget::slot_receiveFunctionControl(ImMsgInfo, FunctionControl data)
{
    // Orders aimed at another student are dropped.
    if (!userList || data.uid != userList->getCurUser().uid)
        return;
    const bool enabled = data.enabled != 0;
    // type is a bit set, so one order can carry both bits. For example, with both bits set and
    // enabled 0, the microphone is muted and the pen is disabled.
    if (data.type & ControlTypAudio)
        muteOwnAudio(!enabled);
    if ((data.type & ControlTypDraw) && whiteBoard)
        whiteBoard->setPenEnabled(enabled);
}

void StudentClassWidget::slot_receiveHighlightPerson(ImMsgInfo, HighlightPerson data)
{
    if (!userList)
        return;
    // A uid with no tile is ignored.
    WidgetVideoItem *tile = videoItemList->findWidgetByUid(data.uid);
    if (!tile)
        return;
    if (data.highlight != 0) {
        slot_switchBigVideo(tile);
        // Only WidgetVideoItemS tiles have a zoom button to check.
        if (auto *student = qobject_cast<WidgetVideoItemS *>(tile))
            student->setZoomChecked(true);
        tile->update();
        // Everybody listens to the highlighted student.
        muteOwnAudio(data.uid != userList->getCurUser().uid);
        return;
    }
    // Removing the highlight shrinks the tile again and reopens the microphone, unless a video is
    // playing.
    hideSelectVideo(tile);
    tile->switchSmallVideo();
    tile->update();
    if (!isPlayingVideo)
        muteOwnAudio(false);
}

void StudentClassWidget::slot_UserOffline(QString uid)
{
    // This handler reacts only to the teacher and only raises the signal. Unlike
    // slot_onChannelUserLeaved, it does not touch the desktop or the pen.
    if (!userList || userList->getUserRole(uid) != UserInfo::Teacher)
        return;
    qInfo("teacher offline, uid:%s", qUtf8Printable(uid));
    emit signal_teacher_offline();
}

void StudentClassWidget::slot_exitBigVideo(QString)
{
    // Only the big view changes here; the teacher tile keeps its sharing alert.
    if (desktopView)
        desktopView->setShowType(0);
}
