// The server environment and the canned-response switch are build
// constants. This test sets them through the build constants' test seam to
// run the catalogue under the other builds.

#include "biz/httpapi/baseapis.h"
#include "biz/httpapi/mockentitynetworkreplyholder.h"
#include "biz/httpapi/mockhttpresponsemgr.h"
#include "biz/httpapi/studentapis.h"
#include "biz/httpapi/teacherapis.h"
#include "buildconstants.h"
#include "lessonservice.h"
#include "mgr/http/entitynetworkreplyholder.h"
#include "mgr/singleton.h"
#include "testmain.h"
#include "testutil.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// Runs API calls under builds other than the shipped one. One LessonService answers for the
// development host and one for the production main host, so the service that logged a request
// shows which host it reached.
class TestApiBuildSwitches : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void builtValuesAreProductionWithoutCannedResponses();

    void developmentBuildUsesDevelopmentBase();
    void unknownEnvironmentHasNoBase();
    void cannedCallsAnswerWithoutNetwork_data();
    void cannedCallsAnswerWithoutNetwork();

private:
    // Writes servers.ini in m_dir with main set to m_production and development set to
    // m_development; returns what TestUtil::useServersIni reports.
    bool writeIni();

    // Receives requests made while the environment is 0.
    LessonService m_development;
    // Serves the main line, which carries production traffic and the line test in every build.
    LessonService m_production;
    // Keeps servers.ini on disk for the whole run.
    QTemporaryDir m_dir;
    // Parent given to every API call; it lasts the whole run, so tests delete holders themselves.
    QObject m_owner;
};

bool TestApiBuildSwitches::writeIni()
{
    TestUtil::ServerAddresses addresses;
    addresses.main = m_production.baseUrl();
    addresses.development = m_development.baseUrl();
    return TestUtil::useServersIni(m_dir.filePath(QStringLiteral("servers.ini")), addresses);
}

void TestApiBuildSwitches::initTestCase()
{
    // Both services start before writeIni because it reads their baseUrl values.
    QVERIFY(m_development.start());
    QVERIFY(m_production.start());
    QVERIFY(writeIni());
}

void TestApiBuildSwitches::cleanupTestCase()
{
    // Puts the built constants back for whatever runs after this class.
    BuildConstantsForTests::restore();
}

void TestApiBuildSwitches::init()
{
    // Environment 2 with canned answers off equals what restore() gives, so each test starts as
    // the shipped build, on the main line, with both request logs cleared.
    BuildConstantsForTests::set(2, false);
    BaseApis::setNetLinkType(NETLINK_MAIN);
    m_development.reset();
    m_production.reset();
}

// The seam changes nothing unless asked, and restore() brings back the
// values the client is built with.
void TestApiBuildSwitches::builtValuesAreProductionWithoutCannedResponses()
{
    // Reading both switches back shows set() reaches getServerEnvironment and isMockHttpEnabled
    // alike.
    BuildConstantsForTests::set(0, true);
    QCOMPARE(getServerEnvironment(), 0);
    QVERIFY(isMockHttpEnabled());
    BuildConstantsForTests::restore();
    QCOMPARE(getServerEnvironment(), 2);
    QVERIFY(!isMockHttpEnabled());
    // Built values plus the main line give the production service's address.
    QCOMPARE(BaseApis::getBaseUrl(), m_production.baseUrl());
}

void TestApiBuildSwitches::developmentBuildUsesDevelopmentBase()
{
    BuildConstantsForTests::set(0, false);
    QCOMPARE(BaseApis::getBaseUrl(), m_development.baseUrl());
    // Even on the Singapore line, environment 0 keeps the development base and getUrl appends the
    // path to it.
    BaseApis::setNetLinkType(NETLINK_SINGAPORE);
    QCOMPARE(BaseApis::getUrl(QStringLiteral("/QXV1/Config/getAll")), m_development.baseUrl() + QStringLiteral("/QXV1/Config/getAll"));

    EntityNetworkReplyHolder *holder = StudentApis::getAppConfig(&m_owner);
    QSignalSpy finished(holder, &EntityNetworkReplyHolder::signal_onFinish);
    QVERIFY(finished.wait(10000));
    QCOMPARE(m_development.lastRequest("/QXV1/Config/getAll").value("method").toString(), QStringLiteral("GET"));
    // Only the development service saw the configuration call.
    QVERIFY(m_production.requests().isEmpty());

    // The line test measures the production hosts in every build.
    holder = StudentApis::test(&m_owner, NETLINK_MAIN, 2000);
    QSignalSpy tested(holder, &EntityNetworkReplyHolder::signal_onFinish);
    QVERIFY(tested.wait(10000));
    QCOMPARE(m_production.lastRequest("/QXV1/Public/test").value("method").toString(), QStringLiteral("GET"));
    // The count is still the one configuration call, so the line test reached production only.
    QCOMPARE(m_development.requests().size(), 1);
}

