/*
 * Checks the two fixed role tables, student and teacher, that RolePolicy hands out, and that
 * current() is the student one in this executable. Each data-driven slot names its role through a
 * "student" column. The test function uses that column to pick the table and compares each field
 * against the column of the same name. The login-error helpers are checked in the same way, on
 * user and password input and on numeric failure codes. The teacher table is checked here too,
 * even though this build runs as student.
 */
#include "rolepolicy.h"
#include "testmain.h"

#include <QTest>

// The role facts both clients look up: this executable links the student
// role; both tables are checked, as each client carries both.
class TestRolePolicy : public QObject
{
    Q_OBJECT

private slots:
    void currentIsTheLinkedRole();
    void rolesDiffer_data();
    void rolesDiffer();
    void classroomDiffers_data();
    void classroomDiffers();
    void inputErrors_data();
    void inputErrors();
    void failureTexts_data();
    void failureTexts();
};

void TestRolePolicy::currentIsTheLinkedRole()
{
    // getClientRole returns an int, so the enum is cast to make both sides of QCOMPARE the same
    // type.
    QCOMPARE(getClientRole(), int(ClientRoleStudent));
    // Comparing addresses proves current() returns the student table object itself, not merely one
    // with equal values.
    QCOMPARE(&RolePolicy::current(), &RolePolicy::student());
    QVERIFY(RolePolicy::current().isStudent());
    QVERIFY(!RolePolicy::teacher().isStudent());
}

void TestRolePolicy::rolesDiffer_data()
{
    // Row values are streamed in column order, so a row must give exactly these eight values in
    // this order.
    QTest::addColumn<bool>("student");
    QTest::addColumn<QString>("roleWord");
    QTest::addColumn<QString>("sourceCode");
    QTest::addColumn<QString>("userIdField");
    QTest::addColumn<QString>("applicationName");
    QTest::addColumn<QString>("mqttPrefix");
    QTest::addColumn<QString>("helpPage");
    QTest::addColumn<bool>("chinese");

    QTest::newRow("student") << true << "student" << "12" << "sid" << "StudentApplication" << "client_student_"
                             << "/Web/Index/helph5" << true;
    // "chinese" is false for the teacher, and classroomDiffers relies on it to expect an English
    // device warning.
    QTest::newRow("teacher") << false << "teacher" << "13" << "tid" << "TeacherApplication" << "client_teacher_"
                             << "/Web/Index/faq" << false;
}

void TestRolePolicy::rolesDiffer()
{
    QFETCH(bool, student);
    const RolePolicy &policy = student ? RolePolicy::student() : RolePolicy::teacher();
    // QTEST looks the expected value up by column name, so the order of these checks need not
    // follow the columns.
    QTEST(policy.roleWord, "roleWord");
    QTEST(policy.sourceCode, "sourceCode");
    QTEST(policy.userIdField, "userIdField");
    QTEST(policy.applicationName, "applicationName");
    QTEST(policy.mqttClientIdPrefix, "mqttPrefix");
    QTEST(policy.helpPagePath, "helpPage");
    QTEST(policy.chineseInterface, "chinese");
}

void TestRolePolicy::classroomDiffers_data()
{
    QTest::addColumn<bool>("student");
    QTest::addColumn<bool>("teacherPages");
    QTest::addColumn<bool>("ordersClassMode");
    QTest::addColumn<bool>("maximises");
    QTest::addColumn<bool>("reviews");
    QTest::addColumn<bool>("noticesClassTime");
    QTest::addColumn<bool>("selectsAwardTiles");
    QTest::addColumn<bool>("showsUids");
    QTest::addColumn<int>("prizeRise");
    QTest::addColumn<QString>("logout");
    QTest::addColumn<QString>("deviceSound");

    // The student follows and is followed by nobody; the teacher leads.
    QTest::newRow("student") << true << false << false << true << true << false << false << false << 150 << "Log out"
                             << "/audioTest/studentPlayerTest.wav";
    QTest::newRow("teacher") << false << true << true << false << false << true << true << true << 180 << "logout"
                             << "/audioTest/teacherPlayerTest.wav";
}

