/*
 * Checks how ServerConfig reads the servers ini file: API base addresses, the web site, two MQTT
 * brokers and the optional signalling and rtc relays. Each test writes its own file into a
 * temporary folder and loads it, or points LESSONRY_SERVERS_INI at it and asks current(). Every
 * bad entry is named by section and key in errorString, and the entries that are still good stay
 * readable. init and cleanup both put the default test servers file back, so a test that changes
 * the environment variable does not leak into the next one. One test catches critical log lines
 * through a swapped message handler.
 */
#include "testmain.h"
#include "utility/serverconfig.h"

#include "testenvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every required key is present. Two production addresses end in a slash so that trimming can be
// checked, and only the development API carries a path, which production entries may not have.
const char kCompleteIni[] =
    "[api]\n"
    "main=http://main.example.test\n"
    "us=http://us.example.test:8080/\n"
    "europe=http://eu.example.test\n"
    "singapore=https://sg.example.test\n"
    "development=http://dev.example.test:9000/api/\n"
    "[web]\n"
    "site=http://www.example.test/\n"
    "[mqtt]\n"
    "production_host=mqtt.example.test\n"
    "production_port=1883\n"
    "development_host=127.0.0.1\n"
    "development_port=11883\n";

// Filled only while captureCriticals is installed, and cleared by the test before use.
QStringList g_criticals;

// While installed it replaces the default handler, so messages of any other type are dropped, not
// printed.
void captureCriticals(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg)
        g_criticals << message;
}

} // namespace

class TestServerConfig : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function, so every test starts from the default servers file even if
    // an earlier one failed halfway.
    void init();
    void cleanup();

    void completeFileIsRead();
    void badEntriesAreNamed_data();
    void badEntriesAreNamed();
    void badEntryLeavesOthersReadable();
    void relaysDefaultToProductionBroker();
    void relaySections_data();
    void relaySections();
    void missingOrUnreadableFile_data();
    void missingOrUnreadableFile();
    void environmentVariableChoosesFile();
    void shippedFileIsComplete();
    void currentLogsEachProblemOnce();
    void currentSeesTheFileChange();

private:
    QString writeIni(const QByteArray &content);

    // Lives as long as the test object, so the files written in one test stay readable until the
    // run ends.
    QTemporaryDir m_dir;
    // Gives each writeIni call a new file name, so no test overwrites a file an earlier one left
    // behind.
    int m_fileNumber = 0;
};

void TestServerConfig::init()
{
    TestEnvironment::restoreDefaultServersIni();
}

void TestServerConfig::cleanup()
{
    TestEnvironment::restoreDefaultServersIni();
}

QString TestServerConfig::writeIni(const QByteArray &content)
{
    // The pre-increment makes the first file servers1.ini, then servers2.ini, and so on.
    const QString path = m_dir.filePath(QStringLiteral("servers%1.ini").arg(++m_fileNumber));
    QFile file(path);
    // An empty path on failure leads load to report a missing file, as the "empty name" row
    // expects.
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(content);
    return path;
}

void TestServerConfig::completeFileIsRead()
{
    const ServerConfig config = ServerConfig::load(writeIni(kCompleteIni));
    // errorString is printed when the check fails, so the bad entry shows in the test log.
    QVERIFY2(config.isValid(), qPrintable(config.errorString()));
    QCOMPARE(config.apiBaseUrl(ServerConfig::MainApi), QStringLiteral("http://main.example.test"));
    // Trailing slashes go, so "base + /QXV1/..." never doubles the slash.
    QCOMPARE(config.apiBaseUrl(ServerConfig::UnitedStatesApi), QStringLiteral("http://us.example.test:8080"));
    QCOMPARE(config.apiBaseUrl(ServerConfig::EuropeApi), QStringLiteral("http://eu.example.test"));
    QCOMPARE(config.apiBaseUrl(ServerConfig::SingaporeApi), QStringLiteral("https://sg.example.test"));
    // The development address keeps its path "/api"; only the trailing slash is dropped.
    QCOMPARE(config.apiBaseUrl(ServerConfig::DevelopmentApi), QStringLiteral("http://dev.example.test:9000/api"));
    QCOMPARE(config.webSite(), QStringLiteral("http://www.example.test"));
    QCOMPARE(config.productionMqttBroker().host, QStringLiteral("mqtt.example.test"));
    QCOMPARE(config.productionMqttBroker().port, quint16(1883));
    QCOMPARE(config.developmentMqttBroker().host, QStringLiteral("127.0.0.1"));
    QCOMPARE(config.developmentMqttBroker().port, quint16(11883));
    QVERIFY(config.errorString().isEmpty());
}

