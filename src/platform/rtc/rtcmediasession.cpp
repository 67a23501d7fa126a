/*
 * Drives one participant's media over RtcJanusClient. start() joins, joined() makes our publishing
 * peer, each subscriberOffer() makes a receiving peer, and a periodic watch() remakes what failed
 * after a back-off. Failures take three paths. lost() tears everything down and starts the whole
 * session again within kRetryMs. publisherFailed() drops only our peer and republishes it later
 * through an unpublish. receivedFeedFailed() drops one subscription and schedules it, or another
 * feed of the same uid, in m_retryDue. RtcFeedPolicy decides which feeds are received. m_failures
 * counts failures per feed id, with the empty id for our own feed, and is cleared once a peer has
 * carried for kSteadyMs.
 */
#include "rtcmediasession.h"

#include "rtcdevice.h"
#include "rtcdevicelist.h"
#include "rtcechoreference.h"
#include "rtcenginelog.h"
#include "rtcfileplayout.h"
#include "rtcmediaoutlet.h"
#include "rtcwebrtcpeer.h"

#include <QPair>
#include <QRandomGenerator>
#include <QTimer>

#include <utility>

#include <gst/gst.h>

RtcMediaSession::RtcMediaSession(RtcEngineLog *log, std::shared_ptr<RtcMediaOutlet> outlet, QObject *parent)
    : QObject(parent)
    , m_log(log)
    , m_outlet(std::move(outlet))
    , m_janus(new RtcJanusClient(log, this))
    , m_retryTimer(new QTimer(this))
    , m_watchTimer(new QTimer(this))
{
    // m_clock is the time base of every *Ms deadline here: the republish, the retries and the
    // packet watch.
    m_clock.start();
    m_retryTimer->setSingleShot(true);
    m_retryTimer->setInterval(kRetryMs);
    connect(m_retryTimer, &QTimer::timeout, this, &RtcMediaSession::connectServer);
    m_watchTimer->setInterval(kWatchMs);
    connect(m_watchTimer, &QTimer::timeout, this, &RtcMediaSession::watch);
    connect(m_janus, &RtcJanusClient::joined, this, &RtcMediaSession::joined);
    connect(m_janus, &RtcJanusClient::publisherAnswer, this, &RtcMediaSession::publisherAnswer);
    connect(m_janus, &RtcJanusClient::publisherFailed, this, &RtcMediaSession::publisherFailed);
    // Second half of the republish that watch() starts: once the server has taken the old feed
    // off, a new publisher is made, unless the session stopped or the join was lost meanwhile.
    connect(m_janus, &RtcJanusClient::unpublished, this, [this] {
        m_unpublishing = false;
        if (m_active && m_joined && !m_publisher)
            makePublisher();
    });
    connect(m_janus, &RtcJanusClient::feedsAppeared, this, &RtcMediaSession::feedsAppeared);
    connect(m_janus, &RtcJanusClient::feedGone, this, &RtcMediaSession::feedGone);
    connect(m_janus, &RtcJanusClient::feedFailed, this, &RtcMediaSession::receivedFeedFailed);
    connect(m_janus, &RtcJanusClient::subscriberOffer, this, &RtcMediaSession::subscriberOffer);
    connect(m_janus, &RtcJanusClient::failed, this, &RtcMediaSession::lost);
    connect(m_janus, &RtcJanusClient::roomGone, this, [this] {
        // roomGone is passed on at most once per start() or successful join, the only places that
        // reset m_roomGoneTold.
        if (!m_active || m_roomGoneTold)
            return;
        m_roomGoneTold = true;
        emit roomGone();
    });
}

RtcMediaSession::~RtcMediaSession()
{
    // stop() deletes every peer at once; the playout is only handed to deleteLater.
    stop();
    stopPlayout();
}

void RtcMediaSession::setFrameSink(const std::function<void(agora::rtc::uid_t, const QImage &)> &sink)
{
    m_frameSink = sink;
}

void RtcMediaSession::prepare()
{
    // The echo reference is made once and given to the publisher and to every subscriber peer, so
    // all of them share one object.
    if (!m_echo)
        m_echo = std::make_shared<RtcEchoReference>(m_log);
}

void RtcMediaSession::start(const Settings &settings)
{
    stop();
    // The byte counters restart only here, so they add up across the session's retries. The
    // tell-once flags are rearmed so a new start can report unreachable and roomGone again.
    m_audioSentBefore = 0;
    m_videoSentBefore = 0;
    m_settings = settings;
    m_active = true;
    m_everUp = false;
    m_unreachableTold = false;
    m_roomGoneTold = false;
    m_policy.setOwnUid(settings.uid);
    connectServer();
}

