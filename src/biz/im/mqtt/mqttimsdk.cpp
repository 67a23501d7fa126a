/*
 * Runs the class's signalling over an asynchronous MQTT client: init() makes one library client
 * per session, login() connects it with a LeaveChannel will, joinChannel() subscribes the user's
 * own peer topic and the class topic, and the send calls publish at QoS 1. The library calls back
 * on its own threads, and each callback only posts to the mailbox a call tagged with its session's
 * id. Any call whose session has since been replaced is dropped; the others emit an internal
 * signal, wired once to a slot that updates the login, logout and subscription flags before
 * re-emitting the public signal. A logout waits up to two seconds for publishes and unsubscribes
 * still in flight. Answers to newcomers' JoinChannel go out through a rate-limited queue.
 */
#include "mqttimsdk.h"

#include "mgr/globalcurrentuser.h"
#include "platform/mqtttopiclevel.h"
#include "platform/tcpnodelay.h"
#include "utility/durations.h"
#include "mgr/message/sendandreceivemsg.h"
#include "mgr/singleton.h"
#include "rolepolicy.h"
#include "utility/actionlog.h"
#include "utility/serverconfig.h"

#include <QAtomicInt>
#include <QDebug>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

// One library client's life: the context of its callbacks.
struct MqttImSdk::Session
{
    // The object that this session's callbacks post to; it is read on the library's thread.
    MqttImSdk *sdk = nullptr;
    // This session's number, copied into every posted call and compared with m_sessionId when that
    // call runs. After destory() or a new init() the numbers no longer match, so the call is
    // dropped.
    quint64 id = 0;
    // Read by the connect callback on the library's thread.
    std::string serverUrl;
    // Topic requests handed to the library and not answered yet. The
    // library drops the requests it has not sent when its client is
    // destroyed, without a callback: those are freed with the client.
    QMutex mutex;
    // A request is freed only by whoever removes it from this set under the mutex: the library
    // callback, the refusal path in requestTopic(), or destory(). A request is therefore never
    // freed twice.
    QSet<TopicRequest *> requests;
};

namespace {

// Counts the TopicRequest objects alive across all sessions. Each constructor adds one and each
// destructor takes one away; pendingTopicRequests() reads the count.
QAtomicInt s_pendingTopicRequests;

} // namespace

// Context of a subscribe or unsubscribe request: its result names the
// topic it was for, whatever the members say by the time it arrives.
struct MqttImSdk::TopicRequest
{
    // The request belongs to owner, whose mutex and set takeRequest() uses later.
    TopicRequest(Session *owner, const QString &name)
        : session(owner)
        , topic(name)
    {
        // Counted for as long as the object lives, so the count drops only when the request is
        // actually deleted.
        s_pendingTopicRequests.ref();
    }
    ~TopicRequest() { s_pendingTopicRequests.deref(); }
    // A copy would run the destructor a second time and take one too many off the shared count.
    Q_DISABLE_COPY(TopicRequest)

    Session *session;
    // setTopicSubscribed() compares this text with topics rebuilt from the current classId and
    // uid. The result of a request for an earlier class's topic therefore matches neither flag.
    QString topic;
};

namespace {

// -1 stands in for the code when the library hands over no failure record.
int failureCode(const MQTTAsync_failureData *response)
{
    return response ? response->code : -1;
}

// The library may give no record, or a record without a message.
QString failureText(const MQTTAsync_failureData *response)
{
    // Gives an empty text when there is no record or no message, so the log and signal formatting
    // always has a string to work with.
    return response && response->message ? QString::fromUtf8(response->message) : QString();
}

// "1" or "0", the form every flag takes in the log and action-record texts.
QString flag(bool value)
{
    return QString::number(value ? 1 : 0);
}

// noquote() keeps the built texts from being wrapped in quotes in the log.
void logInfo(const QString &text)
{
    qInfo().noquote() << text;
}

// The same as logInfo(), at critical level.
void logCritical(const QString &text)
{
    qCritical().noquote() << text;
}

// A class id or uid that cannot stand as one topic level (a wildcard, a
// slash, ...) would make the broker end the connection, or reach topics
// that are not the class's.
bool isTopicLevel(const QString &name)
{
    // Checks the UTF-8 form of name with MqttTopicLevel. Every topic builder below returns an
    // empty text when any level fails this check.
    return MqttTopicLevel::isValid(name.toStdString());
}

// How long a logout waits for publishes and unsubscribes in flight to
// finish before it disconnects all the same.
const int kRequestsFinishWaitMs = 2000;

// Publishes the library sends ahead of the broker's acknowledgements. With
// that many out, it sends the next only when it next wakes by itself, once
// a second: at ten, a burst of a few hundred sends (the class's newcomers
// greeted, a board redrawn) went out ten a second for most of a minute,
// and a subscription asked for behind them waited as long. What waits
// beyond this is queued in the library all the same.
const int kMaxPublishesInFlight = 1000;

} // namespace

// The clock gives sendJoinAnswers() its timestamps in milliseconds since this object was made.
MqttImSdk::MqttImSdk(QObject *parent)
    : QObject(parent)
{
    m_joinAnswerClock.start();
}

// Destroys the client, frees its pending topic requests and retires the session, so no callback
// reaches a dead object through a live client.
MqttImSdk::~MqttImSdk()
{
    destory();
}

// A single shared instance, made by the Singleton template.
MqttImSdk *MqttImSdk::instance()
{
    return Singleton<MqttImSdk>::instance();
}

// Acquire load, so the count can be read from a thread other than the one that changed it.
int MqttImSdk::pendingTopicRequests()
{
    return s_pendingTopicRequests.loadAcquire();
}

// Runs on the library's thread. It reads sdk and id from the session straight away, which works
// because destory() keeps retired sessions instead of deleting them. The posted call compares the
// copied id with the current one. For example, a session made as 3 is dropped once destory()
// raises m_sessionId to 4 and init() to 5. The lane is handed to the mailbox unchanged.
void MqttImSdk::postToSession(Session *session, std::function<void(MqttImSdk *)> call, TurnMailbox::Lane lane)
{
    MqttImSdk *sdk = session->sdk;
    const quint64 id = session->id;
    sdk->m_mailbox.post(
        [sdk, id, call]() {
            if (id != sdk->m_sessionId) {
                logInfo(QStringLiteral("dropped a callback of a replaced MQTT client"));
                return;
            }
            call(sdk);
        },
        lane);
}

// Defers a call to a later turn of the mailbox. The session number at the time of the call must
// still be current when it runs, so a deferred failure of a client since replaced is never
// reported.
void MqttImSdk::later(std::function<void()> call)
{
    const quint64 id = m_sessionId;
    m_mailbox.post([this, id, call]() {
        if (id == m_sessionId)
            call();
    });
}

