/*
 * Tests how bindApiReply ties the outcome of one login or upload request to a receiver. login()
 * posts to the lesson service through HttpMgr and wraps the reply in an EntityNetworkReplyHolder
 * owned by a given parent. bindApiReply<T>(holder, receiver) returns a chain whose onStart,
 * onSuccess, onFailure, onFinish and onAbort register handlers, and the chain converts back to the
 * holder pointer. Window appends one token per call, so each test compares the whole order of
 * calls at once. initTestCase must start the service and set up HttpMgr and the action log before
 * any request, and init clears the service's faults between tests.
 */
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVector>

#include "biz/httpapi/mockentitynetworkreplyholder.h"
#include "lessonservice.h"
#include "mgr/http/apireply.h"
#include "mgr/http/httpmgr.h"
#include "mgr/http/networkreplyholder.h"
#include "mgr/singleton.h"
#include "testenvironment.h"
#include "testmain.h"
#include "utility/actionlog.h"
#include "utility/hashutility.h"

namespace {

// The part of the login answer's "data" these tests read.
struct Account
{
    // A default that is not empty, so an id the answer lacked would show in the comparisons.
    QString id = QStringLiteral("unset");
    QString nickname;
};

// Fills an Account from the payload value. A value that is not an object becomes an empty object
// here, so neither key is found in it.
void readJson(const QJsonValue &value, Account &out)
{
    const QJsonObject object = value.toObject();
    readJsonString(object.value(QLatin1String("id")), out.id);
    readJsonString(object.value(QLatin1String("nickname")), out.nickname);
}

// A receiver with slots of its own, as a window would have.
class Window : public QObject
{
public:
    // Each slot adds one token to log, and success and failure add what they received: an account
    // with id 20001 gives "success:20001", and an error with code 410 gives "failure:410".
    void started() { log << QStringLiteral("start"); }
    void signedIn(const Account &account) { log << QStringLiteral("success:") + account.id; }
    void failed(const BaseEntity &error) { log << QStringLiteral("failure:%1").arg(error.errorCode); }
    void finished() { log << QStringLiteral("finish"); }
    void aborted() { log << QStringLiteral("abort"); }

    QStringList log;
};

} // namespace

// One statement binds an API call's outcome to a receiver: the payload
// arrives typed, failures as envelopes, in the holder's order, and only
// while the receiver lives.
class TestApiReply : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void outcomes_data();
    void outcomes();
    void payloadIsReadFromTheCheckedAnswer();
    void textForVoid();
    void refusedRequestNeverSynchronous();
    void abortGivesOnlyAbort();
    void receiverGoneRunsNothing();
    void cannedAnswers_data();
    void cannedAnswers();
    void listPayload();

private:
    // Posts a login with the given password and returns its holder, owned by parent so that it
    // goes with it.
    EntityNetworkReplyHolder *login(QObject *parent, const QString &password, const QString &base = QString());

    LessonService m_service;
    QTemporaryDir m_logDir;
};

void TestApiReply::initTestCase()
{
    QVERIFY(m_service.start());
    Singleton<HttpMgr>::instance()->init();
    QVERIFY(ActionLog::instance()->init(m_logDir.filePath(QStringLiteral("test.action.log"))));
}

void TestApiReply::init()
{
    m_service.reset();
}

void TestApiReply::cleanupTestCase()
{
    ActionLog::instance()->close();
}

// Builds the form the client sends: the service's student phone, the MD5 of the password, and
// source 12. A non-empty base replaces the service's URL, as the dead base does for the case where
// nobody is listening. The request's time limit is 15000 ms.
EntityNetworkReplyHolder *TestApiReply::login(QObject *parent, const QString &password, const QString &base)
{
    QMap<QString, QString> params;
    params.insert(QStringLiteral("username"), QString::fromLatin1(LessonService::kStudentPhone));
    params.insert(QStringLiteral("password"), HashUtility::stringToMd5(password));
    params.insert(QStringLiteral("source"), QStringLiteral("12"));
    const QString url = (base.isEmpty() ? m_service.baseUrl() : base) + QStringLiteral("/QXV1/PcStudents/login");
    return new EntityNetworkReplyHolder(parent, Singleton<HttpMgr>::instance()->post(url, params, 15000));
}

// Each row gives a password, a fault set on the login path, whether to post to the dead base, the
// expected log, and an error message to check, which is left unchecked when empty.
void TestApiReply::outcomes_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("dead");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QString>("message");

    QTest::newRow("accepted") << LessonService::kStudentPassword << "" << false
                              << QStringList{ "start", "success:20001", "finish" } << "";
    // The server's refusal arrives as failure 410 carrying the server's own message. A transport
    // error gives a negative code instead: -333 for a body that is not JSON, -401 for HTTP 500,
    // and -1 for a refused connection.
    QTest::newRow("refused by the server") << "wrong" << "" << false
                                           << QStringList{ "start", "failure:410", "finish" } << "wrong password";
    QTest::newRow("answer not JSON") << LessonService::kStudentPassword << "nonjson" << false
                                     << QStringList{ "start", "failure:-333", "finish" } << "";
    QTest::newRow("HTTP 500") << LessonService::kStudentPassword << "status" << false
                              << QStringList{ "start", "failure:-401", "finish" } << "failed";
    QTest::newRow("nobody listening") << LessonService::kStudentPassword << "" << true
                                      << QStringList{ "start", "failure:-1", "finish" } << "failed";
}

