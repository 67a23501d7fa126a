#ifndef RTCFEEDPOLICY_H
#define RTCFEEDPOLICY_H

#include "rtcjanusclient.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// Which of the feeds a room lists are received. The media server takes any
// display name as a uid, so a feed is received only when its uid is one of
// the channel's members (when they were given), is not our own, and no
// other feed of that uid is received already: the first feed of a uid is
// the one heard, a later one waits and takes its place when it ends or
// fails (one that has not failed before first; the failed one then waits
// behind the others of its uid). Feeds
// of others are remembered (up to kMaxFeeds) without being received, so a
// changed member list can still take them.
class RtcFeedPolicy
{
public:
    static const int kMaxFeeds = 256;

    enum Verdict {
        Receive,
        Known,      // listed before
        Own,        // under our own uid
        NotMember,  // its uid is not on the member list
        UidTaken,   // another feed of its uid is received
        TooMany     // more feeds than kMaxFeeds: forgotten
    };

    struct Change
    {
        QList<RtcJanusClient::Feed> take;
        QStringList drop;
    };

    void setOwnUid(agora::rtc::uid_t uid) { m_own = uid; }
    // Only these uids are received from now on; what changed is returned.
    Change setMembers(const QSet<agora::rtc::uid_t> &uids);
    // Every uid but our own is received (the default).
    Change receiveEveryone();

    Verdict offer(const RtcJanusClient::Feed &feed);
    // The feed ended: whether it was received, and the feed that takes its
    // uid's place (id empty when none).
    bool remove(const QString &feedId, RtcJanusClient::Feed *replacement);
    // The received feed failed: the next waiting feed of its uid is
    // received in its place (true, with it in replacement), one not in
    // failedBefore first, and the failed one waits behind the others.
    // False, and nothing changes, when no other feed of the uid waits.
    bool passOn(const QString &feedId, const QSet<QString> &failedBefore, RtcJanusClient::Feed *replacement);
    // The uid of a received feed; 0 for any other.
    agora::rtc::uid_t receivedUid(const QString &feedId) const;
    int receivedCount() const { return m_received.size(); }
    // A new session: every feed is forgotten, the members stay.
    void clearFeeds();

    static QString describe(Verdict verdict);

private:
    bool allowed(agora::rtc::uid_t uid) const;
    Change reconsider();

    agora::rtc::uid_t m_own = 0;
    bool m_everyone = true;
    QSet<agora::rtc::uid_t> m_members;
    QList<RtcJanusClient::Feed> m_feeds;           // listed, in the order seen
    QHash<agora::rtc::uid_t, QString> m_received;  // uid -> its received feed
};

#endif // RTCFEEDPOLICY_H
