#include "platform/rtc/rtcechocancellers.h"
#include "platform/rtc/rtcechoreference.h"
#include "platform/rtc/rtcenginelog.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

// A media session's echo probes beyond those made up front, and the
// cancellers our feed gains for them while its sound flows: a feed that
// finds every probe taken gets a new one (up to a bound, told once), a
// probe let go is taken again, and a canceller joins the row of a playing
// pipeline between two buffers, the sound going on whole.
class TestRtcEchoCancellers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void probesGrowUpToTheBound();
    void cancellerJoinsTheFlowingSound();

private:
    QByteArray logged() const;

    QTemporaryDir m_dir;
    RtcEngineLog m_log;
};

namespace {

// What leaves the row, buffer by buffer.
struct Heard
{
    QMutex mutex;
    std::vector<GstClockTime> starts;
    std::vector<GstClockTime> ends;
    std::vector<int> peaks;

    int count()
    {
        QMutexLocker lock(&mutex);
        return int(starts.size());
    }
};

GstPadProbeReturn hear(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto *heard = static_cast<Heard *>(data);
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    int peak = 0;
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const auto *samples = reinterpret_cast<const qint16 *>(map.data);
        for (gsize i = 0; i < map.size / 2; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        gst_buffer_unmap(buffer, &map);
    }
    QMutexLocker lock(&heard->mutex);
    heard->starts.push_back(GST_BUFFER_PTS(buffer));
    heard->ends.push_back(GST_BUFFER_PTS(buffer) + GST_BUFFER_DURATION(buffer));
    heard->peaks.push_back(peak);
    return GST_PAD_PROBE_OK;
}

// The element whose sink pad the src pad of from feeds.
QByteArray nextOf(GstElement *pipeline, const char *from)
{
    GstElement *element = gst_bin_get_by_name(GST_BIN(pipeline), from);
    if (!element)
        return QByteArray();
    GstPad *out = gst_element_get_static_pad(element, "src");
    GstPad *peer = gst_pad_get_peer(out);
    QByteArray name;
    if (peer) {
        GstElement *next = gst_pad_get_parent_element(peer);
        name = GST_OBJECT_NAME(next);
        gst_object_unref(next);
        gst_object_unref(peer);
    }
    gst_object_unref(out);
    gst_object_unref(element);
    return name;
}

} // namespace

void TestRtcEchoCancellers::initTestCase()
{
    gst_init(nullptr, nullptr);
    QVERIFY(m_dir.isValid());
}

void TestRtcEchoCancellers::init()
{
    QVERIFY(m_log.setPath(m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + QStringLiteral(".log"))));
    RtcEchoReference::setFirstProbesForTests(1);
}

void TestRtcEchoCancellers::cleanup()
{
    RtcEchoReference::setFirstProbesForTests(0);
}

