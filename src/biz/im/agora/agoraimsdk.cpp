/*
 * Wraps the signalling library for the application. init creates the library object, points it at
 * the broker named in the server configuration, registers this object for its callbacks and starts
 * a thread that runs the library's loop. Each callback arrives on that thread, copies the
 * library's texts into QStrings through libraryText, logs them and emits them again as signals;
 * received message texts are also parsed into envelopes there. The destructor stops the loop and
 * waits for the thread before releasing the library object, so that order must be kept.
 */
#include "agoraimsdk.h"

#include "biz/im/agora/agoraimchannelmgr.h"
#include "biz/im/agora/agoraloginmgr.h"
#include "biz/im/agora/agoramsgmgr.h"
#include "mgr/singleton.h"
#include "utility/serverconfig.h"
#include "utility/stringutility.h"

#include <QByteArray>
#include <QDebug>
#include <QMetaType>

#include <cstring>

namespace {

// The service application id: 32 lowercase hexadecimal characters.
const char kAppId[] = "3b7e0c5d9a2f48e6b1c4d7f0a5e9c2b8";

// A library text: null stays null; otherwise read up to the first NUL byte
// but never past the given length. The copy outlives the library's buffer.
QString libraryText(const char *text, size_t size)
{
    // A null pointer gives a null QString, which is not the same as an empty one read from a zero
    // length.
    if (!text)
        return QString();
    // strnlen stops at the first NUL or at size, whichever comes first. For example, "abc\0xyz"
    // with size 7 gives 3 characters, and "abcdef" with size 4 gives "abcd" without reading past
    // the buffer.
    const size_t length = strnlen(text, size);
    // fromUtf8 takes an int length, so the length is clamped at INT_MAX rather than letting a huge
    // size_t wrap to a negative value.
    return QString::fromUtf8(text, int(qMin<size_t>(length, size_t(INT_MAX))));
}

} // namespace

AgoraNetworkThread::AgoraNetworkThread(AgoraIMSdk *owner)
    : m_owner(owner)
{
    setObjectName(QStringLiteral("AgoraNetworkThread"));
}

void AgoraNetworkThread::run()
{
    // Blocks for the whole life of the thread; the destructor's wait depends on runLoop returning
    // once stopLoop has been called.
    m_owner->runNetworkThread();
}

AgoraIMSdk::AgoraIMSdk(QObject *parent)
    : SingletonMgrBase(parent)
    , m_networkThread(this)
{
    // Signals with uint32_t arguments are queued from the library's thread.
    qRegisterMetaType<uint32_t>("uint32_t");
    // Registered so that signal_onEnvelopeReceive can be queued from the library's thread to
    // receivers on other threads.
    qRegisterMetaType<ReceivedEnvelope>("ReceivedEnvelope");
}

AgoraIMSdk::~AgoraIMSdk()
{
    // m_agoraAPI is null when initAgora never ran or failed; the thread was then never started,
    // and wait returns at once.
    if (m_agoraAPI)
        m_agoraAPI->stopLoop();
    m_networkThread.wait();
    // Released only after the thread has ended, so no callback can reach a released object.
    if (m_agoraAPI) {
        m_agoraAPI->release();
        m_agoraAPI = nullptr;
    }
}

AgoraIMSdk *AgoraIMSdk::instance()
{
    return Singleton<AgoraIMSdk>::instance();
}

QString AgoraIMSdk::getAppId()
{
    return QString::fromLatin1(kAppId);
}

void AgoraIMSdk::init()
{
    qInfo("init");
    // initAgora runs first, so getAgoraAPI already returns the library object when the three
    // managers are set up.
    initAgora();
    AgoraLoginMgr::instance()->init();
    AgoraIMChannelMgr::instance()->init();
    AgoraMsgMgr::instance()->init();
}

