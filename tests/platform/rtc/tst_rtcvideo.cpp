#include "janusserver.h"
#include "mosquittobroker.h"
#include "pulseaudioserver.h"
#include "rtccameras.h"
#include "rtcpeerprocess.h"
#include "xvfbdisplay.h"

#include "platform/rtc/rtcvideohub.h"
#include "testmessages.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

// Video between participants in processes of their own through a real
// Janus (the channel itself on a real broker): the camera (synthetic or
// a GStreamer source a scripted device names) and the screen reach the
// other side's render as VP8; a camera that fails, or none at all, sends
// nothing in its place (the others see a camera that is off) and one that
// comes back is used again by itself; the shared X screen replaces the
// camera while it is shared, and a muted camera stops sending and is told
// to the others; a feed no
// view shows is not decoded (its sound plays), and once shown its first
// picture comes at once, not at the sender's next key frame.
class TestRtcVideo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void videoReachesTheOtherSide_data();
    void videoReachesTheOtherSide();
    void chosenCameraIsSent_data();
    void chosenCameraIsSent();
    void cameraThatComesBackIsUsedAgain();
    void failedCameraIsToldAtOnce();
    void noCameraSendsNothing();
    void sharedScreenReplacesTheCamera();
    void mutedCameraIsTold();
    void onlyShownFeedsAreDecoded();

private:
    // The frames the render of uid has had so far in peer.
    static int frames(RtcPeerProcess &peer, uint uid, QSize *size = nullptr);
    // Whether at least count of the seven points across uid's last picture
    // in peer (at row percent of its height) are near colour.
    static bool shows(RtcPeerProcess &peer, uint uid, const QColor &colour, int count = 6, int row = 90);
    // Whether uid's last picture in peer shows the synthetic camera's bars
    // (with borders or not).
    static bool showsBars(RtcPeerProcess &peer, uint uid);
    static QList<QColor> samples(RtcPeerProcess &peer, uint uid, int row);
    // The pictures of uid decoded in peer so far.
    static qint64 decoded(RtcPeerProcess &peer, uint uid);
    // Waits for count volume reports of peer (one every 100 ms) made from
    // now on in which uid is heard; false when its sound did not come.
    static bool hears(RtcPeerProcess &peer, uint uid, int count);
    static bool near(const QColor &a, const QColor &b);
    // Whether sender's reports (every 2 s) show no pictures sent for two
    // periods in a row, within 60 reports; the reports waiting from
    // before are skipped. On a loaded machine the encoder may still send
    // the few pictures queued before: two quiet reports in a row have seen
    // the queue empty.
    static bool sendsNoPictures(RtcPeerProcess &sender);
    // The teacher (30001) sends its camera and the student shows it, both
    // in channel.
    static bool sendAndShow(RtcPeerProcess &teacher, RtcPeerProcess &student, const QString &channel);
    // Whether no picture of uid reaches peer over the next report period of
    // sender (which sends none now): its count stays put.
    static bool receivesNoPictures(RtcPeerProcess &peer, RtcPeerProcess &sender, uint uid);
    MosquittoBroker m_broker;
    JanusServer m_janus;
};

void TestRtcVideo::initTestCase()
{
    QVERIFY(m_broker.start());
    QVERIFY(m_janus.start());
}

int TestRtcVideo::frames(RtcPeerProcess &peer, uint uid, QSize *size)
{
    peer.command(QStringLiteral("frames %1").arg(uid));
    const QStringList parts = peer.take(QStringLiteral("frames ")).split(QLatin1Char(' '));
    if (parts.size() != 5)
        return -1;
    if (size)
        *size = QSize(parts.at(3).toInt(), parts.at(4).toInt());
    return parts.at(2).toInt();
}

qint64 TestRtcVideo::decoded(RtcPeerProcess &peer, uint uid)
{
    peer.command(QStringLiteral("decoded %1").arg(uid));
    const QString line = peer.take(QStringLiteral("decoded %1 ").arg(uid));
    return line.isEmpty() ? -1 : line.section(QLatin1Char(' '), 2, 2).toLongLong();
}

