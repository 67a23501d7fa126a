/*
 * Decides which listed feeds are received. Each uid gets at most one, never uid 0 or our own, and
 * only members unless everyone is received. m_feeds keeps every listed feed in listing order, and
 * m_received maps each received uid to its feed id. offer lists a new feed and returns a verdict.
 * remove and passOn pick another listed feed of the same uid when the received one leaves or
 * fails. setMembers and receiveEveryone return the feeds to drop and take.
 */
#include "rtcfeedpolicy.h"

RtcFeedPolicy::Change RtcFeedPolicy::setMembers(const QSet<agora::rtc::uid_t> &uids)
{
    m_everyone = false;
    m_members = uids;
    return reconsider();
}

RtcFeedPolicy::Change RtcFeedPolicy::receiveEveryone()
{
    m_everyone = true;
    m_members.clear();
    return reconsider();
}

bool RtcFeedPolicy::allowed(agora::rtc::uid_t uid) const
{
    // Because uid 0 is never allowed, 0 can mean "none" in remove and receivedUid.
    return uid != 0 && uid != m_own && (m_everyone || m_members.contains(uid));
}

RtcFeedPolicy::Verdict RtcFeedPolicy::offer(const RtcJanusClient::Feed &feed)
{
    for (const RtcJanusClient::Feed &known : qAsConst(m_feeds)) {
        if (known.id == feed.id)
            return Known;
    }
    // A feed already listed is reported Known before the cap is checked; past kMaxFeeds a new feed
    // is not even listed.
    if (m_feeds.size() >= kMaxFeeds)
        return TooMany;
    // Own, NotMember and UidTaken feeds stay listed, so a later reconsider or remove can still
    // take them.
    m_feeds.append(feed);
    if (feed.uid == m_own)
        return Own;
    if (!allowed(feed.uid))
        return NotMember;
    if (m_received.contains(feed.uid))
        return UidTaken;
    m_received.insert(feed.uid, feed.id);
    return Receive;
}

bool RtcFeedPolicy::remove(const QString &feedId, RtcJanusClient::Feed *replacement)
{
    *replacement = RtcJanusClient::Feed();
    agora::rtc::uid_t uid = 0;
    for (int i = 0; i < m_feeds.size(); ++i) {
        if (m_feeds.at(i).id == feedId) {
            uid = m_feeds.takeAt(i).uid;
            break;
        }
    }
    // Removing a listed feed that was not received only unlists it. With A (uid 5, received) and B
    // (uid 5), removing B returns false; removing A returns true with B as the replacement.
    if (uid == 0 || m_received.value(uid) != feedId)
        return false;
    m_received.remove(uid);
    for (const RtcJanusClient::Feed &waiting : qAsConst(m_feeds)) {
        if (waiting.uid == uid && allowed(uid)) {
            m_received.insert(uid, waiting.id);
            *replacement = waiting;
            break;
        }
    }
    return true;
}

bool RtcFeedPolicy::passOn(const QString &feedId, const QSet<QString> &failedBefore, RtcJanusClient::Feed *replacement)
{
    *replacement = RtcJanusClient::Feed();
    const agora::rtc::uid_t uid = receivedUid(feedId);
    if (uid == 0)
        return false;
    // Of the uid's other feeds, the first not in failedBefore becomes the replacement; failing
    // that, the first that did fail before.
    int failed = -1;
    RtcJanusClient::Feed failedToo;
    for (int i = 0; i < m_feeds.size(); ++i) {
        const RtcJanusClient::Feed &feed = m_feeds.at(i);
        if (feed.id == feedId)
            failed = i;
        else if (feed.uid != uid)
            continue;
        else if (!failedBefore.contains(feed.id)) {
            if (replacement->id.isEmpty())
                *replacement = feed;
        } else if (failedToo.id.isEmpty()) {
            failedToo = feed;
        }
    }
    // When every other one failed too, the one that waited longest: the
    // feeds take turns, so a dead one never holds the uid while a live one
    // that once stalled waits.
    if (replacement->id.isEmpty())
        *replacement = failedToo;
    // With no other feed of the uid, the failed feed stays received and false is returned.
    if (replacement->id.isEmpty() || failed < 0) {
        *replacement = RtcJanusClient::Feed();
        return false;
    }
    // Moving the failed feed to the end gives the turns. With A, B, C of uid 7, A received and
    // failing, and B and C in failedBefore, B is picked and the order becomes B, C, A.
    m_feeds.append(m_feeds.takeAt(failed));
    m_received.insert(uid, replacement->id);
    return true;
}

agora::rtc::uid_t RtcFeedPolicy::receivedUid(const QString &feedId) const
{
    for (auto it = m_received.constBegin(); it != m_received.constEnd(); ++it) {
        if (it.value() == feedId)
            return it.key();
    }
    return 0;
}

void RtcFeedPolicy::clearFeeds()
{
    m_feeds.clear();
    m_received.clear();
}

RtcFeedPolicy::Change RtcFeedPolicy::reconsider()
{
    Change change;
    // Drops come first, so a uid no longer allowed is not kept; then each allowed uid without a
    // received feed takes its earliest listed feed.
    for (auto it = m_received.begin(); it != m_received.end();) {
        if (allowed(it.key())) {
            ++it;
            continue;
        }
        change.drop.append(it.value());
        it = m_received.erase(it);
    }
    for (const RtcJanusClient::Feed &feed : qAsConst(m_feeds)) {
        if (allowed(feed.uid) && !m_received.contains(feed.uid)) {
            m_received.insert(feed.uid, feed.id);
            change.take.append(feed);
        }
    }
    return change;
}

QString RtcFeedPolicy::describe(Verdict verdict)
{
    switch (verdict) {
    case Receive:
        return QStringLiteral("received");
    case Known:
        return QStringLiteral("listed already");
    case Own:
        return QStringLiteral("not received: it publishes under our own uid");
    case NotMember:
        return QStringLiteral("not received: its uid is not a member of the channel");
    case UidTaken:
        return QStringLiteral("not received: another feed of its uid is received");
    case TooMany:
        return QStringLiteral("not received: more than %1 feeds are listed").arg(kMaxFeeds);
    }
    return QString();
}
