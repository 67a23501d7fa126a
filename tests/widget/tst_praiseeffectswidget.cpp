// The praise effect: 72 trophy frames, the shrinking move onto the praised
// tile and the close that releases the class page, with and without a
// tile; the flower scatter's bounds; the praise chime shipped beside the
// program.
#include "scopedtimescale.h"
#include "xvfbdisplay.h"

#include "mgr/singleton.h"
#include "widget/flowerscatter.h"
#include "widget/praiseeffectswidget.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QScreen>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The same key goes to XvfbDisplay::runSelfOnOwnDisplay in onARealDisplay and to
// runOffscreenOrOnDisplay in main, the helper that is given both test classes.
const char kOnDisplay[] = "LESSONRY_PRAISE_ON_DISPLAY";

// A 900×600 class page with one 200×150 child tile at (20, 100), the praised tile. The window owns
// the tile, so a test may delete the tile early and the window drops it.
struct Page
{
    Page()
    {
        window.resize(900, 600);
        tile = new QWidget(&window);
        tile->setGeometry(20, 100, 200, 150);
        window.show();
    }
    QWidget window;
    QWidget *tile;
};

// Keeps a widget open while it lives: its close events are refused.
class KeepOpen : public QObject
{
public:
    explicit KeepOpen(QWidget *widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    ~KeepOpen() override
    {
        // The QPointer turns null if the widget was deleted first; only a living widget has its
        // filter removed.
        if (m_widget)
            m_widget->removeEventFilter(this);
    }

protected:
    // Only close events are stopped. Ignoring the event and returning true makes close() fail and
    // leaves the widget shown; every other event goes on unchanged.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        event->ignore();
        return true;
    }

private:
    QPointer<QWidget> m_widget;
};

// Each trophy frame is shown by swapping the label's stylesheet, so the current frame is read from
// that text.
QString trophyStyle(PraiseEffectsWidget *effect)
{
    return effect->trophyLabel()->styleSheet();
}

} // namespace

class TestPraiseEffectsWidget : public QObject
{
    Q_OBJECT

private slots:
    void trophyPlaysItsFramesThenStops();
    void shrinksOntoTheTargetThenCloses();
    void withoutTargetClosesInPlace_data();
    void withoutTargetClosesInPlace();
    void runsByItselfAndDeletesItself();
    void maximizedWindowEnlargesTheTrophy();
    void earlyCloseSignalsOnce();
    void pageGoingAwayDuringTheEffect();
    void flowersStayInsideTheOverlay();
    void noFlowersWithoutArea();
    void boundedRandomStaysInRange();
    void chimeIsShippedBesideTheProgram();
    void onARealDisplay();
};

void TestPraiseEffectsWidget::trophyPlaysItsFramesThenStops()
{
    Page page;
    auto *effect = new PraiseEffectsWidget(&page.window);
    // A new effect shows frame 0 at once, with its frame timer already running.
    QCOMPARE(effect->frame(), 0);
    QVERIFY(trophyStyle(effect).contains(QStringLiteral("trophy_0.png")));
    QVERIFY(effect->isFrameTimerActive());
    // Each call to slot_imageToFlash moves one frame on; after 71 calls frame 71, the last
    // picture, shows and the timer still runs.
    for (int frame = 1; frame < PraiseEffectsWidget::kFrameCount; ++frame) {
        effect->slot_imageToFlash();
        QCOMPARE(trophyStyle(effect), QStringLiteral("border-image: url(:/image/trophy/trophy_%1.png);").arg(frame));
    }
    QVERIFY(effect->isFrameTimerActive());
    // One more call stops the timer. The counter reaches 72, one past the last picture, and the
    // label keeps trophy_71.
    effect->slot_imageToFlash();
    QVERIFY(!effect->isFrameTimerActive());
    QCOMPARE(effect->frame(), 72);
    QVERIFY(trophyStyle(effect).contains(QStringLiteral("trophy_71.png")));
    // Every frame is compiled in.
    for (int frame = 0; frame < PraiseEffectsWidget::kFrameCount; ++frame)
        QVERIFY2(QFile::exists(QStringLiteral(":/image/trophy/trophy_%1.png").arg(frame)), qPrintable(QString::number(frame)));
    effect->close();
}

