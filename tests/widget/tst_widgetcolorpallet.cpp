// The pen colour palette: its twelve buttons, the choice and its signals,
// the action record, the selected look, and hiding on leave.
#include "actionlogreader.h"
#include "testmain.h"
#include "utility/actionlog.h"
#include "utility/globalconstants.h"
#include "widget/colorbutton.h"
#include "widget/widgetcolorpallet.h"

#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// Sorts the buttons by getIndex so that position i in the list is the button with index i,
// whatever order findChildren returns them in; every test relies on this to pair buttons.at(i)
// with g_penColors.at(i).
QList<ColorButton *> buttonsOf(const WidgetColorPallet &pallet)
{
    QList<ColorButton *> buttons = pallet.findChildren<ColorButton *>();
    std::sort(buttons.begin(), buttons.end(),
              [](const ColorButton *a, const ColorButton *b) { return a->getIndex() < b->getIndex(); });
    return buttons;
}

// Walks the buttons in index order and keeps those whose isSelected is true, so the result is
// ascending; a result of exactly one index shows that the choice is exclusive.
QList<int> selectedIndices(const WidgetColorPallet &pallet)
{
    QList<int> selected;
    for (const ColorButton *button : buttonsOf(pallet)) {
        if (button->isSelected())
            selected << button->getIndex();
    }
    return selected;
}

// Builds the exact stylesheet a button is expected to carry, from the pen image for that index in
// g_penImages and a horizontal offset; the tests pass 80 for the selected button and 0 for every
// other one, e.g. style(2, 0) ends in "0 0 0 0 repeat".
QString style(int index, int offset)
{
    return QStringLiteral("border-image: url(:/image/class/%1) 0 0 0 %2 repeat").arg(g_penImages.at(index)).arg(offset);
}

} // namespace

// Each test builds its own parentless palette on the stack; only the action log file is shared
// across the whole run.
class TestWidgetColorPallet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void buildsTwelveButtonsWithRedSelected();
    void choosingAColourSignalsAndHides_data();
    void choosingAColourSignalsAndHides();
    void onlyTheChosenButtonLooksSelected();
    void choosingTheSelectedColourAgain();
    void leavingHidesWithoutAChoice();
    void closeButtonHides();
    void selectedLookShowsOnScreen();

private:
    QString actionLogText() const;

    // Kept for the life of the test object, so the action log file stays on disk until the last
    // test has read it.
    QTemporaryDir m_dir;
    QString m_actionLog;
};

// Points the ActionLog singleton at the temporary file once, before any test, so the colour
// choices of every data row land in the same file.
void TestWidgetColorPallet::initTestCase()
{
    m_actionLog = m_dir.filePath(QStringLiteral("test.action.log"));
    QVERIFY(ActionLog::instance()->init(m_actionLog));
}

// Reads the whole file, so later data rows also see the entries written by earlier ones.
QString TestWidgetColorPallet::actionLogText() const
{
    return ActionLogReader::text(m_actionLog);
}

