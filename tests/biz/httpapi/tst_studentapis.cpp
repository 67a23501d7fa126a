/*
 * Drives StudentApis calls against a local LessonService and checks what reaches it: method, path,
 * parameter names in order, values as the service logs them, the time-out given to the HTTP layer
 * and the holder's parent. The table in wireCases covers the common shape. Separate tests cover
 * the login password and system text, the session cookie, the client clock, ids with URL-special
 * characters, event batching, uploads, the line test host, and calls that go to the network while
 * canned answers are off. init resets the line to main and clears the service log, so lastRequest
 * sees only the current test's traffic.
 */
#include "apitestsupport.h"
#include "testmain.h"

#include "biz/httpapi/baseapis.h"
#include "biz/httpapi/mockhttpresponsemgr.h"
#include "biz/httpapi/studentapis.h"
#include "lessonservice.h"
#include "mgr/http/entitynetworkreplyholder.h"
#include "mgr/http/httpmgr.h"
#include "mgr/singleton.h"
#include "mgr/studentcurrentuser.h"
#include "platform/systemdescription.h"
#include "testutil.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace ApiTest;

namespace {

using ApiCall = std::function<EntityNetworkReplyHolder *(QObject *)>;

// Value that changes per call; checked by its own test.
const QString kAnyValue = QStringLiteral("<any>");

// One row of callsGoOutAsListed: the call to make and what the service must log for it.
struct WireCase
{
    // Used as the data row name.
    const char *name;
    // Makes the request; the argument becomes the holder's parent.
    ApiCall call;
    // GET cases are read from the logged query and POST cases from the logged form.
    QString method;
    // Exact path the service must log; also the key for lastRequest.
    QString path;
    // Parameters as they must arrive, in the order they must arrive.
    QList<QPair<QString, QString>> params;
    // Milliseconds; -1 for none.
    int timeout;
};

// Builds a fresh list on each call; rows refer to entries by index, so the list order must stay
// the same between the data function and the test. The edge cases include "-3" for getBookedClass,
// which is sent unchanged, 3000000000 for getScheduleByDay, which goes out as that number though
// it exceeds int, an empty event list, which sends "[]", and a comment whose &, =, /, + and
// non-ASCII characters must arrive intact.
QList<WireCase> wireCases()
{
    using P = QPair<QString, QString>;
    return {
        { "pcNewUpdate", [](QObject *o) { return StudentApis::pcNewUpdate(o); }, "GET", "/QXV1/Public/pcNewUpdate",
          { P("source", "12") }, -1 },
        { "getAppConfig", [](QObject *o) { return StudentApis::getAppConfig(o); }, "GET", "/QXV1/Config/getAll",
          { P("source", "12") }, 10000 },
        { "getBookedClassList", [](QObject *o) { return StudentApis::getBookedClassList(o); }, "GET",
          "/QXV1/PcStudents/getBookedClassList", {}, -1 },
        { "getBookedClass negative day", [](QObject *o) { return StudentApis::getBookedClass(o, -3); }, "GET",
          "/QXV1/PcStudents/getBookedClass", { P("date", "-3") }, -1 },
        { "getClassInfo", [](QObject *o) { return StudentApis::getClassInfo(o, 8001); }, "GET",
          "/QXV1/PcTeacher/getClassInfo", { P("cid", "8001") }, -1 },
        { "classInfo", [](QObject *o) { return StudentApis::classInfo(o, QStringLiteral("8001")); }, "GET",
          "/QXV1/PcClass/classInfo", { P("cid", "8001"), P("client_local_ts", kAnyValue) }, 10000 },
        { "webUrl", [](QObject *o) { return StudentApis::webUrl(o); }, "GET", "/QXV1/Public/webUrl",
          { P("source", "12"), P("type", "1") }, -1 },
        { "test", [](QObject *o) { return StudentApis::test(o, NETLINK_MAIN, 1234); }, "GET", "/QXV1/Public/test", {}, 1234 },
        { "getScheduleByDay above int range", [](QObject *o) { return StudentApis::getScheduleByDay(o, 3000000000u); },
          "GET", "/QXV1/PcTeacher/getScheduleByDay", { P("date", "3000000000") }, -1 },
        { "hasPermissionSupervise",
          [](QObject *o) { return StudentApis::hasPermissionSupervise(QStringLiteral("tok-1"), QStringLiteral("8001"), o); },
          "GET", "/QXV1/Supervise/hasPermissionSupervise", { P("cid", "8001"), P("token", "tok-1") }, -1 },
        { "classWebUrl", [](QObject *o) { return StudentApis::classWebUrl(o, QStringLiteral("8001"), QStringLiteral("3")); },
          "GET", "/QXV1/Public/webUrl", { P("class_id", "8001"), P("source", "13"), P("type", "3") }, -1 },
        { "logEventImpl", [](QObject *o) { return StudentApis::logEventImpl(o, {}); }, "POST", "/QXV1/Public/kv",
          { P("json_str", "[]") }, -1 },
        { "login", [](QObject *o) { return StudentApis::login(o, QStringLiteral("13800000001"), QStringLiteral("student123")); },
          "POST", "/QXV1/PcStudents/login",
          { P("os", kAnyValue), P("password", "ad9f27c5fe7b9f0c2bc371bf5ee39ef1"), P("sdk_type", "2"), P("source", "12"),
            P("username", "13800000001"), P("version", "1.1.5.1") }, 15000 },
        { "postEncourage", [](QObject *o) { return StudentApis::postEncourage(o, QStringLiteral("8001"), QStringLiteral("9001")); },
          "POST", "/QXV1/PcClass/clickLike", { P("class_id", "8001"), P("tid", "9001") }, -1 },
        { "saveComment",
          [](QObject *o) { return StudentApis::saveComment(o, QStringLiteral("8001"), 5, QStringLiteral("Fun & easy = 5/5 +1 老师好")); },
          "POST", "/QXV1/PcClass/saveComment",
          { P("class_id", "8001"), P("comment", "Fun & easy = 5/5 +1 老师好"), P("score", "5") }, -1 },
        { "updateSdkSig", [](QObject *o) { return StudentApis::updateSdkSig(o, QStringLiteral("5001"), QStringLiteral("8001")); },
          "POST", "/QXV1/PcClass/updateSdkSig", { P("class_id", "8001"), P("sid", "5001"), P("source", "12") }, -1 },
    };
}

} // namespace