QByteArray TestRtcEchoCancellers::logged() const
{
    QFile file(m_log.path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestRtcEchoCancellers::probesGrowUpToTheBound()
{
    RtcEchoReference reference(&m_log);
    QCOMPARE(reference.names().size(), 1);
    QVector<QByteArray> added;
    reference.setProbeAdded([&added](const QByteArray &name) { added.append(name); });
    const int most = RtcEchoReference::kMostProbes;
    std::vector<int> owners(size_t(most) + 2);
    QVector<GstElement *> probes;
    for (int i = 0; i < most; ++i) {
        GstElement *probe = reference.adopt(&owners.at(size_t(i)));
        QVERIFY2(probe, qPrintable(QString::number(i)));
        QVERIFY(!probes.contains(probe));
        probes.append(probe);
    }
    // Every probe past the first was made for a feed and told by name.
    QCOMPARE(reference.names().size(), most);
    QCOMPARE(added, reference.names().mid(1));
    QVERIFY(!reference.adopt(&owners.at(0)));

    // At the bound nothing grows, and that is told once.
    QVERIFY(!reference.adopt(&owners.at(size_t(most))));
    QVERIFY(!reference.adopt(&owners.at(size_t(most) + 1)));
    QCOMPARE(reference.names().size(), most);
    QCOMPARE(logged().count("the most whose echo is cancelled"), 1);

    // A probe let go is the next one taken; none is made for it.
    reference.release(&owners.at(3));
    QCOMPARE(reference.adopt(&owners.at(size_t(most))), probes.at(3));
    QCOMPARE(added.size(), most - 1);
}

void TestRtcEchoCancellers::cancellerJoinsTheFlowingSound()
{
    RtcEchoReference reference(&m_log);
    const QVector<QByteArray> first = reference.names();
    QCOMPARE(first.size(), 1);
    // A steady tone, as the microphone's sound arrives, into the row.
    const QByteArray description = "audiotestsrc is-live=true freq=440 volume=0.5 samplesperbuffer=480 "
                                   "! audio/x-raw,format=S16LE,rate=48000,channels=1 ! identity name=ahead ! "
        + RtcEchoCancellers::description(first, true) + "fakesink name=out sync=false";
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.constData(), &error);
    QVERIFY2(pipeline && !error, error ? error->message : "");
    gst_object_ref_sink(pipeline);
    RtcEchoCancellers row(pipeline, first, &m_log);
    QVERIFY(row.isValid());
    Heard heard;
    GstElement *out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    GstPad *outPad = gst_element_get_static_pad(out, "sink");
    gst_pad_add_probe(outPad, GST_PAD_PROBE_TYPE_BUFFER, &hear, &heard, nullptr);
    gst_object_unref(outPad);
    gst_object_unref(out);
    QVERIFY(gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
    QTRY_VERIFY_WITH_TIMEOUT(heard.count() >= 50, 20000);

    // Two feeds play at once: the second's probe is new, and so is its
    // canceller, at the head of the row.
    const int firstFeed = 1;
    const int secondFeed = 2;
    QVERIFY(reference.adopt(&firstFeed));
    QVERIFY(reference.adopt(&secondFeed));
    const QVector<QByteArray> probes = reference.names();
    QCOMPARE(probes.size(), 2);
    QString why;
    QVERIFY2(row.add(probes.at(1), &why), qPrintable(why));
    QCOMPARE(row.count(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(logged().contains("an echo canceller was added to our feed"), 20000);
    QCOMPARE(nextOf(pipeline, "ahead"), QByteArray("echo1"));
    QCOMPARE(nextOf(pipeline, "echo1"), QByteArray("dsp"));
    // Once more is nothing more.
    QVERIFY(row.add(probes.at(1), &why));
    QCOMPARE(row.count(), 2);

    // A probe that is not there: the row and the sound stay as they were.
    QVERIFY(!row.add("lessonry-echo-none", &why));
    QVERIFY2(why.contains(QLatin1String("did not start")), qPrintable(why));
    QCOMPARE(row.count(), 2);
    QCOMPARE(nextOf(pipeline, "ahead"), QByteArray("echo1"));

    const int before = heard.count();
    QTRY_VERIFY_WITH_TIMEOUT(heard.count() >= before + 50, 20000);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);

    // Every sample went on, none lost or doubled, and none of it silenced.
    QMutexLocker lock(&heard.mutex);
    for (size_t i = 1; i < heard.starts.size(); ++i) {
        const qint64 step = qint64(heard.starts.at(i)) - qint64(heard.ends.at(i - 1));
        QVERIFY2(std::abs(step) <= qint64(GST_USECOND * 50),
                 qPrintable(QStringLiteral("buffer %1: %2 ns after the one before ended").arg(i).arg(step)));
    }
    const int quietest = *std::min_element(heard.peaks.cbegin(), heard.peaks.cend());
    QVERIFY2(quietest > 300, qPrintable(QString::number(quietest)));
}

QTEST_GUILESS_MAIN(TestRtcEchoCancellers)
#include "tst_rtcechocancellers.moc"