bool TestRtcVideo::hears(RtcPeerProcess &peer, uint uid, int count)
{
    const QString heard = QStringLiteral("%1=").arg(uid);
    // Only reports made from now on count: a command's answer fences off
    // those waiting in the pipe.
    peer.command(QStringLiteral("frames %1").arg(uid));
    if (peer.take(QStringLiteral("frames ")).isEmpty())
        return false;
    while (!peer.take(QStringLiteral("volume "), 0).isEmpty()) {
    }
    // The reports from before the sound came count as misses; thirty
    // seconds of them end the wait.
    for (int misses = 0; count > 0 && misses < 300;) {
        const QString report = peer.take(QStringLiteral("volume "), 10000);
        if (report.isEmpty())
            return false;
        int level = 0;
        for (const QString &entry : report.split(QLatin1Char(' ')).mid(1)) {
            if (entry.startsWith(heard))
                level = entry.mid(heard.size()).toInt();
        }
        if (level >= 30)
            --count;
        else
            ++misses;
    }
    return count == 0;
}

QList<QColor> TestRtcVideo::samples(RtcPeerProcess &peer, uint uid, int row)
{
    peer.command(QStringLiteral("pixels %1 %2").arg(uid).arg(row));
    QList<QColor> colours;
    const QStringList names = peer.take(QStringLiteral("pixels %1").arg(uid)).split(QLatin1Char(' ')).mid(2);
    for (const QString &name : names)
        colours << QColor(name);
    return colours;
}

bool TestRtcVideo::near(const QColor &a, const QColor &b)
{
    // VP8 at a modest bitrate shifts colours a little.
    return std::abs(a.red() - b.red()) <= 40 && std::abs(a.green() - b.green()) <= 40 && std::abs(a.blue() - b.blue()) <= 40;
}

bool TestRtcVideo::shows(RtcPeerProcess &peer, uint uid, const QColor &colour, int count, int row)
{
    const QList<QColor> seen = samples(peer, uid, row);
    return std::count_if(seen.cbegin(), seen.cend(), [&](const QColor &c) { return near(c, colour); }) >= count;
}

bool TestRtcVideo::showsBars(RtcPeerProcess &peer, uint uid)
{
    const QList<QColor> bars { Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue };
    // Sent at another shape the picture has borders at its sides, and the
    // points fall on other bars: four different bars seen are enough.
    QSet<int> seen;
    for (const QColor &colour : samples(peer, uid, 90)) {
        for (int i = 0; i < bars.size(); ++i) {
            if (near(colour, bars.at(i)))
                seen.insert(i);
        }
    }
    return seen.size() >= 4;
}

bool TestRtcVideo::sendAndShow(RtcPeerProcess &teacher, RtcPeerProcess &student, const QString &channel)
{
    teacher.command(QStringLiteral("video"));
    if (teacher.take(QStringLiteral("video-result")) != QStringLiteral("video-result 0"))
        return false;
    student.command(QStringLiteral("bind 30001"));
    if (student.take(QStringLiteral("bind-result")) != QStringLiteral("bind-result 0"))
        return false;
    return teacher.joinWithStream(channel) > 0 && student.joinWithStream(channel) > 0;
}

bool TestRtcVideo::sendsNoPictures(RtcPeerProcess &sender)
{
    while (!sender.take(QStringLiteral("stats "), 0).isEmpty()) { }
    int quiet = 0;
    for (int reports = 0; reports < 60 && quiet < 2; ++reports) {
        const QString report = sender.take(QStringLiteral("stats "), 30000);
        if (report.isEmpty())
            return false;
        quiet = report.endsWith(QStringLiteral(" video=0")) ? quiet + 1 : 0;
    }
    return quiet == 2;
}

bool TestRtcVideo::receivesNoPictures(RtcPeerProcess &peer, RtcPeerProcess &sender, uint uid)
{
    const int before = frames(peer, uid);
    const QString after = sender.take(QStringLiteral("stats "), 30000);
    if (!after.endsWith(QStringLiteral(" video=0"))) {
        qWarning("the sender sent pictures: %s", qPrintable(after));
        return false;
    }
    // The render's count is read after a whole quiet period.
    return before >= 0 && frames(peer, uid) == before;
}

