/*
 * Runs launch arguments through SupervisionClass::analysisSupervisionParameter and checks the
 * static flag, token and class id it stores, and how many warnings it logs; init clears that
 * shared state before every row.
 */
#include "messagecatcher.h"
#include "testmain.h"

#include "widget/supervisionclass.h"

#include <QTest>

class TestSupervisionClass : public QObject
{
    Q_OBJECT

private slots:
    // Without this reset the first row's true flag and values would still stand when the "no
    // marker" row expects false and empty strings.
    void init()
    {
        SupervisionClass::setSupervisionClassFlag(false);
        SupervisionClass::setSupervisionToken(QString());
        SupervisionClass::setSupervisionClassId(QString());
    }

    void parse_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("classId");
        QTest::addColumn<int>("warnings"); // one per marker missing
        // The token keeps its "=" and "%2F" undecoded and ends where "&classId=" begins.
        QTest::newRow("token and class") << "velmo://supervisionClass/?token=a=b%2F&classId=4711" << true << "a=b%2F" << "4711" << 0;
        QTest::newRow("no marker") << "velmo://other/?token=x&classId=1" << false << "" << "" << 0;
        QTest::newRow("marker case-sensitive") << "SupervisionClass/?token=x&classId=1" << false << "" << "" << 0;
        QTest::newRow("no class id") << "supervisionClass/?token=xyz" << true << "xyz" << "" << 1;
        QTest::newRow("no token") << "supervisionClass/?classId=9" << true << "" << "9" << 1;
        QTest::newRow("neither") << "supervisionClass/?tok=1&class=2" << true << "" << "" << 2;
        // With classId first, the class id runs to the end and takes "9&token=t", while the token
        // is still "t".
        QTest::newRow("class id before token") << "supervisionClass/?classId=9&token=t" << true << "t" << "9&token=t" << 0;
        QTest::newRow("empty values") << "supervisionClass/?token=&classId=" << true << "" << "" << 0;
    }

    void parse()
    {
        QFETCH(QString, argument);
        QFETCH(bool, flag);
        QFETCH(QString, token);
        QFETCH(QString, classId);
        QFETCH(int, warnings);
        MessageCatcher log;
        SupervisionClass::analysisSupervisionParameter(argument);
        // Counted by prefix, so the "neither" row expects two warnings, one for the token and one
        // for the class id.
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("<supervision> no ")), warnings);
        QCOMPARE(SupervisionClass::getSupervisionClassFlag(), flag);
        QCOMPARE(SupervisionClass::getSupervisionToken(), token);
        QCOMPARE(SupervisionClass::getSupervisionClassId(), classId);
    }
};

LESSONRY_TEST_GUILESS_MAIN(TestSupervisionClass)

#include "tst_supervisionclass.moc"
