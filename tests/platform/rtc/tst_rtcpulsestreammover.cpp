// Moving a recording back to its source, and finding a playback the
// server moved off its sink, through the sound server's client API,
// against a private PulseAudio server: what the server does, what it
// refuses, and a server that is away or does not answer.

#include "pulseaudioserver.h"
#include "testmain.h"

#include "platform/rtc/rtcpulsestreammover.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>

#include <atomic>

namespace {

// The recording's answer, waited for without holding the mover's thread.
struct Answer
{
    QSemaphore told;
    std::atomic<int> moved { -1 };
    RtcPulseStreamMover::Done done()
    {
        return [this](bool ok) {
            moved = ok ? 1 : 0;
            told.release();
        };
    }
};

} // namespace

class TestRtcPulseStreamMover : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void moveRecording_data();
    void moveRecording();
    void serverAwayOrSilent();
    void playbackElsewhere_data();
    void playbackElsewhere();

private:
    // The source the recording of index records from; empty when none.
    QByteArray sourceOf(uint index) const;

    PulseAudioServer m_sound;
    QProcess m_recording;
    uint m_index = 0;
};

void TestRtcPulseStreamMover::initTestCase()
{
    QVERIFY(m_sound.start());
    for (const QString &name : { QStringLiteral("mover_a"), QStringLiteral("mover_b"), QStringLiteral("mover_c") })
        QVERIFY(m_sound.loadNullSource(name, name) >= 0);
    QVERIFY(m_sound.pactl({ QStringLiteral("set-default-source"), QStringLiteral("mover_a") }));
    // A recording opened on the default source by its name, as the
    // engine's microphone is.
    m_recording.setProcessEnvironment(m_sound.clientEnvironment());
    m_recording.setStandardOutputFile(QProcess::nullDevice());
    m_recording.start(QStringLiteral("parec"), { QStringLiteral("-d"), QStringLiteral("mover_a"), QStringLiteral("--raw") });
    QVERIFY(m_recording.waitForStarted());
    QByteArray list;
    QTRY_VERIFY((m_sound.pactl({ QStringLiteral("list"), QStringLiteral("source-outputs"), QStringLiteral("short") }, &list), !list.trimmed().isEmpty()));
    m_index = list.split('\t').value(0).toUInt();
    QCOMPARE(sourceOf(m_index), QByteArray("mover_a"));
}

void TestRtcPulseStreamMover::cleanupTestCase()
{
    m_recording.terminate();
    m_recording.waitForFinished();
    QVERIFY(m_sound.stop());
}

QByteArray TestRtcPulseStreamMover::sourceOf(uint index) const
{
    QByteArray outputs;
    QByteArray sources;
    if (!m_sound.pactl({ QStringLiteral("list"), QStringLiteral("source-outputs"), QStringLiteral("short") }, &outputs)
        || !m_sound.pactl({ QStringLiteral("list"), QStringLiteral("sources"), QStringLiteral("short") }, &sources))
        return QByteArray();
    for (const QByteArray &output : outputs.split('\n')) {
        const QList<QByteArray> fields = output.split('\t');
        if (fields.size() < 2 || fields.at(0).toUInt() != index)
            continue;
        for (const QByteArray &source : sources.split('\n')) {
            const QList<QByteArray> named = source.split('\t');
            if (named.size() >= 2 && named.at(0) == fields.at(1))
                return named.at(1);
        }
    }
    return QByteArray();
}

void TestRtcPulseStreamMover::moveRecording_data()
{
    QTest::addColumn<bool>("known");    // the recording's own index, else one the server has not
    QTest::addColumn<QString>("source"); // where it is moved to
    QTest::addColumn<bool>("moved");
    QTest::addColumn<QString>("recordsFrom");
    QTest::newRow("to a source that is there") << true << QStringLiteral("mover_b") << true << QStringLiteral("mover_b");
    QTest::newRow("to a source that is not there") << true << QStringLiteral("mover_gone") << false << QStringLiteral("mover_b");
    QTest::newRow("a recording that is not there") << false << QStringLiteral("mover_c") << false << QStringLiteral("mover_b");
    QTest::newRow("to a name out of bounds") << true << QString(600, QLatin1Char('x')) << false << QStringLiteral("mover_b");
}

void TestRtcPulseStreamMover::moveRecording()
{
    QFETCH(bool, known);
    QFETCH(QString, source);
    QFETCH(bool, moved);
    QFETCH(QString, recordsFrom);
    RtcPulseStreamMover mover(m_sound.serverAddress().toUtf8());
    Answer answer;
    mover.moveRecording(known ? m_index : m_index + 1000, source.toUtf8(), answer.done());
    QVERIFY(answer.told.tryAcquire(1, 15000));
    QCOMPARE(answer.moved.load(), moved ? 1 : 0);
    QCOMPARE(sourceOf(m_index), recordsFrom.toUtf8());
    // Moved there by a client, the recording stays when the default moves
    // to it and away again.
    for (const QString &fallback : { QStringLiteral("mover_b"), QStringLiteral("mover_c"), QStringLiteral("mover_a") })
        QVERIFY(m_sound.pactl({ QStringLiteral("set-default-source"), fallback }));
    QCOMPARE(sourceOf(m_index), recordsFrom.toUtf8());
}

