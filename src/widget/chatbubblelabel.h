#ifndef CHATBUBBLELABEL_H
#define CHATBUBBLELABEL_H

#include <QLabel>
#include <QSize>

#include <memory>

class QTextDocument;
class QTextLayout;

// A chat bubble's text or picture. A word-wrapped label lays its whole text
// out again for every size hint its bubble's layout asks for (and once
// more to put its width back), and again when it is first painted: for a
// long text that costs the GUI thread far more than the rest of the bubble.
// A text here is laid out once, for the width its bubble gives it; the size
// that came out answers the layout, and the text is painted from that
// layout until the pointer comes over the label. From then on the label
// lays out, paints and selects the text itself, looking the same.
class ChatBubbleLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ChatBubbleLabel(QWidget *parent = nullptr);
    ~ChatBubbleLabel() override;

    // Shows text wrapped within width pixels, at the height it takes there
    // (one line at least), and returns that height.
    int setWrappedText(const QString &text, int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Where the label puts its text: inside the margins, the indent and the
    // frame.
    QRect textArea() const;
    // Lays the text out width pixels wide as the label's document does;
    // returns the height it takes.
    qreal layOut(int width);
    bool laidOut() const { return m_layout || m_document; }
    void handOverToLabel();

    // Invalid until a text is set: a picture is sized as any label.
    QSize m_textSize;
    // The text laid out as the label would, none once the label has it: a
    // text of one paragraph in a layout of its own, any other in a
    // document.
    std::unique_ptr<QTextLayout> m_layout;
    std::unique_ptr<QTextDocument> m_document;
    int m_layoutWidth = -1;
    qreal m_layoutHeight = 0;
    // What the text lets the user do once the label has it: selecting
    // needs a text control of the label's own, another document of the
    // whole text, so the label gets it only then.
    Qt::TextInteractionFlags m_interaction = Qt::NoTextInteraction;
};

#endif // CHATBUBBLELABEL_H
