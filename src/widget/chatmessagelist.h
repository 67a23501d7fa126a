#ifndef CHATMESSAGELIST_H
#define CHATMESSAGELIST_H

#include <QAbstractScrollArea>
#include <QVector>

// The chat panel's bubbles, oldest at the top, each under the one before
// it at its own height. Adding a bubble at the end or taking the oldest
// away places only that bubble, however long the history is: a list view
// lays every row out again for each new one.
class ChatMessageList : public QAbstractScrollArea
{
    Q_OBJECT

public:
    // Bubbles are kept in pages of this many: moving the history up moves
    // its pages, not every bubble.
    static constexpr int kPageBubbles = 64;

    explicit ChatMessageList(QWidget *parent = nullptr);
    ~ChatMessageList() override;

    int count() const { return m_bubbles.size() - m_first; }
    QWidget *bubbleAt(int row) const;

    // The parent to make the next bubble in (its page in the list): a
    // bubble made elsewhere is styled and laid out all over again when it
    // moves into the list.
    QWidget *bubbleParent();
    // The style sheet every bubble in the list is styled by.
    void setBubbleStyleSheet(const QString &sheet);
    // Takes the bubble and puts it under the newest one, at the height it
    // has now.
    void appendBubble(QWidget *bubble);
    // Deletes the oldest bubble.
    void removeFirst();
    void scrollToBottom();

    // How far the oldest bubble may lie below the top of the list's content
    // before the history is moved up; smaller in tests.
    void setMaxRoomAbove(int pixels) { m_maxRoomAbove = pixels; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Row
    {
        QWidget *bubble;
        int top;
        int page;
    };
    struct Page
    {
        QWidget *widget;
        int top;
        // Bubbles put into it, and those of them still there.
        int taken;
        int left;
    };

    int historyHeight() const { return m_bottom - m_top; }
    Page &pageOf(const Row &row) { return m_pages[row.page - m_pageBase]; }
    void updateScrollRange();
    void placeContent();
    void moveHistoryToTop();

    // Holds the pages at fixed places; scrolling moves it as a whole.
    QWidget *m_content;
    QVector<Row> m_bubbles;
    // The first row still shown (rows before it were taken away).
    int m_first = 0;
    // Pages from the oldest still holding a bubble; m_pageBase numbers the
    // first of them.
    QVector<Page> m_pages;
    int m_pageBase = 0;
    // Content coordinates of the oldest bubble's top and the newest's bottom.
    int m_top = 0;
    int m_bottom = 0;
    int m_maxRoomAbove;
};

#endif // CHATMESSAGELIST_H
