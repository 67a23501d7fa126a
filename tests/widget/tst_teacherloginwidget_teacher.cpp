/*
 * Drives the teacher login window through LoginWindowBench, then checks what the window shows,
 * what the lesson service received and which lines the app wrote to m_records. Most tests open a
 * fresh window, type credentials and press Login; logoutOpensTeacherLogin starts the whole
 * TeacherApplication instead. initTestCase starts the bench once, init resets it before every test
 * and data row, and cleanup closes every window. That order matters because the counts of windows
 * and requests below assume nothing is left over from an earlier test. Rows of each _data function
 * run the matching test once with their own fetched values.
 */
#include "loginwindowtestsupport.h"
#include "scopedtimescale.h"
#include "testmain.h"

#include "biz/im/mqtt/mqttimsdk.h"
#include "mgr/http/baseentity.h"
#include "mgr/studentcurrentuser.h"
#include "mgr/teacherapplication.h"
#include "mgr/teachercurrentuser.h"
#include "utility/hashutility.h"
#include "widget/student/coursemainwidget.h"
#include "widget/teacher/teachercoursemainwidget.h"
#include "widget/teacher/teacherloginwidget.h"

#include <QTest>

#include <limits>

using namespace LoginTest;

namespace {

// Login path passed to the bench in the constructor and used again below to set faults and look up
// the last login request.
const QString kLoginPath = QStringLiteral("/QXV1/PcTeacher/login");
// Credentials the service accepts: with these, signsInWithTheExactRequest gets the record with id
// 30001. Other users or passwords get code 404 or 410 in refusalsShowTheirText.
const QString kUser = QStringLiteral("teacher@example.com");
const QString kPassword = QStringLiteral("teacher123");

} // namespace

// The teacher login window on the shared form, against the stand-in
// lesson service over HTTP.
class tst_TeacherLoginWidget : public QObject, protected LoginWindowBench<teacherloginwidget>
{
    Q_OBJECT

public:
    tst_TeacherLoginWidget()
        : LoginWindowBench(kLoginPath)
    {
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void englishTexts();
    void inputErrors_data();
    void inputErrors();
    void signsInWithTheExactRequest();
    void refusalsShowTheirText_data();
    void refusalsShowTheirText();
    void failureCodesShowTheirText_data();
    void failureCodesShowTheirText();
    void plusSignArrivesIntact();
    void waitingAnimationUsesEnglishWord();
    void logoutOpensTeacherLogin();
    void forgotPasswordAndFaq();
};

void tst_TeacherLoginWidget::initTestCase()
{
    // Runs once for the whole class; init only resets what it started.
    startBench();
}

void tst_TeacherLoginWidget::init()
{
    // Runs before every test and every data row, so each one starts from a reset bench.
    resetBench();
}

void tst_TeacherLoginWidget::cleanup()
{
    // Closes whatever a test left open, so visibleWindows counts in the next test start from zero.
    closeAllWindows();
}

void tst_TeacherLoginWidget::englishTexts()
{
    // Checks the fixed English texts of a fresh window. loadingText is the bare word that the
    // waiting animation adds dots to, while labelLoading starts with three dots.
    QPointer<teacherloginwidget> window = openWindow();
    QCOMPARE(window->windowTitle(), QStringLiteral("Login"));
    QCOMPARE(child<QLineEdit>(window, "editMobile")->placeholderText(), QStringLiteral("Email"));
    QCOMPARE(child<QLineEdit>(window, "editPassword")->placeholderText(), QStringLiteral("Password"));
    QCOMPARE(child<QLabel>(window, "labelLogo")->text(), QStringLiteral("LEARN & DISCOVER"));
    QCOMPARE(child<QAbstractButton>(window, "chkRememberPassword")->text(), QStringLiteral("Remember me"));
    QCOMPARE(child<QAbstractButton>(window, "chkAutoLogin")->text(), QStringLiteral("Auto login"));
    QCOMPARE(child<QAbstractButton>(window, "btnLogin")->text(), QStringLiteral("Login"));
    QCOMPARE(child<QAbstractButton>(window, "btnCancelLogin")->text(), QStringLiteral("Cancel"));
    QCOMPARE(child<QAbstractButton>(window, "btnForgot")->text(), QStringLiteral("Forgot?"));
    QCOMPARE(child<QLabel>(window, "labelLoading")->text(), QStringLiteral("loading..."));
    QCOMPARE(window->loadingText(), QStringLiteral("loading"));
    QCOMPARE(child(window, "settingNetLink")->toolTip(), QStringLiteral("Network Settings"));
    // No error line shows before the first attempt.
    QVERIFY(!child(window, "labelErrorMsg")->isVisible());
}

void tst_TeacherLoginWidget::inputErrors_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("text");

