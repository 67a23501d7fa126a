/*
 * Drives LoginSession's steps after an accepted login without any window: taking the server's
 * login answer into the role's current user, starting the messaging session for that user, saving
 * and reading back the login, and announcing it. initTestCase points the action log at a temporary
 * file once, and init resets both role users, the possible id and the saved login before every
 * test. The steps share state through the singletons: the user set by takeOverLoginAnswer, or set
 * directly through setUserInfo, is the one that startSession and saveLogin then read.
 */
#include "actionlogreader.h"
#include "biz/im/mqtt/mqttimsdk.h"
#include "biz/login/logininfo.h"
#include "biz/login/loginsession.h"
#include "mgr/signalqueuemgr.h"
#include "mgr/singleton.h"
#include "mgr/studentcurrentuser.h"
#include "mgr/teachercurrentuser.h"
#include "testmain.h"
#include "utility/actionlog.h"
#include "utility/globalconstants.h"
#include "utility/possibleidutil.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// What follows an accepted login, run without any window, as the
// classroom's re-login will: the student client (the role linked here).
class TestLoginSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void takesAnswerOverIntoTheRolesUser_data();
    void takesAnswerOverIntoTheRolesUser();
    void unreadableAnswerChangesNothing();
    void startsSessionForTheSignedInUser();
    void savesAndReadsTheLogin();
    void noSavedLoginLeavesInfoAlone();
    void announcesTheLogin();

private:
    // Returns the action log file's non-empty lines in file order.
    QStringList actionRecords() const;

    // Must stay valid for the whole run, because the action log is initialised against a file
    // inside it only once.
    QTemporaryDir m_dir;
    QString m_actionLog;
};

void TestLoginSession::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_actionLog = m_dir.filePath(QStringLiteral("records.action.log"));
    // Set up once for all tests; startsSessionForTheSignedInUser checks the last record written
    // here.
    QVERIFY(ActionLog::instance()->init(m_actionLog));
}

void TestLoginSession::init()
{
    // Empty entities clear any id left by an earlier test or data row, so each row sees only its
    // own answer.
    Singleton<StudentCurrentUser>::instance()->setUserInfo(StudentLoginDataEntity());
    Singleton<TeacherCurrentUser>::instance()->setUserInfo(TeacherLoginDataEntity());
    // A known possible id lets tests tell whether takeOverLoginAnswer replaced it.
    PossibleIdUtil::setPossibleId(QStringLiteral("typed-name"));
    // An empty saved login gives noSavedLoginLeavesInfoAlone nothing to read.
    PossibleIdUtil::setSetting(g_loginInfoKey, QString());
}

QStringList TestLoginSession::actionRecords() const
{
    return ActionLogReader::text(m_actionLog).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestLoginSession::takesAnswerOverIntoTheRolesUser_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("studentId");
    QTest::addColumn<QString>("teacherId");

    // The role picks which user takes the answer: a student answer fills only the student user,
    // and the teacher id stays empty.
    QTest::newRow("student")
        << int(ClientRoleStudent)
        << R"({"errorCode":200,"errorMsg":"","data":{"id":"20001","mobile":"13800000001","avatar":"http://127.0.0.1:1/a.png"}})"
        << "20001" << "";
    QTest::newRow("teacher") << int(ClientRoleTeacher)
                             << R"({"errorCode":200,"errorMsg":"","data":{"id":"30001","email":"t@example.com"}})"
                             << "" << "30001";
    // A well-formed answer with empty data is still accepted, and it leaves both ids and the
    // possible id empty.
    QTest::newRow("empty data") << int(ClientRoleStudent) << R"({"errorCode":200,"errorMsg":"","data":{}})"
                                << "" << "";
}

void TestLoginSession::takesAnswerOverIntoTheRolesUser()
{
    QFETCH(int, role);
    QFETCH(QString, answer);
    QFETCH(QString, studentId);
    QFETCH(QString, teacherId);

    QVERIFY(LoginSession::takeOverLoginAnswer(ClientRole(role), answer));
    QCOMPARE(Singleton<StudentCurrentUser>::instance()->getId(), studentId);
    QCOMPARE(Singleton<TeacherCurrentUser>::instance()->getId(), teacherId);
    // Dumps and logs are named after the answer's user id from now on.
    QCOMPARE(PossibleIdUtil::getPossibleId(), role == ClientRoleStudent ? studentId : teacherId);
}

