// The wire forms of the whiteboard messages: strokes in chunks of at most
// 50 points, packed points and colours, text boxes, and the receiving side
// turning payloads back into draw units, hostile numbers included.

#include "biz/whiteboard/drawunit.h"
#include "biz/whiteboard/whiteboardmsgutil.h"
#include "testmain.h"
#include "utility/jsonutil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Point i of the stroke is (10·i, 20·i), so no two points are equal and a chunk's first and last
// points identify their index in the stroke; pen width 3 and colour (245, 67, 48) are what
// strokePayloadKeys expects on the wire.
std::unique_ptr<DrawCurveUnit> strokeOf(int points)
{
    auto stroke = std::make_unique<DrawCurveUnit>(3, QColor(245, 67, 48), QStringLiteral("30001"));
    for (int i = 0; i < points; ++i)
        stroke->appendPoint(QPoint(i * 10, i * 20));
    return stroke;
}

// The points of one payload, unpacked from its detail text.
QVector<QPoint> pointsOf(const DrawUnitData &data)
{
    // Text that is not a JSON object yields an empty object here, and so an empty vector; each
    // ptArray entry is read as an int and unpacked to a point.
    const QJsonObject detail = QJsonDocument::fromJson(data.objectdetail.toUtf8()).object();
    QVector<QPoint> points;
    for (const QJsonValue &value : detail.value("element").toObject().value("ptArray").toArray())
        points.append(WhiteboardMsgUtil::unpackPoint(value.toInt()));
    return points;
}

// Wraps an element the way a sender does, under version 1 with object type 1; atPage copies the
// element's page unchanged, so hostile pages reach the receiver as given.
DrawUnitData drawPayload(const QJsonObject &element)
{
    DrawUnitData data;
    data.objecttype = 1;
    data.atPage = element.value("page").toInt();
    data.objectdetail = QString::fromUtf8(QJsonDocument(QJsonObject { { "version", 1 }, { "element", element } })
                                              .toJson(QJsonDocument::Compact));
    return data;
}

} // namespace

class TestWhiteboardMsgUtil : public QObject
{
    Q_OBJECT

private slots:
    void strokeChunks_data();
    void strokeChunks();
    void strokePayloadKeys();
    void pointPacking_data();
    void pointPacking();
    void pagesFromTheWire_data();
    void pagesFromTheWire();
    void receivedStroke();
    void receivedColours_data();
    void receivedColours();
    void receivedStrokeRefused_data();
    void receivedStrokeRefused();
    void textRoundTrip();
    void textOutsidePageIsClamped();
    void receivedTextBounds_data();
    void receivedTextBounds();
    void receivedStrokeBounds_data();
    void receivedStrokeBounds();
};

// Neighbouring chunks share one point: 51 points go out as points 0–49 and 49–50, and 100 points
// as 0–49, 49–98 and 98–99, each chunk after the first starting at the last point of the one
// before.
void TestWhiteboardMsgUtil::strokeChunks_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<QVector<int>>("chunkSizes");
    QTest::addColumn<QVector<int>>("chunkFirstPoints"); // index into the stroke
    QTest::newRow("2 points") << 2 << QVector<int> { 2 } << QVector<int> { 0 };
    QTest::newRow("50 points, one message") << 50 << QVector<int> { 50 } << QVector<int> { 0 };
    QTest::newRow("51 points") << 51 << QVector<int> { 50, 2 } << QVector<int> { 0, 49 };
    QTest::newRow("100 points") << 100 << QVector<int> { 50, 50, 2 } << QVector<int> { 0, 49, 98 };
}

void TestWhiteboardMsgUtil::strokeChunks()
{
    QFETCH(int, points);
    QFETCH(QVector<int>, chunkSizes);
    QFETCH(QVector<int>, chunkFirstPoints);
    const auto stroke = strokeOf(points);
    // Page index 2 and at most 50 points per message; "10001" and "m1" are only carried into the
    // payload, as strokePayloadKeys shows.
    const QVector<DrawUnitData> messages = WhiteboardMsgUtil::splitStroke(*stroke, 2, "10001", "m1", 50);
    QCOMPARE(messages.size(), chunkSizes.size());
    for (int i = 0; i < messages.size(); ++i) {
        const QVector<QPoint> chunk = pointsOf(messages.at(i));
        QCOMPARE(chunk.size(), chunkSizes.at(i));
        QCOMPARE(chunk.first(), stroke->getPoints().at(chunkFirstPoints.at(i)));
        QCOMPARE(chunk.last(), stroke->getPoints().at(chunkFirstPoints.at(i) + chunk.size() - 1));
        // Every chunk carries the same page, counted from 1 on the wire, so index 2 goes out as 3.
        QCOMPARE(messages.at(i).atPage, 3);
    }
}

