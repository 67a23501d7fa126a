#include "platform/rtc/rtcechoreference.h"
#include "testmessages.h"

#include <QFile>
#include <QTest>

#include <algorithm>
#include <limits>

#include <gst/gst.h>

#include <vector>

// The mix of what every received feed plays, as the echo canceller of our
// microphone hears it: each feed's samples land where their speaker plays
// them, summed with the others', and the mix is handed on as the clock
// runs, so a feed that is late, stalls or comes in a burst never shifts
// what follows, nor does a stretch the microphone lost.
class TestRtcEchoCancellers : public QObject
{
    Q_OBJECT

private slots:
    void mixFollowsTheClock_data();
    void mixFollowsTheClock();
    void speakerPlacesAsTheSinkDoes_data();
    void speakerPlacesAsTheSinkDoes();
    void mixFollowsWhereTheSpeakerReallyPlays_data();
    void mixFollowsWhereTheSpeakerReallyPlays();
    void mixFollowsARecordedSinkThroughItsFalters_data();
    void mixFollowsARecordedSinkThroughItsFalters();
    void microphonePlacedByItsRuns_data();
    void microphonePlacedByItsRuns();
    void microphoneFollowsARecordedSourceThroughItsFalters_data();
    void microphoneFollowsARecordedSourceThroughItsFalters();
    void microphonePlacedAnewSoonAfterAStopThatLostSound_data();
    void microphonePlacedAnewSoonAfterAStopThatLostSound();
    void microphonePieceLastsAsItsFormatSays_data();
    void microphonePieceLastsAsItsFormatSays();
    void anotherMicrophoneIsNotPlacedBackAsTheLastOne();
};

namespace {

// A mix small enough to overrun in a case.
const int kHeld = 100;

// "t<until>" takes; "s<until>" skips; "a<position>:<count>:<value>" adds
// count samples of value; steps apart by spaces.
void run(RtcEchoMix &mix, const QString &steps, std::vector<qint16> *last)
{
    for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList numbers = step.mid(1).split(QLatin1Char(':'));
        if (step.startsWith(QLatin1Char('t'))) {
            *last = mix.take(numbers.at(0).toLongLong());
        } else if (step.startsWith(QLatin1Char('s'))) {
            mix.skip(numbers.at(0).toLongLong());
        } else {
            const std::vector<qint16> samples(size_t(numbers.at(1).toInt()), qint16(numbers.at(2).toInt()));
            mix.add(numbers.at(0).toLongLong(), samples.data(), int(samples.size()));
        }
    }
}

// "<value>*<count>" runs, apart by spaces.
std::vector<qint16> runs(const QString &text)
{
    std::vector<qint16> samples;
    for (const QString &run : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = run.split(QLatin1Char('*'));
        samples.insert(samples.end(), size_t(parts.at(1).toInt()), qint16(parts.at(0).toInt()));
    }
    return samples;
}

QByteArray shown(const std::vector<qint16> &samples)
{
    QByteArray text;
    for (size_t i = 0; i < samples.size();) {
        size_t j = i;
        while (j < samples.size() && samples[j] == samples[i])
            ++j;
        text += QByteArray::number(samples[i]) + '*' + QByteArray::number(qulonglong(j - i)) + ' ';
        i = j;
    }
    return text.trimmed();
}

} // namespace

void TestRtcEchoCancellers::mixFollowsTheClock_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("lastTake");
    QTest::newRow("two feeds at once are summed where they overlap")
        << "t1000 a1000:20:100 a1010:20:50 t1040" << "100*10 150*10 50*10 0*10";
    QTest::newRow("a feed that stalls leaves silence, the rest stays in its place")
        << "t1000 a1000:10:5 a1030:10:5 t1040" << "5*10 0*20 5*10";
    QTest::newRow("a burst of sound is handed on as the clock reaches it")
        << "t1000 a1000:40:7 t1010 t1020" << "7*10";
    QTest::newRow("sound that comes after its place was handed on is left out")
        << "t1000 t1020 a1010:20:7 t1040" << "7*10 0*10";
    QTest::newRow("sound further ahead than the mix holds is left out")
        << "t1000 a1090:20:3 t1095 t1110" << "3*5 0*10";
    QTest::newRow("louder than full scale is clipped")
        << "t1000 a1000:10:30000 a1000:10:30000 a1010:10:-30000 a1010:10:-30000 t1020" << "32767*10 -32768*10";
    QTest::newRow("a take too late for all of it hands on the last stretch the mix holds")
        << "t1000 a1000:10:9 a1090:10:4 t1150" << "0*40 4*10 0*50";
    QTest::newRow("sound before the first take is left out, and the first take hands on nothing")
        << "a1000:10:9 t1005" << "";
    QTest::newRow("a take that does not move on hands on nothing")
        << "t1000 a1000:10:9 t1000" << "";
    // The microphone lost a stretch: the mix of that stretch goes with it,
    // and what the microphone records next meets its own echo.
    QTest::newRow("a stretch the microphone lost is not handed on, what follows stays in its place")
        << "t1000 a1000:10:1 a1010:20:2 a1030:10:3 t1010 s1030 t1040" << "3*10";
    QTest::newRow("a skip longer than the mix holds drops it all")
        << "t1000 a1000:90:5 s1500 a1500:10:6 t1510" << "6*10";
    QTest::newRow("a skip to where the mix was handed on already changes nothing")
        << "t1000 a1000:20:7 t1010 s1005 t1020" << "7*10";
    QTest::newRow("a skip before the first take starts nothing")
        << "s1000 a1000:10:9 t1010" << "";
}

