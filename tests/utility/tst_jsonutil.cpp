/*
 * Pins down how readJsonInt, readJsonDouble, readJsonString and readJsonBool write a QJsonValue
 * into an existing variable. readers_data gives, per JSON value, the value each of the four
 * targets should hold. readers builds a one-key document and runs all four readers on the same
 * value. partialObjectKeepsDefaults applies them field by field to a struct. The rows show that an
 * absent key leaves targets untouched, while a present value a reader cannot use resets its target
 * to 0, empty or false.
 */
#include "testmain.h"
#include "utility/jsonutil.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// One row per JSON value, checked against all four readers at once. Each
// target starts from a sentinel, so "left unchanged" is visible.
class TestJsonUtil : public QObject
{
    Q_OBJECT

private slots:
    void readers_data();
    void readers();
    void partialObjectKeepsDefaults();
};

// None of the sentinels equals the 0, 0.0, empty or false a reset produces, so "unchanged" and
// "reset" stay distinguishable.
static const int kIntSentinel = 77;
static const double kDoubleSentinel = 7.5;
static const QString kStringSentinel = QStringLiteral("keep");
static const bool kBoolSentinel = true;

void TestJsonUtil::readers_data()
{
    QTest::addColumn<QByteArray>("json"); // the value of key "v"; empty = key absent
    QTest::addColumn<int>("asInt");
    QTest::addColumn<double>("asDouble");
    QTest::addColumn<QString>("asString");
    QTest::addColumn<bool>("asBool");

    QTest::newRow("absent") << QByteArray() << kIntSentinel << kDoubleSentinel << kStringSentinel << kBoolSentinel;
    QTest::newRow("number 12345") << QByteArray("12345") << 12345 << 12345.0 << "12345" << false;
    // The int reader accepts integer text, but the double reader takes only JSON numbers: "12345"
    // gives 12345 but 0.0.
    QTest::newRow("text 12345") << QByteArray("\"12345\"") << 12345 << 0.0 << "12345" << false;
    QTest::newRow("number 200") << QByteArray("200") << 200 << 200.0 << "200" << false;
    QTest::newRow("text 200") << QByteArray("\"200\"") << 200 << 0.0 << "200" << false;
    QTest::newRow("negative text") << QByteArray("\"-15\"") << -15 << 0.0 << "-15" << false;
    // Text that is not a whole number within int range gives 0: "abc", "1.5" and "2147483648" (one
    // past INT_MAX) all do.
    QTest::newRow("text abc") << QByteArray("\"abc\"") << 0 << 0.0 << "abc" << false;
    QTest::newRow("empty text") << QByteArray("\"\"") << 0 << 0.0 << "" << false;
    QTest::newRow("fraction text") << QByteArray("\"1.5\"") << 0 << 0.0 << "1.5" << false;
    QTest::newRow("text beyond int") << QByteArray("\"2147483648\"") << 0 << 0.0 << "2147483648" << false;
    // Only a JSON true sets the bool; the text "true" and the numbers 1 and 0 all give false.
    QTest::newRow("text true") << QByteArray("\"true\"") << 0 << 0.0 << "true" << false;
    QTest::newRow("text 1") << QByteArray("\"1\"") << 1 << 0.0 << "1" << false;
    QTest::newRow("number 1") << QByteArray("1") << 1 << 1.0 << "1" << false;
    QTest::newRow("number 0") << QByteArray("0") << 0 << 0.0 << "0" << false;
    // Fractional numbers give 0 and "0" rather than a rounded value. The .5 rows would show
    // rounding to 4, 2 or 2.
    QTest::newRow("number 3.5") << QByteArray("3.5") << 0 << 3.5 << "0" << false;
    QTest::newRow("number 2.5") << QByteArray("2.5") << 0 << 2.5 << "0" << false;
    QTest::newRow("number 1.5") << QByteArray("1.5") << 0 << 1.5 << "0" << false;
    QTest::newRow("int max") << QByteArray("2147483647") << 2147483647 << 2147483647.0 << "2147483647" << false;
    // Written as -2147483647 - 1 because the literal 2147483648 is not an int before negation.
    QTest::newRow("int min") << QByteArray("-2147483648") << int(-2147483647 - 1) << -2147483648.0
                             << "-2147483648" << false;
    // Numbers one past either int bound give 0 for the int and "0" for the string, while the
    // double reader keeps the full value.
    QTest::newRow("just above int") << QByteArray("2147483648") << 0 << 2147483648.0 << "0" << false;
    QTest::newRow("just below int") << QByteArray("-2147483649") << 0 << -2147483649.0 << "0" << false;
    QTest::newRow("2^32") << QByteArray("4294967296") << 0 << 4294967296.0 << "0" << false;
    QTest::newRow("1e12") << QByteArray("1e12") << 0 << 1e12 << "0" << false;
    QTest::newRow("huge") << QByteArray("1e300") << 0 << 1e300 << "0" << false;
    // The string reader converts numbers but not booleans: true gives "" here.
    QTest::newRow("true") << QByteArray("true") << 0 << 0.0 << "" << true;
    QTest::newRow("false") << QByteArray("false") << 0 << 0.0 << "" << false;
    // Null, arrays and objects count as present but unusable, so every target is reset.
    QTest::newRow("null") << QByteArray("null") << 0 << 0.0 << "" << false;
    QTest::newRow("array") << QByteArray("[1, 2]") << 0 << 0.0 << "" << false;
    QTest::newRow("object") << QByteArray("{\"a\": 1}") << 0 << 0.0 << "" << false;
}