// Returns the request only if this call removed it from its session's set, which gives the caller
// ownership. A null context, or a request already taken, gives null.
MqttImSdk::TopicRequest *MqttImSdk::takeRequest(void *context)
{
    auto *request = static_cast<TopicRequest *>(context);
    if (!request)
        return nullptr;
    QMutexLocker lock(&request->session->mutex);
    return request->session->requests.remove(request) ? request : nullptr;
}

// Must run before login(). It resets every flag and queue, destroys any earlier client, and makes
// a new session with a fresh id and a new library client. Signals are wired only on the first
// call.
void MqttImSdk::init(const QString &id)
{
    logInfo(QStringLiteral("init MqttImSdk."));
    // Subscriptions, logins and logouts of an earlier client say nothing about the new one.
    isChannelTopicSubscribed = false;
    isPeerTopicSubscribed = false;
    isDoingLogout = false;
    isLoginInFuture = false;
    isDoingLogin = false;
    m_requestsInFlight.clear();
    m_logoutAfterRequests = false;
    // A logout that was waiting for requests of the old client must not fire against the new one.
    if (m_requestsWait)
        m_requestsWait->stop();
    forgetJoinAnswers();

    // A client left from an earlier init would keep its connection and
    // call back into this object: never keep two.
    if (client)
        destory();

    // The library may return no version record, or one without a name; both are skipped.
    const MQTTAsync_nameValue *version = MQTTAsync_getVersionInfo();
    if (version && version->name)
        logInfo(QStringLiteral("[MQTT Client Library version] name:%1, value:%2")
                    .arg(QString::fromUtf8(version->name), QString::fromUtf8(version->value)));

    // getServerUrl() gives an empty text for an unknown environment or an incomplete broker entry,
    // and MQTTAsync_create receives it as it is.
    serverUrl = getServerUrl().toUtf8();
    m_session = std::make_unique<Session>();
    m_session->sdk = this;
    // destory() has already moved the counter past the old session, so this number differs from
    // every earlier one.
    m_session->id = ++m_sessionId;
    m_session->serverUrl = serverUrl.toStdString();
    logInfo(QStringLiteral("server_url:") + QString::fromUtf8(serverUrl));

    // The role's prefix followed by id. The bytes stay in a member so the pointer handed to the
    // library points into live memory.
    m_clientId = RolePolicy::current().mqttClientIdPrefix + id;
    m_clientIdBytes = m_clientId.toUtf8();
    logInfo(QStringLiteral("init mqtt client, clientId:%1").arg(m_clientId));

    // No persistence, so in-flight messages are not kept on disk across clients.
    int rc = MQTTAsync_create(&client, serverUrl.constData(), m_clientIdBytes.constData(),
                              MQTTCLIENT_PERSISTENCE_NONE, nullptr);
    if (rc != MQTTASYNC_SUCCESS) {
        logCritical(QStringLiteral("MQTTAsync_create error, errCode:%1, clientId:%2").arg(rc).arg(m_clientId));
        // Every later operation checks for this and never hands the
        // library a handle it did not create.
        client = nullptr;
    } else {
        // Every connection callback receives the session as its context, never this object
        // directly.
        rc = MQTTAsync_setCallbacks(client, m_session.get(), &MqttImSdk::connectionLost, &MqttImSdk::messageArrived,
                                    &MqttImSdk::deliveryComplete);
        if (rc != MQTTASYNC_SUCCESS)
            logCritical(QStringLiteral("MQTTAsync_setCallbacks error, errCode:%1, clientId:%2").arg(rc).arg(m_clientId));
    }
    // Called after every init(), but it connects only once.
    wireSignals();
}

// The flag stops a second init() from adding duplicate connections, which would run each slot
// twice for one signal.
void MqttImSdk::wireSignals()
{
    if (m_signalsWired)
        return;
    m_signalsWired = true;
    connect(this, &MqttImSdk::signalLoginSuccess, this, &MqttImSdk::slot_loginSuccess);
    connect(this, &MqttImSdk::signalLoginFailure, this, &MqttImSdk::slot_loginFailure);
    connect(this, &MqttImSdk::signalLogoutSuccess, this, &MqttImSdk::slot_logoutSuccess);
    connect(this, &MqttImSdk::signalLogoutFailure, this, &MqttImSdk::slot_logoutFailure);
    connect(this, &MqttImSdk::signalJoinChannelSuccess, this, &MqttImSdk::slot_joinChannelSuccess);
    connect(this, &MqttImSdk::signalJoinChannelFailure, this, &MqttImSdk::slot_joinChannelFailure);
    connect(this, &MqttImSdk::signalLeaveChannelSuccess, this, &MqttImSdk::slot_leaveChannelSuccess);
    connect(this, &MqttImSdk::signalLeaveChannelFailure, this, &MqttImSdk::slot_leaveChannelFailure);
    connect(this, &MqttImSdk::signalSendMsgSuccess, this, &MqttImSdk::slot_sendMsgSuccess);
    connect(this, &MqttImSdk::signalSendMsgFailure, this, &MqttImSdk::slot_sendMsgFailure);
    connect(this, &MqttImSdk::signalMessageArrived, this, &MqttImSdk::slot_messageArrived);
    connect(this, &MqttImSdk::signalMessageDelivered, this, &MqttImSdk::slot_messageDelivered);
    connect(this, &MqttImSdk::signalConnectionLost, this, &MqttImSdk::slot_connectionLost);
}

// Also called from init() and the destructor. Its order matters: pending state is dropped first,
// then the client is destroyed so no more callbacks come, then the requests are freed, and finally
// the session number is raised so calls already posted are dropped.
void MqttImSdk::destory()
{
    logInfo(QStringLiteral("destory mqtt client!"));
    // A logout waiting for requests in flight goes with the client.
    m_requestsInFlight.clear();
    m_logoutAfterRequests = false;
    if (m_requestsWait)
        m_requestsWait->stop();
    forgetJoinAnswers();
    if (client)
        MQTTAsync_destroy(&client);
    client = nullptr;
    if (m_session) {
        // No callback of the destroyed client comes any more.
        QMutexLocker lock(&m_session->mutex);
        // Safe to free here because the client is already destroyed, so no callback can take one
        // of these requests any more. The mutex still guards against a callback that is still
        // finishing.
        qDeleteAll(m_session->requests);
        m_session->requests.clear();
        lock.unlock();
        // Kept and not deleted: calls posted earlier and library callbacks still read sdk and id
        // through this pointer.
        m_retiredSessions.push_back(std::move(m_session));
    }
    // What the old client (or this object for it) queued is dropped.
    ++m_sessionId;
}

// False when no client exists. Every query is logged.
bool MqttImSdk::isConnected()
{
    const bool connected = client && MQTTAsync_isConnected(client);
    logInfo(QStringLiteral("isConnected:") + (connected ? QStringLiteral("true") : QStringLiteral("false")));
    return connected;
}

