#include "widgetmessageitembase.h"

#include "mgr/http/networkimagereplyholder.h"
#include "widget/chatbubblelabel.h"
#include "utility/downloadutil.h"
#include "utility/widget/imageutil.h"
#include "widget/showchatimage.h"

#include <QDateTime>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTime>
#include <qdrawutil.h>

#include <algorithm>

namespace {

const int kHeadRadius = 15;

// The rounded outline the style sheet clips a head picture to
// ("border-radius" without a border), corner by corner as it builds it.
QPainterPath headOutline(const QRect &area)
{
    const QRectF rect(area);
    const qreal radius = kHeadRadius;
    QPainterPath path;
    path.moveTo(rect.x() + radius, rect.y());
    path.lineTo(rect.right() - radius, rect.y());
    path.arcTo(rect.right() - 2 * radius, rect.y(), 2 * radius, 2 * radius, 90, -90);
    path.lineTo(rect.right(), rect.bottom() - radius);
    path.arcTo(rect.right() - 2 * radius, rect.bottom() - 2 * radius, 2 * radius, 2 * radius, 0, -90);
    path.lineTo(rect.x() + radius, rect.bottom());
    path.arcTo(rect.left(), rect.bottom() - 2 * radius, 2 * radius, 2 * radius, 270, -90);
    path.lineTo(rect.left(), rect.top() + radius);
    path.arcTo(rect.left(), rect.top(), 2 * radius, 2 * radius, 180, -90);
    path.closeSubpath();
    return path;
}

// The default head picture as the style sheet's border image draws it:
// stretched smoothly over the label inside its rounded outline. Drawn so
// once for the labels' size: clipping to the outline costs a paint more
// than the picture.
void paintDefaultHead(QLabel *label)
{
    static QPixmap drawn;
    const qreal ratio = label->devicePixelRatioF();
    if (drawn.isNull() || drawn.devicePixelRatio() != ratio || drawn.size() != label->size() * ratio) {
        static const QPixmap picture(QStringLiteral(":/image/class/\u9ed8\u8ba4\u5934\u50cf.png"));
        QPixmap head(label->size() * ratio);
        head.setDevicePixelRatio(ratio);
        head.fill(Qt::transparent);
        QPainter painter(&head);
        painter.setClipPath(headOutline(label->rect()));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        qDrawBorderPixmap(&painter, label->rect(), QMargins(), picture, picture.rect(), QMargins(),
                          QTileRules(Qt::StretchTile, Qt::StretchTile));
        painter.end();
        drawn = head;
    }
    QPainter(label).drawPixmap(0, 0, drawn);
}

} // namespace

WidgetMessageItemBase::WidgetMessageItemBase(QWidget *parent)
    : QWidget(parent)
{
    for (QWidget *above = parent; above; above = above->parentWidget()) {
        if (above->styleSheet() == bubbleStyleSheet())
            return;
    }
    setStyleSheet(bubbleStyleSheet());
}

const QString &WidgetMessageItemBase::bubbleStyleSheet()
{
    // A text's label is marked (setTextMessage) before it is polished: a
    // picture's label shows the picture alone. The default head picture is
    // painted by the bubble (setHeadLabel): as a border image here it would
    // be looked up as a file again for every bubble, time zone included.
    static const QString sheet = QStringLiteral(
        "WidgetMessageItemLeft, WidgetMessageItemRight { background-color: rgb(242, 245, 248); }\n"
        "QLabel#labelHead { border-radius: 15px; }\n"
        "WidgetMessageItemLeft QLabel#labelName, WidgetMessageItemLeft QLabel#labelTime"
        " { color: #484848; font-size: 12px; }\n"
        "WidgetMessageItemRight QLabel#labelName, WidgetMessageItemRight QLabel#labelTime"
        " { color: #ff8278; font-size: 12px; }\n"
        "WidgetMessageItemLeft QLabel#labelMessage[bubbleText=\"true\"] { background-color: #ffffff; color: #000000;"
        " font-size: 14px; font-family: \"\u5fae\u8f6f\u96c5\u9ed1\"; border: 1px solid #eceff2; border-radius: 8px;"
        " padding: 6px; }\n"
        "WidgetMessageItemRight QLabel#labelMessage[bubbleText=\"true\"] { background-color: #ff8278; color: #ffffff;"
        " font-size: 14px; font-family: \"\u5fae\u8f6f\u96c5\u9ed1\"; border-radius: 8px; padding: 6px; }\n");
    return sheet;
}

WidgetMessageItemBase::~WidgetMessageItemBase() = default;

