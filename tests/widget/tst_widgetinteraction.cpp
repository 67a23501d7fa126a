// The whiteboard tool bars of both roles: their wiring to the class page
// and its board, the checked and enabled states the board and the
// classroom set, the colour button's image and the teacher's function
// buttons.

#include "testmain.h"
#include "utility/globalconstants.h"
#include "widget/classwidget.h"
#include "widget/student/widgetinteractionstudent.h"
#include "widget/teacher/widgetinteractionteacher.h"
#include "widget/widgetwhiteboard.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Looks a button up by its object name among all of the bar's descendants, since findChild
// searches recursively by default. The assert stops a debug run at once when a name is wrong.
QPushButton *button(QWidget &bar, const char *name)
{
    auto *found = bar.findChild<QPushButton *>(QString::fromLatin1(name));
    Q_ASSERT(found);
    return found;
}

// A class page with a board, counting its colour and chat clicks.
class Page : public ClassWidget
{
public:
    Page()
        : board(new WidgetWhiteBoard(this))
    {
    }
    // The tests read the tool states on this board after clicking the bar, so the bar's clicks
    // have to land on this board.
    WidgetWhiteBoard *getWhiteBoard() const override { return board; }
    // Counts the click instead of opening anything, so one click through the bar shows as
    // colorClicks going from 0 to 1.
    void on_btnColor_clicked() override { ++colorClicks; }
    void on_btnChat_clicked() override { ++chatClicks; }

    // Created with the page as its parent, so Qt deletes it with the page and the pointer stays
    // valid for as long as the page lives.
    WidgetWhiteBoard *board;
    int colorClicks = 0;
    int chatClicks = 0;
};

} // namespace

// Counts the style changes a widget is told of.
class StyleChangeCounter : public QObject
{
public:
    // The count lives with the caller, so the test reads it between loops without reaching into
    // the filter.
    explicit StyleChangeCounter(int *count)
        : m_count(count)
    {
    }

protected:
    // The comparison converts to 0 or 1, so only StyleChange events add to the count.
    bool eventFilter(QObject *, QEvent *event) override
    {
        *m_count += event->type() == QEvent::StyleChange;
        // Returning false lets every event through, so the watched button behaves as it would
        // unwatched.
        return false;
    }

private:
    int *m_count;
};

class TestWidgetInteraction : public QObject
{
    Q_OBJECT

private slots:
    void studentButtonsReachBoardAndPage();
    void teacherButtonsReachBoardAndPage();
    void studentStates();
    void teacherStates();
    void colourButtonImage_data();
    void colourButtonImage();
    void colourIndexOutOfRangeIsIgnored();
    void chatNewMessageLook();
    void functionButtons();
    void withoutAClassPageNothingIsWired();
};

void TestWidgetInteraction::studentButtonsReachBoardAndPage()
{
    Page page;
    // With the page as its parent, the bar's pen click reaches page.board, and its colour and chat
    // clicks reach the page's overridden slots.
    WidgetInteractionStudent bar(&page);
    button(bar, "btnPen")->click();
    QVERIFY(page.board->isPenOn());
    button(bar, "btnColor")->click();
    button(bar, "btnChat")->click();
    QCOMPARE(page.colorClicks, 1);
    QCOMPARE(page.chatClicks, 1);
    // The board's pen state comes back to the bar through the base's slots.
    connect(page.board, &WidgetWhiteBoard::signal_setClickedPenBtn, &bar, &WidgetInteraction::slot_setClickedPenBtn);
    // The connection above has to exist before this call: the board's signal is what unchecks
    // btnPen here.
    page.board->setPenEnabled(false);
    QVERIFY(!button(bar, "btnPen")->isChecked());
}