// Both the class topic and the own peer topic must be subscribed; either one alone reads as not in
// the channel.
bool MqttImSdk::isInChannel()
{
    const bool inChannel = isChannelTopicSubscribed && isPeerTopicSubscribed;
    logInfo(QStringLiteral("isInChannel:%1").arg(flag(inChannel)));
    return inChannel;
}

QString MqttImSdk::getServerUrl() const
{
    const ServerConfig config = ServerConfig::current();
    ServerConfig::MqttBroker broker;
    switch (getServerEnvironment()) {
    case 0:
        broker = config.developmentMqttBroker();
        break;
    case 2:
        broker = config.productionMqttBroker();
        break;
    default:
        return QString();
    }
    if (broker.host.isEmpty() || broker.port == 0)
        return QString();
    return QStringLiteral("tcp://%1:%2").arg(broker.host).arg(broker.port);
}

// For example, classId "c1" gives "tp/velmo/signal/channel/c1/message". An invalid classId gives
// an empty text, which senders and requestTopic() refuse.
QString MqttImSdk::getChannelTopic() const
{
    if (!isTopicLevel(classId))
        return QString();
    return QStringLiteral("tp/velmo/signal/channel/") + classId + QStringLiteral("/message");
}

QString MqttImSdk::getOwnPeerTopic() const
{
    return getPeerTopic(uid);
}

// Both the addressee and the class must be valid levels, since both become part of the topic.
QString MqttImSdk::getPeerTopic(const QString &peerUid) const
{
    if (!isTopicLevel(peerUid) || !isTopicLevel(classId))
        return QString();
    return QStringLiteral("tp/velmo/signal/p2p/") + peerUid + QStringLiteral("/channel/") + classId;
}

// A fixed topic with no variable level, so it is never empty.
QString MqttImSdk::getServerTopic()
{
    return QStringLiteral("tp/velmo/signal/server");
}

// A presence envelope carrying the class id and the current uid. It is used for the will and for
// the JoinChannel, LeaveChannel and UserJoin messages.
QString MqttImSdk::ownEnvelope(int type)
{
    ChannelPresenceData presence;
    presence.classid = classId;
    return SendAndReceiveMsg::instance()->buildMsgText(presence, IMMsgType(type), uid);
}

// --- publishing ---------------------------------------------------------

int MqttImSdk::innerSendMsg(const QString &topic, const QString &content)
{
    // An empty topic means a builder rejected the class id or the addressee. Without a client, the
    // code falls through to the generic "no MQTT client" refusal below instead.
    if (client && topic.isEmpty()) {
        // Built from a class id or uid that is no topic level.
        logCritical(QStringLiteral("<SendMqttMsg> refused: the class id or the addressee is not a topic level"));
        reportRefusedSend(MQTTASYNC_BAD_UTF8_STRING, QStringLiteral("not a topic level"));
        return -1;
    }
    QByteArray payload = content.toUtf8();
    const QByteArray topicBytes = topic.toUtf8();
    MQTTAsync_message message = MQTTAsync_message_initializer;
    message.payload = payload.data();
    message.payloadlen = payload.size();
    // QoS 1: the success callback comes only once the broker has acknowledged the publish.
    message.qos = 1;
    message.retained = 0;
    message.msgid = 0;

    MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
    options.onSuccess = &MqttImSdk::onSendSuccess;
    options.onFailure = &MqttImSdk::onSendFailure;
    // Every publish of the session shares this context. The callbacks tell publishes apart only by
    // the token the library fills in here.
    options.context = m_session.get();

    const int rc = client ? MQTTAsync_sendMessage(client, topicBytes.constData(), &message, &options) : MQTTASYNC_FAILURE;
    if (rc != MQTTASYNC_SUCCESS) {
        logCritical(QStringLiteral("<SendMqttMsg> MQTTAsync_sendMessage error. token:%1, errCode:%2").arg(options.token).arg(rc));
        reportRefusedSend(rc, client ? QString::fromUtf8(MQTTAsync_strerror(rc)) : QStringLiteral("no MQTT client"));
        return -1;
    }
    // This key is what requestDone() removes when the publish ends. A logout waits while any such
    // key remains.
    m_requestsInFlight.insert(QStringLiteral("publish %1").arg(options.token));
    logInfo(QStringLiteral("<SendMqttMsg> after SendMsg msgId:%1, respToken:%2, msgContent:%3")
                .arg(message.msgid)
                .arg(options.token)
                .arg(content));
    // The token is 0 or more, while every refusal above returns -1. sendJoinAnswers() relies on
    // that difference.
    return options.token;
}

// Uses token -1, which has no entry in m_requestsInFlight, so requestDone() finds nothing to
// remove. publishEnded(-1) still gives waiting join answers another try.
void MqttImSdk::reportRefusedSend(int errCode, const QString &errMsg)
{
    // Refused at once: reported from the event loop, as a publish that
    // fails later is.
    later([this, errCode, errMsg]() { slot_sendMsgFailure(-1, errCode, errMsg); });
}

// Empty topic when classId is not a valid level, and then the send is refused.
int MqttImSdk::sendChannelMsg(const QString &content)
{
    return innerSendMsg(getChannelTopic(), content);
}

// Sends to peerUid's topic within the current class.
int MqttImSdk::sendPeerMsg(const QString &peerUid, const QString &content)
{
    return innerSendMsg(getPeerTopic(peerUid), content);
}

// The server topic is fixed, so only a missing or refusing client can stop this send.
int MqttImSdk::sendMsgToServer(const QString &content)
{
    logInfo(QStringLiteral("send topic:%1 msg:%2").arg(getServerTopic(), content));
    return innerSendMsg(getServerTopic(), content);
}

// The public signal goes out first. requestDone() may then disconnect a waiting logout, and
// publishEnded() frees a join-answer slot.
void MqttImSdk::slot_sendMsgSuccess(int token)
{
    logInfo(QStringLiteral("<SendMqttMsg> sendMsgSuccess token:%1").arg(token));
    emit signal_sendMsgSuccess(token);
    requestDone(QStringLiteral("publish %1").arg(token));
    publishEnded(token);
}

// Refused sends arrive here with token -1 through later(). Failures reported by the library carry
// its own token.
void MqttImSdk::slot_sendMsgFailure(int token, int errCode, QString errMsg)
{
    logCritical(QStringLiteral("<SendMqttMsg> sendMsgFailure, code:%1, msg:%2").arg(errCode).arg(errMsg));
    ActionLog::instance()->ErrorInfo(QStringLiteral("mqtt_message_send_failure"),
                                     QStringLiteral("{channelid:%1,code:%2,errMsg:%3}").arg(classId).arg(errCode).arg(errMsg));
    emit signal_sendMsgFailure(token, errCode, errMsg);
    requestDone(QStringLiteral("publish %1").arg(token));
    publishEnded(token);
}

