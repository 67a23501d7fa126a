/*
 * Tests the teacher build's HTTP API calls against a local lesson service. Each test makes a call,
 * waits for its reply holder to finish, then reads back what the service recorded for a path:
 * method, headers, form field order and values, or query. The one-time setup starts the service
 * and initialises the HttpMgr singleton, and the per-test reset clears the service, so
 * `lastRequest` only sees the current test's calls. In this build, both teacher calls and the
 * shared student-API calls send source "13", while the student login still sends "12".
 */
#include "apitestsupport.h"
#include "testmain.h"

#include "biz/httpapi/studentapis.h"
#include "biz/httpapi/teacherapis.h"
#include "lessonservice.h"
#include "testutil.h"
#include "mgr/http/entitynetworkreplyholder.h"
#include "mgr/http/httpmgr.h"
#include "mgr/singleton.h"
#include "mgr/teachercurrentuser.h"
#include "platform/systemdescription.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace ApiTest;

// The teacher build: same catalogue, teacher's role code.
class TestTeacherApis : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void loginSendsTeacherForm_data();
    void loginSendsTeacherForm();
    void fixtureTeacherSignsIn();
    void roleCodeIsTeachers_data();
    void roleCodeIsTeachers();
    void studentLoginKeepsStudentSource();
    void channelKeyRenewalNamesTeacher();

private:
    // Local service that records each request by path; reset before every test.
    LessonService m_service;
    // Parent for every reply holder; `loginSendsTeacherForm` checks the holder is attached to it.
    QObject m_owner;
};

void TestTeacherApis::initTestCase()
{
    QVERIFY(m_service.start());
    Singleton<HttpMgr>::instance()->init();
}

void TestTeacherApis::init()
{
    m_service.reset();
}

void TestTeacherApis::loginSendsTeacherForm_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::newRow("fixture account") << QStringLiteral("teacher@example.com") << QStringLiteral("teacher123");
    // "+" must not turn into a blank on the way.
    QTest::newRow("plus in address") << QStringLiteral("t+1@example.com") << QStringLiteral("p+ss w&rd=1");
    // Non-ASCII passwords are hashed from their local 8-bit bytes, so this row depends on the
    // local encoding.
    QTest::newRow("non-ASCII password") << QStringLiteral("teacher@example.com") << QStringLiteral("密码123");
}

void TestTeacherApis::loginSendsTeacherForm()
{
    QFETCH(QString, username);
    QFETCH(QString, password);

    int timeout = 0;
    // `callNotingTimeout` captures the timeout the call sets on its request, which must be 15000
    // ms.
    EntityNetworkReplyHolder *holder = callNotingTimeout([&] { return TeacherApis::login(&m_owner, username, password); }, &timeout);
    QVERIFY(holder);
    QCOMPARE(holder->parent(), &m_owner);
    QCOMPARE(timeout, 15000);
    QVERIFY(waitForEnd(holder));

    const QJsonObject request = m_service.lastRequest("/QXV1/PcTeacher/login");
    QCOMPARE(request.value("method").toString(), QStringLiteral("POST"));
    QVERIFY(request.value("headers").toObject().value("content-type").toString().startsWith(
        QLatin1String("application/x-www-form-urlencoded")));
    // The form fields must arrive in this exact order, not just be present.
    QCOMPARE(keysOf(request.value("form_order").toArray()),
             QStringList({ "os", "password", "sdk_type", "source", "username", "version" }));
    const QJsonObject form = request.value("form").toObject();
    QCOMPARE(form.value("username").toString(), username);
    // The password is never sent as typed: the service expects the MD5 of its local 8-bit bytes,
    // passed through its own `sealed` transform.
    QCOMPARE(form.value("password").toString(), m_service.sealed(md5(password.toLocal8Bit())));
    QCOMPARE(form.value("source").toString(), QStringLiteral("13"));
    QCOMPARE(form.value("version").toString(), QStringLiteral("1.1.5.1"));
    QCOMPARE(form.value("sdk_type").toString(), QStringLiteral("2"));
    // The os field must match what `getSystemDescription` reports on this machine.
    QCOMPARE(form.value("os").toString(), getSystemDescription());
}

