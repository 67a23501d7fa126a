/*
 * Checks the teacher build of the course window: its login event is reported under the teacher
 * type path, and its upgrade check names source 13. Only initTestCase prepares the service,
 * because a single test function runs.
 */
#include "coursedialogsrecorder.h"
#include "eventreports.h"
#include "lessonservice.h"
#include "mgr/http/httpmgr.h"
#include "mgr/logeventmgr.h"
#include "mgr/singleton.h"
#include "testmain.h"
#include "widget/basecoursemainwidget.h"

#include <QTest>

// The teacher build reports its events under its own type path.
class TestBaseCourseMainWidgetTeacher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loginEventCarriesTeacherPath();

private:
    LessonService m_service;
    // The course window's device test comes as a modal window.
    CourseDialogsRecorder m_dialogs;
};

void TestBaseCourseMainWidgetTeacher::initTestCase()
{
    QVERIFY(m_service.start());
    Singleton<HttpMgr>::instance()->init();
}

void TestBaseCourseMainWidgetTeacher::loginEventCarriesTeacherPath()
{
    const QString type = QStringLiteral("win/teacher/1.1.5.1/event");
    QCOMPARE(Singleton<LogEventMgr>::instance()->eventPath(), type);
    BaseCourseMainWidget course;
    // The window's construction yields exactly one event, the login, with value 1.
    QTRY_COMPARE(receivedEvents(m_service), QJsonArray({ eventRecord(type, QStringLiteral("user/login"), QStringLiteral("1")) }));
    // In this build the upgrade check's query names its source as 13.
    QCOMPARE(m_service.lastRequest(QStringLiteral("/QXV1/Public/pcNewUpdate"))
                 .value(QStringLiteral("query")).toObject().value(QStringLiteral("source")).toString(),
             QStringLiteral("13"));
}

LESSONRY_TEST_MAIN(TestBaseCourseMainWidgetTeacher)
#include "tst_basecoursemainwidget_teacher.moc"