void TestRtcEchoCancellers::mixFollowsTheClock()
{
    QFETCH(QString, steps);
    QFETCH(QString, lastTake);
    RtcEchoMix mix(kHeld);
    std::vector<qint16> last;
    run(mix, steps, &last);
    QCOMPARE(shown(last), shown(runs(lastTake)));
}

// A sink plays a piece right after the one before while its time is
// nearer than the threshold to that (no gap, no overlap), and at its time
// once it is further: the canceller must hear it where it plays.
void TestRtcEchoCancellers::speakerPlacesAsTheSinkDoes_data()
{
    QTest::addColumn<QString>("pieces"); // "<position>:<count>" apart by spaces
    QTest::addColumn<QString>("placed");
    QTest::newRow("the first piece plays at its time") << "1000:10" << "1000";
    QTest::newRow("pieces a little off their times play one after the other")
        << "1000:10 1013:10 1017:10 1035:10" << "1000 1010 1020 1030";
    QTest::newRow("a piece as far off as the threshold plays at its time, the next ones follow it")
        << "1000:10 1030:10 1040:10 1048:10" << "1000 1030 1040 1050";
    QTest::newRow("a piece timed before the end of the last plays at its time when it is that far back")
        << "1000:10 1010:10 990:10 1000:10" << "1000 1010 990 1000";
}

void TestRtcEchoCancellers::speakerPlacesAsTheSinkDoes()
{
    QFETCH(QString, pieces);
    QFETCH(QString, placed);
    RtcSpeakerPlace place(20);
    QStringList positions;
    for (const QString &piece : pieces.split(QLatin1Char(' '))) {
        const QStringList numbers = piece.split(QLatin1Char(':'));
        positions << QString::number(place.place(numbers.at(0).toLongLong(), numbers.at(1).toInt()));
    }
    QCOMPARE(positions.join(QLatin1Char(' ')), placed);
}

// A sink that fell behind does not align a late piece (it would write
// where the device has played already) but starts it at its time, and a
// sink correcting its clock against the device's starts again elsewhere:
// its pieces then play up to the alignment threshold away from where
// their times say, for as long as it goes on aligning to them. The mix
// must hold the speaker's sound where it really plays, or the canceller
// finds the echo ahead of what it is told was played and cannot take it
// out. And a sink that goes back writes over its own sound.
void TestRtcEchoCancellers::mixFollowsWhereTheSpeakerReallyPlays_data()
{
    // As for mixFollowsTheClock, and "p<position>:<count>:<value>[:<cutoff>]"
    // puts a speaker's piece, "e<end>" tells where the sink's last piece
    // really ends (-1: not told).
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("lastTake");
    QTest::newRow("a piece the sink wrote elsewhere is moved there, the next follows it")
        << "t1000 p1000:10:5 e1030 p1030:10:6 t1050" << "0*20 5*10 6*10 0*10";
    QTest::newRow("a piece the sink wrote earlier is moved back")
        << "t1000 p1060:10:5 e1010 p1010:10:6 t1030" << "5*10 6*10 0*10";
    QTest::newRow("a sink that does not tell leaves the pieces where their times say")
        << "t1000 p1000:10:5 e-1 p1010:10:6 t1030" << "5*10 6*10 0*10";
    QTest::newRow("a sink less than the slack off leaves the piece")
        << "t1000 p1000:10:5 e1013 t1020" << "5*10 0*10";
    QTest::newRow("a piece going back writes over what the speaker wrote there")
        << "t1000 p1000:40:5 p1010:10:6 t1040" << "5*10 6*10 5*20";
    QTest::newRow("a moved piece writes over the older piece where it lands")
        << "t1000 p1000:40:5 p1040:10:6 e1040 t1050" << "5*30 6*10 0*10";
    QTest::newRow("a piece moved to where the speaker had played already loses what came late")
        << "t1000 p1030:20:5:1010 e1020 t1060" << "0*10 5*10 0*40";
    QTest::newRow("a piece handed on already still sounds where it really plays")
        << "t1000 p1000:10:5 t1010 e1030 t1030" << "0*10 5*10";
    // A sink that tells its pieces back and forth while it writes them
    // one after the other: the first move is made, the move back is not.
    QTest::newRow("a sink telling a move back and forth leaves the pieces where it first moved them")
        << "t1000 p1000:10:1 e1010 p1010:10:2 e1028 p1020:10:3 e1030 p1030:10:4 e1048 p1040:10:5 e1050 t1060"
        << "1*10 0*8 2*10 3*10 4*10 5*10 0*2";
    QTest::newRow("a move back the sink tells long enough without a break is made")
        << "t1000 p1000:10:1 e1010 p1010:10:2 e1028 p1020:10:3 e1030 p1030:10:4 e1040 p1040:10:5 e1050 "
           "p1050:10:6 e1060 p1060:10:7 e1070 t1080"
        << "1*10 0*8 2*10 3*10 4*10 5*2 6*10 7*10 0*10";
}

