#include "rtcchannel.h"

#include "rtcenginelog.h"
#include "rtclatestframes.h"
#include "rtcmediasession.h"
#include "rtcmemberchain.h"
#include "rtcmicrophonemeter.h"
#include "rtcrelayclient.h"
#include "rtcsoundplayer.h"
#include "rtcstreampacket.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const int kKeepAliveSeconds = 10;
const int kRetryIntervalMs = 2000;
const int kStatsIntervalMs = 2000;
const int kDefaultConnectionLostMs = 10000;
// An error code beside the engine's own (ERROR_CODE_TYPE): the media
// server cannot be used (reached, or joined); the engine keeps trying.
const int kErrorMediaServerUnreachable = 12;
const int kDisconnectTimeoutMs = 1000;
const int kLeaveConfirmMs = 2000;
const int kQualityGood = 1;
const int kQualityDown = 6;
// Sessions that may claim one uid at once, and uids off the roster
// remembered: others publish what they like on the member topics.
const int kMaxClaimsPerMember = 4;
const int kMaxMembers = 256;
const int kMaxEndedChains = kMaxMembers * kMaxClaimsPerMember;
const int kMaxMemberRecordBytes = 1024;
// Another session's record under our uid is answered with ours at most so often.
const int kReannounceIntervalMs = 2000;
// Ends of our earlier chains still to be shown after the relay is back.
const int kMaxOwedEnds = 4;

// Hands the relay's news from the library's threads to the channel's
// thread, marked with the join it belongs to.
class RelayBridge : public RtcRelayListener
{
public:
    RelayBridge(RtcChannel *channel, int generation) : m_channel(channel), m_generation(generation) {}

    void relayConnected(bool) override
    {
        post([](RtcChannel *c, int g) { c->relayConnected(g); });
    }
    void relayConnectFailed(const QString &cause) override
    {
        post([cause](RtcChannel *c, int g) { c->relayConnectFailed(g, cause); });
    }
    void relayConnectionLost(const QString &cause) override
    {
        post([cause](RtcChannel *c, int g) { c->relayConnectionLost(g, cause); });
    }
    void relaySubscribed(bool ok) override
    {
        post([ok](RtcChannel *c, int g) { c->relaySubscribed(g, ok); });
    }
    void relayMessage(const QByteArray &topic, const QByteArray &payload) override
    {
        post([topic, payload](RtcChannel *c, int g) { c->relayMessage(g, topic, payload); });
    }

private:
    template<typename F>
    void post(F f)
    {
        QPointer<RtcChannel> channel = m_channel;
        const int generation = m_generation;
        QMetaObject::invokeMethod(m_channel, [channel, generation, f] {
            if (channel && !channel->isAbandoned())
                f(channel.data(), generation);
        }, Qt::QueuedConnection);
    }

    RtcChannel *m_channel;
    int m_generation;
};

} // namespace

void RtcChannel::abandon()
{
    m_abandoned = true;
}

bool RtcChannel::isAbandoned() const
{
    return m_abandoned;
}