void TestWhiteboardMsgUtil::strokePayloadKeys()
{
    const auto stroke = strokeOf(2);
    const DrawUnitData data = WhiteboardMsgUtil::splitStroke(*stroke, 0, "10001", "m1", 50).first();
    const QJsonObject payload = toJson(data);
    QCOMPARE(payload.value("objecttype").toInt(), 1);
    QCOMPARE(payload.value("atPage").toInt(), 1);
    QCOMPARE(payload.value("classid").toString(), QString("10001"));
    QCOMPARE(payload.value("mtlid").toString(), QString("m1"));
    const QJsonObject detail = QJsonDocument::fromJson(data.objectdetail.toUtf8()).object();
    QCOMPARE(detail.value("version").toInt(), 1);
    const QJsonObject element = detail.value("element").toObject();
    // QJsonObject lists its keys in sorted order, so this checks that the element holds exactly
    // these five keys and no others.
    QCOMPARE(element.keys(), QStringList({ "color", "page", "ptArray", "size", "type" }));
    QCOMPARE(element.value("page").toInt(), 1);
    QCOMPARE(element.value("type").toInt(), 1);
    QCOMPARE(element.value("size").toInt(), 3);
    // alpha, blue, green, red from the top byte down, never negative
    QCOMPARE(element.value("color").toDouble(), double(0xFF3043F5u));
    // Packing puts y in the high 16 bits and x in the low 16: (0, 0) is 0 and (10, 20) is 20 ·
    // 65536 + 10.
    QCOMPARE(element.value("ptArray").toArray(), QJsonArray({ 0, 20 * 65536 + 10 }));
}

void TestWhiteboardMsgUtil::pointPacking_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("packed");
    QTest::newRow("origin") << QPoint(0, 0) << 0;
    QTest::newRow("x low, y high") << QPoint(1, 2) << 2 * 65536 + 1;
    // 10000 is the largest coordinate that text corners reach after clamping (see
    // textOutsidePageIsClamped), so this row covers the top of the range in both halves.
    QTest::newRow("both edges") << QPoint(10000, 10000) << 10000 * 65536 + 10000;
}

void TestWhiteboardMsgUtil::pointPacking()
{
    QFETCH(QPoint, point);
    QFETCH(int, packed);
    QCOMPARE(WhiteboardMsgUtil::packPoint(point), packed);
    QCOMPARE(WhiteboardMsgUtil::unpackPoint(packed), point);
}

void TestWhiteboardMsgUtil::pagesFromTheWire_data()
{
    QTest::addColumn<int>("wire");
    QTest::addColumn<int>("index");
    QTest::newRow("first") << 1 << 0;
    QTest::newRow("last possible") << WhiteboardMsgUtil::maxPages << WhiteboardMsgUtil::maxPages - 1;
    // Wire pages run from 1 to maxPages; anything outside that range maps to -1.
    QTest::newRow("past the last possible") << WhiteboardMsgUtil::maxPages + 1 << -1;
    QTest::newRow("0") << 0 << -1;
    QTest::newRow("negative") << -7 << -1;
    QTest::newRow("INT_MIN") << std::numeric_limits<int>::min() << -1;
    QTest::newRow("INT_MAX") << std::numeric_limits<int>::max() << -1;
}

