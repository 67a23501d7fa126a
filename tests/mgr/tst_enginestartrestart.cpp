// A start into class ("AppRestart:<class>") on a machine whose GStreamer
// plugin registry is cold: the saved login signs in by itself and the
// course window enters the class, while GStreamer's start is held on the
// engine's thread. The GUI thread never waits for it.

#include "enginestartbench.h"
#include "testmain.h"

using namespace LoginTest;

class TestEngineStartRestart : public QObject, public EngineStartBench
{
    Q_OBJECT

private slots:
    void initTestCase() { startEngineBench(); }
    void cleanupTestCase() { endEngineBench(); }
    void startIntoClassWhileGstreamerStarts();
};

void TestEngineStartRestart::startIntoClassWhileGstreamerStarts()
{
    saveLogin(QStringLiteral(R"({"username":"%1","password":"%2","shouldRememberPassword":1,"shouldAutoLogin":0,"avatarUrl":""})")
                  .arg(QString::fromLatin1(LessonService::kStudentPhone), QString::fromLatin1(LessonService::kStudentPassword)));
    startClient({ QStringLiteral("AppRestart:%1").arg(kClassId) });
    checkClassroomWhileHeld();
    QCOMPARE(loginRequests().size(), 1);
}

LESSONRY_TEST_MAIN(TestEngineStartRestart)
#include "tst_enginestartrestart.moc"
