#include "platform/rtc/rtcdecodegate.h"
#include "testmessages.h"

#include <QTest>

// Which received picture packets reach the decoder: none while no view
// shows the feed, and once one does, those from the start of a key frame
// on; a key frame is wanted each time the feed starts being shown.
class TestRtcDecodeGate : public QObject
{
    Q_OBJECT

private slots:
    void keyFrameStart_data();
    void keyFrameStart();
    void hiddenFeedPassesNothing();
    void shownFeedWaitsForAKeyFrame();
    void hiddenAgainWaitsAgain();
    void feedMadeWhileShownWaitsForAKeyFrame();
};

namespace {

// The ten bytes a VP8 frame starts with: its tag (P, the lowest bit, clear
// on a key frame), the start code and a 640 x 480 size.
QByteArray vp8Frame(bool key)
{
    return QByteArray::fromHex(key ? "b015009d012a8002e001" : "b115009d012a8002e001");
}

// An RTP packet of VP8: descriptor first byte (X, N, S, PID), its extension
// bytes, then payload; csrcs, a header extension of words and padding as
// asked.
QByteArray rtp(const QByteArray &descriptor, const QByteArray &payload, int csrcs = 0, int extensionWords = -1,
               int padding = 0)
{
    QByteArray packet;
    packet.append(char(0x80 | (padding ? 0x20 : 0) | (extensionWords >= 0 ? 0x10 : 0) | csrcs));
    packet.append(char(96));
    packet.append(QByteArray::fromHex("0001" "00000000" "12345678"));
    packet.append(QByteArray(4 * csrcs, '\x11'));
    if (extensionWords >= 0) {
        packet.append(QByteArray::fromHex("bede"));
        packet.append(char(extensionWords >> 8));
        packet.append(char(extensionWords & 0xff));
        packet.append(QByteArray(4 * extensionWords, '\x22'));
    }
    packet.append(descriptor);
    packet.append(payload);
    if (padding) {
        packet.append(QByteArray(padding - 1, '\0'));
        packet.append(char(padding));
    }
    return packet;
}

// packet with the padding bit set and count as its last byte.
QByteArray padded(const QByteArray &packet, int count)
{
    QByteArray out = packet;
    out[0] = char(out[0] | 0x20);
    out.append(char(count));
    return out;
}

bool take(RtcDecodeGate &gate, const QByteArray &packet)
{
    return gate.take(reinterpret_cast<const uchar *>(packet.constData()), std::size_t(packet.size()));
}

const QByteArray kKey = rtp(QByteArray::fromHex("10"), vp8Frame(true));
const QByteArray kDelta = rtp(QByteArray::fromHex("10"), vp8Frame(false));
const QByteArray kRestOfKey = rtp(QByteArray::fromHex("00"), QByteArray(40, '\x33'));

} // namespace

void TestRtcDecodeGate::keyFrameStart_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("key");
    // What the sender's payloader sends: X with a 15-bit picture id.
    const QByteArray sent = QByteArray::fromHex("9080" "8123");
    QTest::newRow("key frame, plain descriptor") << kKey << true;
    QTest::newRow("key frame, 15-bit picture id") << rtp(sent, vp8Frame(true)) << true;
    QTest::newRow("key frame, 7-bit picture id") << rtp(QByteArray::fromHex("9080" "23"), vp8Frame(true)) << true;
    QTest::newRow("key frame, every extension field")
        << rtp(QByteArray::fromHex("90f0" "8123" "07" "40"), vp8Frame(true)) << true;
    QTest::newRow("key frame, non-reference bit") << rtp(QByteArray::fromHex("30"), vp8Frame(true)) << true;
    QTest::newRow("key frame after CSRCs and a header extension") << rtp(sent, vp8Frame(true), 2, 1) << true;
    QTest::newRow("key frame, padded") << rtp(sent, vp8Frame(true), 0, -1, 7) << true;
    QTest::newRow("delta frame") << rtp(sent, vp8Frame(false)) << false;
    QTest::newRow("later packet of a key frame") << kRestOfKey << false;
    QTest::newRow("partition 1 start") << rtp(QByteArray::fromHex("11"), vp8Frame(true)) << false;
    QTest::newRow("no start code") << rtp(QByteArray::fromHex("10"), QByteArray::fromHex("b015008000000000000000")) << false;
    QTest::newRow("padding into the frame") << padded(kKey, 3) << false;
    QTest::newRow("padding beyond the packet") << padded(kKey, 255) << false;
    QTest::newRow("padding of zero bytes") << padded(kKey, 0) << false;
    QTest::newRow("frame cut short") << kKey.left(kKey.size() - 3) << false;
    QTest::newRow("descriptor cut short") << rtp(QByteArray::fromHex("9080"), QByteArray()) << false;
    QTest::newRow("extension cut short") << rtp(QByteArray(), QByteArray(), 0, 3).left(14) << false;
    QTest::newRow("CSRCs beyond the packet") << rtp(QByteArray(), QByteArray(), 0).replace(0, 1, "\x8f") << false;
    QTest::newRow("header only") << kKey.left(12) << false;
    QTest::newRow("shorter than a header") << kKey.left(11) << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("not RTP version 2") << QByteArray(kKey).replace(0, 1, "\x40") << false;
}

