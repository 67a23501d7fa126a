// The teacher's course window against the stand-in lesson service: the
// class list of today and tomorrow, the details pane with its student
// cards, Start Class by class state and tool, the class pages, resource
// downloads, failures and the close question.

#include "coursewindowtestsupport.h"
#include "messagecatcher.h"
#include "testmain.h"
#include "testutil.h"

#include "mgr/teachercurrentuser.h"
#include "mgr/teacherdownloadresourcemgr.h"
#include "utility/timeutility.h"
#include "utility/translatelanguage.h"
#include "widget/teacher/classlistitem.h"
#include "widget/teacher/classtimeitem.h"
#include "widget/teacher/studentsinfoitem.h"
#include "widget/teacher/teachercoursemainwidget.h"
#include "widget/teacher/teacherloginwidget.h"

#include <QDateTime>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace CourseTest;
using TestUtil::drainEvents;

// Opens the teacher's course window against the lesson service and checks its class list, details
// pane, Start Class paths, class pages, downloads and close question. Most checks read what
// happened from outside the window: the requests the service recorded, and the dialogs, opened
// addresses and click records gathered in CourseWindowBench's members (m_dialogs, m_urls,
// m_records). The bench also provides openClassroom() and the service. startBench runs once,
// resetBench and endBench run around each test, and initTestCase also signs a teacher in. Each
// test opens a fresh window with openWindow. Most then wait through waitForDetails or select until
// a class's details have loaded before clicking anything.
class tst_TeacherCourseMainWidget : public QObject, public CourseWindowBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listsTodayAndTomorrow();
    void detailsAndStudentCards();
    void meetingClassOpensTheMeeting();
    void meetingAddress_data();
    void meetingAddress();
    void finishedClassCannotStart();
    void startClassEnters();
    void laterClassGivesTheStartNotice();
    void finishedClassEnteredGivesTheOverNotice();
    void classPages_data();
    void classPages();
    void unreadDetailsStartNothing();
    void scheduleFailures_data();
    void scheduleFailures();
    void reloadKeepsTheSelectedClass();
    void downloads();
    void closeQuestion_data();
    void closeQuestion();

private:
    QPointer<TeacherCourseMainWidget> openWindow();
    void waitForDetails(TeacherCourseMainWidget *window, const QString &classId);
    int rowOf(TeacherCourseMainWidget *window, const QString &classId);
    ClassListItem *classRow(TeacherCourseMainWidget *window, int row);
    void select(TeacherCourseMainWidget *window, const QString &classId);
    void startClass(TeacherCourseMainWidget *window);
};

void tst_TeacherCourseMainWidget::initTestCase()
{
    startBench();
    // Ms. Green's session: the class information is hers alone.
    QVERIFY(signInOnService(true));
    TeacherLoginDataEntity green;
    green.id = QStringLiteral("30001");
    green.nickname = QStringLiteral("Ms. Green");
    green.avatar = m_service.fixtureUrl(QStringLiteral("avatar-teacher.png"));
    // The window takes the teacher's name and avatar from this current user.
    Singleton<TeacherCurrentUser>::instance()->setUserInfo(green);
}

void tst_TeacherCourseMainWidget::init()
{
    resetBench();
    // Stops any resource download a previous test started, so currentResourceId starts empty.
    DownloadResourceMgr::instance()->abort();
}

void tst_TeacherCourseMainWidget::cleanup()
{
    // Bench teardown after each test, e.g. of windows the test left open.
    endBench();
}