void RtcMediaSession::stop()
{
    // With m_active cleared, connectServer(), lost() and publisherFailed() return early for any
    // signal or timer still arriving.
    m_active = false;
    m_retryTimer->stop();
    tearDown();
    m_janus->stop();
    m_up = false;
    m_mutedPeers.clear();
}

void RtcMediaSession::connectServer()
{
    if (!m_active)
        return;
    // A feed id of its own each time: the room may still hold the last
    // one (the server has not yet seen our old session go), or someone
    // may have taken it since and keep it for as long as they like.
    m_feedId = QString::number(m_settings.uid) + QLatin1Char('-')
        + QString::number(QRandomGenerator::global()->generate64() & 0xffffffffffffULL, 16);
    m_log->write(QStringLiteral("media: joining room %1 at %2 as feed %3").arg(m_settings.room, m_settings.server.toString(), m_feedId));
    // m_attemptClock times this attempt, so that lost() can begin the next one kRetryMs after this
    // one began.
    m_attemptClock.start();
    m_janus->setRoomPin(m_settings.pin);
    m_janus->start(m_settings.server, m_settings.room, m_settings.uid, m_feedId);
}

void RtcMediaSession::joined()
{
    // A second joined() in the same session does nothing; only tearDown() resets m_joined. The
    // watch timer runs only while joined.
    if (m_joined)
        return;
    m_joined = true;
    m_roomGoneTold = false;
    m_watchTimer->start();
    makePublisher();
}

void RtcMediaSession::makePublisher()
{
    // Runs at the join and again after each unpublish. If the peer cannot be made,
    // publisherFailed() either ends the session (before the join) or schedules another attempt.
    RtcWebrtcPeer::SendOptions options;
    options.microphone = m_settings.microphone;
    options.toneHz = m_settings.toneHz;
    prepare();
    options.echo = m_echo;
    options.echoCancelling = m_settings.echoCancelling;
    options.videoSize = m_settings.videoSize;
    options.framesPerSecond = m_settings.framesPerSecond;
    options.videoKbps = m_settings.videoKbps;
    // LESSONRY_TONE_HZ gives a whole client's synthetic microphone a tone of
    // its own, so a walk of two clients can tell who is heard where.
    if (qEnvironmentVariableIsSet("LESSONRY_TONE_HZ")) {
        const int hz = qEnvironmentVariableIntValue("LESSONRY_TONE_HZ");
        // A value outside 20 to 20000 Hz leaves the tone of the settings in place.
        if (hz >= 20 && hz <= 20000)
            options.toneHz = hz;
        else
            m_log->write(QStringLiteral("media: LESSONRY_TONE_HZ is not a tone of 20 to 20000 Hz, ignored"));
    }
    QString error;
    RtcWebrtcPeer *publisher = RtcWebrtcPeer::createPublisher(options, m_log, &error);
    if (!publisher) {
        publisherFailed(error);
        return;
    }
    m_publisher = publisher;
    // watch() compares this with kSteadyMs to forget our feed's failures.
    m_publisherMadeMs = m_clock.elapsed();
    m_publisher->setParent(this);
    m_publisher->setMicrophoneFollowsDefault(!m_microphoneChosen);
    connect(m_publisher, &RtcWebrtcPeer::microphoneFailed, this, &RtcMediaSession::microphoneFailure);
    // Back and heard: a later failure of it is told again.
    connect(m_publisher, &RtcWebrtcPeer::microphoneReturned, this, [this] { m_microphoneWarned.clear(); });
    applyMicrophoneMute();
    connect(m_publisher, &RtcWebrtcPeer::localDescription, m_janus, &RtcJanusClient::publish);
    // The peer is captured so that a failure still pending from a replaced publisher does not tear
    // down its successor.
    connect(m_publisher, &RtcWebrtcPeer::failed, this, [this, publisher](const QString &why) {
        if (m_publisher == publisher)
            publisherFailed(why);
    });
    m_outlet->setPublisher(m_publisher);
    // The offer returns through localDescription, which is already connected to publish(), so the
    // connections have to come before this call.
    m_publisher->makeOffer();
}

void RtcMediaSession::publisherAnswer(const QString &sdp)
{
    // An answer for a publisher dropped meanwhile is ignored. While answers are held for tests
    // only the latest is kept, and holdAnswersForTests(false) replays it.
    if (!m_publisher)
        return;
    if (m_answersHeld) {
        m_heldAnswer = sdp;
        return;
    }
    m_publisher->acceptAnswer(sdp);
    // up() is told for the first answer after being down. m_everUp keeps lost() from reporting
    // unreachable for the rest of this start().
    if (!m_up) {
        m_up = true;
        m_everUp = true;
        m_log->write(QStringLiteral("media: our feed is sent"));
        emit up();
    }
}

