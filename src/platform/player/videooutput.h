#ifndef VIDEOOUTPUT_H
#define VIDEOOUTPUT_H

#include <QObject>
#include <QString>

#include <memory>

class QWidget;

namespace QtAV {

class MediaVideoWidget;

// Where a player shows its picture. The renderer "Widget" makes a widget
// to put into a layout (made by the media library, none without it); any
// other renderer name makes none. Without a widget (widget() is null) the
// players tell the user.
class VideoOutput : public QObject
{
    Q_OBJECT

public:
    explicit VideoOutput(const QString &rendererId, QObject *parent = nullptr);
    ~VideoOutput() override;

    // Owned by the layout it is put into (or by this object until then).
    QWidget *widget() const;
    QString rendererId() const { return m_rendererId; }

private:
    QString m_rendererId;
    std::unique_ptr<MediaVideoWidget> m_widget;
};

} // namespace QtAV

#endif // VIDEOOUTPUT_H
