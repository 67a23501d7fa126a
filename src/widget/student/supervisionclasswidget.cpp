/*
 * An observer's class page: the student page with its drawing buttons disabled at the last init
 * stage. It joins the video channel through a hidden, video-muted tile of its own, and mutes the
 * local microphone once the join succeeds. A failed engine join asks whether to retry. Yes
 * schedules the same join again from the event loop; No closes the page. A uid that cannot become
 * an engine uid ends the join with only a log line.
 */
#include "supervisionclasswidget.h"

#include "biz/im/agora/videosdk.h"
#include "utility/userinfo.h"
#include "widget/coursedialogs.h"
#include "widget/student/widgetinteractionstudent.h"
#include "widget/videoviewbinder.h"
#include "widget/widgetmessage.h"
#include "widget/widgetvideoitems.h"

#include <QTimer>

SupervisionClassWidget::SupervisionClassWidget(QWidget *parent)
    : StudentClassWidget(parent)
{
    qInfo(" creat SupervisionClassWidget ");
}

SupervisionClassWidget::~SupervisionClassWidget() = default;

void SupervisionClassWidget::initStage(int stage)
{
    StudentClassWidget::initStage(stage);
    if (stage != kInitStages - 1)
        return;
    qInfo(" init SupervisionClassWidget ");
    // An observer watches: no pen, no eraser, no colours.
    if (auto *tools = qobject_cast<WidgetInteractionStudent *>(interactionWidget))
        tools->disableDrawButtons();
}

void SupervisionClassWidget::joinVideoChannel(QString channel, QString uid, const QString &key)
{
    qInfo("videoTxt start joinVideoChannel uid:%s", qUtf8Printable(uid));
    // A tile of its own, never shown: the observer has no picture.
    auto *tile = new WidgetVideoItemS(this);
    if (userList) {
        UserInfo me;
        // The tile gets user info only when the uid is in the roster.
        if (userList->getUserInfoByUid(uid, me))
            tile->setUserInfo(me);
    }
    qInfo("videoTxt pItem not NULL");
    if (messageWidget)
        messageWidget->setChannelAndUser(classId, userList);
    tile->muteVideo(true);
    tile->hide();
    const QString name = tile->getUserInfo().userName;
    VideoSDK *video = VideoSDK::instance();
    uint engineUid = 0;
    // The engine takes a numeric uid, so a uid that does not convert cannot join at all.
    if (!VideoViewBinder::toEngineUid(uid, &engineUid)) {
        // No retry can mend the own uid: asking again would never end.
        delete tile;
        qCritical("videoTxt join failure,channel:%s, uid:%s, uName:%s", qUtf8Printable(channel),
                  qUtf8Printable(uid.left(64)), qUtf8Printable(name));
        qInfo("videoTxt end joinVideoChannel uid:%s", qUtf8Printable(uid.left(64)));
        return;
    }
    // The roster goes to the engine before the join starts.
    handRosterToEngine();
    if (video->joinChannel(channel, tile->getVideoWidget(), engineUid, key)) {
        // The observer's microphone is muted as soon as the join succeeds.
        video->muteLocalAudio(true);
        if (messageWidget)
            messageWidget->supervisionWidgetMessage();
        qInfo("videoTxt join success,channel:%s, uid:%s, uName:%s", qUtf8Printable(channel), qUtf8Printable(uid),
              qUtf8Printable(name));
    } else {
        qCritical("videoTxt join failure,channel:%s, uid:%s, uName:%s", qUtf8Printable(channel), qUtf8Printable(uid),
                  qUtf8Printable(name));
        const QMessageBox::StandardButton answer =
            CourseDialogs::ask(CourseDialogs::Warning, this, QStringLiteral("监课"), QStringLiteral("加入课堂失败，是否重试？"),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer == QMessageBox::Yes) {
            // The failed tile goes now, and the retry makes a new one.
            delete tile;
            // Again from the event loop, so every failure asks again
            // without stacking the attempts.
            QTimer::singleShot(0, this, [this, channel, uid, key]() { joinVideoChannel(channel, uid, key); });
        } else {
            // The classroom stays, without its class page.
            close();
        }
    }
    qInfo("videoTxt end joinVideoChannel uid:%s", qUtf8Printable(uid));
}