void TestRtcEchoCancellers::mixFollowsWhereTheSpeakerReallyPlays()
{
    QFETCH(QString, steps);
    QFETCH(QString, lastTake);
    RtcEchoMix mix(kHeld);
    RtcSpeakerTrack track(20, 5, 30);
    std::vector<qint16> last;
    for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList numbers = step.mid(1).split(QLatin1Char(':'));
        if (step.startsWith(QLatin1Char('p'))) {
            const std::vector<qint16> samples(size_t(numbers.at(1).toInt()), qint16(numbers.at(2).toInt()));
            track.put(mix, numbers.at(0).toLongLong(), samples.data(), int(samples.size()),
                      numbers.size() > 3 ? numbers.at(3).toLongLong() : 0);
        } else if (step.startsWith(QLatin1Char('e'))) {
            track.ended(mix, numbers.at(0).toLongLong());
        } else {
            run(mix, step, &last);
        }
    }
    QCOMPARE(shown(last), shown(runs(lastTake)));
}

namespace {

// One piece a real speaker was handed, as its sink's pad saw it: when (the
// system's clock), the time it plays at, its length, and what the sink
// told of its device's stream then.
struct HeardPiece
{
    quint64 now;
    quint64 at;
    int count;
    RtcEchoReference::SinkReport report;
};

// The lines of a recorded timeline that start with tag, each count words
// (or up to most) apart by spaces ("#" lines aside); none, with error set,
// when a line has another count.
std::vector<QList<QByteArray>> timelineLines(const QString &path, const QByteArray &tag, int count, QString *error,
                                             int most = 0)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = file.errorString();
        return {};
    }
    std::vector<QList<QByteArray>> lines;
    while (!file.atEnd()) {
        const QList<QByteArray> words = file.readLine().simplified().split(' ');
        if (words.value(0) != tag)
            continue;
        if (words.size() < count || words.size() > std::max(count, most)) {
            *error = QStringLiteral("a line of %1 words").arg(words.size());
            return {};
        }
        lines.push_back(words);
    }
    return lines;
}

// A recorded timeline: "s <now ns> <at ns> <samples> <next sample> <rate>
// <playing ns>" a line, "#" lines aside.
std::vector<HeardPiece> readTimeline(const QString &path, QString *error)
{
    std::vector<HeardPiece> pieces;
    for (const QList<QByteArray> &words : timelineLines(path, "s", 7, error)) {
        HeardPiece piece { words.at(1).toULongLong(), words.at(2).toULongLong(), words.at(3).toInt(), {} };
        piece.report.next = words.at(4).toLongLong();
        piece.report.rate = words.at(5).toInt();
        piece.report.playing = words.at(6).toLongLong();
        pieces.push_back(piece);
    }
    return pieces;
}

// Where the sink wrote a piece's last sample, by its own account at the
// next piece: the offset it writes next in its device's stream, placed by
// where the device plays at that moment. -1 where it did not tell.
qint64 writtenEnd(const HeardPiece &next)
{
    if (next.report.next < 0 || next.report.rate <= 0 || next.report.playing < 0)
        return -1;
    const qint64 now = RtcEchoReference::position(next.now);
    return now + next.report.next * RtcEchoReference::kRate / next.report.rate
        - RtcEchoReference::position(quint64(next.report.playing));
}

} // namespace

// A speaker whose playback faltered (its process stopped, the sound
// server's buffer ran dry) starts again where its sink finds itself, not
// where its pieces' times say: recorded from the real student client's
// speaker (PulseAudio's sink) in the echo test while it was stopped again
// and again. Replayed into the mix as the engine does it, nine pieces in
// ten must lie within 5 ms of where the sink wrote them (a move back the
// sink tells is followed only once it has told it for a while): the
// canceller cannot take out an echo that comes before what it is told was
// played, and one that comes tens of ms after it only slowly. Ignoring the
// sink's report put a third to a half of the pieces elsewhere.
void TestRtcEchoCancellers::mixFollowsARecordedSinkThroughItsFalters_data()
{
    QTest::addColumn<QString>("timeline");
    // A recorded timeline (tests/data/echo), by the stops it went through.
    QTest::newRow("stops of 500, 100, 200, 300 and 400 ms") << "falters-1.txt";
    QTest::newRow("the same, another lesson") << "falters-2.txt";
}

