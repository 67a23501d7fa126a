/*
 * Drives one signalling library object for a test: the constructor binds it to an application id
 * and a server and runs its loop on m_loop, each request method turns its QStrings into UTF-8
 * buffers with explicit lengths, and each callback arrives on the loop's thread and becomes one
 * text line through record(). m_mutex guards the event list and the sink, which both threads
 * touch.
 */
#include "signallingclient.h"

#include <QByteArray>

namespace {

// The library hands length-delimited buffers, so the size is used rather than a terminating zero.
QString textOf(const char *data, size_t size)
{
    return QString::fromUtf8(data, int(size));
}

} // namespace

SignallingClient::SignallingClient(const QString &host, quint16 port, const QString &appId)
    : m_appId(appId)
{
    // The byte arrays live only for the call, so they must stay in scope until the library call
    // they feed returns.
    const QByteArray id = m_appId.toUtf8();
    m_api = getAgoraSDKInstanceWin(id.constData(), id.size());
    const QByteArray hostText = host.toUtf8();
    m_api->setServerAddress(hostText.constData(), size_t(hostText.size()), port);
    // Registered before the loop thread starts, so every callback the loop makes reaches this
    // object.
    m_api->registerCallback(this);
    // The thread captures the pointer by value and never touches this object itself.
    m_loop = std::thread([api = m_api]() { api->runLoop(); });
}

SignallingClient::~SignallingClient()
{
    // Release comes first: the header has it end the loop, and joining before it would wait on a
    // loop that never ends.
    m_api->release();
    m_loop.join();
}

QString SignallingClient::defaultAppId()
{
    // A fixed id, so clients built with the default meet one another.
    return QStringLiteral("0123456789abcdef0123456789abcdef");
}

QString SignallingClient::keyOf(const QString &account)
{
    // For example keyOf("30001") gives "key-of-30001".
    return QStringLiteral("key-of-") + account;
}

void SignallingClient::login(const QString &account, int reconnectWindowSeconds, int retryCount, const QString &key)
{
    const QByteArray id = appId().toUtf8();
    const QByteArray name = account.toUtf8();
    // Only a null key falls back to keyOf(account); an empty but non-null key is sent as it is.
    const QByteArray token = (key.isNull() ? keyOf(account) : key).toUtf8();
    // reconnectWindowSeconds and retryCount pass straight through; the other arguments are fixed
    // constants.
    m_api->loginUser(id.constData(), size_t(id.size()), name.constData(), size_t(name.size()), token.constData(),
                     size_t(token.size()), 0, "", 0, reconnectWindowSeconds, retryCount);
}

void SignallingClient::logout()
{
    m_api->logoutUser();
}

void SignallingClient::enterChannel(const QString &channel)
{
    const QByteArray name = channel.toUtf8();
    m_api->enterChannel(name.constData(), size_t(name.size()));
}

void SignallingClient::exitChannel(const QString &channel)
{
    const QByteArray name = channel.toUtf8();
    m_api->exitChannel(name.constData(), size_t(name.size()));
}

void SignallingClient::sendChannelText(const QString &channel, const QString &text, const QString &messageId)
{
    const QByteArray name = channel.toUtf8();
    const QByteArray msg = text.toUtf8();
    const QByteArray id = messageId.toUtf8();
    m_api->sendChannelText(name.constData(), size_t(name.size()), msg.constData(), size_t(msg.size()),
                           id.constData(), size_t(id.size()));
}

void SignallingClient::sendPeerText(const QString &account, const QString &text, const QString &messageId)
{
    const QByteArray name = account.toUtf8();
    const QByteArray msg = text.toUtf8();
    const QByteArray id = messageId.toUtf8();
    // The 0 after the account is passed as a constant on every call.
    m_api->sendPeerText(name.constData(), size_t(name.size()), 0, msg.constData(), size_t(msg.size()),
                        id.constData(), size_t(id.size()));
}

QStringList SignallingClient::events() const
{
    // A deep copy: the list and its texts share nothing with the library's
    // thread, which goes on appending.
    std::lock_guard<std::mutex> lock(m_mutex);
    QStringList copy;
    copy.reserve(m_events.size());
    for (const QString &event : m_events)
        copy.append(QString(event.constData(), event.size()));
    return copy;
}

