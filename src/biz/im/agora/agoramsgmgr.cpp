/*
 * Creates outgoing text messages, each under a fresh UUID, and sends them either to the joined
 * channel or to one peer through the signalling API, keeping every record in a map keyed by that
 * id. init() ties the SDK's send-result and receive signals to this object, so callers only ever
 * listen here. A record stays in the map until removeMsg is called, which lets getMsg look it up
 * later and resendChannelMsg send its content again under the same id.
 */
#include "agoramsgmgr.h"

#include "biz/im/agora/agoraimchannelmgr.h"
#include "biz/im/agora/agoraimsdk.h"
#include "mgr/singleton.h"
#include "platform/signalling/signalapi.h"
#include "utility/stringutility.h"

#include <QByteArray>
#include <QDateTime>
#include <QDebug>
#include <QUuid>

QString AgoraMsgRecord::toString() const
{
    // Gives one log line; the timestamp is printed as its raw millisecond count.
    return QStringLiteral("id:%1, peerId:%2, content:%3, timestamp:%4")
        .arg(id, peerId, content, QString::number(timestamp));
}

AgoraMsgMgr::AgoraMsgMgr(QObject *parent)
    : SingletonMgrBase(parent)
{
}

AgoraMsgMgr::~AgoraMsgMgr() = default;

AgoraMsgMgr *AgoraMsgMgr::instance()
{
    return Singleton<AgoraMsgMgr>::instance();
}

void AgoraMsgMgr::init()
{
    AgoraIMSdk *sdk = AgoraIMSdk::instance();
    // UniqueConnection makes a repeated init() leave each pair connected once, so no SDK signal is
    // forwarded twice.
    const auto type = Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection);
    connect(sdk, &AgoraIMSdk::signal_onMessageSendError, this, &AgoraMsgMgr::slot_onMessageSendError, type);
    connect(sdk, &AgoraIMSdk::signal_onMessageSendSuccess, this, &AgoraMsgMgr::slot_onMessageSendSuccess, type);
    connect(sdk, &AgoraIMSdk::signal_onMessageChannelReceive, this, &AgoraMsgMgr::slot_onMessageChannelReceive,
            type);
    connect(sdk, &AgoraIMSdk::signal_onMessageInstantReceive, this, &AgoraMsgMgr::slot_onMessagePeerReceive, type);
    // Signal to signal: envelopes pass straight through, with no slot of this class in between.
    connect(sdk, &AgoraIMSdk::signal_onEnvelopeReceive, this, &AgoraMsgMgr::signal_onEnvelopeReceive, type);
}

AgoraMsgRecord AgoraMsgMgr::newRecord(const QString &peerId, const QString &msg)
{
    AgoraMsgRecord record;
    record.id = QUuid::createUuid().toString();
    record.content = msg;
    record.peerId = peerId;
    record.timestamp = QDateTime::currentMSecsSinceEpoch();
    // Stored before anything is sent, so a send result arriving with this id can already be
    // matched through getMsg.
    m_msgMap.insert(record.id, record);
    return record;
}

QString AgoraMsgMgr::sendChannelMsg(const QString &msg)
{
    AgoraIMChannelMgr *channels = AgoraIMChannelMgr::instance();
    // No record is made when no channel is joined, and callers get an empty id back.
    if (!channels->isInChannel()) {
        qCritical("not in channel");
        return QString();
    }
    const AgoraMsgRecord record = newRecord(channels->getChannelId(), msg);
    // Without an API the record is still kept and its id returned, but nothing goes out.
    if (agora_sdk_win::SignalApi *api = AgoraIMSdk::instance()->getAgoraAPI()) {
        const QByteArray channel = record.peerId.toUtf8();
        // Lengths are in UTF-8 bytes, not in characters: a one-character "é" is passed with length
        // 2.
        const QByteArray text = msg.toUtf8();
        const QByteArray id = record.id.toUtf8();
        api->sendChannelText(channel.constData(), size_t(channel.size()), text.constData(), size_t(text.size()),
                             id.constData(), size_t(id.size()));
    }
    qInfo("send channel msg:%s", qUtf8Printable(record.toString()));
    return record.id;
}

QString AgoraMsgMgr::sendPeerMsg(const QString &peerId, const QString &msg)
{
    const AgoraMsgRecord record = newRecord(peerId, msg);
    if (agora_sdk_win::SignalApi *api = AgoraIMSdk::instance()->getAgoraAPI()) {
        const QByteArray peer = peerId.toUtf8();
        const QByteArray text = msg.toUtf8();
        const QByteArray id = record.id.toUtf8();
        api->sendPeerText(peer.constData(), size_t(peer.size()), 0, text.constData(), size_t(text.size()),
                          id.constData(), size_t(id.size()));
    }
    qInfo("sendPeerMsg:%s", qUtf8Printable(record.toString()));
    return record.id;
}

bool AgoraMsgMgr::resendChannelMsg(QString msgId)
{
    AgoraIMChannelMgr *channels = AgoraIMChannelMgr::instance();
    if (!channels->isInChannel()) {
        qCritical("not in channel");
        return false;
    }
    // Sent to the channel joined now, which need not be the record's peerId.
    const QString channelId = channels->getChannelId();
    const auto it = m_msgMap.constFind(msgId);
    if (it == m_msgMap.constEnd()) {
        qCritical("no such msgId:%s", qUtf8Printable(msgId));
        return false;
    }
    // The stored id is reused, so send results come back under the original id.
    if (agora_sdk_win::SignalApi *api = AgoraIMSdk::instance()->getAgoraAPI()) {
        const QByteArray channel = channelId.toUtf8();
        const QByteArray text = it->content.toUtf8();
        const QByteArray id = it->id.toUtf8();
        api->sendChannelText(channel.constData(), size_t(channel.size()), text.constData(), size_t(text.size()),
                             id.constData(), size_t(id.size()));
    }
    return true;
}

bool AgoraMsgMgr::getMsg(const QString &msgId, AgoraMsgRecord &record) const
{
    const auto it = m_msgMap.constFind(msgId);
    if (it == m_msgMap.constEnd())
        return false;
    record = *it;
    return true;
}

void AgoraMsgMgr::removeMsg(const QString &msgId)
{
    // Removing an unknown id does nothing.
    m_msgMap.remove(msgId);
}

void AgoraMsgMgr::slot_onMessageSendError(QString msgId, int ecode)
{
    emit signal_onMessageSendError(msgId, ecode);
}

void AgoraMsgMgr::slot_onMessageSendSuccess(QString msgId)
{
    emit signal_onMessageSendSuccess(msgId);
}

void AgoraMsgMgr::slot_onMessageChannelReceive(QString channelId, QString uid, QString msg)
{
    emit signal_onMessageChannelReceive(channelId, uid, msg);
}

void AgoraMsgMgr::slot_onMessagePeerReceive(QString peerId, QString msg)
{
    // cutForLog keeps long messages from filling the log; the full text is still emitted.
    qInfo("slot_onMessagePeerReceive, peerId:%s, msg:%s", qUtf8Printable(peerId), qUtf8Printable(StringUtility::cutForLog(msg)));
    emit signal_onMessagePeerReceive(peerId, msg);
}
