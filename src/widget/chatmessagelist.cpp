/*
 * Keeps chat bubbles in a column inside one content widget that scrolling moves as a whole. The
 * bubbles sit in page widgets of kPageBubbles each, and m_top and m_bottom bound the live history
 * in content coordinates. Appending places one bubble at m_bottom. Removing deletes the oldest
 * bubble and the full pages emptied at the front, and once the gap above passes m_maxRoomAbove,
 * everything shifts up. Bubbles are made with bubbleParent as their parent and then passed to
 * appendBubble.
 */
#include "chatmessagelist.h"

#include <QResizeEvent>
#include <QScrollBar>

namespace {

// Taking old bubbles away leaves room above the first one; the pages are
// moved up to the top once that room grows past this, well before a
// widget's coordinates run out.
const int kMaxRoomAbove = 1 << 20;

} // namespace

ChatMessageList::ChatMessageList(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_content(new QWidget(viewport()))
    , m_maxRoomAbove(kMaxRoomAbove)
{
    m_content->setObjectName(QStringLiteral("chatMessageContent"));
    m_content->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);
    updateScrollRange();
}

ChatMessageList::~ChatMessageList() = default;

QWidget *ChatMessageList::bubbleAt(int row) const
{
    if (row < 0 || row >= count())
        return nullptr;
    return m_bubbles.at(m_first + row).bubble;
}

void ChatMessageList::setBubbleStyleSheet(const QString &sheet)
{
    m_content->setStyleSheet(sheet);
}

QWidget *ChatMessageList::bubbleParent()
{
    // A new page starts at m_bottom once the last page has had kPageBubbles put into it. Counting
    // taken rather than left means a page is never filled again after removals.
    if (m_pages.isEmpty() || m_pages.last().taken >= kPageBubbles) {
        auto *widget = new QWidget(m_content);
        widget->setAutoFillBackground(false);
        widget->setGeometry(0, m_bottom, m_content->width(), 0);
        widget->show();
        m_pages.append({ widget, m_bottom, 0, 0 });
    }
    return m_pages.last().widget;
}

void ChatMessageList::appendBubble(QWidget *bubble)
{
    QWidget *pageWidget = bubbleParent();
    Page &page = m_pages.last();
    const int height = bubble->height();
    if (bubble->parentWidget() != pageWidget)
        bubble->setParent(pageWidget);
    // A bubble's y is relative to its page. With the page at 1280 and m_bottom at 1400, the bubble
    // goes at 120.
    bubble->setGeometry(0, m_bottom - page.top, m_content->width(), height);
    // The stored page number is absolute (m_pageBase plus the position), so pageOf still finds the
    // page after front pages are dropped.
    m_bubbles.append({ bubble, m_bottom, m_pageBase + m_pages.size() - 1 });
    ++page.taken;
    ++page.left;
    m_bottom += height;
    pageWidget->resize(m_content->width(), m_bottom - page.top);
    m_content->resize(viewport()->width(), m_bottom);
    bubble->show();
    updateScrollRange();
}

void ChatMessageList::removeFirst()
{
    if (m_first >= m_bubbles.size())
        return;
    Row &row = m_bubbles[m_first];
    delete row.bubble;
    row.bubble = nullptr;
    --pageOf(row).left;
    // A full page goes with its last bubble; one still being filled stays.
    while (!m_pages.isEmpty() && m_pages.first().left == 0 && m_pages.first().taken >= kPageBubbles) {
        delete m_pages.first().widget;
        m_pages.removeFirst();
        ++m_pageBase;
    }
    ++m_first;
    // With no bubble left, m_top meets m_bottom and the history height is zero.
    m_top = m_first < m_bubbles.size() ? m_bubbles.at(m_first).top : m_bottom;
    // The rows taken away are forgotten in one go now and then, so taking
    // one away stays cheap.
    if (m_first > m_bubbles.size() / 2) {
        // Runs once more than half the rows are gone. With 10 rows, that happens when m_first
        // reaches 6.
        m_bubbles.remove(0, m_first);
        m_first = 0;
    }
    if (m_top > m_maxRoomAbove)
        moveHistoryToTop();
    updateScrollRange();
}

void ChatMessageList::moveHistoryToTop()
{
    // Bubbles keep their places inside their pages, so only the page widgets move. The visible
    // position stays the same, because placeContent subtracts m_top.
    const int shift = m_top;
    for (int i = m_first; i < m_bubbles.size(); ++i)
        m_bubbles[i].top -= shift;
    for (Page &page : m_pages) {
        page.top -= shift;
        page.widget->move(0, page.top);
    }
    m_top = 0;
    m_bottom -= shift;
    m_content->resize(viewport()->width(), m_bottom);
}

void ChatMessageList::scrollToBottom()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ChatMessageList::updateScrollRange()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, qMax(0, historyHeight() - viewport()->height()));
    placeContent();
}

void ChatMessageList::placeContent()
{
    // The content is offset by m_top plus the scroll value, so scroll value 0 shows the oldest
    // bubble and the gap above is never reachable.
    m_content->move(0, -(m_top + verticalScrollBar()->value()));
}

void ChatMessageList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    const int width = viewport()->width();
    // Only widths follow the viewport. Each bubble keeps the height it had when it was appended.
    if (width != m_content->width()) {
        m_content->resize(width, m_bottom);
        for (const Page &page : qAsConst(m_pages))
            page.widget->resize(width, page.widget->height());
        for (int i = m_first; i < m_bubbles.size(); ++i)
            m_bubbles.at(i).bubble->resize(width, m_bubbles.at(i).bubble->height());
    }
    updateScrollRange();
}

void ChatMessageList::scrollContentsBy(int, int)
{
    placeContent();
}