void TestApiReply::outcomes()
{
    QFETCH(QString, password);
    QFETCH(QString, fault);
    QFETCH(bool, dead);
    QFETCH(QStringList, log);
    QFETCH(QString, message);

    // Only the "status" fault takes an option, the status code to answer with. Any other non-empty
    // fault is set without options.
    if (fault == QLatin1String("status"))
        QVERIFY(m_service.setFault(QStringLiteral("/QXV1/PcStudents/login"), fault, { { "status", 500 } }));
    else if (!fault.isEmpty())
        QVERIFY(m_service.setFault(QStringLiteral("/QXV1/PcStudents/login"), fault));

    Window window;
    QString errorMsg;
    // The whole chain is one statement, and its result is the holder itself, so the test can wait
    // on that holder's finish signal.
    EntityNetworkReplyHolder *holder =
        bindApiReply<Account>(login(&window, password, dead ? TestEnvironment::deadBaseUrl() : QString()), &window)
            .onStart(&Window::started)
            .onSuccess(&Window::signedIn)
            .onFailure([&](const BaseEntity &error) {
                errorMsg = error.errorMsg;
                window.failed(error);
            })
            .onFinish(&Window::finished)
            .onAbort(&Window::aborted);
    QVERIFY(holder);
    QSignalSpy finished(holder, &EntityNetworkReplyHolder::signal_onFinish);
    // Waits for the holder's own finish signal. By then window.finished has run, or the comparison
    // that follows fails.
    QVERIFY(finished.wait(10000));
    QCOMPARE(window.log, log);
    if (!message.isEmpty())
        QCOMPARE(errorMsg, message);
}

// The holder exposes the answer it checked only while success is being delivered. It is non-null
// inside the handler and null once the finish signal has passed.
void TestApiReply::payloadIsReadFromTheCheckedAnswer()
{
    QObject owner;
    EntityNetworkReplyHolder *holder = login(&owner, QString::fromLatin1(LessonService::kStudentPassword));
    bool checkedDuringSuccess = false;
    Account account;
    bindApiReply<Account>(holder, &owner).onSuccess([&](const Account &received) {
        checkedDuringSuccess = holder->checkedAnswer() != nullptr;
        account = received;
    });
    QSignalSpy finished(holder, &EntityNetworkReplyHolder::signal_onFinish);
    QVERIFY(finished.wait(10000));
    QVERIFY(checkedDuringSuccess);
    QCOMPARE(account.id, QStringLiteral("20001"));
    QCOMPARE(account.nickname, QStringLiteral("Lily"));
    // Only while the answer is being delivered.
    QCOMPARE(holder->checkedAnswer(), nullptr);
}

// With void as the type, no payload is read: success hands over the answer's body as text, and
// here that body holds the account's fields.
void TestApiReply::textForVoid()
{
    QObject owner;
    QString text;
    EntityNetworkReplyHolder *holder = bindApiReply<void>(login(&owner, QString::fromLatin1(LessonService::kStudentPassword)), &owner)
                                           .onSuccess([&](const QString &body) { text = body; });
    QSignalSpy finished(holder, &EntityNetworkReplyHolder::signal_onFinish);
    QVERIFY(finished.wait(10000));
    QVERIFY2(text.contains(QStringLiteral("\"nickname\":\"Lily\"")), qPrintable(text));
}

// Binding the handlers only after upload() has returned must lose nothing. The empty log right
// after binding shows no handler ran inside the call.
void TestApiReply::refusedRequestNeverSynchronous()
{
    // An upload of a file that cannot be read is never sent; its holder
    // still reports the whole sequence, from the event loop.
    Window window;
    // The file does not exist, so the upload is refused before it is sent. Its failure code is
    // REQUEST_REFUSED_ERROR_CODE, and the service records no request.
    NetWorkReplyHolder *inner = Singleton<HttpMgr>::instance()->upload(
        m_service.baseUrl() + QStringLiteral("/QXV1/Public/chatPic"), QStringLiteral("chatPic"),
        m_logDir.filePath(QStringLiteral("no such picture.png")), {});
    QVERIFY(inner);
    // upload() returns a plain NetWorkReplyHolder, so it is wrapped here by hand, and the wrapper
    // is owned by window.
    EntityNetworkReplyHolder *holder = bindApiReply<Account>(new EntityNetworkReplyHolder(&window, inner), &window)
                                           .onStart(&Window::started)
                                           .onSuccess(&Window::signedIn)
                                           .onFailure(&Window::failed)
                                           .onFinish(&Window::finished);
    QVERIFY(window.log.isEmpty());
    QSignalSpy finished(holder, &EntityNetworkReplyHolder::signal_onFinish);
    QVERIFY(finished.wait(5000));
    QCOMPARE(window.log, (QStringList{ "start", QStringLiteral("failure:%1").arg(REQUEST_REFUSED_ERROR_CODE), "finish" }));
    QVERIFY(m_service.requests().isEmpty());
}