void RtcMediaSession::feedsAppeared(const QList<RtcJanusClient::Feed> &feeds)
{
    for (const RtcJanusClient::Feed &feed : feeds) {
        const RtcFeedPolicy::Verdict verdict = m_policy.offer(feed);
        // Known feeds pass silently. Any other refusal is logged with the server's feed id cut to
        // 64 characters.
        if (verdict == RtcFeedPolicy::Receive)
            m_janus->subscribe(feed);
        else if (verdict != RtcFeedPolicy::Known)
            m_log->write(QStringLiteral("media: the feed %1 of user %2 is %3")
                             .arg(feed.id.left(64)).arg(feed.uid).arg(RtcFeedPolicy::describe(verdict)));
    }
}

void RtcMediaSession::setMembers(const QSet<agora::rtc::uid_t> &uids)
{
    m_log->write(QStringLiteral("media: the feeds of %1 members are received").arg(uids.size()));
    // The policy answers with the feeds to drop and the feeds to take up; applyChange() carries
    // that out.
    applyChange(m_policy.setMembers(uids));
}

void RtcMediaSession::receiveEveryone()
{
    applyChange(m_policy.receiveEveryone());
}

void RtcMediaSession::applyChange(const RtcFeedPolicy::Change &change)
{
    // Drops are done before takes: each dropped feed is unsubscribed on the server and its peer
    // deleted at once.
    for (const QString &feedId : change.drop) {
        m_log->write(QStringLiteral("media: the feed %1 is no longer received").arg(feedId.left(64)));
        m_janus->unsubscribe(feedId);
        dropSubscription(feedId);
    }
    for (const RtcJanusClient::Feed &feed : change.take)
        m_janus->subscribe(feed);
}

void RtcMediaSession::dropSubscription(const QString &feedId)
{
    // take() on a feed without a subscription (its offer not yet come) gives an empty one with no
    // peer, so nothing is deleted.
    const Subscription subscription = m_subscriptions.take(feedId);
    if (subscription.peer) {
        m_log->write(QStringLiteral("media: the feed of user %1 ended").arg(subscription.uid));
        delete subscription.peer;
    }
}

void RtcMediaSession::subscriberOffer(const QString &feedId, const QString &sdp)
{
    const agora::rtc::uid_t uid = m_policy.receivedUid(feedId);
    // Offers are refused for a feed the policy does not receive (uid 0) and for a feed that
    // already has a peer.
    if (uid == 0 || m_subscriptions.contains(feedId)) {
        m_log->write(QStringLiteral("media: an offer for the unknown feed %1 was dropped").arg(feedId.left(64)));
        return;
    }
    // The sink is copied now, so a later setFrameSink() does not reach the peers already made.
    const auto sink = m_frameSink;
    QString error;
    prepare();
    RtcWebrtcPeer *peer = RtcWebrtcPeer::createSubscriber(m_settings.speaker, [sink, uid](const QImage &image) {
        if (sink)
            sink(uid, image);
    }, m_log, &error, m_echo, m_shownVideo.contains(uid));
    if (!peer) {
        receivedFeedFailed(feedId, error);
        return;
    }
    peer->setParent(this);
    peer->setPlaybackMuted(m_mutedPeers.contains(uid));
    peer->setSpeakerKept(m_speakerChosen);
    connect(peer, &RtcWebrtcPeer::speakerNotKept, this, [this](const QByteArray &sink) {
        emit speakerNotKept(RtcDeviceList::deviceOfSoundServerName(agora::rtc::AUDIO_PLAYOUT_DEVICE, sink));
    });
    Subscription subscription;
    subscription.uid = uid;
    subscription.peer = peer;
    subscription.madeMs = m_clock.elapsed();
    // Recorded before answerOffer(), so that the failed lambda below finds the subscription under
    // its feed id.
    m_subscriptions.insert(feedId, subscription);
    connect(peer, &RtcWebrtcPeer::localDescription, this, [this, feedId, uid](const QString &answer) {
        m_janus->startSubscription(feedId, answer);
        // Pictures no view shows are not even relayed.
        if (!m_shownVideo.contains(uid))
            m_janus->setVideoSent(feedId, false);
    });
    connect(peer, &RtcWebrtcPeer::firstFrame, this, [this, uid](int width, int height) { emit firstFrame(uid, width, height); });
    // The peer is compared so that a late failure of a peer already replaced for this feed id is
    // ignored.
    connect(peer, &RtcWebrtcPeer::failed, this, [this, feedId, peer](const QString &why) {
        if (m_subscriptions.value(feedId).peer == peer)
            receivedFeedFailed(feedId, why);
    });
    m_log->write(QStringLiteral("media: receiving the feed of user %1").arg(uid));
    peer->answerOffer(sdp);
}