void TestServerConfig::badEntriesAreNamed_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("expectedError");

    // Each row swaps the exact line "from" for "to" in the complete file; an empty "to" deletes
    // the line.
    QTest::newRow("missing main") << QByteArray("main=http://main.example.test\n") << QByteArray()
                                  << QStringLiteral("[api] main is missing");
    // A key with an empty value is reported the same as a missing key.
    QTest::newRow("empty europe") << QByteArray("europe=http://eu.example.test\n") << QByteArray("europe=\n")
                                  << QStringLiteral("[api] europe is missing");
    QTest::newRow("not http") << QByteArray("main=http://main.example.test\n") << QByteArray("main=ftp://main.example.test\n")
                              << QStringLiteral("[api] main is not an http address");
    QTest::newRow("no scheme") << QByteArray("us=http://us.example.test:8080/\n") << QByteArray("us=us.example.test\n")
                               << QStringLiteral("[api] us is not an http address");
    // A production API entry with a path is rejected even when its scheme is plain http.
    QTest::newRow("production with path") << QByteArray("singapore=https://sg.example.test\n")
                                          << QByteArray("singapore=http://sg.example.test/QXV1\n")
                                          << QStringLiteral("[api] singapore must be a scheme and host only");
    QTest::newRow("missing web site") << QByteArray("site=http://www.example.test/\n") << QByteArray()
                                      << QStringLiteral("[web] site is missing");
    QTest::newRow("missing broker host") << QByteArray("production_host=mqtt.example.test\n") << QByteArray()
                                         << QStringLiteral("[mqtt] production_host is missing");
    QTest::newRow("port not a number") << QByteArray("development_port=11883\n") << QByteArray("development_port=mqtt\n")
                                       << QStringLiteral("[mqtt] development_port is not a port number");
    // 70000 is above 65535, the largest quint16, so it fails like a non-number.
    QTest::newRow("port out of range") << QByteArray("production_port=1883\n") << QByteArray("production_port=70000\n")
                                       << QStringLiteral("[mqtt] production_port is not a port number");
}

void TestServerConfig::badEntriesAreNamed()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, expectedError);

    QByteArray content(kCompleteIni);
    // Without this guard a typo in "from" would leave the file whole, and the row would test
    // nothing.
    QVERIFY(content.contains(from));
    content.replace(from, to);
    const ServerConfig config = ServerConfig::load(writeIni(content));
    QVERIFY(!config.isValid());
    QVERIFY2(config.errorString().contains(expectedError), qPrintable(config.errorString()));
    // One bad entry must give a one-line message, with no line break.
    QCOMPARE(config.errorString().count(QLatin1Char('\n')), 0);
}

void TestServerConfig::relaysDefaultToProductionBroker()
{
    const ServerConfig config = ServerConfig::load(writeIni(kCompleteIni));
    QVERIFY2(config.isValid(), qPrintable(config.errorString()));
    // With no relay sections, both relays take the production broker's host and port from the
    // complete file.
    QCOMPARE(config.signallingServer().host, QStringLiteral("mqtt.example.test"));
    QCOMPARE(config.signallingServer().port, quint16(1883));
    QCOMPARE(config.rtcServer().host, QStringLiteral("mqtt.example.test"));
    QCOMPARE(config.rtcServer().port, quint16(1883));
}

