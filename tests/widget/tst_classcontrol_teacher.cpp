// The teacher's class control between real class pages: the teacher's
// classroom window here, two students' classroom windows in processes of
// their own (lessonry-classpage-peer-student), one mosquitto and the
// stand-in lesson service. Each order is checked on the wire (numbers, not
// booleans) and on the pages that receive it: mute and unmute, drawing,
// both in one message, highlight, praise with the praised student's post,
// desktop sharing on and off, what a late student is told, a student who
// leaves, and the orders a page must not obey.

#include "classroompeerprocess.h"
#include "classroomtestsupport.h"
#include "coursedialogsrecorder.h"
#include "lessonservice.h"
#include "mosquittobroker.h"
#include "scopedtimescale.h"
#include "testmain.h"
#include "testutil.h"
#include "topicwatcher.h"

#include "biz/im/agora/agoraimchannelmgr.h"
#include "biz/im/agora/agoraimsdk.h"
#include "biz/im/agora/videosdk.h"
#include "biz/im/mqtt/mqttimsdk.h"
#include "mgr/singleton.h"
#include "utility/translatelanguage.h"
#include "widget/teacherclasswidget.h"
#include "widget/widgetclassroom.h"
#include "widget/widgetvideoitem.h"
#include "widget/widgetvideoitemlist.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace ClassroomTestSupport;

