/*
 * Checks UserList, the class roster, through its public calls only: index and uid lookups, the
 * per-uid flag setters, whole-record overwrite, the all-students checks and clear. Most cases
 * start from classRoster(), which places t1, s1, s2 and s3 at indices 0 to 3 and sets the teacher
 * and current indices along the way. A failing lookup is expected to log a critical message. Each
 * such case registers QTest::ignoreMessage with the exact text before the call, and a registered
 * message that never arrives fails the test.
 */
#include "testmain.h"
#include "utility/userinfo.h"

#include <QTest>

// Student build. The fixture is the roster of a class as the classroom
// fills it: teacher, signed-in student, then the other students.
class TestUserInfo : public QObject
{
    Q_OBJECT

private slots:
    void newRosterIsEmptyAndSafe();
    void fillingOrderAndIndices();
    void indexReads_data();
    void indexReads();
    void uidLookup();
    void firstOfDuplicateUidsWins();
    void setUserInfoByUidOverwritesWholeRecord();
    void setUserInfoByUidUnknownAddsNothing();
    void userType_data();
    void userType();
    void channelFlag();
    void unknownUidFlagsChangeNothing();
    void resetsIncludeTeacher();
    void allStudentsChecks_data();
    void allStudentsChecks();
    void clearResetsIndices();

private:
    static UserInfo person(const QString &uid, int userType, const QString &name = QString());
    static UserList classRoster();
};

// Sets only uid, type and name, and leaves every other field at its default. An empty name falls
// back to the uid, so person("s2", 1) gets userName "s2".
UserInfo TestUserInfo::person(const QString &uid, int userType, const QString &name)
{
    UserInfo info;
    info.uid = uid;
    info.userType = userType;
    info.userName = name.isEmpty() ? uid : name;
    return info;
}

// The current index is taken from the count right after s1 is added, 2 - 1 = 1. addUsers then
// appends s2 and s3 in list order.
UserList TestUserInfo::classRoster()
{
    UserList roster;
    roster.addUser(person("t1", 2, "Teacher"));
    roster.setTeacherIdx(0);
    roster.addUser(person("s1", 1, "Me"));
    roster.setCurUserIdx(roster.getUserCount() - 1);
    roster.addUsers({ person("s2", 1), person("s3", 1) });
    return roster;
}

void TestUserInfo::newRosterIsEmptyAndSafe()
{
    // A fresh roster has no records, and both indices are -1.
    UserList roster;
    QCOMPARE(roster.getUserCount(), 0);
    QCOMPARE(roster.getTeacherIdx(), -1);
    QCOMPARE(roster.getCurUserIdx(), -1);

    // With the index at -1 the getter logs a critical message and returns a default record, with
    // an empty uid and userType 0.
    QTest::ignoreMessage(QtCriticalMsg, "curUserIdx is incorrect, you may not initialized. curUserIdx:-1");
    QCOMPARE(roster.getCurUser().uid, QString());
    QTest::ignoreMessage(QtCriticalMsg, "teacherIdx is incorrect, you may not initialized. teacheIdx:-1");
    QCOMPARE(roster.getTeacher().userType, 0);

    // With no students, both all-students checks hold and return true.
    QVERIFY(roster.isAllStudentsVideoReady());
    QVERIFY(roster.isAllStudentsLocalPlayCapable());
}

void TestUserInfo::fillingOrderAndIndices()
{
    UserList roster;
    roster.addUser(person("t1", 2));
    roster.setTeacherIdx(0);
    // A student keeps no current user until it is set explicitly.
    QCOMPARE(roster.getTeacherIdx(), 0);
    QCOMPARE(roster.getCurUserIdx(), -1);

    // Assigning the fixture replaces the one-teacher roster. Reading indices 0 to 3 shows that
    // records keep the order in which they were added.
    roster = classRoster();
    QCOMPARE(roster.getUserCount(), 4);
    QCOMPARE(roster.getTeacher().uid, QStringLiteral("t1"));
    QCOMPARE(roster.getCurUser().uid, QStringLiteral("s1"));
    QStringList order;
    for (int i = 0; i < roster.getUserCount(); ++i)
        order << roster.getUserInfoByIdx(i).uid;
    QCOMPARE(order, QStringList({ "t1", "s1", "s2", "s3" }));
}

void TestUserInfo::indexReads_data()
{
    QTest::addColumn<int>("idx");
    QTest::addColumn<QString>("uid");

    // Valid indices run from 0 to count - 1. The row at 4 (equal to the count), the row at -1 and
    // the row at 1000 are all out of range.
    QTest::newRow("first") << 0 << "t1";
    QTest::newRow("last") << 3 << "s3";
    QTest::newRow("equal to count") << 4 << "";
    QTest::newRow("negative") << -1 << "";
    QTest::newRow("far out") << 1000 << "";
}