RtcChannel::RtcChannel(RtcEngineLog *log, std::atomic<quint64> *txBytes, std::shared_ptr<RtcMediaOutlet> outlet,
                       QObject *parent)
    : QObject(parent)
    , m_log(log)
    , m_txBytes(txBytes)
    , m_retryTimer(new QTimer(this))
    , m_volumeTimer(new QTimer(this))
    , m_statsTimer(new QTimer(this))
    , m_lostTimer(new QTimer(this))
    , m_recordingTestTimer(new QTimer(this))
    , m_microphone(new RtcMicrophoneMeter(this))
    , m_soundPlayer(new RtcSoundPlayer(this))
    , m_media(new RtcMediaSession(log, std::move(outlet), this))
{
    connect(m_media, &RtcMediaSession::up, this, &RtcChannel::mediaUp);
    connect(m_media, &RtcMediaSession::down, this, &RtcChannel::mediaDown);
    connect(m_media, &RtcMediaSession::unreachable, this, [this](const QString &why) {
        if (m_state == Idle)
            return;
        const QString text = QStringLiteral("cannot reach the media server: %1").arg(why);
        m_log->write(text);
        if (m_handler) {
            const QByteArray message = text.toUtf8();
            m_handler->onError(kErrorMediaServerUnreachable, message.constData());
        }
    });
    // As a channel key that ran out: the program asks its service for the
    // keys again, and the service makes the room again meanwhile.
    connect(m_media, &RtcMediaSession::roomGone, this, [this] {
        if (m_state == Idle)
            return;
        m_log->write(QStringLiteral("the media room is gone: the channel key is asked for again"));
        if (m_handler)
            m_handler->onRequestChannelKey();
    });
    connect(m_media, &RtcMediaSession::firstFrame, this, &RtcChannel::firstFrame);
    connect(m_media, &RtcMediaSession::microphoneFailed, this, &RtcChannel::microphoneFailed);
    connect(m_media, &RtcMediaSession::playoutFailed, this, [this](const QString &filePath, int generation, const QString &why) {
        if (!m_handler)
            return;
        const QByteArray message = (filePath + QStringLiteral(": ") + why).toUtf8();
        m_handler->onWarning(agora::rtc::WARN_AUDIO_MIXING_OPEN_ERROR, message.constData());
        const QByteArray path = filePath.toUtf8();
        const QByteArray reason = why.toUtf8();
        m_handler->onAudioMixingFailed(path.constData(), generation, reason.constData());
    });
    connect(m_recordingTestTimer, &QTimer::timeout, this, &RtcChannel::reportRecordingLevel);
    m_retryTimer->setSingleShot(true);
    m_retryTimer->setInterval(kRetryIntervalMs);
    connect(m_retryTimer, &QTimer::timeout, this, &RtcChannel::startConnect);
    m_volumeTimer->setInterval(0);
    connect(m_volumeTimer, &QTimer::timeout, this, &RtcChannel::reportVolumes);
    m_statsTimer->setInterval(kStatsIntervalMs);
    connect(m_statsTimer, &QTimer::timeout, this, &RtcChannel::reportStats);
    m_lostTimer->setSingleShot(true);
    m_lostTimer->setInterval(kDefaultConnectionLostMs);
    connect(m_lostTimer, &QTimer::timeout, this, [this] {
        if (m_state != Interrupted)
            return;
        m_log->write(QStringLiteral("connection lost"));
        if (m_handler)
            m_handler->onConnectionLost();
    });
}

RtcChannel::~RtcChannel()
{
    shutdown();
    // Its pipelines end before the channel they report to.
    delete m_media;
}

void RtcChannel::setHandler(agora::rtc::IRtcEngineEventHandler *handler)
{
    m_handler = handler;
}

void RtcChannel::setVolumeIndicationInterval(int ms)
{
    m_volumeTimer->setInterval(qMax(0, ms));
    if (ms <= 0)
        m_volumeTimer->stop();
    else if (m_state == Joined || m_state == Interrupted)
        m_volumeTimer->start();
}

void RtcChannel::setConnectionLostTimeout(int ms)
{
    m_lostTimer->setInterval(qMax(1, ms));
}

void RtcChannel::setFrameSink(const std::function<void(agora::rtc::uid_t, const QImage &)> &sink)
{
    m_media->setFrameSink(sink);
}

void RtcChannel::setRecordingTestInterval(int ms, const QByteArray &microphoneId)
{
    if (ms <= 0) {
        m_recordingTestTimer->stop();
        m_microphone->stop();
        return;
    }
    m_recordingTestFailed = false;
    QString why;
    if (!m_microphone->start(microphoneId, &why))
        microphoneFailed(microphoneId, why);
    m_recordingTestTimer->setInterval(ms);
    m_recordingTestTimer->start();
}

void RtcChannel::reportRecordingLevel()
{
    if (!m_handler)
        return;
    QString why;
    const int heard = m_microphone->takeLevel(&why);
    // Nothing heard is level 0: a level is never made up.
    const unsigned int level = heard >= 0 ? unsigned(heard) : 0;
    if (heard < 0 && !why.isEmpty() && !m_recordingTestFailed) {
        m_recordingTestFailed = true;
        microphoneFailed(m_microphone->deviceId(), why);
    }
    const agora::rtc::AudioVolumeInfo speaker { 0, level };
    m_handler->onAudioVolumeIndication(&speaker, 1, int(level));
    // Whose level it is: one still on its way when another microphone is
    // chosen is not the new one's.
    m_handler->onLocalMicrophoneLevel(m_microphone->deviceId().constData(), int(level));
}

