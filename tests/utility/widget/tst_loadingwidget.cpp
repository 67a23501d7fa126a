/*
 * Tests LoadingWidget, a panel of loading, failure and no-data pages that replaces a content
 * widget. ListWithPanel puts a list and a panel built with the same layout into one window, so
 * tests check which of the two is visible after each setLoadingState, and page finds the panel's
 * pages by object name. In states 0 to 2 one page shows and the list hides, in 3 and 4 the panel
 * hides and the list shows, and other values keep the page already shown. Further tests cover the
 * standalone modal overlay, the retry signal, per-state texts, the animation's running state,
 * style colours and the Chinese translation.
 */
#include "testmain.h"
#include "utility/widget/loadingwidget.h"

#include <QLabel>
#include <QListWidget>
#include <QMovie>
#include <QPushButton>
#include <QSignalSpy>
#include <QTranslator>
#include <QVBoxLayout>
#include <QTest>

namespace {

// A list and the panel that stands in for it, sharing one layout.
struct ListWithPanel
{
    ListWithPanel()
    {
        window.resize(600, 400);
        layout = new QVBoxLayout(&window);
        list = new QListWidget(&window);
        layout->addWidget(list);
        // Built after the list, so the panel takes the slot next to it at index 1.
        panel = new LoadingWidget(layout, &window);
        window.show();
    }

    QWidget *page(const char *name) const { return panel->findChild<QWidget *>(QLatin1String(name)); }

    QWidget window;
    QVBoxLayout *layout;
    QListWidget *list;
    LoadingWidget *panel;
};

} // namespace

class TestLoadingWidget : public QObject
{
    Q_OBJECT

private slots:
    void startsShowingTheContent();
    void states_data();
    void states();
    void unknownStateKeepsPage_data();
    void unknownStateKeepsPage();
    void panelAloneInLayout();
    void standaloneOverlay();
    void retryEmitsReloadAndKeepsPage();
    void stateTexts();
    void animationRunsOnlyWhileLoading();
    void styleColors();
    void chineseTexts();
};

void TestLoadingWidget::startsShowingTheContent()
{
    ListWithPanel f;
    // A new panel reports state 3, showing the content.
    QCOMPARE(f.panel->getLoadingState(), 3);
    QCOMPARE(f.layout->indexOf(f.panel), 1);
    QVERIFY(f.list->isVisible());
    QVERIFY(!f.panel->isVisible());

    // Out of the box the pages are see-through: the window shows behind
    // the animation.
    f.panel->setLoadingState(0);
    QWidget *page = f.page("widgetLoading");
    const QImage image = f.window.grab().toImage();
    // The grabbed pixel equals the window's palette colour, so the page paints no background of
    // its own.
    QCOMPARE(QColor(image.pixel(page->mapTo(&f.window, QPoint(2, 2)))),
             f.window.palette().color(QPalette::Window));
}

void TestLoadingWidget::states_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("contentShown");
    QTest::addColumn<QString>("page"); // the one page shown, empty for none

    QTest::newRow("loading") << 0 << false << "widgetLoading";
    QTest::newRow("network failure") << 1 << false << "widgetLoadingFailure";
    QTest::newRow("no data") << 2 << false << "widgetNoData";
    QTest::newRow("content") << 3 << true << "";
    QTest::newRow("hidden") << 4 << true << "";
}

void TestLoadingWidget::states()
{
    QFETCH(int, state);
    QFETCH(bool, contentShown);
    QFETCH(QString, page);

    ListWithPanel f;
    // From every other state, so no page is left over from before.
    for (int from : { 0, 1, 2, 3, 4 }) {
        f.panel->setLoadingState(from);
        f.panel->setLoadingState(state);
        QCOMPARE(f.panel->getLoadingState(), state);
        QCOMPARE(f.list->isVisible(), contentShown);
        QCOMPARE(f.panel->isVisible(), !contentShown);
        // isVisibleTo(panel) judges each page against the panel, so it holds even when the panel
        // itself is hidden.
        for (const char *name : { "widgetLoading", "widgetLoadingFailure", "widgetNoData" })
            QCOMPARE(f.page(name)->isVisibleTo(f.panel), page == QLatin1String(name));
    }
}

void TestLoadingWidget::unknownStateKeepsPage_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("above 4") << 7;
    QTest::newRow("negative") << -1;
}