void TestUserInfo::indexReads()
{
    QFETCH(int, idx);
    QFETCH(QString, uid);

    const UserList roster = classRoster();
    // The expected text carries the index, for example "idx is incorrect. idx:4" for the "equal to
    // count" row, so it is built for each row.
    if (uid.isEmpty())
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(QStringLiteral("idx is incorrect. idx:%1").arg(idx)));
    const UserInfo info = roster.getUserInfoByIdx(idx);
    QCOMPARE(info.uid, uid);
    // An out-of-range read returns a default record whose fields are all empty, zero or false.
    if (uid.isEmpty()) {
        QCOMPARE(info.userName, QString());
        QCOMPARE(info.userType, 0);
        QCOMPARE(info.isInChannel, false);
    }
}

void TestUserInfo::uidLookup()
{
    const UserList roster = classRoster();
    UserInfo out;
    // Lookup by uid is exact. On a hit it fills out and returns true.
    QVERIFY(roster.getUserInfoByUid("s2", out));
    QCOMPARE(out.uid, QStringLiteral("s2"));
    QVERIFY(roster.isUserExist("s2"));

    // Unknown or differently cased uid: out is left as it was.
    out = person("untouched", 1);
    QTest::ignoreMessage(QtCriticalMsg, "not found UserInfo, uid:S2");
    QVERIFY(!roster.getUserInfoByUid("S2", out));
    QCOMPARE(out.uid, QStringLiteral("untouched"));
    QVERIFY(!roster.isUserExist("S2"));
    QVERIFY(!roster.isUserExist(""));
}

// When two records share a uid, both the uid getter and setIsInChannel act on the one at the lower
// index, 0, and leave index 1 untouched.
void TestUserInfo::firstOfDuplicateUidsWins()
{
    UserList roster;
    roster.addUser(person("dup", 1, "first"));
    roster.addUser(person("dup", 1, "second"));

    UserInfo out;
    QVERIFY(roster.getUserInfoByUid("dup", out));
    QCOMPARE(out.userName, QStringLiteral("first"));

    roster.setIsInChannel("dup", true);
    QVERIFY(roster.getUserInfoByIdx(0).isInChannel);
    QVERIFY(!roster.getUserInfoByIdx(1).isInChannel);
}

void TestUserInfo::setUserInfoByUidOverwritesWholeRecord()
{
    UserList roster = classRoster();
    // The flag is set true first, so the write below that clears it shows the stored record is
    // replaced as a whole, not merged.
    roster.setIsInChannel("s2", true);

    // Read-modify-write as the classroom does after a praise.
    UserInfo info;
    QVERIFY(roster.getUserInfoByUid("s2", info));
    info.likeNum += 1;
    info.controlFlags |= 8;
    info.isInChannel = false;
    info.lastAwardInfo.award_id = "3";
    QVERIFY(roster.setUserInfoByUid(info));

    // s2 sits at index 2 in the fixture.
    const UserInfo stored = roster.getUserInfoByIdx(2);
    QCOMPARE(stored.likeNum, 1);
    QCOMPARE(stored.controlFlags, 8);
    QCOMPARE(stored.isInChannel, false);
    QCOMPARE(stored.lastAwardInfo.award_id, QStringLiteral("3"));
    // The count stays at 4, so a write to an existing uid never appends a record.
    QCOMPARE(roster.getUserCount(), 4);
}

void TestUserInfo::setUserInfoByUidUnknownAddsNothing()
{
    UserList roster = classRoster();
    QTest::ignoreMessage(QtCriticalMsg, "not found UserInfo, uid:stranger");
    // For a uid not in the roster the call returns false, logs a critical message and does not add
    // the record.
    QVERIFY(!roster.setUserInfoByUid(person("stranger", 1)));
    QCOMPARE(roster.getUserCount(), 4);
    QVERIFY(!roster.isUserExist("stranger"));
}

void TestUserInfo::userType_data()
{
    QTest::addColumn<QString>("uid");
    QTest::addColumn<int>("type");

    // getUserType returns the stored type for a known uid, 2 for the teacher and 1 for a student,
    // and 0 for an unknown one.
    QTest::newRow("teacher") << "t1" << 2;
    QTest::newRow("student") << "s3" << 1;
    QTest::newRow("unknown") << "nobody" << 0;
}

void TestUserInfo::userType()
{
    QFETCH(QString, uid);
    QFETCH(int, type);

    const UserList roster = classRoster();
    // Only the unknown row logs, so the ignore is registered for type 0 alone.
    if (type == 0)
        QTest::ignoreMessage(QtCriticalMsg, qPrintable("not found UserInfo, uid:" + uid));
    QCOMPARE(roster.getUserType(uid), type);
}

void TestUserInfo::channelFlag()
{
    UserList roster = classRoster();
    QVERIFY(!roster.getIsInChannel("s1"));

    // setIsInChannel logs the call, then "found it" on a hit, then the result, with true printed
    // as 1. All three messages must appear.
    QTest::ignoreMessage(QtInfoMsg, "setIsInChannel uid:s1, value:1");
    QTest::ignoreMessage(QtInfoMsg, "found it");
    QTest::ignoreMessage(QtInfoMsg, "setIsInChannel, uid:s1, value:1");
    roster.setIsInChannel("s1", true);
    QVERIFY(roster.getIsInChannel("s1"));
    QVERIFY(!roster.getIsInChannel("s2"));

    // The video-ready flag and the play capability are set per uid, like the channel flag, and
    // land on s2's record at index 2.
    roster.setVideoReadyForPlaying("s2", true);
    QVERIFY(roster.getVideoReadyForPlaying("s2"));
    roster.setVideoLocalPlayCapability("s2", 3);
    QCOMPARE(roster.getUserInfoByIdx(2).videoLocalPlayCapability, 3);

    // Handed-out copies are independent of the stored records.
    UserInfo copy = roster.getCurUser();
    copy.isInChannel = false;
    QVERIFY(roster.getIsInChannel("s1"));
}

