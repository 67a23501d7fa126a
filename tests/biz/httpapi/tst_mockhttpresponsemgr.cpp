/*
 * Tests MockHttpResponseMgr, a table of canned answers looked up by keys such as "teacher.login",
 * and MockEntityNetworkReplyHolder, which replays one such answer. The table is empty until init()
 * fills four keys. Calling init() again leaves the bodies unchanged, and an unknown key gives an
 * empty body with zero delay. The JSON bodies are checked for the fields callers read. The holder
 * is shown to emit only signal_onSuccess, after the event loop runs and after its delay.
 */
#include "biz/httpapi/mockentitynetworkreplyholder.h"
#include "biz/httpapi/mockhttpresponsemgr.h"
#include "testmain.h"
#include "testutil.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// Takes the list by value and sorts the copy, so key sets compare without regard to the order they
// were written or returned in.
QStringList sorted(QStringList keys)
{
    keys.sort();
    return keys;
}

} // namespace

class TestMockHttpResponseMgr : public QObject
{
    Q_OBJECT

private slots:
    void tableIsEmptyUntilInit();
    void initFillsTheFourAnswers_data();
    void initFillsTheFourAnswers();
    void initTwiceKeepsTheTable();
    void scheduleHasFreeAndBookedSlots();
    void classAnswersCarryTheirRecords();
    void holderDeliversOnlySuccessLater();
    void holderWaitsForItsDelay();
};

void TestMockHttpResponseMgr::tableIsEmptyUntilInit()
{
    MockHttpResponseMgr mgr;
    // Before init() any key gives the empty answer: zero delay and an empty body.
    const MockHttpResponse response = mgr.getResponse(QStringLiteral("teacher.login"));
    QCOMPARE(response.delay, 0);
    QCOMPARE(response.body, QString());
}

void TestMockHttpResponseMgr::initFillsTheFourAnswers_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("errorMsg");
    // Lengths are exact, so any edit to a canned body must update its row; an empty errorMsg marks
    // the login row, whose body is not JSON.
    QTest::newRow("login") << QStringLiteral("teacher.login") << 43 << QString();
    QTest::newRow("schedule") << QStringLiteral("teacher.schedule") << 5518 << QStringLiteral("Get data succeed");
    QTest::newRow("class details") << QStringLiteral("teacher.getclassinfo") << 2502 << QStringLiteral("Get course info success");
    QTest::newRow("class information") << QStringLiteral("teacher.classinfo") << 2573 << QStringLiteral("Get data succeed");
}

