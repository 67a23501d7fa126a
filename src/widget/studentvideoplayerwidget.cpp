/*
 * A student window for the lesson video the teacher plays. open chooses the downloaded file or the
 * online address; for a local file it may send the separate voice through the engine's mixing,
 * with the player's own audio muted. It then sends the ready message and starts a single-shot
 * timer. Whichever comes first, the teacher's play message or the timer's timeout, starts
 * playback, and didVideoPlayMsgReceived keeps that to once. onPause and onResume act only in a
 * matching state. Closing stops the timer, resets mediaUtil and reopens the microphone.
 */
#include "studentvideoplayerwidget.h"
#include "ui_studentvideoplayerwidget.h"

#include "mgr/appcontext.h"
#include "mgr/globaldatamgr.h"
#include "mgr/http/networkdownloadreplyholder.h"
#include "mgr/message/videocontrolprotocol.h"
#include "mgr/signalqueuemgr.h"
#include "mgr/singleton.h"
#include "platform/player/audiooutput.h"
#include "platform/player/avplayer.h"
#include "utility/appdirs.h"
#include "utility/durations.h"
#include "utility/translatelanguage.h"
#include "utility/widget/playbackslots.h"
#include "utility/widget/promptmessagewidget.h"
#include "widget/classwidget.h"
#include "widget/coursedialogs.h"
#include "widget/student/studentclasswidget.h"

#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QSysInfo>
#include <QTimer>

namespace {

void logThis(const QObject *object)
{
    // The object's address is printed in hex, so lines from one window can be told apart from
    // another's.
    qInfo("this:0x%llx", static_cast<unsigned long long>(reinterpret_cast<quintptr>(object)));
}

} // namespace

StudentVideoPlayerWidget::StudentVideoPlayerWidget(QWidget *parent)
    : BaseMainWidget(parent)
    , ui(new Ui::studentvideoplayerwidget)
    , m_noPlayTimer(new QTimer(this))
{
    logThis(this);
    qInfo("ctor");
    ui->setupUi(this);
    // Single shot: each start gives at most one timeout.
    m_noPlayTimer->setSingleShot(true);
    connect(m_noPlayTimer, &QTimer::timeout, this, &StudentVideoPlayerWidget::slot_timer_on_no_video_play_msg);
    init();
}

StudentVideoPlayerWidget::~StudentVideoPlayerWidget()
{
    logThis(this);
    qInfo("dtor");
    delete ui;
}

void StudentVideoPlayerWidget::init()
{
    qInfo("init");
    setWindowTitle(QStringLiteral("播放视频"));
    initSize();
    initVideoWidget();
    initMediaPlayUtil();
    showPromptMessage(QStringLiteral("老师正在播放教学视频哦"), this, 2, false);
}

QSize StudentVideoPlayerWidget::windowSizeFor(int width, int height)
{
    // Both sides must exceed the default. A 1920 x 1080 screen gives 1344 x 756; a 1920 x 600
    // screen gives 800 x 600.
    if (width > kDefaultWidth && height > kDefaultHeight)
        return QSize(int(double(float(width)) * 0.7), int(double(float(height)) * 0.7));
    return QSize(kDefaultWidth, kDefaultHeight);
}

bool StudentVideoPlayerWidget::isOldOSVersion()
{
#ifdef Q_OS_WIN
    return QSysInfo::windowsVersion() < QSysInfo::WV_WINDOWS7;
#else
    return false;
#endif
}

void StudentVideoPlayerWidget::initSize()
{
    // The default size is set first, so a missing screen leaves the window at 800 x 600.
    resize(kDefaultWidth, kDefaultHeight);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        qCritical("desktop is null");
        return;
    }
    const QRect area = screen->geometry();
    qInfo("width:%d, height:%d", area.width(), area.height());
    resize(windowSizeFor(area.width(), area.height()));
}

void StudentVideoPlayerWidget::initVideoWidget()
{
    qInfo("initVideoWidget");
    m_view.createPlayer(this);
    createWidgetRenderer();
}

void StudentVideoPlayerWidget::createWidgetRenderer()
{
    // When the renderer is not created, a critical notice is shown and the window stays open with
    // no picture.
    if (m_view.createRenderer(this, ui->verticalLayout))
        return;
    qCritical("videoWidget->widget() is null");
    CourseDialogs::notice(CourseDialogs::Critical, this, QStringLiteral("维默"),
                          QStringLiteral("视频播放器创建失败,请关闭重试"));
}