// Every call's holder is parented to m_owner, and each test waits for it to end before reading the
// service log.
class TestStudentApis : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void callsGoOutAsListed_data();
    void callsGoOutAsListed();
    void loginHashesPasswordAndDescribesSystem();
    void sessionCookieIsRecordedAndSentBack();
    void classInfoCarriesLocalClock();
    void idsStayParameterValues_data();
    void idsStayParameterValues();
    void eventsAreOneCompactArray();
    void logEventHolderReleasesItself();
    void uploadsCarryTheirParts();
    void lineTestUsesProductionHostOfItsLine();
    void cannedCallsUseNetworkWhenSwitchedOff();

private:
    // Last logged request for a path, as JSON; empty when none was made.
    QJsonObject lastRequest(const QString &path);

    // Serves the main line; started once and cleared before every test.
    LessonService m_service;
    // Lives for the whole run, so tests delete their holders themselves.
    QObject m_owner;
    // Holds the files the upload test writes.
    QTemporaryDir m_dir;
};

void TestStudentApis::initTestCase()
{
    QVERIFY(m_service.start());
    // HttpMgr is set up once before any call goes out.
    Singleton<HttpMgr>::instance()->init();
    QVERIFY(m_dir.isValid());
}

void TestStudentApis::init()
{
    BaseApis::setNetLinkType(NETLINK_MAIN);
    m_service.reset();
}

QJsonObject TestStudentApis::lastRequest(const QString &path)
{
    return m_service.lastRequest(path);
}

void TestStudentApis::callsGoOutAsListed_data()
{
    QTest::addColumn<int>("index");
    const QList<WireCase> cases = wireCases();
    // The row carries only an index into wireCases, named after the case.
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases.at(i).name) << i;
}

void TestStudentApis::callsGoOutAsListed()
{
    QFETCH(int, index);
    const WireCase c = wireCases().at(index);

    int timeout = 0;
    // callNotingTimeout stores in timeout the value the call set, which is compared with the row's
    // value, -1 for none.
    EntityNetworkReplyHolder *holder = callNotingTimeout([&] { return c.call(&m_owner); }, &timeout);
    QVERIFY(holder);
    QCOMPARE(holder->parent(), &m_owner);
    QCOMPARE(timeout, c.timeout);
    QVERIFY(waitForEnd(holder));

    const QJsonObject request = lastRequest(c.path);
    QCOMPARE(request.value("method").toString(), c.method);
    QCOMPARE(request.value("path").toString(), c.path);

    const bool isGet = c.method == QLatin1String("GET");
    // GET parameters come from the query and POST parameters from the form.
    const QJsonObject values = request.value(isGet ? "query" : "form").toObject();
    QStringList expectedKeys;
    for (const auto &param : c.params) {
        expectedKeys << param.first;
        // Values marked with kAnyValue change per call, so only their name and position are
        // checked.
        if (param.second != kAnyValue)
            QCOMPARE(values.value(param.first).toString(), m_service.asLogged(param.first, param.second));
    }
    // Names must arrive in exactly the listed order, with none missing or extra.
    QCOMPARE(keysOf(request.value(isGet ? "query_order" : "form_order").toArray()), expectedKeys);
    // The other side must be empty, so no parameter is sent in both places; POST bodies must be
    // form-urlencoded.
    if (isGet) {
        QVERIFY(keysOf(request.value("form_order").toArray()).isEmpty());
    } else {
        QVERIFY(keysOf(request.value("query_order").toArray()).isEmpty());
        QVERIFY(request.value("headers").toObject().value("content-type").toString().startsWith(
            QLatin1String("application/x-www-form-urlencoded")));
    }
    // m_owner outlives every row, so each holder is deleted here.
    delete holder;
}

