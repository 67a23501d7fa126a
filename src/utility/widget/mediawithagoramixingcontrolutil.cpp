/*
 * Adds a separately stored sound track to the video player, played through the RTC engine's audio
 * mixing. Each playback step (play, pause, resume, finish) drives the AudioMixingTrack first and
 * then hands over to MediaControlUtil. setAudioFile gives the file to the track and asks for the
 * medium's info, so its duration reaches onWholeDuation. A mixing failure is reported in two ways,
 * and both emit signal_onMixingFailed. One is the track refusing to start in onPlay. The other is
 * the audio manager's failure signal, filtered in mixingFailed.
 */
#include "mediawithagoramixingcontrolutil.h"

#include "biz/av/agora/agoraaudiomgr.h"
#include "biz/im/agora/videosdk.h"
#include "mgr/signalqueuemgr.h"
#include "mgr/http/networkreplyholder.h"

#include <QDebug>

MediaWithAgoraMixingControlUtil::MediaWithAgoraMixingControlUtil(QObject *parent)
    : MediaControlUtil(parent)
{
    connect(AgoraAudioMgr::instance(), &AgoraAudioMgr::signal_audioMixingFailed, this,
            &MediaWithAgoraMixingControlUtil::mixingFailed);
}

MediaWithAgoraMixingControlUtil::~MediaWithAgoraMixingControlUtil() = default;

void MediaWithAgoraMixingControlUtil::setAudioFile(const QString &url, const QString &filePath)
{
    // The duration request is wired only when setFile returns a reply. With a null result no
    // duration comes from this path.
    if (NetWorkReplyHolder *reply = m_track.setFile(url, filePath))
        connect(reply, &NetWorkReplyHolder::signal_onSuccess, this,
                &MediaWithAgoraMixingControlUtil::slot_onSuccess_getAvInfoFromQiNiu);
}

void MediaWithAgoraMixingControlUtil::setMicrophoneMutedForVideo(bool muted)
{
    if (muted)
        qInfo("mute self audio");
    else
        qInfo("unmute self audio");
    // Static, so any window can call it: the class page is told first, and then the engine mutes
    // the local sound.
    SignalQueueMgr::instance()->signalplayingVideo(muted);
    VideoSDK::instance()->muteLocalAudio(muted);
}

void MediaWithAgoraMixingControlUtil::setIsOnlyLocalhasVoice(bool value)
{
    qInfo("setIsOnlyLocalhasVoice value:%d", value);
    isOnlyLocalhasVoice = value;
}

void MediaWithAgoraMixingControlUtil::slot_onSuccess_getAvInfoFromQiNiu(QString response)
{
    int duration = 0;
    // When the answer cannot be parsed, onWholeDuation is not called at all, rather than being
    // given 0.
    if (parseAvInfoDuration(response, &duration))
        onWholeDuation(duration);
}

void MediaWithAgoraMixingControlUtil::onPlay()
{
    qInfo("onPlay, isOnlyLocalhasVoice:%d", isOnlyLocalhasVoice);
    if (!player()) {
        qCritical("no medium to play");
        return;
    }
    // Without a separate sound file the video's own sound plays: nothing
    // to mix, nothing failed.
    if (!m_track.start(isOnlyLocalhasVoice) && !m_track.filePath().isEmpty()) {
        emit signal_onMixingFailed();
        // A receiver of the signal may reset the control and drop its player. Checking again keeps
        // the base play from running with no medium.
        if (!player())
            return;
    }
    MediaControlUtil::onPlay();
}

void MediaWithAgoraMixingControlUtil::mixingFailed(const QString &filePath, const QString &why)
{
    // Only the sound of this video while it plays (or is paused).
    if (!getIsPlaying() || !m_track.isStarted() || filePath != m_track.filePath())
        return;
    qCritical("the sound of the video cannot be played, %s: %s", qUtf8Printable(filePath), qUtf8Printable(why));
    emit signal_onMixingFailed();
}

void MediaWithAgoraMixingControlUtil::onPause()
{
    m_track.pause();
    MediaControlUtil::onPause();
}

void MediaWithAgoraMixingControlUtil::onResume()
{
    qInfo("MediaWithAgoraMixingControlUtil:onResume");
    m_track.resume();
    MediaControlUtil::onResume();
}

void MediaWithAgoraMixingControlUtil::onFinished()
{
    // The track stops before the base class ends the playback, so the sound ends together with the
    // video.
    m_track.stop(AudioMixingTrack::StopThisFile);
    MediaControlUtil::onFinished();
}