void TestWidgetColorPallet::buildsTwelveButtonsWithRedSelected()
{
    WidgetColorPallet pallet(nullptr);
    QVERIFY(pallet.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(pallet.size(), QSize(522, 368));
    const QList<ColorButton *> buttons = buttonsOf(pallet);
    QCOMPARE(buttons.size(), 12);
    auto *grid = pallet.findChild<QGridLayout *>(QStringLiteral("gridLayout"));
    QVERIFY(grid);
    // Button i must sit at row i / 4 and column i % 4 of the grid, e.g. index 5 at row 1, column
    // 1; the twelve buttons fill three rows of four.
    for (int i = 0; i < 12; ++i) {
        ColorButton *button = buttons.at(i);
        QCOMPARE(button->getIndex(), i);
        QCOMPARE(button->getColor(), g_penColors.at(i));
        // Only red, index 0, starts out selected, and only it carries the offset of 80.
        QCOMPARE(button->isSelected(), i == 0);
        QCOMPARE(button->styleSheet(), style(i, i == 0 ? 80 : 0));
        QCOMPARE(grid->itemAtPosition(i / 4, i % 4)->widget(), button);
    }
    // Pins the blue entry so the Blue row's expected info text below is tied to a known colour.
    QCOMPARE(g_penColors.at(5), QColor(30, 101, 242));
    QCOMPARE(pallet.findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("Select color"));
}

// The info text is the colour as alpha then red, green, blue in hex, e.g. Blue (30, 101, 242)
// gives ff, 1e, 65, f2. Black's zero channels appear as a space and a zero, so each row's text is
// matched literally rather than rebuilt from the colour.
void TestWidgetColorPallet::choosingAColourSignalsAndHides_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("info");
    QTest::newRow("Red") << 0 << QStringLiteral("{value:fff54330}");
    QTest::newRow("Blue") << 5 << QStringLiteral("{value:ff1e65f2}");
    QTest::newRow("Black") << 9 << QStringLiteral("{value:ff 0 0 0}");
    QTest::newRow("Gray") << 10 << QStringLiteral("{value:ff777777}");
    QTest::newRow("White") << 11 << QStringLiteral("{value:ffffffff}");
}

void TestWidgetColorPallet::choosingAColourSignalsAndHides()
{
    QFETCH(int, index);
    QFETCH(QString, info);
    WidgetColorPallet pallet(nullptr);
    // The palette is shown and exposed first, so its being invisible after the click proves that
    // the click hid it.
    pallet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pallet));

    // Colour first, then index, each once.
    QStringList order;
    QColor color;
    int chosenIndex = -1;
    // Two lambdas append to one list so that the order of the two different signals can be
    // checked, which separate spies could not show.
    connect(&pallet, &WidgetColorPallet::getColor, this, [&](QColor c) { order << "color"; color = c; });
    connect(&pallet, &WidgetColorPallet::signal_getColorIndex, this, [&](int i) { order << "index"; chosenIndex = i; });
    QSignalSpy hidden(&pallet, &WidgetColorPallet::signal_ColorPalletHidden);

    QTest::mouseClick(buttonsOf(pallet).at(index), Qt::LeftButton);
    QCOMPARE(order, QStringList({ "color", "index" }));
    QCOMPARE(color, g_penColors.at(index));
    QCOMPARE(chosenIndex, index);
    QVERIFY(!pallet.isVisible());
    QCOMPARE(hidden.count(), 1);
    const QString log = actionLogText();
    // The log grows across the data rows, so only containment is checked; on failure the last 200
    // characters are printed.
    QVERIFY2(log.contains(QStringLiteral(",click_select_color,") + info), qPrintable(log.right(200)));
}

void TestWidgetColorPallet::onlyTheChosenButtonLooksSelected()
{
    WidgetColorPallet pallet(nullptr);
    const QList<ColorButton *> buttons = buttonsOf(pallet);
    // click() works without showing the palette, so no window is exposed here.
    buttons.at(5)->click();
    QCOMPARE(selectedIndices(pallet), QList<int>({ 5 }));
    buttons.at(2)->click();
    QCOMPARE(selectedIndices(pallet), QList<int>({ 2 }));
    // The previously chosen button 5 must have gone back to offset 0, not only lost its selected
    // state.
    for (const ColorButton *button : buttons)
        QCOMPARE(button->styleSheet(), style(button->getIndex(), button->getIndex() == 2 ? 80 : 0));
}

// Choosing the already selected colour still emits both signals each time, and the selection and
// its look stay on red.
void TestWidgetColorPallet::choosingTheSelectedColourAgain()
{
    WidgetColorPallet pallet(nullptr);
    QSignalSpy colors(&pallet, &WidgetColorPallet::getColor);
    QSignalSpy indices(&pallet, &WidgetColorPallet::signal_getColorIndex);
    const QList<ColorButton *> buttons = buttonsOf(pallet);
    buttons.at(0)->click();
    buttons.at(0)->click();
    QCOMPARE(colors.count(), 2);
    QCOMPARE(indices.count(), 2);
    // The first argument of the second emission, i.e. the index sent by the repeated click.
    QCOMPARE(indices.at(1).at(0).toInt(), 0);
    QCOMPARE(selectedIndices(pallet), QList<int>({ 0 }));
    QCOMPARE(buttons.at(0)->styleSheet(), style(0, 80));
}

