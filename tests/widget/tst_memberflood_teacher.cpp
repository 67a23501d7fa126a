// Member records published under made-up uids before a lesson, as many as
// the RTC engine holds of uids off the roster and more, crowd out nobody of
// the class: the teacher's classroom window here and a student's class page
// in a process of its own (lessonry-classpage-peer-student) join after
// them over one real broker, see each other in the RTC channel, and the
// teacher's class mode (410) reaches the student. The made-up members are
// greeted in batches, not with messages of their own ahead of the class's.

#include "classroompeerprocess.h"
#include "classroomtestsupport.h"
#include "coursedialogsrecorder.h"
#include "messagecatcher.h"
#include "mosquittobroker.h"
#include "rawmqtt.h"
#include "testmain.h"
#include "testutil.h"
#include "topicwatcher.h"

#include "biz/im/agora/agoraimchannelmgr.h"
#include "biz/im/agora/agoraimsdk.h"
#include "biz/im/agora/videosdk.h"
#include "biz/im/mqtt/mqttimsdk.h"
#include "mgr/singleton.h"
#include "widget/teacherclasswidget.h"
#include "widget/widgetclassroom.h"
#include "widget/widgetvideoitem.h"
#include "widget/widgetvideoitemlist.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace ClassroomTestSupport;

namespace {

// Only a bound for a failure: each wait ends at its marker, in seconds on a
// loaded machine.
const int kWaitMs = 60000;
// The uids off the roster the RTC engine holds.
const int kEngineOutsiders = 256;
// More than those, and than the 1024 messages the engine keeps for uids
// off the roster until its join completes.
const int kFakeMembers = 1500;

// The newcomers the classroom greeted so far, by its log.
int greeted(const MessageCatcher &log)
{
    static const QRegularExpression line(QStringLiteral("^greeting (\\d+) newcomer"));
    int sum = 0;
    for (const QString &text : log.lines()) {
        const QRegularExpressionMatch match = line.match(text);
        sum += match.hasMatch() ? match.captured(1).toInt() : 0;
    }
    return sum;
}

// A record as a session of uid writes it when it joins: its proof has the
// shape of a link; nobody can tell it is none of a real chain.
QByteArray fakeRecord(uint uid)
{
    const QByteArray link = QCryptographicHash::hash(QByteArray::number(uid), QCryptographicHash::Sha256).toHex();
    const QJsonObject record{ { "uid", double(uid) }, { "session", QStringLiteral("fake-%1").arg(uid) },
                              { "state", "joined" }, { "videoMuted", false }, { "step", 0 },
                              { "key", QString::fromLatin1(link) } };
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

} // namespace

class TestMemberFlood : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void fakeMembersBeforeTheLessonCrowdOutNobody();

private:
    // Whether the teacher's page shows uid in the RTC channel.
    bool teacherSees(const QString &uid) const;

    CourseDialogsRecorder m_dialogs;
    QTemporaryDir m_dir;
    MosquittoBroker m_broker;
    QPointer<WidgetClassRoom> m_room;
    ClassroomPeerProcess m_student;
};

void TestMemberFlood::initTestCase()
{
    // No lesson service: the pages start from the test class's information.
    QVERIFY(m_broker.startWithServersIni(m_dir.filePath(QStringLiteral("servers.ini"))));
    signInTeacher();
    AgoraIMSdk::instance()->init();
    VideoSDK::instance()->init();
    MqttImSdk::instance()->init(QString::fromLatin1(kTeacherId));
}

void TestMemberFlood::cleanupTestCase()
{
    m_student.command(QStringLiteral("quit"));
    QVERIFY(m_student.finish());
    delete m_room;
    releaseSingletons();
}

bool TestMemberFlood::teacherSees(const QString &uid) const
{
    auto *page = m_room ? qobject_cast<TeacherClassWidget *>(m_room->classWidget()) : nullptr;
    const WidgetVideoItem *tile = page ? page->getVideoItemList()->findWidgetByUid(uid) : nullptr;
    return tile && tile->stateFlag();
}

