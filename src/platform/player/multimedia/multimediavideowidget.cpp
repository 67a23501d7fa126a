#include "multimediavideowidget.h"

#include "widgetrenderer.h"

namespace QtAV {

MultimediaVideoWidget::MultimediaVideoWidget()
    : m_renderer(new WidgetRenderer)
{
}

MultimediaVideoWidget::~MultimediaVideoWidget()
{
    // A widget nobody took into a layout is still ours.
    if (m_renderer && !m_renderer->parent())
        delete m_renderer.data();
}

QWidget *MultimediaVideoWidget::widget() const
{
    return m_renderer.data();
}

} // namespace QtAV
