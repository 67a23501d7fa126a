#ifndef RTCECHOREFERENCE_H
#define RTCECHOREFERENCE_H

#include <QByteArray>
#include <QMutex>

#include <algorithm>
#include <atomic>
#include <deque>
#include <vector>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GstClock GstClock;
typedef struct _GstCaps GstCaps;
typedef struct _GstBuffer GstBuffer;
class RtcEngineLog;

// The sound of every received feed summed by where each sample lands on
// the clock (positions counted in samples), handed on as the clock runs:
// what comes after its place was handed on, or further ahead than the
// mix holds, is left out. Not thread-safe.
class RtcEchoMix
{
public:
    // Holds samples ahead of what was handed on.
    explicit RtcEchoMix(int samples);

    void add(qint64 position, const qint16 *samples, int count);
    // Takes out what add put there (what was handed on stays).
    void remove(qint64 position, const qint16 *samples, int count);
    // The mix from where the last take ended up to until, silence where
    // nothing played; the first take starts the mix and hands on nothing.
    // When more is due than the mix holds, only its last stretch of that
    // length is handed on.
    std::vector<qint16> take(qint64 until);
    // Drops the mix up to there, unhanded (the microphone lost that
    // stretch: its echo is lost with it).
    void skip(qint64 until);
    bool started() const { return m_next >= 0; }
    // Where the next take starts (-1 before the first).
    qint64 next() const { return m_next; }

private:
    void addTimes(qint64 position, const qint16 *samples, int count, int sign);

    std::vector<qint32> m_ring; // by position, modulo its size
    qint64 m_next = -1;
};

// Where a speaker (a GStreamer audio sink) plays each piece handed to it,
// in samples on the clock: at its time, or right after the piece before
// when that is less than the sink's alignment threshold away (the sink
// plays the two without a gap or overlap), as the sink itself places it.
class RtcSpeakerPlace
{
public:
    explicit RtcSpeakerPlace(int thresholdSamples) : m_threshold(thresholdSamples) {}

    // Where count samples timed at position play.
    qint64 place(qint64 position, int count);
    // The sink's last piece really ended at end: the next one follows it.
    void follow(qint64 end) { m_next = end; }

private:
    qint64 m_threshold;
    qint64 m_next = -1;
};

// What one speaker wrote lately, as it stands in the mix (samples on the
// clock). Each piece goes where the sink is expected to play it
// (RtcSpeakerPlace), over what the speaker wrote there before (a sink
// that goes back writes over its own sound, it does not add to it). Once
// the sink tells where its last piece really plays, that piece is moved
// there: a sink that fell behind, did not align a late piece or corrected
// its clock against the device's plays elsewhere than its pieces' times
// say, and the canceller must hear what the speaker really plays. What a
// sink tells can swing: after a stall PulseAudio's sink told its pieces
// alternately about 11 ms earlier and later, many times a second, while
// it wrote them one after the other. A move that undoes the last one is
// made only once the sink has told it for a while without a break: a
// reference that jumps back and forth keeps the canceller from ever
// settling. Not thread-safe.
class RtcSpeakerTrack
{
public:
    // Off by less than this, a piece stays where it was put.
    static const int kSlackSamples = 48;
    // Pieces kept to be moved or written over.
    static const int kPieces = 100;
    // How long the sink must tell a move back before it is made: 1 s.
    static const int kHoldSamples = 48000;

    explicit RtcSpeakerTrack(int thresholdSamples, int slackSamples = kSlackSamples, int holdSamples = kHoldSamples)
        : m_place(thresholdSamples)
        , m_slack(slackSamples)
        , m_hold(holdSamples)
    {
    }

    // count samples timed at position, the speaker's next piece, into the
    // mix; what lies before cutoff is late (the speaker has played on).
    // Where it was put.
    qint64 put(RtcEchoMix &mix, qint64 position, const qint16 *samples, int count, qint64 cutoff);
    // The sink's last piece really ends at end (-1: the sink does not say).
    void ended(RtcEchoMix &mix, qint64 end);

private:
    struct Piece
    {
        qint64 position;
        qint64 cutoff;
        std::vector<qint16> samples;
        qint64 from() const { return std::max(position, cutoff); }
        qint64 end() const { return position + qint64(samples.size()); }
    };
    // The piece into the mix, over the older pieces where it overlaps them.
    void write(RtcEchoMix &mix, const Piece &piece);
    void take(RtcEchoMix &mix, const Piece &piece);

