#ifndef RTCRELAYCLIENT_H
#define RTCRELAYCLIENT_H

#include <MQTTAsync.h>

#include <atomic>
#include <deque>
#include <functional>

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

// What a relay connection reports. Called on the MQTT library's threads:
// implementations only hand the news on to their own thread.
class RtcRelayListener
{
public:
    virtual ~RtcRelayListener() {}
    virtual void relayConnected(bool reconnected) = 0;
    virtual void relayConnectFailed(const QString &cause) = 0;
    virtual void relayConnectionLost(const QString &cause) = 0;
    virtual void relaySubscribed(bool ok) = 0;
    virtual void relayMessage(const QByteArray &topic, const QByteArray &payload) = 0;
};

// One MQTT connection of the engine to the relay broker. After a loss the
// owner connects again (each connection leaves a will of its own); what is
// published while it is away is kept and sent when it is back, in order.
class RtcRelayClient
{
public:
    RtcRelayClient();
    // Disconnect first: the listener hears nothing once this has begun.
    ~RtcRelayClient();

    RtcRelayClient(const RtcRelayClient &) = delete;
    RtcRelayClient &operator=(const RtcRelayClient &) = delete;

    // Prepares the connection without touching the network; false, with
    // the reason in error, when the client cannot be made.
    bool create(const QString &host, quint16 port, const QByteArray &clientId, QString *error);
    void setListener(RtcRelayListener *listener);

    // Starts connecting; the outcome comes through the listener. The will is
    // published, retained, if the connection dies without a disconnect.
    // False, with nothing reported, while the latest connect may still be
    // under way (the library does not survive two connects of one client at
    // once) or when the library does not take it: the caller tries again
    // later. A connect counts as under way until it is answered, or for
    // unansweredConnectMs() at most: the library may answer it under an
    // earlier connect's context, and it never runs longer than that.
    bool connect(const QByteArray &willTopic, const QByteArray &willPayload, int keepAliveSeconds);
    bool subscribe(const QList<QByteArray> &topics);
    // Thread-safe; 0 when the message was taken (sent, or kept until the
    // connection is back), else the library's negative code.
    int publish(const QByteArray &topic, const QByteArray &payload, bool retained);
    // Publishes and waits at most timeoutMs for the relay to confirm it;
    // true when it did.
    bool publishAndWait(const QByteArray &topic, const QByteArray &payload, bool retained, int timeoutMs);
    // Ends the connection, waiting at most timeoutMs for what is in flight;
    // nothing more is reported to the listener afterwards.
    void disconnect(int timeoutMs);
    // Ends the connection without a word to the relay, which then
    // publishes the will; nothing more is reported to the listener.
    void abandon();
    bool isConnected() const;
    // Connected once and not now: the connection was lost and is being
    // made again (unlike the first connect, still under way).
    bool isAway() const;

    // For tests: stands in for the library's connect, to count the connects
    // and to answer them in an order of the test's choosing.
    using ConnectCall = std::function<int(MQTTAsync handle, MQTTAsync_connectOptions *options)>;
    void setConnectCallForTests(ConnectCall call);
    // For tests: the library's word that the connection is up.
    void deliverConnectedForTests();
    // For tests: stands in for the monotonic clock (milliseconds) that
    // ages an unanswered connect.
    using Clock = std::function<qint64()>;
    void setClockForTests(Clock clock);
    // How long a connect counts as under way without an answer: past the
    // library's own time limit for a connect, with room for a busy machine.
    static int unansweredConnectMs();

private:
    static void onConnectionLost(void *context, char *cause);
    static int onMessageArrived(void *context, char *topicName, int topicLen, MQTTAsync_message *message);
    static void onConnected(void *context, char *cause);
    static void onConnectFailure(void *context, MQTTAsync_failureData *response);
    static void onSubscribeSuccess(void *context, MQTTAsync_successData *response);
    static void onSubscribeFailure(void *context, MQTTAsync_failureData *response);

    // One connect of this client, the context of its answers. The library
    // answers a connect again when the connection it made is lost (a
    // failure of that connect), maybe after the next connect began, and
    // has been seen to answer the running connect under an earlier one's
    // context.
    struct ConnectAttempt
    {
        RtcRelayClient *client;
        qint64 startedMs;
        bool answered = false; // under m_guard
    };
    // Whether a connect failure is passed on: while the latest connect is
    // unanswered, whichever connect it names (it may be the latest's own,
    // and the owner's retry is refused while that may run). It answers the
    // latest only when it is the latest's.
    bool takeFailure(const ConnectAttempt *attempt);
    qint64 nowMs() const;

    int send(const QByteArray &topic, const QByteArray &payload, bool retained, MQTTAsync_responseOptions *options);
    // Runs f with the listener unless the client is being torn down.
    template<typename F>
    void notify(F f);

    MQTTAsync m_handle = nullptr;
    QByteArray m_willTopic;
    QByteArray m_willPayload;
    QByteArray m_serverUri;
    mutable QMutex m_guard; // m_listener, m_silenced and m_attempts
    RtcRelayListener *m_listener = nullptr;
    bool m_silenced = false;
    // Every connect made, kept until the library is done with the client:
    // it may still answer an old one.
    std::deque<ConnectAttempt> m_attempts;
    ConnectCall m_connectCall;
    Clock m_clock;
    // Read without m_guard: the engine asks while holding its own lock,
    // which the listener's calls take under m_guard.
    std::atomic<bool> m_everConnected { false };
};

#endif // RTCRELAYCLIENT_H
