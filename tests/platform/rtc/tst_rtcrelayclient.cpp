// The engine's MQTT connection to the relay: a publish waited for.

#include "mosquittobroker.h"

#include "platform/rtc/rtcrelayclient.h"
#include "testmessages.h"

#include <QTest>

#include <atomic>

namespace {

// Counts what the client reports on the MQTT library's threads.
class CountingListener : public RtcRelayListener
{
public:
    void relayConnected(bool) override { ++connected; }
    void relayConnectFailed(const QString &) override {}
    void relayConnectionLost(const QString &) override {}
    void relaySubscribed(bool ok) override { subscribed += ok ? 1 : 0; }
    void relayMessage(const QByteArray &, const QByteArray &) override { ++messages; }

    std::atomic<int> connected { 0 };
    std::atomic<int> subscribed { 0 };
    std::atomic<int> messages { 0 };
};

} // namespace

class TestRtcRelayClient : public QObject
{
    Q_OBJECT

private slots:
    void publishWaitedForAndGivenUp();
};

void TestRtcRelayClient::publishWaitedForAndGivenUp()
{
    MosquittoBroker broker;
    QVERIFY(broker.start());
    CountingListener listener;
    RtcRelayClient client;
    QString error;
    QVERIFY2(client.create(broker.host(), broker.port(), "relay-wait", &error), qPrintable(error));
    client.setListener(&listener);
    QVERIFY(client.connect("relay/will", "gone", 30));
    QTRY_VERIFY(listener.connected > 0);
    QVERIFY(client.subscribe({ "relay/echo" }));
    QTRY_VERIFY(listener.subscribed > 0);

    QVERIFY(client.publishAndWait("relay/echo", "waited for", false, 10000));
    // Given up at once: the relay's confirmation comes after the caller
    // stopped waiting, and still lets go of what the two shared
    // (LeakSanitizer tells if it does not).
    client.publishAndWait("relay/echo", "given up", false, 0);
    QTRY_COMPARE(listener.messages.load(), 2);
    client.disconnect(5000);
}

TEST_MESSAGES_GUILESS_MAIN(TestRtcRelayClient)
#include "tst_rtcrelayclient.moc"