void TestWidgetColorPallet::leavingHidesWithoutAChoice()
{
    WidgetColorPallet pallet(nullptr);
    QSignalSpy shown(&pallet, &WidgetColorPallet::signal_ColorPalletShowed);
    QSignalSpy hidden(&pallet, &WidgetColorPallet::signal_ColorPalletHidden);
    QSignalSpy colors(&pallet, &WidgetColorPallet::getColor);
    QSignalSpy indices(&pallet, &WidgetColorPallet::signal_getColorIndex);
    pallet.show();
    QCOMPARE(shown.count(), 1);

    // Enter and Leave are sent straight to the palette, so no real mouse movement or window
    // exposure is needed.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&pallet, &enter);
    // On entering, the palette sets an arrow cursor and stays visible.
    QCOMPARE(pallet.cursor().shape(), Qt::ArrowCursor);
    QVERIFY(pallet.isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&pallet, &leave);
    QVERIFY(!pallet.isVisible());
    QCOMPARE(hidden.count(), 1);
    QCOMPARE(colors.count(), 0);
    QCOMPARE(indices.count(), 0);
    // Leaving hides the palette without emitting a choice, and red stays selected.
    QCOMPARE(selectedIndices(pallet), QList<int>({ 0 }));
}

void TestWidgetColorPallet::closeButtonHides()
{
    WidgetColorPallet pallet(nullptr);
    QSignalSpy hidden(&pallet, &WidgetColorPallet::signal_ColorPalletHidden);
    pallet.show();
    // The close button is found by its object name, so renaming it in the form would break this
    // test.
    QTest::mouseClick(pallet.findChild<QPushButton *>(QStringLiteral("pushButtonClose")), Qt::LeftButton);
    QVERIFY(!pallet.isVisible());
    QCOMPARE(hidden.count(), 1);
}

void TestWidgetColorPallet::selectedLookShowsOnScreen()
{
    WidgetColorPallet pallet(nullptr);
    pallet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pallet));
    const QList<ColorButton *> buttons = buttonsOf(pallet);
    // After the click the palette is shown again before its buttons are grabbed.
    buttons.at(5)->click();
    pallet.show();

    // Every button shows its colour swatch in its middle; only the chosen
    // one has the dark ring around it, and nothing is drawn at its right
    // end, where the strip's next cell would show.
    const QColor ink(0x2f, 0x32, 0x44);
    for (ColorButton *button : buttons) {
        // grab renders the button at its own size, so the sample points below are in button
        // coordinates.
        const QImage image = button->grab().toImage();
        const QPoint centre(55, 46);
        // The swatch is sampled 10 pixels left of the centre (55, 46) and must equal the button's
        // colour exactly.
        const QRgb swatch = image.pixel(centre + QPoint(-10, 0));
        QVERIFY2(swatch == button->getColor().rgb(), qPrintable(QString::number(swatch, 16)));
        // The ring is sampled 22 pixels right of the centre and counts as dark when each channel
        // is within 40 of the ink colour, rather than equal to it.
        const QRgb ring = image.pixel(centre + QPoint(22, 0));
        const bool ringed = std::abs(qRed(ring) - ink.red()) < 40 && std::abs(qBlue(ring) - ink.blue()) < 40
            && std::abs(qGreen(ring) - ink.green()) < 40;
        QCOMPARE(ringed, button->getIndex() == 5);
        // Three pixels in from the right edge on the centre row must be opaque white, showing that
        // no next cell of the image strip shows through.
        QCOMPARE(image.pixel(image.width() - 3, 46), 0xFFFFFFFFu);
    }
}

LESSONRY_TEST_MAIN(TestWidgetColorPallet)
#include "tst_widgetcolorpallet.moc"
