#ifndef STRIPEDPICTURES_H
#define STRIPEDPICTURES_H

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QStringList>

// count pictures of width x height pixels in folder, in small PNGs:
// stripes of a colour of their own, so no two are the same file. Empty
// when one could not be written.
inline QStringList writeStripedPictures(const QString &folder, int count, int width, int height)
{
    QStringList paths;
    QImage picture(width, height, QImage::Format_RGB32);
    for (int i = 0; i < count; ++i) {
        picture.fill(QColor::fromHsv(i * 17 % 360, 60, 240));
        QPainter painter(&picture);
        for (int stripe = 0; stripe < 10; ++stripe)
            painter.fillRect(stripe * (width / 10) + i, 0, width / 25, height,
                             QColor::fromHsv((i * 17 + stripe * 36) % 360, 200, 200));
        painter.end();
        const QString path = QDir(folder).filePath(QStringLiteral("picture-%1.png").arg(i));
        if (!picture.save(path, "PNG"))
            return {};
        paths << path;
    }
    return paths;
}

#endif // STRIPEDPICTURES_H