void TestJsonUtil::readers()
{
    QFETCH(QByteArray, json);
    QFETCH(int, asInt);
    QFETCH(double, asDouble);
    QFETCH(QString, asString);
    QFETCH(bool, asBool);

    // An empty column builds a document without "v", so the value read is undefined. Otherwise the
    // row's text is spliced in raw as the value of "v".
    const QByteArray document = json.isEmpty() ? QByteArray("{\"other\": 1}") : "{\"v\": " + json + "}";
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(document, &error).object();
    // A malformed row would otherwise look like reader behaviour, so the document must parse
    // first.
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonValue value = object.value(QStringLiteral("v"));

    int intTarget = kIntSentinel;
    double doubleTarget = kDoubleSentinel;
    QString stringTarget = kStringSentinel;
    bool boolTarget = kBoolSentinel;
    readJsonInt(value, intTarget);
    readJsonDouble(value, doubleTarget);
    readJsonString(value, stringTarget);
    readJsonBool(value, boolTarget);

    QCOMPARE(intTarget, asInt);
    QCOMPARE(doubleTarget, asDouble);
    QCOMPARE(stringTarget, asString);
    QCOMPARE(boolTarget, asBool);
}

// The way record parsers use the readers: a partial object keeps the
// constructor's defaults for the keys it lacks.
void TestJsonUtil::partialObjectKeepsDefaults()
{
    // Defaults chosen like the sentinels: none equals what a reset would produce.
    struct Record
    {
        int count = 5;
        double ratio = 0.25;
        QString name = QStringLiteral("unnamed");
        bool active = true;
    } record;

    // "count" is integer text and reads as 12. "ratio" and "active" are absent, so they keep 0.25
    // and true.
    const QJsonObject object = QJsonDocument::fromJson(R"({"name": "Ana", "count": "12"})").object();
    readJsonInt(object.value("count"), record.count);
    readJsonDouble(object.value("ratio"), record.ratio);
    readJsonString(object.value("name"), record.name);
    readJsonBool(object.value("active"), record.active);

    QCOMPARE(record.count, 12);
    QCOMPARE(record.ratio, 0.25);
    QCOMPARE(record.name, QStringLiteral("Ana"));
    QCOMPARE(record.active, true);
}

LESSONRY_TEST_GUILESS_MAIN(TestJsonUtil)
#include "tst_jsonutil.moc"