    // Whether a move by delta of the piece at position is to be held:
    // it undoes the last move, and the sink has not told it for long.
    bool held(qint64 delta, qint64 position);

    RtcSpeakerPlace m_place;
    qint64 m_slack;
    qint64 m_hold;
    std::deque<Piece> m_pieces; // oldest first
    qint64 m_lastMove = 0;      // by how much the last moved piece went
    qint64 m_heldSince = -1;    // where the sink began to tell it back
};

// Where the microphone recorded each piece, in samples on the clock. A
// source's samples follow one another at its device's rate until it
// loses some (its client stood still longer than its buffers hold), so
// the pieces of a run, each stamped where the one before ended by its
// count of samples and none marked discontinuous, are placed one after
// the other by that count, all shifted alike: so that the piece that
// reached us soonest after it ended ends lead samples after it came
// (nothing reaches us before it was recorded, and the soonest came about
// as it was recorded). A stop of the client makes a new run: PulseAudio's
// stamps after it can lie 100 ms and more ahead of or behind the sound
// for seconds, each run differently; placed anew from their stamps'
// corrections as they came, the echo lay as much as 30 ms nearer to or
// further from what the canceller was told was played from one stop to
// the next. A run's shift grows when a piece comes sooner. But after a
// stop of 300 ms and more the sound server can lose sound with the
// stamps going on as if it had not: every piece then comes as much later
// than stamped, at their pace, and was recorded that much later. Once a
// stretch of steadyPieces came so, each later than behind past the
// soonest, the run is placed by that stretch (at once: placed too early,
// the echo comes before what the canceller was told was played, where
// no canceller takes it out). What a stop kept back comes at once, late
// but rightly so, and moves nothing. Right after a stop of the client
// (pieces that stopped coming for stopSamples and more) the first
// soonPieces after it that came at their pace one by one are that stretch
// already: waiting for steadyPieces there left the echo before the mix
// for 100 to 170 ms after the client went on. Sound the stop kept back
// that still comes so is taken for sound lost, and the run is placed back
// by the next piece that comes sooner (meanwhile the echo lies behind the
// mix, where a canceller finds it, not before it). And once the pieces of
// a whole window came later than ease past the soonest (stamps that crept
// back against the clock), the run is placed by the soonest of that
// window.
class RtcRecordedPlace
{
public:
    RtcRecordedPlace(int leadSamples, int windowPieces, int easeSamples, int toleranceSamples, int steadyPieces,
                     int behindSamples, int stopSamples = 0, int soonPieces = 0)
        : m_lead(leadSamples)
        , m_window(size_t(std::max(1, windowPieces)))
        , m_ease(easeSamples)
        , m_tolerance(toleranceSamples)
        , m_steady(size_t(std::max(0, steadyPieces)))
        , m_behind(behindSamples)
        , m_stop(stopSamples)
        , m_soon(size_t(std::max(0, soonPieces)))
    {
    }

    // Where count samples stamped at position, that reached us at arrived,
    // were recorded; discontinuous: the source says it lost sound before
    // them.
    qint64 place(qint64 position, int count, qint64 arrived, bool discontinuous = false);
    // Another source's pieces come from now on: no run is known.
    void reset();

private:
    struct Came
    {
        qint64 position;
        qint64 end;
        qint64 arrived;
    };
    // Whether the last pieces (that many) came at their pace (each: every
    // one at least half its length after the one before).
    bool atPace(size_t pieces, bool each) const;
    // Whether the last pieces (that many) all came at their pace, each
    // later than behind past where the run places them; if so how far the
    // soonest of them ended after it came.
    bool later(size_t pieces, bool each, qint64 *ahead) const;
    void startRun(qint64 position);

