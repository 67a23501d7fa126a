/*
 * Wraps one asynchronous MQTT client handle for the relay connection. create makes the handle and
 * registers static callbacks with this object as their context. connect starts a connect carrying
 * a retained will, and publish, subscribe and disconnect queue requests whose answers arrive on
 * the library's threads. Every callback reaches the listener through notify, which holds m_guard
 * and drops everything once abandon or disconnect has set m_silenced. Each connect is recorded in
 * m_attempts so that a late or misdirected failure can be weighed against the latest attempt, and
 * publishAndWait and disconnect block on a heap AnswerWait that they share with the library's
 * answer.
 */
#include "rtcrelayclient.h"

#include "platform/tcpnodelay.h"

#include <MQTTAsync.h>

#include <QAtomicInt>
#include <QMutexLocker>
#include <QSemaphore>

#include <chrono>

namespace {

// Every publish, subscription and the will use QoS 1, so the broker confirms each one.
const int kQos = 1;
// Given to the library in seconds; with 5 the unanswered limit below comes to (5 + 5) * 1000 =
// 10000 ms.
const int kConnectTimeoutSeconds = 5;
// The library checks a connect's time limit about once a second; a busy
// machine may run that check late.
const int kUnansweredConnectMs = (kConnectTimeoutSeconds + 5) * 1000;

QString causeText(const char *cause)
{
    // The library may give no cause at all.
    return cause ? QString::fromUtf8(cause) : QString();
}

// With a message the text is "message (code N)"; without one it is just "code -1", for example. A
// null response gives an empty string.
QString failureText(MQTTAsync_failureData *response)
{
    if (!response)
        return QString();
    const QString message = causeText(response->message);
    return message.isEmpty() ? QStringLiteral("code %1").arg(response->code)
                             : QStringLiteral("%1 (code %2)").arg(message).arg(response->code);
}

// A request the caller waits for (a publish, the disconnect), shared with
// the library's answer, which may come after the caller gave up: the last
// of the two lets it go.
struct AnswerWait
{
    QSemaphore answered;
    // One hold for the caller, dropped after its wait, and one for the library, dropped in
    // answerWait.
    QAtomicInt holders { 2 };
};

void letGo(AnswerWait *wait)
{
    // deref returns false only when the count reaches zero, so only the second of the two drops
    // deletes.
    if (!wait->holders.deref())
        delete wait;
}

void answerWait(void *context)
{
    auto *wait = static_cast<AnswerWait *>(context);
    // Released before letting go, so a caller still inside tryAcquire wakes. If the caller already
    // timed out, this drop is the last one and frees the object.
    wait->answered.release();
    letGo(wait);
}

void requestDone(void *context, MQTTAsync_successData *)
{
    answerWait(context);
}

void requestFailed(void *context, MQTTAsync_failureData *)
{
    answerWait(context);
}

} // namespace

RtcRelayClient::RtcRelayClient() = default;

RtcRelayClient::~RtcRelayClient()
{
    // Silences the listener and destroys the handle without a disconnect, so the broker sees the
    // connection drop and publishes the will.
    abandon();
}

bool RtcRelayClient::create(const QString &host, quint16 port, const QByteArray &clientId, QString *error)
{
    m_serverUri = QStringLiteral("tcp://%1:%2").arg(host).arg(port).toUtf8();
    MQTTAsync_createOptions options = MQTTAsync_createOptions_initializer;
    options.MQTTVersion = MQTTVERSION_3_1_1;
    // Lets publish be taken while the connection is down or not yet made, with up to 10000
    // messages held by the library.
    options.sendWhileDisconnected = 1;
    options.allowDisconnectedSendAtAnyTime = 1;
    options.maxBufferedMessages = 10000;
    MQTTAsync handle = nullptr;
    const int rc = MQTTAsync_createWithOptions(&handle, m_serverUri.constData(), clientId.constData(),
                                               MQTTCLIENT_PERSISTENCE_NONE, nullptr, &options);
    // On failure m_handle stays null, so every later call returns false or MQTTASYNC_FAILURE.
    if (rc != MQTTASYNC_SUCCESS || !handle) {
        if (error)
            *error = QStringLiteral("cannot create a relay client for %1 (code %2)").arg(QString::fromUtf8(m_serverUri)).arg(rc);
        return false;
    }
    m_handle = handle;
    // this is the context of every callback, so the object must outlive the handle; abandon
    // destroys the handle first. No delivery-complete callback is set.
    MQTTAsync_setCallbacks(m_handle, this, &RtcRelayClient::onConnectionLost, &RtcRelayClient::onMessageArrived, nullptr);
    MQTTAsync_setConnected(m_handle, this, &RtcRelayClient::onConnected);
    return true;
}

