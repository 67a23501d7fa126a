#ifndef MULTIMEDIAVIDEOWIDGET_H
#define MULTIMEDIAVIDEOWIDGET_H

#include "platform/player/mediafactory.h"

#include <QPointer>

namespace QtAV {

class WidgetRenderer;

// A WidgetRenderer handed out as a MediaVideoWidget.
class MultimediaVideoWidget : public MediaVideoWidget
{
public:
    MultimediaVideoWidget();
    ~MultimediaVideoWidget() override;

    QWidget *widget() const override;

private:
    QPointer<WidgetRenderer> m_renderer;
};

} // namespace QtAV

#endif // MULTIMEDIAVIDEOWIDGET_H
