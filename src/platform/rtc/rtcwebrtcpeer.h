#ifndef RTCWEBRTCPEER_H
#define RTCWEBRTCPEER_H

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;
class QTimer;
class RtcDecodeGate;
class RtcEchoReference;
class RtcEngineLog;
class RtcMicrophoneInput;
class RtcPlayoutMixer;
class RtcPulseStreamMover;

// One WebRTC peer connection to the media server in a GStreamer pipeline
// of its own (webrtcbin): either our feed (the microphone, its echo
// cancelled, or silence where there is none or it fails, mixed with a
// file played into the class, as Opus; the pictures handed to it as VP8)
// or one other participant's feed received (Opus played on the speaker,
// VP8 decoded to frames shown in step with the sound). SDP goes
// out with every ICE candidate in it (the server takes no trickle from
// us). Lives on one Qt thread; the pipeline's threads hand over to it.
class RtcWebrtcPeer : public QObject
{
    Q_OBJECT

public:
    struct SendOptions
    {
        QByteArray microphone; // a listed device's id; empty: silence
        int toneHz = 440;      // of the synthetic microphone
        // Where the canceller hears what we play; none (or one without a
        // probe): the machine microphone's sound is sent unprocessed.
        std::shared_ptr<RtcEchoReference> echo;
        // Off for tests only: the same processing without the canceller.
        bool echoCancelling = true;
        QSize videoSize { 640, 480 };
        int framesPerSecond = 15;
        int videoKbps = 500;
    };
    // A decoded picture of the received feed, on a streaming thread.
    typedef std::function<void(const QImage &)> FrameSink;

    ~RtcWebrtcPeer() override;

    static RtcWebrtcPeer *createPublisher(const SendOptions &options, RtcEngineLog *log, QString *error);
    // speaker: a listed device's id; empty (or one that cannot be
    // reached) plays into nothing at the sound's pace. echo: where the
    // canceller of our microphone hears what is played, if any. shown:
    // whether a view shows its pictures (see setVideoShown).
    static RtcWebrtcPeer *createSubscriber(const QByteArray &speaker, const FrameSink &frames, RtcEngineLog *log,
                                           QString *error, const std::shared_ptr<RtcEchoReference> &echo = {},
                                           bool shown = true);
    // For tests: the most frames between our key frames, in the feeds made
    // from now on (0: two seconds' worth).
    static void setKeyFrameDistanceForTests(int frames);
    // For tests: the synthetic tone processed as a machine microphone's
    // sound (the default) or sent as it is (off), in the feeds made from
    // now on.
    static void setToneProcessedForTests(bool on);
    // For tests: the peer's pipeline (its webrtcbin is named "webrtc").
    GstElement *pipelineForTests() const { return m_pipeline; }
    // For tests, thread-safe: a streaming thread waits in webrtcbin, which
    // holds what our feed sends until the session is negotiated.
    bool sendingHeldForTests() const;

    // Our feed: makes the offer (localDescription follows).
    void makeOffer();
    void acceptAnswer(const QString &sdp);
    // A received feed: takes the server's offer and answers it.
    void answerOffer(const QString &sdp);

