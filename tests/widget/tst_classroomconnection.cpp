// What the student's classroom tells when a service of the class is away,
// with the real services stopped and started by the test: a broker that
// cannot be reached when the class is entered, a broker that stops in the
// middle of the lesson (the teacher, in a process of its own, still in
// class), and a media server that is not there at the join or stops
// mid-lesson, and a class's media room that goes mid-lesson. The banner
// over the class page says what is missing and goes when it is back; a
// lost connection is never shown as people leaving.

#include "classroompeerprocess.h"
#include "classroomtestsupport.h"
#include "janusserver.h"
#include "lessonservice.h"
#include "mosquittobroker.h"
#include "rtcpeerprocess.h"
#include "scopedtimescale.h"
#include "servicesignin.h"
#include "testmain.h"
#include "threadsignalspy.h"

#include "biz/im/agora/agoraimsdk.h"
#include "biz/im/agora/videosdk.h"
#include "biz/im/mqtt/mqttimsdk.h"
#include "mgr/singleton.h"
#include "utility/translatelanguage.h"
#include "widget/classwidget.h"
#include "widget/networkdisconnect.h"
#include "widget/widgetclassroom.h"
#include "widget/widgetvideoitem.h"
#include "widget/widgetvideoitemlist.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace ClassroomTestSupport;

namespace {

QString translated(const char *key)
{
    return Translatelanguage::instance()->getText(QString::fromLatin1(key));
}

const QString kLostText = QStringLiteral("Network disconnect!");

} // namespace

class TestClassroomConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void brokerAwayAtTheEntryAndMidLesson();
    void mediaServerAwayAtTheJoinAndMidLesson();
    void mediaRoomGoneMidLesson();

private:
    // Enters the class in a new classroom window.
    void enterClass(const ClassInfoEntity &info = classInfo());
    NetworkDisconnect *banner() const;
    WidgetVideoItem *teacherTile() const;

    // The re-login pause (2000 ms) in 500 ms; the media server's return
    // is said for 1.25 s.
    ScopedTimeScale m_fast{ 0.25 };
    MosquittoBroker m_broker;
    QTemporaryDir m_dir;
    QPointer<WidgetClassRoom> m_room;
};

void TestClassroomConnection::initTestCase()
{
    QVERIFY(m_broker.startWithServersIni(m_dir.filePath(QStringLiteral("servers.ini"))));
    signInStudent();
    // As the program starts them.
    AgoraIMSdk::instance()->init();
    VideoSDK::instance()->init();
    MqttImSdk::instance()->init(QString::fromLatin1(kStudentId));
}

void TestClassroomConnection::init()
{
    // Also after a test that failed while it was away.
    if (!m_broker.isRunning())
        QVERIFY(m_broker.start());
}

void TestClassroomConnection::cleanup()
{
    // Left as the user leaves it: the channels too.
    if (m_room)
        m_room->close();
    delete m_room;
}

void TestClassroomConnection::cleanupTestCase()
{
    // As the program ends: the managers and their network threads go while
    // the toolkit's globals are still there.
    releaseSingletons();
}

void TestClassroomConnection::enterClass(const ClassInfoEntity &info)
{
    m_room = new WidgetClassRoom;
    m_room->show();
    m_room->startClass(info);
}

NetworkDisconnect *TestClassroomConnection::banner() const
{
    return m_room->classWidget()->findChild<NetworkDisconnect *>();
}

WidgetVideoItem *TestClassroomConnection::teacherTile() const
{
    return m_room->classWidget()->getVideoItemList()->getTeacherWidget();
}