void TestPraiseEffectsWidget::shrinksOntoTheTargetThenCloses()
{
    Page page;
    QPointer<PraiseEffectsWidget> effect = new PraiseEffectsWidget(&page.window);
    effect->setTargetWidget(page.tile);
    effect->show();
    QSignalSpy closed(effect.data(), &PraiseEffectsWidget::signal_close);
    const QRect start = effect->trophyLabel()->geometry();
    effect->slot_moveTrophy();
    QPropertyAnimation *move = effect->moveAnimation();
    QVERIFY(move);
    QCOMPARE(move->duration(), PraiseEffectsWidget::kMoveMs);
    const int w = effect->width();
    const int h = effect->height();
    // The move ends the tile's width in from the effect's right edge and 60 px below the tile's
    // top, at a sixth of the effect's size. For a 900×600 effect that is (700, 160), sized
    // 150×100.
    const QRect end(w - page.tile->width(), page.tile->y() + 60, w / 6, h / 6);
    QCOMPARE(move->endValue().toRect(), end);
    // Setting the animation's clock to half its length puts the trophy between start and end
    // without waiting; nothing has closed yet.
    move->setCurrentTime(PraiseEffectsWidget::kMoveMs / 2);
    const QRect middle = effect->trophyLabel()->geometry();
    QVERIFY(middle != start && middle != end);
    QCOMPARE(closed.size(), 0);
    // At the animation's end the trophy sits exactly on the end rectangle and signal_close fires
    // once. The widget goes away afterwards, so the check waits for it.
    move->setCurrentTime(PraiseEffectsWidget::kMoveMs);
    QCOMPARE(effect->trophyLabel()->geometry(), end);
    QCOMPARE(closed.size(), 1);
    QTRY_VERIFY(effect.isNull());
}

void TestPraiseEffectsWidget::withoutTargetClosesInPlace_data()
{
    QTest::addColumn<bool>("targetGoesAway");
    QTest::newRow("never given") << false;
    QTest::newRow("tile deleted before the move") << true;
}

void TestPraiseEffectsWidget::withoutTargetClosesInPlace()
{
    QFETCH(bool, targetGoesAway);
    Page page;
    QPointer<PraiseEffectsWidget> effect = new PraiseEffectsWidget(&page.window);
    // A tile deleted after setTargetWidget must be handled like no tile at all.
    if (targetGoesAway) {
        effect->setTargetWidget(page.tile);
        delete page.tile;
    }
    effect->show();
    QSignalSpy closed(effect.data(), &PraiseEffectsWidget::signal_close);
    const QRect start = effect->trophyLabel()->geometry();
    // Without a tile there is no move: signal_close fires at once, no animation is made and the
    // trophy stays where it started.
    effect->slot_moveTrophy();
    QCOMPARE(closed.size(), 1);
    QVERIFY(!effect->moveAnimation());
    QCOMPARE(effect->trophyLabel()->geometry(), start);
    QTRY_VERIFY(effect.isNull());
}

void TestPraiseEffectsWidget::runsByItselfAndDeletesItself()
{
    // With the scale at 0.05 the effect runs by itself to its close within the 10 s wait, with no
    // slot called by hand.
    ScopedTimeScale fast(0.05);
    Page page;
    QPointer<PraiseEffectsWidget> effect = new PraiseEffectsWidget(&page.window);
    effect->setTargetWidget(page.tile);
    effect->show();
    QSignalSpy closed(effect.data(), &PraiseEffectsWidget::signal_close);
    QVERIFY(closed.wait(10000));
    QCOMPARE(closed.size(), 1);
    QTRY_VERIFY(effect.isNull());
}

void TestPraiseEffectsWidget::maximizedWindowEnlargesTheTrophy()
{
    QWidget window;
    // Under a maximized parent the trophy is 540×463, about a fifth larger than the 450×386 it
    // gets in a normal window.
    window.showMaximized();
    QTRY_VERIFY(window.isMaximized());
    auto *effect = new PraiseEffectsWidget(&window);
    QCOMPARE(effect->trophyLabel()->size(), QSize(540, 463));
    effect->close();

    QWidget normal;
    normal.resize(800, 600);
    normal.show();
    effect = new PraiseEffectsWidget(&normal);
    QCOMPARE(effect->trophyLabel()->size(), QSize(450, 386));
    // The trophy's left edge sits three quarters of its width left of the centre, and its top a
    // third of its height above it. For 800×600, x = 400 − 337 = 63 and y = 300 − 128 = 172, with
    // integer division truncating.
    QCOMPARE(effect->trophyLabel()->pos(), QPoint((-450 * 3) / 4 + 800 / 2, 600 / 2 - 386 / 3));
    effect->close();
}

void TestPraiseEffectsWidget::earlyCloseSignalsOnce()
{
    Page page;
    QPointer<PraiseEffectsWidget> effect = new PraiseEffectsWidget(&page.window);
    effect->setTargetWidget(page.tile);
    effect->show();
    QSignalSpy closed(effect.data(), &PraiseEffectsWidget::signal_close);
    // Closing while the move runs emits signal_close once, and the effect is still deleted.
    effect->slot_moveTrophy();
    effect->close();
    QCOMPARE(closed.size(), 1);
    QTRY_VERIFY(effect.isNull());
}