void RtcChannel::microphoneFailed(const QByteArray &microphoneId, const QString &why)
{
    m_recordingTestFailed = true;
    m_log->write(QStringLiteral("the microphone failed: %1").arg(why));
    if (m_handler) {
        const QByteArray text = why.toUtf8();
        m_handler->onWarning(agora::rtc::WARN_MICROPHONE_FAILED, text.constData());
        // Whose failure it is: one still on its way when another
        // microphone is chosen is not the new one's.
        m_handler->onLocalMicrophoneFailed(microphoneId.constData(), text.constData());
    }
}

void RtcChannel::join(const RtcJoinRequest &request)
{
    endSession();
    m_request = request;
    ++m_generation;
    m_state = Connecting;
    m_errorReported = false;
    m_since.start();
    m_rxBytes = 0;
    m_lastTx = m_txBytes->load();
    m_lastRx = 0;
    m_lastAudioTx = 0;
    m_lastVideoTx = 0;
    m_lastStatsMs = 0;
    m_bridge.reset(new RelayBridge(this, m_generation));
    m_request.relay->setListener(m_bridge.get());
    m_log->write(QStringLiteral("join channel %1 as %2").arg(QString::fromUtf8(m_request.channel)).arg(m_request.uid));
    startConnect();
    if (m_request.mediaServer.isValid()) {
        RtcMediaSession::Settings settings;
        settings.server = m_request.mediaServer;
        settings.room = QString::fromUtf8(m_request.channel);
        settings.pin = m_request.roomPin;
        settings.uid = m_request.uid;
        settings.microphone = m_request.microphone;
        settings.speaker = m_request.speaker;
        settings.toneHz = m_request.toneHz;
        settings.echoCancelling = m_request.echoCancelling;
        settings.videoSize = m_request.videoSize;
        settings.framesPerSecond = m_request.framesPerSecond;
        settings.videoKbps = m_request.videoKbps;
        m_media->start(settings);
    } else {
        m_log->write(QStringLiteral("no media server is set: no sound or pictures are carried"));
    }
}

void RtcChannel::startConnect()
{
    if (!m_request.relay || !(m_state == Connecting || (m_state == Interrupted && m_relayDown)))
        return;
    if (!m_request.relay->connect(m_request.topicPrefix + "member/" + QByteArray::number(m_request.uid),
                                  memberPayload("dropped"), kKeepAliveSeconds))
        relayConnectFailed(m_generation, QStringLiteral("the connection could not be started"));
}

void RtcChannel::leave()
{
    if (m_state == Idle)
        return;
    const agora::rtc::RtcStats stats = currentStats();
    const QByteArray channel = m_request.channel;
    endSession();
    m_log->write(QStringLiteral("left channel %1").arg(QString::fromUtf8(channel)));
    if (m_handler)
        m_handler->onLeaveChannel(stats);
}

void RtcChannel::shutdown()
{
    m_handler = nullptr;
    endSession();
}

void RtcChannel::endSession()
{
    m_retryTimer->stop();
    m_volumeTimer->stop();
    m_statsTimer->stop();
    m_lostTimer->stop();
    if (m_request.relay) {
        // The others learn of the leave from our emptied entry; when the
        // relay does not confirm it in time, the connection is dropped
        // instead, so that the relay tells them through the will.
        const bool told = m_state == Joined
            && m_request.relay->publishAndWait(m_request.topicPrefix + "member/" + QByteArray::number(m_request.uid),
                                               memberPayload("left"), true, kLeaveConfirmMs);
        // Either way the bridge is silenced before anything is freed.
        if (told || m_state != Joined)
            m_request.relay->disconnect(kDisconnectTimeoutMs);
        else
            m_request.relay->abandon();
    }
    m_bridge.reset();
    m_media->stop();
    ++m_generation;
    m_request = RtcJoinRequest();
    m_state = Idle;
    m_relayDown = false;
    m_mediaDown = false;
    m_members.clear();
    m_relearning = false;
    m_owedEnds.clear();
    m_endedChains.clear();
    m_videoMutedMembers.clear();
    m_chain = RtcMemberChain();
    m_announced.clear();
    m_lastSequence.clear();
    m_early.clear();
    m_videoSeen.clear();
}