void TestServerConfig::relaySections_data()
{
    QTest::addColumn<QByteArray>("sections");
    QTest::addColumn<QString>("expectedError"); // empty: valid
    QTest::addColumn<quint16>("signallingPort");
    QTest::addColumn<quint16>("rtcPort");
    QTest::addColumn<QString>("mediaServer");

    // Each row appends relay sections after the complete file, so [api], [web] and [mqtt] stay
    // valid.
    QTest::newRow("both given") << QByteArray("[signalling]\nhost=127.0.0.1\nport=2001\n[rtc]\nhost=127.0.0.2\nport=2002\n")
                                << QString() << quint16(2001) << quint16(2002) << QString();
    QTest::newRow("only rtc given") << QByteArray("[rtc]\nhost=127.0.0.2\nport=2002\n") << QString() << quint16(1883)
                                    << quint16(2002) << QString();
    // A section without a port is an error, its port reads as 0, and the other relay still takes
    // the production broker.
    QTest::newRow("section without port") << QByteArray("[signalling]\nhost=127.0.0.1\n")
                                          << QStringLiteral("[signalling] port is missing") << quint16(0) << quint16(1883)
                                          << QString();
    // A host with a space is rejected, yet the port given in the same section is still read.
    QTest::newRow("bad rtc host") << QByteArray("[rtc]\nhost=a b\nport=2002\n")
                                  << QStringLiteral("[rtc] host is not a host name") << quint16(1883) << quint16(2002)
                                  << QString();
    // The media server: a path of its own is kept, the trailing slash goes.
    QTest::newRow("media server") << QByteArray("[rtc]\nhost=127.0.0.2\nport=2002\njanus=http://127.0.0.3:8088/janus/\n")
                                  << QString() << quint16(1883) << quint16(2002) << QStringLiteral("http://127.0.0.3:8088/janus");
    // Only the "[rtc] janus" prefix is checked, and the media server stays empty after the
    // rejection.
    QTest::newRow("media server not http") << QByteArray("[rtc]\nhost=127.0.0.2\nport=2002\njanus=ws://127.0.0.3:8188\n")
                                           << QStringLiteral("[rtc] janus") << quint16(1883) << quint16(2002) << QString();
}

void TestServerConfig::relaySections()
{
    QFETCH(QByteArray, sections);
    QFETCH(QString, expectedError);
    QFETCH(quint16, signallingPort);
    QFETCH(quint16, rtcPort);
    QFETCH(QString, mediaServer);

    const ServerConfig config = ServerConfig::load(writeIni(QByteArray(kCompleteIni) + sections));
    if (expectedError.isEmpty())
        QVERIFY2(config.isValid(), qPrintable(config.errorString()));
    else
        QVERIFY2(config.errorString().contains(expectedError), qPrintable(config.errorString()));
    // The ports are compared on error rows too, so a bad entry in one section leaves the other
    // relay readable.
    QCOMPARE(config.signallingServer().port, signallingPort);
    QCOMPARE(config.rtcServer().port, rtcPort);
    QCOMPARE(config.rtcMediaServer(), mediaServer);
}

void TestServerConfig::badEntryLeavesOthersReadable()
{
    QByteArray content(kCompleteIni);
    content.replace("main=http://main.example.test\n", "main=nonsense\n");
    const ServerConfig config = ServerConfig::load(writeIni(content));
    QVERIFY(!config.isValid());
    // The bad entry reads as empty, while its neighbours below still come back as written.
    QCOMPARE(config.apiBaseUrl(ServerConfig::MainApi), QString());
    QCOMPARE(config.apiBaseUrl(ServerConfig::EuropeApi), QStringLiteral("http://eu.example.test"));
    QCOMPARE(config.productionMqttBroker().port, quint16(1883));
}

void TestServerConfig::missingOrUnreadableFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expectedError");

    QTest::newRow("missing") << m_dir.filePath(QStringLiteral("nowhere.ini")) << QStringLiteral("does not exist");
    // A folder path exists but cannot be opened as a file, so its error differs from the missing
    // case.
    QTest::newRow("folder") << m_dir.path() << QStringLiteral("cannot be read");
    // An empty name counts as a file that does not exist.
    QTest::newRow("empty name") << QString() << QStringLiteral("does not exist");
}

void TestServerConfig::missingOrUnreadableFile()
{
    QFETCH(QString, path);
    QFETCH(QString, expectedError);

    const ServerConfig config = ServerConfig::load(path);
    QVERIFY(!config.isValid());
    QVERIFY2(config.errorString().contains(expectedError), qPrintable(config.errorString()));
    QVERIFY(config.errorString().contains(path));
    // The loop walks every API from MainApi to DevelopmentApi and relies on those enum values
    // being one contiguous range.
    for (int host = ServerConfig::MainApi; host <= ServerConfig::DevelopmentApi; ++host)
        QVERIFY(config.apiBaseUrl(static_cast<ServerConfig::ApiHost>(host)).isEmpty());
    QVERIFY(config.webSite().isEmpty());
    // Nothing was read, so the broker port is 0, not a default.
    QCOMPARE(config.productionMqttBroker().port, quint16(0));
}