void TestRolePolicy::classroomDiffers()
{
    QFETCH(bool, student);
    const RolePolicy &policy = student ? RolePolicy::student() : RolePolicy::teacher();
    // No separate column exists for isStudent; it must simply agree with the flag that chose the
    // table.
    QCOMPARE(policy.isStudent(), student);
    QTEST(policy.teacherPages, "teacherPages");
    QTEST(policy.ordersClassMode, "ordersClassMode");
    QTEST(policy.maximisesClassroom, "maximises");
    QTEST(policy.reviewsClassOnLeaving, "reviews");
    QTEST(policy.noticesClassTime, "noticesClassTime");
    QTEST(policy.selectsAwardTiles, "selectsAwardTiles");
    QTEST(policy.tilesShowStudentUids, "showsUids");
    QTEST(policy.prizeRiseHeight, "prizeRise");
    // logoutMenuText is a Latin-1 character string, so it is turned into a QString before QTEST
    // compares it with the column.
    QTEST(QString::fromLatin1(policy.logoutMenuText), "logout");
    QTEST(policy.deviceTestSound, "deviceSound");
    // The device warning is in the interface's language.
    QCOMPARE(policy.deviceChangedWarning.startsWith(QLatin1String("It looks")), !policy.chineseInterface);
}

void TestRolePolicy::inputErrors_data()
{
    QTest::addColumn<bool>("student");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");

    // Both fields are empty here and the user error is expected, so the user is checked before the
    // password.
    QTest::newRow("student, no user") << true << "" << "" << QStringLiteral("手机号码为空");
    QTest::newRow("student, no password") << true << "138" << "" << QStringLiteral("密码为空");
    // An empty string means the input is accepted and no error is shown.
    QTest::newRow("student, both") << true << "138" << "x" << "";
    // The teacher's user is an email address, so its missing-user text speaks of email.
    QTest::newRow("teacher, no user") << false << "" << "x" << "empty email";
    QTest::newRow("teacher, no password") << false << "t@example.com" << "" << "empty password";
    QTest::newRow("teacher, both") << false << "t@example.com" << "x" << "";
}

void TestRolePolicy::inputErrors()
{
    QFETCH(bool, student);
    QFETCH(QString, user);
    QFETCH(QString, password);
    const RolePolicy &policy = student ? RolePolicy::student() : RolePolicy::teacher();
    // inputError is compared exactly, so wording, spaces and punctuation all count.
    QTEST(policy.loginErrors.inputError(user, password), "error");
}

void TestRolePolicy::failureTexts_data()
{
    QTest::addColumn<bool>("student");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("student 404") << true << 404 << QStringLiteral("手机号不存在，请检查手机号");
    QTest::newRow("student 410") << true << 410 << QStringLiteral("密码错误");
    QTest::newRow("student 500") << true << 500 << QStringLiteral("认证失败");
    QTest::newRow("student 501") << true << 501 << QStringLiteral("配置失败");
    // The row named "unreadable" uses a code that is neither a transport nor a server code and
    // expects the generic response text.
    QTest::newRow("student unreadable") << true << -333 << QStringLiteral("服务器返回值错误");
    // A time-out carries its network text and a full stop; a transport
    // failure (negative code) has no text, so no full stop either.
    QTest::newRow("student time-out") << true << 4 << QStringLiteral("登陆失败，请检查网络！连接超时.错误码[4]");
    // A negative code has no network text, so nothing and no full stop come between the prompt and
    // the bracketed code.
    QTest::newRow("student host not found") << true << -3 << QStringLiteral("登陆失败，请检查网络！错误码[-3]");
    QTest::newRow("teacher 404") << false << 404 << "user not exist";
    QTest::newRow("teacher 410") << false << 410 << "wrong password";
    // The leading space belongs to the expected text, and QTEST compares it exactly.
    QTest::newRow("teacher 500") << false << 500 << " Get Agora certification failure";
    QTest::newRow("teacher 501") << false << 501 << "Get Agora config failure";
    QTest::newRow("teacher unreadable") << false << -333 << "wrong server response";
    QTest::newRow("teacher time-out") << false << 4 << "login failed!please check your network!code[4]";
    // A server code the table does not know, 403 here, falls back to the network-failure text with
    // the code in brackets.
    QTest::newRow("teacher server code") << false << 403 << "login failed!please check your network!code[403]";
}

void TestRolePolicy::failureTexts()
{
    QFETCH(bool, student);
    QFETCH(int, code);
    const RolePolicy &policy = student ? RolePolicy::student() : RolePolicy::teacher();
    // failureText takes only the code, so the same code can give different texts in the two
    // tables.
    QTEST(policy.loginErrors.failureText(code), "text");
}

// The guiless main runs the tests with no GUI application object.
LESSONRY_TEST_GUILESS_MAIN(TestRolePolicy)

#include "tst_rolepolicy.moc"