void RtcChannel::relayConnected(int generation)
{
    if (generation != m_generation || (m_state != Connecting && m_state != Interrupted))
        return;
    m_retryTimer->stop();
    // The roster's member topics first: the relay hands a newcomer only so
    // many retained records at once and drops the rest, so records kept
    // under made-up uids must not come before the class's own. (A record
    // that comes twice is taken once.)
    QList<agora::rtc::uid_t> roster = m_roster.values();
    std::sort(roster.begin(), roster.end());
    QList<QByteArray> topics;
    for (const agora::rtc::uid_t uid : qAsConst(roster)) {
        if (uid != m_request.uid)
            topics.append(m_request.topicPrefix + "member/" + QByteArray::number(uid));
    }
    topics << m_request.topicPrefix + "member/+" << m_request.topicPrefix + "stream/+";
    if (!m_request.relay->subscribe(topics))
        relaySubscribed(generation, false);
}

void RtcChannel::relayConnectFailed(int generation, const QString &cause)
{
    if (generation != m_generation)
        return;
    const QString text = QStringLiteral("cannot reach the relay: %1").arg(cause);
    if (m_state == Interrupted && m_relayDown) {
        m_log->write(text);
        m_retryTimer->start();
        return;
    }
    if (m_state != Connecting)
        return;
    m_log->write(text);
    // Said once per join; the attempts go on until the join is left.
    if (!m_errorReported && m_handler) {
        m_errorReported = true;
        const QByteArray message = text.toUtf8();
        m_handler->onError(agora::rtc::ERR_RELAY_UNREACHABLE, message.constData());
    }
    m_retryTimer->start();
}

void RtcChannel::relayConnectionLost(int generation, const QString &cause)
{
    if (generation != m_generation || (m_state != Joined && m_state != Interrupted))
        return;
    m_relayDown = true;
    interrupt(cause);
    // The relay may have handed on the will of the lost connection, and
    // with it our chain's end: anybody could show that end again. The next
    // connection starts a chain of its own, whose will only it shows. A
    // relay that died hands on no will, and a record of the old chain may
    // still leave once we are back (published as the connection went): the
    // next connection shows the old chain's end itself before its own record.
    if (!m_announced.isEmpty()) {
        if (m_owedEnds.size() >= kMaxOwedEnds)
            m_owedEnds.removeFirst();
        m_owedEnds.append(memberPayload("dropped"));
    }
    m_chain = RtcMemberChain();
    // What the others did meanwhile may never reach us (a relay that died
    // hands on no will, and keeps no record over its restart): the members
    // are learnt again from what the relay holds once we are back.
    m_relearning = true;
    for (auto &claims : m_members) {
        for (MemberClaim &claim : claims)
            claim.stale = true;
    }
    m_retryTimer->stop();
    startConnect();
}

void RtcChannel::interrupt(const QString &why)
{
    if (m_state != Joined)
        return;
    m_log->write(QStringLiteral("connection interrupted: %1").arg(why));
    m_state = Interrupted;
    if (m_handler)
        m_handler->onConnectionInterrupted();
    m_lostTimer->start();
}

void RtcChannel::resumeIfWhole()
{
    if (m_state != Interrupted || m_relayDown || m_mediaDown)
        return;
    m_state = Joined;
    m_lostTimer->stop();
    const QByteArray channel = m_request.channel;
    m_log->write(QStringLiteral("rejoined channel %1").arg(QString::fromUtf8(channel)));
    if (m_handler)
        m_handler->onRejoinChannelSuccess(channel.constData(), m_request.uid, elapsed());
}

void RtcChannel::mediaUp()
{
    if (!m_mediaDown)
        return;
    m_mediaDown = false;
    resumeIfWhole();
}

void RtcChannel::mediaDown(const QString &why)
{
    if (m_state != Joined && m_state != Interrupted)
        return;
    m_mediaDown = true;
    interrupt(QStringLiteral("the media server: %1").arg(why));
}

void RtcChannel::firstFrame(agora::rtc::uid_t uid, int width, int height)
{
    if (m_state == Idle || m_videoSeen.contains(uid))
        return;
    m_videoSeen.insert(uid);
    if (m_handler)
        m_handler->onFirstRemoteVideoDecoded(uid, width, height, elapsed());
}

