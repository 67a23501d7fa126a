// The capture side of the video hub with real GStreamer cameras and the
// hub's waits set short: a machine without a camera is told and sends
// nothing (the synthetic picture only where it is listed), a slow camera's
// tries wait longer each time until its first picture comes, and a camera
// that keeps failing soon after its first picture is tried again half as
// often each turn.

#include "platform/rtc/rtcdevice.h"
#include "platform/rtc/rtcdevicelist.h"
#include "platform/rtc/rtcengine.h"
#include "platform/rtc/rtcvideohub.h"
#include "testmessages.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>

#include <gst/gst.h>

#include <atomic>

namespace {

// How long the slow camera holds back its first picture after each open.
std::atomic<qint64> g_slowFirstPictureMs { 0 };
// Pictures of the slow camera are held back until a test lets them come.
std::atomic<bool> g_slowCameraReleased { true };

// A camera whose pictures begin only g_slowFirstPictureMs after it is
// opened, every time it is opened (a camera that takes long to wake, or
// a machine too busy to start it sooner).
struct SlowCamera
{
    GstDevice parent;
};
struct SlowCameraClass
{
    GstDeviceClass parent;
};
G_DEFINE_TYPE(SlowCamera, slow_camera, GST_TYPE_DEVICE)

GstPadProbeReturn holdBack(GstPad *, GstPadProbeInfo *, gpointer data)
{
    auto *opened = static_cast<QElapsedTimer *>(data);
    if (!opened->isValid())
        opened->start();
    if (!g_slowCameraReleased.load())
        return GST_PAD_PROBE_DROP;
    return opened->elapsed() < g_slowFirstPictureMs.load() ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

GstElement *createSlowCamera(GstDevice *, const gchar *name)
{
    GstElement *bin = gst_parse_bin_from_description("videotestsrc is-live=true", TRUE, nullptr);
    if (!bin)
        return nullptr;
    if (name)
        gst_object_set_name(GST_OBJECT(bin), name);
    GstPad *pad = gst_element_get_static_pad(bin, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &holdBack, new QElapsedTimer,
                      [](gpointer data) { delete static_cast<QElapsedTimer *>(data); });
    gst_object_unref(pad);
    return bin;
}

void slow_camera_class_init(SlowCameraClass *klass)
{
    GST_DEVICE_CLASS(klass)->create_element = &createSlowCamera;
}

void slow_camera_init(SlowCamera *) {}

// What the hub tells, with the moment of each (on this thread, where the
// hub runs here).
struct Told
{
    QElapsedTimer clock;
    QList<qint64> warnings;
    QStringList warningTexts;
    QList<QByteArray> warningCameras;
    QList<qint64> ready;
    QList<bool> dark;
    int pictures = 0;

    void listen(RtcVideoHub &hub)
    {
        clock.start();
        hub.setWarningSink([this](const QByteArray &camera, const QString &why) {
            warnings.append(clock.elapsed());
            warningTexts.append(why);
            warningCameras.append(camera);
        });
        hub.setReadySink([this](const QByteArray &, bool again) {
            if (!again)
                ready.append(clock.elapsed());
        });
        hub.setDarkSink([this](bool now) { dark.append(now); });
        hub.setSender([this](const QImage &) { ++pictures; });
    }
};

RtcCaptureState sending(const QByteArray &camera)
{
    RtcCaptureState state;
    state.preview = true;
    state.send = true;
    state.userId = QStringLiteral("20001");
    state.cameraId = camera;
    state.videoSize = QSize(160, 120);
    return state;
}

} // namespace

class TestRtcVideoHub : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void withoutAListedCameraNothingIsSent_data();
    void withoutAListedCameraNothingIsSent();
    void slowCameraIsUsedInTheEnd();
    void cameraThatKeepsFailingIsTriedLessOften();
};

void TestRtcVideoHub::initTestCase()
{
    gst_init(nullptr, nullptr);
}

void TestRtcVideoHub::cleanup()
{
    RtcDeviceList::reset();
}

// A machine without a camera, or a synthetic camera chosen that nothing
// lists (the test setting is off): the user is told once, the others see
// the camera off, and no picture is sent. Listed, the synthetic camera's
// pictures are sent.
void TestRtcVideoHub::withoutAListedCameraNothingIsSent_data()
{
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("warning"); // empty: none; then pictures are sent

    QTest::newRow("no camera") << QByteArray() << false << QStringLiteral("no camera can be used");
    QTest::newRow("synthetic, not listed") << QByteArray(RtcDeviceList::kSyntheticCameraId) << false
                                           << QStringLiteral("cannot be used: it is not listed");
    QTest::newRow("synthetic, listed") << QByteArray(RtcDeviceList::kSyntheticCameraId) << true << QString();
}