void TestLoginSession::unreadableAnswerChangesNothing()
{
    StudentLoginDataEntity before;
    before.id = QStringLiteral("20002");
    Singleton<StudentCurrentUser>::instance()->setUserInfo(before);

    // Text that is not JSON is refused, and neither the current user nor the possible id changes.
    QVERIFY(!LoginSession::takeOverLoginAnswer(ClientRoleStudent, QStringLiteral("<html>not json")));
    QCOMPARE(Singleton<StudentCurrentUser>::instance()->getId(), QStringLiteral("20002"));
    QCOMPARE(PossibleIdUtil::getPossibleId(), QStringLiteral("typed-name"));
}

void TestLoginSession::startsSessionForTheSignedInUser()
{
    const QString answer = QStringLiteral(R"({"errorCode":200,"data":{"id":"20001"}})");
    QVERIFY(LoginSession::takeOverLoginAnswer(ClientRoleStudent, answer));
    // A client already made under another name is replaced by startSession, as the client id
    // checked below shows.
    MqttImSdk::instance()->init(QStringLiteral("someone-before"));

    // startSession returns the signed-in user's id, and the client id is built from the role and
    // that id, giving client_student_20001.
    QCOMPARE(LoginSession::startSession(), QStringLiteral("20001"));
    QVERIFY(MqttImSdk::instance()->hasClient());
    QCOMPARE(MqttImSdk::instance()->clientId(), QStringLiteral("client_student_20001"));
    const QStringList records = actionRecords();
    QVERIFY(!records.isEmpty());
    // The newest record ends with the login event and the user id; on failure the message shows
    // that record.
    QVERIFY2(records.last().endsWith(QStringLiteral(",user_login_ok,{userid:20001}")), qPrintable(records.last()));
}

void TestLoginSession::savesAndReadsTheLogin()
{
    StudentLoginDataEntity student;
    student.avatar = QStringLiteral("http://127.0.0.1:1/files/avatar-student.png");
    Singleton<StudentCurrentUser>::instance()->setUserInfo(student);

    // The avatar saved comes from the current student user, not from an argument; passing true
    // here is saved as 1 in both flags.
    LoginSession::saveLogin(QStringLiteral("13800000001"), QStringLiteral("student123"), true);

    const QJsonObject saved = QJsonDocument::fromJson(
        PossibleIdUtil::getSetting(g_loginInfoKey, QString()).toString().toUtf8()).object();
    QCOMPARE(saved.size(), 5);
    // toInt(-1) makes a missing or non-number value read as -1, so it fails the comparison.
    QCOMPARE(saved.value(QStringLiteral("shouldRememberPassword")).toInt(-1), 1);
    QCOMPARE(saved.value(QStringLiteral("shouldAutoLogin")).toInt(-1), 1);
    QCOMPARE(saved.value(QStringLiteral("avatarUrl")).toString(), student.avatar);

    LoginInfo info;
    QVERIFY(LoginSession::readSavedLogin(info));
    QCOMPARE(info.username, QStringLiteral("13800000001"));
    QCOMPARE(info.password, QStringLiteral("student123"));
    QCOMPARE(info.shouldAutoLogin, 1);
    QCOMPARE(info.avatarUrl, student.avatar);

    // Passing false turns off only auto-login; the password stays remembered, as the next checks
    // show.
    LoginSession::saveLogin(QStringLiteral("13800000001"), QStringLiteral("student123"), false);
    QVERIFY(LoginSession::readSavedLogin(info));
    QCOMPARE(info.shouldAutoLogin, 0);
    QCOMPARE(info.shouldRememberPassword, 1);
}

void TestLoginSession::noSavedLoginLeavesInfoAlone()
{
    LoginInfo info;
    info.username = QStringLiteral("kept");
    // With init's empty setting, reading reports failure and leaves the passed info untouched.
    QVERIFY(!LoginSession::readSavedLogin(info));
    QCOMPARE(info.username, QStringLiteral("kept"));
}

void TestLoginSession::announcesTheLogin()
{
    // The spy is attached to the shared signal manager before the call, so one call to
    // announceLogin must show exactly one emission.
    QSignalSpy announced(Singleton<SignalQueueMgr>::instance(), &SignalQueueMgr::signal_on_login_ok);
    LoginSession::announceLogin();
    QCOMPARE(announced.count(), 1);
}

LESSONRY_TEST_GUILESS_MAIN(TestLoginSession)

#include "tst_loginsession.moc"
