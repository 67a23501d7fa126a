/*
 * Runs one participant's video tile. It keeps the user record, forwards audio and visibility calls
 * to an optional tool bar, binds the engine's video for that user to the embedded video widget and
 * drives the widget's muted state. Muting has three forms. A plain mute stays until changed. A
 * mute until pictures turns itself off when frames still arrive more than a second later. A
 * camera-failure mute comes with a notice and lasts until the notice is replaced or video is shown
 * again.
 */
#include "widgetvideoitem.h"
#include "ui_widgetvideoitem.h"

#include "rolepolicy.h"
#include "utility/durations.h"
#include "widget/videoviewbinder.h"
#include "widget/widgetvideotool.h"

#include <QCloseEvent>
#include <QDebug>

namespace {

// Pictures sent before the sender turned its camera off may still come
// this long after its record says so.
const int kPicturesInFlightMs = 1000;

} // namespace

WidgetVideoItem::WidgetVideoItem(QWidget *parent)
    : IWidget(parent)
    , ui(new Ui::WidgetVideoItem)
{
    qInfo("myvideo: construct WidgetVideoItem, this:%p", static_cast<void *>(this));
    ui->setupUi(this);
    // No video until the class page binds one.
    muteVideo(true);
    connect(ui->videoWidget, &WidgetVideo::pictureWhileMuted, this, [this] {
        // Ignored unless the mute came from muteVideoUntilPictures and the in-flight window has
        // passed: a frame 400 ms after muting counts as sent before the camera went off, and one
        // 1500 ms after means the camera is on.
        if (!m_mutedUntilPictures || m_mutedSince.elapsed() < Durations::ms(kPicturesInFlightMs))
            return;
        qInfo("myvideo: pictures of %s still come: the camera is on", qUtf8Printable(m_user.uid.left(64)));
        muteVideo(false);
        // Clearing the notice also clears the camera-failure flag.
        setAlertText(QString());
    });
}

WidgetVideoItem::~WidgetVideoItem()
{
    delete ui;
}

void WidgetVideoItem::setTool(WidgetVideoTool *tool)
{
    m_tool = tool;
    ui->layoutTool->addWidget(tool);
    // The tool gets the current record at once; setUserInfo keeps it up to date afterwards.
    tool->setUserInfo(m_user);
}

void WidgetVideoItem::setVolume(int level)
{
    // Each tool call is skipped until a tool has been added, so a tile without a bar accepts them
    // all harmlessly.
    if (m_tool)
        m_tool->setVolume(level);
}

void WidgetVideoItem::setToolVisible(bool visible)
{
    if (m_tool)
        m_tool->setVisible(visible);
}

void WidgetVideoItem::showTool(bool show)
{
    if (m_tool)
        m_tool->showTool(show, m_stateFlag);
}

void WidgetVideoItem::resetToolState(bool) {}

void WidgetVideoItem::setAudioChecked(bool on)
{
    if (m_tool)
        m_tool->setAudioChecked(on);
}

void WidgetVideoItem::setAudioEnabled(bool enabled)
{
    if (m_tool)
        m_tool->setAudioEnabled(enabled);
}

void WidgetVideoItem::switchSmallVideo()
{
    qInfo("<selectSomeOne> start switchSmallVideo, this:%p", static_cast<void *>(this));
    setAlertText(QString());
    // The engine's video is rebound to this tile's own widget before unmuting, so the pictures
    // shown are this user's.
    restoreVideoView();
    muteVideo(false);
    qInfo("<selectSomeOne> end switchSmallVideo, this:%p", static_cast<void *>(this));
}

void WidgetVideoItem::hideTopBar()
{
    ui->widget_top->hide();
    setToolVisible(false);
}

void WidgetVideoItem::setUserInfo(const UserInfo &info)
{
    m_user = info;
    if (m_tool)
        m_tool->setUserInfo(info);
    // A student's uid is shown after the name only where the role policy allows it; the video
    // widget's id, used in its logs, always carries both.
    if (RolePolicy::current().tilesShowStudentUids && info.userType == UserInfo::Student)
        ui->nickName->setText(info.userName + QLatin1Char('-') + info.uid);
    else
        ui->nickName->setText(info.userName);
    ui->nickName->show();
    ui->videoWidget->setId(info.userName + QLatin1Char('-') + info.uid);
    setPraiseCount(info.likeNum);
}

UserInfo WidgetVideoItem::getUserInfo() const
{
    return m_user;
}

void WidgetVideoItem::setStateFlag(bool inChannel)
{
    m_stateFlag = inChannel;
}

bool WidgetVideoItem::stateFlag() const
{
    return m_stateFlag;
}

void WidgetVideoItem::muteVideo(bool bMute)
{
    qInfo() << "<Item MuteVideo> bMute:" << bMute;
    m_videoMuted = bMute;
    // Showing video ends a camera-failure notice's hold; muting leaves the flag as it was.
    if (!bMute)
        m_cameraFailureShown = false;
    // Any direct call cancels a pending mute until pictures; muteVideoUntilPictures sets the flag
    // again after calling here.
    m_mutedUntilPictures = false;
    ui->videoWidget->setVideoMuted(bMute);
}

void WidgetVideoItem::muteVideoUntilPictures()
{
    muteVideo(true);
    m_mutedUntilPictures = true;
    // Set after muteVideo, which clears the flag; the timer marks the start of the in-flight
    // window that the constructor's handler checks.
    m_mutedSince.start();
}

bool WidgetVideoItem::setVideoView(QWidget *view)
{
    const bool ok = VideoViewBinder::bind(view, m_user.uid);
    // The widget is repainted whether or not the binding succeeded; the result is passed on to the
    // caller.
    ui->videoWidget->update();
    return ok;
}

bool WidgetVideoItem::clearVideoView()
{
    return setVideoView(nullptr);
}

bool WidgetVideoItem::restoreVideoView()
{
    return setVideoView(ui->videoWidget);
}

QWidget *WidgetVideoItem::getVideoWidget() const
{
    return ui->videoWidget;
}

void WidgetVideoItem::setCropToFit(bool crop)
{
    ui->videoWidget->setCropToFit(crop);
}

void WidgetVideoItem::setAlertText(const QString &text)
{
    // Any text, empty included, ends the failure notice; showCameraFailure sets the flag again
    // after this call.
    m_cameraFailureShown = false;
    ui->labelAlertMsg->setText(text);
}

void WidgetVideoItem::showCameraFailure(const QString &notice)
{
    muteVideo(true);
    setAlertText(notice);
    m_cameraFailureShown = true;
}

void WidgetVideoItem::setNickName(const QString &name)
{
    ui->nickName->setText(name);
}

void WidgetVideoItem::setPraiseCount(int n)
{
    ui->labelPraiseNum->setText(QStringLiteral("x%1").arg(n));
}

QString WidgetVideoItem::alertText() const
{
    return ui->labelAlertMsg->text();
}

QString WidgetVideoItem::nickName() const
{
    return ui->nickName->text();
}

QString WidgetVideoItem::praiseText() const
{
    return ui->labelPraiseNum->text();
}

void WidgetVideoItem::mouseIn()
{
    // The tool bar shows only for a user marked as in the channel; leaving the tile always hides
    // it.
    if (m_stateFlag)
        showTool(true);
}

void WidgetVideoItem::mouseOut()
{
    showTool(false);
}

void WidgetVideoItem::on_btnVideo_clicked() {}

void WidgetVideoItem::closeEvent(QCloseEvent *event)
{
    // A closed tile counts as out of the channel, so hovering it no longer shows the tool bar.
    m_stateFlag = false;
    IWidget::closeEvent(event);
}
