// Pictures before they are shown: the declared size of a compressed one
// is checked before anything is decoded, and decoded frames that come
// faster than they are shown wait as the newest of their sender only.

#include "rtcpicture.h"

#include "platform/rtc/rtclatestframes.h"
#include "platform/rtc/rtcvideoframe.h"
#include "platform/rtc/rtcvideosource.h"
#include "testmessages.h"

#include <QImage>
#include <QTest>
#include <QThread>

#include <thread>

namespace {

// A small picture whose header claims another size: a decoder that trusts
// it allocates width x height pixels.
QByteArray jpegClaiming(const QSize &claimed)
{
    QByteArray bytes = rtcPicture(QSize(16, 16));
    const int frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame < 0)
        return QByteArray();
    // Marker, length (2), precision (1), height (2), width (2).
    bytes[frame + 5] = char(claimed.height() >> 8);
    bytes[frame + 6] = char(claimed.height() & 0xFF);
    bytes[frame + 7] = char(claimed.width() >> 8);
    bytes[frame + 8] = char(claimed.width() & 0xFF);
    return bytes;
}

// A frame of one pixel that carries n, and n read back.
RtcVideoFrame numbered(quint32 n)
{
    return RtcVideoFrame(1, 1, QByteArray(reinterpret_cast<const char *>(&n), 4));
}

quint32 numberOf(const RtcVideoFrame &frame)
{
    quint32 n = 0;
    return frame.convertFrame(agora::media::VIDEO_TYPE_ARGB, 4, reinterpret_cast<unsigned char *>(&n)) == 0 ? n : 0;
}

} // namespace

class TestRtcFrames : public QObject
{
    Q_OBJECT

private slots:
    void decodeBounds_data();
    void decodeBounds();
    void newestPictureOfEachSender();
    void picturesFromAnotherThread();
};

void TestRtcFrames::decodeBounds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("decoded"); // empty: refused
    QTest::addColumn<QString>("why");
    const int width = RtcVideoSource::kMaxFrameWidth;
    const int height = RtcVideoSource::kMaxFrameHeight;
    QTest::newRow("camera picture") << rtcPicture(QSize(640, 480)) << QSize(640, 480) << QString();
    QTest::newRow("the largest picture") << rtcPicture(QSize(width, height)) << QSize(width, height) << QString();
    QTest::newRow("one column wider") << rtcPicture(QSize(width + 1, height)) << QSize() << QString("%1x%2 pixels").arg(width + 1).arg(height);
    QTest::newRow("one row taller") << rtcPicture(QSize(width, height + 1)) << QSize() << QString("%1x%2 pixels").arg(width).arg(height + 1);
    QTest::newRow("claims 16000 x 16000") << jpegClaiming(QSize(16000, 16000)) << QSize() << QString("16000x16000 pixels");
    QTest::newRow("claims one column more") << jpegClaiming(QSize(width + 1, 16)) << QSize() << QString("%1x16 pixels").arg(width + 1);
    QTest::newRow("not a picture") << QByteArray("hello") << QSize() << QString("not a picture");
    QTest::newRow("empty") << QByteArray() << QSize() << QString("not a picture");
    QTest::newRow("cut short") << rtcPicture(QSize(640, 480)).left(200) << QSize() << QString("not a picture");
    QByteArray large = rtcPicture(QSize(64, 64));
    large.append(QByteArray(RtcVideoSource::kMaxPictureBytes, '\0'));
    QTest::newRow("too many bytes") << large << QSize() << QString("%1 bytes").arg(large.size());
}

void TestRtcFrames::decodeBounds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, decoded);
    QFETCH(QString, why);
    QString reason;
    const QImage image = RtcVideoSource::decode(bytes, &reason);
    QCOMPARE(image.isNull(), decoded.isEmpty());
    if (!image.isNull())
        QCOMPARE(image.size(), decoded);
    QCOMPARE(reason, why);
}

void TestRtcFrames::newestPictureOfEachSender()
{
    RtcLatestFrames<RtcVideoFrame> frames;
    QVERIFY(frames.put("1", numbered(1)));
    // Told once until taken, whoever sends.
    QVERIFY(!frames.put("2", numbered(2001)));
    for (quint32 i = 2; i <= 1000; ++i)
        QVERIFY(!frames.put("1", numbered(i)));
    const auto waiting = frames.take();
    QCOMPARE(waiting.size(), 2);
    QCOMPARE(waiting.at(0).first, QByteArray("1"));
    QCOMPARE(numberOf(waiting.at(0).second), 1000u);
    QCOMPARE(waiting.at(1).first, QByteArray("2"));
    QCOMPARE(numberOf(waiting.at(1).second), 2001u);
    QCOMPARE(frames.skipped(), quint64(999));
    QVERIFY(frames.take().isEmpty());
    QVERIFY(frames.put("2", numbered(2002)));

    // Frames of ever new senders (ids made up by a hostile client) wait
    // for at most kMaxSenders of them.
    frames.take();
    const RtcVideoFrame frame = numbered(7);
    for (int sender = 0; sender < 100000; ++sender)
        frames.put(QByteArray::number(sender), frame);
    const auto senders = frames.take();
    QCOMPARE(senders.size(), RtcLatestFrames<RtcVideoFrame>::kMaxSenders);
    QCOMPARE(senders.first().first, QByteArray("0"));
    QVERIFY(frames.put("100000", frame));
}

// A sender on the engine's video thread and a slow taker: whatever was put
// is taken at most once, and the last frame of each sender always arrives.
void TestRtcFrames::picturesFromAnotherThread()
{
    RtcLatestFrames<RtcVideoFrame> frames;
    const quint32 count = 20000;
    std::thread sender([&frames] {
        for (quint32 i = 1; i <= count; ++i)
            frames.put(QByteArray::number(i % 3), numbered(i));
    });
    quint32 last[3] = { 0, 0, 0 };
    quint32 taken = 0;
    bool done = false;
    while (!done) {
        done = last[count % 3] == count;
        for (const auto &picture : frames.take()) {
            const int sender = picture.first.toInt();
            QVERIFY(numberOf(picture.second) > last[sender]);
            last[sender] = numberOf(picture.second);
            ++taken;
        }
        QThread::yieldCurrentThread();
    }
    sender.join();
    for (const auto &picture : frames.take())
        last[picture.first.toInt()] = numberOf(picture.second);
    QCOMPARE(last[0], count - count % 3);
    QCOMPARE(last[count % 3], count);
    QVERIFY(taken <= count);
}

TEST_MESSAGES_MAIN(TestRtcFrames)
#include "tst_rtcframes.moc"
