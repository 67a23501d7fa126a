#ifndef RTCCHANNEL_H
#define RTCCHANNEL_H

#include "rtcearlymessages.h"
#include "rtcengine.h"
#include "rtcmemberchain.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>

#include <QSet>
#include <QSize>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>

class QTimer;
class RtcEngineLog;
class RtcMediaOutlet;
class RtcMediaSession;
class RtcRelayClient;
class RtcRelayListener;

// What a join hands to the callback thread.
struct RtcJoinRequest
{
    std::shared_ptr<RtcRelayClient> relay;
    // "lessonry/rtc/<app id>/<channel, percent-encoded>/"
    QByteArray topicPrefix;
    QByteArray channel;
    agora::rtc::uid_t uid = 0;
    quint64 session = 0;
    // The media server of the sound and pictures; none: the channel
    // carries the data stream only.
    QUrl mediaServer;
    // Its room's pin (the channel key); empty: an open room.
    QString roomPin;
    QByteArray microphone; // a listed device's id; empty: silence
    QByteArray speaker;    // a listed device's id; empty: into nothing
    int toneHz = 440;      // of the synthetic microphone
    bool echoCancelling = true;
    // Of the video profile.
    QSize videoSize { 640, 480 };
    int framesPerSecond = 15;
    int videoKbps = 500;
};

// The engine's callback thread: one channel membership at a time over the
// relay, the members seen there, the data streams received, the periodic
// reports, and every call of the event handler. Every public operation is
// called on the callback thread.
//
// Relay topics below the prefix:
//   member/<uid>  retained {"uid", "session", "state": "joined"|"dropped"|
//                 "left", "videoMuted", and the session's proof
//                 (RtcMemberChain): "step" and "key" when joined, "proof"
//                 at the end}; "left" on leave, "dropped" is the
//                 connection's will; a change of videoMuted is told to the
//                 others as onUserMuteVideo. A record counts only when its
//                 session proves it; a uid is present while one of its
//                 sessions is. After our own connection was lost, the
//                 members are learnt again from what the relay holds then
//                 (told before our own record comes back): a session's
//                 record may start a new chain, or another session's may
//                 take the uid's place; who is not there is dropped. A
//                 connection that comes back after a loss shows the end
//                 of the lost one's chain before its own record.
//   stream/<uid>  the data-stream packets of that sender, in order
// The roster's member topics are subscribed to one by one before the
// others, so the relay hands their retained records first.
// Sound and pictures go through the media server (RtcMediaSession); the
// connection counts as interrupted while either the relay or the media
// server is away.
class RtcMicrophoneMeter;
class RtcSoundPlayer;

class RtcChannel : public QObject
{
    Q_OBJECT

public:
    RtcChannel(RtcEngineLog *log, std::atomic<quint64> *txBytes, std::shared_ptr<RtcMediaOutlet> outlet,
               QObject *parent = nullptr);
    ~RtcChannel() override;

    void setHandler(agora::rtc::IRtcEngineEventHandler *handler);
    agora::rtc::IRtcEngineEventHandler *handler() const { return m_handler; }
    void setVolumeIndicationInterval(int ms);
    void setConnectionLostTimeout(int ms);
    // Receives every remote picture, decoded, on a streaming thread.
    void setFrameSink(const std::function<void(agora::rtc::uid_t, const QImage &)> &sink);
    RtcMediaSession *media() const { return m_media; }
    // The recording device test: the level of the microphone every ms
    // (0 stops it), in or out of a channel. A microphone that cannot be
    // opened or delivers no sound has level 0, and is told once as
    // WARN_MICROPHONE_FAILED and with its id.
    void setRecordingTestInterval(int ms, const QByteArray &microphoneId = QByteArray());
    // The playback device test, on this thread.
    RtcSoundPlayer *soundPlayer() const { return m_soundPlayer; }

    void join(const RtcJoinRequest &request);
    // The class's roster (kept over joins): its uids are always held as
    // members; the bound on members applies to the others only, so records
    // published under made-up uids cannot crowd the class out.
    void setRoster(const QSet<agora::rtc::uid_t> &uids);
    // Whether our pictures are muted (kept over joins); the channel's
    // members hear of it.
    void setVideoMuted(bool muted);
    // Whether we have no camera pictures to send (no camera, or it
    // failed): the members hear of it as of a muted camera, so their tile
    // of us shows a camera that is off rather than our last picture.
    void setCameraDark(bool dark);
    // Ends the membership and reports onLeaveChannel; nothing when there
    // is none.
    void leave();
    // Ends the membership without a word and forgets the handler.
    void shutdown();
    // From any thread, as the engine stops: what the relay delivered and
    // this thread has not handled yet (a backlog of video frames on a busy
    // machine) is dropped instead of decoded before the thread can end.
    void abandon();
    bool isAbandoned() const;