void TestUserInfo::unknownUidFlagsChangeNothing()
{
    UserList roster = classRoster();
    // The channel setter logs the call and then "not found". The capability setter logs
    // "entermsg:not found".
    QTest::ignoreMessage(QtInfoMsg, "setIsInChannel uid:ghost, value:1");
    QTest::ignoreMessage(QtInfoMsg, "not found");
    roster.setIsInChannel("ghost", true);
    roster.setVideoReadyForPlaying("ghost", true);
    QTest::ignoreMessage(QtInfoMsg, "entermsg:not found");
    roster.setVideoLocalPlayCapability("ghost", 1);

    QCOMPARE(roster.getUserCount(), 4);
    QVERIFY(!roster.getIsInChannel("ghost"));
    QVERIFY(!roster.getVideoReadyForPlaying("ghost"));
    // Every record still holds its defaults, so no setter fell back to another record.
    for (int i = 0; i < roster.getUserCount(); ++i) {
        const UserInfo info = roster.getUserInfoByIdx(i);
        QVERIFY(!info.isInChannel);
        QVERIFY(!info.videoReadyForPlaying);
        QCOMPARE(info.videoLocalPlayCapability, 0);
    }
}

void TestUserInfo::resetsIncludeTeacher()
{
    UserList roster = classRoster();
    for (const char *uid : { "t1", "s1", "s2" }) {
        roster.setIsInChannel(uid, true);
        roster.setVideoReadyForPlaying(uid, true);
    }
    // Although their names say "Students", both resets also clear the teacher t1, as the loop
    // below checks.
    roster.resetAllStudentsInChannelStatus();
    roster.resetAllStudentsVideoReadyStatus();
    for (const char *uid : { "t1", "s1", "s2" }) {
        QVERIFY(!roster.getIsInChannel(uid));
        QVERIFY(!roster.getVideoReadyForPlaying(uid));
    }
}

void TestUserInfo::allStudentsChecks_data()
{
    // One student "s" beside the teacher; the teacher is never asked.
    QTest::addColumn<bool>("teacherReady");
    QTest::addColumn<bool>("inChannel");
    QTest::addColumn<bool>("videoReady");
    QTest::addColumn<int>("capability");
    QTest::addColumn<bool>("allReady");
    QTest::addColumn<bool>("allCapable");

    // A teacher that is not ready changes nothing. A student in the channel but not ready fails
    // only the ready check. Capability 0 fails only the capable check. A student outside the
    // channel counts for neither check, even with both flags off.
    QTest::newRow("student ready and capable") << false << true << true << 1 << true << true;
    QTest::newRow("student in channel, not ready") << true << true << false << 1 << false << true;
    QTest::newRow("student in channel, not capable") << true << true << true << 0 << true << false;
    QTest::newRow("student out of channel blocks nothing") << false << false << false << 0 << true << true;
}

void TestUserInfo::allStudentsChecks()
{
    QFETCH(bool, teacherReady);
    QFETCH(bool, inChannel);
    QFETCH(bool, videoReady);
    QFETCH(int, capability);
    QFETCH(bool, allReady);
    QFETCH(bool, allCapable);

    // No teacher or current index is set. The roster holds only the teacher t, the always ready
    // and capable student r, and the row's student s.
    UserList roster;
    UserInfo teacher = person("t", 2);
    teacher.isInChannel = true;
    teacher.videoReadyForPlaying = teacherReady;
    roster.addUser(teacher);
    UserInfo ready = person("r", 1);
    ready.isInChannel = true;
    ready.videoReadyForPlaying = true;
    ready.videoLocalPlayCapability = 1;
    roster.addUser(ready);
    UserInfo student = person("s", 1);
    student.isInChannel = inChannel;
    student.videoReadyForPlaying = videoReady;
    student.videoLocalPlayCapability = capability;
    roster.addUser(student);

    QCOMPARE(roster.isAllStudentsVideoReady(), allReady);
    QCOMPARE(roster.isAllStudentsLocalPlayCapable(), allCapable);
}

void TestUserInfo::clearResetsIndices()
{
    // clear removes every record and resets both indices to -1, as on a new roster.
    UserList roster = classRoster();
    roster.clear();
    QCOMPARE(roster.getUserCount(), 0);
    QCOMPARE(roster.getTeacherIdx(), -1);
    QCOMPARE(roster.getCurUserIdx(), -1);
}

LESSONRY_TEST_GUILESS_MAIN(TestUserInfo)
#include "tst_userinfo.moc"
