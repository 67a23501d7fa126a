#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "scopedtimescale.h"
#include "testmain.h"
#include "utility/durations.h"
#include "utility/laterturn.h"
#include "utility/newcomerbatch.h"

// Newcomers reported in a burst are handed on together; those that come
// while a batch was handed lately wait for the gathering to end, so the
// batches are never closer than the gathering time, whatever comes.
class TestNewcomerBatch : public QObject
{
    Q_OBJECT

private slots:
    void oneTurnIsOneBatch();
    void laterOnesWaitForTheGathering();
    void clearDropsWhatWaits();
};

namespace {

QStringList batch(const QSignalSpy &spy, int i)
{
    return spy.at(i).at(0).toStringList();
}

} // namespace

void TestNewcomerBatch::oneTurnIsOneBatch()
{
    NewcomerBatch newcomers;
    QSignalSpy arrived(&newcomers, &NewcomerBatch::arrived);
    QStringList uids;
    for (int uid = 40001; uid < 40001 + 300; ++uid) {
        uids << QString::number(uid);
        newcomers.add(uids.last());
    }
    // A uid reported twice (a second session of it) is greeted once.
    newcomers.add(QStringLiteral("40001"));
    QCOMPARE(arrived.count(), 0);
    QVERIFY(arrived.wait());
    QCOMPARE(arrived.count(), 1);
    QCOMPARE(batch(arrived, 0), uids);
    QVERIFY(newcomers.waiting().isEmpty());
}

void TestNewcomerBatch::laterOnesWaitForTheGathering()
{
    ScopedTimeScale fast(0.2);
    NewcomerBatch newcomers;
    QSignalSpy arrived(&newcomers, &NewcomerBatch::arrived);
    // When each batch was handed on: the gathering starts just before.
    QElapsedTimer clock;
    clock.start();
    QList<qint64> handedAt;
    connect(&newcomers, &NewcomerBatch::arrived, this, [&] { handedAt << clock.elapsed(); });
    newcomers.add(QStringLiteral("20001"));
    QVERIFY(arrived.wait());
    newcomers.add(QStringLiteral("40001"));
    newcomers.add(QStringLiteral("40002"));
    QCOMPARE(newcomers.waiting(), QStringList({ QStringLiteral("40001"), QStringLiteral("40002") }));
    QVERIFY(arrived.wait());
    QCOMPARE(arrived.count(), 2);
    QCOMPARE(batch(arrived, 1), QStringList({ QStringLiteral("40001"), QStringLiteral("40002") }));
    // Not before the gathering ended (a coarse timer may fire 5 % early,
    // and the two clocks round apart).
    const qint64 gap = handedAt.at(1) - handedAt.at(0);
    QVERIFY2(gap >= Durations::ms(NewcomerBatch::kGatherMs) * 9 / 10, qPrintable(QStringLiteral("after %1 ms").arg(gap)));
}

void TestNewcomerBatch::clearDropsWhatWaits()
{
    NewcomerBatch newcomers;
    QSignalSpy arrived(&newcomers, &NewcomerBatch::arrived);
    newcomers.add(QStringLiteral("20001"));
    newcomers.clear();
    // A turn asked for after the batch's has run after it.
    bool turned = false;
    LaterTurn::run(this, [&turned] { turned = true; });
    QTRY_VERIFY(turned);
    QCOMPARE(arrived.count(), 0);
    // What comes after the clear is handed on as ever.
    newcomers.add(QStringLiteral("20002"));
    QVERIFY(arrived.wait());
    QCOMPARE(batch(arrived, 0), QStringList({ QStringLiteral("20002") }));
}

LESSONRY_TEST_MAIN(TestNewcomerBatch)
#include "tst_newcomerbatch.moc"