namespace {

// The fixture's ids as QStrings, so they go straight into topics, JSON values and the command and
// report lines of the pages.
const QString kClass = QString::fromLatin1(kClassId);
const QString kTeacher = QString::fromLatin1(kTeacherId);
const QString kAnn = QString::fromLatin1(kStudentId);      // "Me" in the class information
const QString kBob = QString::fromLatin1(kClassmateId);    // "Classmate"
// Path of the lesson-service request that a praised student's page posts; clickLikePosts counts
// requests to it, and the praise tests set faults on it.
const QString kClickLike = QStringLiteral("/QXV1/PcClass/clickLike");
// One timeout for every single wait on the wire, the peer processes and the teacher's widgets; a
// helper that chains waits, such as settled, can take several times this long.
const int kWaitMs = 20000;

// Topic of messages to the whole class; highlight, praise, page and desktop orders are read from
// it here.
QString classTopic()
{
    return QStringLiteral("tp/velmo/signal/channel/%1/message").arg(kClass);
}

// A student's own topic in this class, uid first and class second; mute, pen and mode orders for
// that one student are read from it here.
QString peerTopic(const QString &uid)
{
    return QStringLiteral("tp/velmo/signal/p2p/%1/channel/%2").arg(uid, kClass);
}

// Parses the whole envelope of a wire message; a payload that is not a JSON object gives an empty
// object, whose type reads 0 and matches none of the types looked for.
QJsonObject envelope(const TopicWatcher::Message &message)
{
    return QJsonDocument::fromJson(message.payload.toUtf8()).object();
}

// A student's class page in its own process.
class StudentPage
{
public:
    // The fixture's student signs in on the lesson service too: its praise
    // posts count from a signed-in session alone.
    bool start(const QString &uid)
    {
        // Any other uid starts the same program with only --uid.
        QStringList arguments { QStringLiteral("--uid"), uid };
        if (uid == QLatin1String(LessonService::kStudentId))
            arguments.append(QStringLiteral("--sign-in"));
        // Runs the peer binary from the test build's bin directory; false when it cannot be
        // started, which the callers turn into a failed QVERIFY.
        return m_process.startProgram(QDir(TestUtil::binDir()).filePath(QStringLiteral("lessonry-classpage-peer-student")),
                                      arguments);
    }
    // The index the next output line will get; callers take it before a command or click, so later
    // waits look only at lines that come after it.
    int mark() const { return m_process.lineCount(); }
    // Searches from index from on for up to kWaitMs; passing 0 searches Bob's whole output, as the
    // late-student test does.
    bool waitFor(const QString &line, int from) { return m_process.waitForLine(line, kWaitMs, from); }
    // The page as the first state report after the event line (from index
    // from on) shows it; empty when the event did not come.
    QJsonObject stateAfter(const QString &event, int from)
    {
        // With no event line within kWaitMs the result is empty, which settled treats as "never
        // came" and which dump prints as {}.
        if (!m_process.waitForLine(event, kWaitMs, from))
            return QJsonObject();
        // Position of the first matching event line at or after from, so the report taken is one
        // printed after the event and not an older one.
        const int at = m_process.lines().indexOf(event, from);
        const auto isState = [](const QString &line) { return line.startsWith(QLatin1String("state ")); };
        // No state command is sent here, so this takes whatever state report follows the event
        // first in the output.
        if (!m_process.waitForLine(isState, kWaitMs, at + 1))
            return QJsonObject();
        const QStringList lines = m_process.lines();
        // Scans forward from the line after the event and parses the first report; mid(6) drops
        // the "state " prefix.
        for (int i = at + 1; i < lines.size(); ++i) {
            if (isState(lines.at(i)))
                return QJsonDocument::fromJson(lines.at(i).mid(6).toUtf8()).object();
        }
        return QJsonObject();
    }
    // The page once it shows what expected names (paths "key" or
    // "tiles/<uid>/key"), after the event line; the last report when it
    // never does.
    using Expected = QVector<QPair<QString, QJsonValue>>;
    // Starts from the report right after the event, then polls state() until every expected path
    // matches or kWaitMs runs out; an empty first report returns at once, still empty.
    QJsonObject settled(const QString &event, int from, const Expected &expected)
    {
        QJsonObject shown = stateAfter(event, from);
        // The deadline starts only after stateAfter returns, so settling can add up to kWaitMs on
        // top of the wait for the event and its first report, plus one last state() call.
        QDeadlineTimer deadline(kWaitMs);
        while (!shown.isEmpty() && !shows(shown, expected) && !deadline.hasExpired())
            shown = state();
        return shown;
    }
    // Each expected path is split on "/" and walked one key at a time, so "tiles/<uid>/mic" reads
    // shown["tiles"][uid]["mic"]; a missing key gives an undefined value, which equals no expected
    // number or string.
    static bool shows(const QJsonObject &shown, const Expected &expected)
    {
        for (const auto &item : expected) {
            const QStringList path = item.first.split(QLatin1Char('/'));
            QJsonValue value = shown;
            for (const QString &key : path)
                value = value.toObject().value(key);
            if (value != item.second)
                return false;
        }
        return true;
    }
    // The page now.
    QJsonObject state()
    {
        // The mark comes before the request, so the wait below accepts only a report printed after
        // it.
        const int from = mark();
        m_process.command(QStringLiteral("state"));
        if (!m_process.waitForLine([](const QString &line) { return line.startsWith(QLatin1String("state ")); },
                                   kWaitMs, from))
            return QJsonObject();
        // Takes the last state line in the whole output, which is at least as new as the one just
        // waited for; mid(6) strips "state ".
        return QJsonDocument::fromJson(m_process.linesStartingWith(QStringLiteral("state ")).last().mid(6).toUtf8())
            .object();
    }
    // The language text of key in the page's own language.
    QString text(const char *key)
    {
        // Asks the page for key's text and takes the reply after "text <key> "; the result is an
        // empty string when no reply comes in time.
        const int from = mark();
        const QString prefix = QStringLiteral("text %1 ").arg(QLatin1String(key));
        m_process.command(QStringLiteral("text ") + QLatin1String(key));
        if (!m_process.waitForLine([&](const QString &line) { return line.startsWith(prefix); }, kWaitMs, from))
            return QString();
        // The last reply with this prefix, so replies to earlier lookups of the same key are
        // passed over.
        return m_process.linesStartingWith(prefix).last().mid(prefix.size());
    }
    // Counts lines from index from on that start with prefix, each bool adding 0 or 1; the tests
    // use it to prove that log lines did or did not appear after a mark.
    int count(const QString &prefix, int from) const
    {
        int n = 0;
        const QStringList lines = m_process.lines();
        for (int i = from; i < lines.size(); ++i)
            n += lines.at(i).startsWith(prefix);
        return n;
    }
    void command(const QString &line) { m_process.command(line); }
    // Gives the process's own verdict on finishing; cleanupTestCase sends "quit" before calling
    // it.
    bool finish() { return m_process.finish(); }

private:
    ClassroomPeerProcess m_process;
};

// Compact JSON of a report or of wire data, used as the QVERIFY2 message so a failure shows
// exactly what was seen.
QByteArray dump(const QJsonObject &state)
{
    return QJsonDocument(state).toJson(QJsonDocument::Compact);
}

// One tile of a report by uid; a missing tiles object or uid gives an empty object, whose values
// then equal no expected number or string.
QJsonObject tileOf(const QJsonObject &state, const QString &uid)
{
    return state.value(QStringLiteral("tiles")).toObject().value(uid).toObject();
}

} // namespace

// Runs the teacher's page inside this process against two student pages in processes of their own;
// the test slots run in declaration order over one shared class, so each test starts from what the
// earlier ones left, with Bob joining only in the first and leaving in the last.
class TestClassControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void lateStudentIsToldThePageTheModeAndTheMasks();
    void muteAndUnmute();
    void drawingAndBothInOne();
    void highlight();
    void praiseCountsAfterTheServiceAnswers();
    void praisePostsWaitingAreBounded();
    void ordersNotFromTheTeacherOrOfAnotherClassAreIgnored_data();
    void ordersNotFromTheTeacherOrOfAnotherClassAreIgnored();
    void desktopSharingOnAndOff();
    void leaving();

