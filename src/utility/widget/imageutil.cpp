/*
 * Loads pictures with a pixel limit checked before decoding and fits them to a widget by cover
 * cropping: scaled until both sides cover the target, then the centre cut out. The crop is saved
 * beside the source as a PNG named after the target size and set as the widget's background or
 * border image through a style sheet; later calls for the same file and size reuse that file.
 * setBackgroundImage does all this on the calling thread, while readCoverCropAsync and
 * setBackgroundImageAsync decode on the pictures BackgroundQueue and answer through a callback.
 */
#include "utility/widget/imageutil.h"

#include "utility/backgroundqueue.h"
#include "utility/privatefiles.h"
#include "utility/widget/stylesheetutil.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QSaveFile>
#include <QWidget>

namespace {

// Calls call on context's thread from the event loop, unless context is gone.
void postTo(QObject *context, std::function<void()> call)
{
    // A null context drops the call, so no callback posted through here fires.
    if (context)
        QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}

} // namespace

bool ImageUtil::readImage(const QString &path, QImage *out, qint64 maxPixels)
{
    *out = QImage();
    // out was cleared first, so each failure below leaves it null.
    QImageReader reader(path);
    // The header announces the size; nothing is decoded before it is checked.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        qWarning("readImage: no picture size in:%s", qUtf8Printable(path));
        return false;
    }
    // The product is taken in 64 bits: 50000 x 50000 is 2.5 billion, past an int, and is still
    // compared correctly.
    if (qint64(size.width()) * size.height() > maxPixels) {
        qCritical("readImage refused: %dx%d pixels is more than %lld:%s", size.width(), size.height(),
                  maxPixels, qUtf8Printable(path));
        return false;
    }
    // A decoding error clears out again, so a partly read image never reaches the caller.
    if (!reader.read(out)) {
        qWarning("readImage failed:%s, %s", qUtf8Printable(path), qUtf8Printable(reader.errorString()));
        *out = QImage();
        return false;
    }
    return true;
}

QImage ImageUtil::readCoverCrop(const QString &path, int width, int height, qint64 maxPixels)
{
    // A zero or negative target gives a null image without opening the file.
    if (width <= 0 || height <= 0)
        return QImage();
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        qWarning("readCoverCrop: no picture size in:%s", qUtf8Printable(path));
        return QImage();
    }
    if (qint64(size.width()) * size.height() > maxPixels) {
        qCritical("readCoverCrop refused: %dx%d pixels is more than %lld:%s", size.width(), size.height(), maxPixels,
                  qUtf8Printable(path));
        return QImage();
    }
    // Only shrunk while decoding: a small picture is enlarged below.
    const QSize cover = size.scaled(width, height, Qt::KeepAspectRatioByExpanding);
    // Example: a 4000x3000 picture for a 200x100 target covers at 200x150, so the decoder scales
    // it down; a 100x50 picture for 200x200 covers at 400x200, wider than the source, and is
    // decoded at full size.
    if (cover.width() < size.width())
        reader.setScaledSize(cover);
    QImage image;
    if (!reader.read(&image)) {
        qWarning("readCoverCrop failed:%s, %s", qUtf8Printable(path), qUtf8Printable(reader.errorString()));
        return QImage();
    }
    // Here the small picture is enlarged to cover both sides, 100x50 to 400x200 for a 200x200
    // target.
    if (image.width() < width || image.height() < height)
        image = image.scaled(width, height, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // With 200x150 decoded for 200x100, the rectangle starts at (0, 25).
    const QRect rect((image.width() - width) / 2, (image.height() - height) / 2, width, height);
    QImage cropped = image.copy(rect.intersected(image.rect()));
    if (cropped.size() != QSize(width, height))
        cropped = cropped.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return cropped;
}

void ImageUtil::readCoverCropAsync(const QString &path, int width, int height, QObject *context,
                                   std::function<void(const QImage &)> done)
{
    // readCoverCrop is given the pictures queue with its default pixel limit; done receives its
    // image, null on any failure, unless done is empty.
    BackgroundQueue::pictures()->run<QImage>([path, width, height] { return readCoverCrop(path, width, height); },
                                             context, [done](const QImage &image) {
                                                 if (done)
                                                     done(image);
                                             });
}

