// Urgent calls on a busy thread run before the work already queued for the
// object they watch, however that work came to wait: posted while the
// thread was busy elsewhere (a timer's long handler) or while it was
// taking its posted events.

#include "platform/rtc/rtcurgentcalls.h"
#include "testmessages.h"

#include <QMutex>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>

class TestRtcUrgentCalls : public QObject
{
    Q_OBJECT

private slots:
    void urgentCallGoesBeforeTheBacklog_data();
    void urgentCallGoesBeforeTheBacklog();
};

void TestRtcUrgentCalls::urgentCallGoesBeforeTheBacklog_data()
{
    QTest::addColumn<bool>("queuedWhileInATimer");
    QTest::newRow("queued while the thread was in a timer") << true;
    QTest::newRow("queued while the thread took its events") << false;
}

void TestRtcUrgentCalls::urgentCallGoesBeforeTheBacklog()
{
    QFETCH(bool, queuedWhileInATimer);
    QThread thread;
    auto *watched = new QObject;
    auto *urgent = new RtcUrgentCalls(watched);
    watched->moveToThread(&thread);
    thread.start();
    QMutex mutex;
    QList<int> order;
    const auto note = [&mutex, &order](int what) {
        QMutexLocker lock(&mutex);
        order.append(what);
    };
    QSemaphore inTimer, leaveTimer, inFirst, leaveFirst, done;
    // Whatever the outcome, the thread is let go and ended.
    const auto end = qScopeGuard([&] {
        leaveTimer.release();
        leaveFirst.release();
        thread.quit();
        thread.wait();
        delete watched;
    });

    if (queuedWhileInATimer) {
        QMetaObject::invokeMethod(watched, [&] {
            QTimer::singleShot(1, Qt::PreciseTimer, watched, [&] {
                inTimer.release();
                leaveTimer.acquire();
            });
        });
        QVERIFY(inTimer.tryAcquire(1, 10000));
    }
    // The first piece of work holds the thread until the urgent call is
    // posted; a hundred wait behind it.
    QMetaObject::invokeMethod(watched, [&] {
        inFirst.release();
        leaveFirst.acquire();
    });
    for (int i = 1; i <= 100; ++i)
        QMetaObject::invokeMethod(watched, [&note, i] { note(i); });
    QMetaObject::invokeMethod(watched, [&done] { done.release(); });
    if (queuedWhileInATimer)
        leaveTimer.release();
    QVERIFY(inFirst.tryAcquire(1, 10000));
    urgent->post([&note] { note(0); });
    leaveFirst.release();
    QVERIFY(done.tryAcquire(1, 10000));

    QCOMPARE(order.size(), 101);
    QCOMPARE(order.first(), 0);
}

TEST_MESSAGES_GUILESS_MAIN(TestRtcUrgentCalls)
#include "tst_rtcurgentcalls.moc"
