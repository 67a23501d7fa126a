/*
 * Checks the help button of a title bar built with false as its second argument: its style sheet
 * uses the English help sprite at both offsets and not the generic help icon, and one click opens
 * a single page whose address ends in the FAQ path on the local host.
 */
#include "testmain.h"
#include "utility/widget/widgettitlebar.h"

#include "utility/webpage.h"

#include <QPushButton>
#include <QTest>

// The teacher client shows the English help sprite and opens the FAQ page.
class TestWidgetTitleBarTeacher : public QObject
{
    Q_OBJECT

private slots:
    void helpSpriteAndPage();
};

void TestWidgetTitleBarTeacher::helpSpriteAndPage()
{
    QWidget window;
    WidgetTitleBar bar(&window, false);
    const QString sheet = bar.findChild<QPushButton *>(QStringLiteral("pushButtonHelp"))->styleSheet();
    QVERIFY(sheet.contains(QStringLiteral("border-image:url(:/image/class/helpImgEn.png) 0 0 0 0 repeat;")));
    QVERIFY(sheet.contains(QStringLiteral("border-image:url(:/image/class/helpImgEn.png) 0 0 0 80 repeat;")));
    QVERIFY(!sheet.contains(QStringLiteral("icon_help.png")));

    QList<QUrl> opened;
    WebPage::setOpener([&opened](const QUrl &url) {
        opened.append(url);
        return true;
    });
    QTest::mouseClick(bar.findChild<QPushButton *>(QStringLiteral("pushButtonHelp")), Qt::LeftButton);
    // Restored before the checks, because a failing check returns early and would leave the opener
    // holding a reference to the destroyed list.
    WebPage::setOpener(WebPage::Opener());
    QCOMPARE(opened.size(), 1);
    QVERIFY(opened.first().toString().endsWith(QStringLiteral("/Web/Index/faq")));
    QCOMPARE(opened.first().host(), QStringLiteral("127.0.0.1"));
}

LESSONRY_TEST_MAIN(TestWidgetTitleBarTeacher)
#include "tst_widgettitlebar_teacher.moc"