void AgoraIMSdk::initAgora()
{
    qWarning("initAgora");
    // A second call logs and keeps the existing object, and it never starts the thread twice.
    if (m_agoraAPI) {
        qCritical("agoraAPI is already inited");
        return;
    }
    const QByteArray appId = getAppId().toUtf8();
    // 32 is the character count of kAppId, passed without its terminating NUL.
    m_agoraAPI = getAgoraSDKInstanceWin(appId.constData(), 32);
    if (!m_agoraAPI) {
        qFatal("getAgoraSDKInstanceWin failed");
        return;
    }
    // Where our library meets its peers: a deployment setting.
    const ServerConfig::MqttBroker server = ServerConfig::current().signallingServer();
    const QByteArray host = server.host.toUtf8();
    // The host text is kept alive in a local QByteArray for the call, and its length is passed
    // explicitly.
    m_agoraAPI->setServerAddress(host.constData(), size_t(host.size()), server.port);
    // Callbacks are registered before the loop starts, so its first events already reach this
    // object.
    m_agoraAPI->registerCallback(this);
    m_networkThread.start();
    qWarning("initAgora ok");
}

void AgoraIMSdk::runNetworkThread()
{
    qWarning("begin runAgoraNetworkThread");
    // Without a library object the thread finishes at once.
    if (m_agoraAPI)
        m_agoraAPI->runLoop();
    qWarning("end runAgoraNetworkThread");
}

void AgoraIMSdk::onReconnecting(uint32_t nretry)
{
    qCritical("onReconnecting nretry:%u", nretry);
    emit signal_onReconnecting(nretry);
}

void AgoraIMSdk::onReconnected(int fd)
{
    qWarning("onReconnected fd:%d", fd);
    emit signal_onReconnected(fd);
}

void AgoraIMSdk::onLoginSuccess(uint32_t uid, int fd)
{
    qWarning("onLoginSuccess uid:%u, fd:%d", uid, fd);
    emit signal_onLoginSuccess(uid, fd);
}

void AgoraIMSdk::onLogout(int ecode)
{
    qWarning("onLogout ecode:%d", ecode);
    emit signal_onLogout(ecode);
}

void AgoraIMSdk::onLoginFailed(int ecode)
{
    qCritical("onLoginFailed ecode:%d", ecode);
    emit signal_onLoginFailed(ecode);
}

void AgoraIMSdk::onChannelJoined(const char *channelId, size_t channelIdSize)
{
    // A null channel id is only logged, and no signal is emitted.
    if (!channelId) {
        qCritical("channleId is null");
        return;
    }
    const QString channel = libraryText(channelId, channelIdSize);
    qInfo("onChannelJoined, channelId:%s", qUtf8Printable(channel));
    emit signal_onChannelJoined(channel);
}

void AgoraIMSdk::onChannelJoinFailed(const char *channelId, size_t channelIdSize, int ecode)
{
    if (!channelId) {
        qCritical("channleId is null");
        return;
    }
    const QString channel = libraryText(channelId, channelIdSize);
    qInfo("onChannelJoinFailed, channelId:%s, ecode:%d", qUtf8Printable(channel), ecode);
    emit signal_onChannelJoinFailed(channel, ecode);
}

void AgoraIMSdk::onChannelLeaved(const char *channelId, size_t channelIdSize, int ecode)
{
    if (!channelId) {
        qCritical("channleId is null");
        return;
    }
    const QString channel = libraryText(channelId, channelIdSize);
    qInfo("onChannelLeaved, channelId:%s, ecode:%d", qUtf8Printable(channel), ecode);
    emit signal_onChannelLeaved(channel, ecode);
}

// The numeric uid is ignored; receivers identify the user by the account text alone.
void AgoraIMSdk::onChannelUserJoined(const char *account, size_t accountSize, uint32_t /*uid*/)
{
    if (!account) {
        qCritical("account is null");
        return;
    }
    const QString user = libraryText(account, accountSize);
    qInfo("onChannelUserJoined, uid:%s", qUtf8Printable(user));
    emit signal_onChannelUserJoined(user);
}

