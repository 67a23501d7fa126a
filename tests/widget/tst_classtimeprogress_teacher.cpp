// The class-time strip on the teacher's whiteboard, on a clock the test
// sets: the countdown before the class, the bar and the clock times during
// it, the one finishing notice at its second, and a server clock ahead or
// behind the client's.

#include "coursedialogsrecorder.h"
#include "testmain.h"

#include "mgr/appcontext.h"
#include "mgr/singleton.h"
#include "utility/timeutility.h"
#include "widget/classtimeprogress.h"
#include "widget/widgettimeprogress.h"
#include "widget/widgetwhiteboard.h"

#include <QTest>

namespace {

// A begin time on a whole minute, so the clock labels are exact.
const qint64 kBegin = 1765432800;

} // namespace

// Builds a fresh whiteboard for each test on a fake clock, then drives its class-time strip one
// tick at a time and reads back its countdown, bar, clock labels and notice boxes.
class TestClassTimeProgress : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void theWhiteBoardHasTheStrip();
    void shows_data();
    void shows();
    void serverClockOffset_data();
    void serverClockOffset();
    void finishedNoticeOnce();
    void skippedSecondShowsNoNotice();
    void noNoticeOutsideAClass();

private:
    // Sets the client clock to clientNow seconds, then runs one strip update directly, so each
    // check sees exactly one tick at a chosen second.
    ClassTimeProgress *tick(qint64 clientNow);

    // Client time in whole seconds; the clock hook installed in init() turns it into milliseconds.
    qint64 m_now = 0;
    WidgetWhiteBoard *m_board = nullptr;
};

void TestClassTimeProgress::init()
{
    // The lambda reads m_now on every call, so tick() only has to change m_now, not install a new
    // hook.
    TimeUtility::setClockForTests([this]() { return m_now * 1000; });
    AppContext *context = Singleton<AppContext>::instance();
    context->resetClassInfo();
    context->setClassBeginTime(quint32(kBegin));
    // A 1500 s class is 25 minutes, so the bar's time left starts at "25:00".
    context->setClassLength(1500);
    context->setInClass(true);
    // A new board per test gives a new strip, so nothing such as a notice already shown carries
    // over from an earlier test.
    m_board = new WidgetWhiteBoard;
}

void TestClassTimeProgress::cleanup()
{
    delete m_board;
    m_board = nullptr;
    // Removes the fake clock so later code reads the real one.
    TimeUtility::setClockForTests(nullptr);
    Singleton<AppContext>::instance()->resetClassInfo();
}

ClassTimeProgress *TestClassTimeProgress::tick(qint64 clientNow)
{
    m_now = clientNow;
    auto *strip = m_board->findChild<ClassTimeProgress *>();
    strip->slot_updateTime();
    return strip;
}

void TestClassTimeProgress::theWhiteBoardHasTheStrip()
{
    auto *strip = m_board->findChild<ClassTimeProgress *>();
    QVERIFY(strip);
    QVERIFY(!strip->isHidden());
}

void TestClassTimeProgress::shows_data()
{
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<bool>("countingDown");
    QTest::addColumn<QString>("text"); // the countdown, or the time left on the bar
    QTest::addColumn<int>("value");
    // The countdown is hours:minutes:seconds: 90 s shows as 00:01:30.
    QTest::newRow("90 s before") << qint64(-90) << true << QStringLiteral("This class will start in 00:01:30") << 0;
    QTest::newRow("1 s before") << qint64(-1) << true << QStringLiteral("This class will start in 00:00:01") << 0;
    QTest::newRow("at the start") << qint64(0) << false << QStringLiteral("25:00") << 0;
    // 61 s in, the time left is 1500 − 61 = 1439 s = 23:59, and the bar's value is the 61 elapsed
    // seconds.
    QTest::newRow("during") << qint64(61) << false << QStringLiteral("23:59") << 61;
    QTest::newRow("at the end") << qint64(1500) << false << QStringLiteral("00:00") << 1500;
    // Past the end, the bar stays at 1500 and the time left stays at 00:00.
    QTest::newRow("after the end") << qint64(1600) << false << QStringLiteral("00:00") << 1500;
}