void RtcMediaSession::feedGone(const QString &feedId)
{
    // The retry, speaker wait and failure count of the feed are forgotten whatever the policy
    // says. Only a feed the policy knew loses its subscription. A replacement it names (another
    // feed of that uid) is subscribed at once.
    m_retryDue.remove(feedId);
    m_waitingForSpeaker.remove(feedId);
    m_failures.remove(feedId);
    RtcJanusClient::Feed replacement;
    if (!m_policy.remove(feedId, &replacement))
        return;
    dropSubscription(feedId);
    if (!replacement.id.isEmpty()) {
        m_log->write(QStringLiteral("media: the feed %1 of user %2 is received in place of the one that ended")
                         .arg(replacement.id.left(64)).arg(replacement.uid));
        m_janus->subscribe(replacement);
    }
}

void RtcMediaSession::lost(const QString &why)
{
    if (!m_active)
        return;
    // Example wait: an attempt that failed 300 ms after it began waits kRetryMs minus 300 ms, and
    // one that took kRetryMs or longer waits 0.
    const bool wasUp = m_up;
    // Attempts start kRetryMs apart: one that took that long already (a
    // server that stopped answering) is followed at once, so that a request
    // is always waiting when it answers again.
    const int wait = int(kRetryMs - qMin<qint64>(kRetryMs, m_attemptClock.elapsed()));
    m_log->write(QStringLiteral("media: lost (%1); trying again in %2 ms").arg(why).arg(wait));
    tearDown();
    m_janus->stop();
    m_up = false;
    m_retryTimer->start(wait);
    // down() is told only if our feed was being sent. unreachable() is told at most once per
    // start(), and only while no attempt has got our feed sent.
    if (wasUp)
        emit down(why);
    if (!m_everUp && !m_unreachableTold) {
        m_unreachableTold = true;
        emit unreachable(why);
    }
}

void RtcMediaSession::publisherFailed(const QString &why)
{
    // Ignored while a republish is already scheduled or an unpublish is under way, so one
    // breakdown leads to one retry.
    if (!m_active || m_publishDueMs >= 0 || m_unpublishing)
        return;
    // Before the join is whole, there is nothing of the session to keep.
    if (!m_joined) {
        lost(QStringLiteral("our feed: %1").arg(why));
        return;
    }
    if (m_publisher) {
        m_outlet->setPublisher(nullptr);
        // The dropped peer's bytes are banked so the sent totals keep counting. dropPeer() defers
        // the deletion because this may run inside that peer's own failed signal.
        m_audioSentBefore += m_publisher->audioBytesSent();
        m_videoSentBefore += m_publisher->videoBytesSent();
        dropPeer(m_publisher);
        m_publisher = nullptr;
        m_heldAnswer.clear();
    }
    // Our own feed's failures are counted under the empty id. watch() makes the new peer once
    // m_publishDueMs has passed, by unpublishing first.
    const int wait = nextRetryMs(QString());
    m_publishDueMs = m_clock.elapsed() + wait;
    m_log->write(QStringLiteral("media: our feed failed (%1); made again in %2 ms").arg(why).arg(wait));
    if (m_up) {
        m_up = false;
        emit down(QStringLiteral("our feed: %1").arg(why));
    }
}

