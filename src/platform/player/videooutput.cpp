#include "videooutput.h"

#include "medialibrary.h"

namespace QtAV {

VideoOutput::VideoOutput(const QString &rendererId, QObject *parent)
    : QObject(parent)
    , m_rendererId(rendererId)
{
    if (rendererId == QLatin1String("Widget"))
        m_widget = MediaLibrary::createVideoWidget();
}

// A widget nobody took into a layout goes with its handle.
VideoOutput::~VideoOutput() = default;

QWidget *VideoOutput::widget() const
{
    return m_widget ? m_widget->widget() : nullptr;
}

} // namespace QtAV