// A finished answer frees a slot, and any newcomers still waiting are tried again straight away.
void MqttImSdk::publishEnded(int token)
{
    m_joinAnswersInFlight.remove(token);
    if (!m_waitingJoiners.isEmpty())
        sendJoinAnswers();
}

// The answer times of the last second are kept, so the rate limit still counts answers sent just
// before.
void MqttImSdk::forgetJoinAnswers()
{
    m_waitingJoiners.clear();
    m_waitingJoinerSet.clear();
    m_joinAnswersInFlight.clear();
    if (m_joinAnswerTimer)
        m_joinAnswerTimer->stop();
}

// Log line only; nothing waits on deliveries.
void MqttImSdk::slot_messageDelivered(int token)
{
    logInfo(QStringLiteral("deliveryComplete, token:%1").arg(token));
}

// --- receiving and presence ---------------------------------------------

void MqttImSdk::slot_messageArrived(QString strMsg)
{
    ReceivedEnvelope envelope;
    switch (ReceivedEnvelope::parse(strMsg, envelope)) {
    case ReceivedEnvelope::TooLong:
        logCritical(QStringLiteral("drop mqtt msg: it has %1 characters").arg(strMsg.size()));
        return;
    case ReceivedEnvelope::Unreadable:
        return;
    case ReceivedEnvelope::Read:
    case ReceivedEnvelope::Own:
        break;
    }
    takeEnvelope(envelope);
}

void MqttImSdk::takeEnvelope(const ReceivedEnvelope &envelope)
{
    // The user's own messages come back on subscribed topics and are ignored.
    if (envelope.isOwn()) {
        logInfo(QStringLiteral("The msg that received is from current user."));
        return;
    }
    const BaseMessageEntity &header = envelope.header();
    // Checked before any answer, since answerJoin() builds a peer topic from the sender.
    if (!isTopicLevel(header.sender)) {
        // An answer to it would go to a topic built from the sender.
        logCritical(QStringLiteral("drop mqtt msg: the sender is not a topic level, type:%1").arg(header.type));
        ActionLog::instance()->ErrorInfo(QStringLiteral("mqtt_message_dropped"),
                                         QStringLiteral("{type:%1,reason:sender}").arg(header.type));
        return;
    }
    switch (header.type) {
    // Only a JoinChannel is answered. A UserJoin answer that reaches the newcomer is only
    // reported, so two members never answer each other back and forth.
    case IM_JoinChannel:
        answerJoin(header.sender);
        slot_channelUserJoined(header.sender);
        break;
    case IM_LeaveChannel:
        slot_channelUserLeaved(header.sender);
        break;
    case IM_UserJoin:
        slot_channelUserJoined(header.sender);
        break;
    default:
        break;
    }
    // Every envelope that passed the checks is re-emitted, presence types included.
    emit signal_envelopeArrived(envelope);
}

// A newcomer already waiting is not queued twice. Past kMaxWaitingJoiners, newcomers are dropped
// unanswered.
void MqttImSdk::answerJoin(const QString &newcomer)
{
    if (m_waitingJoinerSet.contains(newcomer))
        return;
    // The post-increment logs on the first drop, then on the 1001st, 2001st and so on. The second
    // number in the line shows the running total.
    if (m_waitingJoiners.size() >= kMaxWaitingJoiners) {
        // A line now and then, not one per newcomer of a flood.
        if (m_unansweredJoiners++ % 1000 == 0)
            logCritical(QStringLiteral("UserJoin not answered: %1 newcomers wait already (%2 unanswered so far), uid:%3")
                            .arg(m_waitingJoiners.size())
                            .arg(m_unansweredJoiners)
                            .arg(newcomer));
        return;
    }
    // The queue keeps the order of arrival; the set gives the duplicate check in constant time.
    m_waitingJoiners.enqueue(newcomer);
    m_waitingJoinerSet.insert(newcomer);
    sendJoinAnswers();
}

// Sends as many waiting answers as three limits allow: kJoinAnswersPerSecond within a sliding
// one-second window, kMaxJoinAnswersInFlight unacknowledged answers, and
// kMaxPublishesBeforeAnswers other requests in flight. When blocked, it arms a single-shot timer.
void MqttImSdk::sendJoinAnswers()
{
    const qint64 now = m_joinAnswerClock.elapsed();
    const qint64 second = Durations::ms(1000);
    // Drops answer times a full second old. For example, at now=1150 a time of 100 is dropped
    // (1050 ≥ 1000), while 400 stays.
    while (!m_joinAnswerTimes.isEmpty() && now - m_joinAnswerTimes.head() >= second)
        m_joinAnswerTimes.dequeue();
    while (!m_waitingJoiners.isEmpty() && m_joinAnswerTimes.size() < kJoinAnswersPerSecond
           && m_joinAnswersInFlight.size() < kMaxJoinAnswersInFlight
           && m_requestsInFlight.size() - m_joinAnswersInFlight.size() < kMaxPublishesBeforeAnswers) {
        const QString newcomer = m_waitingJoiners.dequeue();
        m_waitingJoinerSet.remove(newcomer);
        // The time is recorded even if the send is refused, so a refusal still uses up one place
        // in the rate.
        m_joinAnswerTimes.enqueue(now);
        const int token = sendPeerMsg(newcomer, ownEnvelope(IM_UserJoin));
        // A refused send gives -1 and is not tracked. Its deferred failure reaches
        // publishEnded(-1), which calls this again.
        if (token >= 0)
            m_joinAnswersInFlight.insert(token);
    }
    // Answers still in flight will call this again through publishEnded(), so the timer is needed
    // only when none are out.
    if (m_waitingJoiners.isEmpty() || !m_joinAnswersInFlight.isEmpty())
        return;
    // Held by the rate or by the client's own publishes (whose outcomes
    // call this again): looked at again once the oldest answer of the
    // last second is a second old.
    if (!m_joinAnswerTimer) {
        m_joinAnswerTimer = new QTimer(this);
        m_joinAnswerTimer->setSingleShot(true);
        connect(m_joinAnswerTimer, &QTimer::timeout, this, &MqttImSdk::sendJoinAnswers);
    }
    // With times 400 and now 1150, the wait is 1000-(1150-400)=250 ms. With no times recorded, the
    // wait is 0 and is raised to 1 ms below.
    const qint64 wait = m_joinAnswerTimes.isEmpty() ? 0 : second - (now - m_joinAnswerTimes.head());
    // An already running timer is left as it is, so repeated calls do not push its deadline back.
    if (!m_joinAnswerTimer->isActive())
        m_joinAnswerTimer->start(int(qBound<qint64>(1, wait, second)));
}

// Log line, then the public signal.
void MqttImSdk::slot_channelUserJoined(QString uid)
{
    logInfo(QStringLiteral("onChannelUserJoined, uid:%1").arg(uid));
    emit signal_channelUserJoined(uid);
}

