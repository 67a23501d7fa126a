/*
 * Reads a received text into an envelope in two stages. parse bounds the length and reads the JSON
 * and its header without touching anything shared. read adds the own-sender check, which asks for
 * the signed-in user's uid. parseLogged is parse plus a log line for an over-long text.
 */
#include "mgr/message/receivedenvelope.h"

#include "mgr/globalcurrentuser.h"
#include "mgr/message/sendandreceivemsg.h"
#include "mgr/singleton.h"
#include "utility/jsonutil.h"

#include <QDebug>

ReceivedEnvelope::Reading ReceivedEnvelope::read(const QString &text, ReceivedEnvelope &envelope)
{
    ReceivedEnvelope parsed;
    const Reading reading = parse(text, parsed);
    if (reading != Read)
        return reading;
    // The text is parsed into a local first, so envelope stays untouched for every result but
    // Read.
    if (parsed.isOwn())
        return Own;
    envelope = std::move(parsed);
    return Read;
}

ReceivedEnvelope::Reading ReceivedEnvelope::parse(const QString &text, ReceivedEnvelope &envelope)
{
    if (text.size() > SendAndReceiveMsg::kMaxMessageChars)
        return TooLong;
    QJsonObject object;
    if (!parseJsonObject(text, object))
        return Unreadable;
    BaseMessageEntity header;
    readJson(QJsonValue(object), header);
    envelope.m_text = text;
    envelope.m_object = std::move(object);
    envelope.m_header = std::move(header);
    return Read;
}

bool ReceivedEnvelope::parseLogged(const QString &text, ReceivedEnvelope &envelope)
{
    const Reading reading = parse(text, envelope);
    if (reading == TooLong)
        qCritical("drop msg: it has %d characters", int(text.size()));
    return reading == Read;
}

bool ReceivedEnvelope::isOwn() const
{
    return m_header.sender == Singleton<GlobalCurrentUser>::instance()->getUid();
}
