// The engine's MQTT connection to the relay: a publish waited for, and
// never two connects under way.

#include "mosquittobroker.h"

#include "platform/rtc/rtcrelayclient.h"
#include "testmessages.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <deque>

namespace {

// Counts what the client reports on the MQTT library's threads.
class CountingListener : public RtcRelayListener
{
public:
    void relayConnected(bool) override { ++connected; }
    void relayConnectFailed(const QString &) override { ++failed; }
    void relayConnectionLost(const QString &) override { ++lost; }
    void relaySubscribed(bool ok) override { subscribed += ok ? 1 : 0; }
    void relayMessage(const QByteArray &, const QByteArray &) override { ++messages; }

    std::atomic<int> connected { 0 };
    std::atomic<int> failed { 0 };
    std::atomic<int> lost { 0 };
    std::atomic<int> subscribed { 0 };
    std::atomic<int> messages { 0 };
};

// Stands in for the library's connect: counts the connects, keeps how each
// is answered, and takes or declines them as told.
struct ScriptedLibrary
{
    struct Call
    {
        void *context;
        MQTTAsync_onFailure *onFailure;
        int version;
    };
    QVector<Call> calls;
    int answer = MQTTASYNC_SUCCESS;

    RtcRelayClient::ConnectCall connectCall()
    {
        return [this](MQTTAsync, MQTTAsync_connectOptions *options) {
            calls.append({ options->context, options->onFailure, options->MQTTVersion });
            return answer;
        };
    }
    void fail(int call)
    {
        MQTTAsync_failureData data = {};
        data.code = MQTTASYNC_FAILURE;
        data.message = "TCP/TLS connect failure";
        calls.at(call).onFailure(calls.at(call).context, &data);
    }
};

// Stands between the client and the library's connect: sees every answer
// the library gives to a connect, the late ones included, and counts the
// connects handed to the library while an earlier one was unanswered.
class AnswerWatch
{
public:
    RtcRelayClient::ConnectCall connectCall()
    {
        return [this](MQTTAsync handle, MQTTAsync_connectOptions *options) {
            Call *call = nullptr;
            {
                QMutexLocker lock(&m_guard);
                if (!m_calls.empty() && !m_calls.back().answered)
                    ++overlaps;
                m_calls.push_back({ this, options->context, options->onFailure });
                call = &m_calls.back();
            }
            options->context = call;
            options->onFailure = &AnswerWatch::failed;
            const int rc = MQTTAsync_connect(handle, options);
            if (rc != MQTTASYNC_SUCCESS) {
                // Not taken: never answered.
                QMutexLocker lock(&m_guard);
                call->answered = true;
            }
            return rc;
        };
    }
    // The connection is up: the latest connect's answer.
    void connected()
    {
        QMutexLocker lock(&m_guard);
        if (!m_calls.empty())
            m_calls.back().answered = true;
    }

    std::atomic<int> overlaps { 0 };
    std::atomic<int> lateAnswers { 0 };
    std::atomic<int> failures { 0 };

private:
    struct Call
    {
        AnswerWatch *watch;
        void *context;
        MQTTAsync_onFailure *onFailure;
        bool answered = false;
    };
    static void failed(void *context, MQTTAsync_failureData *response)
    {
        auto *call = static_cast<Call *>(context);
        {
            QMutexLocker lock(&call->watch->m_guard);
            if (call->answered || call != &call->watch->m_calls.back())
                ++call->watch->lateAnswers;
            ++call->watch->failures;
            call->answered = true;
        }
        call->onFailure(call->context, response);
    }

    mutable QMutex m_guard;
    std::deque<Call> m_calls;
};

// A relay that takes the first connection and drops it once it is up,
// and hangs up on every later one: counts the connections made to it.
class DroppingRelay : public QObject
{
public:
    DroppingRelay()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                if (++connections > 1) {
                    socket->abort();
                    socket->deleteLater();
                    continue;
                }
                m_first = socket;
                // A CONNACK, connection accepted, for the CONNECT (once,
                // whatever pieces it comes in).
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, acked = false]() mutable {
                    socket->readAll();
                    if (!acked)
                        socket->write(QByteArray::fromHex("20020000"));
                    acked = true;
                });
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_server.serverPort(); }
    void drop() { m_first->abort(); }

    int connections = 0;

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_first;
};