QString WidgetMessageItemBase::shownText(const QString &text, int maxChars)
{
    if (text.size() <= maxChars)
        return text;
    int cut = maxChars;
    // Never split a surrogate pair.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

void WidgetMessageItemBase::setHeadLabel(QLabel *label)
{
    m_headLabel = label;
    label->installEventFilter(this);
}

void WidgetMessageItemBase::setHead(QString url, QLabel *label)
{
    // Without an address the default head picture stays.
    if (url.isEmpty())
        return;
    DownloadUtil::downloadImage(this, url, label, QStringLiteral("QLabel"), false, QString(), QString());
    qInfo("setHead:%s", qUtf8Printable(url));
}

void WidgetMessageItemBase::setTextMessage(QString text, ChatBubbleLabel *label, int nameHeight)
{
    const QString shown = shownText(text, kMaxShownTextChars);
    // Measured in the font the label shows (its style sheet's), not the
    // default one it has before it is polished: the text would be cut.
    label->setProperty("bubbleText", true);
    label->ensurePolished();
    label->setTextFormat(Qt::PlainText);
    const int maxWidth = std::max(label->minimumWidth(), label->maximumWidth());
    // Shaping thousands of characters on one line only to find them wider
    // than the bubble would cost the GUI thread more than the rest of the
    // bubble: a text whose beginning already fills it is not measured on.
    const QFontMetrics metrics = label->fontMetrics();
    const auto measure = [&metrics](const QString &part) { return int(metrics.horizontalAdvance(part) * 1.5 + 5); };
    int measured = measure(shown.left(kMeasuredLeadChars));
    if (measured < maxWidth && shown.size() > kMeasuredLeadChars)
        measured = measure(shown);
    const int width = std::clamp(measured, label->minimumWidth(), maxWidth);
    // The text wraps inside the width it was given.
    const int height = label->setWrappedText(shown, width);
    setFixedHeight(nameHeight + height + 33);
}

void WidgetMessageItemBase::setChatImage(QString source, QLabel *label)
{
    if (source.isEmpty())
        return;
    m_pictureLabel = label;
    m_pictureSource = source;
    label->installEventFilter(this);
    label->setFixedSize(kPictureWidth, kPictureHeight);
    setFixedHeight(kPictureBubbleHeight);

    if (!DownloadUtil::isWebAddress(source)) {
        // The user's own picture: decoded from its file off the GUI thread
        // at the size shown, never copied or written beside it; the default
        // picture stands in meanwhile.
        label->setPixmap(QPixmap(QStringLiteral(":/image/class/defaultImage.png")));
        const QPointer<QLabel> target(label);
        ImageUtil::readCoverCropAsync(source, kPictureWidth, kPictureHeight, this, [target, source](const QImage &image) {
            if (image.isNull())
                qWarning("setChatImage: own picture not shown:%s", qUtf8Printable(source));
            else if (target)
                target->setPixmap(QPixmap::fromImage(image));
        });
        return;
    }
    m_imageReply = DownloadUtil::downloadImage(this, source, label, QStringLiteral("QLabel"), true, QString(), QString());
    if (!m_imageReply)
        return;
    connect(m_imageReply, &NetworkImageReplyHolder::signal_onStart, this,
            &WidgetMessageItemBase::slot_onStart_getChatPicFilePath);
    connect(m_imageReply, &NetworkImageReplyHolder::signal_onFinish, this,
            &WidgetMessageItemBase::slot_onFinish_getChatPicFilePath);
    connect(m_imageReply, &NetworkImageReplyHolder::signal_onSuccess, this,
            &WidgetMessageItemBase::slot_onSuccess_getChatPicFilePath);
    connect(m_imageReply, &NetworkImageReplyHolder::signal_onFailure, this,
            &WidgetMessageItemBase::slot_onFailure_getChatPicFilePath);
}

void WidgetMessageItemBase::setTime(QLabel *label)
{
    // A flood shows many bubbles a minute, and each reading of the local
    // time looks the time zone up again (a file system call): it is read
    // when the minute changes. Offsets from UTC change on whole minutes.
    static qint64 shownMinute = -1;
    static QString shown;
    const qint64 minute = QDateTime::currentMSecsSinceEpoch() / 60000;
    if (minute != shownMinute) {
        shownMinute = minute;
        shown = QTime::currentTime().toString(QStringLiteral("HH:mm"));
    }
    label->setText(shown);
}

void WidgetMessageItemBase::setName(QString name, QLabel *label)
{
    label->setText(shownText(name, kMaxNameChars));
}

void WidgetMessageItemBase::slot_onStart_getChatPicFilePath() {}

void WidgetMessageItemBase::slot_onFinish_getChatPicFilePath() {}

void WidgetMessageItemBase::slot_onFailure_getChatPicFilePath(int errorCode)
{
    // The default picture stays.
    qWarning("chat picture download failed:%d, %s", errorCode, qUtf8Printable(m_pictureSource));
}

void WidgetMessageItemBase::slot_onSuccess_getChatPicFilePath(QString filePath)
{
    qInfo("slot_onSuccess_getChatPicFilePath filePath:%s", qUtf8Printable(filePath));
    if (!m_pictureLabel)
        return;
    // The download put the picture into the label's background unless it
    // was refused (no picture, or too many pixels): then the default stays.
    const QString shown = ImageUtil::croppedImageFilePath(filePath, m_pictureLabel->width(), m_pictureLabel->height());
    if (!m_pictureLabel->styleSheet().contains(shown)) {
        qWarning("chat picture not shown, default kept:%s", qUtf8Printable(filePath));
        return;
    }
    m_pictureLabel->setPixmap(QPixmap());
    m_pictureSource = filePath;
}

bool WidgetMessageItemBase::eventFilter(QObject *watched, QEvent *event)
{
    // Under the label's own painting; a downloaded picture is set as the
    // label's own style sheet and drawn by it instead.
    if (watched == m_headLabel && event->type() == QEvent::Paint && m_headLabel->styleSheet().isEmpty())
        paintDefaultHead(m_headLabel);
    if (watched == m_pictureLabel && event->type() == QEvent::MouseButtonDblClick) {
        qInfo("showBigImage:%s", qUtf8Printable(m_pictureSource));
        if (!m_pictureSource.isEmpty()) {
            ShowChatImage::instance()->showChatImage(m_pictureSource);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