QPointer<TeacherCourseMainWidget> tst_TeacherCourseMainWidget::openWindow()
{
    // No parent. WA_DeleteOnClose makes closing delete the window, and the returned QPointer then
    // turns null, which closeQuestion checks.
    auto *window = new TeacherCourseMainWidget(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

// dynamic_cast gives null for the date rows (ClassTimeItem), so callers can skip them.
ClassListItem *tst_TeacherCourseMainWidget::classRow(TeacherCourseMainWidget *window, int row)
{
    auto *list = child<QListWidget>(window, "teacherClassList");
    return dynamic_cast<ClassListItem *>(list->itemWidget(list->item(row)));
}

// Gives -1 when the class is not listed, e.g. when it falls after tomorrow.
int tst_TeacherCourseMainWidget::rowOf(TeacherCourseMainWidget *window, const QString &classId)
{
    auto *list = child<QListWidget>(window, "teacherClassList");
    for (int i = 0; i < list->count(); ++i) {
        // The initializer-if skips rows that are not class rows before comparing ids.
        if (ClassListItem *row = classRow(window, i); row && row->getClassId() == classId)
            return i;
    }
    return -1;
}

// Both waits are needed: the id can match before the loading state is hidden.
void tst_TeacherCourseMainWidget::waitForDetails(TeacherCourseMainWidget *window, const QString &classId)
{
    QTRY_COMPARE(window->shownDetails().id, classId);
    QTRY_COMPARE(window->detailsPanel()->getLoadingState(), int(LoadingWidget::StateHidden));
}

void tst_TeacherCourseMainWidget::select(TeacherCourseMainWidget *window, const QString &classId)
{
    // Waits for the row to be listed before selecting it; rowOf is called again because rows may
    // be rebuilt.
    QTRY_VERIFY(rowOf(window, classId) >= 0);
    child<QListWidget>(window, "teacherClassList")->setCurrentRow(rowOf(window, classId));
    waitForDetails(window, classId);
}

void tst_TeacherCourseMainWidget::startClass(TeacherCourseMainWidget *window)
{
    // Clicks Start Class; what follows depends on the selected class.
    QTest::mouseClick(child<QPushButton>(window, "pushButtonJoinClass"), Qt::LeftButton);
}

void tst_TeacherCourseMainWidget::listsTodayAndTomorrow()
{
    MessageCatcher log;
    QPointer<TeacherCourseMainWidget> window = openWindow();
    // Qt's connectSlotsByName logs this text for an on_ slot that matches no child signal; no such
    // warning may appear.
    QVERIFY(!log.has(QtWarningMsg, QStringLiteral("No matching signal")));
    QCOMPARE(window->windowTitle(), QStringLiteral("Schedule"));
    QCOMPARE(window->minimumSize(), QSize(1024, 700));
    // The reload timer is two minutes (120000 ms), single-shot and restarted after each reload.
    QCOMPARE(window->reloadTimerForTests()->interval(), 120000);
    QVERIFY(window->reloadTimerForTests()->isSingleShot()); // started again after each reload
    // The first class that can still be entered is selected, not the
    // finished one before it.
    waitForDetails(window, QStringLiteral("10001"));

    const QJsonArray schedule = requestsOf(QStringLiteral("/QXV1/PcTeacher/getScheduleByDay"));
    QCOMPARE(schedule.size(), 1);
    // The schedule is asked for by today's zero timestamp, and the first details request is for
    // 10001.
    QCOMPARE(queryValue(schedule.first(), "date"), QString::number(TimeUtility::getZeroTimestamp()));
    QCOMPARE(queryValue(requestsOf(QStringLiteral("/QXV1/PcTeacher/getClassInfo")).first(), "cid"), QStringLiteral("10001"));
    // Both answers, the schedule's and the details', logged whole under one text.
    QCOMPARE(log.count(QtInfoMsg, QStringLiteral("slot_onSuccess_getTeacherCourseList, response:{\"data\":")), 2);

    auto *list = child<QListWidget>(window, "teacherClassList");
    auto *todayRow = dynamic_cast<ClassTimeItem *>(list->itemWidget(list->item(0)));
    QVERIFY(todayRow);
    QCOMPARE(todayRow->timeText(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    // The date row cannot be selected or clicked.
    QCOMPARE(list->item(0)->flags(), Qt::NoItemFlags);
    int dateRows = 0;
    int classRows = 0;
    for (int i = 0; i < list->count(); ++i) {
        if (dynamic_cast<ClassTimeItem *>(list->itemWidget(list->item(i))))
            ++dateRows;
        else if (classRow(window, i) && !classRow(window, i)->getClassId().isEmpty())
            ++classRows;
    }
    // What the service lists (near midnight a later class of today falls
    // on the day after tomorrow and is not listed).
    const LessonService::ControlReply answer = m_service.control(
        "GET", "/QXV1/PcTeacher/getScheduleByDay?date=" + QByteArray::number(TimeUtility::getZeroTimestamp()));
    // Counts the lessons in the service's own answer, across both days.
    int listed = 0;
    int inClassroom = 0;
    for (const QJsonValue &day : QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("data")).toArray()) {
        for (const QJsonValue &lesson : day.toObject().value(QStringLiteral("data")).toArray()) {
            ++listed;
            // A lesson counts as held in the classroom when use_tool is 2; e.g. three such lessons
            // make the expected all-files count 12 at the end.
            inClassroom += lesson.toObject().value(QStringLiteral("use_tool")).toInt() == 2 ? 1 : 0;
        }
    }
    // One date row each for today and tomorrow.
    QCOMPARE(dateRows, 2);
    QCOMPARE(classRows, listed);
    QVERIFY(listed >= 4);

    // Class 10010 is finished: its badge reads R on grey, and its row text is grey.
    ClassListItem *finished = classRow(window, rowOf(window, QStringLiteral("10010")));
    QCOMPARE(finished->badgeText(), QStringLiteral("R"));
    QVERIFY(finished->badgeStyle().contains(QStringLiteral("#d8d8d8")));
    QCOMPARE(finished->styleSheet(), QStringLiteral("color: #999999;"));
    ClassListItem *selected = classRow(window, list->currentRow());
    QCOMPARE(selected->getClassId(), QStringLiteral("10001"));
    // The selected class shows the red badge style; 10004 shows a grey-green one, and 10003's
    // badge reads T.
    QVERIFY(selected->badgeStyle().contains(QStringLiteral("rgba(198, 76, 59, 0.9)")));
    QVERIFY(classRow(window, rowOf(window, QStringLiteral("10004")))->badgeStyle().contains(QStringLiteral("#bec8c8")));
    QCOMPARE(classRow(window, rowOf(window, QStringLiteral("10003")))->badgeText(), QStringLiteral("T"));

    // Every class held in the classroom feeds the all-classes download: its
    // three files and the video's sound.
    QCOMPARE(window->allFiles().size(), 4 * inClassroom);
}

void tst_TeacherCourseMainWidget::detailsAndStudentCards()
{
    QPointer<TeacherCourseMainWidget> window = openWindow();
    waitForDetails(window, QStringLiteral("10001"));
    QCOMPARE(child<QLabel>(window, "classId")->text(), QStringLiteral("10001"));
    QCOMPARE(child<QLabel>(window, "toolName")->text(), QStringLiteral("Velmo Subject English"));
    // The expected labels are built from the details' begin time in seconds.
    const QDateTime begin = QDateTime::fromSecsSinceEpoch(window->shownDetails().begin_time);
    QCOMPARE(child<QLabel>(window, "labelClassTime")->text(), begin.toString(QStringLiteral("hh:mm")));
    QCOMPARE(child<QLabel>(window, "labelDate")->text(), QStringLiteral("(%1)").arg(begin.toString(QStringLiteral("yyyy-MM-dd"))));
    // The label shows local time and then, in brackets, UTC plus eight hours; e.g. a 10:00 UTC
    // start shows 18:00 in the bracket.
    QCOMPARE(child<QLabel>(window, "labelCST")->text(),
             begin.toString(QStringLiteral("yyyy-MM-dd hh:mm")) + QStringLiteral("(Beijing Time ")
                 + begin.toUTC().addSecs(8 * 3600).toString(QStringLiteral("yyyy-MM-dd hh:mm")) + QStringLiteral(")"));
    QVERIFY(child<QPushButton>(window, "btnClassDownload")->isVisible());
    // One class's files: four, as in the all-files count.
    QCOMPARE(window->classFiles().size(), 4);
    // The cover opens the teacher's courseware.
    QTest::mouseClick(child<QWidget>(window, "labelClassCover"), Qt::LeftButton);
    // Clicking the cover only opens the courseware address; m_urls holds exactly that address.
    QCOMPARE(m_urls, QStringList{ m_service.fixtureUrl(QStringLiteral("courseware.pdf")) });

    // Five students: two rows of two cards and one of one, in answer order.
    select(window, QStringLiteral("10004"));
    auto *cards = child<QWidget>(window, "studentsWidget");
    const QList<StudentsInfoItem *> shown = cards->findChildren<StudentsInfoItem *>();
    QCOMPARE(shown.size(), 5);
    // Five cards in rows of two make three layout rows: 2 + 2 + 1.
    QCOMPARE(child<QVBoxLayout>(window, "studentFormLayout")->count(), 3);
    StudentsInfoItem *lily = shown.first();
    QCOMPARE(child<QLabel>(lily, "labelStudentName")->text(), QStringLiteral("Lily"));
    QCOMPARE(child<QLabel>(lily, "labelUid")->text(), QStringLiteral("20001"));
    QCOMPARE(child<QLabel>(lily, "labelGender")->text(), QStringLiteral("Girl"));
    QCOMPARE(child<QLabel>(shown.at(1), "labelGender")->text(), QStringLiteral("Boy"));
    // The avatar replaces the default picture once fetched.
    QTRY_VERIFY(child<QLabel>(lily, "labelStudentHead")->styleSheet().contains(QStringLiteral("download/image")));
}

void tst_TeacherCourseMainWidget::meetingClassOpensTheMeeting()
{
    QPointer<TeacherCourseMainWidget> window = openWindow();
    waitForDetails(window, QStringLiteral("10001"));
    // Skips when the class is not listed because it falls after tomorrow.
    if (rowOf(window, QString::fromLatin1(LessonService::kMeetingClassId)) < 0)
        QSKIP("the meeting class falls after tomorrow (the service started late in the evening)");
    select(window, QString::fromLatin1(LessonService::kMeetingClassId));
    QCOMPARE(child<QLabel>(window, "toolName")->text(), QStringLiteral("Zoom"));
    // A meeting class has nothing to download, so the button is hidden.
    QVERIFY(!child<QPushButton>(window, "btnClassDownload")->isVisible());
    startClass(window);
    QCOMPARE(m_urls, QStringList{ QStringLiteral("https://zoom.us/j/8123456789") });
    // No config request and no classroom: the meeting address is opened instead.
    QVERIFY(requestsOf(QStringLiteral("/QXV1/Config/getAll")).isEmpty());
    QVERIFY(!openClassroom());
}

void tst_TeacherCourseMainWidget::meetingAddress_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("url");
    QTest::newRow("number") << "8123456789" << "https://zoom.us/j/8123456789";
    // The query and fragment characters are percent-encoded into the path, so the built address
    // has neither.
    QTest::newRow("query and fragment stay in the id") << "1?pwd=x#top" << "https://zoom.us/j/1%3Fpwd%3Dx%23top";
    // The slash is encoded, so the id cannot climb to another path.
    QTest::newRow("no other path") << "../admin" << "https://zoom.us/j/..%2Fadmin";
    // An empty id gives an empty address, and the parse checks below are skipped.
    QTest::newRow("none") << "" << "";
}

void tst_TeacherCourseMainWidget::meetingAddress()
{
    QFETCH(QString, id);
    QFETCH(QString, url);
    const QString built = TeacherCourseMainWidget::meetingUrl(id);
    QCOMPARE(built, url);
    // The parse checks only apply to a non-empty address.
    if (!built.isEmpty()) {
        const QUrl parsed(built);
        QVERIFY(!parsed.hasQuery());
        QVERIFY(!parsed.hasFragment());
        QCOMPARE(parsed.host(), QStringLiteral("zoom.us"));
    }
}

void tst_TeacherCourseMainWidget::finishedClassCannotStart()
{
    QPointer<TeacherCourseMainWidget> window = openWindow();
    select(window, QString::fromLatin1(LessonService::kFinishedClassId));
    // The join button is greyed for a finished class.
    QVERIFY(child<QPushButton>(window, "pushButtonJoinClass")->styleSheet().contains(QStringLiteral("#dcd2d2")));
    startClass(window);
    // Lets any queued request go out before checking that none was made.
    drainEvents();
    QVERIFY(requestsOf(QStringLiteral("/QXV1/Config/getAll")).isEmpty());
    QVERIFY(!openClassroom());
}

void tst_TeacherCourseMainWidget::startClassEnters()
{
    QPointer<TeacherCourseMainWidget> window = openWindow();
    waitForDetails(window, QStringLiteral("10001"));
    // Starts the all-files download so the test can see Start Class stop it.
    DownloadResourceMgr::instance()->download(QStringLiteral("velmo"), window->allFiles());
    startClass(window);
    QTRY_VERIFY(openClassroom());
    QCOMPARE(openClassroom()->getClassId(), QStringLiteral("10001"));
    QCOMPARE(queryValue(requestsOf(QStringLiteral("/QXV1/PcClass/classInfo")).first(), "cid"), QStringLiteral("10001"));
    // Entering a class stops the resource download; a class under way
    // gives no notice.
    QCOMPARE(DownloadResourceMgr::instance()->currentResourceId(), QString());
    QVERIFY(m_dialogs.boxes.isEmpty());
    // The join and login events may arrive after the classroom opens, so the test waits for them.
    QTRY_VERIFY(events().contains(QStringLiteral("class/join=10001")));
    QTRY_VERIFY(events().contains(QStringLiteral("user/login=1")));
}

void tst_TeacherCourseMainWidget::laterClassGivesTheStartNotice()
{
    QPointer<TeacherCourseMainWidget> window = openWindow();
    waitForDetails(window, QStringLiteral("10001"));
    // Skips when the later class falls after tomorrow.
    if (rowOf(window, QString::fromLatin1(LessonService::kLaterClassId)) < 0)
        QSKIP("the later class falls after tomorrow (the service started late in the evening)");
    select(window, QString::fromLatin1(LessonService::kLaterClassId));
    startClass(window);
    QTRY_VERIFY(openClassroom());
    QCOMPARE(m_dialogs.boxes.size(), 1);
    // On failure, VERIFY2 prints the box actually shown.
    QVERIFY2(m_dialogs.boxes.first().startsWith(QStringLiteral("Velmo|This class will start in ")), qPrintable(m_dialogs.boxes.first()));
}

void tst_TeacherCourseMainWidget::finishedClassEnteredGivesTheOverNotice()
{
    // Entered another way than Start Class (a restart, a switch).
    QPointer<TeacherCourseMainWidget> window = openWindow();
    waitForDetails(window, QStringLiteral("10001"));
    // joinClass is called directly, not through the button, so the finished-class check at Start
    // Class is bypassed.
    window->joinClass(QString::fromLatin1(LessonService::kFinishedClassId));
    QTRY_VERIFY(openClassroom());
    // Seconds since the class began; the notice is only expected once a full class length has
    // passed.
    const qint64 begun = QDateTime::currentSecsSinceEpoch() - Singleton<AppContext>::instance()->getClassBeginTime();
    if (begun <= WidgetClassRoom::kClassLengthSecs)
        QSKIP("the finished class began less than a class length ago (the service started just after midnight)");
    QCOMPARE(m_dialogs.boxes, QStringList{ QStringLiteral("Velmo|The class is over.") });
}

void tst_TeacherCourseMainWidget::classPages_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("opened");
    // type is the page kind sent with the request; a non-empty answer replaces the address the
    // service returns.
    QTest::newRow("memo") << "pushButtonMemo" << "2" << "" << "/Web/Index/memo?class_id=10001";
    QTest::newRow("material") << "pushButtonMeterial" << "3" << "" << "/Web/Index/material?class_id=10001";
    // Non-http(s) answers must be refused and must open nothing.
    QTest::newRow("script refused") << "pushButtonMemo" << "2" << "javascript:alert(1)" << "";
    QTest::newRow("file refused") << "pushButtonMeterial" << "3" << "file:///tmp/x.exe" << "";
}

void tst_TeacherCourseMainWidget::classPages()
{
    QFETCH(QString, button);
    QFETCH(QString, type);
    QFETCH(QString, answer);
    QFETCH(QString, opened);
    QPointer<TeacherCourseMainWidget> window = openWindow();
    waitForDetails(window, QStringLiteral("10001"));
    if (!answer.isEmpty()) {
        // The fault replaces the webUrl body with the address under test.
        QVERIFY(m_service.setFault(QStringLiteral("/QXV1/Public/webUrl"), QStringLiteral("body"),
                                   { { QStringLiteral("body"), QStringLiteral(R"({"errorCode":200,"errorMsg":"","data":{"url":"%1"}})").arg(answer) } }));
    }
    // Created after the window opens, so it only holds messages logged from the click on.
    MessageCatcher log;
    QTest::mouseClick(child<QPushButton>(window, button.toLatin1().constData()), Qt::LeftButton);
    QTRY_COMPARE(requestsOf(QStringLiteral("/QXV1/Public/webUrl")).size(), 1);
    const QJsonValue request = requestsOf(QStringLiteral("/QXV1/Public/webUrl")).first();
    QCOMPARE(queryValue(request, "type"), type);
    QCOMPARE(queryValue(request, "class_id"), QStringLiteral("10001"));
    // An empty expected address means the answer must be refused.
    if (opened.isEmpty()) {
        QTRY_VERIFY(log.contains(QStringLiteral("refused to open the class page address, not an http(s) address: %1").arg(answer)));
        QVERIFY(m_urls.isEmpty());
    } else {
        QTRY_COMPARE(m_urls, QStringList{ m_service.baseUrl() + opened });
    }
}

void tst_TeacherCourseMainWidget::unreadDetailsStartNothing()
{
    // Details come back with an empty data array, so no class is read.
    QVERIFY(m_service.setFault(QStringLiteral("/QXV1/PcTeacher/getClassInfo"), QStringLiteral("body"),
                               { { QStringLiteral("body"), QStringLiteral(R"({"errorCode":200,"errorMsg":"","data":[]})") } }));
    QPointer<TeacherCourseMainWidget> window = openWindow();
    QTRY_VERIFY(!requestsOf(QStringLiteral("/QXV1/PcTeacher/getClassInfo")).isEmpty());
    QTRY_COMPARE(window->detailsPanel()->getLoadingState(), int(LoadingWidget::StateHidden));
    // With no class read, the current class id stays empty and Start Class requests nothing.
    QCOMPARE(window->currentClassId(), QString());
    startClass(window);
    drainEvents();
    QVERIFY(requestsOf(QStringLiteral("/QXV1/Config/getAll")).isEmpty());
}

void tst_TeacherCourseMainWidget::scheduleFailures_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("boxes");
    // 404 means there are no classes; 500 and 401 are failures, and 401 also asks the teacher to
    // log in again.
    QTest::newRow("404 no classes") << 404 << int(LoadingWidget::StateNoData) << QStringList{};
    QTest::newRow("500") << 500 << int(LoadingWidget::StateNetworkFailure) << QStringList{};
    QTest::newRow("401") << 401 << int(LoadingWidget::StateNetworkFailure)
                         << QStringList{ QStringLiteral("velmo|server error, please logout and re-login!") };
}