void RtcMediaSession::receivedFeedFailed(const QString &feedId, const QString &why)
{
    const Subscription subscription = m_subscriptions.take(feedId);
    // failedAtSpeaker() is read before the peer is dropped. The feed is unsubscribed even without
    // a peer, for a failure before the offer.
    const bool speaker = subscription.peer && subscription.peer->failedAtSpeaker();
    if (subscription.peer)
        dropPeer(subscription.peer);
    m_janus->unsubscribe(feedId);
    const agora::rtc::uid_t uid = m_policy.receivedUid(feedId);
    // Nothing is scheduled after stop(), for a feed the policy no longer receives, or when a retry
    // of the feed is already due.
    if (!m_active || uid == 0 || m_retryDue.contains(feedId))
        return;
    // The failure is counted under the failed feed's id even when another feed is tried in its
    // place.
    const int wait = nextRetryMs(feedId);
    // Another feed of the uid waiting (someone else publishing under it)
    // is tried in this one's place, first one that has not failed (or has
    // carried steadily since): a feed whose publisher died without leaving
    // would otherwise hold the uid until the server lets the publisher go,
    // also after a live one stalled once and gave way to it. Not when our
    // speaker failed: the feed did nothing.
    QSet<QString> failedBefore;
    for (auto it = m_failures.cbegin(); it != m_failures.cend(); ++it)
        failedBefore.insert(it.key());
    RtcJanusClient::Feed next;
    if (!speaker && !m_waitingForSpeaker.contains(feedId) && m_policy.passOn(feedId, failedBefore, &next)) {
        // Only the replacement gets a retry entry, under its own id; the failed feed is not
        // retried.
        m_retryDue.insert(next.id, m_clock.elapsed() + wait);
        m_log->write(QStringLiteral("media: the feed of user %1 failed (%2); its feed %3 is received in its place in %4 ms")
                         .arg(uid).arg(why, next.id.left(64)).arg(wait));
        return;
    }
    // A speaker that went away (its sound server restarted, say) is looked
    // at cheaply meanwhile: the feed is made again as soon as it is back.
    if (speaker)
        m_waitingForSpeaker.insert(feedId, false);
    m_retryDue.insert(feedId, m_clock.elapsed() + wait);
    m_log->write(QStringLiteral("media: the feed of user %1 failed (%2); made again in %3 ms").arg(uid).arg(why).arg(wait));
}

int RtcMediaSession::nextRetryMs(const QString &feedId)
{
    // Keyed by feed id, the empty one being our own feed. The first failure waits kFirstRetryMs,
    // the second twice that, the third four times, and so on up to kRetryMs. The shift stops at 8
    // however many failures there are.
    const int failures = m_failures.value(feedId);
    m_failures.insert(feedId, failures + 1);
    return qMin(kRetryMs, kFirstRetryMs << qMin(failures, 8));
}

void RtcMediaSession::dropPeer(RtcWebrtcPeer *peer)
{
    // Possibly from its own signal: silenced now, gone once that is done.
    QObject::disconnect(peer, nullptr, nullptr, nullptr);
    peer->deleteLater();
}

void RtcMediaSession::watch()
{
    const qint64 now = m_clock.elapsed();
    // The republish has two steps: unpublish now, and the unpublished signal makes the new
    // publisher. m_unpublishing keeps publisherFailed() from scheduling another one in between.
    if (m_publishDueMs >= 0 && now >= m_publishDueMs) {
        // Taken off the room first: the server still counts the old one.
        m_publishDueMs = -1;
        m_unpublishing = true;
        m_janus->unpublish();
    }
    // Once our feed has been sent for kSteadyMs since its peer was made, its failures are
    // forgotten, and the next failure waits kFirstRetryMs again.
    if (m_publisher && m_up && now - m_publisherMadeMs >= kSteadyMs)
        m_failures.remove(QString());
    // A retry of a feed the policy dropped is discarded. The others are subscribed when due, or at
    // once for a feed whose awaited speaker is seen back.
    for (auto it = m_retryDue.begin(); it != m_retryDue.end();) {
        const agora::rtc::uid_t uid = m_policy.receivedUid(it.key());
        if (uid == 0) {
            m_waitingForSpeaker.remove(it.key());
            it = m_retryDue.erase(it);
        } else if (now >= it.value() || speakerIsBack(it.key())) {
            m_waitingForSpeaker.remove(it.key());
            RtcJanusClient::Feed feed;
            feed.id = it.key();
            feed.uid = uid;
            it = m_retryDue.erase(it);
            m_janus->subscribe(feed);
        } else {
            ++it;
        }
    }
    watchSubscriptions(now);
}

bool RtcMediaSession::speakerIsBack(const QString &feedId)
{
    // Each call probes the speaker by opening it. For example, an entry made false at the failure
    // becomes true at a watch where the speaker does not open, and the retry comes at the first
    // later watch where it opens.
    const auto waiting = m_waitingForSpeaker.find(feedId);
    if (waiting == m_waitingForSpeaker.end())
        return false;
    if (!speakerOpens()) {
        waiting.value() = true;
        return false;
    }
    // Back only once it was seen away: one that opens but fails later
    // keeps the back-off.
    return waiting.value();
}

bool RtcMediaSession::speakerOpens() const
{
    // An empty choice means the default speaker, which always counts as opening. The probe element
    // is set to the NULL state before the unref so that the device is let go.
    if (m_settings.speaker.isEmpty())
        return true;
    // Opened means ready: it reached its sound server (or device).
    GstElement *speaker = RtcDeviceList::openElement(agora::rtc::AUDIO_PLAYOUT_DEVICE, m_settings.speaker);
    if (!speaker)
        return false;
    gst_element_set_state(speaker, GST_STATE_NULL);
    gst_object_unref(speaker);
    return true;
}

