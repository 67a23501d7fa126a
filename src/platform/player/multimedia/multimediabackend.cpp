#include "multimediabackend.h"

#include "videoframesurface.h"
#include "widgetrenderer.h"

#include "platform/player/avplayer.h"

#include <QMediaPlayer>

namespace QtAV {

MultimediaBackend::MultimediaBackend(MediaEvents *events)
    : m_player(new QMediaPlayer(nullptr, QMediaPlayer::VideoSurface))
{
    QMediaPlayer *player = m_player.get();
    player->setNotifyInterval(AVPlayer::kPositionIntervalMs);
    // The connections go with the player, which goes first.
    QObject::connect(player, &QMediaPlayer::positionChanged, player, [events](qint64 ms) { events->mediaPosition(ms); });
    QObject::connect(player, &QMediaPlayer::durationChanged, player, [events](qint64 ms) { events->mediaDuration(ms); });
    // Qt's statuses have the same numbers as ours.
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player,
                     [events](QMediaPlayer::MediaStatus status) { events->mediaStatus(int(status)); });
    QObject::connect(player, &QMediaPlayer::stateChanged, player, [events](QMediaPlayer::State state) {
        events->mediaState(state == QMediaPlayer::PlayingState  ? PlayerBackend::Playing
                           : state == QMediaPlayer::PausedState ? PlayerBackend::Paused
                                                                : PlayerBackend::Stopped);
    });
    QObject::connect(player, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), player,
            [events, player](QMediaPlayer::Error error) {
                const int code = error == QMediaPlayer::ResourceError         ? AVError::ResourceError
                                 : error == QMediaPlayer::FormatError         ? AVError::FormatError
                                 : error == QMediaPlayer::NetworkError        ? AVError::NetworkError
                                 : error == QMediaPlayer::AccessDeniedError   ? AVError::AccessDeniedError
                                 : error == QMediaPlayer::ServiceMissingError ? AVError::ServiceMissingError
                                                                              : AVError::UnknownError;
                events->mediaError(code, player->errorString());
            });
}

MultimediaBackend::~MultimediaBackend()
{
    // Nothing the player says while it goes reaches a half-gone receiver.
    m_player->disconnect(m_player.get());
}

void MultimediaBackend::prepare()
{
    // Asking for support loads Qt's GStreamer plugin and initialises
    // GStreamer (its plugin cache included); a player made later finds it
    // done. A player made meanwhile waits inside GStreamer for the same work.
    QMediaPlayer::hasSupport(QStringLiteral("video/mp4"));
}

void MultimediaBackend::setSource(const QUrl &url)
{
    m_player->setMedia(url.isEmpty() ? QMediaContent() : QMediaContent(url));
}

void MultimediaBackend::play()
{
    m_player->play();
}

void MultimediaBackend::pause()
{
    m_player->pause();
}

void MultimediaBackend::stop()
{
    m_player->stop();
}

void MultimediaBackend::setMuted(bool muted)
{
    m_player->setMuted(muted);
}

void MultimediaBackend::setVideoWidget(QWidget *widget)
{
    auto *renderer = qobject_cast<WidgetRenderer *>(widget);
    QAbstractVideoSurface *surface = renderer ? renderer->surface() : nullptr;
    m_player->setVideoOutput(surface);
}

} // namespace QtAV