private:
    // The room's class widget cast to the teacher's page; it is null when the room holds another
    // kind of widget, which initTestCase checks once.
    TeacherClassWidget *page() const { return qobject_cast<TeacherClassWidget *>(m_room->classWidget()); }
    // Finds a student's video tile by uid; the result is null until the teacher's page has a tile
    // for that uid.
    WidgetVideoItem *tile(const QString &uid) const { return page()->getVideoItemList()->findWidgetByUid(uid); }
    // A failed QVERIFY inside click returns from click alone; the calling test goes on, but it is
    // still marked failed.
    void click(const QString &uid, const char *button);
    // The data of the first message of type on topic (since the watcher's
    // start or last clear), of that payload type when one is given; empty
    // when none comes.
    QJsonObject wireData(int type, const QString &topic, int payloadType = -1);
    // Counts the service's recorded requests to kClickLike; a service reset clears them, which is
    // why the praise tests reset before they count.
    int clickLikePosts();
    // Publishes a hand-made envelope with any sender and class id, so a test can send orders that
    // do not come from the teacher's page.
    bool publish(const QString &topic, int type, const QString &sender, const QJsonObject &data);

    // The praise effect's seconds in a few milliseconds on the teacher's page.
    ScopedTimeScale m_fast{ 0.02 };
    CourseDialogsRecorder m_dialogs;
    LessonService m_service;
    MosquittoBroker m_broker;
    TopicWatcher m_wire;
    // A guarded pointer: if something else deletes the room, m_room reads null instead of
    // dangling.
    QPointer<WidgetClassRoom> m_room;
    StudentPage m_ann;
    StudentPage m_bob;
    // Gives each hand-made envelope the sequence 1000 plus this counter, so no two envelopes in
    // one run repeat a sequence.
    int m_sequence = 0;
};

void TestClassControl::initTestCase()
{
    // The service runs before the broker's port is written into its servers.ini, and both happen
    // before the teacher signs in and the SDKs start.
    QVERIFY(m_service.start());
    QVERIFY(m_broker.start());
    QVERIFY(m_broker.useInServersIni(m_service.serversIniPath()));
    // Started without a topic, so one watcher serves both the class topic and the students' own
    // topics; wireData checks the topic of each message.
    QVERIFY(m_wire.start(m_broker.port()));
    signInTeacher();
    // As the program starts them.
    AgoraIMSdk::instance()->init();
    VideoSDK::instance()->init();
    MqttImSdk::instance()->init(kTeacher);

    // The spies are made before startClass, so no join signal sent during it is missed; the room
    // counts as entered only when MQTT, signalling and video have all joined.
    QSignalSpy mqttIn(MqttImSdk::instance(), &MqttImSdk::signal_joinChannelSuccess);
    QSignalSpy signallingIn(AgoraIMChannelMgr::instance(), &AgoraIMChannelMgr::signal_onChannelJoined);
    QSignalSpy rtcIn(VideoSDK::instance(), &VideoSDK::signal_joinVideoChannelSuccess);
    m_room = new WidgetClassRoom;
    m_room->startClass(classInfo());
    QTRY_VERIFY_WITH_TIMEOUT(mqttIn.count() >= 1 && signallingIn.count() >= 1 && rtcIn.count() >= 1, kWaitMs);
    QVERIFY(page());

    // Ann is there from the start; Bob comes late (the first test).
    QVERIFY(m_ann.start(kAnn));
    // Ann's tile must exist and have its stateFlag set before any test clicks on it.
    QTRY_VERIFY_WITH_TIMEOUT(tile(kAnn) && tile(kAnn)->stateFlag(), kWaitMs);
}

void TestClassControl::cleanupTestCase()
{
    // Each page is told to quit before finish is awaited on it.
    m_ann.command(QStringLiteral("quit"));
    m_bob.command(QStringLiteral("quit"));
    QVERIFY(m_ann.finish());
    QVERIFY(m_bob.finish());
    // The room goes before releaseSingletons, while the managers it uses still exist.
    delete m_room;
    // As the program ends (see main()): the managers and their network
    // threads go while the toolkit's globals are still there; left to the
    // process's exit they would go after them.
    releaseSingletons();
}

void TestClassControl::init()
{
    // Only the wire is cleared before each test; the service is reset by the tests that count its
    // requests, and the pages keep their state from test to test.
    m_wire.clear();
}

void TestClassControl::click(const QString &uid, const char *button)
{
    WidgetVideoItem *item = tile(uid);
    QVERIFY(item);
    // Finds the button by object name among the tile's children: btnAudio, btnDraw, btnZoom or
    // btnPraise in these tests.
    auto *pushButton = item->findChild<QPushButton *>(QLatin1String(button));
    QVERIFY(pushButton);
    pushButton->click();
}

