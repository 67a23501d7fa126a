#ifndef AWARDTILELAYOUT_H
#define AWARDTILELAYOUT_H

#include "widget/modelwidgetvideo.h"
#include "widget/prizemodelanimation.h"
#include "widget/widgetvideoitem.h"

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QString>

// Where the award pages' pictures and texts are drawn, in the prize area's
// coordinates, to tell whether a prize covers a tile's text.
namespace AwardTileLayout {

// The pixels of a label's picture that are not transparent.
inline QRect drawnRect(const QLabel *label, const QWidget *area)
{
    const QImage picture = label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
    QRect drawn;
    for (int y = 0; y < picture.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (qAlpha(line[x]) != 0)
                drawn |= QRect(x, y, 1, 1);
        }
    }
    if (drawn.isEmpty())
        return drawn;
    return drawn.translated(label->mapTo(area, QPoint(0, 0)));
}

// The prize and its stars or ribbon, as drawn.
inline QList<QRect> prizeRects(const PrizeModelAnimation *layer, const QWidget *area)
{
    QList<QRect> rects;
    if (layer->prizeLabel())
        rects << drawnRect(layer->prizeLabel(), area);
    for (const QLabel *decoration : layer->decorations())
        rects << drawnRect(decoration, area);
    return rects;
}

// The text of the caption over the tile's video ("not coming yet...").
inline QRect captionRect(const ModelWidgetVideo *tile, const QWidget *area)
{
    const auto *caption = tile->findChild<QLabel *>(QStringLiteral("labelAlertMsg"));
    if (!caption || caption->text().isEmpty())
        return QRect();
    const QRect text = caption->fontMetrics().boundingRect(caption->contentsRect(),
                                                           int(caption->alignment()) | Qt::TextWordWrap, caption->text());
    return text.translated(caption->mapTo(area, QPoint(0, 0)));
}

// The bar under the video with the name and the praise count.
inline QRect nameBarRect(const ModelWidgetVideo *tile, const QWidget *area)
{
    const auto *bar = tile->findChild<QWidget *>(QStringLiteral("widget_data"));
    return QRect(bar->mapTo(area, QPoint(0, 0)), bar->size());
}

} // namespace AwardTileLayout

#endif // AWARDTILELAYOUT_H