QStringList SignallingClient::eventsStartingWith(const QString &prefix) const
{
    QStringList matching;
    // Filters a snapshot from events(), so m_mutex is not held while matching; for example the
    // prefix "sendError " picks "sendError m1 402".
    for (const QString &event : events()) {
        if (event.startsWith(prefix))
            matching.append(event);
    }
    return matching;
}

void SignallingClient::clearEvents()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Events that arrive after this call are kept.
    m_events.clear();
}

void SignallingClient::setEventSink(std::function<void(const QString &)> sink)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Swapped under the mutex record() holds while calling the sink, so a swap never races a call
    // in progress.
    m_sink = std::move(sink);
}

void SignallingClient::record(const QString &event)
{
    // The sink runs with m_mutex held, so it must not call events(), eventsStartingWith(),
    // hasEvent(), clearEvents() or setEventSink(), since std::mutex is not recursive and the loop
    // thread would deadlock; the event is in the list before the sink sees it.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.append(event);
    if (m_sink)
        m_sink(event);
}

void SignallingClient::onReconnecting(uint32_t nretry)
{
    // For example nretry 2 gives "reconnecting 2".
    record(QStringLiteral("reconnecting %1").arg(nretry));
}

void SignallingClient::onReconnected(int)
{
    record(QStringLiteral("reconnected"));
}

void SignallingClient::onLoginSuccess(uint32_t uid, int)
{
    record(QStringLiteral("loginSuccess %1").arg(uid));
}

void SignallingClient::onLogout(int ecode)
{
    record(QStringLiteral("logout %1").arg(ecode));
}

void SignallingClient::onLoginFailed(int ecode)
{
    record(QStringLiteral("loginFailed %1").arg(ecode));
}

void SignallingClient::onChannelJoined(const char *channelId, size_t channelIdSize)
{
    record(QStringLiteral("joined ") + textOf(channelId, channelIdSize));
}

void SignallingClient::onChannelJoinFailed(const char *channelId, size_t channelIdSize, int ecode)
{
    // For example channel "lesson" and code 5 give "joinFailed lesson 5".
    record(QStringLiteral("joinFailed %1 %2").arg(textOf(channelId, channelIdSize)).arg(ecode));
}

void SignallingClient::onChannelLeaved(const char *channelId, size_t channelIdSize, int ecode)
{
    record(QStringLiteral("leaved %1 %2").arg(textOf(channelId, channelIdSize)).arg(ecode));
}

void SignallingClient::onChannelUserJoined(const char *account, size_t accountSize, uint32_t uid)
{
    record(QStringLiteral("userJoined %1 %2").arg(textOf(account, accountSize)).arg(uid));
}

void SignallingClient::onChannelUserLeaved(const char *account, size_t accountSize, uint32_t uid)
{
    // Recorded as "userLeft", not after the callback's name.
    record(QStringLiteral("userLeft %1 %2").arg(textOf(account, accountSize)).arg(uid));
}

void SignallingClient::onMessageSendError(const char *messageId, size_t messageIdSize, int ecode)
{
    record(QStringLiteral("sendError %1 %2").arg(textOf(messageId, messageIdSize)).arg(ecode));
}

void SignallingClient::onMessageSendSuccess(const char *messageId, size_t messageIdSize)
{
    record(QStringLiteral("sendOk ") + textOf(messageId, messageIdSize));
}

void SignallingClient::onMessageInstantReceive(const char *account, size_t accountSize, uint32_t,
                                               const char *msg, size_t msgSize)
{
    // The uid is dropped; the line holds only the account and the text.
    record(QStringLiteral("peerText %1 %2").arg(textOf(account, accountSize), textOf(msg, msgSize)));
}

void SignallingClient::onMessageChannelReceive(const char *channelId, size_t channelIdSize,
                                               const char *account, size_t accountSize, uint32_t,
                                               const char *msg, size_t msgSize)
{
    // The uid is dropped here as well.
    record(QStringLiteral("channelText %1 %2 %3")
               .arg(textOf(channelId, channelIdSize), textOf(account, accountSize), textOf(msg, msgSize)));
}

void SignallingClient::onLog(const char *txt, size_t txtSize)
{
    record(QStringLiteral("log ") + textOf(txt, txtSize));
}

void SignallingClient::onError(const char *name, size_t nameSize, int ecode, const char *, size_t)
{
    // The description buffer is not recorded, only the name and the code.
    record(QStringLiteral("error %1 %2").arg(textOf(name, nameSize)).arg(ecode));
}