void TestServerConfig::environmentVariableChoosesFile()
{
    // A test process starts on a servers file of its own.
    QCOMPARE(ServerConfig::filePath(), TestEnvironment::defaultServersIni());
    // Unsetting the variable makes filePath fall back to servers.ini beside the executable.
    qunsetenv("LESSONRY_SERVERS_INI");
    const QString shipped = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("servers.ini"));
    QCOMPARE(ServerConfig::filePath(), shipped);

    const QString other = writeIni(kCompleteIni);
    // encodeName turns the path into the local file-name encoding the environment variable holds.
    qputenv("LESSONRY_SERVERS_INI", QFile::encodeName(other));
    QCOMPARE(ServerConfig::filePath(), other);
    // current() follows the variable, so it reads the file just written.
    QCOMPARE(ServerConfig::current().apiBaseUrl(ServerConfig::MainApi), QStringLiteral("http://main.example.test"));

    // An empty variable is the same as none.
    qputenv("LESSONRY_SERVERS_INI", QByteArray());
    // An empty value falls back to the file beside the executable, the same as an unset variable.
    QCOMPARE(ServerConfig::filePath(), shipped);
}

void TestServerConfig::shippedFileIsComplete()
{
    // current() here reads the default test file that init restored, and every address in it is
    // local.
    const ServerConfig config = ServerConfig::current();
    QVERIFY2(config.isValid(), qPrintable(config.errorString()));
    for (int host = ServerConfig::MainApi; host <= ServerConfig::DevelopmentApi; ++host)
        QVERIFY(config.apiBaseUrl(static_cast<ServerConfig::ApiHost>(host)).startsWith(QLatin1String("http://127.0.0.1:")));
    QVERIFY(config.webSite().startsWith(QLatin1String("http://127.0.0.1:")));
    QCOMPARE(config.productionMqttBroker().host, QStringLiteral("127.0.0.1"));
    QCOMPARE(config.developmentMqttBroker().host, QStringLiteral("127.0.0.1"));
}

void TestServerConfig::currentLogsEachProblemOnce()
{
    QByteArray content(kCompleteIni);
    content.replace("main=http://main.example.test\n", QByteArray());
    // Two problems are made, in file order: a missing main API and a non-numeric production port.
    content.replace("production_port=1883\n", "production_port=x\n");
    qputenv("LESSONRY_SERVERS_INI", QFile::encodeName(writeIni(content)));

    g_criticals.clear();
    // The handler is swapped only around the two current() calls, and the old one is put back
    // before any check, so failure output prints normally.
    const QtMessageHandler previous = qInstallMessageHandler(captureCriticals);
    const ServerConfig first = ServerConfig::current();
    const ServerConfig second = ServerConfig::current();
    qInstallMessageHandler(previous);

    QVERIFY(!first.isValid());
    QCOMPARE(second.errorString(), first.errorString());
    // Two calls and two problems give exactly two critical lines, so the second call logged
    // nothing again.
    QCOMPARE(g_criticals.size(), 2);
    QVERIFY(g_criticals.at(0).contains(QLatin1String("[api] main is missing")));
    QVERIFY(g_criticals.at(1).contains(QLatin1String("[mqtt] production_port")));
}

void TestServerConfig::currentSeesTheFileChange()
{
    // The settings are kept between requests; an edited or removed file
    // must still be seen at the next request.
    const QString path = writeIni(kCompleteIni);
    qputenv("LESSONRY_SERVERS_INI", QFile::encodeName(path));
    QCOMPARE(ServerConfig::current().webSite(), QStringLiteral("http://www.example.test"));

    QByteArray edited(kCompleteIni);
    edited.replace("site=http://www.example.test", "site=http://help.example.test");
    {
        QFile file(path);
        // Truncate is needed because the edited text is longer than the old one and must fully
        // replace it.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(edited);
    }
    // The edit is seen on the next current() call, even though the settings were kept from the
    // first call.
    QCOMPARE(ServerConfig::current().webSite(), QStringLiteral("http://help.example.test"));

    QVERIFY(QFile::remove(path));
    // A removed file makes the next current() invalid instead of returning the kept settings.
    QVERIFY(!ServerConfig::current().isValid());
}

// The guiless main needs no GUI application object for these file and environment checks.
LESSONRY_TEST_GUILESS_MAIN(TestServerConfig)
#include "tst_serverconfig.moc"
