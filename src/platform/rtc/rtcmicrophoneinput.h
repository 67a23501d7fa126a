#ifndef RTCMICROPHONEINPUT_H
#define RTCMICROPHONEINPUT_H

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

typedef struct _GstElement GstElement;
typedef struct _GstObject GstObject;

class RtcMicrophoneReturn;
class RtcPulseStreamMover;

// Where the sound of our feed starts, inside the feed's pipeline: the
// chosen microphone opened through its device's own element, the
// synthetic tone where that is the chosen microphone, silence where there
// is none. A microphone that cannot be opened, posts an error, stops
// delivering or is moved by the sound server to another of its sources
// and can be neither moved back nor opened anew (PulseAudio moves a
// stream whose source goes to its fallback source, often a speaker's
// monitor) is replaced by silence in place: the feed goes on, and the
// class never hears a stand-in tone nor another source. A failed
// microphone is watched from the side (watchForReturn) and taken
// back once it delivers again. Used on the feed's own Qt thread; the
// delivery count and the hold are read on streaming threads.
class RtcMicrophoneInput
{
public:
    // A machine microphone that delivers nothing for this long has stopped.
    static const int kStallMs = 3000;
    // The owner looks at the microphone this often (stalled(), returned(),
    // and moved(), which it also asks at the server's notice).
    static constexpr int kCheckMs = 100;
    // A failed microphone is tried again from the side this often.
    static const int kRetryMs = 500;
    // A move back the sound server has not answered within this is taken
    // as refused.
    static const int kMoveBackMs = 500;

    // target: the element the source links to (it takes raw sound).
    RtcMicrophoneInput(GstElement *pipeline, GstElement *target);
    ~RtcMicrophoneInput();

    RtcMicrophoneInput(const RtcMicrophoneInput &) = delete;
    RtcMicrophoneInput &operator=(const RtcMicrophoneInput &) = delete;

    // Opens the microphone of that id (the synthetic one plays toneHz);
    // false, with why, when it cannot: silence is linked instead. An empty
    // id links silence and is no failure.
    bool open(const QByteArray &deviceId, int toneHz, QString *why);
    // The microphone failed after it was opened: silence from now on.
    void useSilence();