void TestWidgetInteraction::teacherButtonsReachBoardAndPage()
{
    Page page;
    WidgetInteractionTeacher bar(&page);
    button(bar, "btnText")->click();
    QVERIFY(page.board->isTextOn());
    button(bar, "btnPen")->click();
    QVERIFY(page.board->isPenOn());
    // A fresh teacher bar starts with the desktop button hidden.
    QVERIFY(button(bar, "btnTeachingDesktop")->isHidden());
    // The spies are made before the clicks so that they record each emission; the first argument
    // of each is the clicked button, compared with the named one.
    QSignalSpy plan(&bar, &WidgetInteractionTeacher::signal_plan_btn_clicked);
    QSignalSpy video(&bar, &WidgetInteractionTeacher::signal_video_btn_clicked);
    QSignalSpy audio(&bar, &WidgetInteractionTeacher::signal_audio_btn_clicked);
    button(bar, "btnTeachingPlan")->click();
    button(bar, "btnTeachingVideo")->click();
    button(bar, "btnTeachingAudio")->click();
    QCOMPARE(plan.size(), 1);
    QCOMPARE(plan.first().at(0).value<QPushButton *>(), button(bar, "btnTeachingPlan"));
    QCOMPARE(video.first().at(0).value<QPushButton *>(), button(bar, "btnTeachingVideo"));
    QCOMPARE(audio.first().at(0).value<QPushButton *>(), button(bar, "btnTeachingAudio"));
}

void TestWidgetInteraction::studentStates()
{
    WidgetInteractionStudent bar;
    // The calls go through the base pointer, so the shared WidgetInteraction slots are exercised
    // on the student bar.
    WidgetInteraction *base = &bar;
    base->slot_setClickedPenBtn(true);
    QVERIFY(button(bar, "btnPen")->isChecked());
    base->slot_setClickedChatBnt(true);
    QVERIFY(button(bar, "btnChat")->isChecked());
    // No text tool on the student bar: no effect, no failure.
    base->slot_setClickedTextBtn(true);
    base->slot_setEnableTextBtn(false);
    base->slot_setEnablePenBtn(false);
    QVERIFY(!button(bar, "btnPen")->isEnabled());
    // The disabled look is a style sheet naming icon_pen_disabled.png; enabling the button again
    // must drop that name.
    QVERIFY(button(bar, "btnPen")->styleSheet().contains("icon_pen_disabled.png"));
    base->slot_setEnablePenBtn(true);
    QVERIFY(button(bar, "btnPen")->isEnabled());
    QVERIFY(!button(bar, "btnPen")->styleSheet().contains("icon_pen_disabled.png"));
    // Only the drawing tools are turned off: pen, erase and colour become disabled while chat
    // stays enabled.
    bar.disableDrawButtons();
    QVERIFY(!button(bar, "btnPen")->isEnabled());
    QVERIFY(!button(bar, "btnErase")->isEnabled());
    QVERIFY(!button(bar, "btnColor")->isEnabled());
    QVERIFY(button(bar, "btnChat")->isEnabled());
}

void TestWidgetInteraction::teacherStates()
{
    WidgetInteractionTeacher bar;
    WidgetInteraction *base = &bar;
    base->slot_setClickedTextBtn(true);
    QVERIFY(button(bar, "btnText")->isChecked());
    base->slot_setEnableTextBtn(false);
    QVERIFY(!button(bar, "btnText")->isEnabled());
    base->slot_setEnablePenBtn(false);
    QVERIFY(!button(bar, "btnPen")->isEnabled());
    // Disabling the pen button leaves its rich-text tooltip unchanged.
    QCOMPARE(button(bar, "btnPen")->toolTip(), QString("<html><head/><body><p>Pen</p></body></html>"));
}

void TestWidgetInteraction::colourButtonImage_data()
{
    QTest::addColumn<int>("index");
    // Covers the first index, a middle one and 11, the highest index used here; 12 is rejected in
    // colourIndexOutOfRangeIsIgnored.
    for (int i : { 0, 5, 11 })
        QTest::addRow("%d", i) << i;
}

void TestWidgetInteraction::colourButtonImage()
{
    QFETCH(int, index);
    WidgetInteractionStudent student;
    WidgetInteractionTeacher teacher;
    // The same index selects different images: the student bar uses g_penButtonImages in a plain
    // border-image, while the teacher bar uses g_penSecondButtonImages with "0 0 0 0 repeat".
    student.slot_setColorBtnImg(index);
    teacher.slot_setColorBtnImg(index);
    QCOMPARE(button(student, "btnColor")->styleSheet(),
             "border-image: url(:/image/class/" + g_penButtonImages.at(index) + ")");
    QCOMPARE(button(teacher, "btnColor")->styleSheet(),
             "border-image: url(:/image/class/" + g_penSecondButtonImages.at(index) + ") 0 0 0 0 repeat");
    // Every image the bars name is compiled in.
    QVERIFY(!QPixmap(":/image/class/" + g_penButtonImages.at(index)).isNull());
    QVERIFY(!QPixmap(":/image/class/" + g_penSecondButtonImages.at(index)).isNull());
}

