#include "chatbubblelabel.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QStyleOption>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

ChatBubbleLabel::ChatBubbleLabel(QWidget *parent)
    : QLabel(parent)
{
}

ChatBubbleLabel::~ChatBubbleLabel() = default;

int ChatBubbleLabel::setWrappedText(const QString &text, int width)
{
    m_textSize = QSize();
    m_document.reset();
    setText(text);
    // The label's own measure, from one layout of the text: the same
    // document settings, less the margins, the indent and the frame.
    const QMargins contents = contentsMargins();
    int horizontal = 2 * margin() + contents.left() + contents.right();
    int vertical = 2 * margin() + contents.top() + contents.bottom();
    int indentation = indent();
    if (indentation < 0 && frameWidth())
        indentation = fontMetrics().horizontalAdvance(QLatin1Char('x')) - margin() * 2;
    if (indentation > 0) {
        if (alignment() & (Qt::AlignLeft | Qt::AlignRight))
            horizontal += indentation;
        if (alignment() & (Qt::AlignTop | Qt::AlignBottom))
            vertical += indentation;
    }
    m_document = std::make_unique<QTextDocument>();
    m_document->setUndoRedoEnabled(false);
    m_document->setDefaultFont(font());
    m_document->setDocumentMargin(0);
    QTextOption option = m_document->defaultTextOption();
    option.setAlignment(alignment());
    option.setWrapMode(QTextOption::WordWrap);
    m_document->setDefaultTextOption(option);
    m_document->setTextWidth(std::max(width - horizontal, 0));
    m_document->setPlainText(text);
    const int textHeight = int(std::ceil(m_document->documentLayout()->documentSize().height())) + vertical;
    const int height = std::max(textHeight, fontMetrics().height());
    m_textSize = QSize(width, height);
    setMinimumSize(m_textSize);
    resize(m_textSize);
    updateGeometry();
    return height;
}

QSize ChatBubbleLabel::sizeHint() const
{
    return m_textSize.isValid() ? m_textSize : QLabel::sizeHint();
}

QSize ChatBubbleLabel::minimumSizeHint() const
{
    return m_textSize.isValid() ? m_textSize : QLabel::minimumSizeHint();
}

bool ChatBubbleLabel::hasHeightForWidth() const
{
    return m_textSize.isValid() ? false : QLabel::hasHeightForWidth();
}

int ChatBubbleLabel::heightForWidth(int width) const
{
    return m_textSize.isValid() ? m_textSize.height() : QLabel::heightForWidth(width);
}

QRect ChatBubbleLabel::textArea() const
{
    QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    int indentation = indent();
    if (indentation < 0 && frameWidth())
        indentation = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin();
    if (indentation > 0) {
        const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
        if (align & Qt::AlignLeft)
            area.setLeft(area.left() + indentation);
        if (align & Qt::AlignRight)
            area.setRight(area.right() - indentation);
        if (align & Qt::AlignTop)
            area.setTop(area.top() + indentation);
        if (align & Qt::AlignBottom)
            area.setBottom(area.bottom() - indentation);
    }
    return area;
}

void ChatBubbleLabel::handOverToLabel()
{
    if (!m_document)
        return;
    m_document.reset();
    // Laid out by the label now, so the press that may follow lands on
    // the text where it is shown.
    QLabel::heightForWidth(width());
    update();
}

bool ChatBubbleLabel::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
    case QEvent::FocusIn:
        handOverToLabel();
        break;
    default:
        break;
    }
    return QLabel::event(event);
}

void ChatBubbleLabel::paintEvent(QPaintEvent *event)
{
    if (!m_document) {
        QLabel::paintEvent(event);
        return;
    }
    // As the label paints its text: its frame, then the text in its
    // foreground colour, centred or bottom-aligned as asked, clipped to
    // the area.
    QFrame::paintEvent(event);
    const QRect area = textArea();
    if (m_document->textWidth() != area.width())
        m_document->setTextWidth(area.width());
    const qreal textHeight = m_document->documentLayout()->documentSize().height();
    qreal top = area.top();
    if (alignment() & Qt::AlignVCenter)
        top += std::max((area.height() - textHeight) / 2, qreal(0));
    else if (alignment() & Qt::AlignBottom)
        top += std::max(area.height() - textHeight, qreal(0));
    QPainter painter(this);
    // On a whole pixel, as the label does: a text of fallback fonts has
    // lines of fractions of a pixel.
    painter.translate(area.left(), std::floor(top));
    painter.setClipRect(QRect(0, 0, area.width(), area.height()));
    QStyleOption option;
    option.initFrom(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = option.palette;
    if (foregroundRole() != QPalette::Text && isEnabled())
        context.palette.setColor(QPalette::Text, context.palette.color(foregroundRole()));
    m_document->documentLayout()->draw(&painter, context);
}