void TestRtcVideo::videoReachesTheOtherSide_data()
{
    QTest::addColumn<bool>("screen");
    QTest::newRow("camera") << false;
    QTest::newRow("screen") << true;
}

void TestRtcVideo::videoReachesTheOtherSide()
{
    QFETCH(bool, screen);
    RtcPeerProcess teacher(m_broker.port(), 30001);
    RtcPeerProcess student(m_broker.port(), 20001);
    teacher.setMedia(m_janus.url());
    student.setMedia(m_janus.url());
    // Nobody waits for the machine's device monitor (slow on a loaded machine).
    teacher.setCameras();
    student.setCameras();
    QVERIFY(teacher.start());
    QVERIFY(student.start());
    const QString channel = screen ? QStringLiteral("video-screen") : QStringLiteral("video-camera");

    teacher.command(QStringLiteral("video"));
    QCOMPARE(teacher.take(QStringLiteral("video-result")), QStringLiteral("video-result 0"));
    if (screen) {
        teacher.command(QStringLiteral("screen"));
        QCOMPARE(teacher.take(QStringLiteral("screen-result")), QStringLiteral("screen-result 0"));
    }
    student.command(QStringLiteral("bind 30001"));
    QCOMPARE(student.take(QStringLiteral("bind-result")), QStringLiteral("bind-result 0"));
    QVERIFY(teacher.joinWithStream(channel) > 0);
    QVERIFY(student.joinWithStream(channel) > 0);

    QVERIFY(student.take(QStringLiteral("first-frame 30001"), 20000).startsWith(QStringLiteral("first-frame 30001 ")));
    QSize size;
    QTRY_VERIFY_WITH_TIMEOUT(frames(student, 30001, &size) >= 10, 15000);
    if (!screen)
        QCOMPARE(size, QSize(640, 480));
    // Only the sender sends here: the teacher has no video of the student.
    QCOMPARE(frames(teacher, 20001), 0);

    teacher.command(QStringLiteral("leave"));
    QCOMPARE(teacher.take(QStringLiteral("left")), QStringLiteral("left"));
    QVERIFY(!student.take(QStringLiteral("user-offline 30001")).isEmpty());
    // Frames a loaded machine still had on their way may show after the
    // leave; then they stop: a whole second without one (they would keep
    // coming at 15 a second), within a generous while.
    int shown = frames(student, 30001);
    QElapsedTimer still;
    still.start();
    QDeadlineTimer deadline(15000);
    while (still.elapsed() < 1000 && !deadline.hasExpired()) {
        QTest::qWait(100);
        const int now = frames(student, 30001);
        if (now != shown) {
            shown = now;
            still.restart();
        }
    }
    QVERIFY2(still.elapsed() >= 1000, "pictures kept coming after the sender left");

    QCOMPARE(student.finish(), 0);
    QCOMPARE(teacher.finish(), 0);
}

// The first camera listed is the chosen one: its pictures (the ball over
// its background, not the synthetic bars) reach the other side at the
// video profile's size. A camera that cannot be opened is warned of and
// logged, nothing is sent in its place (no test card: the other side's
// picture stands still) and the others see a camera that is off; choosing
// a camera again mid-lesson switches the pictures back without the feed
// being made again. A camera that opens and then gives nothing, telling
// of no error, counts as failed once it has given no picture for a while.
void TestRtcVideo::chosenCameraIsSent_data()
{
    QTest::addColumn<QString>("broken");
    QTest::addColumn<QString>("logged");
    QTest::newRow("cannot be opened") << QString::fromLatin1(RtcCameras::kMissingCamera)
                                      << QStringLiteral("video: the camera \"Missing camera\" (v4l2src:/dev/lessonry-no-camera) cannot be used");
    QTest::newRow("gives nothing") << QString::fromLatin1(RtcCameras::kSilentCamera)
                                   << QStringLiteral("video: the camera \"Silent camera\" (appsrc:silent) cannot be used: it gave no picture within 6 s");
}