    // Both rows fail on the password. The first shows that blanks are trimmed before the emptiness
    // check; the second shows that an empty password is reported even when the user is not an
    // e-mail address.
    QTest::newRow("password of blanks") << kUser << "   " << "empty password";
    QTest::newRow("no password") << "not-an-email" << "" << "empty password";
}

void tst_TeacherLoginWidget::inputErrors()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, text);

    QPointer<teacherloginwidget> window = openWindow();
    // The button is disabled while the form is empty.
    QVERIFY(!child<QAbstractButton>(window, "btnLogin")->isEnabled());
    typeCredentials(window, user, password);
    pressLogin(window);
    QCOMPARE(errorLine(window), text);
    // An input error stops the login before any request is sent.
    QVERIFY(!hasPendingReply(window));
    // Called directly, checkInput returns the message for the first empty field, and an empty
    // string when the input passes.
    QCOMPARE(window->checkInput(QString(), QStringLiteral("x")), QStringLiteral("empty email"));
    // No format check: anything not empty is sent.
    QCOMPARE(window->checkInput(QStringLiteral("no at sign"), QStringLiteral("x")), QString());
}

void tst_TeacherLoginWidget::signsInWithTheExactRequest()
{
    QPointer<teacherloginwidget> window = openWindow();
    // The leading blank on the user and the trailing blank on the password check trimming: both
    // the form and the saved login must carry the values without blanks.
    typeCredentials(window, QStringLiteral(" ") + kUser, kPassword + QStringLiteral(" "));
    pressLogin(window);
    // On success the course window replaces the login window, and the student CourseMainWidget
    // must not appear.
    QTRY_COMPARE(visibleWindows<TeacherCourseMainWidget>().size(), 1);
    QTRY_VERIFY(window.isNull());
    QVERIFY(visibleWindows<CourseMainWidget>().isEmpty());

    const QJsonArray requests = loginRequests();
    QCOMPARE(requests.size(), 1);
    const QJsonObject form = requests.first().toObject().value("form").toObject();
    QCOMPARE(form.value("username").toString(), kUser);
    // The password is not sent as typed. The expected value is the fixed string passed through
    // m_service.sealed, so any change to how the window prepares the password breaks this line.
    QCOMPARE(form.value("password").toString(), m_service.sealed(QStringLiteral("a43f01ea3ab95686a5fa32f2ab799abe")));
    QCOMPARE(form.value("source").toString(), QStringLiteral("13"));
    QCOMPARE(form.value("version").toString(), QStringLiteral("1.1.5.1"));
    QCOMPARE(form.value("sdk_type").toString(), QStringLiteral("2"));
    QVERIFY(form.contains("os"));
    // Exactly six fields: the five checked above plus os, whose value is not fixed here.
    QCOMPARE(form.size(), 6);

    // After the reply, the user singleton, PossibleIdUtil, the MQTT client id and the log all
    // carry the id 30001 from the service's answer.
    const TeacherLoginDataEntity teacher = Singleton<TeacherCurrentUser>::instance()->getUserInfo();
    QCOMPARE(teacher.id, QStringLiteral("30001"));
    QCOMPARE(teacher.email, kUser);
    QCOMPARE(PossibleIdUtil::getPossibleId(), QStringLiteral("30001"));
    QCOMPARE(MqttImSdk::instance()->clientId(), QStringLiteral("client_teacher_30001"));
    // Exactly one success record, so the login must not be logged twice.
    QCOMPARE(m_records.count(QStringLiteral("normal,user_login_ok,{userid:30001}")), 1);

    // The saved picture comes from the student record, empty for a teacher.
    const QJsonObject saved = savedLogin();
    QCOMPARE(saved.value("username").toString(), kUser);
    QCOMPARE(saved.value("password").toString(), kPassword);
    QCOMPARE(saved.value("avatarUrl").toString(), QString());

    TeacherCourseMainWidget *course = visibleWindows<TeacherCourseMainWidget>().first();
    QCOMPARE(course->windowTitle(), QStringLiteral("Schedule"));
    // The course window asks for today's schedule at once.
    QTRY_VERIFY(!m_service.lastRequest(QStringLiteral("/QXV1/PcTeacher/getScheduleByDay")).isEmpty());
}