void RtcMediaSession::watchSubscriptions(qint64 now)
{
    // Each subscription falls into one of three cases by its packet count. A changed count is
    // progress, and kSteadyMs after the first packet it clears the feed's failures. No change for
    // kStallMs after the last packet is a stall. No packet at all kFirstPacketMs after the peer
    // was made is a failure. Failures are collected first because receivedFeedFailed() removes
    // entries from m_subscriptions during the loop.
    QList<QPair<QString, QString>> stalled;
    for (auto it = m_subscriptions.begin(); it != m_subscriptions.end(); ++it) {
        Subscription &subscription = it.value();
        const quint64 packets = subscription.peer->packetsReceived();
        if (packets != subscription.packets) {
            subscription.packets = packets;
            subscription.lastPacketMs = now;
            if (subscription.firstPacketMs < 0)
                subscription.firstPacketMs = now;
            if (now - subscription.firstPacketMs >= kSteadyMs)
                m_failures.remove(it.key());
        } else if (subscription.lastPacketMs >= 0 && now - subscription.lastPacketMs >= kStallMs) {
            stalled.append(qMakePair(it.key(), QStringLiteral("interrupted: no packets for %1 ms").arg(now - subscription.lastPacketMs)));
        } else if (subscription.lastPacketMs < 0 && now - subscription.madeMs >= kFirstPacketMs) {
            stalled.append(qMakePair(it.key(), QStringLiteral("no packets came in %1 ms").arg(now - subscription.madeMs)));
        }
    }
    for (const auto &feed : stalled)
        receivedFeedFailed(feed.first, feed.second);

    // A feed made while the chosen speaker could not be opened (its sound
    // server was away) plays into nothing: made again once it opens.
    QStringList unheard;
    for (auto it = m_subscriptions.cbegin(); it != m_subscriptions.cend(); ++it) {
        if (it->peer->playsIntoNothing())
            unheard.append(it.key());
    }
    // Nothing is redone on the default speaker or while the chosen one still does not open.
    if (unheard.isEmpty() || m_settings.speaker.isEmpty() || !speakerOpens())
        return;
    for (const QString &feedId : qAsConst(unheard)) {
        // Listed as waiting for the speaker, so receivedFeedFailed() retries this feed rather than
        // passing its uid on to another feed.
        m_waitingForSpeaker.insert(feedId, true);
        receivedFeedFailed(feedId, QStringLiteral("its speaker opens again"));
    }
}

void RtcMediaSession::tearDown()
{
    // Undoes everything of a join, but leaves m_active, the tell-once flags and the mutes. Peers
    // are deleted at once here, unlike in dropPeer(), and the policy forgets every feed.
    m_watchTimer->stop();
    m_joined = false;
    m_publishDueMs = -1;
    m_unpublishing = false;
    m_retryDue.clear();
    m_waitingForSpeaker.clear();
    m_failures.clear();
    m_outlet->setPublisher(nullptr);
    if (m_publisher) {
        m_audioSentBefore += m_publisher->audioBytesSent();
        m_videoSentBefore += m_publisher->videoBytesSent();
    }
    delete m_publisher;
    m_publisher = nullptr;
    m_heldAnswer.clear();
    for (const Subscription &subscription : qAsConst(m_subscriptions))
        delete subscription.peer;
    m_subscriptions.clear();
    m_policy.clearFeeds();
}

void RtcMediaSession::setDevices(const QByteArray &microphone, const QByteArray &speaker)
{
    if (microphone != m_settings.microphone)
        m_microphoneWarned.clear();
    // A failing microphone is tried again even when unchanged. The warning is rearmed only when
    // the choice changes.
    const bool retry = m_publisher && m_publisher->microphoneFailing();
    const bool microphoneChanged = microphone != m_settings.microphone;
    const bool speakerChanged = speaker != m_settings.speaker;
    if (!microphoneChanged && !speakerChanged && !retry)
        return;
    m_settings.microphone = microphone;
    m_settings.speaker = speaker;
    if (m_publisher && (microphoneChanged || retry)) {
        QString why;
        if (m_publisher->setMicrophone(microphone, &why))
            m_log->write(QStringLiteral("media: the microphone is now %1").arg(QString::fromUtf8(microphone)));
    }
    if (speakerChanged && m_active)
        playReceivedFeedsOnSpeaker();
}