void TestRtcEchoCancellers::mixFollowsARecordedSinkThroughItsFalters()
{
    QFETCH(QString, timeline);
    QString error;
    const std::vector<HeardPiece> pieces
        = readTimeline(QStringLiteral(LESSONRY_TEST_DATA_DIR "/echo/") + timeline, &error);
    // Each piece sounds as its own number.
    QVERIFY2(pieces.size() > 100 && pieces.size() < 32767, qPrintable(error));
    RtcEchoMix mix(RtcEchoReference::kRate * RtcEchoReference::kAheadMs / 1000);
    RtcSpeakerTrack track(RtcEchoReference::kRate * RtcEchoReference::kSpeakerAlignMs / 1000);
    // Where each piece lies, as handed on and as written.
    const qint64 first = RtcEchoReference::position(pieces.front().now);
    const qint64 span = RtcEchoReference::position(pieces.back().now) - first + RtcEchoReference::kRate;
    std::vector<int> handed(size_t(span), 0); // as handed to the canceller
    std::vector<int> written(size_t(span), 0); // as the sink wrote it, the latest write
    const auto at = [&](std::vector<int> &samples, qint64 position) -> int * {
        return position >= first && position < first + span ? &samples[size_t(position - first)] : nullptr;
    };
    // Pieces the sink wrote elsewhere than their times alone place them
    // (RtcSpeakerPlace): what the timeline holds for the placement to do.
    RtcSpeakerPlace byTimes(RtcEchoReference::kRate * RtcEchoReference::kSpeakerAlignMs / 1000);
    int elsewhere = 0;
    // The microphone's pieces come some 10 ms after they were recorded.
    const qint64 micLag = RtcEchoReference::kRate / 100;
    mix.take(first - micLag);
    for (size_t k = 0; k < pieces.size(); ++k) {
        const HeardPiece &piece = pieces[k];
        const qint64 now = RtcEchoReference::position(piece.now);
        const std::vector<qint16> samples(size_t(piece.count), qint16(k + 1));
        track.ended(mix, RtcEchoReference::sinkEnd(piece.report, now));
        const qint64 position = RtcEchoReference::position(piece.at);
        track.put(mix, position, samples.data(), piece.count, now);
        const qint64 timed = byTimes.place(position, piece.count);
        const qint64 from = mix.next();
        const std::vector<qint16> out = mix.take(now - micLag);
        for (size_t i = 0; i < out.size(); ++i) {
            if (int *sample = at(handed, from + qint64(i)))
                *sample = out[i];
        }
        const qint64 end = k + 1 < pieces.size() ? writtenEnd(pieces[k + 1]) : -1;
        if (end < 0)
            continue;
        if (std::abs(end - piece.count - timed) >= RtcSpeakerTrack::kSlackSamples)
            ++elsewhere;
        // What was due before the piece came is not played.
        for (qint64 p = std::max(end - piece.count, now); p < end; ++p) {
            if (int *sample = at(written, p))
                *sample = int(k + 1);
        }
    }
    // Where each piece begins as the sink left it in its device's stream,
    // and as handed to the canceller (-1: not at all).
    std::vector<qint64> writtenAt(pieces.size() + 1, -1);
    std::vector<qint64> handedAt(pieces.size() + 1, -1);
    for (qint64 p = first; p < std::min(first + span, mix.next()); ++p) {
        for (auto [samples, starts] : { std::make_pair(&written, &writtenAt), std::make_pair(&handed, &handedAt) }) {
            const int piece = *at(*samples, p);
            if (piece > 0 && (*starts)[size_t(piece)] < 0)
                (*starts)[size_t(piece)] = p;
        }
    }
    // Each piece the sink played, against where the canceller is handed
    // it: missing, or further off than the canceller follows at once.
    const qint64 near = RtcEchoReference::kRate * 5 / 1000;
    int judged = 0;
    int misplaced = 0;
    for (size_t k = 1; k < writtenAt.size(); ++k) {
        if (writtenAt[k] < 0)
            continue;
        ++judged;
        if (handedAt[k] < 0 || std::abs(handedAt[k] - writtenAt[k]) > near)
            ++misplaced;
    }
    QVERIFY2(elsewhere * 10 > judged, "the timeline has few pieces written elsewhere than their times");
    QVERIFY2(misplaced * 10 <= judged,
             qPrintable(QStringLiteral("%1 of %2 pieces handed on more than 5 ms away from where the sink wrote them, or "
                                       "not at all (%3 pieces elsewhere than their times)")
                            .arg(misplaced).arg(judged).arg(elsewhere)));
}

namespace {

// Where place puts each of pieces ("<stamp>:<count>:<arrived>", with
// ":d" when marked discontinuous, apart by spaces), apart by spaces.
QString placeAll(RtcRecordedPlace &place, const QString &pieces)
{
    QStringList positions;
    for (const QString &piece : pieces.split(QLatin1Char(' '))) {
        const QStringList numbers = piece.split(QLatin1Char(':'));
        positions << QString::number(place.place(numbers.at(0).toLongLong(), numbers.at(1).toInt(),
                                                 numbers.at(2).toLongLong(), numbers.size() > 3));
    }
    return positions.join(QLatin1Char(' '));
}

} // namespace

