/*
 * Checks the environment every test process starts in. ServerConfig reads TestEnvironment's own
 * servers file, in which each API host, the web site and both MQTT brokers point at one dead
 * address. That address refuses a connection at once, and no other server can listen on its port.
 * A LessonService that is alive switches ServerConfig to its own servers file. Once it is
 * destroyed, the switch goes back, and a request to the configured host fails instead of reaching
 * a service.
 */
#include <QFileInfo>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "lessonservice.h"
#include "mgr/http/entitynetworkreplyholder.h"
#include "mgr/http/httpmgr.h"
#include "mgr/singleton.h"
#include "testenvironment.h"
#include "testmain.h"
#include "utility/serverconfig.h"

// What every test process starts with: its own servers file whose every
// address is a port the process itself holds, so a test never reaches a
// service it did not start.
class TestTestEnvironment : public QObject
{
    Q_OBJECT

private slots:
    void startsOnItsOwnServersFile();
    void deadAddressRefusesAtOnce();
    void deadPortCannotBeTaken();
    void stoppedServiceLeavesTheDeadAddress();
};

void TestTestEnvironment::startsOnItsOwnServersFile()
{
    // The default file is the one in use, and it exists on disk.
    QCOMPARE(ServerConfig::filePath(), TestEnvironment::defaultServersIni());
    QVERIFY(QFileInfo::exists(TestEnvironment::defaultServersIni()));

    const ServerConfig config = ServerConfig::current();
    QVERIFY2(config.isValid(), qPrintable(config.errorString()));
    // Each of the five API hosts has the same dead base URL.
    for (ServerConfig::ApiHost host : { ServerConfig::MainApi, ServerConfig::UnitedStatesApi, ServerConfig::EuropeApi,
                                        ServerConfig::SingaporeApi, ServerConfig::DevelopmentApi })
        QCOMPARE(config.apiBaseUrl(host), TestEnvironment::deadBaseUrl());
    QCOMPARE(config.webSite(), TestEnvironment::deadBaseUrl());
    // Both brokers use the dead port as well, so MQTT clients meet the same refusal.
    QCOMPARE(config.productionMqttBroker().port, TestEnvironment::deadPort());
    QCOMPARE(config.developmentMqttBroker().port, TestEnvironment::deadPort());
}

void TestTestEnvironment::deadAddressRefusesAtOnce()
{
    QTcpSocket socket;
    // A refusal comes as errorOccurred; waiting on it tells a quick refusal apart from a
    // connection that hangs until the timeout.
    QSignalSpy failed(&socket, &QAbstractSocket::errorOccurred);
    socket.connectToHost(QHostAddress::LocalHost, TestEnvironment::deadPort());
    QVERIFY(failed.wait(5000));
    QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);
}

void TestTestEnvironment::deadPortCannotBeTaken()
{
    // Another server (the demo, another test) can never listen there.
    QTcpServer other;
    // The port is already held, so listen fails with AddressInUseError rather than any other
    // error.
    QVERIFY(!other.listen(QHostAddress::LocalHost, TestEnvironment::deadPort()));
    QCOMPARE(other.serverError(), QAbstractSocket::AddressInUseError);
}

void TestTestEnvironment::stoppedServiceLeavesTheDeadAddress()
{
    // HttpMgr is made ready before the request below uses it.
    Singleton<HttpMgr>::instance()->init();
    {
        // The service lives only inside these braces; while it does, ServerConfig reads its file.
        LessonService service;
        QVERIFY(service.start());
        QCOMPARE(ServerConfig::filePath(), service.serversIniPath());
    }
    // Destroying the service puts the default file back.
    QCOMPARE(ServerConfig::filePath(), TestEnvironment::defaultServersIni());

    // A request to the configured host is refused; it reaches no one.
    QObject owner;
    // The holder is a child of owner and is deleted with it when the function ends.
    auto *holder = new EntityNetworkReplyHolder(
        &owner, Singleton<HttpMgr>::instance()->get(
                    ServerConfig::current().apiBaseUrl(ServerConfig::MainApi) + QStringLiteral("/QXV1/Public/test"), {}, -1));
    int code = 0;
    // Only a failure sets code, so staying at 0 would mean signal_onFailure never came before
    // signal_onFinish.
    connect(holder, &EntityNetworkReplyHolder::signal_onFailure, this,
            [&code](const BaseEntity &error) { code = error.errorCode; });
    QSignalSpy finished(holder, &EntityNetworkReplyHolder::signal_onFinish);
    QVERIFY(finished.wait(5000));
    QCOMPARE(code, -1);
}

LESSONRY_TEST_GUILESS_MAIN(TestTestEnvironment)
#include "tst_testenvironment.moc"