void TestMemberFlood::fakeMembersBeforeTheLessonCrowdOutNobody()
{
    // Retained on the class channel's member topics before anybody joins.
    const QByteArray prefix = "lessonry/rtc/" + AgoraIMSdk::getAppId().toUtf8() + '/' + kClassId + "/member/";
    QVector<RawMqtt::Message> fakes;
    for (uint uid = 40001; uid < 40001 + kFakeMembers; ++uid)
        fakes.append({ prefix + QByteArray::number(uid), fakeRecord(uid) });
    QVERIFY(RawMqtt::publishRetained(m_broker.port(), fakes));

    TopicWatcher wire;
    QVERIFY(wire.start(m_broker.port()));
    QSignalSpy mqttIn(MqttImSdk::instance(), &MqttImSdk::signal_joinChannelSuccess);
    QSignalSpy signallingIn(AgoraIMChannelMgr::instance(), &AgoraIMChannelMgr::signal_onChannelJoined);
    QSignalSpy rtcIn(VideoSDK::instance(), &VideoSDK::signal_joinVideoChannelSuccess);
    QSignalSpy rtcJoined(VideoSDK::instance(), &VideoSDK::signal_UserJoined);
    MessageCatcher log;
    m_room = new WidgetClassRoom;
    m_room->startClass(classInfo());
    QVERIFY2(QTest::qWaitFor([&] { return mqttIn.count() >= 1 && signallingIn.count() >= 1 && rtcIn.count() >= 1; }, kWaitMs),
             qPrintable(QStringLiteral("in the class on MQTT %1, signalling %2, RTC %3")
                            .arg(mqttIn.count()).arg(signallingIn.count()).arg(rtcIn.count())));

    const QString teacher = QString::fromLatin1(kTeacherId);
    const QString student = QString::fromLatin1(kStudentId);
    QVERIFY(m_student.startProgram(QDir(TestUtil::binDir()).filePath(QStringLiteral("lessonry-classpage-peer-student")),
                                   { QStringLiteral("--uid"), student }));
    // Each sees the other in the RTC channel.
    QTRY_VERIFY_WITH_TIMEOUT(teacherSees(student), kWaitMs);
    QVERIFY2(m_student.waitForLine(QStringLiteral("joined ") + teacher, kWaitMs),
             qPrintable(QStringLiteral("the student saw %1 uids join").arg(m_student.linesStartingWith(QStringLiteral("joined ")).size())));
    // The teacher's mode goes to the student, who takes it from the teacher.
    const QString studentTopic = QStringLiteral("tp/velmo/signal/p2p/%1/channel/%2").arg(student, QString::fromLatin1(kClassId));
    QVERIFY(wire.waitFor(
        [&](const TopicWatcher::Message &m) {
            return m.topic == studentTopic && QJsonDocument::fromJson(m.payload.toUtf8()).object().value("type").toInt() == 410;
        },
        kWaitMs));
    QVERIFY(m_student.waitForLine(QStringLiteral("got 410 ") + teacher, kWaitMs));

    // Every member the engine reported was greeted, the made-up ones in a
    // message or two a batch: none was sent a message of its own, and what
    // the teacher sent before the student's mode stayed far fewer than
    // them (a notice and an order each queued hundreds ahead of it).
    int teachersBefore = 0;
    int toMadeUp = 0;
    for (const TopicWatcher::Message &m : wire.messages()) {
        const QJsonObject message = QJsonDocument::fromJson(m.payload.toUtf8()).object();
        if (message.value("sender").toString() != teacher)
            continue;
        toMadeUp += m.topic.startsWith(QStringLiteral("tp/velmo/signal/p2p/4")) ? 1 : 0;
        if (m.topic == studentTopic && message.value("type").toInt() == 410)
            break;
        ++teachersBefore;
    }
    qInfo("before the student's mode the teacher sent %d messages", teachersBefore);
    QVERIFY2(toMadeUp == 0 && teachersBefore < kEngineOutsiders / 8,
             qPrintable(QStringLiteral("before the student's mode the teacher sent %1 messages, %2 to made-up uids")
                            .arg(teachersBefore).arg(toMadeUp)));
    QSet<QString> reported;
    for (const QList<QVariant> &joined : qAsConst(rtcJoined))
        reported.insert(joined.at(0).toString());
    QCOMPARE(reported.size(), kEngineOutsiders + 1);
    QTRY_COMPARE_WITH_TIMEOUT(greeted(log), reported.size(), kWaitMs);
}

LESSONRY_TEST_MAIN(TestMemberFlood)
#include "tst_memberflood_teacher.moc"
