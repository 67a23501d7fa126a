/*
 * Checks that the teacher build ties the shared current-user state to the teacher role: the global
 * uid, the event path and the MQTT client id. The first test fills both the student and the
 * teacher singletons, so the expected uid shows which of the two the global user reads.
 */
#include "biz/im/mqtt/mqttimsdk.h"
#include "mgr/globalcurrentuser.h"
#include "mgr/logeventmgr.h"
#include "mgr/singleton.h"
#include "mgr/studentcurrentuser.h"
#include "mgr/teachercurrentuser.h"
#include "testmain.h"

#include <QTest>

// The same state in the teacher build.
class TestRoleStateTeacher : public QObject
{
    Q_OBJECT

private slots:
    void uidIsTheTeachers()
    {
        StudentLoginDataEntity student;
        student.id = QStringLiteral("s-1");
        Singleton<StudentCurrentUser>::instance()->setUserInfo(student);
        TeacherLoginDataEntity teacher;
        teacher.id = QStringLiteral("t-1");
        Singleton<TeacherCurrentUser>::instance()->setUserInfo(teacher);
        // Both singletons hold a user here, so "t-1" rather than "s-1" shows the global uid reads
        // the teacher's.
        QCOMPARE(Singleton<GlobalCurrentUser>::instance()->getUid(), QStringLiteral("t-1"));
    }

    void eventPathOfTeacher()
    {
        QCOMPARE(LogEventMgr::instance()->eventPath(), QStringLiteral("win/teacher/1.1.5.1/event"));
    }

    void mqttClientIdOfTeacher()
    {
        MqttImSdk::instance()->init(QStringLiteral("7"));
        // The id passed to init ends the client id, after the teacher role part.
        QCOMPARE(MqttImSdk::instance()->clientId(), QStringLiteral("client_teacher_7"));
    }
};

LESSONRY_TEST_GUILESS_MAIN(TestRoleStateTeacher)

#include "tst_rolestate_teacher.moc"