void TestClassroomConnection::brokerAwayAtTheEntryAndMidLesson()
{
    // The class is entered while its broker is away: said at once, not a
    // normal classroom waiting for the teacher.
    m_broker.stop();
    enterClass();
    QVERIFY(banner());
    QTRY_COMPARE_WITH_TIMEOUT(banner()->shownText(), translated("classunreachable"), 10000);
    QVERIFY(banner()->isVisible());

    ThreadSignalSpy mqttIn(MqttImSdk::instance(), &MqttImSdk::signal_joinChannelSuccess);
    ThreadSignalSpy rtcIn(VideoSDK::instance(), &VideoSDK::signal_joinVideoChannelSuccess);
    QVERIFY(m_broker.start());
    QTRY_VERIFY_WITH_TIMEOUT(mqttIn.count() >= 1 && rtcIn.count() >= 1, 20000);
    // No media server in this class: the banner says that, and only that.
    QTRY_COMPARE_WITH_TIMEOUT(banner()->shownText(), translated("mediaunreachable"), 10000);

    // The teacher comes, and the teacher's own connection goes (the
    // process dies): its will says so, and so does the tile.
    const QString teacher = QString::fromLatin1(kTeacherId);
    ThreadSignalSpy joined(VideoSDK::instance(), &VideoSDK::signal_UserJoined);
    ThreadSignalSpy left(VideoSDK::instance(), &VideoSDK::signal_UserLeft);
    ClassroomPeerProcess dying;
    QVERIFY(dying.start(ClassroomPeerProcess::Teacher, teacher, QString::fromLatin1(kClassId)));
    QTRY_VERIFY_WITH_TIMEOUT(joined.contains(QVariantList{ teacher }), 15000);
    QTRY_VERIFY(teacherTile()->stateFlag());
    const QString name = teacherTile()->getUserInfo().userName;
    const QString leftText = name + translated("alreadyleftclassroom");
    const QString lostText = name + translated("connectionlostclassroom");
    // (The teacher has no camera: the tile says so.)
    QTRY_COMPARE(teacherTile()->alertText(), translated("cameraNotOpen"));
    dying.kill();
    QTRY_VERIFY_WITH_TIMEOUT(left.count() >= 1, 15000);
    QCOMPARE(left.first(), (QVariantList{ teacher, true }));
    QTRY_COMPARE(teacherTile()->alertText(), lostText);
    QVERIFY(!teacherTile()->stateFlag());
    QVERIFY(dying.finish());

    // A teacher who leaves is said to have left.
    joined.clear();
    left.clear();
    ClassroomPeerProcess leaving;
    QVERIFY(leaving.start(ClassroomPeerProcess::Teacher, teacher, QString::fromLatin1(kClassId)));
    QTRY_VERIFY_WITH_TIMEOUT(joined.contains(QVariantList{ teacher }), 15000);
    QTRY_VERIFY(teacherTile()->stateFlag());
    QVERIFY(leaving.quit());
    QTRY_VERIFY_WITH_TIMEOUT(left.contains(QVariantList{ teacher, false }), 15000);
    QTRY_COMPARE(teacherTile()->alertText(), leftText);

    // The teacher comes again, and the broker stops mid-lesson. As it goes
    // it may hand on the teacher's will (or our connection goes first):
    // the teacher has not left.
    joined.clear();
    left.clear();
    ClassroomPeerProcess staying;
    QVERIFY(staying.start(ClassroomPeerProcess::Teacher, teacher, QString::fromLatin1(kClassId)));
    QTRY_VERIFY_WITH_TIMEOUT(joined.contains(QVariantList{ teacher }), 15000);
    QTRY_VERIFY(teacherTile()->stateFlag());
    const int teacherLines = staying.lineCount();
    m_broker.stop();
    QTRY_COMPARE_WITH_TIMEOUT(banner()->shownText(), kLostText, 15000);
    QVERIFY(!left.contains(QVariantList{ teacher, false }));
    QVERIFY(teacherTile()->alertText() != leftText);
    if (left.count() > 0)
        QTRY_COMPARE(teacherTile()->alertText(), lostText);

    // Back: the teacher is in class again, and the banner is down to the
    // missing media server.
    QVERIFY(m_broker.start());
    QVERIFY(staying.waitForLine(QStringLiteral("rtc back"), 30000, teacherLines));
    QTRY_VERIFY_WITH_TIMEOUT(teacherTile()->stateFlag(), 15000);
    QVERIFY(!left.contains(QVariantList{ teacher, false }));
    QTRY_COMPARE(teacherTile()->alertText(), translated("cameraNotOpen"));
    QTRY_COMPARE_WITH_TIMEOUT(banner()->shownText(), translated("mediaunreachable"), 20000);
    QVERIFY(staying.quit());
}