void tst_TeacherCourseMainWidget::scheduleFailures()
{
    QFETCH(int, code);
    QFETCH(int, state);
    QFETCH(QStringList, boxes);
    // The fault applies once, so a reload after the failure gets the normal schedule.
    QVERIFY(m_service.setFault(QStringLiteral("/QXV1/PcTeacher/getScheduleByDay"), QStringLiteral("body"),
                               { { QStringLiteral("times"), 1 },
                                 { QStringLiteral("body"), QStringLiteral(R"({"errorCode":%1,"errorMsg":"x","data":[]})").arg(code) } }));
    QPointer<TeacherCourseMainWidget> window = openWindow();
    QTRY_COMPARE(window->detailsPanel()->getLoadingState(), state);
    QCOMPARE(m_dialogs.boxes, boxes);
    // From a failure the reload button must bring the list and details back.
    if (state == LoadingWidget::StateNetworkFailure) {
        QTest::mouseClick(child<QPushButton>(window->detailsPanel(), "pushButtonReload"), Qt::LeftButton);
        waitForDetails(window, QStringLiteral("10001"));
    } else {
        QCOMPARE(child<QLabel>(window->detailsPanel(), "labelLoadingNoData")->text(),
                 Translatelanguage::instance()->getText(QStringLiteral("noclass")));
    }
}