void TestRtcVideo::chosenCameraIsSent()
{
    QFETCH(QString, broken);
    QFETCH(QString, logged);
    QTemporaryDir dir;
    RtcPeerProcess teacher(m_broker.port(), 30001);
    RtcPeerProcess student(m_broker.port(), 20001);
    teacher.setMedia(m_janus.url());
    teacher.setCameras();
    const QString log = dir.filePath(QStringLiteral("teacher.log"));
    teacher.setLog(log);
    student.setMedia(m_janus.url());
    student.setCameras();
    QVERIFY(teacher.start());
    QVERIFY(student.start());
    teacher.command(QStringLiteral("profile 30"));
    QCOMPARE(teacher.take(QStringLiteral("profile-result")), QStringLiteral("profile-result 0"));
    QVERIFY(sendAndShow(teacher, student, QStringLiteral("camera-chosen")));

    // Profile 30: 640 x 360.
    QCOMPARE(student.take(QStringLiteral("first-frame 30001"), 20000), QStringLiteral("first-frame 30001 640 360"));
    const QColor ball = QColor::fromRgb(RtcCameras::kBallBackground);
    QTRY_VERIFY_WITH_TIMEOUT(shows(student, 30001, ball), 15000);

    teacher.command(QStringLiteral("camera %1").arg(broken));
    QCOMPARE(teacher.take(QStringLiteral("camera-result")), QStringLiteral("camera-result 0"));
    const QString warning = teacher.take(QStringLiteral("warning "), 15000 + RtcVideoHub::kCameraFirstPictureMs);
    QVERIFY2(warning.startsWith(QStringLiteral("warning 1501 ")) && warning.contains(broken), qPrintable(warning));
    QCOMPARE(student.take(QStringLiteral("user-mute-video"), 10000), QStringLiteral("user-mute-video 30001 1"));
    QVERIFY(sendsNoPictures(teacher));
    QVERIFY(receivesNoPictures(student, teacher, 30001));
    QVERIFY(!showsBars(student, 30001));
    // Tried again every few seconds, it is warned of once.
    QVERIFY(teacher.take(QStringLiteral("warning "), 1).isEmpty());
    const auto logText = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QVERIFY(logText().contains(logged.toUtf8()));

    teacher.command(QStringLiteral("camera %1").arg(QLatin1String(RtcCameras::kBallCamera)));
    QCOMPARE(teacher.take(QStringLiteral("camera-result")), QStringLiteral("camera-result 0"));
    QCOMPARE(student.take(QStringLiteral("user-mute-video"), 10000), QStringLiteral("user-mute-video 30001 0"));
    QTRY_VERIFY_WITH_TIMEOUT(shows(student, 30001, ball), 15000);
    // One feed all along: the switches made no new offer.
    QCOMPARE(logText().count("media: our feed is sent"), 1);
    QVERIFY(teacher.take(QStringLiteral("interrupted"), 1).isEmpty());

    QCOMPARE(student.finish(), 0);
    QCOMPARE(teacher.finish(), 0);
}

// A camera that cannot be opened (it shows an X display no server runs
// yet) sends nothing while it fails; once it can be opened (the server
// started), it is opened again without anybody choosing it: its pictures
// reach the other side and the others see the camera on again.
void TestRtcVideo::cameraThatComesBackIsUsedAgain()
{
    const int number = XvfbDisplay::freeNumber();
    QVERIFY(number > 0);
    const QString display = QStringLiteral(":%1").arg(number);
    RtcPeerProcess teacher(m_broker.port(), 30001);
    RtcPeerProcess student(m_broker.port(), 20001);
    teacher.setMedia(m_janus.url());
    teacher.setCameras();
    teacher.addArguments({ QStringLiteral("--display-camera"), display });
    student.setMedia(m_janus.url());
    student.setCameras();
    QVERIFY(teacher.start());
    QVERIFY(student.start());
    teacher.command(QStringLiteral("camera ximagesrc:%1").arg(display));
    QCOMPARE(teacher.take(QStringLiteral("camera-result")), QStringLiteral("camera-result 0"));
    QVERIFY(sendAndShow(teacher, student, QStringLiteral("camera-back")));

    const QString warning = teacher.take(QStringLiteral("warning "), 15000);
    QVERIFY2(warning.startsWith(QStringLiteral("warning 1501 ")) && warning.contains(QStringLiteral("ximagesrc:") + display),
             qPrintable(warning));
    QCOMPARE(student.take(QStringLiteral("user-mute-video"), 10000), QStringLiteral("user-mute-video 30001 1"));
    QVERIFY(sendsNoPictures(teacher));
    QCOMPARE(frames(student, 30001), 0);
    QVERIFY(teacher.take(QStringLiteral("camera-ready"), 1).isEmpty());

    XvfbDisplay server;
    QVERIFY(server.start(number));
    QVERIFY(!teacher.take(QStringLiteral("camera-ready"), 20000).isEmpty());
    QCOMPARE(student.take(QStringLiteral("user-mute-video"), 10000), QStringLiteral("user-mute-video 30001 0"));
    QTRY_VERIFY_WITH_TIMEOUT(frames(student, 30001) >= 5, 20000);
    // Failed once, warned of once.
    QVERIFY(teacher.take(QStringLiteral("warning "), 1).isEmpty());

    QCOMPARE(student.finish(), 0);
    QCOMPARE(teacher.finish(), 0);
}

