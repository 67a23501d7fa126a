// The student's and the teacher's whiteboards: the student follows the
// teacher's drawing but not other students', erasers of both roles, the
// teacher's page buttons turning the page for everybody, and the student's
// self-help tips after a problem report.

#include "actionlogreader.h"
#include "boardtestclass.h"
#include "testmain.h"

#include "utility/actionlog.h"

#include "biz/whiteboard/drawunit.h"
#include "biz/whiteboard/whiteboardmsgutil.h"
#include "mgr/signalqueuemgr.h"
#include "utility/appdirs.h"
#include "utility/userinfo.h"
#include "utility/widget/promptmessagewidget.h"
#include "widget/student/widgethelpdeskstudent.h"
#include "widget/student/widgetwhiteboardstudent.h"
#include "widget/teacher/widgethelpdeskteacher.h"
#include "widget/teacher/widgetwhiteboardteacher.h"
#include "widget/widgethelpremind.h"

#include <QFile>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Builds one stroke on a 1-based page and converts it to the unit data a received draw message
// carries. For example, stroke(3) is stored at page index 2, as the checks below show.
DrawUnitData stroke(int page)
{
    DrawElement element;
    element.page = page;
    element.type = 1;
    element.size = 3;
    element.ptArray = { 0, WhiteboardMsgUtil::packPoint({ 5000, 5000 }) };
    return WhiteboardMsgUtil::toDrawUnitData(WhiteboardMsgUtil::toDrawObjectDetail(element), "10001", "m1");
}

// A text element for a 1-based page, so text(2) lands at page index 1; its rect holds two values,
// which the broken-text check below cuts to one.
WBTextData text(int page)
{
    return WBTextData { "10001", page, 0, { 0, WhiteboardMsgUtil::packPoint({ 3000, 1000 }) }, "DejaVu Sans", 400, "hi" };
}

// Opens a board of either role on the courseware with prerendering off and a fixed size. It
// returns nullptr when the PDF fails to open, so the caller's QVERIFY stops the test before any
// call on a null board.
template<typename Board>
std::unique_ptr<Board> openBoard(UserList &roster)
{
    auto board = std::make_unique<Board>();
    board->setPrerenderEnabled(false);
    board->setClassInfo(&roster, "10001");
    board->resize(1190, 840);
    board->show();
    if (!board->openPdf(kCourseware))
        return nullptr;
    return board;
}

// Counts the sent messages of one type by their action-log name, which is the type prefixed with
// im_send_.
int sentCount(const ActionLogReader &log, const QString &type)
{
    return log.named(QStringLiteral("im_send_") + type).size();
}

} // namespace

class TestWhiteboardRoles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void studentFollowsTheTeachersDrawing();
    void studentErasesOnlyItsOwn();
    void teacherErasesEverybodys();
    void teacherPageButtonsTurnForEverybody();
    void teacherHelpdeskGetsTheRoster();

    void tipsOfIssueTypes_data();
    void tipsOfIssueTypes();
    void helpdeskButtonWhileTipsShow();
    void readFileReadsTheWholeFile_data();
    void readFileReadsTheWholeFile();

private:
    // A tip file as the client ships it beside the program.
    static QString shippedTip(int number);

    // Holds every log file and the written tip file, and is removed with the test object.
    QTemporaryDir m_dir;
    ActionLogReader m_log;
    UserList m_roster;
};

// The log files that init creates live in this directory, so it must exist before any test
// function runs.
void TestWhiteboardRoles::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestWhiteboardRoles::init()
{
    // init runs before each test function and each data row, and the counter gives each of them a
    // fresh log file. This keeps the counts taken by one test free of records written by an
    // earlier one.
    static int run = 0;
    QVERIFY(ActionLog::instance()->init(m_log.use(m_dir.filePath(QStringLiteral("action%1.log").arg(++run)))));
}