void TestLoadingWidget::unknownStateKeepsPage()
{
    QFETCH(int, state);

    ListWithPanel f;
    f.panel->setLoadingState(1);
    f.panel->setLoadingState(state);
    // The unknown value is stored and reported, yet the pages stay as state 1 left them.
    QCOMPARE(f.panel->getLoadingState(), state);
    QVERIFY(f.page("widgetLoadingFailure")->isVisible());
    QVERIFY(!f.page("widgetLoading")->isVisible());
    QVERIFY(!f.page("widgetNoData")->isVisible());
    QVERIFY(!f.list->isVisible());
    QVERIFY(f.panel->isVisible());
}

void TestLoadingWidget::panelAloneInLayout()
{
    QWidget window;
    QVBoxLayout *layout = new QVBoxLayout(&window);
    // With nothing else in the layout, the states simply show and hide the panel.
    LoadingWidget *panel = new LoadingWidget(layout, &window);
    window.show();
    panel->setLoadingState(0);
    QVERIFY(panel->isVisible());
    panel->setLoadingState(3);
    QVERIFY(!panel->isVisible());
}

void TestLoadingWidget::standaloneOverlay()
{
    QWidget window;
    window.resize(600, 400);
    window.show();
    // The constructor without a layout makes a window-modal panel that starts hidden; states 0 and
    // 2 show it and 4 hides it.
    LoadingWidget *panel = new LoadingWidget(&window);
    QCOMPARE(panel->windowModality(), Qt::WindowModal);
    QVERIFY(!panel->isVisible());
    panel->setLoadingState(0);
    QVERIFY(panel->isVisible());
    panel->setLoadingState(4);
    QVERIFY(!panel->isVisible());
    panel->setLoadingState(2);
    QVERIFY(panel->isVisible());
}

void TestLoadingWidget::retryEmitsReloadAndKeepsPage()
{
    ListWithPanel f;
    f.panel->setLoadingState(1);
    QSignalSpy reload(f.panel, &LoadingWidget::signal_reload);
    QPushButton *retry = f.panel->findChild<QPushButton *>(QStringLiteral("pushButtonReload"));
    QVERIFY(retry);
    // Retry only emits signal_reload; the state stays at network failure until the owner changes
    // it.
    QTest::mouseClick(retry, Qt::LeftButton);
    QCOMPARE(reload.count(), 1);
    QCOMPARE(f.panel->getLoadingState(), 1);
    QVERIFY(f.page("widgetLoadingFailure")->isVisible());
}

void TestLoadingWidget::stateTexts()
{
    ListWithPanel f;
    const char *labels[] = { "labelLoadingNum", "labelLoadingFailure", "labelLoadingNoData" };
    QCOMPARE(f.panel->findChild<QLabel *>(QLatin1String(labels[0]))->text(), QStringLiteral("Loading..."));
    QCOMPARE(f.panel->findChild<QLabel *>(QLatin1String(labels[1]))->text(), QStringLiteral("The network is busy"));
    QCOMPARE(f.panel->findChild<QLabel *>(QLatin1String(labels[2]))->text(), QStringLiteral("There is nothing"));

    for (int state = 0; state < 3; ++state) {
        const QString text = QStringLiteral("text %1").arg(state);
        // Index 0, 1 and 2 select the loading, failure and no-data label in that order.
        f.panel->setStateText(text, state);
        QCOMPARE(f.panel->findChild<QLabel *>(QLatin1String(labels[state]))->text(), text);
    }
    // 3 and -1 have no label, so they change nothing, as the loop below confirms.
    f.panel->setStateText(QStringLiteral("ignored"), 3);
    f.panel->setStateText(QStringLiteral("ignored"), -1);
    for (int state = 0; state < 3; ++state)
        QCOMPARE(f.panel->findChild<QLabel *>(QLatin1String(labels[state]))->text(), QStringLiteral("text %1").arg(state));
}