// A camera that fails is told to the others as off at once, not after the
// work a busy machine has queued on the engine's callback thread (there
// ten seconds of it: the teacher says "held" once it is done).
void TestRtcVideo::failedCameraIsToldAtOnce()
{
    RtcPeerProcess teacher(m_broker.port(), 30001);
    RtcPeerProcess student(m_broker.port(), 20001);
    for (RtcPeerProcess *peer : { &teacher, &student }) {
        peer->setMedia(m_janus.url());
        peer->setCameras();
        QVERIFY(peer->start());
    }
    QVERIFY(sendAndShow(teacher, student, QStringLiteral("camera-at-once")));
    QTRY_VERIFY_WITH_TIMEOUT(shows(student, 30001, QColor::fromRgb(RtcCameras::kBallBackground)), 20000);

    teacher.command(QStringLiteral("hold 250 40"));
    QCOMPARE(teacher.take(QStringLiteral("hold-result")), QStringLiteral("hold-result 0"));
    teacher.command(QStringLiteral("camera %1").arg(QLatin1String(RtcCameras::kMissingCamera)));
    QCOMPARE(teacher.take(QStringLiteral("camera-result")), QStringLiteral("camera-result 0"));
    QCOMPARE(student.take(QStringLiteral("user-mute-video"), 10000), QStringLiteral("user-mute-video 30001 1"));
    // The answer to a command comes after whatever the teacher said before.
    QVERIFY(frames(teacher, 20001) >= 0);
    QVERIFY2(!teacher.lines().contains(QStringLiteral("held")), "the others were told only after the backlog");
    QVERIFY(!teacher.take(QStringLiteral("held"), 60000).isEmpty());

    QCOMPARE(student.finish(), 0);
    QCOMPARE(teacher.finish(), 0);
}

// A machine without any camera, as the real client meets it (its device
// monitor lists none, and nothing synthetic is listed without the test
// setting): its user is told, its pictures are never sent (no test card),
// and the others see a camera that is off. A camera plugged in mid-lesson
// is used without anybody choosing it.
void TestRtcVideo::noCameraSendsNothing()
{
    RtcPeerProcess teacher(m_broker.port(), 30001);
    RtcPeerProcess student(m_broker.port(), 20001);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LESSONRY_SYNTHETIC_DEVICES"));
    teacher.process().setProcessEnvironment(environment);
    teacher.setMedia(m_janus.url());
    teacher.addArguments({ QStringLiteral("--no-cameras") });
    student.setMedia(m_janus.url());
    student.setCameras();
    QVERIFY(teacher.start());
    QVERIFY(student.start());
    QVERIFY(sendAndShow(teacher, student, QStringLiteral("camera-none")));
    QCOMPARE(student.take(QStringLiteral("user-mute-video 30001"), 10000), QStringLiteral("user-mute-video 30001 1"));
    const QString warning = teacher.take(QStringLiteral("warning "), 10000);
    QVERIFY2(warning.startsWith(QStringLiteral("warning 1501 no camera")), qPrintable(warning));

    QVERIFY(sendsNoPictures(teacher));
    QVERIFY(receivesNoPictures(student, teacher, 30001));
    QCOMPARE(frames(student, 30001), 0);
    QVERIFY(student.take(QStringLiteral("first-frame"), 1).isEmpty());
    QVERIFY(teacher.take(QStringLiteral("camera-ready"), 1).isEmpty());

    teacher.command(QStringLiteral("plug-camera"));
    QCOMPARE(teacher.take(QStringLiteral("plug-camera-result")), QStringLiteral("plug-camera-result 1"));
    QVERIFY(!teacher.take(QStringLiteral("camera-ready"), 10000).isEmpty());
    QCOMPARE(student.take(QStringLiteral("user-mute-video"), 10000), QStringLiteral("user-mute-video 30001 0"));
    QVERIFY(student.take(QStringLiteral("first-frame 30001"), 20000).startsWith(QStringLiteral("first-frame 30001 ")));
    QTRY_VERIFY_WITH_TIMEOUT(shows(student, 30001, QColor::fromRgb(RtcCameras::kBallBackground)), 15000);
    // Told once.
    QVERIFY(teacher.take(QStringLiteral("warning "), 1).isEmpty());

    QCOMPARE(student.finish(), 0);
    QCOMPARE(teacher.finish(), 0);
}