    // Thread-safe. Our feed only: a picture to send (any size; scaled
    // into the video size with borders).
    void pushFrame(const QImage &image);
    // Our feed only: 16-bit mono samples at kPlayoutRate, mixed into what is sent.
    void pushPlayout(const QByteArray &samples);
    void setMicrophoneMuted(bool muted);
    // Our feed only: sends the microphone of that id from now on (tried
    // again when it is the one that failed); false, with why, when it
    // cannot be opened: silence is sent, and microphoneFailed follows.
    // The one that records already (a default followed) stays open.
    bool setMicrophone(const QByteArray &deviceId, QString *why);
    // Our feed only: none was chosen, the system's default is sent (see
    // RtcMicrophoneInput::setFollowsDefault).
    void setMicrophoneFollowsDefault(bool follows);
    bool microphoneFailing() const { return m_microphoneFailing; }
    // A received feed only: silence it here.
    void setPlaybackMuted(bool muted);
    // A received feed only: its pictures are decoded only while shown
    // (RtcDecodeGate), each time from a key frame on. Its sound plays
    // either way.
    void setVideoShown(bool shown);
    // A received feed: the pictures decoded so far.
    quint64 framesDecoded() const { return m_framesDecoded; }
    // A received feed: the longest time without a sound packet since the
    // last call (the time since the newest one counted too), in ms.
    qint64 takeLongestSoundGapMs();
    // The sound's newest level, 0-255 (our feed: after the mute).
    int level() const { return m_level; }
    // Our feed: the RTP bytes sent so far, of sound and of pictures.
    quint64 audioBytesSent() const { return m_audioBytes; }
    quint64 videoBytesSent() const { return m_videoBytes; }
    bool playsIntoNothing() const { return m_silentSpeaker; }
    // A received feed: plays on that speaker from now on, moved there in
    // place where the sound server can move it (both its devices); false
    // when the feed must be made again for it.
    bool moveSpeaker(const QByteArray &speakerId);
    // A received feed whose speaker is the user's choice: back on it,
    // where the sound server moved it to another (as it does when its
    // default sink moves), its stream opened anew. The system's default is
    // left to the server, which moves the feed onto its new one itself.
    void keepSpeaker();
    // The same, once the sound server said the feed plays off the chosen
    // speaker and that speaker is still there: its default moves also when
    // the chosen one is unplugged, and a stream opened on a sink that went
    // fails its feed.
    void keepSpeakerWhereMoved();
    // A received feed: its speaker is the user's choice, and the feed is
    // played there again whenever the sound server moves it off it (until
    // the server is seen to undo that each time: speakerNotKept).
    void setSpeakerKept(bool kept);
    // A received feed left off its chosen speaker (speakerNotKept): played
    // there again, and kept there anew.
    void keepSpeakerAgain();
    // Whether the failure told was the speaker's (its sound server went
    // away, say), not the connection's.
    bool failedAtSpeaker() const { return m_speakerFailed; }
    // A received feed: the RTP packets that came so far.
    quint64 packetsReceived() const { return m_packetsReceived; }

    static const int kPlayoutRate = 48000;

signals:
    void localDescription(const QString &sdp);
    // The pipeline stopped with an error, or the connection to the server
    // failed (ICE, DTLS): the peer will carry nothing more.
    void failed(const QString &why);
    void firstFrame(int width, int height);
    // Our microphone microphoneId cannot be opened, stopped delivering or
    // was moved to another source: silence is sent in its place.
    void microphoneFailed(const QByteArray &microphoneId, const QString &why);
    // The microphone that failed delivers again and is sent again.
    void microphoneReturned();
    // A received feed: the sound server moved it off its chosen speaker
    // again each time it was played there again, kMaxSpeakerMoveBacks
    // times: it is left on sink (the server's name), where it plays, until
    // it is moved to a speaker again (another one chosen, or the chosen one
    // unplugged and plugged in again).
    void speakerNotKept(const QByteArray &sink);

private:
    explicit RtcWebrtcPeer(RtcEngineLog *log);
    bool start(const QByteArray &description, QString *error);
    void watchBus();
    void onBusMessage(GstMessage *message);
    void descriptionSet();
    void sendLocalDescription();
    void remotePadAdded(void *pad);
    void frameDecoded(void *sample);
    // Of the microphone open now.
    void microphoneFailure(const QString &why);
    // Opens the microphone of that id in place of the one sent.
    bool openMicrophone(const QByteArray &deviceId, QString *why);
    // Told later: not when another microphone was opened meanwhile.
    void microphoneFailureLater(const QByteArray &microphone, const QString &why);
    void checkMicrophone();
    // A received feed: the sound server told its speaker's stream changed;
    // moved off the speaker in use (as the server does when its default
    // moves, or another program), it is played there again.
    void checkSpeaker();
    // The speaker's stream opened anew on that sink of the sound server's
    // (see reopenSpeakerNow in the source): at once where the speaker
    // plays, else once it does; the latest sink asked for wins.
    void reopenSpeakerOn(const QByteArray &sink);
    void reopenSpeaker();
    // Made at the first check, on the speaker's sound server.
    RtcPulseStreamMover &speakerMover(GstElement *speaker);
    // The sound server's sink the speaker's stream plays on now, as the
    // server told it (empty where it has not).
    QByteArray playingSink() const;