QJsonObject TestClassControl::wireData(int type, const QString &topic, int payloadType)
{
    QJsonObject found;
    // The result of waitFor is ignored; found stays empty when nothing matches within kWaitMs, and
    // callers test for that.
    m_wire.waitFor(
        [&](const TopicWatcher::Message &message) {
            const QJsonObject whole = envelope(message);
            const QJsonObject data = whole.value(QStringLiteral("data")).toObject();
            // A payloadType of -1 skips the check on the data's own type: wireData(402,
            // peerTopic(kBob), 1) waits for the pen message, while wireData(402, peerTopic(kBob))
            // takes the first 402 of any kind.
            if (message.topic != topic || whole.value(QStringLiteral("type")).toInt() != type
                || (payloadType >= 0 && data.value(QStringLiteral("type")).toInt() != payloadType))
                return false;
            found = data;
            return true;
        },
        kWaitMs);
    return found;
}

int TestClassControl::clickLikePosts()
{
    int posts = 0;
    for (const QJsonValue &request : m_service.requests())
        posts += request.toObject().value(QStringLiteral("path")).toString() == kClickLike;
    return posts;
}

bool TestClassControl::publish(const QString &topic, int type, const QString &sender, const QJsonObject &data)
{
    // Fills every envelope field with a fresh uuid and a rising sequence; only type, sender and
    // data vary from one test row to the next.
    const QJsonObject whole{ { "version", 2 }, { "sequence", 1000 + m_sequence++ }, { "type", type }, { "src", 0 },
                             { "sender", sender }, { "uuid", QUuid::createUuid().toString(QUuid::WithoutBraces) },
                             { "data", data } };
    // Goes out through the watcher's static helper to the same broker; the bool tells whether the
    // publish succeeded.
    return TopicWatcher::publish(m_broker.port(), topic, QString::fromUtf8(QJsonDocument(whole).toJson(QJsonDocument::Compact)));
}

void TestClassControl::lateStudentIsToldThePageTheModeAndTheMasks()
{
    // The teacher takes Bob's microphone and pen before he comes.
    click(kBob, "btnAudio");
    click(kBob, "btnDraw");
    // Only the pen order (data type 1) is awaited; the clear after it drops both orders, so the
    // checks below see only what Bob is told when he joins.
    QVERIFY(!wireData(402, peerTopic(kBob), 1).isEmpty());
    m_wire.clear();

    QVERIFY(m_bob.start(kBob));
    // Waits until Bob's tile is there with its stateFlag set; wireData then looks for the orders
    // he is sent on arrival.
    QTRY_VERIFY_WITH_TIMEOUT(tile(kBob) && tile(kBob)->stateFlag(), kWaitMs);
    // To Bob alone: the mode and both masks in one message, switched off.
    const QJsonObject mode = wireData(410, peerTopic(kBob));
    QVERIFY2(mode.value("type") == QJsonValue(0), dump(mode));
    QVERIFY2(mode.value("classid") == QJsonValue(kClass), dump(mode));
    const QJsonObject masks = wireData(402, peerTopic(kBob));
    // An exact compare: no extra keys, and type and enabled as JSON numbers, since a string "9"
    // would not equal 9.
    QCOMPARE(masks, (QJsonObject{ { "classid", kClass }, { "type", 9 }, { "uid", kBob }, { "enabled", 0 } }));
    // To the class: the page the teacher shows.
    QCOMPARE(wireData(301, classTopic()).value("toPage"), QJsonValue(1));

    // Searches from 0, since this run started Bob's output; enabled 0 on the wire shows as mic 1,
    // so the page's mic field reads the opposite way from enabled.
    const QJsonObject shown = m_bob.settled(QStringLiteral("got 402 ") + kTeacher, 0, { { "mic", 1 }, { "tiles/" + kBob + "/mic", 1 }, { "pen", 0 } });
    QVERIFY2(shown.value("mic") == QJsonValue(1), dump(shown));
    QVERIFY2(tileOf(shown, kBob).value("mic") == QJsonValue(1), dump(shown));
    QVERIFY2(shown.value("pen") == QJsonValue(0), dump(shown));
    // The 301 and 410 may come before or after the 402; searching from 0 makes their order
    // irrelevant.
    QVERIFY(m_bob.waitFor(QStringLiteral("got 301 ") + kTeacher, 0));
    QVERIFY(m_bob.waitFor(QStringLiteral("got 410 ") + kTeacher, 0));

    // Both given back.
    int from = m_bob.mark();
    click(kBob, "btnAudio");
    QCOMPARE(m_bob.settled(QStringLiteral("got 402 ") + kTeacher, from, { { "mic", 0 } }).value("mic"), QJsonValue(0));
    from = m_bob.mark();
    click(kBob, "btnDraw");
    const QJsonObject after = m_bob.settled(QStringLiteral("got 402 ") + kTeacher, from, { { "pen", 1 } });
    QVERIFY2(after.value("pen") == QJsonValue(1), dump(after));
    QVERIFY2(tileOf(after, kBob).value("mic") == QJsonValue(0), dump(after));
}