void RtcChannel::relaySubscribed(int generation, bool ok)
{
    if (generation != m_generation)
        return;
    if (!ok) {
        m_log->write(QStringLiteral("the relay refused the channel's topics"));
        if (m_handler)
            m_handler->onError(agora::rtc::ERR_FAILED, "the relay refused the channel's topics");
        return;
    }
    const QByteArray memberTopic = m_request.topicPrefix + "member/" + QByteArray::number(m_request.uid);
    for (const QByteArray &end : qAsConst(m_owedEnds))
        m_request.relay->publish(memberTopic, end, true);
    m_owedEnds.clear();
    announce();
    const QByteArray channel = m_request.channel;
    if (m_state == Connecting) {
        m_state = Joined;
        m_log->write(QStringLiteral("joined channel %1").arg(QString::fromUtf8(channel)));
        if (m_handler)
            m_handler->onJoinChannelSuccess(channel.constData(), m_request.uid, elapsed());
        m_statsTimer->start();
        if (m_volumeTimer->interval() > 0)
            m_volumeTimer->start();
        // The roster's members first (each sender's messages stay in
        // order): many others kept retained must not hold up the class.
        const auto early = m_early.take();
        for (const auto &message : early)
            handleMessage(message.first, message.second);
    } else if (m_state == Interrupted) {
        m_relayDown = false;
        resumeIfWhole();
    }
}

void RtcChannel::setVideoMuted(bool muted)
{
    m_videoMuted = muted;
    updateVideoOff();
}

void RtcChannel::setCameraDark(bool dark)
{
    if (dark != m_cameraDark)
        m_log->write(dark ? QStringLiteral("no camera pictures: the others see our camera off")
                          : QStringLiteral("camera pictures again"));
    m_cameraDark = dark;
    updateVideoOff();
}

void RtcChannel::updateVideoOff()
{
    const bool off = m_videoMuted || m_cameraDark;
    if (off == m_videoOff)
        return;
    m_videoOff = off;
    // The others read it from our member entry, as late joiners do; a
    // change shows the next link, so nobody else can make one.
    if (!m_chain.advance())
        m_log->write(QStringLiteral("the member proof is used up: the others keep the last camera state"));
    if (m_state == Joined)
        announce();
}

void RtcChannel::announce()
{
    m_announced = memberPayload("joined");
    m_request.relay->publish(m_request.topicPrefix + "member/" + QByteArray::number(m_request.uid), m_announced, true);
}

void RtcChannel::relayMessage(int generation, const QByteArray &topic, const QByteArray &payload)
{
    if (generation != m_generation || m_state == Idle)
        return;
    // Members and messages that are there already come before the join
    // is complete; they are told after it.
    if (m_state == Connecting) {
        QByteArray kind;
        agora::rtc::uid_t uid = 0;
        if (!parseTopic(topic, &kind, &uid))
            return;
        const bool kept = m_early.add(kind == "member" ? RtcEarlyMessages::MemberRecord : RtcEarlyMessages::StreamPacket,
                                      uid, m_roster.contains(uid), topic, payload);
        if (!kept && m_early.dropped() == 1)
            m_log->write(QStringLiteral("too many messages before the join completed: later ones are dropped"));
        return;
    }
    handleMessage(topic, payload);
}

bool RtcChannel::parseTopic(const QByteArray &topic, QByteArray *kind, agora::rtc::uid_t *uid) const
{
    if (!topic.startsWith(m_request.topicPrefix))
        return false;
    const QList<QByteArray> parts = topic.mid(m_request.topicPrefix.size()).split('/');
    if (parts.size() != 2 || (parts.at(0) != "member" && parts.at(0) != "stream"))
        return false;
    bool ok = false;
    *uid = parts.at(1).toUInt(&ok);
    *kind = parts.at(0);
    return ok && *uid != 0;
}

void RtcChannel::receiveForTests(const QByteArray &topic, const QByteArray &payload)
{
    handleMessage(m_request.topicPrefix + topic, payload);
}

void RtcChannel::handleMessage(const QByteArray &topic, const QByteArray &payload)
{
    QByteArray kind;
    agora::rtc::uid_t uid = 0;
    if (!parseTopic(topic, &kind, &uid))
        return;
    if (kind == "member")
        handleMember(uid, payload);
    else
        handleStream(uid, payload);
}

