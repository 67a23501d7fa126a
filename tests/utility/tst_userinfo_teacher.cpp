/*
 * Checks that in the teacher build setTeacherIdx(0) also makes index 0 the current user, and that
 * setCurUserIdx(-1) then clears only the current index, leaving the teacher index at 0.
 */
#include "testmain.h"
#include "utility/userinfo.h"

#include <QTest>

// Teacher build: the teacher is also the signed-in user.
class TestUserInfoTeacher : public QObject
{
    Q_OBJECT

private slots:
    void teacherIndexSetsCurrentUser();
};

void TestUserInfoTeacher::teacherIndexSetsCurrentUser()
{
    UserList roster;
    UserInfo teacher;
    teacher.uid = "t1";
    teacher.userType = 2;
    roster.addUser(teacher);
    roster.setTeacherIdx(0);

    QCOMPARE(roster.getTeacherIdx(), 0);
    QCOMPARE(roster.getCurUserIdx(), 0);
    QCOMPARE(roster.getCurUser().uid, QStringLiteral("t1"));

    roster.setCurUserIdx(-1);
    QCOMPARE(roster.getTeacherIdx(), 0);
    QCOMPARE(roster.getCurUserIdx(), -1);
}

LESSONRY_TEST_GUILESS_MAIN(TestUserInfoTeacher)
#include "tst_userinfo_teacher.moc"