void tst_TeacherLoginWidget::refusalsShowTheirText_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    // Each row pairs the shown text with the code the failure record must carry. The last row sets
    // the nonjson fault, and the window reports that answer as -333.
    QTest::newRow("unknown e-mail") << "nobody@example.com" << "x" << "" << 404 << "user not exist";
    QTest::newRow("wrong password") << kUser << "nope" << "" << 410 << "wrong password";
    QTest::newRow("answer not JSON") << kUser << kPassword << "nonjson" << -333 << "wrong server response";
}

void tst_TeacherLoginWidget::refusalsShowTheirText()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, fault);
    QFETCH(int, code);
    QFETCH(QString, text);

    // Only rows with a fault name change the service; the others are refused by the service's own
    // user data.
    if (!fault.isEmpty())
        QVERIFY(m_service.setFault(kLoginPath, fault));
    QPointer<teacherloginwidget> window = openWindow();
    typeCredentials(window, user, password);
    pressLogin(window);
    QTRY_COMPARE(errorLine(window), text);
    // After a refusal the form is back in place of the waiting view, so the user can try again.
    QVERIFY(showsForm(window));
    // The record is built from the row. For example, code 410 gives
    // "error,user_login_failure,type:2, code:410, errMsg:wrong password", and it must appear
    // exactly once.
    QCOMPARE(m_records.count(QStringLiteral("error,user_login_failure,type:2, code:%1, errMsg:%2").arg(code).arg(text)), 1);
    QVERIFY(visibleWindows<TeacherCourseMainWidget>().isEmpty());
}

void tst_TeacherLoginWidget::failureCodesShowTheirText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    // Known codes map to fixed texts. Any other code, such as 4 or -1, falls into the network
    // message with the code in brackets.
    QTest::newRow("404") << 404 << "user not exist";
    QTest::newRow("410") << 410 << "wrong password";
    QTest::newRow("500") << 500 << " Get Agora certification failure";
    QTest::newRow("501") << 501 << "Get Agora config failure";
    QTest::newRow("-333") << -333 << "wrong server response";
    QTest::newRow("time-out") << 4 << "login failed!please check your network!code[4]";
    QTest::newRow("refused") << -1 << "login failed!please check your network!code[-1]";
    // INT_MIN gives the longest decimal form, eleven characters with its minus sign, and it must
    // be printed and shown whole.
    QTest::newRow("longest code") << std::numeric_limits<int>::min() << "login failed!please check your network!code[-2147483648]";
}

void tst_TeacherLoginWidget::failureCodesShowTheirText()
{
    QFETCH(int, code);
    QFETCH(QString, text);

    QPointer<teacherloginwidget> window = openWindow();
    // The failure slot is called directly with a BaseEntity, so no request is made. The shown text
    // comes from the code, not from the message "failed".
    window->slot_onWebLoginFailure(BaseEntity(code, QStringLiteral("failed")));
    QCOMPARE(errorLine(window), text);
    // Even the longest row's text must fit the label without being cut.
    QVERIFY(errorLineShowsWholeText(window));
    QCOMPARE(m_records.count(QStringLiteral("error,user_login_failure,type:2, code:%1, errMsg:%2").arg(code).arg(text)), 1);
}

void tst_TeacherLoginWidget::plusSignArrivesIntact()
{
    QPointer<teacherloginwidget> window = openWindow();
    // A plus in the e-mail must reach the form unchanged instead of becoming a space through form
    // encoding. The service knows no such user, so the 404 text also shows that the reply arrived.
    typeCredentials(window, QStringLiteral("t+1@example.com"), kPassword);
    pressLogin(window);
    QTRY_COMPARE(errorLine(window), QStringLiteral("user not exist"));
    QCOMPARE(m_service.lastRequest(kLoginPath).value("form").toObject().value("username").toString(),
             QStringLiteral("t+1@example.com"));
}