void ImageUtil::setBackgroundImageAsync(QWidget *widget, const QString &styleSheetSectionName,
                                        const QString &imageFilePath, bool asBackgroundImage, QObject *context,
                                        std::function<void(bool shown)> done)
{
    const QPointer<QObject> alive(context);
    const QPointer<QWidget> target(widget);
    // On the GUI thread, with the crop written (or an empty path).
    auto show = [alive, target, styleSheetSectionName, asBackgroundImage, done](const QString &croppedPath) {
        // A destroyed context silences the result: done is not called at all.
        if (!alive)
            return;
        bool shown = false;
        // A widget destroyed meanwhile still gets done(false), like a failed crop.
        if (!croppedPath.isEmpty() && target) {
            const QString style = asBackgroundImage ? QStringLiteral("background-image: url(%1);").arg(croppedPath)
                                                    : QStringLiteral("border-image: url(%1);").arg(croppedPath);
            StyleSheetUtil().changeStyle(target, styleSheetSectionName, style);
            shown = true;
        }
        if (done)
            done(shown);
    };
    // Even a refusal answers through the event loop, so done is never called before this function
    // returns.
    if (!widget || styleSheetSectionName.isEmpty()) {
        qCritical("setBackgroundImageAsync refused: no widget or section:%s", qUtf8Printable(imageFilePath));
        postTo(context, [show] { show(QString()); });
        return;
    }
    const int width = widget->width();
    const int height = widget->height();
    // The cache file is keyed by the widget's size now; after a resize another file is made.
    const QString croppedPath = croppedImageFilePath(imageFilePath, width, height);
    // The crop made before is all that is shown: nothing to decode.
    if (QFileInfo::exists(croppedPath)) {
        qInfo("cropped image file exists:%s", qUtf8Printable(croppedPath));
        postTo(context, [show, croppedPath] { show(croppedPath); });
        return;
    }
    BackgroundQueue::pictures()->run<QString>(
        [imageFilePath, width, height, croppedPath] {
            const QImage cropped = readCoverCrop(imageFilePath, width, height);
            // A null crop, from a missing or too large picture or a zero-sized widget, shows
            // nothing and reports false.
            if (cropped.isNull())
                return QString();
            // Written aside and renamed at the end, so a failed save never
            // leaves a partial file that later calls would take as the cache.
            QSaveFile file(croppedPath);
            if (!file.open(QIODevice::WriteOnly) || !cropped.save(&file, "PNG") || !file.commit()) {
                qCritical("save cropped picture failed:%s", qUtf8Printable(croppedPath));
                return QString();
            }
            PrivateFiles::narrowFile(croppedPath);
            return croppedPath;
        },
        context, show);
}

QPixmap ImageUtil::centerCrop(const QPixmap &source, int width, int height)
{
    qInfo("centerCrop, dest width:%d, dest height:%d", width, height);
    if (width <= 0 || height <= 0) {
        qCritical("centerCrop refused, size must be positive:%dx%d", width, height);
        return QPixmap();
    }
    if (source.isNull()) {
        qCritical("centerCrop refused, empty source");
        return QPixmap();
    }

    // Example: a 400x300 source for a 100x100 target scales to 133x100.
    const QPixmap scaled = source.scaled(width, height, Qt::KeepAspectRatioByExpanding, Qt::FastTransformation);
    const int sw = scaled.width();
    const int sh = scaled.height();
    qInfo("scaled, width:%d, height:%d", sw, sh);

    // The scaled picture covers the target on both axes, so the target-sized
    // rectangle around its centre lies inside it.
    const QRect rect((sw - width) / 2, (sh - height) / 2, width, height);
    // For 133x100 the rectangle is (16, 0, 100, 100); intersecting keeps the copied area inside
    // the picture.
    QPixmap cropped = scaled.copy(rect.intersected(scaled.rect()));
    if (cropped.size() != QSize(width, height)) {
        // The transformation may round a side one pixel short.
        cropped = cropped.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    return cropped;
}

QString ImageUtil::croppedImageFilePath(const QString &imageFilePath, int width, int height)
{
    qInfo("croppedImageFilePath imageFilePath:%s, crop_width:%d, crop_height:%d",
          imageFilePath.toUtf8().constData(), width, height);
    // For /pics/a.png at 320x180 this gives /pics/a.png.320_180, so each target size has a file of
    // its own beside the source.
    return imageFilePath + QStringLiteral(".%1_%2").arg(width).arg(height);
}

bool ImageUtil::setBackgroundImage(QWidget *widget, const QString &styleSheetSectionName,
                                   const QString &imageFilePath, bool asBackgroundImage)
{
    qInfo("styleSheetSectionName:%s, imageFilePath:%s",
          styleSheetSectionName.toUtf8().constData(), imageFilePath.toUtf8().constData());
    if (!widget) {
        qCritical("label is null");
        return false;
    }
    if (styleSheetSectionName.isEmpty()) {
        qCritical("styleSheetSectionName is empty");
        return false;
    }

    QImage image;
    // The whole picture is decoded and cropped before the cache is looked at; an existing crop
    // only spares the write.
    if (!readImage(imageFilePath, &image)) {
        qCritical("load imageFilePath:%s failed", imageFilePath.toUtf8().constData());
        return false;
    }
    const QPixmap source = QPixmap::fromImage(image);

    const int width = widget->width();
    const int height = widget->height();
    const QPixmap cropped = centerCrop(source, width, height);
    if (cropped.isNull())
        return false;
    const QString croppedPath = croppedImageFilePath(imageFilePath, width, height);
    qInfo("cropped image file path:%s", croppedPath.toUtf8().constData());

    if (!QFileInfo::exists(croppedPath)) {
        qInfo("file not exits");
        // Written aside and renamed at the end, so a failed save never
        // leaves a partial file that later calls would take as the cache.
        QSaveFile file(croppedPath);
        if (!file.open(QIODevice::WriteOnly)) {
            qCritical("file open failed");
            return false;
        }
        if (!cropped.save(&file, "PNG") || !file.commit()) {
            qCritical("save filePath failed");
            return false;
        }
        PrivateFiles::narrowFile(croppedPath);
    } else {
        qInfo("file exists");
    }

    const QString style = asBackgroundImage
        ? QStringLiteral("background-image: url(%1);").arg(croppedPath)
        : QStringLiteral("border-image: url(%1);").arg(croppedPath);
    StyleSheetUtil().changeStyle(widget, styleSheetSectionName, style);
    return true;
}