// On a private X display: the teacher's screen (a window of one colour
// over all of it) replaces the teacher's camera while it is shared, and
// the camera comes back when the sharing stops.
void TestRtcVideo::sharedScreenReplacesTheCamera()
{
    XvfbDisplay display;
    QVERIFY(display.start());
    QTemporaryDir dir;
    RtcPeerProcess teacher(m_broker.port(), 30001);
    RtcPeerProcess student(m_broker.port(), 20001);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    teacher.process().setProcessEnvironment(environment);
    teacher.setMedia(m_janus.url());
    teacher.setCameras();
    const QString log = dir.filePath(QStringLiteral("teacher.log"));
    teacher.setLog(log);
    student.setMedia(m_janus.url());
    student.setCameras();
    QVERIFY(teacher.start());
    QVERIFY(student.start());
    const QColor screen(0xe0, 0xa0, 0x20);
    teacher.command(QStringLiteral("paint ") + screen.name());
    QVERIFY(!teacher.take(QStringLiteral("painted"), 20000).isEmpty());

    teacher.command(QStringLiteral("video"));
    QCOMPARE(teacher.take(QStringLiteral("video-result")), QStringLiteral("video-result 0"));
    student.command(QStringLiteral("bind 30001"));
    QCOMPARE(student.take(QStringLiteral("bind-result")), QStringLiteral("bind-result 0"));
    QVERIFY(teacher.joinWithStream(QStringLiteral("screen-shared")) > 0);
    QVERIFY(student.joinWithStream(QStringLiteral("screen-shared")) > 0);
    const QColor ball = QColor::fromRgb(RtcCameras::kBallBackground);
    QTRY_VERIFY_WITH_TIMEOUT(shows(student, 30001, ball), 20000);

    teacher.command(QStringLiteral("screen"));
    QCOMPARE(teacher.take(QStringLiteral("screen-result")), QStringLiteral("screen-result 0"));
    // Away from the pointer in the middle; all seven points.
    QTRY_VERIFY_WITH_TIMEOUT(shows(student, 30001, screen, 7, 70), 15000);
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("video: capturing the X screen"));

    teacher.command(QStringLiteral("screen-stop"));
    QCOMPARE(teacher.take(QStringLiteral("screen-stop-result")), QStringLiteral("screen-stop-result 0"));
    QTRY_VERIFY_WITH_TIMEOUT(shows(student, 30001, ball), 15000);

    QCOMPARE(student.finish(), 0);
    QCOMPARE(teacher.finish(), 0);
}