// The page index of strokes and texts alike; INT_MIN must not wrap around.
void TestWhiteboardMsgUtil::pagesFromTheWire()
{
    QFETCH(int, wire);
    QFETCH(int, index);
    // Checked first on the converter itself, then through both receiving paths, which must report
    // the same index.
    QCOMPARE(WhiteboardMsgUtil::pageIndexFromWire(wire), index);

    // Preset to a value that no row expects, so the comparison proves the receiver wrote the
    // out-parameter, including -1 when it refuses the page.
    int page = 12345;
    // The unit may be null for refused pages; the pointer only frees it, and only the page is
    // compared.
    std::unique_ptr<DrawCurveUnit> stroke(WhiteboardMsgUtil::createDrawUnitFromJson(
        ImMsgInfo(), drawPayload({ { "page", wire }, { "type", 1 }, { "ptArray", QJsonArray({ 0, 1 }) } }), page));
    QCOMPARE(page, index);
    WBTextData text;
    text.page = wire;
    // Two corners, as the receiver requires (receivedTextBounds refuses one), so that only the
    // page varies between rows.
    text.rect = { 0, 1 };
    page = 12345;
    std::unique_ptr<TextUnit> box(WhiteboardMsgUtil::createTextUnitFromJson(ImMsgInfo(), text, page));
    QCOMPARE(page, index);
}

void TestWhiteboardMsgUtil::receivedStroke()
{
    int page = -1;
    // The second field becomes the unit's owner uid.
    ImMsgInfo info { QString(), "20002" };
    // 4278190335 is 0xFF0000FF: alpha 0xFF, blue 0, green 0 and red 0xFF, which is opaque red;
    // 65537 unpacks to (1, 1) and 10000 · 65536 + 5000 to (5000, 10000).
    const DrawUnitData data = drawPayload({ { "page", 3 }, { "type", 1 }, { "size", 5 }, { "color", 4278190335.0 },
                                            { "ptArray", QJsonArray({ 65537, 10000 * 65536 + 5000 }) } });
    std::unique_ptr<DrawCurveUnit> unit(WhiteboardMsgUtil::createDrawUnitFromJson(info, data, page));
    QVERIFY(unit);
    // Wire page 3 becomes index 2.
    QCOMPARE(page, 2);
    QCOMPARE(unit->getOwnerUid(), QString("20002"));
    QCOMPARE(unit->getPenWidth(), 5);
    QCOMPARE(unit->getColor(), QColor(255, 0, 0));
    QCOMPARE(unit->getPoints(), QVector<QPoint>({ QPoint(1, 1), QPoint(5000, 10000) }));

    // A pen width no page can show is kept within 1..100 pixels.
    for (const auto &size : { std::make_pair(0, 1), std::make_pair(-5, 1), std::make_pair(1000000, 100) }) {
        const DrawUnitData wide = drawPayload({ { "page", 1 }, { "type", 1 }, { "size", size.first }, { "ptArray", QJsonArray({ 0, 1 }) } });
        std::unique_ptr<DrawCurveUnit> bounded(WhiteboardMsgUtil::createDrawUnitFromJson(info, wide, page));
        QCOMPARE(bounded->getPenWidth(), size.second);
    }
}

void TestWhiteboardMsgUtil::receivedColours_data()
{
    QTest::addColumn<QJsonValue>("color");
    QTest::addColumn<QColor>("expected");
    // The colour that every unreadable or zero value falls back to: opaque blue.
    const QColor blue(0, 0, 255, 255);
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << blue;
    // With alpha in the top byte, zero would be fully transparent black, so it also gets the
    // fallback.
    QTest::newRow("zero") << QJsonValue(0) << blue;
    QTest::newRow("negative") << QJsonValue(-1.0) << blue;
    // 2^32 is one past the largest 32-bit value.
    QTest::newRow("beyond 32 bits") << QJsonValue(4294967296.0) << blue;
    QTest::newRow("text") << QJsonValue("red") << blue;
    // 0x8000FF00 is alpha 0x80 = 128, blue 0, green 0xFF and red 0.
    QTest::newRow("half transparent green") << QJsonValue(double(0x8000FF00u)) << QColor(0, 255, 0, 128);
}

void TestWhiteboardMsgUtil::receivedColours()
{
    QFETCH(QJsonValue, color);
    QFETCH(QColor, expected);
    QJsonObject element { { "page", 1 }, { "type", 1 }, { "size", 3 }, { "ptArray", QJsonArray({ 0, 1 }) } };
    // The absent row leaves the key out rather than storing an undefined value.
    if (!color.isUndefined())
        element.insert("color", color);
    int page = 0;
    std::unique_ptr<DrawCurveUnit> unit(
        WhiteboardMsgUtil::createDrawUnitFromJson(ImMsgInfo(), drawPayload(element), page));
    QVERIFY(unit);
    QCOMPARE(unit->getColor(), expected);
    // JSON text has no NaN, so that case is checked on the converter directly, with the same
    // fallback.
    QCOMPARE(DrawLayer::colorFromWire(std::numeric_limits<double>::quiet_NaN()), QColor(0, 0, 255));
}