// Connects as the channel does: again at once when the connection is lost,
// and again a moment later when a connect failed or was not taken.
class ChannelLikeOwner : public QObject, public RtcRelayListener
{
public:
    ChannelLikeOwner(RtcRelayClient *client, AnswerWatch *watch) : m_client(client), m_watch(watch)
    {
        m_retry.setSingleShot(true);
        // Shorter than the channel's, for many connects around each restart.
        m_retry.setInterval(100);
        QObject::connect(&m_retry, &QTimer::timeout, this, &ChannelLikeOwner::connectNow);
    }
    void connectNow()
    {
        if (!m_client->connect("relay/will", "gone", 30)) {
            ++failed;
            m_retry.start();
        }
    }

    void relayConnected(bool) override
    {
        m_watch->connected();
        post([this] { ++connected; });
    }
    void relayConnectFailed(const QString &) override
    {
        post([this] {
            ++failed;
            m_retry.start();
        });
    }
    void relayConnectionLost(const QString &) override
    {
        post([this] {
            ++lost;
            m_retry.stop();
            connectNow();
        });
    }
    void relaySubscribed(bool) override {}
    void relayMessage(const QByteArray &, const QByteArray &) override {}

    int connected = 0;
    int failed = 0;
    int lost = 0;

private:
    template<typename F>
    void post(F f)
    {
        QMetaObject::invokeMethod(this, f, Qt::QueuedConnection);
    }

    RtcRelayClient *m_client;
    AnswerWatch *m_watch;
    QTimer m_retry;
};

} // namespace