    qint64 m_lead;
    size_t m_window;
    qint64 m_ease;
    qint64 m_tolerance;
    size_t m_steady;
    qint64 m_behind;
    qint64 m_stop;
    size_t m_soon;
    qint64 m_lastArrived = -1;
    // Pieces since a stop whose first stretch at pace is not judged yet
    // (-1: none).
    qint64 m_sinceStop = -1;
    // The run: where its count of samples puts the next piece (-1: none),
    // and by how much it is placed back (forward where negative).
    qint64 m_next = -1;
    qint64 m_shift = 0;
    qint64 m_piece = 0; // pieces of the run so far
    // How far the pieces of the window ended after they reached us, as
    // counted; the most first (pieces numbered in order).
    std::deque<std::pair<qint64, qint64>> m_ahead;
    std::deque<Came> m_recent; // the last steadyPieces (or soonPieces), as counted
};

// What our speaker plays, for the echo canceller of our microphone: one
// echo probe (webrtcechoprobe) that hears the mix of every received feed,
// each sample placed at the moment on the system's clock its speaker plays
// it, and one canceller (webrtcdsp, also controlling gain and suppressing
// noise) that takes it. The canceller reads the probe as a stream, so the
// mix is handed to the probe as the clock runs, just before each piece of
// the microphone reaches the canceller (playOut): a feed that stalls,
// comes in a burst or plays late leaves silence or is dropped, as at its
// speaker, instead of shifting what follows against its echo; and the one
// canceller hears every feed, not the others' echoes as talk in the room.
// Each piece of the microphone brings the mix up to the moment it was
// recorded, not to when it arrives: on a busy machine the microphone's
// pieces come late and in bursts, and a stretch the microphone lost (it
// was not read in time) is dropped from the mix too, so the canceller
// always finds the echo the same distance behind what was played. That
// moment is counted through each run of the microphone's samples from
// where its pieces reached us (RtcRecordedPlace).
// Feeds and our feed hold the reference; it is thread-safe (feeds add
// sound on their streaming threads, the microphone plays out on its own).
class RtcEchoReference
{
public:
    // The mix's format: the received feeds' and the microphone's.
    static const int kRate = 48000;
    // How far ahead of the microphone a feed's sound may come: more than
    // a speaker's buffer and a jitter buffer's latency.
    static const int kAheadMs = 1000;
    // How far past where the soonest piece of a microphone's run came the
    // mix is handed on for it: its echo then lies about as far behind
    // what the canceller is told was played (it finds it there), never
    // before it. No further: a speaker's sound reaches the mix only some
    // 10 to 35 ms before it plays, and what comes after its place was
    // handed on is left out.
    static const int kRecordedLeadMs = 20;
    // Pieces over which a run's stamps that crept back are told, and by
    // how much later than the soonest every one of them must have come.
    static const int kRecordedWindowPieces = 300;
    static const int kRecordedEaseMs = 30;
    // A piece stamped further than this from where its run's count of
    // samples puts it starts a new run.
    static const int kRecordedToleranceMs = 1;
    // Pieces of a stretch that, each later than kRecordedBehindMs past
    // where the run places them and come at their pace, tell sound lost
    // with the stamps going on: 200 ms, about when the sound the stop kept
    // back has come. Shorter stretches of a loaded machine's pieces come
    // so now and then without a stop.
    static const int kRecordedSteadyPieces = 20;
    static const int kRecordedBehindMs = 10;
    // After pieces stopped coming this long (the sound server holds 200
    // ms, and lost sound only after longer stops), the first pieces at
    // their pace that tell sound lost, this many, place the run.
    static const int kRecordedStopMs = 150;
    static const int kRecordedSoonPieces = 3;
    // How the engine places its microphone's pieces.
    static RtcRecordedPlace recordedPlace();
    // A tapped speaker's alignment threshold (its "alignment-threshold",
    // with no "discont-wait"): a piece timed further than this from the
    // end of the one before plays at its time, a nearer one right after.
    static const int kSpeakerAlignMs = 40;

    explicit RtcEchoReference(RtcEngineLog *log = nullptr);
    ~RtcEchoReference();