void RtcChannel::handleMember(agora::rtc::uid_t uid, const QByteArray &payload)
{
    if (uid == m_request.uid)
        return handleOwnRecord(payload);
    // An emptied record only clears what the relay keeps.
    if (payload.isEmpty())
        return;
    if (payload.size() > kMaxMemberRecordBytes)
        return dropRecord(uid, "too long");
    const QJsonObject member = QJsonDocument::fromJson(payload).object();
    const QString state = member.value(QStringLiteral("state")).toString();
    const QByteArray session = member.value(QStringLiteral("session")).toString().toLatin1();
    if (session.isEmpty() || session.size() > 32)
        return dropRecord(uid, "no session");
    auto claims = m_members.find(uid);
    const bool claimed = claims != m_members.end() && claims->contains(session);

    if (state == QLatin1String("joined")) {
        const QByteArray link = member.value(QStringLiteral("key")).toString().toLatin1();
        const int step = member.value(QStringLiteral("step")).toInt(-1);
        const bool videoMuted = member.value(QStringLiteral("videoMuted")).toBool(false);
        if (!RtcMemberChain::isLink(link) || step < 0 || step >= RtcMemberChain::kLength)
            return dropRecord(uid, "no proof");
        if (claimed) {
            MemberClaim &claim = (*claims)[session];
            const bool same = step == claim.step && link == claim.link && videoMuted == claim.videoMuted;
            // A session seen only before our relay connection was lost may
            // have started the chain of a new connection meanwhile: the
            // relay's record now is its start, as for a newcomer.
            if (!same && !RtcMemberChain::follows(claim.link, claim.step, link, step)) {
                if (!claim.stale)
                    return dropRecord(uid, "a change its session did not prove");
                if (isEndedChain(uid, session, link, step))
                    return dropRecord(uid, "a record of a chain that has ended");
            }
            claim.stale = false;
            if (same)
                return; // the same record again
            claim.step = step;
            claim.link = link;
            claim.videoMuted = videoMuted;
        } else {
            if (isEndedChain(uid, session, link, step))
                return dropRecord(uid, "a record of a chain that has ended");
            // Sessions of the uid seen only before our relay connection was
            // lost give way to the one the relay holds now.
            const bool present = claims != m_members.end() && !claims->isEmpty();
            if (present)
                dropStaleClaims(&*claims);
            // The roster's members are always held; the bound keeps the
            // others' records from filling memory.
            if (claims == m_members.end() && !m_roster.contains(uid) && outsiderCount() >= kMaxMembers)
                return dropRecord(uid, "too many members");
            if (claims != m_members.end() && claims->size() >= kMaxClaimsPerMember)
                return dropRecord(uid, "too many sessions");
            const bool first = !present;
            m_members[uid].insert(session, MemberClaim{ step, link, videoMuted, ++m_claimOrder });
            if (first) {
                m_log->write(QStringLiteral("user %1 joined").arg(uid));
                if (m_handler)
                    m_handler->onUserJoined(uid, elapsed());
            }
        }
        tellVideoMuted(uid);
    } else if (state == QLatin1String("dropped") || state == QLatin1String("left")) {
        if (!claimed)
            return;
        // The end shows the secret of the session's chain.
        const MemberClaim &claim = claims->value(session);
        const QByteArray proof = member.value(QStringLiteral("proof")).toString().toLatin1();
        if (!RtcMemberChain::follows(claim.link, claim.step, proof, RtcMemberChain::kLength))
            return dropRecord(uid, "an end its session did not prove");
        claims->remove(session);
        rememberEndedChain(uid, session, proof);
        if (!claims->isEmpty())
            return tellVideoMuted(uid);
        m_members.erase(claims);
        m_videoMutedMembers.remove(uid);
        const bool left = state == QLatin1String("left");
        m_log->write(QStringLiteral("user %1 %2").arg(uid).arg(left ? "left" : "dropped"));
        if (m_handler)
            m_handler->onUserOffline(uid, left ? agora::rtc::USER_OFFLINE_QUIT : agora::rtc::USER_OFFLINE_DROPPED);
    }
}

void RtcChannel::handleOwnRecord(const QByteArray &payload)
{
    if (m_state != Joined && m_state != Interrupted)
        return;
    if (payload == m_announced) {
        // Ours comes back after everything the relay held when we
        // subscribed again.
        if (m_relearning && !m_relayDown)
            endRelearning();
        return;
    }
    if (payload.size() > kMaxMemberRecordBytes)
        return announce();
    const QJsonObject member = QJsonDocument::fromJson(payload).object();
    const QString state = member.value(QStringLiteral("state")).toString();
    // The will of this very connection, handed on as the relay goes: the
    // connection is ending, and the next one shows a record of its own. (A
    // record of this chain published now would reach the relay only once
    // we are back, after the chain's end.)
    if (state != QLatin1String("joined")
        && member.value(QStringLiteral("proof")).toString().toLatin1() == m_chain.secret())
        return;
    // Whatever replaced our entry, later joiners must still see us; another
    // session under our uid is answered only so often. (A will of an
    // earlier connection ended that connection's chain; ours is a new one.)
    if (state == QLatin1String("joined")) {
        if (m_reannounced.isValid() && m_reannounced.elapsed() < kReannounceIntervalMs)
            return;
        m_reannounced.start();
    }
    announce();
}

