/*
 * Checks how BaseApis builds server addresses from the servers.ini named by LESSONRY_SERVERS_INI.
 * Line values 0 to 3 pick the main, United States, Europe and Singapore api hosts, and any other
 * value falls back to main. A trailing slash on a host is dropped, and a missing file gives an
 * empty base, so getUrl returns the bare path. initTestCase must run first: it checks the
 * process-wide line before any test changes it, then writes the ini. cleanup restores both the
 * line and the variable after every test.
 */
#include "biz/httpapi/baseapis.h"
#include "testmain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

// The shipped build talks to production: the line picks the host.
class TestBaseApis : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void serverBaseUrlPerLine_data();
    void serverBaseUrlPerLine();
    void urlFollowsCurrentLine_data();
    void urlFollowsCurrentLine();
    void lineStartsAtMain();
    void missingHostIsEmptyNotGuessed();

private:
    // Keeps servers.ini on disk for the whole run.
    QTemporaryDir m_dir;
    // Path of the written ini, kept so cleanup can point the variable back at it.
    QString m_ini;
};

void TestBaseApis::initTestCase()
{
    // Checked first: nothing has changed the line yet in this process.
    QCOMPARE(BaseApis::getNetLinkType(), NETLINK_MAIN);

    m_ini = m_dir.filePath(QStringLiteral("servers.ini"));
    QFile file(m_ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Singapore's host ends in a slash so the per-line test can show the base drops it; the web
    // and mqtt sections are written, but the tests here check only api hosts.
    file.write("[api]\n"
               "main=http://main.example.test\n"
               "us=http://us.example.test\n"
               "europe=http://eu.example.test\n"
               "singapore=http://sg.example.test/\n"
               "development=http://dev.example.test:9000/dev\n"
               "[web]\nsite=http://www.example.test\n"
               "[mqtt]\nproduction_host=mqtt.example.test\nproduction_port=1883\n"
               "development_host=127.0.0.1\ndevelopment_port=1883\n");
    file.close();
    // BaseApis finds the ini through this environment variable.
    qputenv("LESSONRY_SERVERS_INI", QFile::encodeName(m_ini));
}

void TestBaseApis::cleanup()
{
    // Undoes setNetLinkType from urlFollowsCurrentLine and the variable change from
    // missingHostIsEmptyNotGuessed, so the next test sees the main line and the written ini.
    BaseApis::setNetLinkType(NETLINK_MAIN);
    qputenv("LESSONRY_SERVERS_INI", QFile::encodeName(m_ini));
}

void TestBaseApis::lineStartsAtMain()
{
    // Holds whichever order the tests run in, because cleanup resets the line to main after every
    // test.
    QCOMPARE(BaseApis::getBaseUrl(), QStringLiteral("http://main.example.test"));
}

void TestBaseApis::serverBaseUrlPerLine_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("main") << 0 << QStringLiteral("http://main.example.test");
    QTest::newRow("united states") << 1 << QStringLiteral("http://us.example.test");
    QTest::newRow("europe") << 2 << QStringLiteral("http://eu.example.test");
    // The ini value ends in a slash; the base comes back without it.
    QTest::newRow("singapore, slash dropped") << 3 << QStringLiteral("http://sg.example.test");
    // Values outside 0 to 3, here 7 and -1, get the main host instead of failing.
    QTest::newRow("unknown above") << 7 << QStringLiteral("http://main.example.test");
    QTest::newRow("unknown below") << -1 << QStringLiteral("http://main.example.test");
}

void TestBaseApis::serverBaseUrlPerLine()
{
    QFETCH(int, line);
    QFETCH(QString, expected);
    // The cast lets rows pass values that no enumerator names.
    QCOMPARE(BaseApis::getServerBaseUrl(static_cast<NETLINK_TYPE>(line)), expected);
}

void TestBaseApis::urlFollowsCurrentLine_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("line 0") << 0 << QStringLiteral("http://main.example.test/QXV1/Config/getAll");
    QTest::newRow("line 3") << 3 << QStringLiteral("http://sg.example.test/QXV1/Config/getAll");
    QTest::newRow("line 7") << 7 << QStringLiteral("http://main.example.test/QXV1/Config/getAll");
}

void TestBaseApis::urlFollowsCurrentLine()
{
    QFETCH(int, line);
    QFETCH(QString, expected);
    BaseApis::setNetLinkType(static_cast<NETLINK_TYPE>(line));
    // The stored line reads back unchanged, even 7; only the host lookup falls back to main.
    QCOMPARE(static_cast<int>(BaseApis::getNetLinkType()), line);
    QCOMPARE(BaseApis::getUrl(QStringLiteral("/QXV1/Config/getAll")), expected);
}

void TestBaseApis::missingHostIsEmptyNotGuessed()
{
    // Points the variable at a file that was never written.
    qputenv("LESSONRY_SERVERS_INI", QFile::encodeName(m_dir.filePath(QStringLiteral("absent.ini"))));
    // The missing file is logged as critical; declaring the expected message keeps it from
    // counting as unexpected output.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("server settings:.*does not exist"));
    QCOMPARE(BaseApis::getServerBaseUrl(NETLINK_EUROPE), QString());
    // The path alone: the request fails visibly instead of reaching a host
    // nobody configured.
    QCOMPARE(BaseApis::getUrl(QStringLiteral("/QXV1/Public/test")), QStringLiteral("/QXV1/Public/test"));
}

LESSONRY_TEST_GUILESS_MAIN(TestBaseApis)
#include "tst_baseapis.moc"