// The microphone's pieces are placed where they were recorded, by the
// count of their samples through a run of them, so that the one that came
// soonest ends lead after it came. A busy machine's source that fell
// behind jumps its stamps to the clock and hands on what it kept back
// stamped after that: at those stamps the mix was handed on ahead of the
// speakers, whose sound was then left out. After a stop of a few hundred
// ms PulseAudio's source stamped its pieces 100 ms and more before they
// were recorded, for seconds: at those stamps the echo came before what
// the mix said was played, where no canceller takes it out. Each stop
// makes a run of its own, placed anew, and the placement of a run stays
// put: corrected as the stamps went after each stop, the echo lay as much
// as 30 ms nearer or further from one stop to the next.
void TestRtcEchoCancellers::microphonePlacedByItsRuns_data()
{
    QTest::addColumn<QString>("pieces"); // as placeAll takes them
    QTest::addColumn<QString>("placed");
    QTest::addColumn<int>("soonPieces"); // judged right after a stop
    QTest::newRow("the soonest piece ends lead after it came")
        << "100:10:105 110:10:115 120:10:125" << "100 110 120" << 2;
    QTest::newRow("stamps ahead of the sound: the run placed back, each piece after the one before")
        << "100:10:95 110:10:105 120:10:125" << "90 100 110" << 2;
    QTest::newRow("a piece that came sooner places the run further back")
        << "100:10:110 110:10:105 120:10:130" << "105 100 110" << 2;
    QTest::newRow("stamps behind the sound: the run placed forward at once")
        << "100:10:140 110:10:150 120:10:160" << "135 145 155" << 2;
    QTest::newRow("what a stop kept back, coming at once, late, does not move the run")
        << "100:10:105 110:10:140 120:10:140 130:10:140" << "100 110 120 130" << 2;
    QTest::newRow("a jump of the stamps ahead starts a run placed by its own pieces")
        << "100:10:105 110:10:115 300:10:280 310:10:290" << "100 110 275 285" << 2;
    QTest::newRow("a jump of the stamps that fell behind starts a run placed forward")
        << "100:10:105 110:10:115 200:10:260 210:10:270" << "100 110 255 265" << 2;
    QTest::newRow("a run placed forward is not kept for the next, placed back")
        << "100:10:140 110:10:150 300:10:295 310:10:305" << "135 145 290 300" << 2;
    QTest::newRow("a piece marked discontinuous starts a run though its stamp follows")
        << "100:10:95 110:10:105 120:10:135:d 130:10:145" << "90 100 130 140" << 2;
    QTest::newRow("stamps off their count by no more than the tolerance follow the count")
        << "100:10:105 111:10:116 119:10:125" << "100 110 120" << 2;
    QTest::newRow("sound lost with the stamps going on: a stretch at its pace later than behind places the run")
        << "100:10:105 110:10:135 120:10:145 130:10:155 140:10:165" << "100 110 120 150 160" << 2;
    QTest::newRow("one piece in the stretch that came sooner leaves the run")
        << "100:10:105 110:10:135 120:10:132 130:10:155" << "100 110 120 130" << 2;
    QTest::newRow("a whole window of pieces later than ease past the soonest, not behind, eases the run")
        << "100:10:90 110:10:106 120:10:116 130:10:126 140:10:136 150:10:146" << "85 95 105 115 131 141" << 2;
    QTest::newRow("a window later by no more than ease leaves the run")
        << "100:10:101 110:10:116 120:10:126 130:10:136 140:10:146 150:10:156" << "96 106 116 126 136 146" << 2;
    QTest::newRow("after a stop its own first pieces at their pace, later than behind, place the run")
        << "100:10:105 110:10:115 120:10:190 130:10:200 140:10:210" << "100 110 120 195 205" << 2;
    QTest::newRow("after a stop a first stretch at pace in time leaves later ones to the steady pieces")
        << "100:10:105 110:10:115 200:10:205 210:10:215 220:10:260 230:10:270 240:10:280"
        << "100 110 200 210 220 230 275" << 2;
    QTest::newRow("after a stop what it kept back, coming in two goes, is not a stretch at pace")
        << "100:10:105 110:10:115 120:10:170 130:10:171 140:10:195" << "100 110 120 130 140" << 3;
    QTest::newRow("a shorter stop leaves the run to the steady pieces")
        << "100:10:105 110:10:115 120:10:150 130:10:160 140:10:170" << "100 110 120 130 165" << 2;
}

void TestRtcEchoCancellers::microphonePlacedByItsRuns()
{
    QFETCH(QString, pieces);
    QFETCH(QString, placed);
    QFETCH(int, soonPieces);
    RtcRecordedPlace place(5, 4, 5, 1, 3, 8, 50, soonPieces);
    QCOMPARE(placeAll(place, pieces), placed);
}

namespace {

// A piece of a recorded microphone timeline: when it reached the
// canceller, its stamps, and where its echo says it was recorded (samples
// on the clock; -1: not known).
struct RecordedPiece
{
    quint64 now;
    quint64 from;
    quint64 until;
    qint64 heard;
    bool discontinuous;
};

// The recorded timeline of that name in tests/data/echo: "m <now ns>
// <from ns> <until ns> <queued> <server> <rate> <heard ns|-> [d]" a line
// (d: marked discontinuous); what the source told (queued, server, rate)
// is kept as recorded, not replayed.
std::vector<RecordedPiece> readSourceTimeline(const QString &name, QString *error)
{
    std::vector<RecordedPiece> pieces;
    for (const QList<QByteArray> &words :
         timelineLines(QStringLiteral(LESSONRY_TEST_DATA_DIR "/echo/") + name, "m", 8, error, 9)) {
        const qint64 heard = words.at(7) == "-" ? -1 : RtcEchoReference::position(words.at(7).toULongLong());
        pieces.push_back({ words.at(1).toULongLong(), words.at(2).toULongLong(), words.at(3).toULongLong(), heard,
                           words.value(8) == "d" });
    }
    return pieces;
}

// Where the engine places each of pieces (samples on the clock).
std::vector<qint64> placeRecorded(const std::vector<RecordedPiece> &pieces)
{
    RtcRecordedPlace place = RtcEchoReference::recordedPlace();
    std::vector<qint64> placed;
    for (const RecordedPiece &piece : pieces) {
        const qint64 stamped = RtcEchoReference::position(piece.from);
        placed.push_back(place.place(stamped, int(RtcEchoReference::position(piece.until) - stamped),
                                     RtcEchoReference::position(piece.now), piece.discontinuous));
    }
    return placed;
}

} // namespace