void TestClassControl::muteAndUnmute()
{
    // The first click mutes Ann (enabled 0, mic 1), the second unmutes her (enabled 1, mic 0), so
    // the test ends with Ann unmuted.
    for (const int enabled : { 0, 1 }) {
        m_wire.clear();
        const int from = m_ann.mark();
        click(kAnn, "btnAudio");
        // Numbers on the wire, to Ann's own topic.
        const QJsonObject data = wireData(402, peerTopic(kAnn));
        QCOMPARE(data, (QJsonObject{ { "classid", kClass }, { "type", 8 }, { "uid", kAnn }, { "enabled", enabled } }));
        QVERIFY(data.value("enabled").isDouble());
        QVERIFY(data.value("type").isDouble());
        // Ann's engine and her own tile's button follow; the pen stays.
        const QJsonObject shown = m_ann.settled(QStringLiteral("got 402 ") + kTeacher, from,
                                                { { "mic", 1 - enabled }, { "tiles/" + kAnn + "/mic", 1 - enabled } });
        QVERIFY2(shown.value("mic") == QJsonValue(1 - enabled), dump(shown));
        QVERIFY2(tileOf(shown, kAnn).value("mic") == QJsonValue(1 - enabled), dump(shown));
        QVERIFY2(shown.value("pen") == QJsonValue(1), dump(shown));
    }
}

void TestClassControl::drawingAndBothInOne()
{
    // type is the control sent, enable the flag sent, and mic and pen what Ann's page must show
    // afterwards.
    struct Step
    {
        int type;
        bool enable;
        int mic;
        int pen;
    };
    // The tile's pen button, then both bits in one message as the teacher
    // repeats them to a student who comes back.
    const Step steps[] = { { 1, false, 0, 0 }, { 1, true, 0, 1 }, { 9, false, 1, 0 }, { 9, true, 0, 1 } };
    // Traced: the first draw click takes the pen (pen 0), the second gives it back (pen 1); type 9
    // with false takes both (mic 1, pen 0), and type 9 with true gives both back (mic 0, pen 1).
    for (const Step &step : steps) {
        m_wire.clear();
        const int from = m_ann.mark();
        // Type 1 goes through the tile's toggling button; type 9 has no button here, so it is sent
        // through the page with the flag given.
        if (step.type == 1)
            click(kAnn, "btnDraw");
        else
            page()->sendFunctionalControl(kAnn, step.enable, ControlTyp(step.type));
        const QJsonObject data = wireData(402, peerTopic(kAnn));
        QCOMPARE(data, (QJsonObject{ { "classid", kClass }, { "type", step.type }, { "uid", kAnn },
                                     { "enabled", step.enable ? 1 : 0 } }));
        const QJsonObject shown = m_ann.settled(QStringLiteral("got 402 ") + kTeacher, from,
                                                { { "pen", step.pen }, { "mic", step.mic }, { "tiles/" + kAnn + "/mic", step.mic } });
        QVERIFY2(shown.value("pen") == QJsonValue(step.pen), dump(shown));
        QVERIFY2(shown.value("mic") == QJsonValue(step.mic), dump(shown));
        QVERIFY2(tileOf(shown, kAnn).value("mic") == QJsonValue(step.mic), dump(shown));
    }
}