void RtcChannel::setRoster(const QSet<agora::rtc::uid_t> &uids)
{
    m_roster = uids;
}

int RtcChannel::outsiderCount() const
{
    int outsiders = 0;
    for (auto it = m_members.cbegin(); it != m_members.cend(); ++it)
        outsiders += m_roster.contains(it.key()) ? 0 : 1;
    return outsiders;
}

void RtcChannel::rememberEndedChain(agora::rtc::uid_t uid, const QByteArray &session, const QByteArray &proof)
{
    if (m_endedChains.size() >= kMaxEndedChains) {
        // An outsider's end is forgotten first: forgetting a roster
        // member's would let its old records be shown again.
        auto victim = m_endedChains.begin();
        for (auto it = m_endedChains.begin(); it != m_endedChains.end(); ++it) {
            if (!m_roster.contains(it.key().left(it.key().indexOf('/')).toUInt())) {
                victim = it;
                break;
            }
        }
        m_endedChains.erase(victim);
    }
    m_endedChains.insert(QByteArray::number(uid) + '/' + session, proof);
}

bool RtcChannel::isEndedChain(agora::rtc::uid_t uid, const QByteArray &session, const QByteArray &link, int step) const
{
    const QByteArray ended = m_endedChains.value(QByteArray::number(uid) + '/' + session);
    return !ended.isEmpty() && RtcMemberChain::follows(link, step, ended, RtcMemberChain::kLength);
}

void RtcChannel::endRelearning()
{
    m_relearning = false;
    const QList<agora::rtc::uid_t> uids = m_members.keys();
    for (const agora::rtc::uid_t uid : uids) {
        auto claims = m_members.find(uid);
        dropStaleClaims(&*claims);
        if (!claims->isEmpty()) {
            tellVideoMuted(uid);
            continue;
        }
        // Its end never reached us: it went while we were away.
        m_members.erase(claims);
        m_videoMutedMembers.remove(uid);
        m_log->write(QStringLiteral("user %1 dropped while the relay was away").arg(uid));
        if (m_handler)
            m_handler->onUserOffline(uid, agora::rtc::USER_OFFLINE_DROPPED);
    }
}

void RtcChannel::dropStaleClaims(QHash<QByteArray, MemberClaim> *claims)
{
    for (auto it = claims->begin(); it != claims->end();) {
        if (it->stale)
            it = claims->erase(it);
        else
            ++it;
    }
}

void RtcChannel::dropRecord(agora::rtc::uid_t uid, const char *why)
{
    m_log->write(QStringLiteral("member record of user %1 dropped: %2").arg(uid).arg(QLatin1String(why)));
}

void RtcChannel::tellVideoMuted(agora::rtc::uid_t uid)
{
    // The oldest session of a uid speaks for it: a newcomer under a uid
    // that is there already changes nothing.
    const auto claims = m_members.constFind(uid);
    if (claims == m_members.cend() || claims->isEmpty())
        return;
    const MemberClaim *oldest = nullptr;
    for (const MemberClaim &claim : *claims) {
        if (!oldest || claim.order < oldest->order)
            oldest = &claim;
    }
    const bool videoMuted = oldest->videoMuted;
    // Told on a change, and on the join of one whose camera is muted.
    if (videoMuted == m_videoMutedMembers.contains(uid))
        return;
    if (videoMuted)
        m_videoMutedMembers.insert(uid);
    else
        m_videoMutedMembers.remove(uid);
    m_log->write(QStringLiteral("user %1 %2 the camera").arg(uid).arg(videoMuted ? "muted" : "unmuted"));
    if (m_handler)
        m_handler->onUserMuteVideo(uid, videoMuted);
}

