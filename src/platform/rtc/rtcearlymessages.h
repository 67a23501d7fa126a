#ifndef RTCEARLYMESSAGES_H
#define RTCEARLYMESSAGES_H

#include "rtcbase.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>

// What the relay hands before a join completes, kept to be handled after
// it. Anybody may publish on the channel's topics, so what is kept is
// bounded by sender and kind: each uid's member records and data-stream
// packets have room of their own, so a flood under one uid (the teacher's
// stream, say) crowds out nobody's records, and the uids off the roster
// share one bound besides, which the roster's uids are never held to.
class RtcEarlyMessages
{
public:
    enum Kind { MemberRecord, StreamPacket };

    static constexpr int kMaxRecordsPerUid = 16;
    static constexpr int kMaxPacketsPerUid = 64;
    static constexpr int kMaxOutsiderMessages = 1024;

    // Keeps a message of uid's topic of that kind; the first ones are
    // kept, later ones beyond a bound dropped (false).
    bool add(Kind kind, agora::rtc::uid_t uid, bool onRoster, const QByteArray &topic, const QByteArray &payload);
    // What was kept, in order of arrival, the roster's uids first; the
    // store is empty afterwards.
    QList<QPair<QByteArray, QByteArray>> take();
    void clear();
    int dropped() const { return m_dropped; }

private:
    struct Message
    {
        QByteArray topic;
        QByteArray payload;
        bool onRoster;
    };
    QList<Message> m_messages;
    QHash<agora::rtc::uid_t, QPair<int, int>> m_perUid; // records, packets
    int m_outsiderMessages = 0;
    int m_dropped = 0;
};

#endif // RTCEARLYMESSAGES_H