// Log line, then the public signal.
void MqttImSdk::slot_channelUserLeaved(QString uid)
{
    logInfo(QStringLiteral("onChannelUserLeaved, uid:%1").arg(uid));
    emit signal_channelUserLeaved(uid);
}

// --- login and logout ---------------------------------------------------

void MqttImSdk::login(const QString &classId, const QString &uid, const QString &password)
{
    this->classId = classId;
    this->uid = uid;
    userName = (RolePolicy::current().mqttUserNamePrefix + uid).toUtf8();
    this->password = password.toUtf8();
    qInfo().noquote().nospace() << QStringLiteral("connectMqtt: start login class:%1, uid:%2, isDoingLogout:%3, isLoginInFuture:%4")
                                       .arg(classId, uid, flag(isDoingLogout), flag(isLoginInFuture))
                                << ", this:" << this;
    // A logout in progress must end first. slot_logoutSuccess(), or disconnectNow() after a
    // deferred logout is refused, starts the connect instead.
    if (isDoingLogout) {
        // Connect once the outstanding disconnect has ended.
        isLoginInFuture = true;
    } else {
        // loginImpl() may refuse and report later, but that does not defer the login, so the
        // pending flag is cleared either way.
        loginImpl();
        isLoginInFuture = false;
    }
    qInfo().noquote().nospace() << QStringLiteral("connectMqtt: end login class:%1, uid:%2, isLoginInFuture:%3, isLoginInFuture:%4")
                                       .arg(classId, uid, flag(isLoginInFuture), flag(isLoginInFuture))
                                << ", this:" << this;
}

// Connects the current client with a will, using the stored class, uid and credentials. A connect
// already pending makes it return at once; invalid levels are refused through later().
void MqttImSdk::loginImpl()
{
    ActionLog::instance()->NormalInfo(QStringLiteral("mqtt_login_start"),
                                      QStringLiteral("{uid:%1,isDoingLogout:%2,isLoginInFuture:%3,isDoingLogin:%4}")
                                          .arg(uid, flag(isDoingLogout), flag(isLoginInFuture), flag(isDoingLogin)));
    qInfo().noquote().nospace() << QStringLiteral("connectMqtt: start loginImpl, classId:%1, uid:%2, isLoginInFuture:%3, isDoingLogin:%4")
                                       .arg(classId, uid, flag(isLoginInFuture), flag(isDoingLogin))
                                << ", this:" << this;
    // Stops a second connect while one is pending. Success, failure or a refused request clears
    // the flag.
    if (isDoingLogin)
        return;
    if (getChannelTopic().isEmpty() || !isTopicLevel(uid)) {
        // No will and no topics could be built: refused like a connect
        // the library refuses.
        logCritical(QStringLiteral("MQTTAsync_connect error, the class id or uid is not a topic level"));
        later([this]() { slot_loginFailure(MQTTASYNC_BAD_UTF8_STRING, QStringLiteral("not a topic level")); });
        return;
    }
    // Set only once every check has passed, so an early refusal cannot leave it stuck.
    isDoingLogin = true;

    // The will: a LeaveChannel on the class topic, built for this connect.
    m_willTopic = getChannelTopic().toUtf8();
    m_willMessage = ownEnvelope(IM_LeaveChannel).toUtf8();

    MQTTAsync_willOptions will = MQTTAsync_willOptions_initializer;
    // Version 0 of the will options: a text message and nothing more.
    will.struct_version = 0;
    will.topicName = m_willTopic.constData();
    will.message = m_willMessage.constData();
    will.retained = 0;
    // The broker sends the will if the connection ends without a DISCONNECT, and it goes out at
    // QoS 0.
    will.qos = 0;

    MQTTAsync_connectOptions options = MQTTAsync_connectOptions_initializer;
    // The library reads the option fields that exist up to this version.
    options.struct_version = 4;
    // 60-second keep-alive.
    options.keepAliveInterval = 60;
    // Clean session: the broker keeps no subscriptions from an earlier connection, so the topics
    // must be subscribed again after each connect.
    options.cleansession = 1;
    // Raises the library's limit on unacknowledged publishes; see kMaxPublishesInFlight.
    options.maxInflight = kMaxPublishesInFlight;
    options.will = &will;
    options.username = userName.constData();
    // An empty password goes out as an empty text, not as none.
    options.password = password.constData();
    options.connectTimeout = 30;
    options.retryInterval = 0;
    options.ssl = nullptr;
    options.onSuccess = &MqttImSdk::onConnectSuccess;
    options.onFailure = &MqttImSdk::onConnectFailure;
    // The session, so a connect result from a replaced client is dropped.
    options.context = m_session.get();
    options.serverURIcount = 0;
    options.serverURIs = nullptr;
    options.MQTTVersion = MQTTVERSION_3_1_1;
    // A lost connection is only reported through connectionLost(); nothing reconnects by itself.
    options.automaticReconnect = 0;
    options.minRetryInterval = 1;
    options.maxRetryInterval = 60;

    // Without a client the connect fails like a library refusal.
    const int rc = client ? MQTTAsync_connect(client, &options) : MQTTASYNC_FAILURE;
    if (rc != MQTTASYNC_SUCCESS) {
        logCritical(QStringLiteral("MQTTAsync_connect error, uid:%1").arg(uid));
        // No callback follows a refused request: release the flag so the
        // next login can connect, and report the failure as a failed
        // connect would, from the event loop.
        isDoingLogin = false;
        const QString reason = client ? QString::fromUtf8(MQTTAsync_strerror(rc)) : QStringLiteral("no MQTT client");
        later([this, rc, reason]() { slot_loginFailure(rc, reason); });
    }
    logInfo(QStringLiteral("connectMqtt: end loginImpl, classId:%1, uid:%2").arg(classId, uid));
}

// Disconnects at once, or waits first when requests are in flight on a connected client. Either
// way, isDoingLogout stays true until a disconnect result arrives or the disconnect is refused.
void MqttImSdk::logout()
{
    logInfo(QStringLiteral("connectMqtt: start logout, "));
    ActionLog::instance()->NormalInfo(QStringLiteral("mqtt_logout_start"),
                                      QStringLiteral("{uid:%1,isDoingLogout:%2,isLoginInFuture:%3}")
                                          .arg(uid, flag(isDoingLogout), flag(isLoginInFuture)));
    // Waits only on a live connection. Without one, there are no unwritten bytes to wait for.
    if (!m_requestsInFlight.isEmpty() && client && MQTTAsync_isConnected(client)) {
        // A disconnect right behind requests still in flight may leave
        // unwritten bytes on the socket, and the library then closes it
        // without a DISCONNECT: the broker would send the will. Wait for
        // the publishes and unsubscribes first (not for ever).
        logInfo(QStringLiteral("connectMqtt: logout waits for %1 request(s)").arg(m_requestsInFlight.size()));
        isDoingLogout = true;
        m_logoutAfterRequests = true;
        // The timer is made once and reused by later logouts.
        if (!m_requestsWait) {
            m_requestsWait = new QTimer(this);
            m_requestsWait->setSingleShot(true);
            // Clearing the set stops a late requestDone() from disconnecting a second time.
            connect(m_requestsWait, &QTimer::timeout, this, [this]() {
                logInfo(QStringLiteral("connectMqtt: requests unfinished, disconnecting"));
                m_requestsInFlight.clear();
                disconnectNow();
            });
        }
        // Restarted by each logout, so the two seconds count from the latest one.
        m_requestsWait->start(Durations::ms(kRequestsFinishWaitMs));
        return;
    }
    disconnectNow();
}