void RtcRelayClient::setListener(RtcRelayListener *listener)
{
    QMutexLocker lock(&m_guard);
    m_listener = listener;
}

template<typename F>
void RtcRelayClient::notify(F f)
{
    // The lock stays held while the listener runs, so setListener, abandon and disconnect wait for
    // a running callback to finish. A listener that calls one of them from inside the callback
    // would block on this same mutex.
    QMutexLocker lock(&m_guard);
    if (!m_silenced && m_listener)
        f(m_listener);
}

bool RtcRelayClient::connect(const QByteArray &willTopic, const QByteArray &willPayload, int keepAliveSeconds)
{
    if (!m_handle)
        return false;
    ConnectAttempt *attempt = nullptr;
    {
        const qint64 now = nowMs();
        QMutexLocker lock(&m_guard);
        // Example: the latest attempt started at 1000 ms and is unanswered. A call at 8000 is
        // refused (7000 < 10000), while one at 11000 goes ahead and pushes a new attempt.
        if (!m_attempts.empty() && !m_attempts.back().answered
            && now - m_attempts.back().startedMs < kUnansweredConnectMs)
            return false;
        // deque::push_back keeps the addresses of earlier elements valid, so the contexts the
        // library still holds for older attempts remain usable.
        m_attempts.push_back(ConnectAttempt { this, now });
        attempt = &m_attempts.back();
    }
    // The library keeps pointers to the will; keep the texts with us.
    m_willTopic = willTopic;
    m_willPayload = willPayload;

    MQTTAsync_willOptions will = MQTTAsync_willOptions_initializer;
    will.topicName = m_willTopic.constData();
    will.payload.data = m_willPayload.constData();
    will.payload.len = m_willPayload.size();
    will.retained = 1;
    will.qos = kQos;

    MQTTAsync_connectOptions options = MQTTAsync_connectOptions_initializer;
    options.keepAliveInterval = keepAliveSeconds;
    // The broker keeps nothing from an earlier session, so subscriptions must be made again after
    // each connect.
    options.cleansession = 1;
    options.will = &will;
    options.connectTimeout = kConnectTimeoutSeconds;
    // No automatic reconnect: each connection leaves a will of its own,
    // so the caller connects again with the next one.
    options.automaticReconnect = 0;
    // Left to the library, a lost connection counts as a failed connect
    // that the library tries again by itself with the older protocol,
    // under the lost connection's context: a connect beside ours, which it
    // then ignores or answers under that context.
    options.MQTTVersion = MQTTVERSION_3_1_1;
    options.onFailure = &RtcRelayClient::onConnectFailure;
    // The context is the attempt rather than this; onConnectFailure finds the client through
    // attempt->client.
    options.context = attempt;
    const int rc = m_connectCall ? m_connectCall(m_handle, &options) : MQTTAsync_connect(m_handle, &options);
    if (rc == MQTTASYNC_SUCCESS)
        return true;
    // Ignored: the library is busy with a connect or disconnect of the
    // client, which counts as ours. Else not taken, so never answered: the
    // next connect may go.
    if (rc != MQTTASYNC_COMMAND_IGNORED) {
        QMutexLocker lock(&m_guard);
        // Marked answered so the next connect is not held back for up to kUnansweredConnectMs.
        attempt->answered = true;
    }
    return false;
}