void TestApiBuildSwitches::unknownEnvironmentHasNoBase()
{
    // Environment 1 matches no server: the base is empty and getUrl returns the bare path even
    // with a line set.
    BuildConstantsForTests::set(1, false);
    BaseApis::setNetLinkType(NETLINK_EUROPE);
    QCOMPARE(BaseApis::getBaseUrl(), QString());
    QCOMPARE(BaseApis::getUrl(QStringLiteral("/QXV1/Config/getAll")), QStringLiteral("/QXV1/Config/getAll"));
}

void TestApiBuildSwitches::cannedCallsAnswerWithoutNetwork_data()
{
    QTest::addColumn<QString>("key");
    // The call column indexes the calls array in cannedCallsAnswerWithoutNetwork, so both lists
    // must keep the same order.
    QTest::addColumn<int>("call");
    QTest::newRow("teacher login") << QStringLiteral("teacher.login") << 0;
    QTest::newRow("schedule") << QStringLiteral("teacher.schedule") << 1;
    QTest::newRow("class details") << QStringLiteral("teacher.getclassinfo") << 2;
    QTest::newRow("class information") << QStringLiteral("teacher.classinfo") << 3;
}

void TestApiBuildSwitches::cannedCallsAnswerWithoutNetwork()
{
    QFETCH(QString, key);
    QFETCH(int, call);

    // Production environment with canned answers on; init() fills the singleton's table, which is
    // empty until then.
    BuildConstantsForTests::set(2, true);
    Singleton<MockHttpResponseMgr>::instance()->init();
    // Entries 0 to 3 match the data rows; row "schedule" has call 1, which runs getScheduleByDay.
    const std::function<EntityNetworkReplyHolder *()> calls[] = {
        [this] { return TeacherApis::login(&m_owner, QStringLiteral("teacher@example.com"), QStringLiteral("teacher123")); },
        [this] { return StudentApis::getScheduleByDay(&m_owner, 1700000000u); },
        [this] { return StudentApis::getClassInfo(&m_owner, 8001); },
        [this] { return StudentApis::classInfo(&m_owner, QStringLiteral("8001")); },
    };
    EntityNetworkReplyHolder *holder = calls[call]();
    // With the switch on, the call returns the canned holder type, still parented to the owner.
    QVERIFY(qobject_cast<MockEntityNetworkReplyHolder *>(holder));
    QCOMPARE(holder->parent(), &m_owner);

    QSignalSpy started(holder, &EntityNetworkReplyHolder::signal_onStart);
    QSignalSpy succeeded(holder, &EntityNetworkReplyHolder::signal_onSuccess);
    QSignalSpy failed(holder, &EntityNetworkReplyHolder::signal_onFailure);
    QSignalSpy finished(holder, &EntityNetworkReplyHolder::signal_onFinish);
    // Success is the only signal expected, and its body must equal the canned answer for the row's
    // key.
    QVERIFY(succeeded.wait(2000));
    QCOMPARE(succeeded.count(), 1);
    QCOMPARE(succeeded.at(0).at(0).toString(), Singleton<MockHttpResponseMgr>::instance()->getResponse(key).body);
    QVERIFY(!succeeded.at(0).at(0).toString().isEmpty());
    // Pending events are let through first, so a late start, failure or finish signal would be
    // counted.
    TestUtil::drainEvents();
    QCOMPARE(started.count(), 0);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(finished.count(), 0);
    // Neither service logged a request: the answer came without network traffic.
    QVERIFY(m_production.requests().isEmpty());
    QVERIFY(m_development.requests().isEmpty());
    // m_owner outlives every row, so each holder is deleted here.
    delete holder;
}

LESSONRY_TEST_GUILESS_MAIN(TestApiBuildSwitches)
#include "tst_apibuildswitches.moc"
