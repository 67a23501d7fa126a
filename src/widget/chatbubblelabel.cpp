#include "chatbubblelabel.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// A text with none of these is a single paragraph that a document lays
// out as a QTextLayout of its own does: the document starts a paragraph at
// each line break and places tabs by its own stops.
bool isOneParagraph(const QString &text)
{
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        switch (c.unicode()) {
        case u'\n':
        case u'\r':
        case u'\t':
        case QChar::ParagraphSeparator:
        case 0xfdd0: // a frame's beginning and end in a document
        case 0xfdd1:
            return true;
        default:
            return false;
        }
    });
}

} // namespace

ChatBubbleLabel::ChatBubbleLabel(QWidget *parent)
    : QLabel(parent)
{
}

ChatBubbleLabel::~ChatBubbleLabel() = default;

int ChatBubbleLabel::setWrappedText(const QString &text, int width)
{
    m_textSize = QSize();
    m_layout.reset();
    m_document.reset();
    if (textInteractionFlags() != Qt::NoTextInteraction) {
        m_interaction = textInteractionFlags();
        const Qt::FocusPolicy focus = focusPolicy();
        setTextInteractionFlags(Qt::NoTextInteraction);
        setFocusPolicy(focus);
    }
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
    const int textWidth = std::max(width - horizontal, 0);
    if (isOneParagraph(text)) {
        m_layout = std::make_unique<QTextLayout>(text, font());
        m_layout->setCacheEnabled(true);
    } else {
        m_document = std::make_unique<QTextDocument>();
        m_document->setUndoRedoEnabled(false);
        m_document->setDefaultFont(font());
        m_document->setDocumentMargin(0);
        QTextOption option = m_document->defaultTextOption();
        option.setAlignment(alignment());
        option.setWrapMode(QTextOption::WordWrap);
        m_document->setDefaultTextOption(option);
        m_document->setTextWidth(textWidth);
        m_document->setPlainText(text);
    }
    const int textHeight = int(std::ceil(layOut(textWidth))) + vertical;
    const int height = std::max(textHeight, fontMetrics().height());
    m_textSize = QSize(width, height);
    setMinimumSize(m_textSize);
    resize(m_textSize);
    updateGeometry();
    return height;
}

qreal ChatBubbleLabel::layOut(int width)
{
    m_layoutWidth = width;
    if (m_document) {
        if (m_document->textWidth() != width)
            m_document->setTextWidth(width);
        m_layoutHeight = m_document->documentLayout()->documentSize().height();
        return m_layoutHeight;
    }
    // As the label's document lays out a paragraph: in the direction of
    // its first strong character, aligned to match; each line a rounded
    // line height (its leading counted even when negative) under the one
    // before, the paragraph ending with the last line's full height.
    const Qt::LayoutDirection direction = text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(QStyle::visualAlignment(direction, alignment()));
    option.setWrapMode(QTextOption::WordWrap);
    m_layout->setTextOption(option);
    m_layout->beginLayout();
    qreal top = 0;
    m_layoutHeight = 0;
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(0, top));
        m_layoutHeight = top + line.height();
        top += std::ceil(line.ascent() + line.descent() + line.leading());
    }
    m_layout->endLayout();
    return m_layoutHeight;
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
    if (!laidOut())
        return;
    m_layout.reset();
    m_document.reset();
    if (m_interaction != Qt::NoTextInteraction) {
        const Qt::FocusPolicy focus = focusPolicy();
        setTextInteractionFlags(m_interaction);
        setFocusPolicy(focus);
        m_interaction = Qt::NoTextInteraction;
    }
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
    if (!laidOut()) {
        QLabel::paintEvent(event);
        return;
    }
    // As the label paints its text: its frame, then the text in its
    // foreground colour, centred or bottom-aligned as asked, clipped to
    // the area.
    QFrame::paintEvent(event);
    const QRect area = textArea();
    if (m_layoutWidth != area.width())
        layOut(area.width());
    const qreal textHeight = m_layoutHeight;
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
    if (m_document) {
        m_document->documentLayout()->draw(&painter, context);
        return;
    }
    // In the pen the document paints a paragraph with.
    painter.setPen(context.palette.color(QPalette::Text));
    m_layout->draw(&painter, QPointF(0, 0));
}