// With no attempts, or with the latest already answered (for example, a loss reported as a connect
// failure after onConnected), the failure is dropped. Otherwise it is passed on. Example: A is
// answered and B is not. A failure under A's context is reported but leaves B unanswered, so
// connect stays refused until B is answered or ages out.
bool RtcRelayClient::takeFailure(const ConnectAttempt *attempt)
{
    QMutexLocker lock(&m_guard);
    if (m_attempts.empty() || m_attempts.back().answered)
        return false;
    if (&m_attempts.back() == attempt)
        m_attempts.back().answered = true;
    return true;
}

qint64 RtcRelayClient::nowMs() const
{
    if (m_clock)
        return m_clock();
    // steady_clock, so changes to the wall clock never age or rejuvenate an attempt.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int RtcRelayClient::unansweredConnectMs()
{
    return kUnansweredConnectMs;
}

void RtcRelayClient::setClockForTests(Clock clock)
{
    m_clock = std::move(clock);
}

void RtcRelayClient::setConnectCallForTests(ConnectCall call)
{
    m_connectCall = std::move(call);
}

void RtcRelayClient::deliverConnectedForTests()
{
    onConnected(this, nullptr);
}

// All topics go in one request, and its single answer reaches the listener as relaySubscribed(true
// or false).
bool RtcRelayClient::subscribe(const QList<QByteArray> &topics)
{
    if (!m_handle || topics.isEmpty())
        return false;
    QVector<char *> names;
    QVector<int> qos;
    for (const QByteArray &topic : topics) {
        // The C API takes char **; the names point into topics' buffers.
        names.append(const_cast<char *>(topic.constData()));
        qos.append(kQos);
    }
    MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
    options.onSuccess = &RtcRelayClient::onSubscribeSuccess;
    options.onFailure = &RtcRelayClient::onSubscribeFailure;
    options.context = this;
    return MQTTAsync_subscribeMany(m_handle, names.size(), names.data(), qos.data(), &options) == MQTTASYNC_SUCCESS;
}

int RtcRelayClient::publish(const QByteArray &topic, const QByteArray &payload, bool retained)
{
    // Options with no callbacks: only the return code tells the caller whether the message was
    // taken.
    MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
    return send(topic, payload, retained, &options);
}

int RtcRelayClient::send(const QByteArray &topic, const QByteArray &payload, bool retained, MQTTAsync_responseOptions *options)
{
    if (!m_handle)
        return MQTTASYNC_FAILURE;
    MQTTAsync_message message = MQTTAsync_message_initializer;
    message.payload = const_cast<char *>(payload.constData());
    message.payloadlen = payload.size();
    message.qos = kQos;
    message.retained = retained ? 1 : 0;
    return MQTTAsync_sendMessage(m_handle, topic.constData(), &message, options);
}

bool RtcRelayClient::publishAndWait(const QByteArray &topic, const QByteArray &payload, bool retained, int timeoutMs)
{
    if (!m_handle)
        return false;
    // On the heap because the library's answer may come after this frame is gone.
    auto *wait = new AnswerWait;
    MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
    options.onSuccess = &requestDone;
    options.onFailure = &requestFailed;
    options.context = wait;
    if (send(topic, payload, retained, &options) != MQTTASYNC_SUCCESS) {
        // The library never took the request and will not answer it, so both holds end here.
        delete wait;
        return false;
    }
    // On a timeout, the drop below leaves the library's hold as the last one, and answerWait frees
    // the object when the answer finally comes.
    const bool done = wait->answered.tryAcquire(1, timeoutMs);
    letGo(wait);
    return done;
}

void RtcRelayClient::abandon()
{
    {
        // Taking the lock also waits for any notify already running, so no listener call starts
        // after this point.
        QMutexLocker lock(&m_guard);
        m_silenced = true;
    }
    // A second call finds m_handle null and does nothing.
    if (m_handle) {
        MQTTAsync handle = m_handle;
        MQTTAsync_destroy(&handle);
        m_handle = nullptr;
    }
}

void RtcRelayClient::disconnect(int timeoutMs)
{
    {
        QMutexLocker lock(&m_guard);
        // Silenced before the request, so the listener hears no connection loss caused by this
        // disconnect.
        m_silenced = true;
    }
    if (!m_handle)
        return;
    auto *wait = new AnswerWait;
    MQTTAsync_disconnectOptions options = MQTTAsync_disconnectOptions_initializer;
    options.timeout = timeoutMs;
    options.onSuccess = &requestDone;
    options.onFailure = &requestFailed;
    options.context = wait;
    if (MQTTAsync_disconnect(m_handle, &options) != MQTTASYNC_SUCCESS) {
        delete wait;
        return;
    }
    // The library gets timeoutMs to finish what is in flight, plus one more second for its answer.
    // The handle stays alive until abandon or the destructor.
    wait->answered.tryAcquire(1, timeoutMs + 1000);
    letGo(wait);
}

bool RtcRelayClient::isConnected() const
{
    return m_handle && MQTTAsync_isConnected(m_handle);
}

bool RtcRelayClient::isAway() const
{
    // m_everConnected is set by the first onConnected, so before any connect succeeds this is
    // false even though isConnected is false.
    return m_everConnected.load() && !isConnected();
}

void RtcRelayClient::onConnectionLost(void *context, char *cause)
{
    auto *self = static_cast<RtcRelayClient *>(context);
    const QString text = causeText(cause);
    self->notify([&](RtcRelayListener *listener) { listener->relayConnectionLost(text); });
}

int RtcRelayClient::onMessageArrived(void *context, char *topicName, int topicLen, MQTTAsync_message *message)
{
    auto *self = static_cast<RtcRelayClient *>(context);
    // A length of 0 means the name ends with a null character.
    const QByteArray topic = topicLen > 0 ? QByteArray(topicName, topicLen) : QByteArray(topicName);
    const QByteArray payload(static_cast<const char *>(message->payload), message->payloadlen);
    MQTTAsync_freeMessage(&message);
    MQTTAsync_free(topicName);
    self->notify([&](RtcRelayListener *listener) { listener->relayMessage(topic, payload); });
    // Returning 1 tells the library the message was taken and already freed here.
    return 1;
}

void RtcRelayClient::onConnected(void *context, char *)
{
    auto *self = static_cast<RtcRelayClient *>(context);
    // Called after every connect, the reconnects included.
    TcpNoDelay::setOnConnectionsToUri(self->m_serverUri.toStdString());
    // The latest connect's answer (it alone runs): a failure told later,
    // of whichever connect, is not passed on.
    {
        QMutexLocker lock(&self->m_guard);
        if (!self->m_attempts.empty())
            self->m_attempts.back().answered = true;
    }
    // exchange returns the earlier value: false on the first connect, true on every later one.
    const bool reconnected = self->m_everConnected.exchange(true);
    self->notify([&](RtcRelayListener *listener) { listener->relayConnected(reconnected); });
}

void RtcRelayClient::onConnectFailure(void *context, MQTTAsync_failureData *response)
{
    const auto *attempt = static_cast<const ConnectAttempt *>(context);
    RtcRelayClient *self = attempt->client;
    // takeFailure decides whether this failure is still news; see the rules at its definition.
    if (!self->takeFailure(attempt))
        return;
    const QString text = failureText(response);
    self->notify([&](RtcRelayListener *listener) { listener->relayConnectFailed(text); });
}

void RtcRelayClient::onSubscribeSuccess(void *context, MQTTAsync_successData *)
{
    auto *self = static_cast<RtcRelayClient *>(context);
    self->notify([](RtcRelayListener *listener) { listener->relaySubscribed(true); });
}

void RtcRelayClient::onSubscribeFailure(void *context, MQTTAsync_failureData *)
{
    auto *self = static_cast<RtcRelayClient *>(context);
    self->notify([](RtcRelayListener *listener) { listener->relaySubscribed(false); });
}