// A muted camera: the others are told (also one who joins while it is
// muted) and no more pictures are sent; unmuted, both come back.
void TestRtcVideo::mutedCameraIsTold()
{
    RtcPeerProcess teacher(m_broker.port(), 30001);
    RtcPeerProcess student(m_broker.port(), 20001);
    RtcPeerProcess latecomer(m_broker.port(), 20002);
    for (RtcPeerProcess *peer : { &teacher, &student, &latecomer }) {
        peer->setMedia(m_janus.url());
        peer->setCameras();
        QVERIFY(peer->start());
    }
    teacher.command(QStringLiteral("video"));
    QCOMPARE(teacher.take(QStringLiteral("video-result")), QStringLiteral("video-result 0"));
    student.command(QStringLiteral("bind 30001"));
    QCOMPARE(student.take(QStringLiteral("bind-result")), QStringLiteral("bind-result 0"));
    QVERIFY(teacher.joinWithStream(QStringLiteral("camera-muted")) > 0);
    QVERIFY(student.joinWithStream(QStringLiteral("camera-muted")) > 0);
    QTRY_VERIFY_WITH_TIMEOUT(frames(student, 30001) >= 5, 20000);
    // A camera that was never muted is not told of.
    QVERIFY(student.take(QStringLiteral("user-mute-video"), 1).isEmpty());

    teacher.command(QStringLiteral("mutevideo 1"));
    QCOMPARE(teacher.take(QStringLiteral("mutevideo-result")), QStringLiteral("mutevideo-result 0"));
    QCOMPARE(student.take(QStringLiteral("user-mute-video"), 10000), QStringLiteral("user-mute-video 30001 1"));
    // The sender's reports show that it sent no pictures for a whole
    // period; the count over the next period stays put. Reports from
    // before the mute tell nothing (the first ones of a join are quiet
    // too: its pictures were not flowing yet).
    QVERIFY(sendsNoPictures(teacher));
    QVERIFY2(receivesNoPictures(student, teacher, 30001), qPrintable(teacher.lines().join(QLatin1Char('\n'))));
    const int muted = frames(student, 30001);

    QVERIFY(latecomer.joinWithStream(QStringLiteral("camera-muted")) > 0);
    QCOMPARE(latecomer.take(QStringLiteral("user-mute-video 30001"), 10000), QStringLiteral("user-mute-video 30001 1"));

    teacher.command(QStringLiteral("mutevideo 0"));
    QCOMPARE(teacher.take(QStringLiteral("mutevideo-result")), QStringLiteral("mutevideo-result 0"));
    QCOMPARE(student.take(QStringLiteral("user-mute-video"), 10000), QStringLiteral("user-mute-video 30001 0"));
    QCOMPARE(latecomer.take(QStringLiteral("user-mute-video"), 10000), QStringLiteral("user-mute-video 30001 0"));
    QTRY_VERIFY_WITH_TIMEOUT(frames(student, 30001) > muted + 5, 15000);

    QCOMPARE(latecomer.finish(), 0);
    QCOMPARE(student.finish(), 0);
    QCOMPARE(teacher.finish(), 0);
}