void tst_TeacherLoginWidget::waitingAnimationUsesEnglishWord()
{
    // 160 ms ticks and a 3 s time-out; the service holds its answer until
    // the first tick was seen (a reset ends the delay).
    ScopedTimeScale fast(0.2);
    QVERIFY(m_service.setFault(kLoginPath, QStringLiteral("delay"), { { "delay_ms", 60000 } }));
    QPointer<teacherloginwidget> window = openWindow();
    // ticks.lines fills as the label changes. Its first entry, "loading.", shows that the dots
    // restart at one after the initial three.
    LoadingTicks ticks(window);
    typeCredentials(window, kUser, kPassword);
    pressLogin(window);
    QTRY_VERIFY(isWaiting(window));
    QCOMPARE(loadingLine(window), QStringLiteral("loading..."));
    QTRY_VERIFY(!ticks.lines.isEmpty());
    QCOMPARE(ticks.lines.first(), QStringLiteral("loading."));
    // Releasing the held answer lets the login finish, so the test ends on the course window and
    // not on a time-out.
    QVERIFY(m_service.reset());
    QTRY_COMPARE(visibleWindows<TeacherCourseMainWidget>().size(), 1);
}

void tst_TeacherLoginWidget::logoutOpensTeacherLogin()
{
    // A saved login with both remember and auto-login set, so showLoginWidget signs in with no
    // typing.
    saveLogin(QStringLiteral(R"({"username":"%1","password":"%2","shouldRememberPassword":1,"shouldAutoLogin":1,"avatarUrl":""})")
                  .arg(kUser, kPassword));
    QByteArray program("lessonry-teacher");
    // argv is null-terminated and argc is 1, as main would pass. program must outlive the call
    // because argv points into its buffer.
    char *argv[] = { program.data(), nullptr };
    TeacherApplication application;
    application.showLoginWidget(1, argv);
    QTRY_COMPARE(visibleWindows<TeacherCourseMainWidget>().size(), 1);
    QTRY_VERIFY(visibleWindows<teacherloginwidget>().isEmpty());

    QPointer<TeacherCourseMainWidget> course = visibleWindows<TeacherCourseMainWidget>().first();
    // The close question's second button logs out.
    m_courseDialogs.answers = { 1 };
    QTest::mouseClick(child<QAbstractButton>(course, "closePushButton"), Qt::LeftButton);
    // Exactly one question box, with its title and text joined by a bar.
    QCOMPARE(m_courseDialogs.boxes, QStringList{ QStringLiteral("velmo|Are you sure you want to close the platform?") });
    QTRY_VERIFY(course.isNull());

    const QList<teacherloginwidget *> logins = visibleWindows<teacherloginwidget>();
    QCOMPARE(logins.size(), 1);
    // The reopened window is filled from the saved login and keeps the teacher placeholder.
    QCOMPARE(child<QLineEdit>(logins.first(), "editMobile")->text(), kUser);
    QCOMPARE(child<QLineEdit>(logins.first(), "editMobile")->placeholderText(), QStringLiteral("Email"));
    QVERIFY(!hasPendingReply(logins.first()));
    // Still only the one request from startup, so the reopened window must not auto-login again.
    QCOMPARE(loginRequests().size(), 1);
}

void tst_TeacherLoginWidget::forgotPasswordAndFaq()
{
    QPointer<teacherloginwidget> window = openWindow();
    QTest::mouseClick(child<QAbstractButton>(window, "btnForgot"), Qt::LeftButton);
    // Forgot only shows a notice and opens no page. Help then opens the FAQ under the service's
    // base URL and logs one click record naming it.
    QCOMPARE(m_notices, QStringList{ QStringLiteral("velmo|Please contact your Group leader(FM/TC) to reset your password.") });
    QVERIFY(m_urls.isEmpty());

    QTest::mouseClick(child<QAbstractButton>(window, "pushButtonHelp"), Qt::LeftButton);
    const QString faq = m_service.baseUrl() + QStringLiteral("/Web/Index/faq");
    QCOMPARE(m_urls, QStringList{ faq });
    QCOMPARE(m_records.count(QStringLiteral("click,click_help,{code:1,url:%1}").arg(faq)), 1);
}

LESSONRY_TEST_MAIN(tst_TeacherLoginWidget)
#include "tst_teacherloginwidget_teacher.moc"
