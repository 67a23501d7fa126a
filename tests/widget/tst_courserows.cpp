// The rows of the course windows' lists: a timetable day, a booked lesson,
// a teacher's class and a student card.

#include "loginwindowtestsupport.h"
#include "testmain.h"

#include "widget/student/coursedetailsitem.h"
#include "widget/student/timetableitem.h"
#include "widget/teacher/classlistitem.h"
#include "widget/teacher/classtimeitem.h"
#include "widget/teacher/studentsinfoitem.h"

#include <QDateTime>
#include <QPushButton>
#include <QSignalSpy>

using LoginTest::child;

// Qt Test cases that build each course list row widget on its own, bind one entity to it, and
// check the labels, button style, badge, resource paths and signals the row derives from it. Each
// `_data` slot declares columns and named rows, and its paired slot fetches one row per run with
// QFETCH. Times are computed from the current clock, so rows such as "today" or "in 5 minutes"
// hold whenever the suite runs. Widgets whose visibility is checked are shown first, because
// `isVisible()` is false for a widget that was never shown.
class tst_CourseRows : public QObject
{
    Q_OBJECT

private slots:
    void timetableDayKnowsToday_data();
    void timetableDayKnowsToday();
    void lessonButtonByTheTenMinuteRule_data();
    void lessonButtonByTheTenMinuteRule();
    void classBadge_data();
    void classBadge();
    void classColoursFollowStatusAndSelection_data();
    void classColoursFollowStatusAndSelection();
    void blankRowAndDateRow();
    void studentCardGender_data();
    void studentCardGender();
};

void tst_CourseRows::timetableDayKnowsToday_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<bool>("today");
    // The date is read once, so every row is measured against the same day.
    const QDate now = QDate::currentDate();
    QTest::newRow("today") << now << true;
    QTest::newRow("tomorrow") << now.addDays(1) << false;
    // Same day of the month, another month: not today.
    QTest::newRow("a month later") << now.addMonths(1) << false;
    QTest::newRow("a month earlier") << now.addMonths(-1) << false;
    QTest::newRow("a year earlier") << now.addYears(-1) << false;
}

void tst_CourseRows::timetableDayKnowsToday()
{
    QFETCH(QDate, day);
    QFETCH(bool, today);
    TimetableItem row;
    // The row is shown so that `isVisible()` can report whether `labelDay` was hidden.
    row.show();
    // The day is passed as seconds at local midnight, narrowed to int, with 3 booked classes. Only
    // the row for today should keep `labelDay` visible.
    row.setClassInfo(BriefBookedClassEntity{ static_cast<int>(day.startOfDay().toSecsSinceEpoch()), 3 });
    QCOMPARE(child<QLabel>(&row, "labelDay")->isVisible(), today);
    QCOMPARE(child<QLabel>(&row, "labelDate")->text(), day.toString(QStringLiteral("yyyy-MM-dd")));
    QCOMPARE(child<QLabel>(&row, "labelClassNum")->text(), TimetableItem::tr("Booked %1 classes").arg(3));
    QCOMPARE(row.getClassInfo().class_num, 3);
}

void tst_CourseRows::lessonButtonByTheTenMinuteRule_data()
{
    QTest::addColumn<QString>("beginTime");
    QTest::addColumn<bool>("grey");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // 1200 s is 20 minutes ahead, past the ten-minute window, so the button is grey. 300 s is
    // inside the window and -600 s has already begun, so neither is grey.
    QTest::newRow("in 20 minutes") << QString::number(now + 1200) << true;
    QTest::newRow("in 5 minutes") << QString::number(now + 300) << false;
    QTest::newRow("begun") << QString::number(now - 600) << false;
    // An empty or non-numeric begin time also gives a grey button.
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("not a number") << QStringLiteral("soon") << true;
}