void TestClassroomConnection::mediaServerAwayAtTheJoinAndMidLesson()
{
    // The class's media server is not there yet: its port refuses.
    JanusServer janus;
    QVERIFY(janus.choosePort());
    QVERIFY(janus.useInServersIni(m_dir.filePath(QStringLiteral("servers.ini"))));
    ThreadSignalSpy rtcIn(VideoSDK::instance(), &VideoSDK::signal_joinVideoChannelSuccess);
    enterClass();
    QTRY_VERIFY_WITH_TIMEOUT(rtcIn.count() >= 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(banner()->shownText(), translated("mediaunreachable"), 15000);

    // It starts: the user is told the sound and video are there, for a
    // moment.
    QVERIFY(janus.start());
    QTRY_COMPARE_WITH_TIMEOUT(banner()->shownText(), translated("mediaback"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(banner()->isHidden(), 10000);

    // It stops mid-lesson and comes back.
    janus.stop();
    QTRY_COMPARE_WITH_TIMEOUT(banner()->shownText(), translated("mediaunreachable"), 15000);
    QVERIFY(janus.start());
    QTRY_COMPARE_WITH_TIMEOUT(banner()->shownText(), translated("mediaback"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(banner()->isHidden(), 10000);
}

// The class's room, which the lesson service made on a Janus where only
// it may make rooms, is destroyed mid-lesson by the holder of its secret:
// the classroom says the sound and video are gone, renews its keys at the
// service (which makes the room again as it answers) and is back in the
// room with the teacher, who receives the student's feed again, without
// the student leaving the class.
void TestClassroomConnection::mediaRoomGoneMidLesson()
{
    JanusServer janus;
    LessonService service;
    QVERIFY(service.startMakingRoomsOn(janus));
    // The service's servers file, with the class's broker and Janus.
    QVERIFY(m_broker.useInServersIni(service.serversIniPath()) && janus.useInServersIni(service.serversIniPath()));
    QVERIFY(signInOnService(false));
    ClassInfoEntity info = classInfo();
    info.agorainfo.media_key = service.classInfoAs(false, kClassId)
                                   .value(QStringLiteral("agorainfo")).toObject().value(QStringLiteral("media_key")).toString();
    QCOMPARE(info.agorainfo.media_key.size(), 32);

    const QString teacherLog = m_dir.filePath(QStringLiteral("room-gone-teacher.log"));
    RtcPeerProcess teacher(m_broker.port(), QString::fromLatin1(kTeacherId).toUInt(), 0, AgoraIMSdk::getAppId());
    teacher.setMedia(janus.url(), 440);
    teacher.setLog(teacherLog);
    QVERIFY(teacher.start());
    QVERIFY(teacher.joinWithStream(QString::fromLatin1(kClassId), info.agorainfo.media_key) > 0);
    const auto studentFeedsReceived = [&teacherLog] {
        QFile log(teacherLog);
        return log.open(QIODevice::ReadOnly) ? log.readAll().count(QByteArray("media: receiving the feed of user ") + kStudentId) : 0;
    };
    ThreadSignalSpy rtcIn(VideoSDK::instance(), &VideoSDK::signal_joinVideoChannelSuccess);
    ThreadSignalSpy keyAsked(VideoSDK::instance(), &VideoSDK::signal_onReuqestChannelKey);
    enterClass(info);
    QTRY_VERIFY_WITH_TIMEOUT(rtcIn.count() >= 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(studentFeedsReceived() == 1, 20000);

    QVERIFY(service.destroyRoom(QString::fromLatin1(kClassId)));
    QTRY_COMPARE_WITH_TIMEOUT(banner()->shownText(), translated("mediaunreachable"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(keyAsked.count() >= 1, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!service.lastRequest(QStringLiteral("/QXV1/PcClass/updateSdkSig")).isEmpty(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(banner()->shownText(), translated("mediaback"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(studentFeedsReceived() >= 2, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(banner()->isHidden(), 10000);
    QVERIFY(m_room && m_room->isVisible());
    QCOMPARE(keyAsked.count(), 1);
    QCOMPARE(teacher.finish(), 0);
}

LESSONRY_TEST_MAIN(TestClassroomConnection)
#include "tst_classroomconnection.moc"