// Disconnects only when this request was still tracked, the set is now empty and a logout is
// waiting. With {"publish 5","unsubscribe t"}, finishing publish 5 returns; finishing unsubscribe
// t empties the set and disconnects.
void MqttImSdk::requestDone(const QString &request)
{
    if (!m_requestsInFlight.remove(request) || !m_requestsInFlight.isEmpty() || !m_logoutAfterRequests)
        return;
    if (m_requestsWait)
        m_requestsWait->stop();
    disconnectNow();
}

// Read before clearing, so a refusal below can tell whether a deferred logout is the one that
// failed.
void MqttImSdk::disconnectNow()
{
    const bool deferred = m_logoutAfterRequests;
    m_logoutAfterRequests = false;
    MQTTAsync_disconnectOptions options = MQTTAsync_disconnectOptions_initializer;
    options.struct_version = 0;
    // The library's time limit for finishing outstanding work before it disconnects.
    options.timeout = 1;
    options.onSuccess = &MqttImSdk::onDisconnectSuccess;
    options.onFailure = &MqttImSdk::onDisconnectFailure;
    options.context = m_session.get();
    const int rc = client ? MQTTAsync_disconnect(client, &options) : MQTTASYNC_FAILURE;
    if (rc != MQTTASYNC_SUCCESS) {
        logCritical(QStringLiteral("MQTTAsync_disconnect, errCode:%1").arg(rc));
        isDoingLogout = false;
        // A login that waited for this logout goes on now.
        if (deferred && isLoginInFuture) {
            isLoginInFuture = false;
            loginImpl();
        }
        // Refused at once, no callback follows: reported as a failed
        // logout, from the event loop, so whoever waits for the logout
        // (a re-entry into the class) learns it ended.
        const QString reason = client ? QString::fromUtf8(MQTTAsync_strerror(rc)) : QStringLiteral("no MQTT client");
        later([this, rc, reason]() { slot_logoutFailure(rc, reason); });
    } else {
        // Set again for the direct path too, since the disconnect was accepted and its callback
        // clears the flag.
        isDoingLogout = true; // only a request that was accepted ends in a callback
    }
    qInfo("connectMqtt: end logout, isDoingLogout:%d, this:%llx", isDoingLogout ? 1 : 0,
          static_cast<unsigned long long>(reinterpret_cast<quintptr>(this)));
}

// Runs on the GUI thread after a connect succeeds. Requests of an earlier connection never finish
// on this one, and its newcomers announce themselves again to the new one.
void MqttImSdk::slot_loginSuccess()
{
    isDoingLogin = false;
    // Requests of an earlier connection never finish on this one; its
    // newcomers announce themselves again to the new one.
    m_requestsInFlight.clear();
    forgetJoinAnswers();
    qInfo().noquote().nospace() << QStringLiteral("connectMqtt: onLoginSuccess, isDoingLogout:%1, isLoginInFuture:%2, isDoingLogin:%3")
                                       .arg(flag(isDoingLogout), flag(isLoginInFuture), flag(isDoingLogin))
                                << ", this:" << this;
    ActionLog::instance()->NormalInfo(QStringLiteral("mqtt_login_success"),
                                      QStringLiteral("{uid:%1,isDoingLogout:%2,isLoginInFuture:%3,isDoingLogin:%4}")
                                          .arg(uid, flag(isDoingLogout), flag(isLoginInFuture), flag(isDoingLogin)));
    emit signal_loginSuccess(uid);
}

// Clears all three flags, including a login waiting behind a logout, so the next login() starts
// fresh.
void MqttImSdk::slot_loginFailure(int errCode, QString errMsg)
{
    isDoingLogout = false;
    isLoginInFuture = false;
    isDoingLogin = false;
    qCritical().noquote().nospace()
        << QStringLiteral("connectMqtt: connectFailure, code:%1, msg:%2, uid:%3, isDoingLogout:%4,isLoginInFuture:%5,isDoingLogin:%6")
               .arg(QString::number(errCode), errMsg, QString::fromUtf8(userName), flag(isDoingLogout),
                    flag(isLoginInFuture), flag(isDoingLogin))
        << ", this:" << this;
    ActionLog::instance()->ErrorInfo(QStringLiteral("mqtt_login_failure"),
                                     QStringLiteral("{uid:%1,code:%2,errMsg:%3,isDoingLogout:%4,isLoginInFuture:%5,isDoingLogin:%6}")
                                         .arg(uid, QString::number(errCode), errMsg, flag(isDoingLogout),
                                              flag(isLoginInFuture), flag(isDoingLogin)));
    emit signal_loginFailure(errCode, errMsg);
}

// A waiting login starts before the public signal, so receivers already see the connect under way.
void MqttImSdk::slot_logoutSuccess()
{
    qInfo().noquote().nospace() << QStringLiteral("connectMqtt: onLogoutSuccess, uid:%1,isDoingLogout:%2,isLoginInFuture:%3")
                                       .arg(uid, flag(isDoingLogout), flag(isLoginInFuture))
                                << ", this:" << this;
    ActionLog::instance()->NormalInfo(QStringLiteral("mqtt_logout_success"),
                                      QStringLiteral("{uid:%1,isDoingLogout:%2,isLoginInFuture:%3}")
                                          .arg(uid, flag(isDoingLogout), flag(isLoginInFuture)));
    isDoingLogout = false;
    if (isLoginInFuture) {
        loginImpl();
        isLoginInFuture = false;
    }
    emit signal_logoutSuccess(uid);
}

// Only isDoingLogout is reset here.
void MqttImSdk::slot_logoutFailure(int errCode, QString errMsg)
{
    isDoingLogout = false;
    qCritical().noquote().nospace() << QStringLiteral("connectMqtt: logout failure, code:%1, msg:%2, isDoingLogout:%3")
                                           .arg(QString::number(errCode), errMsg, flag(isDoingLogout))
                                    << ", this:" << this;
    ActionLog::instance()->ErrorInfo(QStringLiteral("mqtt_logout_failure"),
                                     QStringLiteral("{uid:%1, code:%2, errMsg:%3,isDoingLogout:%4,isLoginInFuture:%5}")
                                         .arg(uid, QString::number(errCode), errMsg, flag(isDoingLogout), flag(isLoginInFuture)));
    emit signal_logoutFailure(errCode, errMsg);
}