void tst_CourseRows::lessonButtonByTheTenMinuteRule()
{
    QFETCH(QString, beginTime);
    QFETCH(bool, grey);
    BookedCourseDetail lesson;
    lesson.id = QStringLiteral("10001");
    lesson.begin_time = beginTime;
    lesson.materials.cname = QStringLiteral("Level 1");
    lesson.teacher.nickname = QStringLiteral("Ms. Green");
    CourseDetailsItem row;
    row.bindData(lesson);
    auto *button = child<QPushButton>(&row, "pushButtonJoinClass");
    // Grey is detected by the colour #dcd2d2 appearing in the button's style sheet.
    QCOMPARE(button->styleSheet().contains(QStringLiteral("#dcd2d2")), grey);
    // `toInt()` gives 0 for the empty and "soon" rows, so they expect epoch 0 shown as local
    // hh:mm.
    QCOMPARE(child<QLabel>(&row, "labelClassTime")->text(),
             QDateTime::fromSecsSinceEpoch(beginTime.toInt()).toString(QStringLiteral("hh:mm")));
    QCOMPARE(child<QLabel>(&row, "labelClassLevel")->text(), QStringLiteral("Level 1"));

    // Grey or red, the button enters.
    QSignalSpy clicked(&row, &CourseDetailsItem::signal_clickedJoinClass);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    // The signal's first argument carries the bound lesson, identified here by its id.
    QCOMPARE(clicked.first().first().value<BookedCourseDetail>().id, QStringLiteral("10001"));
}

void tst_CourseRows::classBadge_data()
{
    QTest::addColumn<QString>("pubClassId");
    QTest::addColumn<QString>("freeTry");
    QTest::addColumn<QString>("badge");
    // A non-zero `pub_cls_id` gives "P" even though `free_try` is 1, which would otherwise mean
    // "F".
    QTest::newRow("public class") << "7" << "1" << "P";
    QTest::newRow("regular") << "0" << "0" << "R";
    QTest::newRow("free") << "0" << "1" << "F";
    // An empty `pub_cls_id` is treated like "0", so `free_try` 2 decides the badge.
    QTest::newRow("experience") << "" << "2" << "E";
    QTest::newRow("paid trial") << "0" << "3" << "P";
    QTest::newRow("trial") << "0" << "100" << "T";
    // A `free_try` value not listed here yields no badge text.
    QTest::newRow("unknown") << "0" << "5" << "";
}

void tst_CourseRows::classBadge()
{
    QFETCH(QString, pubClassId);
    QFETCH(QString, freeTry);
    QFETCH(QString, badge);
    TeacherClassEntity lesson;
    lesson.class_id = QStringLiteral("10001");
    // Begin time "0" makes `timeText()` the epoch in local hh:mm.
    lesson.begin_time = QStringLiteral("0");
    lesson.pub_cls_id = pubClassId;
    lesson.free_try = freeTry;
    ClassListItem row;
    row.setClassInfo(lesson);
    QCOMPARE(row.badgeText(), badge);
    QCOMPARE(row.getClassId(), QStringLiteral("10001"));
    QCOMPARE(row.timeText(), QDateTime::fromSecsSinceEpoch(0).toString(QStringLiteral("hh:mm")));
}

void tst_CourseRows::classColoursFollowStatusAndSelection_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("badgeColour");
    QTest::addColumn<QString>("rowStyle");
    QTest::addColumn<int>("paths");
    // For statuses 2 and 3 the second bind replaces the earlier single resource, giving 2 paths.
    QTest::newRow("active") << "2" << "#bec8c8" << "color: #2f3244;" << 2;
    QTest::newRow("finished") << "3" << "#d8d8d8" << "color: #999999;" << 2;
    // Status 0 keeps the form's look and the paths it had.
    QTest::newRow("not scheduled") << "0" << "#d8d8d8" << "" << 1;
}