void TestClassControl::highlight()
{
    int annFrom = m_ann.mark();
    int bobFrom = m_bob.mark();
    click(kAnn, "btnZoom");
    // Highlight goes to the class topic rather than Ann's own topic, with highlight 1 to switch it
    // on and 0 to switch it off.
    QCOMPARE(wireData(404, classTopic()), (QJsonObject{ { "classid", kClass }, { "uid", kAnn }, { "highlight", 1 } }));
    // Everybody sees Ann enlarged and listens to her: Bob is muted.
    QJsonObject ann = m_ann.settled(QStringLiteral("got 404 ") + kTeacher, annFrom, { { "big", kAnn }, { "mic", 0 } });
    // While Ann is highlighted, Bob reads mic 1 (muted) on his page and on his own tile, and Ann's
    // mic stays 0.
    QJsonObject bob = m_bob.settled(QStringLiteral("got 404 ") + kTeacher, bobFrom,
                                    { { "big", kAnn }, { "mic", 1 }, { "tiles/" + kBob + "/mic", 1 } });
    QVERIFY2(ann.value("big") == QJsonValue(kAnn), dump(ann));
    QVERIFY2(bob.value("big") == QJsonValue(kAnn), dump(bob));
    QVERIFY2(ann.value("mic") == QJsonValue(0), dump(ann));
    QVERIFY2(bob.value("mic") == QJsonValue(1), dump(bob));
    QVERIFY2(tileOf(bob, kBob).value("mic") == QJsonValue(1), dump(bob));

    m_wire.clear();
    annFrom = m_ann.mark();
    bobFrom = m_bob.mark();
    click(kAnn, "btnZoom");
    QCOMPARE(wireData(404, classTopic()), (QJsonObject{ { "classid", kClass }, { "uid", kAnn }, { "highlight", 0 } }));
    // With nobody highlighted, big is reported as an empty string.
    ann = m_ann.settled(QStringLiteral("got 404 ") + kTeacher, annFrom, { { "big", QString() } });
    bob = m_bob.settled(QStringLiteral("got 404 ") + kTeacher, bobFrom,
                        { { "big", QString() }, { "mic", 0 }, { "tiles/" + kBob + "/mic", 0 } });
    QVERIFY2(ann.value("big") == QJsonValue(QString()), dump(ann));
    QVERIFY2(bob.value("big") == QJsonValue(QString()), dump(bob));
    QVERIFY2(bob.value("mic") == QJsonValue(0), dump(bob));
    QVERIFY2(tileOf(bob, kBob).value("mic") == QJsonValue(0), dump(bob));
}

void TestClassControl::praiseCountsAfterTheServiceAnswers()
{
    // The reset clears faults and requests left by earlier tests, so clickLikePosts counts from
    // here.
    QVERIFY(m_service.reset());
    const QString before = tileOf(m_ann.state(), kAnn).value("praise").toString();
    // The praise text is "x" plus a count, so "x3" would give 3 and plus1 "x4"; the count must be
    // above 0 for the check to pass.
    const int count = before.mid(1).toInt();
    QVERIFY2(before.startsWith('x') && count > 0, qPrintable(before));
    const QString plus1 = QStringLiteral("x%1").arg(count + 1);
    const QString plus2 = QStringLiteral("x%1").arg(count + 2);

    // The answer to Ann's post waits until the reset below.
    QVERIFY(m_service.setFault(kClickLike, QStringLiteral("delay"), { { "delay_ms", 60000 } }));
    int annFrom = m_ann.mark();
    int bobFrom = m_bob.mark();
    click(kAnn, "btnPraise");
    const QJsonObject data = wireData(403, classTopic());
    QVERIFY2(data.value("classid") == QJsonValue(kClass), dump(data));
    QVERIFY2(data.value("type") == QJsonValue(1), dump(data));
    QVERIFY2(data.value("uid") == QJsonValue(kAnn), dump(data));
    QVERIFY2(data.value("name") == QJsonValue(QStringLiteral("Me")), dump(data));
    QVERIFY2(data.value("animation") == QJsonValue(QString()), dump(data));
    QVERIFY2(data.value("score") == QJsonValue(0), dump(data));
    // The teacher's own tile counts the praise at once, without a service answer.
    QCOMPARE(tile(kAnn)->praiseText(), plus1);
    // Bob counts it at once; Ann posts it and waits for the service.
    QCOMPARE(tileOf(m_bob.stateAfter(QStringLiteral("got 403 ") + kTeacher, bobFrom), kAnn).value("praise"),
             QJsonValue(plus1));
    // Ann's page still shows before, because her count moves only when the service answers.
    QCOMPARE(tileOf(m_ann.stateAfter(QStringLiteral("got 403 ") + kTeacher, annFrom), kAnn).value("praise"),
             QJsonValue(before));
    // Exactly one post arrives, although two pages received the 403.
    QTRY_COMPARE_WITH_TIMEOUT(clickLikePosts(), 1, kWaitMs);
    const QJsonObject post = m_service.lastRequest(kClickLike);
    QCOMPARE(post.value("form").toObject().value("class_id"), QJsonValue(kClass));
    QCOMPARE(post.value("form").toObject().value("tid"), QJsonValue(kTeacher));
    QCOMPARE(tileOf(m_ann.state(), kAnn).value("praise"), QJsonValue(before));
    annFrom = m_ann.mark();
    // Resetting ends the delay, so the held answer comes back and Ann's page logs the service's
    // new count, count + 1.
    QVERIFY(m_service.reset());
    QVERIFY(m_ann.waitFor(QStringLiteral("log slot_onSuccess_getPostEncourage likeNum: %1").arg(count + 1), annFrom));
    QCOMPARE(tileOf(m_ann.state(), kAnn).value("praise"), QJsonValue(plus1));

    // An error answer counts nothing on Ann's page.
    QVERIFY(m_service.setFault(kClickLike, QStringLiteral("status"), { { "status", 500 } }));
    annFrom = m_ann.mark();
    bobFrom = m_bob.mark();
    click(kAnn, "btnPraise");
    // Bob counts plus2 from the wire alone, while Ann stays at plus1 and logs no success.
    QCOMPARE(tileOf(m_bob.stateAfter(QStringLiteral("got 403 ") + kTeacher, bobFrom), kAnn).value("praise"),
             QJsonValue(plus2));
    QVERIFY(m_ann.waitFor(QStringLiteral("log signal_onFailure"), annFrom));
    QCOMPARE(tileOf(m_ann.state(), kAnn).value("praise"), QJsonValue(plus1));
    QCOMPARE(m_ann.count(QStringLiteral("log slot_onSuccess_getPostEncourage"), annFrom), 0);
    // The reset keeps the 500 fault from reaching the next test.
    QVERIFY(m_service.reset());
}