void RtcMediaSession::playReceivedFeedsOnSpeaker()
{
    // Only what we receive plays on the speaker: our own feed, and with it
    // what the class hears of us, stays as it is.
    m_log->write(QStringLiteral("media: the speaker is now %1, the received feeds play on it")
                     .arg(QString::fromUtf8(m_settings.speaker)));
    QList<RtcJanusClient::Feed> feeds;
    // The feeds are copied first, because a peer that cannot move takes its subscription out of
    // m_subscriptions.
    for (auto it = m_subscriptions.cbegin(); it != m_subscriptions.cend(); ++it)
        feeds.append({ it.key(), it->uid });
    for (const RtcJanusClient::Feed &feed : qAsConst(feeds)) {
        if (m_subscriptions.value(feed.id).peer->moveSpeaker(m_settings.speaker))
            continue;
        // A peer that cannot move is dropped and its feed subscribed afresh, and the new offer
        // makes a peer on the new speaker.
        m_janus->unsubscribe(feed.id);
        const Subscription subscription = m_subscriptions.take(feed.id);
        dropPeer(subscription.peer);
        m_janus->subscribe(feed);
    }
    // Those that waited for the old speaker to open again are tried on
    // the new one at once.
    const qint64 now = m_clock.elapsed();
    // Only waiting feeds that also have a retry pending are brought forward to now, so the next
    // watch() subscribes them.
    for (auto it = m_waitingForSpeaker.cbegin(); it != m_waitingForSpeaker.cend(); ++it) {
        if (m_retryDue.contains(it.key()))
            m_retryDue.insert(it.key(), now);
    }
}

void RtcMediaSession::keepSpeakers()
{
    for (const Subscription &subscription : qAsConst(m_subscriptions))
        subscription.peer->keepSpeakerWhereMoved();
}

void RtcMediaSession::keepSpeakersAgain()
{
    for (const Subscription &subscription : qAsConst(m_subscriptions))
        subscription.peer->keepSpeakerAgain();
}

void RtcMediaSession::setSpeakerChosen(bool chosen)
{
    // Applied to the existing peers and remembered for those subscriberOffer() makes later.
    m_speakerChosen = chosen;
    for (const Subscription &subscription : qAsConst(m_subscriptions))
        subscription.peer->setSpeakerKept(chosen);
}

void RtcMediaSession::setMicrophoneChosen(bool chosen)
{
    m_microphoneChosen = chosen;
    if (m_publisher)
        m_publisher->setMicrophoneFollowsDefault(!chosen);
}

void RtcMediaSession::followMicrophone(const QByteArray &microphone)
{
    setDevices(microphone, m_settings.speaker);
}

void RtcMediaSession::microphoneFailure(const QByteArray &microphone, const QString &why)
{
    // Each failing device is told once, until microphoneReturned or a change of choice clears
    // m_microphoneWarned. A null device is stored as a non-null empty array, which compares equal
    // to a null one, so a repeated failure of it counts as told.
    if (!m_microphoneWarned.isNull() && m_microphoneWarned == microphone)
        return;
    m_microphoneWarned = microphone.isNull() ? QByteArray("") : microphone;
    emit microphoneFailed(microphone, QStringLiteral("%1; silence is sent in its place").arg(why));
}

void RtcMediaSession::followSpeaker(const QByteArray &speaker)
{
    // Unlike setDevices(), it leaves the microphone as it is.
    if (speaker == m_settings.speaker)
        return;
    m_settings.speaker = speaker;
    if (m_active)
        playReceivedFeedsOnSpeaker();
}

void RtcMediaSession::setMicrophoneMuted(bool muted)
{
    m_microphoneMuted = muted;
    applyMicrophoneMute();
}

void RtcMediaSession::applyMicrophoneMute()
{
    // The microphone is silenced by the user's mute or while a played file replaces it.
    // startPlayout() and stopPlayout() call this again.
    if (m_publisher)
        m_publisher->setMicrophoneMuted(m_microphoneMuted || (m_playout && m_playoutReplaces));
}

void RtcMediaSession::setPeerMuted(agora::rtc::uid_t uid, bool muted)
{
    if (muted)
        m_mutedPeers.insert(uid);
    else
        m_mutedPeers.remove(uid);
    for (const Subscription &subscription : qAsConst(m_subscriptions)) {
        if (subscription.uid == uid)
            subscription.peer->setPlaybackMuted(muted);
    }
}