void TestStudentApis::loginHashesPasswordAndDescribesSystem()
{
    EntityNetworkReplyHolder *holder = StudentApis::login(&m_owner, QStringLiteral("13800000001"), QStringLiteral("student123"));
    QSignalSpy succeeded(holder, &EntityNetworkReplyHolder::signal_onSuccess);
    QVERIFY(waitForEnd(holder));
    QCOMPARE(succeeded.count(), 1);

    const QJsonObject form = lastRequest("/QXV1/PcStudents/login").value("form").toObject();
    // The log shows the password sealed.
    QCOMPARE(form.value("password").toString(), m_service.sealed(md5("student123")));
    QCOMPARE(form.value("os").toString(), getSystemDescription());
    // The os value comes from getSystemDescription and starts with "version:".
    QVERIFY(form.value("os").toString().startsWith(QLatin1String("version:")));

    // Refused credentials still send the hash, never the typed text.
    holder = StudentApis::login(&m_owner, QStringLiteral("13800000001"), QStringLiteral("wrong"));
    QSignalSpy failed(holder, &EntityNetworkReplyHolder::signal_onFailure);
    QVERIFY(waitForEnd(holder));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(lastRequest("/QXV1/PcStudents/login").value("form").toObject().value("password").toString(), m_service.sealed(md5("wrong")));
}

void TestStudentApis::sessionCookieIsRecordedAndSentBack()
{
    EntityNetworkReplyHolder *holder = StudentApis::login(&m_owner, QStringLiteral("13800000001"), QStringLiteral("student123"));
    QVERIFY(waitForEnd(holder));
    // After a login, HttpMgr holds the session id taken from the answer.
    const QString sessionId = Singleton<HttpMgr>::instance()->getPhpSessionId();
    QVERIFY(!sessionId.isEmpty());

    holder = StudentApis::getBookedClassList(&m_owner);
    QVERIFY(waitForEnd(holder));
    const QString cookie = lastRequest("/QXV1/PcStudents/getBookedClassList").value("cookie").toString();
    // The next request must carry that id in its PHPSESSID cookie, compared in its sealed logged
    // form.
    QVERIFY2(cookie.contains(QStringLiteral("PHPSESSID=") + m_service.sealed(sessionId)), qPrintable(cookie));
}

void TestStudentApis::classInfoCarriesLocalClock()
{
    // The timestamps bracket the call, so the sent client_local_ts, in milliseconds since the
    // epoch, must fall between them.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    EntityNetworkReplyHolder *holder = StudentApis::classInfo(&m_owner, QStringLiteral("8001"));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(waitForEnd(holder));

    bool ok = false;
    const qint64 sent = lastRequest("/QXV1/PcClass/classInfo").value("query").toObject().value("client_local_ts").toString().toLongLong(&ok);
    QVERIFY(ok);
    QVERIFY(sent >= before && sent <= after);
}

void TestStudentApis::idsStayParameterValues_data()
{
    QTest::addColumn<QString>("classId");
    // Each row holds characters that would change a path or query if pasted in raw: "..", "&",
    // "#", "?", "+" and a space.
    QTest::newRow("path climbing") << QStringLiteral("../../Public/kv");
    QTest::newRow("extra parameter") << QStringLiteral("8001&cid=1");
    QTest::newRow("fragment") << QStringLiteral("8001#x");
    QTest::newRow("query") << QStringLiteral("8001?cid=2");
    QTest::newRow("plus and blank") << QStringLiteral("80 01+2");
}

