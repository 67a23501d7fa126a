#include "platform/rtc/rtcechoreference.h"

#include <QTest>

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
    void microphoneNeverAheadOfItsSound_data();
    void microphoneNeverAheadOfItsSound();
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

// A busy machine's microphone source that fell behind jumps its stamps to
// the clock and then hands on what it kept back, stamped after that: its
// stamps run ahead of its sound from then on. Placed at those stamps, the
// mix was handed on ahead of the speakers, whose sound then came after its
// place and was left out: the canceller heard silence for the rest of the
// lesson and the echo came back nearly whole.
void TestRtcEchoCancellers::microphoneNeverAheadOfItsSound_data()
{
    QTest::addColumn<QString>("pieces"); // "<stamp>:<count>:<arrived>" apart by spaces
    QTest::addColumn<QString>("placed");
    QTest::newRow("stamps no further ahead of the arrival than allowed stay")
        << "100:10:105 110:10:118 120:10:140" << "100 110 120";
    QTest::newRow("stamps further ahead are placed back to the allowance, the pieces after follow them")
        << "100:10:105 110:10:105 120:10:125 130:10:135" << "100 100 110 120";
    QTest::newRow("a jump of the stamps keeps the stretch the source lost, what it kept back is placed back")
        << "100:10:110 200:10:210 210:10:212 220:10:214 230:10:240" << "100 200 207 209 219";
    QTest::newRow("a whole window of pieces coming later than the allowance eases the correction")
        << "100:10:90 110:10:130 120:10:140 130:10:150 140:10:160 150:10:170" << "85 95 105 115 140 150";
    QTest::newRow("a correction no larger than the allowance stays")
        << "100:10:101 110:10:117 120:10:127 130:10:137 140:10:147 150:10:157" << "96 106 116 126 136 146";
}

void TestRtcEchoCancellers::microphoneNeverAheadOfItsSound()
{
    QFETCH(QString, pieces);
    QFETCH(QString, placed);
    RtcRecordedPlace place(5, 4);
    QStringList positions;
    for (const QString &piece : pieces.split(QLatin1Char(' '))) {
        const QStringList numbers = piece.split(QLatin1Char(':'));
        positions << QString::number(place.place(numbers.at(0).toLongLong(), numbers.at(1).toInt(), numbers.at(2).toLongLong()));
    }
    QCOMPARE(positions.join(QLatin1Char(' ')), placed);
}

QTEST_GUILESS_MAIN(TestRtcEchoCancellers)
#include "tst_rtcechocancellers.moc"