class TestRtcRelayClient : public QObject
{
    Q_OBJECT

private slots:
    void publishWaitedForAndGivenUp();
    void connectsAnsweredInAnyOrder_data();
    void connectsAnsweredInAnyOrder();
    void reconnectsAcrossRelayRestarts();
    void lostConnectionIsNotMadeAgainByTheLibrary();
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

void TestRtcRelayClient::connectsAnsweredInAnyOrder_data()
{
    // Steps: "connect" (the library gets it), "connect refused" (the client
    // keeps it from the library: an earlier one may still run), "connect
    // declined" / "connect ignored" (the library gets it and does not take
    // it / ignores it, busy with a connect of its own), "connected" (the
    // library says the connection is up), "fail N" (the library fails its
    // N-th connect, from 0), "wait N" (N ms pass; "bound" stands for how
    // long a connect counts as under way without an answer).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("connections");
    QTest::newRow("a connect that connected failed after the next began")
        << QStringList { "connect", "connected", "connect", "fail 0", "connect refused", "fail 1", "connect" } << 2 << 1;
    QTest::newRow("a failure told twice")
        << QStringList { "connect", "fail 0", "fail 0", "connect", "fail 1", "connect" } << 2 << 0;
    QTest::newRow("no connect while one is unanswered")
        << QStringList { "connect", "connect refused", "connect refused", "connected", "connect", "connected" } << 0 << 2;
    QTest::newRow("old failures after the latest connected")
        << QStringList { "connect", "connected", "connect", "connected", "fail 0", "fail 1", "connect" } << 0 << 2;
    QTest::newRow("a connect the library declines is not waited for")
        << QStringList { "connect declined", "connect", "fail 1", "connect" } << 1 << 0;
    // Seen after a relay restart: the library answered the running connect
    // under the lost connection's context and never under its own.
    QTest::newRow("a connect answered under an earlier one's context")
        << QStringList { "connect", "connected", "connect", "fail 0", "wait bound-1", "connect refused", "wait 1", "connect" } << 1 << 1;
    QTest::newRow("a connect never answered goes once the bound passed, not before")
        << QStringList { "connect", "wait bound-1", "connect refused", "wait 1", "connect", "fail 1", "connect" } << 1 << 0;
    QTest::newRow("a connect the library ignores counts as under way")
        << QStringList { "connect ignored", "connect refused", "wait bound", "connect", "connected" } << 0 << 1;
}

// The library never gets a connect while one of the client's may run
// (Paho's thread can crash then), and never makes one of its own; each
// failure that may be the running connect's reaches the owner (who tries
// again: a connect is never refused for good), only the latest connect's
// failures and none after it was answered.
void TestRtcRelayClient::connectsAnsweredInAnyOrder()
{
    QFETCH(QStringList, steps);
    QFETCH(int, failures);
    QFETCH(int, connections);

    CountingListener listener;
    ScriptedLibrary library;
    RtcRelayClient client;
    QString error;
    QVERIFY2(client.create(QStringLiteral("127.0.0.1"), 1, "relay-scripted", &error), qPrintable(error));
    client.setListener(&listener);
    client.setConnectCallForTests(library.connectCall());
    qint64 now = 1000000;
    client.setClockForTests([&now] { return now; });
    for (const QString &step : qAsConst(steps)) {
        const int callsBefore = library.calls.size();
        if (step == QLatin1String("connected")) {
            client.deliverConnectedForTests();
        } else if (step.startsWith(QLatin1String("connect"))) {
            library.answer = step == QLatin1String("connect declined") ? MQTTASYNC_FAILURE
                : step == QLatin1String("connect ignored")             ? MQTTASYNC_COMMAND_IGNORED
                                                                       : MQTTASYNC_SUCCESS;
            const bool refused = step == QLatin1String("connect refused");
            QVERIFY2(client.connect("relay/will", "gone", 30) == (step == QLatin1String("connect")), qPrintable(step));
            QVERIFY2(library.calls.size() == callsBefore + (refused ? 0 : 1), qPrintable(step));
        } else if (step.startsWith(QLatin1String("fail "))) {
            library.fail(step.mid(5).toInt());
        } else if (step.startsWith(QLatin1String("wait "))) {
            QString ms = step.mid(5);
            ms.replace(QLatin1String("bound"), QString::number(RtcRelayClient::unansweredConnectMs()));
            const QStringList terms = ms.split(QLatin1Char('-'));
            now += terms.value(0).toInt() - terms.value(1).toInt();
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step %1").arg(step)));
        }
    }
    QCOMPARE(listener.failed.load(), failures);
    QCOMPARE(listener.connected.load(), connections);
    for (const ScriptedLibrary::Call &call : qAsConst(library.calls))
        QCOMPARE(call.version, MQTTVERSION_3_1_1);
    client.abandon();
}

// The real library against a relay stopped and started again a few times,
// connected to as the channel does: back after each restart, and no connect
// handed to the library while one was unanswered, whatever it answered late.
void TestRtcRelayClient::reconnectsAcrossRelayRestarts()
{
    MosquittoBroker broker;
    QVERIFY(broker.start());
    AnswerWatch watch;
    RtcRelayClient client;
    ChannelLikeOwner owner(&client, &watch);
    // The owner hears nothing once it is gone, whatever ended the test.
    const auto silence = qScopeGuard([&client] { client.abandon(); });
    QString error;
    QVERIFY2(client.create(broker.host(), broker.port(), "relay-restarts", &error), qPrintable(error));
    client.setListener(&owner);
    client.setConnectCallForTests(watch.connectCall());
    owner.connectNow();
    QTRY_COMPARE_WITH_TIMEOUT(owner.connected, 1, 20000);
    const int restarts = 5;
    for (int i = 1; i <= restarts; ++i) {
        const int failedBefore = owner.failed;
        broker.stop();
        QTRY_COMPARE_WITH_TIMEOUT(owner.lost, i, 20000);
        // Tried while the relay is away.
        QTRY_VERIFY_WITH_TIMEOUT(owner.failed > failedBefore, 20000);
        QVERIFY(broker.start());
        QTRY_COMPARE_WITH_TIMEOUT(owner.connected, i + 1, 30000);
    }
    QCOMPARE(watch.overlaps.load(), 0);
    qInfo("late answers of the library: %d", watch.lateAnswers.load());
    client.disconnect(5000);
}

// The library answers a lost connection's connect with a failure; it
// must not try that connect again by itself (as it does with the older
// protocol left to its choice): the owner connects again at the same time.
void TestRtcRelayClient::lostConnectionIsNotMadeAgainByTheLibrary()
{
    DroppingRelay relay;
    QVERIFY(relay.listen());
    CountingListener listener;
    AnswerWatch watch;
    RtcRelayClient client;
    const auto silence = qScopeGuard([&client] { client.abandon(); });
    QString error;
    QVERIFY2(client.create(QStringLiteral("127.0.0.1"), relay.port(), "relay-dropped", &error), qPrintable(error));
    client.setListener(&listener);
    client.setConnectCallForTests(watch.connectCall());
    QVERIFY(client.connect("relay/will", "gone", 30));
    QTRY_COMPARE_WITH_TIMEOUT(listener.connected.load(), 1, 20000);
    watch.connected();
    relay.drop();
    QTRY_COMPARE_WITH_TIMEOUT(listener.lost.load(), 1, 20000);
    // The lost connection's connect answered: whatever the library tried
    // for it is over.
    QTRY_COMPARE_WITH_TIMEOUT(watch.failures.load(), 1, 20000);
    QCoreApplication::processEvents();
    QCOMPARE(relay.connections, 1);
    QCOMPARE(listener.failed.load(), 0);
}

TEST_MESSAGES_GUILESS_MAIN(TestRtcRelayClient)
#include "tst_rtcrelayclient.moc"