// A student who shows nothing of the teacher hears the teacher while
// nothing of the teacher's pictures is decoded. The teacher sends a key
// frame only every 200 s unless asked: the picture that comes within
// seconds of the view being bound came from the student's ask. Unbound,
// decoding stops; bound again, the decoder, its last picture stale, starts
// again at a new key frame, asked for again.
void TestRtcVideo::onlyShownFeedsAreDecoded()
{
    PulseAudioServer sound;
    QVERIFY(sound.start());
    QVERIFY(sound.startListening());
    const int teacherTone = 440;
    const int keyFrameSeconds = 200;
    QTemporaryDir dir;
    RtcPeerProcess teacher(m_broker.port(), 30001);
    RtcPeerProcess student(m_broker.port(), 20001);
    teacher.setMedia(m_janus.url(), teacherTone);
    teacher.addArguments({ QStringLiteral("--key-frames"), QString::number(15 * keyFrameSeconds) });
    student.setMedia(m_janus.url(), 660, PulseAudioServer::nullSinkName());
    student.process().setProcessEnvironment(sound.clientEnvironment());
    const QString log = dir.filePath(QStringLiteral("student.log"));
    student.setLog(log);
    for (RtcPeerProcess *peer : { &teacher, &student }) {
        peer->setCameras();
        QVERIFY(peer->start());
    }
    teacher.command(QStringLiteral("video"));
    QCOMPARE(teacher.take(QStringLiteral("video-result")), QStringLiteral("video-result 0"));
    QVERIFY(teacher.joinWithStream(QStringLiteral("decode-shown")) > 0);
    QVERIFY(student.joinWithStream(QStringLiteral("decode-shown")) > 0);
    student.command(QStringLiteral("volumes 100"));
    QCOMPARE(student.take(QStringLiteral("volumes-result")), QStringLiteral("volumes-result 0"));

    // The teacher's pictures are sent (its report counts them) and its
    // voice is played at the student's; for two seconds of it nothing of
    // the pictures is decoded.
    QVERIFY(sound.waitForTone(teacherTone, true, 20000));
    QVERIFY(hears(student, 30001, 20));
    QString stats;
    for (int i = 0; i < 30 && !stats.contains(QRegularExpression(QStringLiteral(" video=[1-9]"))); ++i)
        stats = teacher.take(QStringLiteral("stats "), 10000);
    QVERIFY2(stats.contains(QRegularExpression(QStringLiteral(" video=[1-9]"))), qPrintable(stats));
    QCOMPARE(decoded(student, 30001), 0);
    QVERIFY(student.take(QStringLiteral("first-frame"), 1).isEmpty());

    QElapsedTimer shown;
    shown.start();
    student.command(QStringLiteral("bind 30001"));
    QCOMPARE(student.take(QStringLiteral("bind-result")), QStringLiteral("bind-result 0"));
    QVERIFY(!student.take(QStringLiteral("first-frame 30001"), 30000).isEmpty());
    const qint64 firstPictureMs = shown.elapsed();
    qInfo("the first picture came %lld ms after the view was bound", firstPictureMs);
    QVERIFY(firstPictureMs < keyFrameSeconds * 1000 / 4);
    QTRY_VERIFY_WITH_TIMEOUT(frames(student, 30001) >= 5, 15000);

    student.command(QStringLiteral("unbind 30001"));
    QCOMPARE(student.take(QStringLiteral("unbind-result")), QStringLiteral("unbind-result 0"));
    // The closing gate takes its way from the video thread to the feed's,
    // and what passed it before may still wait for a slow decoder; then,
    // over two seconds of the teacher's voice, no picture more.
    QVERIFY(hears(student, 30001, 20));
    const qint64 afterUnbind = decoded(student, 30001);
    QVERIFY(afterUnbind >= 5);
    QVERIFY(hears(student, 30001, 20));
    QCOMPARE(decoded(student, 30001), afterUnbind);
    QVERIFY(sound.waitForTone(teacherTone, true, 5000));

    shown.restart();
    student.command(QStringLiteral("bind 30001"));
    QCOMPARE(student.take(QStringLiteral("bind-result")), QStringLiteral("bind-result 0"));
    const int framesBefore = frames(student, 30001);
    QTRY_VERIFY_WITH_TIMEOUT(frames(student, 30001) >= framesBefore + 5, 30000);
    qInfo("pictures again %lld ms after the view was bound again", shown.elapsed());
    QVERIFY(shown.elapsed() < keyFrameSeconds * 1000 / 4);

    // A view moved elsewhere (the big screen and back) is let go of and
    // set up again within milliseconds, again and again: the pictures
    // still come in the end.
    for (int i = 0; i < 10; ++i) {
        student.command(QStringLiteral("unbind 30001"));
        student.command(QStringLiteral("bind 30001"));
    }
    QCOMPARE(student.takeMany(QStringLiteral("unbind-result 0"), 10).size(), 10);
    QCOMPARE(student.takeMany(QStringLiteral("bind-result 0"), 10).size(), 10);
    shown.restart();
    const int framesMoved = frames(student, 30001);
    QTRY_VERIFY_WITH_TIMEOUT(frames(student, 30001) >= framesMoved + 5, 30000);
    QVERIFY(shown.elapsed() < keyFrameSeconds * 1000 / 4);
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("media: the pictures of user 30001 are not shown, not decoded"));

    QCOMPARE(student.finish(), 0);
    QCOMPARE(teacher.finish(), 0);
    QVERIFY(sound.stop());
}

TEST_MESSAGES_MAIN(TestRtcVideo)
#include "tst_rtcvideo.moc"