void AgoraIMSdk::onChannelUserLeaved(const char *account, size_t accountSize, uint32_t /*uid*/)
{
    if (!account) {
        qCritical("account is null");
        return;
    }
    const QString user = libraryText(account, accountSize);
    qInfo("onChannelUserLeaved, uid:%s", qUtf8Printable(user));
    emit signal_onChannelUserLeaved(user);
}

void AgoraIMSdk::onMessageSendError(const char *messageId, size_t messageIdSize, int ecode)
{
    // A null id is dropped without a log line, unlike in the channel callbacks.
    if (!messageId)
        return;
    const QString id = libraryText(messageId, messageIdSize);
    qCritical("onMessageSendError msgID:%s, ecode:%d", qUtf8Printable(id), ecode);
    emit signal_onMessageSendError(id, ecode);
}

void AgoraIMSdk::onMessageSendSuccess(const char *messageId, size_t messageIdSize)
{
    if (!messageId)
        return;
    const QString id = libraryText(messageId, messageIdSize);
    qInfo("onMessageSendSuccess msgID:%s", qUtf8Printable(id));
    emit signal_onMessageSendSuccess(id);
}

void AgoraIMSdk::onMessageInstantReceive(const char *account, size_t accountSize, uint32_t /*uid*/,
                                         const char *msg, size_t msgSize)
{
    // A message missing either text is dropped with no log line and no signal.
    if (!account || !msg)
        return;
    const QString peer = libraryText(account, accountSize);
    const QString text = libraryText(msg, msgSize);
    // cutForLog only shortens the logged copy; the signal carries the full text.
    qInfo("onMessageInstantReceive uid:%s, msg:%s", qUtf8Printable(peer), qUtf8Printable(StringUtility::cutForLog(text)));
    emit signal_onMessageInstantReceive(peer, text);
    // The raw signal goes out first, then the same text is parsed.
    readEnvelope(text);
}

void AgoraIMSdk::onMessageChannelReceive(const char *channelId, size_t channelIdSize,
                                         const char *account, size_t accountSize, uint32_t /*uid*/,
                                         const char *msg, size_t msgSize)
{
    if (!channelId || !account || !msg)
        return;
    const QString channel = libraryText(channelId, channelIdSize);
    const QString sender = libraryText(account, accountSize);
    const QString text = libraryText(msg, msgSize);
    qInfo("onMessageChannelReceive channelID:%s, uid:%s, msg:%s", qUtf8Printable(channel),
          qUtf8Printable(sender), qUtf8Printable(StringUtility::cutForLog(text)));
    emit signal_onMessageChannelReceive(channel, sender, text);
    readEnvelope(text);
}

void AgoraIMSdk::readEnvelope(const QString &text)
{
    // Read here, once, off the GUI thread: what a classmate sends may be a
    // quarter of a megabyte of JSON, and many at once.
    ReceivedEnvelope envelope;
    // Only a successful parse emits, carrying the envelope by value through the queued signal.
    if (ReceivedEnvelope::parseLogged(text, envelope))
        emit signal_onEnvelopeReceive(envelope);
}

void AgoraIMSdk::onLog(const char *txt, size_t txtSize)
{
    if (!txt)
        return;
    qDebug("agora im log:%s", qUtf8Printable(libraryText(txt, txtSize)));
}

void AgoraIMSdk::onError(const char *name, size_t nameSize, int ecode, const char *desc, size_t descSize)
{
    // Errors are only logged and never emitted; if either text is missing, the code is not logged
    // either.
    if (name && desc) {
        qCritical("agora:onError, name:%s, ecode:%d, desc:%s", qUtf8Printable(libraryText(name, nameSize)), ecode,
                  qUtf8Printable(libraryText(desc, descSize)));
    } else {
        qCritical("onError");
    }
}
