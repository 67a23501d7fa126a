// The capture side of the video hub with real GStreamer cameras and the
// hub's waits set short: a machine without a camera is told and sends
// nothing (the synthetic picture only where it is listed), a slow camera's
// tries wait longer each time until its first picture comes (and the try
// that gets it in time uses it), a camera that stalls without an error is
// told off and used again when its pictures come back, and a camera that
// keeps failing soon after its first picture is tried again half as often
// each turn.

#include "platform/rtc/rtcdevice.h"
#include "platform/rtc/rtcdevicelist.h"
#include "platform/rtc/rtcengine.h"
#include "platform/rtc/rtcvideohub.h"
#include "scriptedcamera.h"
#include "testmessages.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>

#include <gst/gst.h>

namespace {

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

// A hub with the only listed camera, its waits and what it tells; it sends
// that camera's pictures once start() is called.
struct CameraHub
{
    RtcVideoHub hub;
    Told told;
    QByteArray camera;

    CameraHub(const RtcDevice &device, int retryMs, int firstPictureMs = RtcVideoHub::kCameraFirstPictureMs)
        : camera(device.id)
    {
        RtcDeviceList::setDevices(agora::rtc::VIDEO_CAPTURE_DEVICE, { device });
        RtcVideoHub::CameraTimes times;
        times.retryMs = retryMs;
        times.firstPictureMs = firstPictureMs;
        hub.setCameraTimes(times);
        told.listen(hub);
    }

    void start();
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

void CameraHub::start()
{
    hub.setCapture(sending(camera));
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
    void slowCameraIsUsedOnTheTryThatGetsItsPicture();
    void cameraThatStallsIsToldOffAndUsedAgain();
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
    ScriptedCamera slow("slowcamera:0", "Slow camera");
    slow.setFirstPictureDelayMs(1000);
    CameraHub capture(slow.device(), 100, 300);
    Told &told = capture.told;

    // No picture before the hub has told of the first wait: a thread held
    // up for longer than the camera's own delay would otherwise take its
    // picture before its timer.
    slow.setStalled(true);
    const auto release = qScopeGuard([&slow] { slow.setStalled(false); });
    capture.start();
    QTRY_COMPARE_WITH_TIMEOUT(told.warnings.size(), 1, 30000);
    slow.setStalled(false);
    QVERIFY2(told.warningTexts.first().contains(QStringLiteral("no picture within 0.3 s")), qPrintable(told.warningTexts.first()));
    QCOMPARE(told.dark, QList<bool>({ true }));
    // Tries of 0.3, 0.6, 1.2 s (more on a loaded machine, where the
    // camera's start takes longer too).
    QTRY_COMPARE_WITH_TIMEOUT(told.ready.size(), 1, 30000);
    QTRY_VERIFY(told.pictures > 0);
    QCOMPARE(told.dark, QList<bool>({ true, false }));
    QCOMPARE(told.warnings.size(), 1);
}

// A camera whose first picture comes just after twice the first wait, as
// its pictures start a little after the hub opened it: the second try,
// which waits twice as long, uses it. Nothing of that picture's way (the
// camera's start, the pipeline, the next tick) may cost it that try.
void TestRtcVideoHub::slowCameraIsUsedOnTheTryThatGetsItsPicture()
{
    const int wait = 2000;
    ScriptedCamera slow("slowcamera:1", "Slow camera");
    slow.setFirstPictureDelayMs(2 * wait + wait / 40);
    CameraHub capture(slow.device(), 100, wait);
    const Told &told = capture.told;
    capture.start();

    QTRY_COMPARE_WITH_TIMEOUT(told.ready.size(), 1, 60000);
    QCOMPARE(told.warnings.size(), 1);
    QVERIFY2(told.warningTexts.first().contains(QStringLiteral("no picture within 2 s")), qPrintable(told.warningTexts.first()));
    QCOMPARE(slow.openings(), 2);
}

// A camera that gives pictures and then stalls without an error: once it
// has given no new picture for as long as a first one may take, it is
// told as failed and shown off, its last picture is sent no more, and it
// is tried again until its pictures come back; then it is used again.
void TestRtcVideoHub::cameraThatStallsIsToldOffAndUsedAgain()
{
    ScriptedCamera camera("stallingcamera:0", "Stalling camera");
    CameraHub capture(camera.device(), 100, 1000);
    const Told &told = capture.told;
    capture.start();
    QTRY_COMPARE_WITH_TIMEOUT(told.ready.size(), 1, 30000);
    QTRY_VERIFY(told.pictures > 0);
    QVERIFY(told.warnings.isEmpty());

    camera.setStalled(true);
    QTRY_COMPARE_WITH_TIMEOUT(told.warnings.size(), 1, 30000);
    QVERIFY2(told.warningTexts.first().contains(QStringLiteral("no new picture for")), qPrintable(told.warningTexts.first()));
    QCOMPARE(told.warningCameras.first(), camera.device().id);
    QCOMPARE(told.dark, QList<bool>({ true }));
    const int sentBefore = told.pictures;
    // Tried again (opened anew) while it stalls, and nothing sent meanwhile.
    const int openings = camera.openings();
    QTRY_VERIFY_WITH_TIMEOUT(camera.openings() > openings, 30000);
    QCOMPARE(told.pictures, sentBefore);
    QCOMPARE(told.ready.size(), 1);

    camera.setStalled(false);
    QTRY_COMPARE_WITH_TIMEOUT(told.ready.size(), 2, 30000);
    QTRY_VERIFY(told.pictures > sentBefore);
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
    const int base = 1000;
    CameraHub capture(RtcDevice { "videotestsrc:loose", "Loose camera", "videotestsrc",
                                  { { "is-live", "true" }, { "num-buffers", "15" } }, {} },
                      base);
    const Told &told = capture.told;
    capture.start();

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
