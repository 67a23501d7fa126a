/*
 * Passes each command to a MediaPlayback made by MediaLibrary and hands it this object as its
 * MediaEvents, so that the playback's reports come back through the private media* methods and are
 * re-emitted as PlayerBackend signals. When the library yields no playback, commands do nothing,
 * and only a non-empty source reports failure.
 */
#include "librarybackend.h"

#include "avplayertypes.h"
#include "medialibrary.h"
#include "videooutput.h"

#include <QTimer>
#include <QUrl>

namespace QtAV {

LibraryBackend::LibraryBackend(QObject *parent)
    : PlayerBackend(parent)
    , m_playback(MediaLibrary::createPlayback(this))
{
}

LibraryBackend::~LibraryBackend() = default;

void LibraryBackend::setSource(const QUrl &url)
{
    if (m_playback) {
        m_playback->setSource(url);
        return;
    }
    // An empty URL, as AVPlayer sets when it refuses a file, reports nothing.
    if (url.isEmpty())
        return;
    // Reported from the event loop, as a playback reports its own errors.
    QTimer::singleShot(0, this, [this] {
        emit errorOccurred(AVError::ServiceMissingError, QStringLiteral("no media library"));
        emit mediaStatusChanged(InvalidMedia);
    });
}

void LibraryBackend::play()
{
    if (m_playback)
        m_playback->play();
}

void LibraryBackend::pause()
{
    if (m_playback)
        m_playback->pause();
}

void LibraryBackend::stop()
{
    if (m_playback)
        m_playback->stop();
}

void LibraryBackend::setMuted(bool muted)
{
    if (m_playback)
        m_playback->setMuted(muted);
}

void LibraryBackend::setVideoOutput(VideoOutput *output)
{
    // A null output gives the playback a null widget, which means no picture.
    if (m_playback)
        m_playback->setVideoWidget(output ? output->widget() : nullptr);
}

void LibraryBackend::mediaPosition(qint64 ms)
{
    emit positionChanged(ms);
}

void LibraryBackend::mediaDuration(qint64 ms)
{
    emit durationChanged(ms);
}

void LibraryBackend::mediaStatus(int status)
{
    emit mediaStatusChanged(status);
}

void LibraryBackend::mediaState(int state)
{
    emit stateChanged(state);
}

void LibraryBackend::mediaError(int code, const QString &text)
{
    emit errorOccurred(code, text);
}

} // namespace QtAV