void tst_CourseRows::classColoursFollowStatusAndSelection()
{
    QFETCH(QString, status);
    QFETCH(QString, badgeColour);
    QFETCH(QString, rowStyle);
    QFETCH(int, paths);
    ClassListItem row;
    TeacherClassEntity earlier;
    // A first bind with status "1" and one resource lets the "not scheduled" row show what a later
    // bind leaves in place.
    earlier.status = QStringLiteral("1");
    earlier.resource.append(resourceDetailsInfoEntity{ 1, QString(), 1, QStringLiteral("http://h/a.pdf"), QString(), QString() });
    row.setClassInfo(earlier);

    TeacherClassEntity lesson;
    lesson.status = status;
    lesson.resource.append(resourceDetailsInfoEntity{ 1, QString(), 1, QStringLiteral("http://h/b.pdf"), QString(), QString() });
    lesson.resource.append(resourceDetailsInfoEntity{ 2, QString(), 3, QStringLiteral("http://h/c.mp4"), QString(), QString() });
    row.setClassInfo(lesson);
    QCOMPARE(row.resourcePaths().size(), paths);
    // For status "0" the badge and row style are not compared after binding.
    if (status != QLatin1String("0")) {
        QVERIFY(row.badgeStyle().contains(badgeColour));
        QCOMPARE(row.styleSheet(), rowStyle);
    }
    row.setSelected(true);
    // Selection replaces the status colour of the badge with a translucent red.
    QVERIFY(row.badgeStyle().contains(QStringLiteral("rgba(198, 76, 59, 0.9)")));
    row.setSelected(false);
    // Deselecting brings back the status colour, which is #d8d8d8 for both "finished" and "not
    // scheduled".
    QVERIFY(row.badgeStyle().contains(badgeColour));
}

void tst_CourseRows::blankRowAndDateRow()
{
    ClassListItem blank;
    blank.show();
    // Hiding time and state should leave only the `labelEmtey` placeholder visible.
    blank.hideTimeAndState();
    QVERIFY(!child<QLabel>(&blank, "labelTime")->isVisible());
    QVERIFY(!child<QLabel>(&blank, "labelClassState")->isVisible());
    QVERIFY(child<QLabel>(&blank, "labelEmtey")->isVisible());

    ClassTimeItem date;
    // `setClassTime` takes seconds since the epoch and formats them as a local yyyy-MM-dd date.
    date.setClassTime(0);
    QCOMPARE(date.timeText(), QDateTime::fromSecsSinceEpoch(0).toString(QStringLiteral("yyyy-MM-dd")));
}

void tst_CourseRows::studentCardGender_data()
{
    QTest::addColumn<QString>("gender");
    QTest::addColumn<QString>("shown");
    // "1" shows "Boy", while "2" and an empty gender both show "Girl".
    QTest::newRow("1") << "1" << "Boy";
    QTest::newRow("2") << "2" << "Girl";
    QTest::newRow("empty") << "" << "Girl";
}

void tst_CourseRows::studentCardGender()
{
    QFETCH(QString, gender);
    QFETCH(QString, shown);
    ClassDetailsStudentEntity student;
    student.id = QStringLiteral("20001");
    student.nickname = QStringLiteral("Lily");
    student.age = QStringLiteral("7");
    student.grd_level = QStringLiteral("PreA");
    student.gender = gender;
    StudentsInfoItem card;
    // Age, grade level and id are expected in their labels exactly as given.
    card.setStudentInfo(student);
    QCOMPARE(child<QLabel>(&card, "labelGender")->text(), shown);
    QCOMPARE(child<QLabel>(&card, "labelAgeNum")->text(), QStringLiteral("7"));
    QCOMPARE(child<QLabel>(&card, "labelGrdLevel")->text(), QStringLiteral("PreA"));
    QCOMPARE(child<QLabel>(&card, "labelUid")->text(), QStringLiteral("20001"));
}

// The class is declared in this .cpp with Q_OBJECT, so the moc output must be included here.
LESSONRY_TEST_MAIN(tst_CourseRows)
#include "tst_courserows.moc"