    RtcEchoReference(const RtcEchoReference &) = delete;
    RtcEchoReference &operator=(const RtcEchoReference &) = delete;

    // The probe's name, unique in the process; empty when GStreamer has no
    // echo probe.
    QByteArray name() const { return m_name; }
    // The canceller in a pipeline description, followed by "! ", reading
    // the probe; without cancelling its gain control and noise suppression
    // alone. Nothing without a probe.
    QByteArray cancellerDescription(bool cancelling) const;
    // The canceller of cancellerDescription(true), made in pipeline
    // already: the mix is played out to the probe ahead of each piece of
    // sound reaching it. False without one.
    bool attachCanceller(GstElement *pipeline);
    // The sound that speaker (a sink on the system's clock, taking 16-bit
    // mono at kRate, aligning as kSpeakerAlignMs says) plays is mixed in
    // from now on, as long as it lives.
    void tap(GstElement *speaker);

    // What a speaker's sink tells of its device's stream: the sample it
    // writes next in that stream (samples at rate), and where in it the
    // device plays now (ns of the stream). -1 and 0 where it does not tell.
    struct SinkReport
    {
        qint64 next = -1;
        int rate = 0;
        qint64 playing = -1;
    };
    // Where the sink's last write ends, on the clock (position is now, in
    // samples on the clock): a sink that falls behind, starts again after
    // a gap or corrects its clock against the device's writes elsewhere
    // than its pieces' times say. -1 when the sink does not tell.
    static qint64 sinkEnd(const SinkReport &report, qint64 position);
    // A speaker's next piece, timed at position (samples on the system's
    // clock): it goes where the track expects the speaker to play it, once
    // the speaker's last piece is placed where it really ended (sinkEnd,
    // -1 when not known); what is due before now is left out.
    void addPlayed(RtcSpeakerTrack &track, qint64 position, const qint16 *samples, int count, qint64 sinkEnd);
    static qint64 position(quint64 time);
    // Hands the probe the mix up to now (the system's clock), silence
    // where nothing played; the first call starts the mix. What is older
    // than kAheadMs by then is dropped.
    void playOut(quint64 now);
    // The same for a piece of the microphone stamped [from, until) (the
    // system's clock) that reached the canceller at arrived, up to where
    // it was recorded (RtcRecordedPlace; discontinuous: its source lost
    // sound before it): the mix before that was not handed on yet is
    // dropped (the microphone lost that stretch).
    void playOut(quint64 from, quint64 until, quint64 arrived, bool discontinuous = false);
    // The system's clock.
    quint64 now() const;
    // The length of a piece of sound in caps' format, else its duration
    // (none when neither is known).
    static quint64 pieceLength(const GstCaps *caps, GstBuffer *buffer);
    // The microphone was replaced (another device, or silence): the
    // correction of the last one's stamps does not hold for it.
    void microphoneChanged();
    // Where the mix was handed on up to (samples on the clock; -1 before
    // it started).
    qint64 handedOn();
    // Whether a canceller reads the mix: until one does, what is played
    // is not mixed (the mix starts with the canceller's first read).
    bool read() const { return m_read; }
    // Whether the microphone hears what is played (on unless told). The
    // synthetic microphone hears nothing of it: its canceller is handed
    // silence in the mix's place, at the same pace, so it never takes
    // out a tone of the microphone's own that only sounds like what is
    // played (a participant's echo of it, say).
    void setPlayedHeard(bool heard) { m_playedHeard = heard; }

private:
    // Under m_mutex: the mix up to until to the probe.
    void handOn(qint64 until);

    RtcEngineLog *m_log;
    QByteArray m_name;
    GstElement *m_pipeline = nullptr; // the probe's
    GstPad *m_source = nullptr;       // ours, feeding the probe
    GstClock *m_clock = nullptr;
    QMutex m_mutex;
    RtcEchoMix m_mix;
    RtcRecordedPlace m_recorded;
    qint64 m_first = 0; // where the mix started
    std::atomic<bool> m_read { false };
    std::atomic<bool> m_playedHeard { true };
};

#endif // RTCECHOREFERENCE_H