// The hang fault keeps the request open. The test waits until start has been delivered, then
// aborts: after that, abort is the only call, with no failure and no finish.
void TestApiReply::abortGivesOnlyAbort()
{
    QVERIFY(m_service.setFault(QStringLiteral("/QXV1/PcStudents/login"), QStringLiteral("hang")));
    Window window;
    EntityNetworkReplyHolder *holder =
        bindApiReply<Account>(login(&window, QString::fromLatin1(LessonService::kStudentPassword)), &window)
            .onStart(&Window::started)
            .onSuccess(&Window::signedIn)
            .onFailure(&Window::failed)
            .onFinish(&Window::finished)
            .onAbort(&Window::aborted);
    // Aborting before start had been delivered would leave start out of the log as well.
    QTRY_COMPARE(window.log, QStringList{ "start" });
    QSignalSpy aborted(holder, &EntityNetworkReplyHolder::signal_onAbort);
    holder->abort();
    QVERIFY(aborted.wait(5000));
    QCOMPARE(window.log, (QStringList{ "start", "abort" }));
}

// The 200 ms delay makes the answer arrive after window is deleted. The holder belongs to owner,
// so it lives on and still finishes.
void TestApiReply::receiverGoneRunsNothing()
{
    // The holder outlives the receiver (another parent): nothing may run on
    // the receiver once it is gone.
    QVERIFY(m_service.setFault(QStringLiteral("/QXV1/PcStudents/login"), QStringLiteral("delay"), { { "delay_ms", 200 } }));
    QObject owner;
    auto *window = new Window;
    int calls = 0;
    // The handlers here are lambdas that do not touch window, yet calls must stay 0. Once the
    // receiver is gone, the binding runs none of them.
    EntityNetworkReplyHolder *holder =
        bindApiReply<Account>(login(&owner, QString::fromLatin1(LessonService::kStudentPassword)), window)
            .onSuccess([&calls](const Account &) { ++calls; })
            .onFailure([&calls](const BaseEntity &) { ++calls; })
            .onFinish(&Window::finished);
    delete window;
    QSignalSpy finished(holder, &EntityNetworkReplyHolder::signal_onFinish);
    QVERIFY(finished.wait(10000));
    QCOMPARE(calls, 0);
}

// Canned bodies go through MockEntityNetworkReplyHolder. Only success and failure are bound, so
// the log holds one token. The readable body gives id 77, and "<html>" gives -333.
void TestApiReply::cannedAnswers_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("readable") << R"({"errorCode":200,"errorMsg":"","data":{"id":"77"}})"
                              << QStringList{ "success:77" };
    QTest::newRow("not JSON") << "<html>" << QStringList{ "failure:-333" };
}

void TestApiReply::cannedAnswers()
{
    // A canned answer skips the envelope check: the payload is read from
    // its text, and a text that cannot be read is a failure.
    QFETCH(QString, body);
    QFETCH(QStringList, log);
    Window window;
    MockHttpResponse response;
    response.body = body;
    auto *holder = new MockEntityNetworkReplyHolder(&window, response);
    bindApiReply<Account>(holder, &window).onSuccess(&Window::signedIn).onFailure(&Window::failed);
    QTRY_COMPARE(window.log, log);
}

// The second element has no nickname, so it keeps an empty string, which is readJson's default for
// that field.
void TestApiReply::listPayload()
{
    // List answers ("data" an array) arrive as a vector, in array order.
    QObject owner;
    MockHttpResponse response;
    response.body = QStringLiteral(R"({"errorCode":200,"data":[{"id":"1","nickname":"A"},{"id":"2"}]})");
    QVector<Account> accounts;
    bindApiReply<QVector<Account>>(new MockEntityNetworkReplyHolder(&owner, response), &owner)
        .onSuccess([&](const QVector<Account> &received) { accounts = received; });
    QTRY_COMPARE(accounts.size(), 2);
    QCOMPARE(accounts.at(0).nickname, QStringLiteral("A"));
    QCOMPARE(accounts.at(1).id, QStringLiteral("2"));
    QCOMPARE(accounts.at(1).nickname, QString());
}

// A test main for tests that need no widgets.
LESSONRY_TEST_GUILESS_MAIN(TestApiReply)
#include "tst_apireply.moc"
