/*
 * Couples an audio row to the engine's mixed audio through an AudioMixingTrack. onPlay starts the
 * track before the player, pause and resume follow the player, and every finish, reset included,
 * stops the track. Failure reports arrive on the engine manager's shared signal and are matched to
 * this row's file before anything is reset.
 */
#include "audiomediawithagoramixingcontrolutil.h"

#include "biz/av/agora/agoraaudiomgr.h"
#include "mgr/http/networkreplyholder.h"
#include "utility/widget/mediacontrolutil.h"

#include <QDebug>

AudioMediaWithAgoraMixingControlUtil::AudioMediaWithAgoraMixingControlUtil(QObject *parent)
    : AudioMediaControlUtil(parent)
{
    qInfo("ctor");
    connect(AgoraAudioMgr::instance(), &AgoraAudioMgr::signal_audioMixingFailed, this,
            &AudioMediaWithAgoraMixingControlUtil::mixingFailed);
}

AudioMediaWithAgoraMixingControlUtil::~AudioMediaWithAgoraMixingControlUtil()
{
    qInfo("destructor");
}

void AudioMediaWithAgoraMixingControlUtil::setAudioFile(const QString &url, const QString &filePath)
{
    // A returned reply carries the media storage's info for the file, and its success answer sets
    // the whole time.
    if (NetWorkReplyHolder *reply = m_track.setFile(url, filePath))
        connect(reply, &NetWorkReplyHolder::signal_onSuccess, this,
                &AudioMediaWithAgoraMixingControlUtil::slot_onSuccess_getAvInfoFromQiNiu);
}

void AudioMediaWithAgoraMixingControlUtil::slot_onSuccess_getAvInfoFromQiNiu(QString response)
{
    int duration = 0;
    // An answer without a readable duration leaves the whole time as it was.
    if (MediaControlUtil::parseAvInfoDuration(response, &duration))
        onWholeDuation(duration);
}

void AudioMediaWithAgoraMixingControlUtil::onPlay()
{
    qInfo("onPlay, isOnlyLocalhasVoice:%d", isOnlyLocalhasVoice);
    // The track starts first, so a refused file never reaches AudioMediaControlUtil::onPlay and
    // the player stays still.
    if (!m_track.start(isOnlyLocalhasVoice)) {
        // Never shown playing: the player stays still and the button
        // offers play again.
        reset();
        emit signal_onMixingFailed();
        return;
    }
    AudioMediaControlUtil::onPlay();
}

void AudioMediaWithAgoraMixingControlUtil::mixingFailed(const QString &filePath, const QString &why)
{
    // Every control hears the engine manager's signal, so only a failure for the file this row is
    // playing now resets it; reports for other files, or arriving after a stop, are ignored.
    if (!getIsPlaying() || !m_track.isStarted() || filePath != m_track.filePath())
        return;
    qCritical("the class cannot hear %s: %s", qUtf8Printable(filePath), qUtf8Printable(why));
    reset();
    emit signal_onMixingFailed();
}

void AudioMediaWithAgoraMixingControlUtil::onPause()
{
    qInfo("onPause");
    m_track.pause();
    AudioMediaControlUtil::onPause();
}

void AudioMediaWithAgoraMixingControlUtil::onResume()
{
    qInfo("onResume");
    m_track.resume();
    AudioMediaControlUtil::onResume();
}

void AudioMediaWithAgoraMixingControlUtil::onFinished()
{
    qInfo("onFinished");
    m_track.stop(AudioMixingTrack::StopAnyFile);
    AudioMediaControlUtil::onFinished();
}