QString TestWhiteboardRoles::shippedTip(int number)
{
    // The path is joined at compile time from the source-dir macro. An unreadable file yields an
    // empty string, so the isEmpty check in tipsOfIssueTypes catches a missing tip.
    QFile file(QStringLiteral(LESSONRY_SOURCE_DIR "/src/resources/SelfRescue%1.html").arg(number));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void TestWhiteboardRoles::studentFollowsTheTeachersDrawing()
{
    fillRoster(m_roster, kStudent);
    auto board = openBoard<WidgetWhiteBoardStudent>(m_roster);
    QVERIFY(board);
    // Another student's stroke on page 3: stored, but the board stays.
    board->slot_receiveDrawMsg({ QString(), kClassmate }, stroke(3));
    // The classmate's stroke was stored at index 2 while the board stayed on index 0: a student
    // follows only the teacher.
    QCOMPARE(board->currentPageIndex(), 0);
    QCOMPARE(board->unitCount(2), 1);
    // The teacher's stroke on page 3 brings the student there.
    board->slot_receiveDrawMsg({ QString(), kTeacher }, stroke(3));
    // The teacher's stroke on 1-based page 3 moves the board to index 2, and that page now holds
    // both strokes.
    QCOMPARE(board->currentPageIndex(), 2);
    QCOMPARE(board->unitCount(2), 2);
    // And the teacher's text on page 2.
    board->slot_receiveWBTextMsg({ QString(), kTeacher }, text(2));
    QCOMPARE(board->currentPageIndex(), 1);
    QCOMPARE(board->unitCount(1), 1);
    // A broken text neither stores nor moves.
    WBTextData broken = text(4);
    broken.rect = { 1 };
    board->slot_receiveWBTextMsg({ QString(), kTeacher }, broken);
    // The text aimed at page 4 has a one-value rect, and the board stays on index 1, where the
    // teacher's text left it.
    QCOMPARE(board->currentPageIndex(), 1);
}

void TestWhiteboardRoles::studentErasesOnlyItsOwn()
{
    fillRoster(m_roster, kStudent);
    auto board = openBoard<WidgetWhiteBoardStudent>(m_roster);
    QVERIFY(board);
    board->slot_receiveDrawMsg({ QString(), kClassmate }, stroke(1));
    board->slot_receiveDrawMsg({ QString(), kStudent }, stroke(1));
    board->slot_receiveWBTextMsg({ QString(), kStudent }, text(1));
    board->slot_receiveDrawMsg({ QString(), kStudent }, stroke(2));
    // The board never followed the student's own strokes, so it is still on index 0. The eraser
    // clears only the current page.
    board->on_btnErase_clicked();
    QCOMPARE(board->unitCount(0), 1);
    // Of the three units on index 0, only the classmate's stroke is left, while the own stroke on
    // index 1 is untouched.
    QCOMPARE(board->drawUnits().value(0).first()->getOwnerUid(), kClassmate);
    QCOMPARE(board->unitCount(1), 1);
    const auto records = m_log.named("im_send_WBErasure");
    QCOMPARE(records.size(), 1);
    // One erasure is sent, naming the erased page 1-based: index 0 goes out as toPage 1.
    QCOMPARE(QJsonDocument::fromJson(records.first().info.toUtf8()).object().value("data").toObject().value("toPage").toInt(), 1);
}

void TestWhiteboardRoles::teacherErasesEverybodys()
{
    fillRoster(m_roster, kTeacher);
    auto board = openBoard<WidgetWhiteBoardTeacher>(m_roster);
    QVERIFY(board);
    board->slot_receiveDrawMsg({ QString(), kClassmate }, stroke(1));
    board->slot_receiveDrawMsg({ QString(), kStudent }, stroke(1));
    board->slot_receiveDrawMsg({ QString(), kStudent }, stroke(2));
    // The teacher's board does not follow anybody.
    QCOMPARE(board->currentPageIndex(), 0);
    board->on_btnErase_clicked();
    QCOMPARE(board->unitCount(0), 0);
    // Erasing removes every owner's units on index 0 and also drops the page's key from the unit
    // map, rather than leaving an empty list.
    QVERIFY(!board->drawUnits().contains(0));
    QCOMPARE(board->unitCount(1), 1);
    QCOMPARE(sentCount(m_log, "WBErasure"), 1);
}

void TestWhiteboardRoles::teacherPageButtonsTurnForEverybody()
{
    fillRoster(m_roster, kTeacher);
    auto board = openBoard<WidgetWhiteBoardTeacher>(m_roster);
    QVERIFY(board);
    // On the first page the previous button sends nothing.
    board->on_btnPrePage_clicked();
    QCOMPARE(sentCount(m_log, "WBPage"), 0);
    board->on_btnNextPage_clicked();
    QCOMPARE(board->currentPageIndex(), 1);
    auto records = m_log.named("im_send_WBPage");
    QCOMPARE(records.size(), 1);
    const QJsonObject turn = QJsonDocument::fromJson(records.first().info.toUtf8()).object().value("data").toObject();
    // toPage is 1-based (index 1 is sent as 2), while prePage is checked here as 0.
    QCOMPARE(turn.value("toPage").toInt(), 2);
    QCOMPARE(turn.value("prePage").toInt(), 0);
    QCOMPARE(turn.value("classid").toString(), QString("10001"));
    // The arrow keys the class page hands on over the signal bus reach the
    // teacher's buttons through the base board: they turn for everybody.
    const auto press = [](Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        SignalQueueMgr::instance()->signalKeyEvent(&event);
    };
    press(Qt::Key_Right);
    QCOMPARE(board->currentPageIndex(), 2);
    records = m_log.named("im_send_WBPage");
    QCOMPARE(records.size(), 2);
    QCOMPARE(QJsonDocument::fromJson(records.last().info.toUtf8()).object().value("data").toObject().value("toPage").toInt(), 3);
    // gotoPage takes a 0-based index, and index 3 is the last page here, so the next Right press
    // has nowhere to go.
    QVERIFY(board->gotoPage(3));
    press(Qt::Key_Right);
    QCOMPARE(sentCount(m_log, "WBPage"), 2); // the last page: nothing
    press(Qt::Key_Left);
    QCOMPARE(board->currentPageIndex(), 2);
    records = m_log.named("im_send_WBPage");
    QCOMPARE(records.size(), 3);
    // Going back from index 3 to index 2 is sent as toPage 3, the same 1-based rule as the button.
    QCOMPARE(QJsonDocument::fromJson(records.last().info.toUtf8()).object().value("data").toObject().value("toPage").toInt(), 3);

    // A page change that fails sends nothing, even where the page exists.
    board->closeMaterial();
    board->on_btnNextPage_clicked();
    press(Qt::Key_Right);
    QCOMPARE(sentCount(m_log, "WBPage"), 3);
}

void TestWhiteboardRoles::teacherHelpdeskGetsTheRoster()
{
    fillRoster(m_roster, kTeacher);
    WidgetWhiteBoardTeacher board;
    board.setClassInfo(&m_roster, "10001");
    // The teacher's helpdesk gets the roster and class id from setClassInfo, before the board is
    // shown. The count of 3 is the size of the roster that fillRoster builds for a teacher.
    QCOMPARE(board.helpdeskWindow()->participantCount(), 3);
    QCOMPARE(board.helpdeskWindow()->classId(), QString("10001"));
    QVERIFY(board.helpdeskWindow()->isHidden());
    board.show();
    // The window stays hidden until this click, and each click is logged once as click_helpdesk.
    board.on_btnHelpdesk_clicked();
    QVERIFY(board.helpdeskWindow()->isVisible());
    QCOMPARE(m_log.named("click_helpdesk").size(), 1);
}

void TestWhiteboardRoles::tipsOfIssueTypes_data()
{
    QTest::addColumn<QVector<int>>("issues");
    QTest::addColumn<QVector<int>>("tipNumbers"); // empty: the thank-you toast
    // Issue types 1 and 2 both map to tip 0, which appears once. Tips come out in ascending tip
    // order whatever order the issues are ticked in: {4, 3} gives tip 1 then tip 2.
    QTest::newRow("1 and 2 share tip 0") << QVector<int> { 2, 1 } << QVector<int> { 0 };
    QTest::newRow("4 then 3 give tips 1, 2") << QVector<int> { 4, 3 } << QVector<int> { 1, 2 };
    QTest::newRow("all three, ascending") << QVector<int> { 3, 6, 4, 1 } << QVector<int> { 0, 1, 2 };
    // Type 6 has no tip and type 5 is unknown; like an empty list, both lead to the thank-you
    // toast and no tip window.
    QTest::newRow("other only thanks") << QVector<int> { 6 } << QVector<int> {};
    QTest::newRow("unknown type thanks") << QVector<int> { 5 } << QVector<int> {};
    QTest::newRow("nothing ticked thanks") << QVector<int> {} << QVector<int> {};
}

void TestWhiteboardRoles::tipsOfIssueTypes()
{
    QFETCH(QVector<int>, issues);
    QFETCH(QVector<int>, tipNumbers);
    fillRoster(m_roster, kStudent);
    WidgetWhiteBoardStudent board;
    board.setClassInfo(&m_roster, "10001");
    QCOMPARE(board.helpdeskWindow()->classId(), QString("10001"));
    // The tips the client ships, read from beside the program.
    QCOMPARE(board.tips().size(), 3);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(!shippedTip(i).isEmpty());
        QCOMPARE(board.tips().value(i), shippedTip(i));
    }
    board.show();
    board.slot_helpdeskSent(issues);
    const QList<promptMessageWidget *> toasts = board.findChildren<promptMessageWidget *>();
    if (tipNumbers.isEmpty()) {
        // Without any tip, no remind window is created, and the single toast child carries the
        // thank-you text.
        QVERIFY(!board.helpRemindWindow());
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first()->shownText(), QStringLiteral("您已成功发送信息，感谢您的反馈!"));
        return;
    }
    QVERIFY(toasts.isEmpty());
    QString expected;
    for (int number : qAsConst(tipNumbers))
        expected += shippedTip(number);
    QVERIFY(board.helpRemindWindow());
    QVERIFY(board.helpRemindWindow()->isVisible());
    // The remind text may carry a prefix, so only its end is compared with the tips joined in
    // order.
    QVERIFY(board.helpRemindWindow()->remindText().endsWith(expected));
}

