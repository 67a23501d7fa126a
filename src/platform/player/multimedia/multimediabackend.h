#ifndef MULTIMEDIABACKEND_H
#define MULTIMEDIABACKEND_H

#include "platform/player/mediafactory.h"

#include <memory>

class QMediaPlayer;

namespace QtAV {

// The real playback: Qt Multimedia's player (GStreamer's playbin on Linux).
class MultimediaBackend : public MediaPlayback
{
public:
    explicit MultimediaBackend(MediaEvents *events);
    ~MultimediaBackend() override;

    // Loads the media framework, once per process. The first load in a
    // fresh profile scans every GStreamer plugin and takes seconds: run it
    // off the thread that makes the players.
    static void prepare();

    void setSource(const QUrl &url) override;
    void play() override;
    void pause() override;
    void stop() override;
    void setMuted(bool muted) override;
    void setVideoWidget(QWidget *widget) override;

private:
    std::unique_ptr<QMediaPlayer> m_player;
};

} // namespace QtAV

#endif // MULTIMEDIABACKEND_H
