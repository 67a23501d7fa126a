#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <thread>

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
    void afterSignalRunsOnce_data();
    void afterSignalRunsOnce();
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

void TestLaterTurn::afterSignalRunsOnce_data()
{
    QTest::addColumn<bool>("fromAnotherThread");
    QTest::addColumn<int>("emissions");
    QTest::newRow("one emission") << false << 1;
    QTest::newRow("two emissions in one turn") << false << 2;
    QTest::newRow("two queued emissions") << true << 2;
}

// The call waits for the signal's next coming, once: more emissions in
// the same turn, or queued before it ran, do not run it again.
void TestLaterTurn::afterSignalRunsOnce()
{
    QFETCH(bool, fromAnotherThread);
    QFETCH(int, emissions);
    QObject sender;
    QObject context;
    int runs = 0;
    LaterTurn::afterSignal(&sender, &QObject::objectNameChanged, &context, [&runs] { ++runs; });
    const auto emitAll = [&sender, emissions] {
        for (int i = 0; i < emissions; ++i)
            sender.setObjectName(QString::number(i));
    };
    if (fromAnotherThread)
        std::thread(emitAll).join();
    else
        emitAll();
    // Queued after every call the emissions could have asked for.
    bool after = false;
    LaterTurn::run(&context, [&after] { after = true; });
    QTRY_VERIFY(after);
    QCOMPARE(runs, 1);
    // Nor does a later one.
    sender.setObjectName(QStringLiteral("later"));
    after = false;
    LaterTurn::run(&context, [&after] { after = true; });
    QTRY_VERIFY(after);
    QCOMPARE(runs, 1);
}

LESSONRY_TEST_MAIN(TestLaterTurn)
#include "tst_laterturn.moc"