void TestClassControl::praisePostsWaitingAreBounded()
{
    QVERIFY(m_service.reset());
    const int count = tileOf(m_ann.state(), kAnn).value("praise").toString().mid(1).toInt();
    QVERIFY(m_service.setFault(kClickLike, QStringLiteral("delay"), { { "delay_ms", 60000 } }));
    const int annFrom = m_ann.mark();
    // Six clicks with every answer held: four posts wait, and the fifth and sixth are dropped,
    // each with its own log line.
    for (int i = 0; i < 6; ++i)
        click(kAnn, "btnPraise");
    // Four posts wait for the service; the two after them are dropped.
    QVERIFY(m_ann.waitFor(QStringLiteral("log too many praise posts pending (4), this one is dropped"), annFrom));
    QTRY_VERIFY_WITH_TIMEOUT(m_ann.count(QStringLiteral("log too many praise posts pending"), annFrom) == 2, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(clickLikePosts(), 4, kWaitMs);
    // Every click logs postEncourage, six in all, including the two that are dropped.
    QCOMPARE(m_ann.count(QStringLiteral("log postEncourage uid:"), annFrom), 6);
    // Checked again after the waits, to show that no fifth post came later.
    QCOMPARE(clickLikePosts(), 4);
    // Once answered, the four count.
    QVERIFY(m_service.reset());
    // Once answered, only the four waiting posts count: count + 4, not count + 6.
    QVERIFY(m_ann.waitFor(QStringLiteral("log slot_onSuccess_getPostEncourage likeNum: %1").arg(count + 4), annFrom));
    QCOMPARE(tileOf(m_ann.state(), kAnn).value("praise"), QJsonValue(QStringLiteral("x%1").arg(count + 4)));
}

// Each row is an order Ann's page must ignore: one with a classmate as sender, or one from the
// teacher that names another class id.
void TestClassControl::ordersNotFromTheTeacherOrOfAnotherClassAreIgnored_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("classId");
    QTest::newRow("402 from a classmate") << 402 << kBob << kClass;
    QTest::newRow("402 of another class") << 402 << kTeacher << QStringLiteral("10002");
    QTest::newRow("404 from a classmate") << 404 << kBob << kClass;
    QTest::newRow("404 of another class") << 404 << kTeacher << QStringLiteral("10002");
    QTest::newRow("401 from a classmate") << 401 << kBob << kClass;
    QTest::newRow("403 from a classmate") << 403 << kBob << kClass;
}

void TestClassControl::ordersNotFromTheTeacherOrOfAnotherClassAreIgnored()
{
    QFETCH(int, type);
    QFETCH(QString, sender);
    QFETCH(QString, classId);
    QVERIFY(m_service.reset());
    // A fresh report before publishing; the report after must equal it in every field.
    const QJsonObject before = m_ann.state();
    QVERIFY(!before.isEmpty());
    QJsonObject data{ { "classid", classId }, { "uid", kAnn } };
    QString topic = classTopic();
    // 401 gets a full desktop payload; 402 becomes a type 9 mask for Ann on her own topic, the
    // only row not sent to the class topic; 403 and 404 add their own fields.
    switch (type) {
    case 401:
        data = { { "type", 0 }, { "status", 1 }, { "classid", classId }, { "width", 1280 }, { "height", 720 } };
        break;
    case 402:
        data.insert(QStringLiteral("type"), 9);
        data.insert(QStringLiteral("enabled"), 0);
        topic = peerTopic(kAnn);
        break;
    case 403:
        data.insert(QStringLiteral("type"), 1);
        data.insert(QStringLiteral("name"), QStringLiteral("Me"));
        data.insert(QStringLiteral("animation"), QString());
        data.insert(QStringLiteral("score"), 0);
        break;
    case 404:
        data.insert(QStringLiteral("highlight"), 1);
        break;
    }
    const int from = m_ann.mark();
    QVERIFY(publish(topic, type, sender, data));
    // Waits until Ann's page logs "got <type> <sender>" for this message, then takes the next
    // report.
    const QJsonObject after = m_ann.stateAfter(QStringLiteral("got %1 %2").arg(type).arg(sender), from);
    QVERIFY(!after.isEmpty());
    QCOMPARE(after, before);
    // No praise post either: an ignored 403 must not reach the service.
    QCOMPARE(m_ann.count(QStringLiteral("log postEncourage"), from), 0);
}