void TestPraiseEffectsWidget::pageGoingAwayDuringTheEffect()
{
    ScopedTimeScale fast(0.05);
    auto page = std::make_unique<Page>();
    QPointer<PraiseEffectsWidget> effect = new PraiseEffectsWidget(&page->window);
    effect->setTargetWidget(page->tile);
    effect->show();
    effect->slot_moveTrophy();
    // Destroying the page deletes its child effect at once, while the move is still running.
    page.reset();
    QVERIFY(effect.isNull());
    // Nothing of the effect is left to fire.
    QCoreApplication::processEvents();
}

void TestPraiseEffectsWidget::flowersStayInsideTheOverlay()
{
    ScopedTimeScale fast(0.05);
    Page page;
    auto *effect = new PraiseEffectsWidget(&page.window);
    effect->setTargetWidget(page.tile);
    // The effect would end by itself while the flowers fly.
    auto keepOpen = std::make_unique<KeepOpen>(effect);
    FlowerScatter *flowers = effect->flowerScatter();
    const QSize area = effect->size();
    effect->slot_scatterFlowers();
    // Some flowers appear right away; the rest follow until 200 have been made.
    QVERIFY(flowers->created() >= 5);
    QTRY_COMPARE(flowers->created(), 200);
    for (QLabel *flower : flowers->flowers()) {
        auto *flight = flower->findChild<QPropertyAnimation *>();
        QVERIFY(flight);
        const QRect from = flight->startValue().toRect();
        const QRect to = flight->endValue().toRect();
        // Every flight starts in the middle of the width, 19/40 of the way down: (450, 285) for a
        // 900×600 area.
        QCOMPARE(from.topLeft(), QPoint(area.width() / 2, int((area.height() / 40.0) * 19)));
        QVERIFY(to.x() >= 0 && to.x() < area.width());
        // Ends stay inside the width and in the top fifth of the height. qMax keeps the bound at 1
        // when the height is under 5, so the range is never empty.
        QVERIFY(to.y() >= 0 && to.y() < qMax(1, area.height() / 5));
        // A flower keeps its size in flight, and that size is never empty.
        QVERIFY(from.size() == to.size() && !to.size().isEmpty());
    }
    // All 200 close by themselves; only then is KeepOpen removed, so the effect's own close can go
    // through.
    QTRY_COMPARE(flowers->closed(), 200);
    keepOpen.reset();
    effect->close();
}

void TestPraiseEffectsWidget::noFlowersWithoutArea()
{
    QWidget parent;
    // A zero-sized effect has no area to scatter over: no flower is made, and ending the animation
    // has none to close.
    parent.resize(0, 0);
    auto *effect = new PraiseEffectsWidget(&parent);
    effect->resize(0, 0);
    effect->slot_scatterFlowers();
    QCOMPARE(effect->flowerScatter()->created(), 0);
    effect->slot_animationFinished();
    QCOMPARE(effect->flowerScatter()->closed(), 0);
    effect->close();
}

void TestPraiseEffectsWidget::boundedRandomStaysInRange()
{
    // Any bound of 1 or less yields 0; a larger bound gives values from 0 up to one below it.
    QCOMPARE(FlowerScatter::boundedRandom(0), 0);
    QCOMPARE(FlowerScatter::boundedRandom(-5), 0);
    QCOMPARE(FlowerScatter::boundedRandom(1), 0);
    for (int i = 0; i < 1000; ++i) {
        const int value = FlowerScatter::boundedRandom(600);
        QVERIFY(value >= 0 && value < 600);
    }
    // The table has 14 entries, and each picture path resolves to an existing file.
    QCOMPARE(FlowerTable::count(), 14);
    for (int i = 0; i < FlowerTable::count(); ++i)
        QVERIFY(QFile::exists(QString::fromLatin1(FlowerTable::at(i).picture)));
}