// The library does not reconnect (automaticReconnect is 0); receivers decide what to do.
void MqttImSdk::slot_connectionLost(QString lostCause)
{
    logInfo(QStringLiteral("slot_connectionLost, {uid:%1, cause:%2}").arg(uid, lostCause));
    ActionLog::instance()->ErrorInfo(QStringLiteral("mqtt_connection_lost"), QStringLiteral("{uid:%1, cause:%2}").arg(uid, lostCause));
    emit signal_connectionLost(lostCause);
}

// --- class channel ------------------------------------------------------

void MqttImSdk::joinChannel(const QString &classId, const QString &uid)
{
    this->classId = classId;
    this->uid = uid;
    logInfo(QStringLiteral("start joinChannel, classId:%1, uid:%2").arg(classId, uid));
    ActionLog::instance()->NormalInfo(QStringLiteral("mqtt_joinchannel_start"), QStringLiteral("{channelid:%1}").arg(classId));
    requestTopic(getOwnPeerTopic(), true);
    requestTopic(getChannelTopic(), true);
    logInfo(QStringLiteral("end joinChannel, classId:%1, uid:%2").arg(classId, uid));
}

// Publishes LeaveChannel before unsubscribing. The publish and both unsubscribes enter
// m_requestsInFlight, so a logout right after waits for them.
void MqttImSdk::leaveChannel()
{
    logInfo(QStringLiteral("start leaveChannel"));
    ActionLog::instance()->NormalInfo(QStringLiteral("mqtt_exitchannel_start"), QStringLiteral("{channelid:%1}").arg(classId));
    innerSendMsg(getChannelTopic(), ownEnvelope(IM_LeaveChannel));
    requestTopic(getChannelTopic(), false);
    requestTopic(getOwnPeerTopic(), false);
}

// Subscribes at QoS 1 or unsubscribes. An invalid topic is reported as a join failure only when
// subscribing; without a client, the refusal is only logged.
void MqttImSdk::requestTopic(const QString &topic, bool subscribe)
{
    if (topic.isEmpty()) {
        logCritical(QStringLiteral("MQTTAsync_subscribe refused: the class id or uid is not a topic level"));
        if (subscribe)
            later([this, topic]() { slot_joinChannelFailure(topic, MQTTASYNC_BAD_UTF8_STRING, QStringLiteral("not a topic level")); });
        return;
    }
    if (!client) {
        logCritical(QStringLiteral("MQTTAsync_subscribe error, errCode:%1").arg(MQTTASYNC_FAILURE));
        return;
    }
    // Held by the session before the library has it: its answer may come
    // on the library's thread before the call below returns.
    auto *request = new TopicRequest(m_session.get(), topic);
    {
        QMutexLocker lock(&m_session->mutex);
        m_session->requests.insert(request);
    }
    MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
    options.onSuccess = subscribe ? &MqttImSdk::onSubscribeSuccess : &MqttImSdk::onUnsubscribeSuccess;
    options.onFailure = subscribe ? &MqttImSdk::onSubscribeFailure : &MqttImSdk::onUnsubscribeFailure;
    options.context = request;
    const QByteArray topicBytes = topic.toUtf8();
    // QoS 1 subscription: the broker delivers messages on the topic at least once.
    const int rc = subscribe ? MQTTAsync_subscribe(client, topicBytes.constData(), 1, &options)
                             : MQTTAsync_unsubscribe(client, topicBytes.constData(), &options);
    if (rc != MQTTASYNC_SUCCESS) {
        // Refused at once: no callback will take the request back.
        delete takeRequest(request);
        logCritical(QStringLiteral("MQTTAsync_subscribe error, errCode:%1").arg(rc));
    } else if (!subscribe) {
        m_requestsInFlight.insert(QStringLiteral("unsubscribe ") + topic);
    }
}

// Topics of neither the current class nor the current uid leave both flags unchanged.
void MqttImSdk::setTopicSubscribed(const QString &topic, bool value)
{
    if (topic == getChannelTopic())
        isChannelTopicSubscribed = value;
    else if (topic == getOwnPeerTopic())
        isPeerTopicSubscribed = value;
}

void MqttImSdk::slot_joinChannelSuccess(QString topic)
{
    logInfo(QStringLiteral("join channel success, classId:%1, topic:%2").arg(classId, topic));
    ActionLog::instance()->NormalInfo(QStringLiteral("mqtt_joinchannel_success"),
                                      QStringLiteral("{channelid:%1, topic:%2}").arg(classId, topic));
    setTopicSubscribed(topic, true);
    // Only the class topic's success announces the user; the peer topic's success only sets its
    // flag.
    if (topic == getChannelTopic())
        innerSendMsg(getChannelTopic(), ownEnvelope(IM_JoinChannel));
    // Emitted once for each subscribed topic, so twice for a join where both topics succeed.
    emit signal_joinChannelSuccess(classId);
}

void MqttImSdk::slot_joinChannelFailure(QString topic, int errCode, QString errMsg)
{
    logCritical(QStringLiteral("join channel failure, classId:%1, topic:%2").arg(classId, topic));
    ActionLog::instance()->ErrorInfo(QStringLiteral("mqtt_joinchannel_failure"),
                                     QStringLiteral("{channelid:%1,code:%2,errMsg:%3,topic:%4}")
                                         .arg(classId, QString::number(errCode), errMsg, topic));
    emit signal_joinChannelFailure(errCode, errMsg);
}

void MqttImSdk::slot_leaveChannelSuccess(QString topic)
{
    logInfo(QStringLiteral("leave channel success, classId:%1, topic:%2").arg(classId, topic));
    ActionLog::instance()->NormalInfo(QStringLiteral("mqtt_exitchannel_success"),
                                      QStringLiteral("{channelid:%1,topic:%2}").arg(classId, topic));
    // requestDone() may finish a logout that was waiting for this unsubscribe.
    setTopicSubscribed(topic, false);
    requestDone(QStringLiteral("unsubscribe ") + topic);
}

void MqttImSdk::slot_leaveChannelFailure(QString topic, int errCode, QString errMsg)
{
    logCritical(QStringLiteral("leave channel failure, classId:%1, topic:%2").arg(classId, topic));
    ActionLog::instance()->ErrorInfo(QStringLiteral("mqtt_exitchannel_failure"),
                                     QStringLiteral("{channelid:%1,code:%2,errMsg:%3,topic:%4}")
                                         .arg(classId, QString::number(errCode), errMsg, topic));
    // A failed unsubscribe also ends the request, so a waiting logout does not hang until its
    // timer.
    requestDone(QStringLiteral("unsubscribe ") + topic);
}