void StudentVideoPlayerWidget::initMediaPlayUtil()
{
    qInfo("initMediaPlayUtil");
    connectPlaybackSlots(&mediaUtil, this);
    connect(&mediaUtil, &MediaWithAgoraMixingControlUtil::signal_onMixingFailed, this,
            &StudentVideoPlayerWidget::soundCannotBePlayed);
    SignalQueueMgr *bus = SignalQueueMgr::instance();
    // The window closes when the class page closes and also when a new student video play is
    // signalled.
    connect(bus, &SignalQueueMgr::signal_class_widget_closed, this, &StudentVideoPlayerWidget::slot_to_close);
    connect(bus, &SignalQueueMgr::signal_student_video_play, this, &StudentVideoPlayerWidget::slot_to_close);
    // The close on teacher offline is wired only when the current class widget is a
    // StudentClassWidget; null or any other type skips it.
    auto *page = qobject_cast<StudentClassWidget *>(Singleton<GlobalDataMgr>::instance()->getCurrentClassWidget());
    if (page) {
        qInfo("connect signal teacher offline");
        connect(page, &StudentClassWidget::signal_teacher_offline, this, &StudentVideoPlayerWidget::slot_to_close);
    }
    // Only the player is passed in; the other four arguments are null.
    mediaUtil.init(player(), nullptr, nullptr, nullptr, nullptr);
    mediaUtil.setIsOnlyLocalhasVoice(true);
    // Play asked for is not play reached: a loaded machine may take seconds
    // to show the first frame. The log says when the video has moved on.
    connect(player(), &QtAV::AVPlayer::positionChanged, this, [this](qint64 ms) {
        // positionChanged fires many times while playing. The flag keeps this to one log line, at
        // the first position above 0.
        if (m_playsNoted || ms <= 0)
            return;
        m_playsNoted = true;
        qInfo("onplay:the video plays, at %lld ms", static_cast<long long>(ms));
    });
}

bool StudentVideoPlayerWidget::shouldLocalPlayVideo(const VideoMaterial &video)
{
    // The check uses the same resource folder that the class page's resource download writes to.
    if (NetWorkDownloadReplyHolder::isFileAlreadyDownloaded(video.getVideoUrl(), getDownloadResourceDir()))
        return true;
    qCritical("isVideoDownloaded false");
    return false;
}

void StudentVideoPlayerWidget::open(const ClassInfoEntity &classInfo, const VideoMaterial &video)
{
    logThis(this);
    qInfo("open VideoMaterial:%s",
          qUtf8Printable(QStringLiteral("VideoMaterial:id:%1, video:%2, video_sm:%3, pic:%4, name:%5, voice:%6")
                             .arg(video.id, video.video, video.video_sm, video.pic, video.name, video.voice)));
    m_classInfo = classInfo;
    m_video = video;
    const QString folder = getDownloadResourceDir();
    m_localPlay = shouldLocalPlayVideo(video);
    if (m_localPlay) {
        qInfo("shouldLocalPlayVideo");
        const QString videoPath = NetWorkDownloadReplyHolder::getFilePath(video.getVideoUrl(), folder);
        // An empty voice address gives no audio path and counts as not downloaded.
        const QString audioPath = video.voice.isEmpty() ? QString()
                                                        : NetWorkDownloadReplyHolder::getFilePath(video.voice, folder);
        const bool audioDownloaded = !video.voice.isEmpty()
            && NetWorkDownloadReplyHolder::isFileAlreadyDownloaded(video.voice, folder);
        player()->setFile(videoPath);
        if (!player()->audio())
            qCritical("audioOutput is null");
        const bool oldOs = isOldOSVersion();
        if (oldOs)
            qWarning("isOldOSVersion");
        const bool mixing = Singleton<AppContext>::instance()->isAudioMixingEnabled();
        qInfo("play arements:isAudioMixing:%d, isOldOSVersion:%d, isAudioDownloaded:%d", mixing, oldOs,
              audioDownloaded);
        // All four conditions must hold. Otherwise the player's own sound is left on, and the
        // separate voice is not used. Online play never takes this branch.
        if (mixing && !oldOs && player()->audio() && audioDownloaded) {
            // The separate sound plays through the engine, here only.
            player()->audio()->setMute(true);
            mediaUtil.setAudioFile(QString(), audioPath);
        } else {
            qCritical("isAudioDownloaded false");
        }
    } else {
        qWarning("not shouldLocalPlayVideo, play online");
        qInfo("setMedia url:%s", qUtf8Printable(video.getVideoUrl()));
        player()->setFile(video.getVideoUrl());
    }
    // The ready message goes out for both local and online play.
    sendReadyMsg();
}

void StudentVideoPlayerWidget::sendReadyMsg()
{
    logThis(this);
    qInfo("sendReadyMsg");
    sendVideoControlProtocol(VIDEO_STUDENT_READY);
    qInfo("onplay:start timer for preventing not recevied the play message");
    // Each ready message restarts the timer, which plays the video by itself if no play message
    // comes in time.
    m_noPlayTimer->start(Durations::ms(kNoPlayMessageMs));
}

void StudentVideoPlayerWidget::sendVideoControlProtocol(int type)
{
    VideoControlProtocol::send(type, m_classInfo, m_video);
}