void TestPraiseEffectsWidget::chimeIsShippedBesideTheProgram()
{
    Page page;
    auto *effect = new PraiseEffectsWidget(&page.window);
    const QString path = effect->getSoundEffectFile();
    effect->close();
    // The chime is a plain file in the audioTest directory beside the built program, not a
    // resource path.
    QCOMPARE(path, QStringLiteral(LESSONRY_BIN_DIR "/audioTest/praiseSoundEffect.wav"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(44);
    // The first 44 bytes are the canonical WAV header: RIFF at offset 0, then WAVE and the fmt
    // chunk tag at offset 8. A size above 44 means sound data follows.
    QVERIFY(header.startsWith("RIFF") && header.mid(8, 8) == "WAVEfmt ");
    QVERIFY(file.size() > 44);
}

// The same executable on a private Xvfb display, where no compositing
// manager runs (see main()).
void TestPraiseEffectsWidget::onARealDisplay()
{
    QByteArray output;
    // The child run's output becomes the failure message, so its own failures show here.
    QVERIFY2(XvfbDisplay::runSelfOnOwnDisplay(kOnDisplay, &output), output.constData());
}

// Without a compositing manager the effect over a light classroom leaves
// the classroom to be seen around the trophy, not black. A classroom said
// to be maximized that no window manager grew stays where it was, here
// beside another client's dark window: the effect shows this classroom
// there, not the screen's top-left.
class TestPraiseEffectsOnDisplay : public QObject
{
    Q_OBJECT

private slots:
    void classroomStaysVisibleAroundTheTrophy_data()
    {
        QTest::addColumn<QRect>("place");
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<QRect>("other"); // another window, blue; empty: none
        // First row: a plain window at the top-left, with nothing beside it. Second: the window
        // asks to be maximized on the right half while a blue window fills the left half; with no
        // window manager it keeps its place.
        QTest::newRow("at the top-left") << QRect(0, 0, 900, 600) << false << QRect();
        QTest::newRow("said maximized, on the right beside another window")
            << QRect(640, 0, 640, 600) << true << QRect(0, 0, 640, 600);
    }

    void classroomStaysVisibleAroundTheTrophy()
    {
        QFETCH(QRect, place);
        QFETCH(bool, maximized);
        QFETCH(QRect, other);
        // Frameless, with the palette filling its background in one colour, so a screen grab sees
        // a plain block.
        const auto showFilled = [](QWidget *window, const QColor &colour, const QRect &at) {
            window->setWindowFlags(Qt::FramelessWindowHint);
            QPalette filled = window->palette();
            filled.setColor(QPalette::Window, colour);
            window->setPalette(filled);
            window->setAutoFillBackground(true);
            window->setGeometry(at);
        };
        // Grabs the given area of the whole screen rather than one window, so anything drawn over
        // it shows. RGB32 lets pixels compare against qRgb values.
        const auto grab = [](const QRect &area) {
            return QGuiApplication::primaryScreen()
                ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        QWidget otherWindow;
        if (!other.isEmpty()) {
            showFilled(&otherWindow, Qt::blue, other);
            otherWindow.show();
            QVERIFY(QTest::qWaitForWindowExposed(&otherWindow));
        }
        QWidget window;
        showFilled(&window, Qt::white, place);
        if (maximized)
            window.showMaximized();
        else
            window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A window told to maximize still reports maximized although nothing resized it; the next
        // check shows it kept its place.
        QCOMPARE(window.isMaximized(), maximized);
        const QRect classroom(window.mapToGlobal(QPoint(0, 0)), window.size());
        QCOMPARE(classroom, place);
        // The flowers fly in the upper part; the bottom strip is the
        // classroom's alone (and the trophy's), and dark nowhere.
        const QRect bottom(classroom.left(), classroom.bottom() - 40, classroom.width(), 40);
        // The classroom is on the screen before the effect comes.
        QTRY_VERIFY(grab(bottom).pixel(bottom.width() / 2, 20) == qRgb(255, 255, 255));

        QPointer<PraiseEffectsWidget> effect = new PraiseEffectsWidget(&window);
        // With no compositor the effect must not be translucent, so the grabs below see what it
        // paints itself.
        QVERIFY(!effect->isTranslucent());
        effect->show();
        QVERIFY(QTest::qWaitForWindowExposed(effect));
        const auto dark = [&] {
            const QImage seen = grab(bottom);
            int count = 0;
            for (int y = 0; y < seen.height(); ++y)
                for (int x = 0; x < seen.width(); ++x)
                    count += qGray(seen.pixel(x, y)) < 64;
            return count;
        };
        // Once the effect is on the screen (its trophy is not all white).
        const auto shown = [&] {
            const QImage seen = grab(classroom);
            for (int y = 0; y < seen.height(); y += 4)
                for (int x = 0; x < seen.width(); x += 4)
                    if (seen.pixel(x, y) != qRgb(255, 255, 255))
                        return true;
            return false;
        };
        QTRY_VERIFY(shown());
        // Once the effect shows, no pixel of the strip may be dark: the white classroom must stay
        // visible below the trophy.
        QCOMPARE(dark(), 0);
        effect->close();
        QTRY_VERIFY(effect.isNull());
    }
};

int main(int argc, char *argv[])
{
    int result = 0;
    {
        // The application lives in its own scope, so it is destroyed before releaseSingletons
        // runs.
        QApplication app(argc, argv);
        // Given kOnDisplay and the command line, this helper runs one of the two test classes and
        // returns its result.
        result = runOffscreenOrOnDisplay<TestPraiseEffectsWidget, TestPraiseEffectsOnDisplay>(kOnDisplay, argc, argv);
    }
    // As LESSONRY_TEST_MAIN (testmain.h).
    releaseSingletons();
    return result;
}
#include "tst_praiseeffectswidget.moc"
