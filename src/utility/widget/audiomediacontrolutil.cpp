/*
 * Drives a player the caller owns from a play/pause button and keeps a MediaTimeView of slider and
 * labels in step with it. init wires the player's error, position, status and duration signals to
 * this object's slots and hands the button to the play/pause base. onPlay, onPause and onResume
 * each act on the player first and then let the base update the button and playing state. The end
 * of the medium goes through reset, which stops the player, returns the time view to the start and
 * finishes the row.
 */
#include "audiomediacontrolutil.h"

#include <QDebug>

AudioMediaControlUtil::AudioMediaControlUtil(QObject *parent)
    : AudioMediaPlayPauseControlUtil(parent)
{
}

AudioMediaControlUtil::~AudioMediaControlUtil() = default;

void AudioMediaControlUtil::init(QtAV::AVPlayer *player, QPushButton *playButton, QSlider *positionSlider,
                                 QLabel *curLabel, QLabel *totalLabel)
{
    // mediaPlayer is a QPointer, so a player destroyed elsewhere reads as null and every player
    // call below is skipped.
    mediaPlayer = player;
    button = playButton;
    m_time.bind(positionSlider, curLabel, totalLabel);
    // With a null player the button and the time view are still set up, but nothing ever moves the
    // position.
    if (player) {
        connect(player, &QtAV::AVPlayer::error, this, &AudioMediaControlUtil::slot_mediaplayer_error);
        connect(player, &QtAV::AVPlayer::positionChanged, this, &AudioMediaControlUtil::slot_positionChanged);
        connect(player, &QtAV::AVPlayer::mediaStatusChanged, this, &AudioMediaControlUtil::slot_mediaStatusChanged);
        connect(player, &QtAV::AVPlayer::durationChanged, this, &AudioMediaControlUtil::slot_durationChanged);
    }
    setPlayPauseButton(playButton, QLatin1String(kPlayImage), QLatin1String(kPauseImage));
}

void AudioMediaControlUtil::onPlay()
{
    qInfo("mediaPlayer:play");
    if (mediaPlayer)
        mediaPlayer->play();
    AudioMediaPlayPauseControlUtil::onPlay();
}

void AudioMediaControlUtil::onPause()
{
    qInfo("mediaPlayer:pause");
    if (mediaPlayer)
        mediaPlayer->pause(true);
    AudioMediaPlayPauseControlUtil::onPause();
}

void AudioMediaControlUtil::onResume()
{
    qInfo("mediaPlayer:resume");
    if (mediaPlayer)
        mediaPlayer->play();
    AudioMediaPlayPauseControlUtil::onResume();
}

QString AudioMediaControlUtil::formatAudioDuration(int ms)
{
    return MediaTimeView::formatDuration(ms);
}

void AudioMediaControlUtil::onWholeDuation(int ms)
{
    m_time.setWholeDuration(ms);
}

void AudioMediaControlUtil::reset()
{
    qInfo("reset");
    qInfo("mediaPlayer:stop");
    if (mediaPlayer)
        mediaPlayer->stop();
    m_time.showStart(true);
    // onFinished is virtual: the mixing subclass stops its mixed track here, before listeners hear
    // signal_onFinished.
    onFinished();
    emit signal_onFinished();
}

void AudioMediaControlUtil::resetCurTime()
{
    m_time.showStart(false);
}

void AudioMediaControlUtil::slot_positionChanged(qlonglong position)
{
    m_time.showPosition(position);
}

void AudioMediaControlUtil::slot_mediaStatusChanged(QtAV::MediaStatus status)
{
    // Only the end of the medium matters; loading, buffering and every other status change
    // nothing.
    if (status != QtAV::EndOfMedia)
        return;
    qInfo("reach the end");
    qInfo("mediaPlayer:EndOfMedia");
    reset();
}

void AudioMediaControlUtil::slot_durationChanged(qlonglong)
{
    // The whole time comes from the media storage's answer only.
}

void AudioMediaControlUtil::slot_mediaplayer_error(QtAV::AVError error)
{
    qCritical("slot_mediaplayer_error error:%d, description:%s", error.error(), qUtf8Printable(error.string()));
}