    static void onNegotiationNeeded(GstElement *webrtc, void *self);
    static void onOfferCreated(void *promise, void *self);
    static void onAnswerCreated(void *promise, void *self);
    static void onRemoteOfferSet(void *promise, void *self);
    static void onGatheringState(GstElement *webrtc, void *property, void *self);
    static void onConnectionState(GstElement *webrtc, void *property, void *self);
    static void onPadAdded(GstElement *webrtc, void *pad, void *self);
    static int onNewSample(GstElement *sink, void *self);
    static int onVideoPacket(void *pad, void *info, void *self);

    RtcEngineLog *m_log;
    GstElement *m_pipeline = nullptr;
    GstElement *m_webrtc = nullptr;
    GstElement *m_video = nullptr;   // appsrc of our pictures
    GstElement *m_microphone = nullptr; // volume
    RtcMicrophoneInput *m_input = nullptr;
    std::unique_ptr<RtcPlayoutMixer> m_mixer;
    QTimer *m_stallTimer = nullptr; // looks at the microphone (checkMicrophone)
    int m_toneHz = 440;
    bool m_microphoneFailing = false;
    quint64 m_microphoneRequests = 0; // setMicrophone() calls so far
    qint64 m_reopenedAfterMoveUs = -1; // the microphone, after the server moved it
    // Moves back within kStallMs of each other; more than the bound is a
    // server (or a program of the user's) that keeps moving it.
    static const int kMaxQuickMoveBacks = 3;
    int m_quickMoveBacks = 0;
    QString m_movedAway; // why the move back asked for now was asked
    bool m_answered = false; // our feed: the server took it
    std::shared_ptr<RtcEchoReference> m_echo;
    QMutex m_playbackMutex; // the four below: also read on a streaming thread
    GstElement *m_playback = nullptr;   // volume
    bool m_playbackMuted = false;
    QByteArray m_speaker;
    // The sound server's sink the speaker plays on (empty: not one of its).
    QByteArray m_speakerSink;
    // Names our speaker's stream to the sound server (checkSpeaker).
    const QByteArray m_playbackTag;
    bool m_speakerKept = false;
    // A server (or a program of the user's) that moves the feed off again
    // each time within kSpeakerMoveBackMs of its being played there again
    // is not fought for ever.
    static const int kMaxSpeakerMoveBacks = 3;
    static const int kSpeakerMoveBackMs = 10000;
    int m_speakerMoveBacks = 0;
    qint64 m_speakerMovedBackUs = -1;
    bool m_speakerLeft = false; // speakerNotKept told; not moved back
    std::unique_ptr<RtcPulseStreamMover> m_speakerMover; // made at the first check
    // A reopen of the speaker's stream queued (see reopenSpeaker); one asked
    // for while the speaker is still opening from the last is tried again
    // every kSpeakerReopenRetryMs.
    static const int kSpeakerReopenRetryMs = 50;
    std::shared_ptr<std::atomic<bool>> m_speakerReopenQueued = std::make_shared<std::atomic<bool>>(false);
    QByteArray m_speakerOpensOn; // the sink a reopen waits to name (empty: none)
    FrameSink m_frames;
    std::unique_ptr<RtcDecodeGate> m_gate; // a received feed's pictures
    QSize m_videoSize;
    QSize m_lastPushed;
    QTimer *m_gatherTimer;
    QTimer *m_speakerReopenTimer;
    std::atomic<int> m_level { 0 };
    std::atomic<quint64> m_audioBytes { 0 };
    std::atomic<quint64> m_videoBytes { 0 };
    std::atomic<quint64> m_packetsReceived { 0 };
    std::atomic<quint64> m_framesDecoded { 0 };
    std::atomic<qint64> m_lastSoundPacketUs { 0 }; // monotonic
    std::atomic<qint64> m_longestSoundGapUs { 0 };
    std::atomic<bool> m_firstFrame { false };
    std::atomic<bool> m_sent { false };
    std::atomic<bool> m_silentSpeaker { false }; // set on a streaming thread
    std::atomic<GstElement *> m_speakerElement { nullptr }; // owned by the pipeline
    std::atomic<bool> m_speakerFailed { false };
};

#endif // RTCWEBRTCPEER_H
