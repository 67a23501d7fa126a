#ifndef RTCMEDIASESSION_H
#define RTCMEDIASESSION_H

#include "rtcbase.h"
#include "rtcfeedpolicy.h"
#include "rtcjanusclient.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QTimer;
class RtcEchoReference;
class RtcEngineLog;
class RtcFilePlayout;
class RtcMediaOutlet;
class RtcWebrtcPeer;

// The sound and pictures of one channel membership through the media
// server: our feed published in the channel's room and every other
// participant's feed received, kept up while the server is reachable and
// made again (every kRetryMs) after it was lost, each time under a feed id
// of its own (one taken by someone else meanwhile locks nobody out). Each
// feed recovers by itself: one that fails (its pipeline, its connection,
// the server's refusal) or whose packets stop for kStallMs is made again
// after a back-off from kFirstRetryMs doubling up to kRetryMs, while its
// publisher is in the room; no other feed is touched. Only the feeds
// RtcFeedPolicy allows are received; a failed feed gives way to another
// feed of its uid that waits, after the same back-off. Lives on the
// engine's callback thread.
class RtcMediaSession : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        QUrl server;
        QString room;
        // The room's pin from the channel key; empty: an open room.
        QString pin;
        agora::rtc::uid_t uid = 0;
        QByteArray microphone; // a listed device's id; empty: silence
        QByteArray speaker;    // a listed device's id; empty: into nothing
        int toneHz = 440;      // of the synthetic microphone
        // Echo cancelling on a machine microphone (gain control and noise
        // suppression are always on).
        bool echoCancelling = true;
        // Our pictures as the video profile asks for them.
        QSize videoSize { 640, 480 };
        int framesPerSecond = 15;
        int videoKbps = 500;
    };
    static constexpr int kRetryMs = 2000;
    static constexpr int kFirstRetryMs = 250;
    // A received feed without packets this long is interrupted.
    static constexpr int kStallMs = 3000;
    // A new received feed's first packet comes within this.
    static constexpr int kFirstPacketMs = 10000;
    // A feed that carried this long starts its back-off over.
    static constexpr int kSteadyMs = 10000;
    static constexpr int kWatchMs = 250;

    RtcMediaSession(RtcEngineLog *log, std::shared_ptr<RtcMediaOutlet> outlet, QObject *parent = nullptr);
    ~RtcMediaSession() override;

    void setFrameSink(const std::function<void(agora::rtc::uid_t, const QImage &)> &sink);
    // Starts GStreamer and the session's first pipeline (the canceller's
    // reference of what the speakers play), which construction leaves to
    // the session's own thread; the first feed does it when this was not
    // called.
    void prepare();
    void start(const Settings &settings);
    void stop();
    bool isUp() const { return m_up; }

    // Another microphone or speaker chosen mid-lesson, or the lists
    // changed: another microphone is taken into our feed as it goes (and
    // one that failed is tried again); another speaker makes the received
    // feeds again on it (a moment without their sound, no interruption
    // told), never our own.
    void setDevices(const QByteArray &microphone, const QByteArray &speaker);
    // The received feeds play on the speaker in use again, where the sound
    // server moved them to another.
    void keepSpeakers();
    // The speaker in use is the user's choice, not the system's default:
    // a received feed the sound server moves off it is played there again.
    // The default is left to the server, which moves the feeds onto its
    // new default itself.
    void setSpeakerChosen(bool chosen);
    // The speakers changed (one plugged in or unplugged): received feeds
    // left off the chosen speaker (speakerNotKept) are played there again
    // and kept there anew.
    void keepSpeakersAgain();
    // The microphone in use is the user's choice, not the system's
    // default: a recording the sound server moves off it is moved back.
    // The default is followed where the server moves the recording onto
    // another microphone itself, without opening it anew.
    void setMicrophoneChosen(bool chosen);
    // The device lists changed: the microphone in use now (the same one
    // again is tried again when it failed).
    void followMicrophone(const QByteArray &microphone);
    // The speaker list changed: the received feeds play on the speaker in
    // use now (another where the chosen one went). The microphone is left
    // as it is, also one failing for a moment.
    void followSpeaker(const QByteArray &speaker);
    void setMicrophoneMuted(bool muted);
    // Only these participants' feeds are received (kept over joins);
    // receiveEveryone() ends the limit.
    void setMembers(const QSet<agora::rtc::uid_t> &uids);
    void receiveEveryone();
    int receivedFeeds() const { return m_subscriptions.size(); }
    void setPeerMuted(agora::rtc::uid_t uid, bool muted);
    // Whether a view shows uid's pictures (kept over joins): only those
    // are decoded; every feed's sound plays.
    void setVideoShown(agora::rtc::uid_t uid, bool shown);
    // The pictures of uid decoded in its feed now received.
    quint64 framesDecoded(agora::rtc::uid_t uid) const;
    // For tests: the longest time without a sound packet of uid's feed
    // since the last call (RtcWebrtcPeer::takeLongestSoundGapMs); -1 for
    // none received.
    qint64 takeLongestSoundGapMs(agora::rtc::uid_t uid);
    // For tests: the server's answers to our offers are held from now on,
    // as a slow server's would be (hold), or the one held is taken now and
    // those after it at once. True while one is held and our feed's sound
    // waits for it in the connection.
    bool holdAnswersForTests(bool hold);
    // A file played into the class (or for us only); false (with why)
    // when it cannot be played. Runs also while no feed is sent. Its
    // failure names generation, the caller's number for this start.
    bool startPlayout(const QString &filePath, bool loopback, bool replace, int cycle, int generation,
                      const QByteArray &speaker, QString *why);
    void pausePlayout(bool paused);
    void stopPlayout();

    // 0-255: ours (after the mute), and each received participant's.
    int localLevel() const;
    // The RTP bytes of our feed sent in this membership, of sound and of
    // pictures (over every feed it made).
    quint64 audioBytesSent() const;
    quint64 videoBytesSent() const;
    QHash<agora::rtc::uid_t, int> remoteLevels() const;