namespace {

qint64 median(std::vector<qint64> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

} // namespace

// Recorded from the real student client's microphone (PulseAudio's
// source) in the echo test while the client was stopped again and again:
// where each piece was recorded is told by where its echo of the speaker's
// sound lay against where the mix (the sink's own report) placed that
// sound. Replayed as the engine places the microphone, the echo of no more
// than one piece in 25 may come more than 20 ms before what the canceller
// is told was played (no canceller takes that out), nor more than 100 ms
// after it (beyond what it follows at once). And the echo must lie as far
// behind the mix after every stop as through the lesson, within 10 ms
// (each run of a second or more between stops, the 200 ms at either end
// left out, where the echo's 400 ms windows straddle the stop): a
// canceller that finds it elsewhere after a stop must find it anew, and
// the echo comes back meanwhile. Placed at their stamps as they are, 43 %
// of the pieces lay more than 100 ms after it; placed by all PulseAudio's
// source says it holds (its latency and its own buffer), 5.4 % more than
// 20 ms before it: after a stop of its client of a few hundred ms
// PulseAudio says 100 ms and more too much for up to a second; placed by
// the stamps' corrections as they came after each stop, the echo lay 1 to
// 12 ms behind the mix after three of eight stops, 20 to 28 ms after the
// others.
void TestRtcEchoCancellers::microphoneFollowsARecordedSourceThroughItsFalters_data()
{
    QTest::addColumn<QString>("timeline"); // in tests/data/echo
    QTest::newRow("stops of 100 to 400 ms") << "source-falters-1.txt";
}

void TestRtcEchoCancellers::microphoneFollowsARecordedSourceThroughItsFalters()
{
    QFETCH(QString, timeline);
    QString error;
    const std::vector<RecordedPiece> pieces = readSourceTimeline(timeline, &error);
    QVERIFY2(pieces.size() > 100, qPrintable(error));
    const int rate = RtcEchoReference::kRate;
    const std::vector<qint64> placed = placeRecorded(pieces);
    const qint64 before = rate * 20 / 1000;
    const qint64 after = rate * 100 / 1000;
    int judged = 0;
    int early = 0;
    int late = 0;
    // Where each piece's echo lay behind the mix, by run between stops.
    const qint64 unknown = std::numeric_limits<qint64>::min();
    std::vector<std::vector<qint64>> runs;
    qint64 next = -1;
    for (size_t k = 0; k < pieces.size(); ++k) {
        const RecordedPiece &piece = pieces[k];
        const qint64 stamped = RtcEchoReference::position(piece.from);
        if (stamped != next)
            runs.emplace_back();
        next = RtcEchoReference::position(piece.until);
        runs.back().push_back(piece.heard < 0 ? unknown : placed[k] - piece.heard);
        if (piece.heard < 0)
            continue;
        ++judged;
        // Placed before it was recorded: its echo comes before the mix.
        if (piece.heard - placed[k] > before)
            ++early;
        else if (placed[k] - piece.heard > after)
            ++late;
    }
    QVERIFY2(judged > 1000, "the timeline tells where too few pieces were recorded");
    QVERIFY2(early * 25 <= judged && late * 25 <= judged,
             qPrintable(QStringLiteral("of %1 pieces, the echo of %2 more than 20 ms before the mix, of %3 more than "
                                       "100 ms after it")
                            .arg(judged).arg(early).arg(late)));
    const size_t edge = 20; // pieces of 10 ms
    std::vector<qint64> behind;
    for (const std::vector<qint64> &run : runs) {
        std::vector<qint64> told;
        for (size_t k = edge; k + edge < run.size(); ++k) {
            if (run[k] != unknown)
                told.push_back(run[k]);
        }
        if (run.size() >= 100 && told.size() >= edge)
            behind.push_back(median(told));
    }
    QVERIFY2(behind.size() >= 6, "the timeline has too few runs between stops");
    const qint64 lesson = median(behind);
    QStringList runsOff;
    for (qint64 run : behind) {
        if (std::abs(run - lesson) > rate * 10 / 1000)
            runsOff << QString::number(run * 1000 / rate);
    }
    QVERIFY2(runsOff.isEmpty(),
             qPrintable(QStringLiteral("the echo lay %1 ms behind the mix through the lesson, %2 ms after %3 of %4 stops")
                            .arg(lesson * 1000 / rate).arg(runsOff.join(QStringLiteral(", ")))
                            .arg(runsOff.size()).arg(behind.size())));
}

// After a stop of its client of 300 ms and more the sound server can lose
// sound with the microphone's stamps going on as if it had not: from then
// on every piece was recorded that much later than its stamp says
// (recorded from the real student client in the echo test, where each
// piece was recorded told by its echo against the mix). Until its run is
// placed anew by the pieces coming later, they are placed before they
// were recorded and the echo comes before what the canceller is told was
// played, where no canceller takes it out. Replayed as the engine places
// the microphone, after each stop that lost sound every piece from 100
// ms after the pieces came again (about when the sound the stop kept back
// has come and a few at their pace after it) until 300 ms after must lie
// no earlier than where it was recorded (it does from 0 to 73 ms after;
// waiting for 200 ms of pieces at their pace there, from 102 to 137 ms
// after 7 of 10 such stops).
void TestRtcEchoCancellers::microphonePlacedAnewSoonAfterAStopThatLostSound_data()
{
    QTest::addColumn<QString>("timeline"); // in tests/data/echo
    QTest::newRow("lesson 1") << "source-falters-2.txt";
    QTest::newRow("lesson 2") << "source-falters-3.txt";
}

void TestRtcEchoCancellers::microphonePlacedAnewSoonAfterAStopThatLostSound()
{
    QFETCH(QString, timeline);
    QString error;
    const std::vector<RecordedPiece> pieces = readSourceTimeline(timeline, &error);
    QVERIFY2(pieces.size() > 1000, qPrintable(error));
    const std::vector<qint64> placed = placeRecorded(pieces);
    const qint64 ms = RtcEchoReference::kRate / 1000;
    const auto arrived = [&pieces](size_t k) { return RtcEchoReference::position(pieces[k].now); };
    // Where the pieces around k were recorded against their stamps, by
    // those that came from first to last ms after k came.
    const auto recordedOff = [&](size_t k, qint64 first, qint64 last) {
        std::vector<qint64> off;
        for (size_t j = 0; j < pieces.size(); ++j) {
            const qint64 since = arrived(j) - arrived(k);
            if (since >= first * ms && since < last * ms && pieces[j].heard >= 0)
                off.push_back(pieces[j].heard - RtcEchoReference::position(pieces[j].from));
        }
        return off.size() >= 10 ? median(off) : std::numeric_limits<qint64>::min();
    };
    int lost = 0;
    QStringList early;
    for (size_t k = 1; k < pieces.size(); ++k) {
        // A stop: no piece came for 250 ms.
        if (arrived(k) - arrived(k - 1) < 250 * ms)
            continue;
        const qint64 offBefore = recordedOff(k - 1, -500, 1);
        const qint64 offAfter = recordedOff(k, 300, 900);
        if (offBefore == std::numeric_limits<qint64>::min() || offAfter == std::numeric_limits<qint64>::min()
            || offAfter - offBefore < 40 * ms)
            continue;
        ++lost;
        qint64 latest = -1; // ms after they came again, of the last piece placed early
        for (size_t j = k; j < pieces.size() && arrived(j) - arrived(k) < 300 * ms; ++j) {
            const qint64 recorded = RtcEchoReference::position(pieces[j].from) + offAfter;
            if (placed[j] < recorded - 5 * ms)
                latest = (arrived(j) - arrived(k)) / ms;
        }
        if (latest >= 100)
            early << QStringLiteral("%1 ms (%2 lost)").arg(latest).arg((offAfter - offBefore) / ms);
    }
    QVERIFY2(lost >= 4, "the timeline has too few stops that lost sound");
    QVERIFY2(early.isEmpty(),
             qPrintable(QStringLiteral("after %1 of %2 stops that lost sound pieces were placed before they were "
                                       "recorded until %3 after they came again")
                            .arg(early.size()).arg(lost).arg(early.join(QStringLiteral(", ")))));
}

// The mix is handed on up to where each piece of the microphone ends: a
// piece whose length is taken for 16-bit mono at the mix's rate whatever
// it is (stereo, floats, another rate) ends the mix elsewhere than its
// sound.
void TestRtcEchoCancellers::microphonePieceLastsAsItsFormatSays_data()
{
    QTest::addColumn<QByteArray>("caps"); // empty: none
    QTest::addColumn<int>("bytes");
    QTest::addColumn<qint64>("durationMs"); // -1: none
    QTest::addColumn<qint64>("expectedUs"); // -1: not known
    const QByteArray raw = "audio/x-raw,layout=interleaved,";
    QTest::newRow("16-bit mono at the mix's rate") << raw + "format=S16LE,rate=48000,channels=1" << 960 << qint64(-1) << qint64(10000);
    QTest::newRow("16-bit stereo") << raw + "format=S16LE,rate=48000,channels=2" << 1920 << qint64(-1) << qint64(10000);
    QTest::newRow("floats") << raw + "format=F32LE,rate=48000,channels=1" << 1920 << qint64(-1) << qint64(10000);
    QTest::newRow("another rate") << raw + "format=S16LE,rate=16000,channels=1" << 320 << qint64(-1) << qint64(10000);
    QTest::newRow("the format before the piece's own duration")
        << raw + "format=S16LE,rate=16000,channels=1" << 320 << qint64(20) << qint64(10000);
    QTest::newRow("no format: the piece's duration") << QByteArray() << 960 << qint64(20) << qint64(20000);
    QTest::newRow("neither") << QByteArray("video/x-raw") << 960 << qint64(-1) << qint64(-1);
}

void TestRtcEchoCancellers::microphonePieceLastsAsItsFormatSays()
{
    QFETCH(QByteArray, caps);
    QFETCH(int, bytes);
    QFETCH(qint64, durationMs);
    QFETCH(qint64, expectedUs);
    gst_init(nullptr, nullptr);
    GstCaps *format = caps.isEmpty() ? nullptr : gst_caps_from_string(caps.constData());
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, gsize(bytes), nullptr);
    if (durationMs >= 0)
        GST_BUFFER_DURATION(buffer) = GstClockTime(durationMs) * GST_MSECOND;
    const quint64 length = RtcEchoReference::pieceLength(format, buffer);
    gst_buffer_unref(buffer);
    if (format)
        gst_caps_unref(format);
    QCOMPARE(GST_CLOCK_TIME_IS_VALID(length) ? qint64(length / GST_USECOND) : qint64(-1), expectedUs);
}