void tst_TeacherCourseMainWidget::reloadKeepsTheSelectedClass()
{
    QPointer<TeacherCourseMainWidget> window = openWindow();
    select(window, QStringLiteral("10004"));
    // The 0.001 scale and the timer restart make the reload come within the QTRY wait.
    ScopedTimeScale fast(0.001);
    window->reloadTimerForTests()->start(Durations::ms(TeacherCourseMainWidget::kReloadIntervalMs));
    // Two schedule requests: the first load and the reload.
    QTRY_COMPARE(requestsOf(QStringLiteral("/QXV1/PcTeacher/getScheduleByDay")).size(), 2);
    window->reloadTimerForTests()->stop();
    // After the reload, details are asked for the class that was selected, not the first one.
    QTRY_COMPARE(queryValue(requestsOf(QStringLiteral("/QXV1/PcTeacher/getClassInfo")).last(), "cid"), QStringLiteral("10004"));
    auto *list = child<QListWidget>(window, "teacherClassList");
    QCOMPARE(classRow(window, list->currentRow())->getClassId(), QStringLiteral("10004"));
    // A periodic reload never shows the animation.
    QVERIFY(window->detailsPanel()->getLoadingState() != LoadingWidget::StateLoading);
}

void tst_TeacherCourseMainWidget::downloads()
{
    QPointer<TeacherCourseMainWidget> window = openWindow();
    waitForDetails(window, QStringLiteral("10001"));
    auto *button = child<QPushButton>(window, "btnClassDownload");
    // First press starts this class's four-file download and records a click.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(DownloadResourceMgr::instance()->currentResourceId(), QStringLiteral("10001"));
    QCOMPARE(DownloadResourceMgr::instance()->currentFiles().size(), 4);
    QVERIFY(m_records.records().contains(QStringLiteral("click,click_download_class_res,{classid:10001}")));
    // A second press stops it.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(DownloadResourceMgr::instance()->currentResourceId(), QString());
    QCOMPARE(button->text(), QStringLiteral("Download"));

    // Download-all asks first; m_dialogs answers it and the download of all files starts under a
    // resource id of its own.
    QTest::mouseClick(child<QPushButton>(window, "btnClassDownloadAll"), Qt::LeftButton);
    QCOMPARE(m_dialogs.boxes.size(), 1);
    QVERIFY(m_dialogs.boxes.first().startsWith(QStringLiteral("velmo|Clicking the \"Ok\" button to download all")));
    QCOMPARE(DownloadResourceMgr::instance()->currentResourceId(), QStringLiteral("velmo"));
    QCOMPARE(DownloadResourceMgr::instance()->currentFiles().size(), window->allFiles().size());
    QVERIFY(m_records.records().contains(QStringLiteral("click,click_all_downlaod_res,{}")));
}

