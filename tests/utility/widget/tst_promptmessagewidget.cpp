/*
 * Checks the toast shown by showPromptMessage(text, parent, seconds, countdown). The toast is a
 * child of the parent, not a window, and sits in the parent's centre as a 280 by 60 strip. The
 * strip widens for long text while its label elides. The toast closes and deletes itself after its
 * seconds, with negative seconds counting as zero. With a countdown, the label ends in a bracketed
 * count that slot_countdown lowers to 0 and no further. ScopedTimeScale shortens the toast's
 * seconds so the timing tests stay quick. init gives each slot a fresh, shown 400 by 300 parent,
 * and cleanup deletes it together with any toast still attached.
 */
#include "testmain.h"
#include "utility/widget/promptmessagewidget.h"

#include "scopedtimescale.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

class TestPromptMessageWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void centresOnParent();
    void twoToastsOverlap();
    void closesItselfAfterItsTime_data();
    void closesItselfAfterItsTime();
    void countdownNeverGoesNegative();
    void countdownTicksEverySecond();
    void longTextIsElidedButStripGrows();
    void lookOfTheStrip();

private:
    // Returns null when there is no toast or more than one, so QVERIFY on the result also checks
    // that exactly one exists.
    promptMessageWidget *onlyToast() const;

    QWidget *m_parent = nullptr;
};

void TestPromptMessageWidget::init()
{
    m_parent = new QWidget;
    m_parent->resize(400, 300);
    m_parent->show();
    // Waiting for exposure makes the parent's size and any later grab reflect a window that is
    // really shown.
    QVERIFY(QTest::qWaitForWindowExposed(m_parent));
}

void TestPromptMessageWidget::cleanup()
{
    delete m_parent;
    m_parent = nullptr;
}

promptMessageWidget *TestPromptMessageWidget::onlyToast() const
{
    const QList<promptMessageWidget *> toasts = m_parent->findChildren<promptMessageWidget *>();
    return toasts.size() == 1 ? toasts.first() : nullptr;
}

void TestPromptMessageWidget::centresOnParent()
{
    showPromptMessage(QStringLiteral("Saved"), m_parent, 2, false);
    promptMessageWidget *toast = onlyToast();
    QVERIFY(toast);
    QVERIFY(toast->isVisible());
    QVERIFY(!toast->isWindow());
    QCOMPARE(toast->size(), QSize(280, 60));
    // The toast is centred in the 400 by 300 parent: x = (400 - 280) / 2 = 60 and y = (300 - 60) /
    // 2 = 120.
    QCOMPARE(toast->pos(), QPoint((400 - 280) / 2, (300 - 60) / 2));
    QCOMPARE(toast->shownText(), QStringLiteral("Saved"));
}

void TestPromptMessageWidget::twoToastsOverlap()
{
    showPromptMessage(QStringLiteral("first"), m_parent, 2, false);
    showPromptMessage(QStringLiteral("second"), m_parent, 2, false);
    const QList<promptMessageWidget *> toasts = m_parent->findChildren<promptMessageWidget *>();
    QCOMPARE(toasts.size(), 2);
    // A second toast neither stacks below the first nor replaces it: both stay as children with
    // the same geometry.
    QCOMPARE(toasts.at(0)->geometry(), toasts.at(1)->geometry());
}

void TestPromptMessageWidget::closesItselfAfterItsTime_data()
{
    QTest::addColumn<int>("seconds");
    QTest::newRow("zero: at the next pass of the event loop") << 0;
    QTest::newRow("negative taken as zero") << -3;
    QTest::newRow("one second") << 1;
}

void TestPromptMessageWidget::closesItselfAfterItsTime()
{
    QFETCH(int, seconds);

    // A toast second lasts 100 ms here.
    ScopedTimeScale fast(0.1);
    QElapsedTimer clock;
    clock.start();
    showPromptMessage(QStringLiteral("bye"), m_parent, seconds, true);
    // QPointer turns null once the toast deletes itself, and the spy is attached while the toast
    // still exists.
    QPointer<promptMessageWidget> toast = onlyToast();
    QVERIFY(toast);
    QSignalSpy destroyed(toast.data(), &QObject::destroyed);
    // The wait allows the toast's own time plus ten seconds of slack. One second, scaled to 100
    // ms, gives 10100 ms; both zero and -3 give 10000.
    QVERIFY(destroyed.wait(qMax(0, seconds) * 100 + 10000));
    QVERIFY(toast.isNull());
    // The 5 ms allowance covers timer granularity. The one-second row must take at least 95 ms,
    // while rows of zero or less pass at any elapsed time.
    QVERIFY(clock.elapsed() >= qMax(0, seconds) * 100 - 5);
}

