#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "testmain.h"
#include "utility/laterturn.h"

// Work split over turns of the event loop lets the timers that came due in
// between run: a chain of later turns never holds a repeating timer.
class TestLaterTurn : public QObject
{
    Q_OBJECT

private slots:
    void timersDueRunBetweenTurns();
    void runsOnceAndNotAfterItsContext();
};

namespace {

// Keeps the thread busy, as a step of real work would.
void work(int ms)
{
    QElapsedTimer spent;
    spent.start();
    while (spent.elapsed() < ms) {
    }
}

} // namespace

void TestLaterTurn::timersDueRunBetweenTurns()
{
    // A steady timer, as an animation or the freeze watchdog's ping.
    int ticks = 0;
    QTimer tick;
    tick.setInterval(1);
    connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
    tick.start();

    QObject context;
    QList<int> ticksAtStep;
    bool done = false;
    std::function<void(int)> step = [&](int left) {
        ticksAtStep << ticks;
        // The next step is asked for before this one's work (as a window
        // asks for the next while it is made), and the work outlasts the
        // timer's interval: the timer is due when the turn ends.
        if (left > 0)
            LaterTurn::run(&context, [&step, left] { step(left - 1); });
        work(5);
        if (left == 0)
            done = true;
    };
    LaterTurn::run(&context, [&step] { step(4); });
    QTRY_VERIFY(done);
    QCOMPARE(ticksAtStep.size(), 5);
    for (int i = 1; i < ticksAtStep.size(); ++i)
        QVERIFY2(ticksAtStep.at(i) > ticksAtStep.at(i - 1), qPrintable(QStringLiteral("no tick before step %1").arg(i)));
}

void TestLaterTurn::runsOnceAndNotAfterItsContext()
{
    int runs = 0;
    auto *kept = new QObject(this);
    LaterTurn::run(kept, [&runs] { ++runs; });
    auto *gone = new QObject(this);
    LaterTurn::run(gone, [&runs] { runs += 100; });
    delete gone;
    QTRY_COMPARE(runs, 1);
    // Nothing waits any more: the timer of the call that ran is gone too.
    QTRY_VERIFY(kept->findChildren<QTimer *>().isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(runs, 1);
    delete kept;
}

LESSONRY_TEST_MAIN(TestLaterTurn)
#include "tst_laterturn.moc"
