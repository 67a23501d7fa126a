/*
 * Implements the signalling interface on an MQTT broker. Each public operation copies its
 * arguments into a closure posted to a shared event queue, and runLoop runs that queue, so session
 * and channel state is touched by the work running there; the callback pointer, server address and
 * loop flags are guarded for other threads. A session is one link subscribed to the account's
 * inbox and logins topics, and each joined channel gets a link of its own whose retained will
 * marks the member gone. Link events return through onLinkEvent, which routes them to send
 * completion, the session, a channel or a closing link. Losing any link moves a logged-in session
 * to Reconnecting, and retries are scheduled until every link is ready again or the window or
 * retry count runs out.
 */
#include "signalengine.h"

#include "signalframe.h"
#include "signalproof.h"
#include "signaltesthooks.h"

#include <algorithm>
#include <random>

namespace agora_sdk_win {

namespace {

using namespace std::chrono;

// Both are handed to every connect() call, for the session link and for channel links alike.
const int kConnectTimeoutSeconds = 10;
const int kKeepAliveSeconds = 10;
// How long a closing link waits for its last publish to be confirmed before it is disconnected
// anyway.
const milliseconds kLastWordWait(1000);
// Pause before the second reconnect attempt; it doubles per attempt up to kMaxRetryPause (see
// reconnectFailed).
const milliseconds kFirstRetryPause(500);
const milliseconds kMaxRetryPause(5000);
// Upper bound on how long shutdown() keeps running the queue so closing links can finish.
const milliseconds kShutdownWait(2000);

// The MQTT library's and the broker's refusals of a user name or password.
const int kBadUserNameOrPassword = 4;
// A ConnectFailed with either code during login becomes LOGIN_E_REJECTED; any other code becomes
// LOGIN_E_NET.
const int kNotAuthorized = 5;

// Null data yields an empty string whatever size says, so callers may pass null with a nonzero
// length.
std::string text(const char *data, size_t size)
{
    return data ? std::string(data, size) : std::string();
}

// Returns 16 lowercase hex digits taken from one 64-bit random draw, lowest nibble first. The
// generator is shared and seeded once, so the mutex serialises draws from any thread.
std::string newSessionId()
{
    static std::mutex mutex;
    static std::mt19937_64 generator { std::random_device {}() };
    std::lock_guard<std::mutex> lock(mutex);
    static const char digits[] = "0123456789abcdef";
    std::string id;
    uint64_t value = generator();
    for (int i = 0; i < 16; ++i) {
        id.push_back(digits[value & 0xf]);
        value >>= 4;
    }
    return id;
}

// Wall-clock milliseconds, since login notices compare times taken on different machines; retry
// windows use the steady clock instead.
long long nowMs()
{
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Accepts exactly 32 characters, each a digit or a to f; uppercase hex is refused.
bool isAppId(const std::string &id)
{
    return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

} // namespace

// The queue is shared because every link created by newLink receives it too.
SignalEngine::SignalEngine(std::string appId)
    : m_appId(std::move(appId))
    , m_queue(std::make_shared<SignalEventQueue>())
{
}

SignalEngine::~SignalEngine() = default;

// --- operations: queue the work -------------------------------------------

void SignalEngine::registerCallback(ICallBack *callback)
{
    // Atomic, so any thread may swap the receiver; callback() reads it afresh before every call.
    m_callback.store(callback);
}

void SignalEngine::setServerAddress(const char *host, size_t hostSize, int port)
{
    // Guarded because callers may set it from any thread while the loop reads it in doLogin and
    // newLink. Each new link reads the address when it is created, so channel joins and
    // replacement links after a set also use the new value.
    std::lock_guard<std::mutex> lock(m_serverMutex);
    m_host = text(host, hostSize);
    m_port = port;
}

void SignalEngine::loginUser(const char *appId, size_t appIdSize, const char *account, size_t accountSize,
                             const char *token, size_t tokenSize, uint32_t /*uid*/,
                             const char * /*deviceId*/, size_t /*deviceIdSize*/,
                             int reconnectWindowSeconds, int retryCount)
{
    // The strings are copied into the closure because the caller's buffers need not outlive this
    // call.
    m_queue->post([this, appId = text(appId, appIdSize), account = text(account, accountSize),
                   token = text(token, tokenSize), reconnectWindowSeconds, retryCount]() {
        doLogin(appId, account, token, reconnectWindowSeconds, retryCount);
    });
}

void SignalEngine::logoutUser()
{
    m_queue->post([this]() { doLogout(); });
}

void SignalEngine::enterChannel(const char *channelId, size_t channelIdSize)
{
    m_queue->post([this, name = text(channelId, channelIdSize)]() { doEnterChannel(name); });
}

void SignalEngine::exitChannel(const char *channelId, size_t channelIdSize)
{
    m_queue->post([this, name = text(channelId, channelIdSize)]() { doExitChannel(name); });
}

void SignalEngine::sendPeerText(const char *account, size_t accountSize, uint32_t /*uid*/,
                                const char *msg, size_t msgSize,
                                const char *messageId, size_t messageIdSize)
{
    m_queue->post([this, account = text(account, accountSize), msg = text(msg, msgSize),
                   id = text(messageId, messageIdSize)]() { doSendPeer(account, msg, id); });
}

void SignalEngine::sendChannelText(const char *channelId, size_t channelIdSize,
                                   const char *msg, size_t msgSize,
                                   const char *messageId, size_t messageIdSize)
{
    m_queue->post([this, name = text(channelId, channelIdSize), msg = text(msg, msgSize),
                   id = text(messageId, messageIdSize)]() { doSendChannel(name, msg, id); });
}

// Test hook: behaves as a kick from the service, unless no session exists.
void SignalEngine::simulateKick()
{
    m_queue->post([this]() {
        if (m_state == State::Idle)
            return;
        log("the service ended the session");
        kicked();
    });
}

// Test hook: feeds payload through the same path as a broker message on the current account's
// logins topic.
void SignalEngine::simulateLoginNotice(std::string payload)
{
    m_queue->post([this, payload]() {
        SignalLinkEvent event;
        event.type = SignalLinkEvent::Message;
        event.topic = SignalTopics::logins(m_appId, m_account);
        event.payload = payload;
        onSessionMessage(event);
    });
}

// Test hook: only a logged-in session is affected. When canReconnect is false, every later attempt
// is refused in reconnectAttempt, which ends the session with LOGOUT_E_NET.
void SignalEngine::simulateConnectionLoss(bool canReconnect)
{
    m_queue->post([this, canReconnect]() {
        if (m_state != State::LoggedIn)
            return;
        log("the network dropped every connection");
        m_refuseReconnect = !canReconnect;
        // Fresh clients take the place of the dropped ones, as after a
        // broken network. A drop that heals goes quietly, so the members
        // never see us leave; one that does not heal clears our member
        // records, as the broker's wills would once the keep-alive lapsed:
        // otherwise the others would see us present for ever.
        failPendingSends(m_link->id());
        // The id is read above first, because pending sends are keyed by link id and the link is
        // gone after this move.
        closeLink(std::move(m_link));
        m_link = newLink(std::string(), std::string());
        m_sessionConnecting = false;
        m_sessionReady = false;
        for (auto &entry : m_channels) {
            Channel &channel = *entry.second;
            failPendingSends(channel.link->id());
            if (canReconnect)
                closeLink(std::move(channel.link));
            else
                closeChannelLink(channel);
            // The replacement keeps the channel's will, so a later unclean drop still marks the
            // member gone.
            channel.link = newChannelLink(channel.name);
            channel.ready = false;
            channel.connecting = false;
        }
        startReconnecting();
    });
}

// Test hook: while held, doLogin parks its latest request in m_heldLogin (a newer one replaces
// it); releasing the hold runs that request.
void SignalEngine::holdLogins(bool hold)
{
    m_queue->post([this, hold]() {
        m_holdLogins = hold;
        if (hold || !m_heldLogin)
            return;
        std::function<void()> login = std::move(m_heldLogin);
        m_heldLogin = nullptr;
        login();
    });
}

// Test hook: the next count sends fail with ecode before any other check in sendRefused.
void SignalEngine::failNextSends(int ecode, int count)
{
    m_queue->post([this, ecode, count]() {
        m_failSendCode = ecode;
        m_failSendsLeft = count;
    });
}

// --- the loop ------------------------------------------------------------

void SignalEngine::runLoop()
{
    {
        std::lock_guard<std::mutex> lock(m_loopMutex);
        // A second concurrent runLoop, or one called after stopLoop, returns without touching the
        // loop.
        if (m_looping || m_stopRequested)
            return;
        m_looping = true;
    }
    log("network loop started");
    // Sleeps until there is work, a timer is due or stopLoop() wakes it:
    // an idle client is never woken by this thread.
    while (!m_stopRequested)
        m_queue->runDue(SignalEventQueue::Clock::time_point::max());
    // Runs before m_looping is cleared, so release() never deletes the object while this shutdown
    // is still running.
    shutdown();
    // Told under the lock: release() may delete this object as soon as it
    // sees the flag, and the condition variable with it.
    std::lock_guard<std::mutex> lock(m_loopMutex);
    m_looping = false;
    m_loopChanged.notify_all();
}

void SignalEngine::stopLoop()
{
    // The flag is set before the wake, so the loop's check after runDue returns sees it.
    m_stopRequested = true;
    m_queue->wake();
}

// Must not be called from the loop thread: it would wait for itself in the condition wait below.
void SignalEngine::release()
{
    stopLoop();
    {
        std::unique_lock<std::mutex> lock(m_loopMutex);
        m_loopChanged.wait(lock, [this]() { return !m_looping; });
    }
    // A loop that never ran leaves nothing open; one that ran has shut down.
    shutdown();
    m_callback.store(nullptr);
    delete this;
}

// Silent from the first line, so ending the session and draining links emit no callbacks. Closing
// links get at most kShutdownWait to finish; whatever is left after that, and every unconfirmed
// send, is dropped without a report.
void SignalEngine::shutdown()
{
    m_silent = true;
    if (m_state != State::Idle)
        endSession();
    const auto deadline = steady_clock::now() + kShutdownWait;
    while (!m_closing.empty() && steady_clock::now() < deadline)
        m_queue->runDue(deadline);
    m_closing.clear();
    m_pendingSends.clear();
}

// --- session ---------------------------------------------------------------

std::string SignalEngine::serverUri() const
{
    return "tcp://" + m_host + ":" + std::to_string(m_port);
}

// Every link logs in with the account as user name and the token as password, and its will, if
// any, is retained. The counter makes each client id new within the session, for example
// "ls-<secret>-1", then "-2" for the next link.
std::unique_ptr<SignalLink> SignalEngine::newLink(const std::string &willTopic, const std::string &willPayload)
{
    SignalLink::Options options;
    {
        std::lock_guard<std::mutex> lock(m_serverMutex);
        options.serverUri = serverUri();
    }
    // Never the id of a connection still around: the broker would end it.
    // Not the session either, which others read in our topics: whoever
    // takes a connection's id ends that connection.
    options.clientId = "ls-" + m_linkSecret + "-" + std::to_string(++m_linkCount);
    options.userName = m_account;
    options.password = m_token;
    options.willTopic = willTopic;
    options.willPayload = willPayload;
    options.willRetained = true;
    SignalLinkListener *listener = this;
    return std::make_unique<SignalLink>(m_queue, listener, options);
}

// The will is a Gone record on this session's member topic, so an unclean drop of the channel link
// tells the other members we left.
std::unique_ptr<SignalLink> SignalEngine::newChannelLink(const std::string &name)
{
    return newLink(SignalTopics::channelMember(m_appId, name, m_account, m_session),
                   memberFrame(SignalFrame::Gone));
}

// Checks run in order: app id, account shape, server address, then current state; each early
// failure reports onLoginFailed without opening a link.
void SignalEngine::doLogin(const std::string &appId, const std::string &account, const std::string &token,
                           int windowSeconds, int retryCount)
{
    if (m_stopRequested)
        return;
    if (m_holdLogins) {
        m_heldLogin = [this, appId, account, token, windowSeconds, retryCount]() {
            doLogin(appId, account, token, windowSeconds, retryCount);
        };
        return;
    }
    log("login " + account);
    if (appId != m_appId)
        return failLogin(LOGIN_E_APPID);
    if (!SignalTopics::isTopicLevel(account)) {
        log("login refused: the account is not a topic level");
        return failLogin(LOGIN_E_ACCOUNT);
    }
    {
        std::lock_guard<std::mutex> lock(m_serverMutex);
        if (m_host.empty() || m_port <= 0 || m_port > 65535)
            return failLogin(LOGIN_E_NO_SERVER);
    }
    // A repeat login by the same account while LoggingIn or Reconnecting gets no callback here;
    // the running attempt reports its own outcome.
    if (m_state != State::Idle) {
        if (account == m_account) {
            // Already there, or on the way: the outcome follows by itself.
            if (m_state == State::LoggedIn) {
                if (ICallBack *cb = callback())
                    cb->onLoginSuccess(m_uid, m_fd);
            }
            return;
        }
        log("another account logs in: ending the session of " + m_account);
        endSession();
    }

    m_account = account;
    m_token = token;
    // The requested uid is ignored; the reported uid is always derived from the account.
    m_uid = accountUid(account);
    // A new session id and a separate link secret per login: the session id is published in
    // topics, the secret goes only into client ids.
    m_session = newSessionId();
    m_linkSecret = newSessionId();
    m_loginTimeMs = nowMs();
    // A negative window becomes 0, which makes the first failed reconnect give up; a retry count
    // below 1 becomes 1.
    m_reconnectWindow = seconds(std::max(windowSeconds, 0));
    m_retryCount = uint32_t(std::max(retryCount, 1));
    m_refuseReconnect = false;
    m_state = State::LoggingIn;
    m_sessionReady = false;
    m_link = newLink(std::string(), std::string());
    m_sessionConnecting = true;
    // A nonzero rc means connecting could not even start; otherwise the outcome arrives later as a
    // Connected or ConnectFailed event.
    const int rc = m_link->connect(kConnectTimeoutSeconds, kKeepAliveSeconds);
    if (rc != 0) {
        log("cannot start connecting: " + std::to_string(rc));
        failLogin(LOGIN_E_NET);
    }
}

// Only a login in progress is torn down. A failure reported while another session is running, such
// as a wrong app id, leaves that session as it is.
void SignalEngine::failLogin(int code)
{
    if (m_state == State::LoggingIn) {
        closeLink(std::move(m_link));
        m_state = State::Idle;
        m_sessionConnecting = false;
    }
    if (ICallBack *cb = callback())
        cb->onLoginFailed(code);
}

void SignalEngine::doLogout()
{
    if (m_state == State::Idle) {
        log("logout: not logged in");
        return;
    }
    endSession();
    if (ICallBack *cb = callback())
        cb->onLogout(LOGOUT_E_USER);
}

void SignalEngine::kicked()
{
    endSession();
    if (ICallBack *cb = callback())
        cb->onLogout(LOGOUT_E_KICKED);
}

// Cancelling the retry timer first keeps a scheduled reconnectAttempt from running after the state
// is Idle. Channels are taken out of the map before closing, so none remains reachable while its
// link closes.
void SignalEngine::endSession()
{
    if (m_retryTimer) {
        m_queue->cancel(m_retryTimer);
        m_retryTimer = 0;
    }
    while (!m_channels.empty()) {
        std::unique_ptr<Channel> channel = std::move(m_channels.begin()->second);
        m_channels.erase(m_channels.begin());
        closeChannel(std::move(channel));
    }
    closeLink(std::move(m_link));
    m_state = State::Idle;
    m_sessionConnecting = false;
    m_sessionReady = false;
}

// Send completions are matched first, by link and token, so they are found on any link, including
// ones already closing.
void SignalEngine::onLinkEvent(const SignalLinkEvent &event)
{
    if (event.type == SignalLinkEvent::RequestDone && finishSend(event))
        return;
    if (m_link && event.linkId == m_link->id()) {
        onSessionEvent(event);
        return;
    }
    if (Channel *channel = channelOfLink(event.linkId)) {
        onChannelEvent(*channel, event);
        return;
    }
    // Anything else belongs to a connection on its way out, or given up.
    onClosingEvent(event);
}

void SignalEngine::onSessionEvent(const SignalLinkEvent &event)
{
    switch (event.type) {
    case SignalLinkEvent::Connected: {
        m_sessionConnecting = false;
        m_link->setConnected(true);
        // The subscribe token is kept so the matching RequestDone, and only that one, marks the
        // session ready.
        const int rc = m_link->subscribe({ SignalTopics::inbox(m_appId, m_account),
                                           SignalTopics::logins(m_appId, m_account) },
                                         &m_sessionSubscribeToken);
        if (rc != 0) {
            if (m_state == State::LoggingIn)
                failLogin(LOGIN_E_NET);
            else
                reconnectFailed();
        }
        break;
    }
    case SignalLinkEvent::ConnectFailed:
        m_sessionConnecting = false;
        log("connecting failed: " + std::to_string(event.code) + " " + event.text);
        if (m_state == State::LoggingIn) {
            // A refusal of the account or token is reported as LOGIN_E_REJECTED; every other
            // connect failure counts as a network failure.
            const bool refused = event.code == kBadUserNameOrPassword || event.code == kNotAuthorized;
            failLogin(refused ? LOGIN_E_REJECTED : LOGIN_E_NET);
        } else if (m_state == State::Reconnecting) {
            reconnectFailed();
        }
        break;
    case SignalLinkEvent::Lost:
        log("connection lost: " + event.text);
        m_link->setConnected(false);
        m_sessionReady = false;
        // Sends in flight on this link will never be confirmed, so they fail with SEND_E_NET now.
        failPendingSends(m_link->id());
        if (m_state == State::LoggingIn)
            failLogin(LOGIN_E_NET);
        else if (m_state == State::LoggedIn)
            startReconnecting();
        else if (m_state == State::Reconnecting)
            reconnectFailed();
        break;
    case SignalLinkEvent::RequestDone:
        if (event.token != m_sessionSubscribeToken)
            break;
        if (!event.ok) {
            if (m_state == State::LoggingIn)
                failLogin(LOGIN_E_NET);
            else
                reconnectFailed();
            break;
        }
        sessionReady();
        break;
    case SignalLinkEvent::Message:
        onSessionMessage(event);
        break;
    case SignalLinkEvent::Closed:
        break;
    }
}

// Runs both for a first login and after each reconnect of the session link, so a fresh notice is
// published every time.
void SignalEngine::sessionReady()
{
    m_sessionReady = true;
    // Tell older sessions of this account that they are over. Retained, so
    // one that is away right now learns it when it comes back.
    SignalFrame notice;
    notice.kind = SignalFrame::Login;
    const std::string time = std::to_string(m_loginTimeMs);
    // Fields are session, login time and a proof built from the token over app id, account,
    // session and time; receivers check it in onSessionMessage.
    notice.fields = { m_session, time, SignalProof(m_appId, m_account, m_session, time).make(m_token) };
    m_link->publish(SignalTopics::logins(m_appId, m_account), notice.encode(), true, nullptr);

    // A reconnect is finished only when every channel is ready too, so it goes through
    // checkReconnected instead.
    if (m_state == State::LoggingIn) {
        m_state = State::LoggedIn;
        ++m_fd;
        log("logged in as " + m_account);
        if (ICallBack *cb = callback())
            cb->onLoginSuccess(m_uid, m_fd);
    } else {
        checkReconnected();
    }
}

void SignalEngine::onSessionMessage(const SignalLinkEvent &event)
{
    SignalFrame frame;
    // An empty payload that does not decode passes silently; any other unreadable payload is
    // reported through onError.
    if (!SignalFrame::decode(event.payload.data(), event.payload.size(), &frame)) {
        if (!event.payload.empty())
            reportError("frame", 1, "unreadable message on " + event.topic);
        return;
    }
    if (event.topic == SignalTopics::logins(m_appId, m_account) && frame.kind == SignalFrame::Login) {
        const std::string &session = frame.fields[0];
        if (session == m_session)
            return;
        // Anybody may publish here: only a notice the account's key proves
        // counts (a notice of the old shape has no proof).
        if (!SignalProof(m_appId, m_account, session, frame.fields[1]).isMadeBy(m_token, frame.field(2))) {
            log("a login notice without a valid proof of the account dropped");
            return;
        }
        long long time = 0;
        try {
            time = std::stoll(frame.fields[1]);
        } catch (...) {
            return;
        }
        // Later login time wins; on equal times the larger session string wins. Example: ours at
        // 1000 with session "a1", notice at 1000 with "b2": "b2" > "a1", so we are kicked; the
        // other side sees "a1" as older and stays.
        const bool newer = time > m_loginTimeMs || (time == m_loginTimeMs && session > m_session);
        // A login still in progress is never kicked, even by a newer notice.
        if (session != m_session && newer && m_state != State::LoggingIn) {
            log("the account logged in elsewhere");
            kicked();
        }
        return;
    }
    if (event.topic == SignalTopics::inbox(m_appId, m_account) && frame.kind == SignalFrame::PeerText) {
        const std::string &account = frame.fields[0];
        const std::string &msg = frame.fields[3];
        // The sender's uid field in the frame is not used; the uid is derived from the account
        // here.
        if (ICallBack *cb = callback())
            cb->onMessageInstantReceive(account.c_str(), account.size(), accountUid(account), msg.c_str(),
                                        msg.size());
    }
}

// --- channels --------------------------------------------------------------

std::string SignalEngine::memberFrame(char kind) const
{
    // Fields are account, uid and session; kind selects Present or Gone.
    SignalFrame frame;
    frame.kind = static_cast<SignalFrame::Kind>(kind);
    frame.fields = { m_account, std::to_string(m_uid), m_session };
    return frame.encode();
}

SignalEngine::Channel *SignalEngine::channelOfLink(uint64_t linkId)
{
    for (auto &entry : m_channels) {
        if (entry.second->link && entry.second->link->id() == linkId)
            return entry.second.get();
    }
    return nullptr;
}

// Joining requires LoggedIn or Reconnecting; a channel added while Reconnecting must be ready
// before checkReconnected reports success.
void SignalEngine::doEnterChannel(const std::string &name)
{
    log("enter channel " + name);
    if (m_state == State::Idle || m_state == State::LoggingIn)
        return failJoin(name, CHANNEL_E_NOT_LOGGED_IN);
    if (!SignalTopics::isTopicLevel(name)) {
        log("enter channel refused: the name is not a topic level");
        return failJoin(name, CHANNEL_E_NAME);
    }
    const auto it = m_channels.find(name);
    if (it != m_channels.end()) {
        // Joined already: say so again; joining: the outcome follows.
        if (it->second->reported) {
            if (ICallBack *cb = callback())
                cb->onChannelJoined(name.c_str(), name.size());
        }
        return;
    }
    auto channel = std::make_unique<Channel>();
    channel->name = name;
    channel->link = newChannelLink(name);
    Channel &added = *channel;
    // The channel is in the map before connecting, so a synchronous failure in connectChannel can
    // find and remove it through failJoin.
    m_channels[name] = std::move(channel);
    connectChannel(added);
}

// Connecting a reported channel while LoggedIn has no failure branch here; the outcome arrives
// later as a link event.
void SignalEngine::connectChannel(Channel &channel)
{
    channel.connecting = true;
    const int rc = channel.link->connect(kConnectTimeoutSeconds, kKeepAliveSeconds);
    if (rc == 0)
        return;
    channel.connecting = false;
    if (m_state == State::Reconnecting)
        reconnectFailed();
    else if (!channel.reported)
        failJoin(channel.name, CHANNEL_E_NET);
}

// Only an unreported channel is removed; a channel that was already joined stays in the map, yet
// onChannelJoinFailed is still called.
void SignalEngine::failJoin(const std::string &name, int code)
{
    const auto it = m_channels.find(name);
    if (it != m_channels.end() && !it->second->reported) {
        std::unique_ptr<Channel> channel = std::move(it->second);
        m_channels.erase(it);
        closeLink(std::move(channel->link));
    }
    if (ICallBack *cb = callback())
        cb->onChannelJoinFailed(name.c_str(), name.size(), code);
}

void SignalEngine::onChannelEvent(Channel &channel, const SignalLinkEvent &event)
{
    switch (event.type) {
    case SignalLinkEvent::Connected: {
        channel.connecting = false;
        channel.link->setConnected(true);
        const int rc = channel.link->subscribe({ SignalTopics::channelText(m_appId, channel.name),
                                                 SignalTopics::channelMembers(m_appId, channel.name) },
                                               &channel.subscribeToken);
        if (rc != 0) {
            if (m_state == State::Reconnecting)
                reconnectFailed();
            else if (!channel.reported)
                failJoin(channel.name, CHANNEL_E_NET);
        }
        break;
    }
    // A failed connect of a joined channel while LoggedIn starts reconnecting the whole session.
    case SignalLinkEvent::ConnectFailed:
        channel.connecting = false;
        if (m_state == State::Reconnecting)
            reconnectFailed();
        else if (!channel.reported)
            failJoin(channel.name, CHANNEL_E_NET);
        else
            startReconnecting();
        break;
    case SignalLinkEvent::Lost:
        log("channel connection lost: " + event.text);
        channel.link->setConnected(false);
        channel.ready = false;
        failPendingSends(channel.link->id());
        if (m_state == State::LoggedIn)
            startReconnecting();
        else if (m_state == State::Reconnecting)
            reconnectFailed();
        break;
    case SignalLinkEvent::RequestDone:
        if (event.token == channel.subscribeToken) {
            if (!event.ok) {
                if (m_state == State::Reconnecting)
                    reconnectFailed();
                else if (!channel.reported)
                    failJoin(channel.name, CHANNEL_E_NET);
                break;
            }
            // Present from now on, for as long as this connection lives.
            channel.link->publish(SignalTopics::channelMember(m_appId, channel.name, m_account, m_session),
                                  memberFrame(SignalFrame::Present), true, &channel.announceToken);
        } else if (event.token == channel.announceToken) {
            if (!event.ok) {
                if (m_state == State::Reconnecting)
                    reconnectFailed();
                else if (!channel.reported)
                    failJoin(channel.name, CHANNEL_E_NET);
                break;
            }
            channelReady(channel);
        }
        break;
    case SignalLinkEvent::Message:
        onChannelMessage(channel, event);
        break;
    case SignalLinkEvent::Closed:
        break;
    }
}

void SignalEngine::channelReady(Channel &channel)
{
    channel.ready = true;
    // The join is announced once per channel; later readiness after a reconnect only feeds
    // checkReconnected.
    if (!channel.reported) {
        channel.reported = true;
        const std::string name = channel.name;
        log("joined channel " + name);
        if (ICallBack *cb = callback()) {
            cb->onChannelJoined(name.c_str(), name.size());
            // Whoever was there before us.
            const auto it = m_channels.find(name);
            if (it == m_channels.end())
                return;
            // The account names are copied first and the channel is looked up again after
            // onChannelJoined, so no callback runs while iterating the member map.
            std::vector<std::string> accounts;
            for (const auto &member : it->second->members)
                accounts.push_back(member.first);
            for (const std::string &account : accounts) {
                if (ICallBack *current = callback())
                    current->onChannelUserJoined(account.c_str(), account.size(), accountUid(account));
            }
        }
    }
    checkReconnected();
}

void SignalEngine::onChannelMessage(Channel &channel, const SignalLinkEvent &event)
{
    std::string account;
    std::string session;
    // Member topics carry account and session. Records of our own session are ignored, so we never
    // list ourselves.
    if (SignalTopics::parseChannelMember(event.topic, &account, &session)) {
        if (session == m_session)
            return;
        SignalFrame frame;
        const bool empty = event.payload.empty();
        if (!empty && !SignalFrame::decode(event.payload.data(), event.payload.size(), &frame)) {
            reportError("frame", 1, "unreadable member record on " + event.topic);
            return;
        }
        const std::string name = channel.name;
        // An empty payload is a cleared record and a Gone frame is a fired will; both remove the
        // session.
        if (empty || frame.kind == SignalFrame::Gone) {
            // A will left behind: clear it, the session id is never reused.
            if (!empty && event.retained && channel.link->isConnected())
                channel.link->publish(event.topic, std::string(), true, nullptr);
            auto it = channel.members.find(account);
            if (it == channel.members.end() || it->second.erase(session) == 0)
                return;
            // Members are counted per account: an account joined from two sessions leaves only
            // when its last session goes. Example: sessions s1 and s2; Gone for s1 leaves {s2}, no
            // callback; Gone for s2 then reports onChannelUserLeaved.
            if (!it->second.empty())
                return;
            channel.members.erase(it);
            if (channel.reported) {
                if (ICallBack *cb = callback())
                    cb->onChannelUserLeaved(account.c_str(), account.size(), accountUid(account));
            }
            return;
        }
        if (frame.kind != SignalFrame::Present)
            return;
        // onChannelUserJoined fires only for the account's first session, and never for a repeated
        // record of a known session.
        std::set<std::string> &sessions = channel.members[account];
        const bool first = sessions.empty();
        if (!sessions.insert(session).second || !first)
            return;
        // Before the join is reported, members are only collected; channelReady reports them all
        // afterwards.
        if (channel.reported) {
            if (ICallBack *cb = callback())
                cb->onChannelUserJoined(account.c_str(), account.size(), accountUid(account));
        }
        return;
    }

    if (event.topic != SignalTopics::channelText(m_appId, channel.name))
        return;
    SignalFrame frame;
    if (!SignalFrame::decode(event.payload.data(), event.payload.size(), &frame)
        || frame.kind != SignalFrame::ChannelText) {
        reportError("frame", 1, "unreadable channel text on " + event.topic);
        return;
    }
    // Our own texts come back through the subscription and are filtered by session id, so another
    // session of the same account still receives them.
    if (frame.fields[2] == m_session)
        return; // our own
    const std::string name = channel.name;
    const std::string &sender = frame.fields[0];
    const std::string &msg = frame.fields[3];
    if (ICallBack *cb = callback())
        cb->onMessageChannelReceive(name.c_str(), name.size(), sender.c_str(), sender.size(), accountUid(sender),
                                    msg.c_str(), msg.size());
}

void SignalEngine::doExitChannel(const std::string &name)
{
    log("exit channel " + name);
    const auto it = m_channels.find(name);
    if (it == m_channels.end()) {
        if (ICallBack *cb = callback())
            cb->onChannelLeaved(name.c_str(), name.size(), CHANNEL_E_NOT_IN_CHANNEL);
        return;
    }
    // The channel leaves the map before its link closes, so events from that link reach
    // onClosingEvent.
    std::unique_ptr<Channel> channel = std::move(it->second);
    m_channels.erase(it);
    closeChannel(std::move(channel));
    if (ICallBack *cb = callback())
        cb->onChannelLeaved(name.c_str(), name.size(), 0);
}

void SignalEngine::closeChannel(std::unique_ptr<Channel> channel)
{
    closeChannelLink(*channel);
}

void SignalEngine::closeChannelLink(Channel &channel)
{
    int token = 0;
    // Only a connected link can publish; otherwise the link closes without a last word.
    if (channel.link && channel.link->isConnected()) {
        // Gone for good: clear our member record, the others see us leave.
        if (channel.link->publish(SignalTopics::channelMember(m_appId, channel.name, m_account, m_session),
                                  std::string(), true, &token)
            != 0) {
            // A failed publish leaves no token, so closeLink disconnects at once rather than
            // waiting for a confirmation that never comes.
            token = 0;
        }
    }
    closeLink(std::move(channel.link), token);
}

// --- sending -----------------------------------------------------------------

bool SignalEngine::sendRefused(const std::string &messageId)
{
    // Injected failures come first and are counted down even when the session would refuse anyway.
    if (m_failSendsLeft > 0) {
        --m_failSendsLeft;
        reportSendError(messageId, m_failSendCode);
        return true;
    }
    // Reconnecting is not refused here; publishText then fails with SEND_E_NET if the link is
    // down.
    if (m_state == State::Idle || m_state == State::LoggingIn) {
        reportSendError(messageId, SEND_E_NOT_LOGGED_IN);
        return true;
    }
    return false;
}

void SignalEngine::publishText(SignalLink &link, SignalFrame::Kind kind, const std::string &topic,
                               const std::string &msg, const std::string &messageId)
{
    if (!link.isConnected())
        return reportSendError(messageId, SEND_E_NET);
    SignalFrame frame;
    frame.kind = kind;
    frame.fields = { m_account, std::to_string(m_uid), m_session, msg };
    int token = 0;
    if (link.publish(topic, frame.encode(), false, &token) != 0)
        return reportSendError(messageId, SEND_E_NET);
    // Success or failure is reported later by finishSend, or by failPendingSends if the link goes
    // first. The key pairs link id and token, so equal tokens on two links stay apart.
    m_pendingSends[{ link.id(), token }] = messageId;
}

void SignalEngine::doSendPeer(const std::string &account, const std::string &msg, const std::string &messageId)
{
    if (sendRefused(messageId))
        return;
    if (!SignalTopics::isTopicLevel(account)) {
        log("peer text refused: the account is not a topic level");
        return reportSendError(messageId, SEND_E_PEER);
    }
    // Peer texts go out on the session link, to the receiving account's inbox topic.
    publishText(*m_link, SignalFrame::PeerText, SignalTopics::inbox(m_appId, account), msg, messageId);
}

void SignalEngine::doSendChannel(const std::string &name, const std::string &msg, const std::string &messageId)
{
    if (sendRefused(messageId))
        return;
    const auto it = m_channels.find(name);
    // A channel still joining counts as not joined.
    if (it == m_channels.end() || !it->second->reported)
        return reportSendError(messageId, SEND_E_NOT_IN_CHANNEL);
    publishText(*it->second->link, SignalFrame::ChannelText, SignalTopics::channelText(m_appId, name), msg,
                messageId);
}

bool SignalEngine::finishSend(const SignalLinkEvent &event)
{
    const auto it = m_pendingSends.find({ event.linkId, event.token });
    if (it == m_pendingSends.end())
        return false;
    const std::string messageId = it->second;
    m_pendingSends.erase(it);
    if (!event.ok) {
        reportSendError(messageId, SEND_E_NET);
    } else if (ICallBack *cb = callback()) {
        cb->onMessageSendSuccess(messageId.c_str(), messageId.size());
    }
    return true;
}

void SignalEngine::failPendingSends(uint64_t linkId)
{
    std::vector<std::string> failed;
    // Message ids are collected first and reported after the loop, so no callback runs while
    // entries are being erased.
    for (auto it = m_pendingSends.begin(); it != m_pendingSends.end();) {
        if (it->first.first == linkId) {
            failed.push_back(it->second);
            it = m_pendingSends.erase(it);
        } else {
            ++it;
        }
    }
    for (const std::string &messageId : failed)
        reportSendError(messageId, SEND_E_NET);
}

// --- reconnecting ------------------------------------------------------------

void SignalEngine::startReconnecting()
{
    // Only a LoggedIn session starts reconnecting; further losses during Reconnecting go to
    // reconnectFailed instead.
    if (m_state != State::LoggedIn)
        return;
    log("reconnecting");
    m_state = State::Reconnecting;
    m_lostAt = steady_clock::now();
    m_retry = 0;
    // The first attempt is queued with no delay rather than run here, so the event handler that
    // noticed the loss finishes first.
    if (!m_retryTimer)
        m_retryTimer = m_queue->postAfter(milliseconds(0), [this]() {
            m_retryTimer = 0;
            reconnectAttempt();
        });
}

void SignalEngine::reconnectAttempt()
{
    if (m_state != State::Reconnecting)
        return;
    ++m_retry;
    log("reconnect attempt " + std::to_string(m_retry));
    if (ICallBack *cb = callback())
        cb->onReconnecting(m_retry);
    if (m_state != State::Reconnecting)
        return;
    if (m_refuseReconnect) {
        // Nothing gets through: give up at once rather than at the window's end.
        endSession();
        if (ICallBack *cb = callback())
            cb->onLogout(LOGOUT_E_NET);
        return;
    }
    // Links already connected or still connecting are left alone, so a retry only restarts what is
    // down.
    if (!m_link->isConnected() && !m_sessionConnecting) {
        m_sessionConnecting = true;
        if (m_link->connect(kConnectTimeoutSeconds, kKeepAliveSeconds) != 0) {
            m_sessionConnecting = false;
            return reconnectFailed();
        }
    }
    for (auto &entry : m_channels) {
        Channel &channel = *entry.second;
        if (!channel.link->isConnected() && !channel.connecting) {
            connectChannel(channel);
            if (m_state != State::Reconnecting)
                return;
        }
    }
    // Covers the case where every link is already up and ready when the attempt runs.
    checkReconnected();
}

void SignalEngine::reconnectFailed()
{
    // While a retry is scheduled, further failures from the same round change nothing, so each
    // round schedules at most one retry.
    if (m_state != State::Reconnecting || m_retryTimer)
        return;
    const auto now = steady_clock::now();
    const auto giveUpAt = m_lostAt + m_reconnectWindow;
    // Gives up when the window has passed or the attempts are used up, whichever comes first.
    if (now >= giveUpAt || m_retry >= m_retryCount) {
        log("reconnecting given up");
        endSession();
        if (ICallBack *cb = callback())
            cb->onLogout(LOGOUT_E_NET);
        return;
    }
    milliseconds pause = kFirstRetryPause;
    // The pause for attempt n is 500 ms doubled n-1 times, capped at 5 s: attempts 1 to 4 give
    // 500, 1000, 2000, 4000 ms, attempt 5 gives 8000, cut to 5000.
    for (uint32_t i = 1; i < m_retry && pause < kMaxRetryPause; ++i)
        pause *= 2;
    pause = std::min<milliseconds>(pause, kMaxRetryPause);
    // Never later than just past the window's end. Example: window 3 s, lost 2.8 s ago, pause 4000
    // ms becomes 201 ms.
    pause = std::min<milliseconds>(pause, duration_cast<milliseconds>(giveUpAt - now) + milliseconds(1));
    m_retryTimer = m_queue->postAfter(pause, [this]() {
        m_retryTimer = 0;
        reconnectAttempt();
    });
}

// Reports onReconnected only once the session link and every channel link are ready again; m_fd
// counts logins and reconnects together.
void SignalEngine::checkReconnected()
{
    if (m_state != State::Reconnecting || !m_sessionReady)
        return;
    for (const auto &entry : m_channels) {
        if (!entry.second->ready)
            return;
    }
    m_state = State::LoggedIn;
    ++m_fd;
    log("reconnected");
    if (ICallBack *cb = callback())
        cb->onReconnected(m_fd);
}

// --- connections ---------------------------------------------------------------

void SignalEngine::closeLink(std::unique_ptr<SignalLink> link, int lastWordToken)
{
    // A link that is not connected is dropped at once, and its pending sends fail.
    if (!link)
        return;
    if (!link->isConnected()) {
        failPendingSends(link->id());
        return;
    }
    Closing closing;
    closing.lastWordToken = lastWordToken;
    closing.link = std::move(link);
    const uint64_t id = closing.link->id();
    m_closing.push_back(std::move(closing));
    // With no last word to wait for, disconnecting starts at once; otherwise it starts when that
    // request completes or kLastWordWait passes, whichever comes first.
    if (lastWordToken == 0) {
        disconnectClosing(id);
        return;
    }
    // Not for ever: a broker that does not answer gets no more time.
    m_queue->postAfter(kLastWordWait, [this, id]() { disconnectClosing(id); });
}

void SignalEngine::onClosingEvent(const SignalLinkEvent &event)
{
    for (Closing &closing : m_closing) {
        if (closing.link->id() != event.linkId)
            continue;
        // Closed or Lost both end the link's life here; other events for a closing link are
        // ignored.
        if (event.type == SignalLinkEvent::Closed) {
            dropLink(event.linkId);
        } else if (event.type == SignalLinkEvent::RequestDone && closing.lastWordToken != 0
                   && event.token == closing.lastWordToken) {
            disconnectClosing(event.linkId);
        } else if (event.type == SignalLinkEvent::Lost) {
            dropLink(event.linkId);
        }
        return;
    }
}

void SignalEngine::disconnectClosing(uint64_t linkId)
{
    for (Closing &closing : m_closing) {
        // The disconnecting flag keeps the timer and the confirmed last word from disconnecting
        // the same link twice.
        if (closing.link->id() != linkId || closing.disconnecting)
            continue;
        closing.disconnecting = true;
        // If disconnect cannot be started, the link is dropped now rather than waiting for a
        // Closed event.
        if (closing.link->disconnect(0) != 0)
            dropLink(linkId);
        return;
    }
}

void SignalEngine::dropLink(uint64_t linkId)
{
    for (auto it = m_closing.begin(); it != m_closing.end(); ++it) {
        if (it->link->id() == linkId) {
            m_closing.erase(it);
            // Erased before reporting, so the failed sends find no link still waiting.
            failPendingSends(linkId);
            return;
        }
    }
}

// --- callbacks -------------------------------------------------------------------

ICallBack *SignalEngine::callback() const
{
    // m_silent, set by shutdown, mutes every callback, logs and errors included.
    return m_silent ? nullptr : m_callback.load();
}

void SignalEngine::log(const std::string &line)
{
    if (ICallBack *cb = callback())
        cb->onLog(line.c_str(), line.size());
}

void SignalEngine::reportError(const std::string &name, int code, const std::string &desc)
{
    if (ICallBack *cb = callback())
        cb->onError(name.c_str(), name.size(), code, desc.c_str(), desc.size());
}

void SignalEngine::reportSendError(const std::string &messageId, int code)
{
    if (ICallBack *cb = callback())
        cb->onMessageSendError(messageId.c_str(), messageId.size(), code);
}

// --- test hooks ----------------------------------------------------------------

bool SignalTestHooks::kick(SignalApi *api)
{
    // The cast returns null for any other SignalApi implementation; the result says whether the
    // request was queued.
    auto *engine = dynamic_cast<SignalEngine *>(api);
    if (engine)
        engine->simulateKick();
    return engine != nullptr;
}

bool SignalTestHooks::loseConnection(SignalApi *api, bool canReconnect)
{
    auto *engine = dynamic_cast<SignalEngine *>(api);
    if (engine)
        engine->simulateConnectionLoss(canReconnect);
    return engine != nullptr;
}

bool SignalTestHooks::holdLogins(SignalApi *api, bool hold)
{
    auto *engine = dynamic_cast<SignalEngine *>(api);
    if (engine)
        engine->holdLogins(hold);
    return engine != nullptr;
}

bool SignalTestHooks::receiveLoginNotice(SignalApi *api, const std::string &payload)
{
    auto *engine = dynamic_cast<SignalEngine *>(api);
    if (engine)
        engine->simulateLoginNotice(payload);
    return engine != nullptr;
}

bool SignalTestHooks::failNextSends(SignalApi *api, int ecode, int count)
{
    auto *engine = dynamic_cast<SignalEngine *>(api);
    if (engine)
        engine->failNextSends(ecode, count);
    return engine != nullptr;
}

} // namespace agora_sdk_win

agora_sdk_win::SignalApi *getAgoraSDKInstanceWin(const char *vendorKey, int vendorKeyLength)
{
    // A null key or a length of zero or less is refused; only vendorKeyLength characters are read.
    if (!vendorKey || vendorKeyLength <= 0)
        return nullptr;
    const std::string appId(vendorKey, size_t(vendorKeyLength));
    // The key must be exactly 32 lowercase hex characters, so a longer length fails as well.
    if (!agora_sdk_win::isAppId(appId))
        return nullptr;
    return new agora_sdk_win::SignalEngine(appId);
}