void TestClassControl::desktopSharingOnAndOff()
{
    // The button the teacher's bar hands to the page.
    QPushButton *desktop = page()->findChild<QPushButton *>(QStringLiteral("btnTeachingDesktop"));
    QVERIFY(desktop);
    // The spy is made before the click, so the capture start it triggers is caught.
    QSignalSpy started(VideoSDK::instance(), &VideoSDK::signal_startScreenCapture);
    int annFrom = m_ann.mark();
    // Calls the slot the teacher's bar would call, passing the button; each call toggles sharing.
    page()->slot_desktop_btn_clicked(desktop);
    QVERIFY(page()->isDesktopButtonOn());
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, kWaitMs);
    // The first argument of the first signal is the capture size; the wire message must carry the
    // same width and height.
    const QSize size = started.first().first().toSize();
    QVERIFY(!size.isEmpty());
    QJsonObject data = wireData(401, classTopic());
    QVERIFY2(data == (QJsonObject{ { "type", 0 }, { "status", 1 }, { "classid", kClass }, { "width", size.width() },
                                   { "height", size.height() } }),
             dump(data));
    // The students see the teacher's screen large, the teacher's tile grey
    // with the notice.
    QJsonObject ann = m_ann.settled(QStringLiteral("got 401 ") + kTeacher, annFrom,
                                    { { "desktop", 1 }, { "tiles/" + kTeacher + "/alert", m_ann.text("Teachersharingdesktop") } });
    QVERIFY2(ann.value("desktop") == QJsonValue(1), dump(ann));
    QVERIFY2(tileOf(ann, kTeacher).value("alert") == QJsonValue(m_ann.text("Teachersharingdesktop")), dump(ann));

    m_wire.clear();
    annFrom = m_ann.mark();
    page()->slot_desktop_btn_clicked(desktop);
    // The second call turns sharing off, and the message then carries status 0 with a width and
    // height of 0.
    QVERIFY(!page()->isDesktopButtonOn());
    data = wireData(401, classTopic());
    QVERIFY2(data == (QJsonObject{ { "type", 0 }, { "status", 0 }, { "classid", kClass }, { "width", 0 }, { "height", 0 } }),
             dump(data));
    ann = m_ann.settled(QStringLiteral("got 401 ") + kTeacher, annFrom,
                        { { "desktop", 0 }, { "tiles/" + kTeacher + "/alert", QString() } });
    QVERIFY2(ann.value("desktop") == QJsonValue(0), dump(ann));
    QVERIFY2(tileOf(ann, kTeacher).value("alert") == QJsonValue(QString()), dump(ann));
}

void TestClassControl::leaving()
{
    // Ann's page and the teacher's show who left.
    const QString left = QStringLiteral("Classmate") + m_ann.text("alreadyleftclassroom");
    // The alert expected is Bob's name from the class information, "Classmate", followed by the
    // text of Ann's page.
    const int annFrom = m_ann.mark();
    const int bobLeft = m_bob.mark();
    // Bob's process prints "left" once its page has left; cleanupTestCase later sends it quit.
    m_bob.command(QStringLiteral("leave"));
    QVERIFY(m_bob.waitFor(QStringLiteral("left"), bobLeft));
    // Ann's page logs "offline <uid>" when Bob goes; his tile must then show the alert and in 0.
    const QJsonObject bob = tileOf(m_ann.settled(QStringLiteral("offline ") + kBob, annFrom,
                                                 { { "tiles/" + kBob + "/alert", left }, { "tiles/" + kBob + "/in", 0 } }),
                                   kBob);
    QVERIFY2(bob.value("alert") == QJsonValue(left), dump(bob));
    QVERIFY2(bob.value("in") == QJsonValue(0), dump(bob));
    // On the teacher's page, Bob's tile clears its stateFlag and shows the same notice in the
    // teacher's own text.
    QTRY_VERIFY_WITH_TIMEOUT(!tile(kBob)->stateFlag(), kWaitMs);
    // Taken from this process's Translatelanguage rather than from Ann's page, since each page
    // uses its own translation.
    const QString leftHere = QStringLiteral("Classmate")
                             + Translatelanguage::instance()->getText(QStringLiteral("alreadyleftclassroom"));
    QCOMPARE(tile(kBob)->alertText(), leftHere);
}

LESSONRY_TEST_MAIN(TestClassControl)
#include "tst_classcontrol_teacher.moc"