namespace {

GstPadProbeReturn stampAhead(GstPad *, GstPadProbeInfo *info, gpointer)
{
    GstBuffer *buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_BUFFER_PTS(buffer) += 300 * GST_MSECOND;
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    return GST_PAD_PROBE_OK;
}

} // namespace

// A microphone whose stamps ran ahead of its sound is placed back; one
// that replaces it (another device, or silence) stamps as it records,
// and placed back as far its mix was handed on that far behind its sound:
// the canceller heard the speakers' sound later than their echo, and lost
// it, until the correction eased seconds later.
void TestRtcEchoCancellers::anotherMicrophoneIsNotPlacedBackAsTheLastOne()
{
    RtcEchoReference reference;
    if (reference.name().isEmpty())
        QSKIP("GStreamer has no echo probe here");
    const QByteArray description = "audiotestsrc name=first is-live=true samplesperbuffer=480 wave=silence "
                                   "! capsfilter name=format caps=audio/x-raw,format=S16LE,rate=48000,channels=1 ! "
        + reference.cancellerDescription(true) + "fakesink sync=false async=false";
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.constData(), &error);
    QVERIFY2(pipeline && !error, error ? error->message : "no pipeline");
    GstClock *clock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(pipeline), clock);
    gst_object_unref(clock);
    QVERIFY(reference.attachCanceller(pipeline));
    GstElement *first = gst_bin_get_by_name(GST_BIN(pipeline), "first");
    GstPad *out = gst_element_get_static_pad(first, "src");
    gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_BUFFER, &stampAhead, nullptr, nullptr);
    gst_object_unref(out);
    QVERIFY(gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
    const auto behind = [&reference] { return RtcEchoReference::position(reference.now()) - reference.handedOn(); };
    // A second of the first microphone, placed back by most of 300 ms.
    QTRY_VERIFY_WITH_TIMEOUT(reference.handedOn() > 0, 10000);
    const qint64 started = reference.handedOn();
    const auto leastLagUntil = [&](qint64 from, qint64 samples) {
        // The least over the stretch: a loaded machine holds the pipeline
        // back now and then, a wrong correction holds every piece back.
        qint64 least = std::numeric_limits<qint64>::max();
        const bool reached = QTest::qWaitFor([&] {
            if (reference.handedOn() > from)
                least = std::min(least, behind());
            return reference.handedOn() > from + samples;
        }, 20000);
        return reached ? least : std::numeric_limits<qint64>::max();
    };
    const qint64 placedBack = leastLagUntil(started, RtcEchoReference::kRate);
    QVERIFY2(placedBack < RtcEchoReference::kRate / 10, QByteArray::number(placedBack).constData());

    gst_element_set_state(first, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(pipeline), first);
    gst_object_unref(first);
    GstElement *second = gst_element_factory_make("audiotestsrc", nullptr);
    const GstClockTime running = gst_clock_get_time(GST_ELEMENT_CLOCK(pipeline)) - gst_element_get_base_time(pipeline);
    g_object_set(second, "is-live", TRUE, "samplesperbuffer", 480, "wave", 4 /* silence */, "timestamp-offset",
                 gint64(running), nullptr);
    gst_bin_add(GST_BIN(pipeline), second);
    GstElement *format = gst_bin_get_by_name(GST_BIN(pipeline), "format");
    QVERIFY(gst_element_link(second, format));
    gst_object_unref(format);
    QVERIFY(gst_element_sync_state_with_parent(second));
    // Its pieces are handed on up to where they were recorded, about now.
    const qint64 switched = reference.handedOn();
    const qint64 lag = leastLagUntil(switched, RtcEchoReference::kRate / 2);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    QVERIFY2(lag < RtcEchoReference::kRate / 10,
             qPrintable(QStringLiteral("the mix is handed on %1 ms behind the clock").arg(lag * 1000 / RtcEchoReference::kRate)));
}

TEST_MESSAGES_GUILESS_MAIN(TestRtcEchoCancellers)
#include "tst_rtcechocancellers.moc"