void TestClassTimeProgress::shows()
{
    QFETCH(qint64, elapsed);
    QFETCH(bool, countingDown);
    QFETCH(QString, text);
    QFETCH(int, value);
    ClassTimeProgress *strip = tick(kBegin + elapsed);
    QCOMPARE(strip->isCountingDown(), countingDown);
    if (countingDown) {
        QCOMPARE(strip->countdownText(), text);
        return;
    }
    QCOMPARE(strip->bar()->leftTimeText(), text);
    QCOMPARE(strip->bar()->value(), value);
    QCOMPARE(strip->beginTimeText(), TimeUtility::timestampToString(QStringLiteral("hh:mm"), uint(kBegin)));
    // The standard length: exactly 25 minutes apart.
    QCOMPARE(strip->endTimeText(), TimeUtility::timestampToString(QStringLiteral("hh:mm"), uint(kBegin + 1500)));
}

void TestClassTimeProgress::serverClockOffset_data()
{
    QTest::addColumn<qint64>("offsetSecs");
    QTest::newRow("server ahead") << qint64(60);
    QTest::newRow("server behind") << qint64(-60);
}

void TestClassTimeProgress::serverClockOffset()
{
    QFETCH(qint64, offsetSecs);
    Singleton<AppContext>::instance()->setServerTimeOffset(offsetSecs * 1000);
    // One second before the start by the server's clock.
    ClassTimeProgress *strip = tick(kBegin - offsetSecs - 1);
    QCOMPARE(strip->countdownText(), QStringLiteral("This class will start in 00:00:01"));
    // The start by the server's clock; the labels read the client's.
    strip = tick(kBegin - offsetSecs);
    QVERIFY(!strip->isCountingDown());
    QCOMPARE(strip->bar()->leftTimeText(), QStringLiteral("25:00"));
    // The labels use client time, so the begin time reads kBegin − offset, 60 s earlier when the
    // server is ahead.
    QCOMPARE(strip->beginTimeText(), TimeUtility::timestampToString(QStringLiteral("hh:mm"), uint(kBegin - offsetSecs)));
    QCOMPARE(strip->endTimeText(),
             TimeUtility::timestampToString(QStringLiteral("hh:mm"), uint(kBegin + 1500 - offsetSecs)));
}

void TestClassTimeProgress::finishedNoticeOnce()
{
    CourseDialogsRecorder dialogs;
    // The notice comes only at elapsed second 1680, which is 180 s after the 1500 s length; at
    // 1679 there is none yet.
    tick(kBegin + 1679);
    QVERIFY(dialogs.boxes.isEmpty());
    tick(kBegin + 1680);
    QCOMPARE(dialogs.boxes,
             QStringList{ QStringLiteral("Velmo|This class is finished, please exit and get ready for the next class.") });
    // A repeated tick at 1680 and the next second add no second box.
    tick(kBegin + 1680);
    tick(kBegin + 1681);
    QCOMPARE(dialogs.boxes.size(), 1);
}

void TestClassTimeProgress::skippedSecondShowsNoNotice()
{
    CourseDialogsRecorder dialogs;
    tick(kBegin + 1679);
    // Jumping from 1679 to 1681 skips the one second that triggers the notice, so no box appears.
    tick(kBegin + 1681);
    QVERIFY(dialogs.boxes.isEmpty());
}

void TestClassTimeProgress::noNoticeOutsideAClass()
{
    CourseDialogsRecorder dialogs;
    // Outside a class, even second 1680 gives no notice.
    Singleton<AppContext>::instance()->setInClass(false);
    tick(kBegin + 1680);
    QVERIFY(dialogs.boxes.isEmpty());
}

LESSONRY_TEST_MAIN(TestClassTimeProgress)
#include "tst_classtimeprogress_teacher.moc"