void TestPromptMessageWidget::countdownNeverGoesNegative()
{
    // Built directly with a count of 3 and ticked by hand, so no timer decides the order of the
    // texts; once 0 is reached, further ticks leave it at 0.
    promptMessageWidget toast(QStringLiteral("Class starts"), m_parent, 3, true);
    QCOMPARE(toast.shownText(), QStringLiteral("Class starts (3)"));
    const QStringList expected = { QStringLiteral("Class starts (2)"), QStringLiteral("Class starts (1)"),
                                   QStringLiteral("Class starts (0)"), QStringLiteral("Class starts (0)"),
                                   QStringLiteral("Class starts (0)") };
    for (const QString &text : expected) {
        toast.slot_countdown();
        QCOMPARE(toast.shownText(), text);
    }

    // Without the countdown the text never changes.
    promptMessageWidget plain(QStringLiteral("Saved"), m_parent, 3, false);
    plain.slot_countdown();
    QCOMPARE(plain.shownText(), QStringLiteral("Saved"));
}

void TestPromptMessageWidget::countdownTicksEverySecond()
{
    // A toast second lasts 100 ms here; thirty of them are long enough that
    // a busy machine cannot skip past the first tick.
    ScopedTimeScale fast(0.1);
    QElapsedTimer clock;
    clock.start();
    promptMessageWidget toast(QStringLiteral("wait"), m_parent, 30, true);
    QLabel *label = toast.findChild<QLabel *>(QStringLiteral("label"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("wait (30)"));
    // The first change is the count going down, no sooner than a second
    // and never faster than a tick a second (a loaded machine may hold the
    // test's thread past a tick, and show the next one at once).
    QTRY_VERIFY_WITH_TIMEOUT(label->text() != QStringLiteral("wait (30)"), 2500);
    const qint64 elapsed = clock.elapsed();
    static const QRegularExpression shown(QStringLiteral("^wait \\((\\d+)\\)$"));
    const QRegularExpressionMatch match = shown.match(label->text());
    QVERIFY2(match.hasMatch(), qPrintable(label->text()));
    const int left = match.captured(1).toInt();
    // Worked example: after 200 ms, 200 / 95 is 2, so at most two ticks may have passed and the
    // count must be 28 or more. At least one tick must have passed, so the count is below 30.
    QVERIFY2(left < 30 && 30 - left <= elapsed / 95, qPrintable(QStringLiteral("%1 after %2 ms").arg(left).arg(elapsed)));
    // One scaled second, less the 5 ms of timer slack.
    QVERIFY(elapsed >= 95);
}

void TestPromptMessageWidget::longTextIsElidedButStripGrows()
{
    const QString text = QStringLiteral("The class resources could not be downloaded, please check the network and try again");
    showPromptMessage(text, m_parent, 2, false);
    promptMessageWidget *toast = onlyToast();
    QVERIFY(toast);
    QLabel *label = toast->findChild<QLabel *>(QStringLiteral("label"));
    const QFontMetrics metrics(label->font());

    // The shown text ends with the ellipsis character and fits within 200 pixels. The strip's
    // width, however, follows the full text plus 20 pixels at a fixed height of 60, and the strip
    // stays centred with x = (400 - width) / 2.
    QVERIFY(toast->shownText().endsWith(QChar(0x2026)));
    QVERIFY(metrics.horizontalAdvance(toast->shownText()) <= 200);
    QCOMPARE(toast->width(), metrics.horizontalAdvance(text) + 20);
    QCOMPARE(toast->height(), 60);
    QCOMPARE(toast->x(), (400 - toast->width()) / 2);
}

void TestPromptMessageWidget::lookOfTheStrip()
{
    showPromptMessage(QStringLiteral("x"), m_parent, 2, false);
    promptMessageWidget *toast = onlyToast();
    QVERIFY(toast);
    // A dark strip: rgba(51, 51, 51, 0.8) over nothing, inside the border.
    const QImage image = toast->grab().toImage();
    // The point (20, 30) lies inside the strip, in its middle row and left of the one-letter text.
    // It therefore shows the background, which must be dark in all three channels.
    const QColor left(image.pixel(20, 30));
    QVERIFY2(left.red() < 80 && left.green() < 80 && left.blue() < 80, qPrintable(left.name()));
    // The label's font is set in pixels, so its size does not depend on the screen's resolution.
    QCOMPARE(toast->findChild<QLabel *>(QStringLiteral("label"))->font().pixelSize(), 12);
}

LESSONRY_TEST_MAIN(TestPromptMessageWidget)
#include "tst_promptmessagewidget.moc"