void RtcChannel::handleStream(agora::rtc::uid_t uid, const QByteArray &payload)
{
    if (uid == m_request.uid)
        return;
    RtcStreamPacket packet;
    if (!RtcStreamPacket::decode(payload, &packet))
        return;
    const QByteArray key = QByteArray::number(uid) + '/' + QByteArray::number(packet.session) + '/'
        + QByteArray::number(packet.streamId);
    const quint64 last = m_lastSequence.value(key, 0);
    // The relay repeats what it is not sure it delivered: once is enough.
    if (packet.sequence <= last)
        return;
    m_lastSequence.insert(key, packet.sequence);
    m_rxBytes += quint64(payload.size());
    if (last != 0 && packet.sequence > last + 1 && m_handler) {
        const int missed = int(qMin<quint64>(packet.sequence - last - 1, INT_MAX));
        m_handler->onStreamMessageError(uid, packet.streamId, agora::rtc::ERR_STREAM_MESSAGE_MISSED, missed, 0);
    }
    if (m_handler)
        m_handler->onStreamMessage(uid, packet.streamId, packet.data.constData(), size_t(packet.data.size()));
}

void RtcChannel::reportVolumes()
{
    if (!m_handler)
        return;
    // The levels measured on our feed and on each received one; a member
    // whose feed is not received (yet) is silent.
    const QHash<agora::rtc::uid_t, int> heard = m_media->remoteLevels();
    std::vector<agora::rtc::AudioVolumeInfo> speakers;
    const int own = m_media->localLevel();
    speakers.push_back({ 0, unsigned(own) });
    int total = own;
    for (auto it = m_members.cbegin(); it != m_members.cend(); ++it) {
        const int level = heard.value(it.key());
        speakers.push_back({ it.key(), unsigned(level) });
        total = qMax(total, level);
    }
    m_handler->onAudioVolumeIndication(speakers.data(), unsigned(speakers.size()), total);
}

void RtcChannel::reportStats()
{
    const agora::rtc::RtcStats stats = currentStats();
    m_lastTx = m_txBytes->load();
    m_lastRx = m_rxBytes;
    m_lastAudioTx = m_media->audioBytesSent();
    m_lastVideoTx = m_media->videoBytesSent();
    m_lastStatsMs = m_since.elapsed();
    if (!m_handler)
        return;
    m_handler->onRtcStats(stats);
    const int quality = m_state == Joined ? kQualityGood : kQualityDown;
    m_handler->onNetworkQuality(0, quality, quality);
}

agora::rtc::RtcStats RtcChannel::currentStats() const
{
    agora::rtc::RtcStats stats;
    const qint64 now = m_since.isValid() ? m_since.elapsed() : 0;
    const quint64 audio = m_media->audioBytesSent();
    const quint64 video = m_media->videoBytesSent();
    const quint64 tx = m_txBytes->load() + audio + video;
    stats.duration = unsigned(now / 1000);
    stats.txBytes = unsigned(tx);
    stats.rxBytes = unsigned(m_rxBytes);
    const qint64 periodMs = qMax<qint64>(1, now - m_lastStatsMs);
    const auto kbps = [periodMs](quint64 bytes) {
        return static_cast<unsigned short>(qMin<quint64>(65535, bytes * 8 / quint64(periodMs)));
    };
    stats.txKBitRate = kbps(tx - m_lastTx - m_lastAudioTx - m_lastVideoTx);
    stats.txAudioKBitRate = kbps(audio - m_lastAudioTx);
    stats.txVideoKBitRate = kbps(video - m_lastVideoTx);
    stats.rxKBitRate = static_cast<unsigned short>(qMin<quint64>(65535, (m_rxBytes - m_lastRx) * 8 / quint64(periodMs)));
    stats.users = unsigned(m_members.size() + 1);
    return stats;
}

QByteArray RtcChannel::memberPayload(const char *state) const
{
    QJsonObject member;
    member.insert(QStringLiteral("uid"), double(m_request.uid));
    member.insert(QStringLiteral("session"), QString::number(m_request.session));
    member.insert(QStringLiteral("state"), QString::fromLatin1(state));
    member.insert(QStringLiteral("videoMuted"), m_videoOff);
    if (qstrcmp(state, "joined") == 0) {
        member.insert(QStringLiteral("step"), m_chain.step());
        member.insert(QStringLiteral("key"), QString::fromLatin1(m_chain.link()));
    } else {
        member.insert(QStringLiteral("proof"), QString::fromLatin1(m_chain.secret()));
    }
    return QJsonDocument(member).toJson(QJsonDocument::Compact);
}

int RtcChannel::elapsed() const
{
    return m_since.isValid() ? int(qMin<qint64>(m_since.elapsed(), INT_MAX)) : 0;
}