void TestTeacherApis::fixtureTeacherSignsIn()
{
    EntityNetworkReplyHolder *holder = TeacherApis::login(&m_owner, QStringLiteral("teacher@example.com"), QStringLiteral("teacher123"));
    QSignalSpy succeeded(holder, &EntityNetworkReplyHolder::signal_onSuccess);
    QSignalSpy failed(holder, &EntityNetworkReplyHolder::signal_onFailure);
    QVERIFY(waitForEnd(holder));
    QCOMPARE(failed.count(), 0);
    QCOMPARE(succeeded.count(), 1);
    // A successful teacher login leaves a non-empty PHP session id in HttpMgr.
    QVERIFY(!Singleton<HttpMgr>::instance()->getPhpSessionId().isEmpty());

    // The same account with a wrong password must fail, and the failure's `BaseEntity` must carry
    // an error code other than 200.
    holder = TeacherApis::login(&m_owner, QStringLiteral("teacher@example.com"), QStringLiteral("teacher124"));
    QSignalSpy refused(holder, &EntityNetworkReplyHolder::signal_onFailure);
    QVERIFY(waitForEnd(holder));
    QCOMPARE(refused.count(), 1);
    QVERIFY(refused.at(0).at(0).value<BaseEntity>().errorCode != 200);
}

void TestTeacherApis::roleCodeIsTeachers_data()
{
    QTest::addColumn<int>("call");
    QTest::addColumn<QString>("path");
    QTest::newRow("pcNewUpdate") << 0 << QStringLiteral("/QXV1/Public/pcNewUpdate");
    QTest::newRow("getAppConfig") << 1 << QStringLiteral("/QXV1/Config/getAll");
    QTest::newRow("webUrl") << 2 << QStringLiteral("/QXV1/Public/webUrl");
    QTest::newRow("classWebUrl") << 3 << QStringLiteral("/QXV1/Public/webUrl");
}

void TestTeacherApis::roleCodeIsTeachers()
{
    QFETCH(int, call);
    QFETCH(QString, path);
    // Indexed by the `call` column: row values 0 to 3 pick these lambdas in order, and
    // `classWebUrl` is checked on `webUrl`'s path.
    const std::function<EntityNetworkReplyHolder *()> calls[] = {
        [this] { return StudentApis::pcNewUpdate(&m_owner); },
        [this] { return StudentApis::getAppConfig(&m_owner); },
        [this] { return StudentApis::webUrl(&m_owner); },
        [this] { return StudentApis::classWebUrl(&m_owner, QStringLiteral("8001"), QStringLiteral("2")); },
    };
    QVERIFY(waitForEnd(calls[call]()));
    // For these calls, source travels in the query string rather than a form body.
    QCOMPARE(m_service.lastRequest(path).value("query").toObject().value("source").toString(), QStringLiteral("13"));
}

void TestTeacherApis::studentLoginKeepsStudentSource()
{
    EntityNetworkReplyHolder *holder = StudentApis::login(&m_owner, QStringLiteral("13800000001"), QStringLiteral("student123"));
    QVERIFY(waitForEnd(holder));
    // Even in the teacher build, the student login keeps the student source "12".
    QCOMPARE(m_service.lastRequest("/QXV1/PcStudents/login").value("form").toObject().value("source").toString(),
             QStringLiteral("12"));
}

void TestTeacherApis::channelKeyRenewalNamesTeacher()
{
    EntityNetworkReplyHolder *holder = StudentApis::updateSdkSig(&m_owner, QStringLiteral("9001"), QStringLiteral("8001"));
    QVERIFY(waitForEnd(holder));
    const QJsonObject request = m_service.lastRequest("/QXV1/PcClass/updateSdkSig");
    // The key renewal sends only `class_id`, source and tid; a teacher build must not add sid.
    QCOMPARE(keysOf(request.value("form_order").toArray()), QStringList({ "class_id", "source", "tid" }));
    const QJsonObject form = request.value("form").toObject();
    QCOMPARE(form.value("tid").toString(), QStringLiteral("9001"));
    QCOMPARE(form.value("source").toString(), QStringLiteral("13"));
    QVERIFY(!form.contains("sid"));

    // The log upload names the teacher as its user.
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("log.zip"));
    // The archive only has to exist as a file for the upload; two bytes are enough.
    QVERIFY(TestUtil::writeFile(archive, "PK"));
    TeacherLoginDataEntity teacher;
    teacher.id = QStringLiteral("9001");
    // `user_id` in the upload form is taken from `TeacherCurrentUser`, so the teacher must be set
    // before `pcLogUpload` is called.
    Singleton<TeacherCurrentUser>::instance()->setUserInfo(teacher);
    QVERIFY(waitForEnd(StudentApis::pcLogUpload(&m_owner, archive)));
    const QJsonObject upload = m_service.lastRequest("/QXV1/Public/pcLogUpload").value("form").toObject();
    QCOMPARE(upload.value("source").toString(), QStringLiteral("13"));
    QCOMPARE(upload.value("user_id").toString(), QStringLiteral("9001"));
}

// Test entry point without a GUI application.
LESSONRY_TEST_GUILESS_MAIN(TestTeacherApis)
#include "tst_teacherapis_teacher.moc"