void TestRtcDecodeGate::keyFrameStart()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, key);
    QCOMPARE(RtcDecodeGate::startsKeyFrame(reinterpret_cast<const uchar *>(packet.constData()), std::size_t(packet.size())), key);
}

void TestRtcDecodeGate::hiddenFeedPassesNothing()
{
    RtcDecodeGate gate;
    QVERIFY(!gate.isShown());
    for (int i = 0; i < 3; ++i) {
        for (const QByteArray &packet : { kKey, kRestOfKey, kDelta })
            QVERIFY(!take(gate, packet));
    }
    // Hiding what is hidden wants nothing.
    QVERIFY(!gate.setShown(false));
    QVERIFY(!take(gate, kKey));
}

void TestRtcDecodeGate::shownFeedWaitsForAKeyFrame()
{
    RtcDecodeGate gate;
    QVERIFY(gate.setShown(true));
    QVERIFY(gate.isShown());
    // Shown again while shown: no second key frame wanted.
    QVERIFY(!gate.setShown(true));
    // Delta frames refer to pictures the decoder never had; the later
    // packets of a key frame whose start was missed are no start either.
    for (const QByteArray &packet : { kDelta, kRestOfKey, kDelta, QByteArray("junk") })
        QVERIFY(!take(gate, packet));
    QVERIFY(take(gate, kKey));
    // From the key frame on, everything passes.
    for (int i = 0; i < 3; ++i) {
        for (const QByteArray &packet : { kRestOfKey, kDelta, QByteArray("junk") })
            QVERIFY(take(gate, packet));
    }
    QVERIFY(!gate.setShown(true));
    QVERIFY(take(gate, kDelta));
}

void TestRtcDecodeGate::hiddenAgainWaitsAgain()
{
    RtcDecodeGate gate(true);
    QVERIFY(take(gate, kKey));
    QVERIFY(take(gate, kDelta));
    QVERIFY(!gate.setShown(false));
    QVERIFY(!gate.isShown());
    QVERIFY(!take(gate, kDelta));
    QVERIFY(!take(gate, kKey));
    // The decoder's last picture is long stale: shown again, a key frame is
    // wanted and the feed waits for it.
    QVERIFY(gate.setShown(true));
    QVERIFY(!take(gate, kDelta));
    QVERIFY(take(gate, kKey));
    QVERIFY(take(gate, kDelta));
}

void TestRtcDecodeGate::feedMadeWhileShownWaitsForAKeyFrame()
{
    // A feed made for a view already bound: its decoder starts at a key
    // frame (the server asks for one for a new subscriber).
    RtcDecodeGate gate(true);
    QVERIFY(gate.isShown());
    QVERIFY(!gate.setShown(true));
    QVERIFY(!take(gate, kDelta));
    QVERIFY(take(gate, kKey));
    QVERIFY(take(gate, kDelta));
}

TEST_MESSAGES_MAIN(TestRtcDecodeGate)
#include "tst_rtcdecodegate.moc"