void TestMockHttpResponseMgr::initFillsTheFourAnswers()
{
    QFETCH(QString, key);
    QFETCH(int, length);
    QFETCH(QString, errorMsg);

    MockHttpResponseMgr mgr;
    mgr.init();
    const MockHttpResponse response = mgr.getResponse(key);
    QCOMPARE(response.delay, 0);
    QCOMPARE(response.body.size(), length);
    if (errorMsg.isEmpty()) {
        // The canned login is the server's error page, not JSON.
        QCOMPARE(response.body, QStringLiteral("Error Message:Redis Error<br>Error Code:102"));
        return;
    }
    QJsonParseError error;
    // The parse error is kept so a body that is not valid JSON fails on the next comparison
    // instead of yielding an empty object.
    const QJsonObject answer = QJsonDocument::fromJson(response.body.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // Every JSON answer has errorCode 200 and a numeric time besides the row's message.
    QCOMPARE(answer.value("errorCode").toInt(), 200);
    QCOMPARE(answer.value("errorMsg").toString(), errorMsg);
    QVERIFY(answer.value("time").isDouble());
}

void TestMockHttpResponseMgr::initTwiceKeepsTheTable()
{
    MockHttpResponseMgr mgr;
    mgr.init();
    const QString schedule = mgr.getResponse(QStringLiteral("teacher.schedule")).body;
    // A second init() must not change an answer already in the table, and it must add no entry for
    // an unknown key.
    mgr.init();
    QCOMPARE(mgr.getResponse(QStringLiteral("teacher.schedule")).body, schedule);
    QCOMPARE(mgr.getResponse(QStringLiteral("teacher.unknown")).body, QString());
}

void TestMockHttpResponseMgr::scheduleHasFreeAndBookedSlots()
{
    MockHttpResponseMgr mgr;
    mgr.init();
    const QJsonArray days = QJsonDocument::fromJson(mgr.getResponse(QStringLiteral("teacher.schedule")).body.toUtf8())
                                .object()
                                .value("data")
                                .toArray();
    // The schedule answer holds two days, each with a timestamp and a non-empty list of slots.
    QCOMPARE(days.size(), 2);
    const QStringList bookedKeys = sorted({ "class_id", "room_id", "begin_time", "class_time", "free_try", "cls_type", "type",
                                            "status", "cls_max_num", "cls_app_num", "tch_plan_url", "material", "teacher",
                                            "students", "resource" });
    int booked = 0;
    for (const QJsonValue &day : days) {
        QVERIFY(day.toObject().value("timestamp").isDouble());
        const QJsonArray daySlots = day.toObject().value("data").toArray();
        QVERIFY(!daySlots.isEmpty());
        for (const QJsonValue &entry : daySlots) {
            const QJsonObject object = entry.toObject();
            // A slot with an empty class_id is free and carries only class_id and begin_time; any
            // other slot is booked and carries the full booked key set with student and resource
            // arrays.
            if (object.value("class_id").toString().isEmpty()) {
                QCOMPARE(sorted(object.keys()), sorted({ "class_id", "begin_time" }));
            } else {
                ++booked;
                QCOMPARE(sorted(object.keys()), bookedKeys);
                QVERIFY(object.value("students").isArray());
                QVERIFY(object.value("resource").isArray());
            }
        }
    }
    // At least one booked slot must exist, so both slot shapes are covered.
    QVERIFY(booked > 0);
}

void TestMockHttpResponseMgr::classAnswersCarryTheirRecords()
{
    MockHttpResponseMgr mgr;
    mgr.init();
    const QJsonObject details = QJsonDocument::fromJson(mgr.getResponse(QStringLiteral("teacher.getclassinfo")).body.toUtf8())
                                    .object()
                                    .value("data")
                                    .toObject();
    // QVERIFY2 names the missing key in the failure message.
    for (const char *key : { "id", "begin_time", "class_time", "status", "use_tool", "free_try" })
        QVERIFY2(details.contains(QLatin1String(key)), key);
    QVERIFY(details.value("teacher").isObject());
    QVERIFY(details.value("material").isObject());
    QVERIFY(!details.value("student").toArray().isEmpty());
    const QJsonObject resource = details.value("resource").toArray().first().toObject();
    // Each resource record of the class details carries exactly these five fields.
    QCOMPARE(sorted(resource.keys()), sorted({ "mid", "name", "type", "path", "md5" }));

    const QJsonObject info = QJsonDocument::fromJson(mgr.getResponse(QStringLiteral("teacher.classinfo")).body.toUtf8())
                                 .object()
                                 .value("data")
                                 .toObject();
    QVERIFY(info.value("material").toObject().value("voices").isArray());
    QVERIFY(info.value("material").toObject().value("videos").isArray());
    QVERIFY(!info.value("students").toArray().isEmpty());
    // The class information answer also carries the agorainfo keys as strings and its expiry as a
    // number.
    const QJsonObject agora = info.value("agorainfo").toObject();
    QVERIFY(agora.value("sig_key").isString());
    QVERIFY(agora.value("media_key").isString());
    QVERIFY(agora.value("expired_time").isDouble());
}

void TestMockHttpResponseMgr::holderDeliversOnlySuccessLater()
{
    QObject owner;
    // The first field is the delay in milliseconds and the second is the body; the holder takes
    // the owner as its parent.
    auto *holder = new MockEntityNetworkReplyHolder(&owner, MockHttpResponse{ 0, QString() });
    QCOMPARE(holder->parent(), &owner);
    QSignalSpy started(holder, &EntityNetworkReplyHolder::signal_onStart);
    QSignalSpy raw(holder, &EntityNetworkReplyHolder::signal_onRawSuccess);
    QSignalSpy succeeded(holder, &EntityNetworkReplyHolder::signal_onSuccess);
    QSignalSpy failed(holder, &EntityNetworkReplyHolder::signal_onFailure);
    QSignalSpy finished(holder, &EntityNetworkReplyHolder::signal_onFinish);
    // Nothing is delivered from inside the call that made the holder.
    QCOMPARE(succeeded.count(), 0);
    // The count was zero just before, so success arrives only once the event loop runs.
    QVERIFY(succeeded.wait(1000));
    QCOMPARE(succeeded.at(0).at(0).toString(), QString());
    // Pending events are let through before the final counts, so a second success or any other
    // signal would be seen.
    TestUtil::drainEvents();
    QCOMPARE(succeeded.count(), 1);
    QCOMPARE(started.count() + raw.count() + failed.count() + finished.count(), 0);
    // abort() has no request to act on.
    holder->abort();
}

void TestMockHttpResponseMgr::holderWaitsForItsDelay()
{
    QElapsedTimer clock;
    clock.start();
    // With no parent, the holder lives on the stack and is freed at scope end.
    MockEntityNetworkReplyHolder holder(nullptr, MockHttpResponse{ 150, QStringLiteral("{\"errorCode\":200}") });
    QSignalSpy succeeded(&holder, &EntityNetworkReplyHolder::signal_onSuccess);
    QVERIFY(succeeded.wait(2000));
    // 150 ms were asked for; the check allows 140 because a coarse timer may fire slightly early.
    QVERIFY(clock.elapsed() >= 140);
    QCOMPARE(succeeded.at(0).at(0).toString(), QStringLiteral("{\"errorCode\":200}"));
}

LESSONRY_TEST_GUILESS_MAIN(TestMockHttpResponseMgr)
#include "tst_mockhttpresponsemgr.moc"