signals:
    // Our feed is sent (the first time, or again after a loss).
    void up();
    void down(const QString &why);
    // The media server could not be used for this membership yet; told
    // once per start, the attempts go on.
    void unreachable(const QString &why);
    // The room is gone from the media server (destroyed, or lost with it):
    // the attempts go on, and succeed once whoever hands out the channel
    // key has made it again. Told once until the room is joined again.
    void roomGone();
    void firstFrame(agora::rtc::uid_t uid, int width, int height);
    // Our microphone microphoneId cannot be opened or stopped delivering
    // (silence is sent); once for each microphone.
    void microphoneFailed(const QByteArray &microphoneId, const QString &why);
    // The file played (startPlayout) cannot be played, at its start or
    // later; it is no longer played.
    void playoutFailed(const QString &filePath, int generation, const QString &why);
    // The sound server keeps moving the received feeds off the chosen
    // speaker: they are left on speakerId (empty: one not listed), where
    // they play, until they are moved to a speaker again.
    void speakerNotKept(const QByteArray &speakerId);

private:
    struct Subscription
    {
        agora::rtc::uid_t uid = 0;
        RtcWebrtcPeer *peer = nullptr;
        quint64 packets = 0;
        qint64 madeMs = 0;
        qint64 firstPacketMs = -1;
        qint64 lastPacketMs = -1;
    };

    void connectServer();
    void joined();
    void makePublisher();
    void publisherAnswer(const QString &sdp);
    void publisherFailed(const QString &why);
    void receivedFeedFailed(const QString &feedId, const QString &why);
    void watch();
    void watchSubscriptions(qint64 now);
    bool speakerIsBack(const QString &feedId);
    bool speakerOpens() const;
    // The wait before a feed ("" ours) is made again; longer each time.
    int nextRetryMs(const QString &feedId);
    void dropPeer(RtcWebrtcPeer *peer);
    void feedsAppeared(const QList<RtcJanusClient::Feed> &feeds);
    void feedGone(const QString &feedId);
    void subscriberOffer(const QString &feedId, const QString &sdp);
    void lost(const QString &why);
    void tearDown();
    void applyMicrophoneMute();
    void playReceivedFeedsOnSpeaker();
    void applyChange(const RtcFeedPolicy::Change &change);
    void dropSubscription(const QString &feedId);
    void microphoneFailure(const QByteArray &microphone, const QString &why);

    RtcEngineLog *m_log;
    std::shared_ptr<RtcMediaOutlet> m_outlet;
    std::shared_ptr<RtcEchoReference> m_echo;
    QByteArray m_microphoneWarned; // the microphone whose failure was told
    RtcJanusClient *m_janus;
    QTimer *m_retryTimer;
    QTimer *m_watchTimer;
    QElapsedTimer m_clock;
    QElapsedTimer m_attemptClock; // since the last attempt to join the room
    Settings m_settings;
    QString m_feedId;
    bool m_active = false;
    bool m_up = false;
    bool m_everUp = false;
    bool m_unreachableTold = false;
    bool m_roomGoneTold = false;
    bool m_joined = false;
    bool m_microphoneMuted = false;
    RtcWebrtcPeer *m_publisher = nullptr;
    qint64 m_publisherMadeMs = 0;
    qint64 m_publishDueMs = -1; // our feed is made again then
    bool m_answersHeld = false; // for tests
    QString m_heldAnswer;
    bool m_unpublishing = false;
    QHash<QString, int> m_failures;   // feed id ("" ours) -> failures in a row
    QHash<QString, qint64> m_retryDue; // feed id -> made again then
    bool m_speakerChosen = false;
    bool m_microphoneChosen = false;
    QHash<QString, bool> m_waitingForSpeaker; // of those, failed at the speaker -> seen away since
    QHash<QString, Subscription> m_subscriptions; // feed id ->
    RtcFeedPolicy m_policy;
    QSet<agora::rtc::uid_t> m_mutedPeers;
    QSet<agora::rtc::uid_t> m_shownVideo;
    RtcFilePlayout *m_playout = nullptr;
    bool m_playoutReplaces = false;
    quint64 m_audioSentBefore = 0; // by the feeds made earlier
    quint64 m_videoSentBefore = 0;
    std::function<void(agora::rtc::uid_t, const QImage &)> m_frameSink;
};

#endif // RTCMEDIASESSION_H