    // From the relay, handed over from the library's threads; generation
    // tells news of an earlier join apart.
    void relayConnected(int generation);
    void relayConnectFailed(int generation, const QString &cause);
    void relayConnectionLost(int generation, const QString &cause);
    void relaySubscribed(int generation, bool ok);
    void relayMessage(int generation, const QByteArray &topic, const QByteArray &payload);
    // For the test hooks: a relay message below the channel's topics
    // ("member/<uid>", "stream/<uid>") handled as one of a joined channel,
    // whatever the join's state.
    void receiveForTests(const QByteArray &topic, const QByteArray &payload);

private:
    enum State { Idle, Connecting, Joined, Interrupted };

    void startConnect();
    void endSession();
    void announce();
    void handleMessage(const QByteArray &topic, const QByteArray &payload);
    void handleMember(agora::rtc::uid_t uid, const QByteArray &payload);
    // What the relay holds under our own uid.
    void handleOwnRecord(const QByteArray &payload);
    void dropRecord(agora::rtc::uid_t uid, const char *why);
    // Our relay connection is back and the relay has handed what it holds:
    // members seen only before the loss are gone.
    void endRelearning();
    // The kind ("member" or "stream") and uid of a relay topic below the
    // channel's; false for any other topic.
    bool parseTopic(const QByteArray &topic, QByteArray *kind, agora::rtc::uid_t *uid) const;
    // Members held now whose uid is not on the roster.
    int outsiderCount() const;
    void rememberEndedChain(agora::rtc::uid_t uid, const QByteArray &session, const QByteArray &proof);
    // Whether link is of a chain of the session that has ended.
    bool isEndedChain(agora::rtc::uid_t uid, const QByteArray &session, const QByteArray &link, int step) const;
    void tellVideoMuted(agora::rtc::uid_t uid);
    // Announces a change of m_videoMuted || m_cameraDark.
    void updateVideoOff();
    void handleStream(agora::rtc::uid_t uid, const QByteArray &payload);
    void mediaUp();
    void mediaDown(const QString &why);
    void interrupt(const QString &why);
    void resumeIfWhole();
    void firstFrame(agora::rtc::uid_t uid, int width, int height);
    void reportRecordingLevel();
    void microphoneFailed(const QByteArray &microphoneId, const QString &why);
    void reportVolumes();
    void reportStats();
    agora::rtc::RtcStats currentStats() const;
    QByteArray memberPayload(const char *state) const;
    int elapsed() const;

    RtcEngineLog *m_log;
    std::atomic<quint64> *m_txBytes;
    agora::rtc::IRtcEngineEventHandler *m_handler = nullptr;
    QTimer *m_retryTimer;
    QTimer *m_volumeTimer;
    QTimer *m_statsTimer;
    QTimer *m_lostTimer;
    QTimer *m_recordingTestTimer;
    bool m_recordingTestFailed = false;
    RtcMicrophoneMeter *m_microphone;
    RtcSoundPlayer *m_soundPlayer;
    RtcMediaSession *m_media;
    QSet<agora::rtc::uid_t> m_videoSeen; // senders whose first picture was told
    bool m_relayDown = false;
    bool m_mediaDown = false;

    RtcJoinRequest m_request;
    std::unique_ptr<RtcRelayListener> m_bridge;
    State m_state = Idle;
    int m_generation = 0;
    std::atomic<bool> m_abandoned{ false };
    bool m_errorReported = false;
    QElapsedTimer m_since;
    struct MemberClaim
    {
        int step = 0;
        QByteArray link;
        bool videoMuted = false;
        quint64 order = 0; // of arrival
        // Seen before our relay connection was lost and not since: the
        // member may have gone, or started its chain again, unseen.
        bool stale = false;
    };
    static void dropStaleClaims(QHash<QByteArray, MemberClaim> *claims);
    QHash<agora::rtc::uid_t, QHash<QByteArray, MemberClaim>> m_members; // uid -> session -> claim
    quint64 m_claimOrder = 0;
    // The relay connection was lost: members are learnt again from what
    // the relay holds once it is back.
    bool m_relearning = false;
    // Records showing the ends of our chains of lost connections.
    QList<QByteArray> m_owedEnds;
    // "uid/session" -> the secret its last chain ended with: a record of a
    // chain that ended (sent late, or shown again) starts no claim.
    QHash<QByteArray, QByteArray> m_endedChains;
    QSet<agora::rtc::uid_t> m_roster;
    RtcMemberChain m_chain;        // of our records
    QByteArray m_announced;        // our record as last published
    QElapsedTimer m_reannounced;
    QSet<agora::rtc::uid_t> m_videoMutedMembers;
    bool m_videoMuted = false;
    bool m_cameraDark = false;
    bool m_videoOff = false; // as our record says
    QHash<QByteArray, quint64> m_lastSequence;    // "uid/session/stream" -> last
    RtcEarlyMessages m_early; // received before the join completed
    quint64 m_rxBytes = 0;
    quint64 m_lastTx = 0;
    quint64 m_lastRx = 0;
    quint64 m_lastAudioTx = 0; // RTP bytes of our feed at the last report
    quint64 m_lastVideoTx = 0;
    qint64 m_lastStatsMs = 0;
};

#endif // RTCCHANNEL_H
