/*
 * Tests Durations, which turns a written millisecond duration into the one actually used by
 * applying a process-wide factor. ms() does the scaling, scale() reports the factor, parseScale()
 * checks factor text, and applyEnvironmentScale() takes the factor from LESSONRY_TIME_SCALE. Each
 * test sets its factor through a ScopedTimeScale, which restores the previous factor when it goes
 * out of scope. That keeps one row's factor from reaching the next row or slot.
 */
#include <QRegularExpression>
#include <QTest>

#include "scopedtimescale.h"
#include "testmain.h"
#include "utility/durations.h"

// The one seam through which tests shorten the client's own durations.
class TestDurations : public QObject
{
    Q_OBJECT

private slots:
    void realDurationsByDefault();
    void scaled_data();
    void scaled();
    void scopeRestoresThePreviousFactor();
    void parseScale_data();
    void parseScale();
    void environmentScale_data();
    void environmentScale();
};

void TestDurations::realDurationsByDefault()
{
    // QtTest runs slots in declaration order, so this runs before any slot has set a factor and
    // sees the default of 1.0.
    QCOMPARE(Durations::scale(), 1.0);
    QCOMPARE(Durations::ms(15000), 15000);
    QCOMPARE(Durations::ms(1), 1);
}

void TestDurations::scaled_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("used");

    // 15000 × 0.02 = 300, the value the time-out row expects.
    QTest::newRow("login time-out") << 0.02 << 15000 << 300;
    // 1250 × 0.01 = 12.5, which is expected to round up to 13 rather than truncate to 12.
    QTest::newRow("rounded") << 0.01 << 1250 << 13;
    // 800 × 0.001 = 0.8 ms; a positive duration is expected to stay at 1 ms or more.
    QTest::newRow("never below 1 ms") << 0.001 << 800 << 1;
    // -1 and 0 are expected to pass through unscaled at any factor.
    QTest::newRow("no time-out stays none") << 0.01 << -1 << -1;
    QTest::newRow("zero stays zero") << 0.01 << 0 << 0;
    // 2147483 × 1000 = 2147483000, which still fits below INT_MAX (2147483647).
    QTest::newRow("slower") << 1000.0 << 2147483 << 2147483000;
    // 2147484 × 1000 = 2147484000 exceeds int, so the result is expected to saturate at INT_MAX
    // instead of wrapping.
    QTest::newRow("beyond int") << 1000.0 << 2147484 << 2147483647;
    // A factor of zero or below is expected to act as 1: 4000 stays 4000.
    QTest::newRow("factor 0 ignored") << 0.0 << 4000 << 4000;
    QTest::newRow("negative factor ignored") << -2.0 << 4000 << 4000;
}

void TestDurations::scaled()
{
    QFETCH(double, factor);
    QFETCH(int, written);
    QFETCH(int, used);
    // The scope ends with the row, so the next row starts from the factor that was in force
    // before.
    ScopedTimeScale scale(factor);
    QCOMPARE(Durations::ms(written), used);
}

void TestDurations::scopeRestoresThePreviousFactor()
{
    {
        ScopedTimeScale outer(0.5);
        {
            ScopedTimeScale inner(0.1);
            // Only the innermost factor applies: 1000 × 0.1 = 100, not 1000 × 0.5 × 0.1 = 50.
            QCOMPARE(Durations::ms(1000), 100);
        }
        QCOMPARE(Durations::ms(1000), 500);
    }
    QCOMPARE(Durations::ms(1000), 1000);
}

void TestDurations::parseScale_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("factor");

    QTest::newRow("fraction") << "0.05" << true << 0.05;
    QTest::newRow("one") << "1" << true << 1.0;
    QTest::newRow("slower") << "2.5" << true << 2.5;
    // Surrounding spaces are accepted, while any other extra text, as in "0.1x", refuses the whole
    // value.
    QTest::newRow("spaces around") << " 0.1 " << true << 0.1;
    QTest::newRow("exponent") << "5e-2" << true << 0.05;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("word") << "fast" << false << 0.0;
    QTest::newRow("trailing text") << "0.1x" << false << 0.0;
    // A comma decimal separator is refused; only a dot is taken.
    QTest::newRow("comma") << "0,1" << false << 0.0;
    QTest::newRow("zero") << "0" << false << 0.0;
    QTest::newRow("negative") << "-0.5" << false << 0.0;
    QTest::newRow("infinite") << "inf" << false << 0.0;
    QTest::newRow("not a number") << "nan" << false << 0.0;
    // 1e400 overflows double, so it is refused along with inf and nan: only finite positive values
    // pass.
    QTest::newRow("too large") << "1e400" << false << 0.0;
}

void TestDurations::parseScale()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, factor);
    // -7.0 can never be a valid factor, so any write on a refused value shows up in the compare
    // below.
    double parsed = -7.0;
    QCOMPARE(Durations::parseScale(text, &parsed), valid);
    // A value refused leaves the factor it was given untouched.
    QCOMPARE(parsed, valid ? factor : -7.0);
}

void TestDurations::environmentScale_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("set");
    QTest::addColumn<int>("used");

    QTest::newRow("unset keeps the real durations") << QByteArray() << false << 15000;
    QTest::newRow("factor applied") << QByteArray("0.02") << true << 300;
    QTest::newRow("invalid ignored") << QByteArray("quick") << true << 15000;
    QTest::newRow("zero ignored") << QByteArray("0") << true << 15000;
    QTest::newRow("empty ignored") << QByteArray("") << true << 15000;
}

void TestDurations::environmentScale()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, set);
    QFETCH(int, used);
    // Restores the factor afterwards, because applyEnvironmentScale() changes it for the whole
    // process.
    ScopedTimeScale restore(1.0);
    if (set)
        qputenv("LESSONRY_TIME_SCALE", value);
    else
        qunsetenv("LESSONRY_TIME_SCALE");
    // Only a value that is set and refused is expected to warn; these are the set rows that keep
    // 15000. The empty-value row is one of them.
    if (set && used == 15000)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^LESSONRY_TIME_SCALE=.*not a positive number"));
    Durations::applyEnvironmentScale();
    // Removed at once so the variable cannot reach later slots; the applied factor stays in force
    // until the scope ends.
    qunsetenv("LESSONRY_TIME_SCALE");
    QCOMPARE(Durations::ms(15000), used);
}

LESSONRY_TEST_GUILESS_MAIN(TestDurations)
#include "tst_durations.moc"
