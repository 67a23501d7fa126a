/*
 * Checks LoginInfo's JSON text form: the exact compact shape it writes, that writing then reading
 * returns the same fields, and how reading treats quoted numbers, large numbers, nulls, missing
 * keys and text that is not JSON. A local helper builds a filled LoginInfo so each test starts
 * from known field values. readsTolerantly is data-driven: each row gives the JSON and the field
 * values expected after reading it into an already filled object, so a missing key shows as a kept
 * start value.
 */
#include "biz/login/logininfo.h"
#include "testmain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Fills every field of a default LoginInfo; remember and autoLogin are plain ints, so tests can
// seed values other than 0 and 1, such as the 7 used in readsTolerantly.
LoginInfo loginInfo(const QString &username, const QString &password, int remember, int autoLogin,
                    const QString &avatarUrl = QString())
{
    LoginInfo info;
    info.username = username;
    info.password = password;
    info.shouldRememberPassword = remember;
    info.shouldAutoLogin = autoLogin;
    info.avatarUrl = avatarUrl;
    return info;
}

} // namespace

// The saved login is read back by later versions too: its JSON form must
// keep exactly its five keys and types, and reading must be tolerant.
class tst_LoginInfo : public QObject
{
    Q_OBJECT

private slots:
    void writesExactlyFiveKeysCompact();
    void roundTrip();
    void readsTolerantly_data();
    void readsTolerantly();
    void notJsonKeepsEverything();
};

void tst_LoginInfo::writesExactlyFiveKeysCompact()
{
    const LoginInfo info = loginInfo(QStringLiteral("13800000001"), QStringLiteral("student123"), 1, 1,
                                     QStringLiteral("http://127.0.0.1:1/files/a.png"));

    const QString text = info.toJsonText();
    // Compact form means no newline and no space after a colon, so the saved text has a single
    // exact shape.
    QVERIFY(!text.contains(QLatin1Char('\n')));
    QVERIFY(!text.contains(QStringLiteral(": ")));
    // The two flags are written as bare numbers, not as quoted text or true/false.
    QVERIFY(text.contains(QStringLiteral("\"shouldAutoLogin\":1")));
    QVERIFY(text.contains(QStringLiteral("\"shouldRememberPassword\":1")));

    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    QStringList keys = object.keys();
    // Sorting fixes the order before the comparison, so any extra or missing key fails it.
    keys.sort();
    QCOMPARE(keys, QStringList({ "avatarUrl", "password", "shouldAutoLogin", "shouldRememberPassword", "username" }));
    // QJsonValue reports any JSON number through isDouble, so this checks that the flag is a
    // number.
    QVERIFY(object.value(QStringLiteral("shouldAutoLogin")).isDouble());
    QVERIFY(object.value(QStringLiteral("shouldRememberPassword")).isDouble());
    QCOMPARE(object.value(QStringLiteral("password")).toString(), QStringLiteral("student123"));
}

void tst_LoginInfo::roundTrip()
{
    // The username and password carry quote, comma, colon and plus characters, so the round trip
    // checks escaping on write and unescaping on read.
    const LoginInfo info =
        loginInfo(QStringLiteral("teacher+1@example.com"), QStringLiteral("p\"a,s:s"), 1, 0, QStringLiteral("C:/pics/a.png"));

    LoginInfo back;
    QVERIFY(LoginInfo::fromJsonText(info.toJsonText(), back));
    QCOMPARE(back.username, info.username);
    QCOMPARE(back.password, info.password);
    // Literals are used so that 1 and 0 each have to survive the trip as distinct values.
    QCOMPARE(back.shouldRememberPassword, 1);
    QCOMPARE(back.shouldAutoLogin, 0);
    QCOMPARE(back.avatarUrl, info.avatarUrl);
}

void tst_LoginInfo::readsTolerantly_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("remember");
    QTest::addColumn<int>("autoLogin");

    // Start values: "old", "oldpass", 7, 7; a missing key keeps them.
    QTest::newRow("empty object keeps all") << "{}" << "old" << "oldpass" << 7 << 7;
    QTest::newRow("only username") << R"({"username":"u"})" << "u" << "oldpass" << 7 << 7;
    // Quoted digits are still read as numbers for the flags: "1" becomes 1 and "0" becomes 0.
    QTest::newRow("ints as text") << R"({"shouldRememberPassword":"1","shouldAutoLogin":"0"})" << "old" << "oldpass" << 1 << 0;
    // 13800000001 does not fit a 32-bit int, and such a number ends up as the text "0"; the small
    // number in the next row keeps its digits.
    QTest::newRow("number as user name") << R"({"username":13800000001})" << "0" << "oldpass" << 7 << 7;
    QTest::newRow("small number as user name") << R"({"username":12345})" << "12345" << "oldpass" << 7 << 7;
    // A JSON null is not treated as missing: it clears username to empty and shouldAutoLogin to 0,
    // while the absent password and remember flag keep their start values.
    QTest::newRow("null clears") << R"({"username":null,"shouldAutoLogin":null})" << "" << "oldpass" << 7 << 0;
    // A top-level array is valid JSON, so reading still reports success, but no field is taken
    // from it.
    QTest::newRow("top-level array") << "[1,2]" << "old" << "oldpass" << 7 << 7;
}

void tst_LoginInfo::readsTolerantly()
{
    QFETCH(QString, json);
    // The start values differ from every value a row writes, so a kept field can be told apart
    // from one that was read.
    LoginInfo info = loginInfo(QStringLiteral("old"), QStringLiteral("oldpass"), 7, 7);

    // Every row expects success, the array row included.
    QVERIFY(LoginInfo::fromJsonText(json, info));
    QTEST(info.username, "username");
    QTEST(info.password, "password");
    QTEST(info.shouldRememberPassword, "remember");
    QTEST(info.shouldAutoLogin, "autoLogin");
}

void tst_LoginInfo::notJsonKeepsEverything()
{
    LoginInfo info;
    info.username = QStringLiteral("kept");
    // The broken text still carries the password: the log names only where
    // parsing stopped, never the text itself.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^parse json error:\\d+, offset:\\d+, length:36$")));
    // The text lacks its closing brace, so parsing fails; its length, 1 + 10 + 1 + 3 + 1 + 10 + 1
    // + 9 = 36 characters, is what the log line reports.
    QVERIFY(!LoginInfo::fromJsonText(QStringLiteral("{\"username\":\"a\",\"password\":\"secret1\""), info));
    QCOMPARE(info.username, QStringLiteral("kept"));
    // The field stays at its default-constructed 0, so a failed read writes nothing into info.
    QCOMPARE(info.shouldAutoLogin, 0);
}

LESSONRY_TEST_GUILESS_MAIN(tst_LoginInfo)
#include "tst_logininfo.moc"