void StudentVideoPlayerWidget::onPlay()
{
    logThis(this);
    qInfo("onplay:onPlay");
    // The teacher's play and the timer both come through here, so a second call is dropped.
    if (didVideoPlayMsgReceived) {
        qCritical("onplay:didVideoPlayMsgReceived is already true");
        return;
    }
    didVideoPlayMsgReceived = true;
    // The timer is stopped so it cannot fire after playback has started.
    m_noPlayTimer->stop();
    qInfo("mediaUtil.onPlayButtonClicked");
    mediaUtil.onPlayButtonClicked();
    muteSelfAudio();
}

void StudentVideoPlayerWidget::slot_timer_on_no_video_play_msg()
{
    logThis(this);
    qInfo("onplay:slot_timer_on_no_video_play_msg");
    if (!didVideoPlayMsgReceived) {
        qCritical("onplay:didVideoPlayMsgReceived not, play it myself");
        onPlay();
    }
}

void StudentVideoPlayerWidget::onPause()
{
    logThis(this);
    qInfo("onPause");
    // Pause acts only while the video plays and is not yet paused; onResume needs the reverse.
    if (!mediaUtil.getIsPlaying()) {
        qCritical("not playing");
        return;
    }
    if (mediaUtil.getIsPaused()) {
        qCritical("already paused");
        return;
    }
    showPromptMessage(QStringLiteral("老师暂停了教学视频哦"), this, 2, false);
    mediaUtil.onPause();
}

void StudentVideoPlayerWidget::onResume()
{
    logThis(this);
    qInfo("onResume");
    if (!mediaUtil.getIsPlaying()) {
        qCritical("not playing");
        return;
    }
    if (!mediaUtil.getIsPaused()) {
        qCritical("not paused");
        return;
    }
    mediaUtil.onResume();
    // A resume also shows the window again and brings it to the front.
    show();
    raise();
}

void StudentVideoPlayerWidget::onFinished(const QString &videoId)
{
    logThis(this);
    qInfo("onFinished");
    // A finish for another video id leaves this window open.
    if (videoId == m_video.id)
        slot_to_close();
    else
        qCritical("different video id, not this video");
}

void StudentVideoPlayerWidget::slot_onPlay()
{
    qInfo("slot_onPlay");
    // The window stays on top while playing and drops that flag on pause.
    bringToTop(true);
}

void StudentVideoPlayerWidget::slot_onPause()
{
    qInfo("slot_onPause");
    unmuteSelfAudio();
    bringToTop(false);
}

void StudentVideoPlayerWidget::slot_onResume()
{
    qInfo("slot_onResume");
    muteSelfAudio();
    bringToTop(true);
}

void StudentVideoPlayerWidget::slot_onFinished()
{
    qInfo("slot_onFinished");
    unmuteSelfAudio();
    close();
}

void StudentVideoPlayerWidget::bringToTop(bool onTop)
{
    qInfo("bringToTop");
    // Once closing has begun, nothing brings the window back.
    if (m_closing)
        return;
    // Qt hides a widget when its window flags change, so show() must follow.
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    raise();
    show();
}

void StudentVideoPlayerWidget::muteSelfAudio()
{
    MediaWithAgoraMixingControlUtil::setMicrophoneMutedForVideo(true);
}

void StudentVideoPlayerWidget::unmuteSelfAudio()
{
    MediaWithAgoraMixingControlUtil::setMicrophoneMutedForVideo(false);
}

void StudentVideoPlayerWidget::soundCannotBePlayed()
{
    logThis(this);
    // The teacher leads the video: it goes on in step with the teacher's
    // orders, with the video's own sound in place of the separate one, and
    // the student is told once.
    if (m_soundFailed)
        return;
    m_soundFailed = true;
    qCritical("the separate sound cannot be played, the video's own sound plays");
    // The player's own audio is turned back on in place of the separate voice.
    if (player()->audio())
        player()->audio()->setMute(false);
    showPromptMessage(Translatelanguage::instance()->getText(QStringLiteral("cannotplayvideosound")), this,
                      kSoundFailedToastSeconds, false);
}

void StudentVideoPlayerWidget::slot_to_close()
{
    logThis(this);
    qInfo("slot_to_close");
    close();
}

void StudentVideoPlayerWidget::closeEvent(QCloseEvent *event)
{
    logThis(this);
    // The flag is set before anything else, so handlers that run during the close cannot show the
    // window again.
    m_closing = true;
    m_noPlayTimer->stop();
    // The end toast goes on the class page, since this window is closing.
    showPromptMessage(QStringLiteral("教学视频播放结束"), Singleton<GlobalDataMgr>::instance()->getCurrentClassWidget(), 2,
                      false);
    BaseMainWidget::closeEvent(event);
    // mediaUtil is reset after the base close, and the microphone is reopened last.
    mediaUtil.reset();
    unmuteSelfAudio();
}