// --- library callbacks (library threads) --------------------------------
// Each only converts its arguments and hands them to the GUI thread, where
// they become one internal signal while the client is still the current one.

void MqttImSdk::onConnectSuccess(void *context, MQTTAsync_successData *)
{
    auto *session = static_cast<Session *>(context);
    if (!session)
        return;
    // Small messages go out at once, before anything is sent on it.
    TcpNoDelay::setOnConnectionsToUri(session->serverUrl);
    postToSession(session, [](MqttImSdk *sdk) { emit sdk->signalLoginSuccess(); });
}

void MqttImSdk::onConnectFailure(void *context, MQTTAsync_failureData *response)
{
    if (!context)
        return;
    const int code = failureCode(response);
    const QString text = failureText(response);
    // The code and text are copied before posting, since the failure record belongs to the
    // library.
    postToSession(static_cast<Session *>(context), [code, text](MqttImSdk *sdk) { emit sdk->signalLoginFailure(code, text); });
}

void MqttImSdk::onDisconnectSuccess(void *context, MQTTAsync_successData *)
{
    if (context)
        postToSession(static_cast<Session *>(context), [](MqttImSdk *sdk) { emit sdk->signalLogoutSuccess(); });
}

void MqttImSdk::onDisconnectFailure(void *context, MQTTAsync_failureData *response)
{
    if (!context)
        return;
    const int code = failureCode(response);
    const QString text = failureText(response);
    postToSession(static_cast<Session *>(context), [code, text](MqttImSdk *sdk) { emit sdk->signalLogoutFailure(code, text); });
}

void MqttImSdk::onSubscribeSuccess(void *context, MQTTAsync_successData *)
{
    // Takes ownership, so the request is deleted when this returns. Its topic is copied first; a
    // request already taken gives null and nothing is posted.
    std::unique_ptr<TopicRequest> request(takeRequest(context));
    if (!request)
        return;
    const QString topic = request->topic;
    postToSession(request->session, [topic](MqttImSdk *sdk) { emit sdk->signalJoinChannelSuccess(topic); });
}

void MqttImSdk::onSubscribeFailure(void *context, MQTTAsync_failureData *response)
{
    std::unique_ptr<TopicRequest> request(takeRequest(context));
    if (!request)
        return;
    const QString topic = request->topic;
    const int code = failureCode(response);
    const QString text = failureText(response);
    postToSession(request->session,
                  [topic, code, text](MqttImSdk *sdk) { emit sdk->signalJoinChannelFailure(topic, code, text); });
}

void MqttImSdk::onUnsubscribeSuccess(void *context, MQTTAsync_successData *)
{
    std::unique_ptr<TopicRequest> request(takeRequest(context));
    if (!request)
        return;
    const QString topic = request->topic;
    postToSession(request->session, [topic](MqttImSdk *sdk) { emit sdk->signalLeaveChannelSuccess(topic); });
}

void MqttImSdk::onUnsubscribeFailure(void *context, MQTTAsync_failureData *response)
{
    std::unique_ptr<TopicRequest> request(takeRequest(context));
    if (!request)
        return;
    const QString topic = request->topic;
    const int code = failureCode(response);
    const QString text = failureText(response);
    postToSession(request->session,
                  [topic, code, text](MqttImSdk *sdk) { emit sdk->signalLeaveChannelFailure(topic, code, text); });
}

void MqttImSdk::onSendSuccess(void *context, MQTTAsync_successData *response)
{
    if (!context)
        return;
    // Token 0 when the library gives no success record.
    const int token = response ? response->token : 0;
    postToSession(static_cast<Session *>(context), [token](MqttImSdk *sdk) { emit sdk->signalSendMsgSuccess(token); });
}

void MqttImSdk::onSendFailure(void *context, MQTTAsync_failureData *response)
{
    if (!context)
        return;
    // Token 0 when there is no failure record; failureCode() then gives -1.
    const int token = response ? response->token : 0;
    const int code = failureCode(response);
    const QString text = failureText(response);
    postToSession(static_cast<Session *>(context),
                  [token, code, text](MqttImSdk *sdk) { emit sdk->signalSendMsgFailure(token, code, text); });
}

// Copies the topic and payload, frees the library's message and topic name, then parses once off
// the GUI thread before posting.
int MqttImSdk::messageArrived(void *context, char *topicName, int topicLen, MQTTAsync_message *message)
{
    if (!context || !message)
        return -1;
    // A length of 0 means the topic name ends with a zero byte.
    const QString topic = topicLen > 0 ? QString::fromUtf8(topicName, topicLen) : QString::fromUtf8(topicName);
    logInfo(QStringLiteral("receive mqtt msg, from topic:%1").arg(topic));
    const QString text = QString::fromUtf8(static_cast<const char *>(message->payload), message->payloadlen);
    // The message and topic name were copied above; they are freed before returning 1, which tells
    // the library the message was taken.
    MQTTAsync_freeMessage(&message);
    MQTTAsync_free(topicName);
    // Read here, once, off the GUI thread: what a classmate sends may be a
    // quarter of a megabyte of JSON, and many at once. What cannot be read
    // goes no further (the parse logs its error).
    ReceivedEnvelope envelope;
    switch (ReceivedEnvelope::parse(text, envelope)) {
    case ReceivedEnvelope::TooLong:
        logCritical(QStringLiteral("drop mqtt msg: it has %1 characters").arg(text.size()));
        return 1;
    case ReceivedEnvelope::Unreadable:
        return 1;
    case ReceivedEnvelope::Read:
    case ReceivedEnvelope::Own:
        break;
    }
    // Messages whose type SendAndReceiveMsg::waitsBehindOrders() names go on the Bulk lane; every
    // other type goes on the Urgent lane.
    postToSession(
        static_cast<Session *>(context), [envelope](MqttImSdk *sdk) { sdk->takeEnvelope(envelope); },
        SendAndReceiveMsg::waitsBehindOrders(envelope.header().type) ? TurnMailbox::Bulk : TurnMailbox::Urgent);
    return 1;
}

void MqttImSdk::deliveryComplete(void *context, MQTTAsync_token token)
{
    // Only posted, to the log line of slot_messageDelivered().
    if (context)
        postToSession(static_cast<Session *>(context), [token](MqttImSdk *sdk) { emit sdk->signalMessageDelivered(token); });
}

void MqttImSdk::connectionLost(void *context, char *cause)
{
    if (!context)
        return;
    // The library may give no cause; an empty text is then reported.
    const QString text = cause ? QString::fromUtf8(cause) : QString();
    postToSession(static_cast<Session *>(context), [text](MqttImSdk *sdk) { emit sdk->signalConnectionLost(text); });
}