void TestRtcVideoHub::withoutAListedCameraNothingIsSent()
{
    QFETCH(QByteArray, chosen);
    QFETCH(bool, listed);
    QFETCH(QString, warning);
    QList<RtcDevice> cameras;
    if (listed)
        cameras.append({ RtcDeviceList::kSyntheticCameraId, "Lessonry Test Camera", "", {}, {} });
    RtcDeviceList::setDevices(agora::rtc::VIDEO_CAPTURE_DEVICE, cameras);
    RtcVideoHub hub;
    Told told;
    told.listen(hub);
    hub.setCapture(sending(chosen));

    if (warning.isEmpty()) {
        QTRY_VERIFY(told.pictures > 0);
        QCOMPARE(told.ready.size(), 1);
        QVERIFY(told.warnings.isEmpty());
        return;
    }
    QTRY_COMPARE(told.warnings.size(), 1);
    QVERIFY2(told.warningTexts.first().contains(warning), qPrintable(told.warningTexts.first()));
    // The warning names the camera chosen (none: no id).
    QCOMPARE(told.warningCameras.first(), chosen);
    QCOMPARE(told.dark, QList<bool>({ true }));
    // A picture in its place would be sent at the next of 15 ticks a second.
    QVERIFY(!QTest::qWaitFor([&told] { return told.pictures > 0 || told.warnings.size() > 1; }, 1000));
    QVERIFY(told.ready.isEmpty());
}

// A camera whose first picture comes only after the hub's first wait for
// it, on every open: told as off at that first wait, and used in the end,
// as each try waits twice as long as the one before.
void TestRtcVideoHub::slowCameraIsUsedInTheEnd()
{
    g_slowFirstPictureMs = 1000;
    RtcDevice slow { "slowcamera:0", "Slow camera", "", {}, {} };
    slow.source = std::shared_ptr<GstDevice>(GST_DEVICE(g_object_ref_sink(g_object_new(slow_camera_get_type(), nullptr))),
                                             [](GstDevice *device) { gst_object_unref(device); });
    RtcDeviceList::setDevices(agora::rtc::VIDEO_CAPTURE_DEVICE, { slow });
    RtcVideoHub hub;
    RtcVideoHub::CameraTimes times;
    times.retryMs = 100;
    times.firstPictureMs = 300;
    hub.setCameraTimes(times);
    Told told;
    told.listen(hub);
    hub.setCapture(sending(slow.id));

    // No picture before the hub has told of the first wait: a thread held
    // up for longer than the camera's own delay would otherwise take its
    // picture before its timer.
    g_slowCameraReleased = false;
    const auto release = qScopeGuard([] { g_slowCameraReleased = true; });
    QTRY_COMPARE_WITH_TIMEOUT(told.warnings.size(), 1, 30000);
    g_slowCameraReleased = true;
    QVERIFY2(told.warningTexts.first().contains(QStringLiteral("no picture within 0.3 s")), qPrintable(told.warningTexts.first()));
    QCOMPARE(told.dark, QList<bool>({ true }));
    // Tries of 0.3, 0.6, 1.2 s (more on a loaded machine, where the
    // camera's start takes longer too).
    QTRY_COMPARE_WITH_TIMEOUT(told.ready.size(), 1, 30000);
    QTRY_VERIFY(told.pictures > 0);
    QCOMPARE(told.dark, QList<bool>({ true, false }));
    QCOMPARE(told.warnings.size(), 1);
}

// A camera that gives a few pictures and then stops (a loose cable), over
// and over: each time it is opened again by itself, told ready and failed,
// but the waits between grow (the base doubled per turn: twice, then four
// times it), so the others are not told of it going off and on every few
// seconds. Measured from each failure to the next first picture: the wait
// and the camera's start, never less than the wait.
void TestRtcVideoHub::cameraThatKeepsFailingIsTriedLessOften()
{
    // Half a second of pictures, then the source ends.
    RtcDeviceList::setDevices(agora::rtc::VIDEO_CAPTURE_DEVICE,
                              { RtcDevice { "videotestsrc:loose", "Loose camera", "videotestsrc",
                                            { { "is-live", "true" }, { "num-buffers", "15" } }, {} } });
    const int base = 1000;
    RtcVideoHub hub;
    RtcVideoHub::CameraTimes times;
    times.retryMs = base;
    hub.setCameraTimes(times);
    Told told;
    told.listen(hub);
    hub.setCapture(sending("videotestsrc:loose"));

    for (int turn = 1; turn <= 3; ++turn) {
        QTRY_VERIFY_WITH_TIMEOUT(told.ready.size() >= turn, 30000);
        if (turn < 3)
            QTRY_VERIFY_WITH_TIMEOUT(told.warnings.size() >= turn, 10000);
    }
    // A timer fires no earlier than 5 % before its time.
    const qint64 first = told.ready.at(1) - told.warnings.at(0);
    const qint64 second = told.ready.at(2) - told.warnings.at(1);
    QVERIFY2(first >= 2 * base * 95 / 100, qPrintable(QString::number(first)));
    QVERIFY2(second >= 4 * base * 95 / 100, qPrintable(QString::number(second)));
}

TEST_MESSAGES_MAIN(TestRtcVideoHub)
#include "tst_rtcvideohub.moc"