// Ids come from server answers; whatever they hold, they reach the server as
// the one parameter value and never change the path or add parameters.
void TestStudentApis::idsStayParameterValues()
{
    QFETCH(QString, classId);

    EntityNetworkReplyHolder *holder = StudentApis::classInfo(&m_owner, classId);
    QVERIFY(waitForEnd(holder));
    const QJsonObject request = lastRequest("/QXV1/PcClass/classInfo");
    QCOMPARE(request.value("path").toString(), QStringLiteral("/QXV1/PcClass/classInfo"));
    // Still exactly the two expected query names, with cid holding the whole id text.
    QCOMPARE(keysOf(request.value("query_order").toArray()), QStringList({ "cid", "client_local_ts" }));
    QCOMPARE(request.value("query").toObject().value("cid").toString(), classId);

    holder = StudentApis::postEncourage(&m_owner, classId, QStringLiteral("9001"));
    QVERIFY(waitForEnd(holder));
    const QJsonObject post = lastRequest("/QXV1/PcClass/clickLike");
    QCOMPARE(keysOf(post.value("form_order").toArray()), QStringList({ "class_id", "tid" }));
    QCOMPARE(post.value("form").toObject().value("class_id").toString(), classId);
    // Exactly two requests were logged, so no id reached another path.
    QCOMPARE(m_service.requests().size(), 2);
}

void TestStudentApis::eventsAreOneCompactArray()
{
    // Fields are type, key, value in that order, as the comparisons below show.
    const QVector<LogEventEntity> events = {
        { QStringLiteral("win/student/1.1.5.1/event"), QStringLiteral("user/login"), QStringLiteral("1") },
        { QStringLiteral("win/student/1.1.5.1/event"), QStringLiteral("class/join"), QStringLiteral("8001 \"x\"") },
    };
    EntityNetworkReplyHolder *holder = StudentApis::logEventImpl(&m_owner, events);
    QVERIFY(waitForEnd(holder));

    const QString text = lastRequest("/QXV1/Public/kv").value("form").toObject().value("json_str").toString();
    // The whole batch goes out as one compact JSON array in a single json_str field, with keys in
    // alphabetical order and embedded quotes escaped.
    QCOMPARE(text, QStringLiteral("[{\"key\":\"user/login\",\"type\":\"win/student/1.1.5.1/event\",\"value\":\"1\"},"
                                  "{\"key\":\"class/join\",\"type\":\"win/student/1.1.5.1/event\",\"value\":\"8001 \\\"x\\\"\"}]"));
    const QJsonArray array = QJsonDocument::fromJson(text.toUtf8()).array();
    QCOMPARE(array.size(), 2);
    for (int i = 0; i < array.size(); ++i) {
        const QJsonObject object = array.at(i).toObject();
        QCOMPARE(object.keys(), QStringList({ "key", "type", "value" }));
        QCOMPARE(object.value("type").toString(), events.at(i).type);
        QCOMPARE(object.value("key").toString(), events.at(i).key);
        QCOMPARE(object.value("value").toString(), events.at(i).value);
    }
}

void TestStudentApis::logEventHolderReleasesItself()
{
    // logEvent gives no holder to delete; the QPointer turns null when the holder removes itself
    // after the request ends.
    QPointer<EntityNetworkReplyHolder> holder =
        StudentApis::logEvent(&m_owner, { { QStringLiteral("t"), QStringLiteral("user/login"), QStringLiteral("1") } });
    QVERIFY(holder);
    QTRY_VERIFY_WITH_TIMEOUT(holder.isNull(), 10000);
    QCOMPARE(lastRequest("/QXV1/Public/kv").value("method").toString(), QStringLiteral("POST"));
}

