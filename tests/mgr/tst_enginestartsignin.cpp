// A first sign-in on a machine whose GStreamer plugin registry is cold:
// typed in at the login window, then the class entered from the course
// window, while GStreamer's start is held on the engine's thread. The GUI
// thread never waits for it.

#include "enginestartbench.h"
#include "testmain.h"

using namespace LoginTest;

class TestEngineStartSignIn : public QObject, public EngineStartBench
{
    Q_OBJECT

private slots:
    void initTestCase() { startEngineBench(); }
    void cleanupTestCase() { endEngineBench(); }
    void signInAndEnterClassWhileGstreamerStarts();
};

void TestEngineStartSignIn::signInAndEnterClassWhileGstreamerStarts()
{
    startClient({});
    const QList<studentloginwidget *> logins = visibleWindows<studentloginwidget>();
    QCOMPARE(logins.size(), 1);
    typeCredentials(logins.first(), QString::fromLatin1(LessonService::kStudentPhone),
                    QString::fromLatin1(LessonService::kStudentPassword));
    pressLogin(logins.first());
    QTRY_COMPARE(visibleWindows<CourseMainWidget>().size(), 1);
    CourseMainWidget *course = visibleWindows<CourseMainWidget>().first();
    auto *list = child<QListWidget>(course, "listWidgetCourseDetails");
    QTRY_VERIFY(list->count() > 0 && list->itemWidget(list->item(0)));
    QTRY_COMPARE(course->listLoadingWidget()->getLoadingState(), int(LoadingWidget::StateHidden));
    QTest::mouseClick(child<QPushButton>(list->itemWidget(list->item(0)), "pushButtonJoinClass"), Qt::LeftButton);
    checkClassroomWhileHeld();
}

LESSONRY_TEST_MAIN(TestEngineStartSignIn)
#include "tst_enginestartsignin.moc"