void TestWhiteboardMsgUtil::receivedStrokeRefused_data()
{
    QTest::addColumn<QString>("detail");
    QTest::newRow("not JSON") << "{\"element\":";
    // Type 2 is a text box, which the stroke receiver refuses.
    QTest::newRow("text box type") << R"({"version":1,"element":{"page":1,"type":2,"ptArray":[1,2]}})";
    QTest::newRow("no type") << R"({"version":1,"element":{"page":1,"ptArray":[1,2]}})";
}

void TestWhiteboardMsgUtil::receivedStrokeRefused()
{
    QFETCH(QString, detail);
    DrawUnitData data;
    data.objecttype = 1;
    data.objectdetail = detail;
    int page = 0;
    QCOMPARE(WhiteboardMsgUtil::createDrawUnitFromJson(ImMsgInfo(), data, page), nullptr);
}

void TestWhiteboardMsgUtil::textRoundTrip()
{
    TextUnit unit(QColor(30, 101, 242), "30001", "Noto Sans");
    unit.setFontSize(28, 700);
    unit.setText("two\nlines");
    // A page of 1000 by 700 pixels; the wire scales each coordinate to 0..10000 of the page's
    // width or height.
    unit.setRect(QRect(QPoint(100, 70), QPoint(300, 140)), 1000, 700);
    const WBTextData data = WhiteboardMsgUtil::getWBTextData(unit, 1, "10001");
    QCOMPARE(data.page, 2);
    QCOMPARE(data.classid, QString("10001"));
    // (100, 70) becomes (1000, 1000) and (300, 140) becomes (3000, 2000), each packed with y in
    // the high half.
    QCOMPARE(data.rect, QVector<int>({ 1000 * 65536 + 1000, 2000 * 65536 + 3000 }));
    // In the same units, a font of 28 pixels on a page 700 high is 28 / 700 · 10000 = 400.
    QCOMPARE(data.fontSize, 400);
    // (30, 101, 242) packs as red 0x1E, green 0x65 and blue 0xF2 under an alpha of 0xFF.
    QCOMPARE(data.color, double(0xFFF2651Eu));

    // Through JSON and back into a unit of the receiver.
    WBTextData parsed;
    // Serialised to compact text and parsed back, as the message travels.
    QVERIFY(fromJson(toCompactJsonText(toJson(data)), parsed));
    int page = 0;
    std::unique_ptr<TextUnit> back(WhiteboardMsgUtil::createTextUnitFromJson({ QString(), "30001" }, parsed, page));
    QVERIFY(back);
    // Wire page 2 comes back as index 1, the index the sender passed.
    QCOMPARE(page, 1);
    // Rect, text, size and colour all arrive as they left, so scaling out and back loses nothing
    // at these values.
    QCOMPARE(back->getRect(), unit.getRect());
    QCOMPARE(back->getText(), unit.getText());
    QCOMPARE(back->getFontSize(), unit.getFontSize());
    QCOMPARE(back->getFontFamily(), QString("Noto Sans"));
    QCOMPARE(back->getColor(), unit.getColor());
}

// A box reaching past the page keeps its corners on the page: both fit the
// 16-bit halves of the wire form and arrive where they were.
void TestWhiteboardMsgUtil::textOutsidePageIsClamped()
{
    TextUnit unit(Qt::black, "30001", "Noto Sans");
    // On the 1000 by 700 page, -40 clamps to 0, 600 scales to 8571 (600 / 700 · 10000, truncated),
    // and 1400 and 900 scale to 14000 and 12857, both of which clamp to 10000.
    unit.setRect(QRect(QPoint(-40, 600), QPoint(1400, 900)), 1000, 700);
    const WBTextData data = WhiteboardMsgUtil::getWBTextData(unit, 0, "10001");
    QCOMPARE(WhiteboardMsgUtil::unpackPoint(data.rect.at(0)), QPoint(0, 8571));
    QCOMPARE(WhiteboardMsgUtil::unpackPoint(data.rect.at(1)), QPoint(10000, 10000));
}