void tst_TeacherCourseMainWidget::closeQuestion_data()
{
    // answer is the index of the button the dialog reports; -1 means it was closed without one.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("loginShown");
    QTest::newRow("Exit") << 0 << true << false;
    QTest::newRow("Log out") << 1 << true << true;
    QTest::newRow("Cancel") << 2 << false << false;
    QTest::newRow("closed without a button") << -1 << false << false;
}

void tst_TeacherCourseMainWidget::closeQuestion()
{
    QFETCH(int, answer);
    QFETCH(bool, closed);
    QFETCH(bool, loginShown);
    QPointer<TeacherCourseMainWidget> window = openWindow();
    // The bench's dialog returns this answer to the close question.
    m_dialogs.answers = { answer };
    QTest::mouseClick(child<QPushButton>(window, "closePushButton"), Qt::LeftButton);
    QCOMPARE(m_dialogs.boxes, QStringList{ QStringLiteral("velmo|Are you sure you want to close the platform?") });
    if (closed)
        QTRY_VERIFY(window.isNull());
    else
        QVERIFY(window && window->isVisible());
    // A login window appears only after Log out.
    QCOMPARE(visibleWindows<teacherloginwidget>().size(), loginShown ? 1 : 0);
}

LESSONRY_TEST_MAIN(tst_TeacherCourseMainWidget)
#include "tst_teachercoursemainwidget_teacher.moc"