// The animation runs only while the loading page is on screen: a panel that
// shows its content (or is hidden with its window) does not wake the
// client; another animation replaces the first instead of running beside it.
void TestLoadingWidget::animationRunsOnlyWhileLoading()
{
    ListWithPanel f;
    QLabel *animation = f.panel->findChild<QLabel *>(QStringLiteral("labelClassLoading"));
    QVERIFY(animation->movie());
    QCOMPARE(animation->movie()->fileName(), QStringLiteral(":/image/class/classLoading.gif"));
    QVERIFY(animation->movie()->isValid());
    QCOMPARE(animation->movie()->state(), QMovie::NotRunning);

    f.panel->setLoadingState(LoadingWidget::StateLoading);
    QCOMPARE(animation->movie()->state(), QMovie::Running);
    // Hiding the window stops the movie and showing it restarts it, so the running state follows
    // on-screen visibility.
    f.window.hide();
    QCOMPARE(animation->movie()->state(), QMovie::NotRunning);
    f.window.show();
    QCOMPARE(animation->movie()->state(), QMovie::Running);

    f.panel->playGif(QStringLiteral(":/image/class/classLoading_greyBG.gif"));
    QCOMPARE(animation->movie()->fileName(), QStringLiteral(":/image/class/classLoading_greyBG.gif"));
    QVERIFY(animation->movie()->isValid());
    QVERIFY(animation->movie()->frameCount() > 1);
    QCOMPARE(animation->movie()->state(), QMovie::Running);
    // Still one QMovie child: playGif replaced the old movie instead of adding a second.
    QCOMPARE(f.panel->findChildren<QMovie *>().size(), 1);

    for (int state : { LoadingWidget::StateNetworkFailure, LoadingWidget::StateNoData, LoadingWidget::StateContent,
                       LoadingWidget::StateHidden }) {
        f.panel->setLoadingState(state);
        QCOMPARE(animation->movie()->state(), QMovie::NotRunning);
    }
}

void TestLoadingWidget::styleColors()
{
    ListWithPanel f;
    // The colours the course window uses for its overlay.
    f.panel->setStyleColor(QStringLiteral("#ffffff"), QStringLiteral(" rgb(70, 68, 68)"),
                           QStringLiteral("rgba(70, 68, 68, 0.2)"));
    QCOMPARE(f.panel->findChild<QLabel *>(QStringLiteral("labelLoadingNum"))->styleSheet(),
             QStringLiteral("QLabel\n{\ncolor:#ffffff;\nfont-size:18px;\n}\n"));
    QCOMPARE(f.panel->findChild<QLabel *>(QStringLiteral("labelLoadingNoData"))->styleSheet(),
             QStringLiteral("QLabel\n{\ncolor:#ffffff;\nfont-size:14px;\n}\n"));
    // The page colour was passed with a leading space, which is gone from the written sheet.
    QCOMPARE(f.page("widgetLoading")->styleSheet(), QStringLiteral("QWidget\n{\nbackground-color:rgb(70, 68, 68);\n}\n"));
    // The third colour goes to the child named widget.
    QCOMPARE(f.page("widget")->styleSheet(), QStringLiteral("QWidget\n{\nbackground-color:rgba(70, 68, 68, 0.2);\n}\n"));

    // On screen: the loading page is filled with the page colour.
    f.panel->setStyleColor(QStringLiteral("#ffffff"), QStringLiteral("#123456"), QStringLiteral("rgba(0, 0, 0, 0)"));
    f.panel->setLoadingState(0);
    QWidget *page = f.page("widgetLoading");
    const QImage image = f.window.grab().toImage();
    QCOMPARE(QColor(image.pixel(page->mapTo(&f.window, QPoint(2, 2)))), QColor(0x12, 0x34, 0x56));
    // The opposite corner has the same colour, so the page is filled to its edges.
    QCOMPARE(QColor(image.pixel(page->mapTo(&f.window, QPoint(page->width() - 3, page->height() - 3)))),
             QColor(0x12, 0x34, 0x56));

    // And the retry button keeps its own colour.
    f.panel->setLoadingState(1);
    QPushButton *retry = f.panel->findChild<QPushButton *>(QStringLiteral("pushButtonReload"));
    QCOMPARE(retry->size(), QSize(120, 34));
    // Pixel (60, 4) lies near the top middle of the 120 x 34 button and keeps its own colour
    // whatever page colour was set above.
    QCOMPARE(QColor(retry->grab().toImage().pixel(60, 4)), QColor(0xf0, 0x64, 0x50));
}

void TestLoadingWidget::chineseTexts()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/languages/change_language_CN.qm")));
    QCoreApplication::installTranslator(&translator);
    ListWithPanel f;
    // The texts are checked after the translator is removed, so they must stay as they were set
    // while the panel was built.
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(f.panel->findChild<QLabel *>(QStringLiteral("labelLoadingNum"))->text(), QStringLiteral("加载中..."));
    QCOMPARE(f.panel->findChild<QLabel *>(QStringLiteral("labelLoadingFailure"))->text(), QStringLiteral("网络繁忙"));
    QCOMPARE(f.panel->findChild<QLabel *>(QStringLiteral("labelLoadingNoData"))->text(), QStringLiteral("暂无内容"));
    QCOMPARE(f.panel->findChild<QPushButton *>(QStringLiteral("pushButtonReload"))->text(), QStringLiteral("点击重试"));
}

LESSONRY_TEST_MAIN(TestLoadingWidget)
#include "tst_loadingwidget.moc"
