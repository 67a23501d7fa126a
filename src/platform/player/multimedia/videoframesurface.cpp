/*
 * Accepts only 32-bit RGB frames held in memory. start refuses any other format or an empty frame
 * size. present keeps each accepted frame and signals frameChanged. stop drops the kept frame and
 * signals too, so a viewer paints nothing stale.
 */
#include "videoframesurface.h"

#include <QVideoSurfaceFormat>

namespace QtAV {

VideoFrameSurface::VideoFrameSurface(QObject *parent)
    : QAbstractVideoSurface(parent)
{
}

VideoFrameSurface::~VideoFrameSurface() = default;

QList<QVideoFrame::PixelFormat> VideoFrameSurface::supportedPixelFormats(QAbstractVideoBuffer::HandleType type) const
{
    // Frames in memory in the painter's own layout: the decoder's converter
    // writes them once and they are drawn as they are.
    if (type != QAbstractVideoBuffer::NoHandle)
        return {};
    return { QVideoFrame::Format_RGB32 };
}

bool VideoFrameSurface::start(const QVideoSurfaceFormat &format)
{
    if (format.handleType() != QAbstractVideoBuffer::NoHandle || format.pixelFormat() != QVideoFrame::Format_RGB32
        || format.frameSize().isEmpty()) {
        setError(UnsupportedFormatError);
        return false;
    }
    return QAbstractVideoSurface::start(format);
}

void VideoFrameSurface::stop()
{
    m_frame = QVideoFrame();
    QAbstractVideoSurface::stop();
    emit frameChanged();
}

bool VideoFrameSurface::present(const QVideoFrame &frame)
{
    // Frames that come before start, after stop or in another format are refused, and the kept
    // frame stays as it was.
    if (!isActive() || frame.pixelFormat() != QVideoFrame::Format_RGB32) {
        setError(IncorrectFormatError);
        return false;
    }
    m_frame = frame;
    emit frameChanged();
    return true;
}

} // namespace QtAV