    // The name of our source that object is or is inside (its errors are
    // the microphone's, not the feed's); empty for none.
    static QByteArray ownerOf(GstObject *object);
    // The sound server's source a microphone's element is told to record
    // from, where the element also says which one it records from now
    // (PulseAudio's pulsesrc: device, and current-device, told anew by a
    // notify::current-device whenever its stream changes); empty
    // otherwise.
    static QByteArray chosenSourceOf(GstElement *source);
    // The source it records from now: a round trip to the sound server, so
    // never asked inside the element's own notice nor on the owner's thread.
    static QByteArray currentSourceOf(GstElement *source);
    // The server's index of the element's recording (G_MAXUINT where it
    // has none, or the element does not say).
    static unsigned recordingIndex(GstElement *source);
    // The name of the source linked now.
    QByteArray sourceName() const { return m_sourceName; }
    // A machine microphone is in use and has delivered nothing for kStallMs.
    bool stalled() const;
    // The sound server moved the open microphone's stream to another
    // source than the chosen one (why says which): it must be moved back
    // or replaced. Its sound is held silent from the server's notice until
    // this has seen it record the chosen source again. Never waits for the
    // sound server: where it records is asked of it from the side (the
    // mover's connection), and looked at again as the answer comes (with
    // a notice).
    bool moved(QString *why);
    // Asks the sound server to move the moved stream back to the chosen
    // source, which the server keeps as the stream's own from then on;
    // moved() waits for the answer. False where it cannot be asked (not
    // the server's stream, a server that cannot be reached) or the server
    // refused it for this move: replace the microphone then. True only
    // says it was asked: movedBack() tells when it was done.
    bool moveBack();
    // True once for each move back the server did, seen by moved() with
    // the stream on the chosen source again.
    bool movedBack()
    {
        const bool done = m_movedBack;
        m_movedBack = false;
        return done;
    }
    // None was chosen: the system's default is sent. Where the server
    // moves the recording onto another listed microphone (its new default,
    // the fallback of one that went, or another program's choice), that
    // one is sent from then on as it is: no move back, not opened anew.
    void setFollowsDefault(bool follows) { m_followsDefault = follows; }
    // Following the default, whether the stream records the microphone of
    // that id already (the server moved it onto its new default before it
    // told of the default): asked of the server from the side, answered
    // on the mover's thread (where this input is gone by then, never).
    // False where it cannot be asked: open that microphone then.
    bool askRecords(const QByteArray &deviceId, const std::function<void(bool)> &answer);
    // The stream records the microphone of that id, as askRecords() found:
    // it is the one sent from now on.
    void follow(const QByteArray &deviceId);
    // True once for each such move moved() saw, with the microphone's id.
    bool followed(QByteArray *deviceId)
    {
        if (m_followed.isEmpty())
            return false;
        *deviceId = m_followed;
        m_followed.clear();
        return true;
    }
    // The server refused the move back asked for this move.
    bool moveBackRefused() const { return m_delivery.movingBack.load() == MoveRefused; }
    // Called on a streaming thread when the server's notice comes, so the
    // owner can call moved() at once on its own thread. Set before open().
    void setNotice(const std::function<void()> &notice) { m_delivery.notice = notice; }
    // From now on the failed microphone (the device opened last) is
    // watched in a small pipeline of its own, on a thread of its own.
    void watchForReturn();
    // True once the failed microphone delivers again from the chosen
    // source: open it again. The watch has ended then. Never waits for
    // the sound server.
    bool returned();
    bool watching() const { return m_return != nullptr; }
    // Counts the time without sound from now on.
    void rearm() { m_delivery.last = currentMicroseconds(); }
    static qint64 currentMicroseconds();
    // The device opened last (empty: silence from the start).
    QByteArray deviceId() const { return m_deviceId; }
    bool silent() const { return m_silent; }
    bool synthetic() const { return m_synthetic; }

private:
    // The source the stream records from, where the server's answer for
    // the latest notice is in; else asks for it and false.
    bool currentSource(QByteArray *source);
    RtcPulseStreamMover &mover();
    // The id of the listed microphone that is the server's source of that
    // name; empty for none (a speaker's monitor is no microphone).
    static QByteArray listedMicrophone(const QByteArray &source);
    bool link(GstElement *source, QString *why);
    void dropSource();

    GstElement *m_pipeline;
    GstElement *m_target;
    GstElement *m_source = nullptr;
    QByteArray m_sourceName;
    QByteArray m_deviceId;
    bool m_silent = true;
    bool m_synthetic = false;
    // What the source's device property names: the source it must record
    // from (empty: nothing to compare, the element does not say).
    QByteArray m_chosenSource;
    enum MoveBack { NotAsked, MoveAsked, MoveDone, MoveRefused };
    // Read and written on the source's streaming thread.
    struct Delivery
    {
        std::atomic<qint64> last { 0 }; // monotonic µs
        // The server said the stream changed: its sound is silenced until
        // moved() has looked.
        std::atomic<bool> held { false };
        // Where the move back of the stream linked now (generation) stands.
        std::atomic<int> movingBack { NotAsked };
        std::atomic<int> generation { 0 };
        // Bumped by each notice: what was known of the source the stream
        // records from is in doubt from then on.
        std::atomic<int> notices { 0 };
        // The server's answer to where the stream records from.
        std::mutex mutex;
        int askedFor = -1;    // the notice count the look in flight was asked at
        int answerFor = -1;   // likewise for the answer below
        QByteArray current;
        std::function<void()> notice;
    };
    Delivery m_delivery;
    // Where the streaming threads of the source linked now report to
    // m_delivery (its buffers, the server's notices); closed as it is
    // dropped, so a dropped source that still hands on a buffer (held
    // downstream until it stops) or is told of counts for no other.
    struct Tap;
    std::shared_ptr<Tap> m_tap;
    std::unique_ptr<RtcMicrophoneReturn> m_return;
    qint64 m_moveBackAskedUs = 0;
    bool m_movedBack = false;
    bool m_followsDefault = false;
    QByteArray m_followed;
    // Made at the first move back; its answers reach m_delivery, so it
    // goes before it.
    std::unique_ptr<RtcPulseStreamMover> m_mover;
};

#endif // RTCMICROPHONEINPUT_H