void TestWhiteboardRoles::helpdeskButtonWhileTipsShow()
{
    fillRoster(m_roster, kStudent);
    WidgetWhiteBoardStudent board;
    board.show();
    // Issue 3 opens the remind window with tip 2, and the helpdesk button is refused while that
    // window is visible.
    board.slot_helpdeskSent({ 3 });
    board.on_btnHelpdesk_clicked();
    QVERIFY(board.helpdeskWindow()->isHidden());
    // A refused click opens nothing and logs no click_helpdesk record.
    QCOMPARE(m_log.named("click_helpdesk").size(), 0);
    board.helpRemindWindow()->hide();
    board.on_btnHelpdesk_clicked();
    // Once the tips are hidden, the same button opens the helpdesk.
    QVERIFY(board.helpdeskWindow()->isVisible());
}

void TestWhiteboardRoles::readFileReadsTheWholeFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one byte") << QByteArray("x") << "x";
    QTest::newRow("utf-8, last byte kept") << QByteArray("<b>你好</b>") << QString::fromUtf8("<b>你好</b>");
    // Reading stops at the first zero byte, so "ab\0cd" yields "ab".
    QTest::newRow("stops at a zero byte") << QByteArray("ab\0cd", 5) << "ab";
    QTest::newRow("empty file, no tip") << QByteArray() << QString();
}

void TestWhiteboardRoles::readFileReadsTheWholeFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    const QString path = m_dir.filePath("tip.html");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    // The whole file is decoded as UTF-8, so the last byte of a multi-byte character is kept.
    QCOMPARE(WidgetWhiteBoardStudent::readFile(path), expected);
    // A file that does not exist reads as an empty string, the same result as an empty file.
    QCOMPARE(WidgetWhiteBoardStudent::readFile(m_dir.filePath("missing.html")), QString());
}

LESSONRY_TEST_MAIN(TestWhiteboardRoles)
#include "tst_whiteboardroles.moc"