void RtcMediaSession::setVideoShown(agora::rtc::uid_t uid, bool shown)
{
    // A repeated call with the same value does nothing and logs nothing.
    if (shown == m_shownVideo.contains(uid))
        return;
    if (shown)
        m_shownVideo.insert(uid);
    else
        m_shownVideo.remove(uid);
    m_log->write(QStringLiteral("media: the pictures of user %1 are %2").arg(uid).arg(shown ? "shown" : "not shown, not decoded"));
    for (auto it = m_subscriptions.cbegin(); it != m_subscriptions.cend(); ++it) {
        if (it->uid != uid)
            continue;
        // Relayed again, the pictures start with the key frame the server
        // asks their sender for then: the view shows them at once.
        it->peer->setVideoShown(shown);
        m_janus->setVideoSent(it.key(), shown);
    }
}

qint64 RtcMediaSession::takeLongestSoundGapMs(agora::rtc::uid_t uid)
{
    // -1 when the uid has no subscription; otherwise the longest gap reported by any of its peers.
    qint64 longest = -1;
    for (const Subscription &subscription : qAsConst(m_subscriptions)) {
        if (subscription.uid == uid)
            longest = qMax(longest, subscription.peer->takeLongestSoundGapMs());
    }
    return longest;
}

bool RtcMediaSession::holdAnswersForTests(bool hold)
{
    m_answersHeld = hold;
    // std::exchange empties m_heldAnswer before the answer is replayed. The result is true only
    // while an answer is still held and the publisher holds its sending back.
    if (!hold && !m_heldAnswer.isEmpty())
        publisherAnswer(std::exchange(m_heldAnswer, QString()));
    return !m_heldAnswer.isEmpty() && m_publisher && m_publisher->sendingHeldForTests();
}

quint64 RtcMediaSession::framesDecoded(agora::rtc::uid_t uid) const
{
    quint64 frames = 0;
    // Sums over every subscription of the uid, since one uid can have several feeds.
    for (const Subscription &subscription : m_subscriptions) {
        if (subscription.uid == uid)
            frames += subscription.peer->framesDecoded();
    }
    return frames;
}

bool RtcMediaSession::startPlayout(const QString &filePath, bool loopback, bool replace, int cycle, int generation,
                                   const QByteArray &speaker, QString *why)
{
    stopPlayout();
    const std::shared_ptr<RtcMediaOutlet> outlet = m_outlet;
    // The samples go to the outlet through a copy of its shared pointer, so the callback does not
    // reach into this session.
    auto *playout = new RtcFilePlayout(filePath, loopback, cycle, speaker,
                                       [outlet](const QByteArray &samples) { outlet->pushPlayout(samples); }, this);
    if (!playout->start(why)) {
        delete playout;
        emit playoutFailed(filePath, generation, *why);
        return false;
    }
    m_playout = playout;
    // A loopback playout never replaces the microphone.
    m_playoutReplaces = replace && !loopback;
    connect(playout, &RtcFilePlayout::finished, this, [this, playout] {
        // Only the current playout may stop itself; a finished or failed one already replaced is
        // ignored.
        if (m_playout == playout)
            stopPlayout();
    });
    connect(playout, &RtcFilePlayout::failed, this, [this, playout, filePath, generation](const QString &failure) {
        m_log->write(QStringLiteral("media: the played file failed: %1").arg(failure));
        if (m_playout != playout)
            return;
        stopPlayout();
        emit playoutFailed(filePath, generation, failure);
    });
    applyMicrophoneMute();
    return true;
}

void RtcMediaSession::pausePlayout(bool paused)
{
    if (m_playout)
        m_playout->setPaused(paused);
}

void RtcMediaSession::stopPlayout()
{
    if (!m_playout)
        return;
    RtcFilePlayout *playout = m_playout;
    m_playout = nullptr;
    m_playoutReplaces = false;
    // Possibly from its own signal: it goes once that is done.
    playout->disconnect(this);
    // Paused at once, because its deletion waits for the event loop.
    playout->setPaused(true);
    playout->deleteLater();
    applyMicrophoneMute();
}

quint64 RtcMediaSession::audioBytesSent() const
{
    // The bytes of earlier publishers since start(), plus those of the current one.
    return m_audioSentBefore + (m_publisher ? m_publisher->audioBytesSent() : 0);
}

quint64 RtcMediaSession::videoBytesSent() const
{
    return m_videoSentBefore + (m_publisher ? m_publisher->videoBytesSent() : 0);
}

int RtcMediaSession::localLevel() const
{
    return m_publisher ? m_publisher->level() : 0;
}

QHash<agora::rtc::uid_t, int> RtcMediaSession::remoteLevels() const
{
    QHash<agora::rtc::uid_t, int> levels;
    // Several feeds of one uid report the loudest of them.
    for (const Subscription &subscription : m_subscriptions)
        levels.insert(subscription.uid, qMax(levels.value(subscription.uid), subscription.peer->level()));
    return levels;
}