void TestStudentApis::uploadsCarryTheirParts()
{
    const QString picture = m_dir.filePath(QStringLiteral("shot.png"));
    const QString archive = m_dir.filePath(QStringLiteral("app.zip"));
    for (const QString &path : { picture, archive }) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Both files are 1234 bytes, so the logged part sizes can be checked.
        file.write(QByteArray(1234, 'x'));
    }
    StudentLoginDataEntity user;
    user.id = QStringLiteral("5001");
    // pcLogUpload sends the current user's id, so a known one is set first.
    Singleton<StudentCurrentUser>::instance()->setUserInfo(user);

    // An upload never has a time-out.
    int timeout = 0;
    EntityNetworkReplyHolder *holder = callNotingTimeout([&] { return StudentApis::chatPic(&m_owner, picture); }, &timeout);
    QCOMPARE(timeout, -1);
    QVERIFY(waitForEnd(holder));
    QJsonObject request = lastRequest("/QXV1/Public/chatPic");
    QCOMPARE(request.value("method").toString(), QStringLiteral("POST"));
    // chatPic sends only the file part, under the field name chatPic, with no form fields.
    QVERIFY(keysOf(request.value("form_order").toArray()).isEmpty());
    QJsonArray files = request.value("files").toArray();
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.at(0).toObject().value("field").toString(), QStringLiteral("chatPic"));
    QCOMPARE(files.at(0).toObject().value("filename").toString(), QStringLiteral("shot.png"));
    QCOMPARE(files.at(0).toObject().value("size").toInt(), 1234);

    // Seconds, not milliseconds: the time field is compared with this bracket.
    const qint64 before = QDateTime::currentMSecsSinceEpoch() / 1000;
    holder = StudentApis::pcLogUpload(&m_owner, archive);
    const qint64 after = QDateTime::currentMSecsSinceEpoch() / 1000;
    QVERIFY(waitForEnd(holder));
    request = lastRequest("/QXV1/Public/pcLogUpload");
    // The log upload sends source, time and user_id in this order, with the file under appLog as
    // application/zip.
    QCOMPARE(keysOf(request.value("form_order").toArray()), QStringList({ "source", "time", "user_id" }));
    const QJsonObject form = request.value("form").toObject();
    QCOMPARE(form.value("source").toString(), QStringLiteral("12"));
    QCOMPARE(form.value("user_id").toString(), QStringLiteral("5001"));
    const qint64 seconds = form.value("time").toString().toLongLong();
    QVERIFY(seconds >= before && seconds <= after);
    files = request.value("files").toArray();
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.at(0).toObject().value("field").toString(), QStringLiteral("appLog"));
    QCOMPARE(files.at(0).toObject().value("filename").toString(), QStringLiteral("app.zip"));
    QCOMPARE(files.at(0).toObject().value("content_type").toString(), QStringLiteral("application/zip"));
}

void TestStudentApis::lineTestUsesProductionHostOfItsLine()
{
    // A second stand-in serves line 3 only: the test of line 3 must reach it
    // whatever line is current.
    const QByteArray previous = qgetenv("LESSONRY_SERVERS_INI");
    LessonService singapore;
    QVERIFY(singapore.start());
    const QString mainBase = m_service.baseUrl();
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("servers.ini"));
    TestUtil::ServerAddresses addresses;
    addresses.main = mainBase;
    addresses.singapore = singapore.baseUrl();
    // The new ini lists the main host and a Singapore host served by its own service.
    QVERIFY(TestUtil::useServersIni(ini, addresses));

    // The current line is still main from init, yet the Singapore line test must reach the
    // Singapore service.
    EntityNetworkReplyHolder *holder = StudentApis::test(&m_owner, NETLINK_SINGAPORE, 2000);
    QSignalSpy succeeded(holder, &EntityNetworkReplyHolder::signal_onSuccess);
    QVERIFY(waitForEnd(holder));
    QCOMPARE(succeeded.count(), 1);
    QCOMPARE(singapore.lastRequest("/QXV1/Public/test").value("method").toString(), QStringLiteral("GET"));
    // Nothing reached the main service.
    QVERIFY(m_service.requests().isEmpty());

    // Restores the previous ini so later tests use m_service again.
    qputenv("LESSONRY_SERVERS_INI", previous);
    singapore.stop();
}

void TestStudentApis::cannedCallsUseNetworkWhenSwitchedOff()
{
    // Each of these calls returns a canned answer when that switch is on; it is off here.
    const QList<QPair<QString, ApiCall>> calls = {
        { "/QXV1/PcTeacher/getClassInfo", [](QObject *o) { return StudentApis::getClassInfo(o, 1); } },
        { "/QXV1/PcClass/classInfo", [](QObject *o) { return StudentApis::classInfo(o, QStringLiteral("1")); } },
        { "/QXV1/PcTeacher/getScheduleByDay", [](QObject *o) { return StudentApis::getScheduleByDay(o, 1); } },
    };
    for (const auto &call : calls) {
        EntityNetworkReplyHolder *holder = call.second(&m_owner);
        QSignalSpy started(holder, &EntityNetworkReplyHolder::signal_onStart);
        QVERIFY(waitForEnd(holder));
        // onStart fires once, which a canned holder never does, and the service logged the path,
        // so a real request was made.
        QCOMPARE(started.count(), 1);
        QVERIFY2(!lastRequest(call.first).isEmpty(), qPrintable(call.first));
    }
    // The canned table was never filled in this process, so the teacher.schedule answer is still
    // empty.
    QVERIFY(Singleton<MockHttpResponseMgr>::instance()->getResponse(QStringLiteral("teacher.schedule")).body.isEmpty());
}

LESSONRY_TEST_GUILESS_MAIN(TestStudentApis)
#include "tst_studentapis.moc"