void TestWhiteboardMsgUtil::receivedTextBounds_data()
{
    QTest::addColumn<int>("corners");
    QTest::addColumn<int>("textLength");
    QTest::addColumn<int>("fontNameLength");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<bool>("kept");
    // The bounds are inclusive; each refused row goes one past one of them or carries an absurd
    // value.
    const int text = WhiteboardMsgUtil::maxTextLength;
    const int name = WhiteboardMsgUtil::maxFontNameLength;
    const int size = WhiteboardMsgUtil::maxFontSize;
    QTest::newRow("everything at its bound") << 2 << text << name << size << true;
    // A font size of 0 is accepted; only sizes above the bound or below 0 are refused.
    QTest::newRow("font size 0") << 2 << 1 << 8 << 0 << true;
    QTest::newRow("one corner") << 1 << 1 << 8 << 100 << false;
    QTest::newRow("text too long") << 2 << text + 1 << 8 << 100 << false;
    QTest::newRow("ten million characters") << 2 << 10000000 << 8 << 100 << false;
    QTest::newRow("font name too long") << 2 << 1 << name + 1 << 100 << false;
    QTest::newRow("font taller than the page") << 2 << 1 << 8 << size + 1 << false;
    QTest::newRow("huge font") << 2 << 1 << 8 << 2000000000 << false;
    QTest::newRow("negative font") << 2 << 1 << 8 << -1 << false;
}

// A text beyond what anybody types is dropped whole, not cut.
void TestWhiteboardMsgUtil::receivedTextBounds()
{
    QFETCH(int, corners);
    QFETCH(int, textLength);
    QFETCH(int, fontNameLength);
    QFETCH(int, fontSize);
    QFETCH(bool, kept);
    WBTextData data;
    data.page = 1;
    // Corners (0, 0) and (100, 100); resizing to one corner drops the second.
    data.rect = { 0, 65536 * 100 + 100 };
    data.rect.resize(corners);
    data.text = QString(textLength, QLatin1Char('w'));
    data.fontName = QString(fontNameLength, QLatin1Char('f'));
    data.fontSize = fontSize;
    int page = -1;
    std::unique_ptr<TextUnit> unit(WhiteboardMsgUtil::createTextUnitFromJson(ImMsgInfo(), data, page));
    // A unit exists exactly for the rows marked as kept.
    QCOMPARE(bool(unit), kept);
    if (unit) {
        // A kept text keeps its full length and font size: nothing is cut or clamped.
        QCOMPARE(unit->getText().size(), textLength);
        QCOMPARE(unit->getFontSize(), fontSize);
    }
}

void TestWhiteboardMsgUtil::receivedStrokeBounds_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("padding"); // spaces in the detail text
    QTest::addColumn<bool>("kept");
    const int points = WhiteboardMsgUtil::maxUnitPoints;
    QTest::newRow("points at the bound") << points << 0 << true;
    QTest::newRow("one point more") << points + 1 << 0 << false;
    QTest::newRow("a million points") << 1000000 << 0 << false;
    // Refused before it is parsed: a few points in a huge text.
    QTest::newRow("detail too long") << 2 << WhiteboardMsgUtil::maxDetailLength << false;
}

void TestWhiteboardMsgUtil::receivedStrokeBounds()
{
    QFETCH(int, points);
    QFETCH(int, padding);
    QFETCH(bool, kept);
    QJsonArray packed;
    for (int i = 0; i < points; ++i)
        packed.append(i % 2 ? 10000 * 65536 + 10000 : 0);
    DrawUnitData data = drawPayload({ { "page", 1 }, { "type", 1 }, { "size", 3 }, { "ptArray", packed } });
    data.objectdetail.append(QString(padding, QLatin1Char(' ')));
    int page = -1;
    std::unique_ptr<DrawCurveUnit> unit(WhiteboardMsgUtil::createDrawUnitFromJson(ImMsgInfo(), data, page));
    QCOMPARE(bool(unit), kept);
    if (unit)
        QCOMPARE(unit->getPoints().size(), points);
}

LESSONRY_TEST_MAIN(TestWhiteboardMsgUtil)
#include "tst_whiteboardmsgutil.moc"
