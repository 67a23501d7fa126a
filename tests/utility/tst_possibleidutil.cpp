/*
 * Checks the helper that keeps a "possible id" and other values in the client's settings store,
 * and the one-line system description. The id answers "unknown" until it is set. Setting it logs
 * an info line, and once the store is flushed the value is in a file that a plain QSettings can
 * read. QTest runs the slots in the order declared, so the default is checked before the round
 * trip stores an id.
 */
#include "platform/systemdescription.h"
#include "testmain.h"
#include "utility/possibleidutil.h"
#include "utility/settingsstore.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

class TestPossibleIdUtil : public QObject
{
    Q_OBJECT

private slots:
    void settingsStoreName();
    void possibleIdDefaultsToUnknown();
    void possibleIdRoundTrip();
    void settingsRoundTrip();
    void systemDescriptionFormat();
};

void TestPossibleIdUtil::settingsStoreName()
{
    // The expected name is the application folder with the suffix joined on directly, with no
    // separator between them.
    QCOMPARE(PossibleIdUtil::settingsApplicationName(),
             QCoreApplication::applicationDirPath() + QStringLiteral("studentstudent_lessonry"));
}

void TestPossibleIdUtil::possibleIdDefaultsToUnknown()
{
    // Must stay ahead of possibleIdRoundTrip, because after that slot the stored id would answer
    // here instead of the default.
    QCOMPARE(PossibleIdUtil::getPossibleId(), QStringLiteral("unknown"));
}

void TestPossibleIdUtil::possibleIdRoundTrip()
{
    // ignoreMessage keeps the info line out of the output and also fails the test if that exact
    // line is never logged.
    QTest::ignoreMessage(QtInfoMsg, "setPossibleId:13800138000");
    PossibleIdUtil::setPossibleId(QStringLiteral("13800138000"));
    QCOMPARE(PossibleIdUtil::getPossibleId(), QStringLiteral("13800138000"));
    // Stored, under the key other readers of the store use.
    SettingsStore::instance().flush();
    // The flush above is needed because the store writes behind the caller; a separate QSettings
    // reads only what is already on disk.
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("velmo"),
                       PossibleIdUtil::settingsApplicationName());
    QCOMPARE(settings.value(QStringLiteral("PossibleIdUtil.possible.id")).toString(), QStringLiteral("13800138000"));
}

void TestPossibleIdUtil::settingsRoundTrip()
{
    // The default comes back only because no earlier slot in this process writes "login/info".
    QCOMPARE(PossibleIdUtil::getSetting(QStringLiteral("login/info"), QStringLiteral("none")).toString(), QStringLiteral("none"));
    PossibleIdUtil::setSetting(QStringLiteral("login/info"), QStringLiteral("{\"username\":\"a\"}"));
    QCOMPARE(PossibleIdUtil::getSetting(QStringLiteral("login/info")).toString(), QStringLiteral("{\"username\":\"a\"}"));
}

void TestPossibleIdUtil::systemDescriptionFormat()
{
    // The version may be negative and the kernel version may be empty; the other two fields need
    // at least one character.
    const QRegularExpression format(QStringLiteral(
        "^version:-?\\d+, production name:.+, kernel version:.*, cpu architecture:.+$"));
    QVERIFY2(format.match(getSystemDescription()).hasMatch(), qPrintable(getSystemDescription()));
    // The architecture must be the last field, which the pattern alone would not prove.
    QVERIFY(getSystemDescription().endsWith(QSysInfo::currentCpuArchitecture()));
}

LESSONRY_TEST_GUILESS_MAIN(TestPossibleIdUtil)

#include "tst_possibleidutil.moc"
