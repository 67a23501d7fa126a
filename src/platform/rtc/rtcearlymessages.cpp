/*
 * Keeps early messages within their bounds and counts what it drops; take() hands them back roster
 * first and empties the store.
 */
#include "rtcearlymessages.h"

bool RtcEarlyMessages::add(Kind kind, agora::rtc::uid_t uid, bool onRoster, const QByteArray &topic,
                           const QByteArray &payload)
{
    // The outsiders' shared bound is checked before the uid's own, so a refused outsider takes
    // room in neither count.
    if (!onRoster && m_outsiderMessages >= kMaxOutsiderMessages) {
        ++m_dropped;
        return false;
    }
    QPair<int, int> &count = m_perUid[uid];
    int &ofKind = kind == MemberRecord ? count.first : count.second;
    const int bound = kind == MemberRecord ? kMaxRecordsPerUid : kMaxPacketsPerUid;
    if (ofKind >= bound) {
        ++m_dropped;
        return false;
    }
    ++ofKind;
    if (!onRoster)
        ++m_outsiderMessages;
    m_messages.append({ topic, payload, onRoster });
    return true;
}

QList<QPair<QByteArray, QByteArray>> RtcEarlyMessages::take()
{
    QList<QPair<QByteArray, QByteArray>> kept;
    kept.reserve(m_messages.size());
    // Two passes keep arrival order within each group: the roster's messages, then the outsiders'.
    for (const bool roster : { true, false }) {
        for (const Message &message : qAsConst(m_messages)) {
            if (message.onRoster == roster)
                kept.append(qMakePair(message.topic, message.payload));
        }
    }
    // Clearing also resets the per-uid counts and the dropped count.
    clear();
    return kept;
}

void RtcEarlyMessages::clear()
{
    m_messages.clear();
    m_perUid.clear();
    m_outsiderMessages = 0;
    m_dropped = 0;
}
