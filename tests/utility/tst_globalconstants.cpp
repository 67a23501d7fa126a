/*
 * Checks shared constants. Four pen lists are indexed in parallel, so one index picks a colour
 * together with its button, pen and second-button images. A short flower list must match the start
 * of a long one. Two text constants are fixed, and two supervision values are expected empty.
 */
#include "testmain.h"
#include "utility/globalconstants.h"

#include <QTest>

class TestGlobalConstants : public QObject
{
    Q_OBJECT

private slots:
    void paletteListsRunInParallel();
    void paletteEntry_data();
    void paletteEntry();
    void flowerLists();
    void texts();
};

void TestGlobalConstants::paletteListsRunInParallel()
{
    // Each list must hold the same 12 entries, so any index valid for the colours is also valid
    // for each image list.
    QCOMPARE(g_penColors.size(), 12);
    QCOMPARE(g_penButtonImages.size(), 12);
    QCOMPARE(g_penImages.size(), 12);
    QCOMPARE(g_penSecondButtonImages.size(), 12);
    // Every palette colour is expected to be fully opaque (alpha 255).
    for (const QColor &color : g_penColors)
        QCOMPARE(color.alpha(), 255);
}

void TestGlobalConstants::paletteEntry_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("pen");
    QTest::addColumn<QString>("secondButton");

    // These rows spot-check the first entry, a middle one (8) and the last (11).
    QTest::newRow("first") << 0 << "#f54330" << "btnRed.png" << "red.png" << "btnRed_t.png";
    QTest::newRow("pink") << 8 << "#fa8cbe" << "btnPink.png" << "pink.png" << "btnPink_t.png";
    QTest::newRow("last") << 11 << "#ffffff" << "btnWhite.png" << "white.png" << "btnWhite_t.png";
}

void TestGlobalConstants::paletteEntry()
{
    QFETCH(int, index);
    QFETCH(QString, color);
    QFETCH(QString, button);
    QFETCH(QString, pen);
    QFETCH(QString, secondButton);

    // QColor::name() gives lowercase #rrggbb, which is why the expected strings are written that
    // way.
    QCOMPARE(g_penColors.at(index).name(), color);
    QCOMPARE(g_penButtonImages.at(index), button);
    QCOMPARE(g_penImages.at(index), pen);
    QCOMPARE(g_penSecondButtonImages.at(index), secondButton);
}

void TestGlobalConstants::flowerLists()
{
    QCOMPARE(g_shortFlowerList.size(), 7);
    QCOMPARE(g_longFlowerList.size(), 14);
    for (int i = 0; i < g_longFlowerList.size(); ++i) {
        const FlowerImage &flower = g_longFlowerList.at(i);
        // File numbering starts at 1: index 0 is flower1.png and index 13 is flower14.png.
        QCOMPARE(flower.path, QStringLiteral(":/image/class/flower%1.png").arg(i + 1));
        QVERIFY(flower.width > 0 && flower.height > 0);
        // The 7 short-list entries must equal the first 7 long-list entries in path and size.
        if (i < g_shortFlowerList.size()) {
            QCOMPARE(g_shortFlowerList.at(i).path, flower.path);
            QCOMPARE(g_shortFlowerList.at(i).width, flower.width);
            QCOMPARE(g_shortFlowerList.at(i).height, flower.height);
        }
    }
}

void TestGlobalConstants::texts()
{
    QCOMPARE(g_downloadTempSuffix, QStringLiteral(".zumixo"));
    QCOMPARE(g_loginInfoKey, QStringLiteral("login/info"));
    QVERIFY(g_supervisionClassId.isEmpty());
    QVERIFY(g_supervisionToken.isEmpty());
}

LESSONRY_TEST_GUILESS_MAIN(TestGlobalConstants)
#include "tst_globalconstants.moc"
