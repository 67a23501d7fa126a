// The private sound server the device and sound tests start.

#include "pulseaudioserver.h"
#include "testmessages.h"

#include <QTest>

class TestPulseAudioServer : public QObject
{
    Q_OBJECT

private slots:
    void startsWithNullSinkAndEndsCleanly();
    void sinksComeAndGo();
};

void TestPulseAudioServer::startsWithNullSinkAndEndsCleanly()
{
    // Each test starts and stops its own server, so no state carries from one test to the next.
    PulseAudioServer server;
    QVERIFY(server.start());
    // The address is a unix socket path.
    QVERIFY(server.serverAddress().startsWith(QLatin1String("unix:/")));
    QByteArray sources;
    // The null source must be there right after start, before any module is loaded.
    QVERIFY(server.pactl({ "list", "short", "sources" }, &sources));
    QVERIFY2(sources.contains(PulseAudioServer::nullSourceName().toUtf8()), sources.constData());
    QVERIFY(server.stop());
    // After stop the server must neither report running nor answer pactl.
    QVERIFY(!server.isRunning());
    // Nobody answers there any more.
    QVERIFY(!server.pactl({ "info" }));
}

void TestPulseAudioServer::sinksComeAndGo()
{
    PulseAudioServer server;
    QVERIFY(server.start());
    // loadNullSink returns the module index, negative on failure; unloadModule takes that index.
    const int module = server.loadNullSink("second", "Second Speaker");
    QVERIFY(module >= 0);
    QByteArray sinks;
    QVERIFY(server.pactl({ "list", "sinks" }, &sinks));
    QVERIFY2(sinks.contains("Second Speaker"), sinks.constData());
    QVERIFY(server.unloadModule(module));
    QVERIFY(server.pactl({ "list", "short", "sinks" }, &sinks));
    // Unloading the second sink leaves the server's own null sink in place.
    QVERIFY(!sinks.contains("second"));
    QVERIFY(sinks.contains("lessonry_null"));
    QVERIFY(server.stop());
}

TEST_MESSAGES_GUILESS_MAIN(TestPulseAudioServer)
#include "tst_pulseaudioserver.moc"