void TestRtcPulseStreamMover::serverAwayOrSilent()
{
    // No server at that address: refused at once.
    {
        RtcPulseStreamMover mover(QByteArrayLiteral("unix:") + QFile::encodeName(QDir::temp().filePath(QStringLiteral("none-here"))));
        Answer answer;
        mover.moveRecording(m_index, "mover_c", answer.done());
        QVERIFY(answer.told.tryAcquire(1, 15000));
        QCOMPARE(answer.moved.load(), 0);
        // Nothing known of a playback: none is taken back.
        Answer looked;
        mover.playbackElsewhere("ours", "mover_sink_a", looked.done());
        QVERIFY(looked.told.tryAcquire(1, 15000));
        QCOMPARE(looked.moved.load(), 0);
    }
    // A server that answers nobody: the caller is never held, and the
    // mover goes without telling.
    QVERIFY(m_sound.setFrozen(true));
    const auto thaw = qScopeGuard([this] { m_sound.setFrozen(false); });
    {
        RtcPulseStreamMover mover(m_sound.serverAddress().toUtf8());
        Answer answer;
        QElapsedTimer asked;
        asked.start();
        mover.moveRecording(m_index, "mover_c", answer.done());
        QVERIFY(asked.elapsed() < 1000);
        QVERIFY(!answer.told.tryAcquire(1, 300));
    }
}

void TestRtcPulseStreamMover::playbackElsewhere_data()
{
    QTest::addColumn<QString>("movedTo"); // where the server moves the playback (empty: nowhere)
    QTest::addColumn<QString>("asked");   // the sink it is looked for on
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("elsewhere");
    QTest::newRow("on its sink") << QString() << QStringLiteral("mover_sink_a") << QStringLiteral("ours") << false;
    QTest::newRow("moved to another") << QStringLiteral("mover_sink_b") << QStringLiteral("mover_sink_a") << QStringLiteral("ours") << true;
    QTest::newRow("moved back") << QStringLiteral("mover_sink_a") << QStringLiteral("mover_sink_a") << QStringLiteral("ours") << false;
    QTest::newRow("another's playback") << QStringLiteral("mover_sink_b") << QStringLiteral("mover_sink_a") << QStringLiteral("theirs") << false;
    QTest::newRow("a sink that is not there") << QStringLiteral("mover_sink_b") << QStringLiteral("mover_gone") << QStringLiteral("ours") << false;
}

void TestRtcPulseStreamMover::playbackElsewhere()
{
    QFETCH(QString, movedTo);
    QFETCH(QString, asked);
    QFETCH(QString, tag);
    QFETCH(bool, elsewhere);
    QList<int> sinks;
    const auto unload = qScopeGuard([&] {
        for (const int sink : sinks)
            m_sound.unloadModule(sink);
    });
    for (const QString &name : { QStringLiteral("mover_sink_a"), QStringLiteral("mover_sink_b") }) {
        sinks.append(m_sound.loadNullSink(name, name));
        QVERIFY(sinks.last() >= 0);
    }
    // A playback named as the engine names a received feed's.
    QProcess playback;
    playback.setProcessEnvironment(m_sound.clientEnvironment());
    playback.setStandardInputFile(QStringLiteral("/dev/zero"));
    playback.start(QStringLiteral("pacat"), { QStringLiteral("-d"), QStringLiteral("mover_sink_a"), QStringLiteral("--raw"),
                                              QStringLiteral("--property=%1=ours").arg(QLatin1String(RtcPulseStreamMover::kPlaybackProperty)) });
    QVERIFY(playback.waitForStarted());
    const auto stop = qScopeGuard([&playback] {
        if (playback.state() != QProcess::NotRunning) {
            playback.kill();
            playback.waitForFinished();
        }
    });
    QByteArray list;
    QTRY_VERIFY((m_sound.pactl({ QStringLiteral("list"), QStringLiteral("sink-inputs"), QStringLiteral("short") }, &list), !list.trimmed().isEmpty()));
    if (!movedTo.isEmpty())
        QVERIFY(m_sound.pactl({ QStringLiteral("move-sink-input"), QString::fromLatin1(list.split('\t').value(0)), movedTo }));
    RtcPulseStreamMover mover(m_sound.serverAddress().toUtf8());
    QSemaphore told;
    std::atomic<int> found { -1 };
    mover.playbackElsewhere(tag.toUtf8(), asked.toUtf8(), [&](bool away) {
        found = away ? 1 : 0;
        told.release();
    });
    QVERIFY(told.tryAcquire(1, 15000));
    QCOMPARE(found.load(), elsewhere ? 1 : 0);
    // Asked to end, it ends well.
    playback.terminate();
    QVERIFY(playback.waitForFinished(15000));
    QCOMPARE(playback.exitStatus(), QProcess::NormalExit);
    QCOMPARE(playback.exitCode(), 0);
}

LESSONRY_TEST_MAIN(TestRtcPulseStreamMover)
#include "tst_rtcpulsestreammover.moc"
