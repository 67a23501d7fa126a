#ifndef LIBRARYBACKEND_H
#define LIBRARYBACKEND_H

#include "mediafactory.h"
#include "playerbackend.h"

#include <memory>

namespace QtAV {

// The real backend: a playback of the media library (Qt Multimedia's
// player), opened at the first one. Without the library every medium set
// is reported unplayable (ServiceMissingError, then InvalidMedia) and
// nothing plays.
class LibraryBackend : public PlayerBackend, private MediaEvents
{
    Q_OBJECT

public:
    explicit LibraryBackend(QObject *parent = nullptr);
    ~LibraryBackend() override;

    void setSource(const QUrl &url) override;
    void play() override;
    void pause() override;
    void stop() override;
    void setMuted(bool muted) override;
    void setVideoOutput(VideoOutput *output) override;

private:
    void mediaPosition(qint64 ms) override;
    void mediaDuration(qint64 ms) override;
    void mediaStatus(int status) override;
    void mediaState(int state) override;
    void mediaError(int code, const QString &text) override;

    std::unique_ptr<MediaPlayback> m_playback;
};

} // namespace QtAV

#endif // LIBRARYBACKEND_H