void TestWidgetInteraction::colourIndexOutOfRangeIsIgnored()
{
    WidgetInteractionTeacher bar;
    // Index 3 first sets a known sheet. Then 12 and -1 must each print exactly the warning given
    // to ignoreMessage, which fails the test if it is not received, and must leave the sheet as it
    // was.
    bar.slot_setColorBtnImg(3);
    const QString before = button(bar, "btnColor")->styleSheet();
    QTest::ignoreMessage(QtWarningMsg, "colour index 12 is not a palette colour; the colour button stays as it is");
    bar.slot_setColorBtnImg(12);
    QTest::ignoreMessage(QtWarningMsg, "colour index -1 is not a palette colour; the colour button stays as it is");
    bar.slot_setColorBtnImg(-1);
    QCOMPARE(button(bar, "btnColor")->styleSheet(), before);
}

void TestWidgetInteraction::chatNewMessageLook()
{
    WidgetInteractionStudent bar;
    bar.setChatNewMsgIcon(true);
    const QString sheet = button(bar, "btnChat")->styleSheet();
    QVERIFY(sheet.contains("url(:/image/class/icon_chat_new_msg.png) 0 0 0 0 repeat"));
    QVERIFY(sheet.contains("url(:/image/class/icon_chat_new_msg.png) 0 0 0 46 repeat"));
    QVERIFY(sheet.contains("url(:/image/class/icon_chat_new_msg.png) 0 0 0 92 repeat"));
    // The checked look stays the selected image.
    QVERIFY(sheet.contains("icon_chat_selected.png"));
    bar.setChatNewMsgIcon(false);
    QVERIFY(!button(bar, "btnChat")->styleSheet().contains("icon_chat_new_msg.png"));

    // Every received chat message asks for the look: the sheet is set
    // again only when the look changes.
    bar.show();
    int restyled = 0;
    StyleChangeCounter counter(&restyled);
    button(bar, "btnChat")->installEventFilter(&counter);
    for (int i = 0; i < 100; ++i)
        bar.setChatNewMsgIcon(true);
    // Of the first 100 true calls, only the first changes the look. The second 100 must add no
    // StyleChange, and switching back to false must add at least one.
    const int once = restyled;
    QVERIFY(once > 0);
    for (int i = 0; i < 100; ++i)
        bar.setChatNewMsgIcon(true);
    QCOMPARE(restyled, once);
    bar.setChatNewMsgIcon(false);
    QVERIFY(restyled > once);
    QVERIFY(!button(bar, "btnChat")->styleSheet().contains("icon_chat_new_msg.png"));
}

void TestWidgetInteraction::functionButtons()
{
    WidgetInteractionTeacher bar;
    // The button is checked first so that resetFunctionButtons can be seen to clear it.
    button(bar, "btnTeachingVideo")->setChecked(true);
    bar.enableOnlyFunctionButton(button(bar, "btnTeachingVideo"));
    QVERIFY(button(bar, "btnTeachingVideo")->isEnabled());
    QVERIFY(!button(bar, "btnTeachingPlan")->isEnabled());
    QVERIFY(!button(bar, "btnTeachingAudio")->isEnabled());
    QVERIFY(!button(bar, "btnTeachingDesktop")->isEnabled());
    // The reset both enables all four function buttons and unchecks them, including the video
    // button checked above.
    bar.resetFunctionButtons();
    for (QPushButton *button : { button(bar, "btnTeachingPlan"), button(bar, "btnTeachingVideo"), button(bar, "btnTeachingAudio"),
                                 button(bar, "btnTeachingDesktop") }) {
        QVERIFY(button->isEnabled());
        QVERIFY(!button->isChecked());
    }
}

void TestWidgetInteraction::withoutAClassPageNothingIsWired()
{
    QWidget parent;
    // A plain QWidget parent is not a ClassWidget. The pen button still toggles its checked state,
    // but no board is involved.
    WidgetInteractionStudent bar(&parent);
    button(bar, "btnPen")->click(); // reaches no board, and does not crash
    QVERIFY(button(bar, "btnPen")->isChecked());
}

LESSONRY_TEST_MAIN(TestWidgetInteraction)
#include "tst_widgetinteraction.moc"
