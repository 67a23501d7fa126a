// The message layer on its own: what receiveMsg dispatches, drops, logs and
// records, and what a send puts on the transports and in the action log.
// No transport is connected here (the MQTT client has no library client).

#include "actionlogreader.h"
#include "messagecatcher.h"
#include "mgr/message/sendandreceivemsg.h"
#include "mgr/singleton.h"
#include "utility/actionlog.h"
#include "mgr/studentcurrentuser.h"
#include "testmain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>
#include <vector>

namespace {

// Drives the SendAndReceiveMsg singleton with envelopes written by hand and checks which signals
// fire and in what order, the Qt log lines, and the ActionLog records read back through
// ActionLogReader. Received text is dropped before parsing when too long, and logged when
// unparsable. It is dropped silently when the sender is the user set in initTestCase, and as a
// repeat when its uuid is still remembered. Sends go to signalling, data stream and MQTT, and with
// nothing connected each one reports a refusal. The uuid memory lasts as long as the layer, so
// envelopes use freshUuid unless a repeat is wanted.
const QString kOwnUid = QStringLiteral("20001");
const QString kTeacherUid = QStringLiteral("30001");

QString freshUuid()
{
    // A new uuid on each call, so no envelope is ever taken as a repeat of one sent by an earlier
    // test.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// An envelope written by hand, as another client or the back end would.
QString envelope(int type, const QString &sender, const QString &uuid, const QJsonObject &data = {},
                 const QJsonObject &extra = {})
{
    // Fixed header values. capabilityBeforeTypedSignal shows that version and src are ignored on
    // receipt, and capability 0 keeps the capability signal quiet by default.
    QJsonObject object{ { "version", 2 },      { "sequence", 5 }, { "type", type },
                        { "src", 0 },          { "sender", sender }, { "uuid", uuid },
                        { "video_local_play_capability", 0 }, { "data", data } };
    // Extra keys are inserted after the defaults, so they replace them, for example a capability
    // of 1 or a version of 1.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    // Compact, like the text the layer writes itself.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// One spy on every signal of the layer, to see which ones a text reached.
class AllSignals
{
public:
    // Starts at methodOffset, so only signals declared by the object's most derived class are
    // spied, not QObject's own.
    explicit AllSignals(QObject *object)
    {
        const QMetaObject *meta = object->metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal)
                m_spies.emplace_back(method.name(), std::make_unique<QSignalSpy>(object, method));
        }
    }

    // Names of the signals emitted, once per emission, in declaration order.
    QStringList emitted() const
    {
        QStringList names;
        for (const auto &entry : m_spies) {
            // Signals are grouped by declaration, not by time, so tests that care about order
            // across signals connect lambdas instead.
            for (int i = 0; i < entry.second->count(); ++i)
                names << QString::fromLatin1(entry.first);
        }
        return names;
    }

    // Arguments of the first emission of the named signal. A name that never fired, or is not a
    // signal, gives an empty list.
    QList<QVariant> arguments(const char *name) const
    {
        for (const auto &entry : m_spies) {
            if (entry.first == name && !entry.second->isEmpty())
                return entry.second->first();
        }
        return {};
    }

private:
    std::vector<std::pair<QByteArray, std::unique_ptr<QSignalSpy>>> m_spies;
};

} // namespace

class TestSendAndReceiveMsg : public QObject
{
    Q_OBJECT

private slots:
    // Sets the current user's id to kOwnUid. Envelopes from that sender are then treated as the
    // user's own.
    void initTestCase();
    void init();

    void dispatchByType_data();
    void dispatchByType();
    void payloadAndSenderReachReceiver();
    void repeatsDroppedAfterFirstCopy();
    void ownMessageDroppedWithoutTrace();
    void emptyUuidNeverARepeat();
    void unparsableHeaderGoesNowhere();
    void envelopeWithoutTypeOrCapability();
    void capabilityBeforeTypedSignal();
    void textThenWarning();
    void codesWithoutSignalAreRecorded();
    void refreshAppLogsKind();
    void transportSlotsAllReachReceive();
    void sendGoesOnEveryTransport();
    void peerSendLogsAddressee();
    void serverSendWithoutClient();
    void signallingSendResults();
    void peerFormWithoutAddresseeSendsNothing_data();
    void peerFormWithoutAddresseeSendsNothing();
    void rememberedUuidsAreBounded();
    void overlongUuidIsDropped();
    void hugeMessageIsCutInTheLogs();
    void oversizedMessageIsDroppedUnparsed();
    void envelopeIsReadOnce_data();
    void envelopeIsReadOnce();

private:
    // Holds one action-log file per test function and removes them with the fixture.
    QTemporaryDir m_dir;
    ActionLogReader m_actions;
};

void TestSendAndReceiveMsg::initTestCase()
{
    StudentLoginDataEntity user;
    user.id = kOwnUid;
    Singleton<StudentCurrentUser>::instance()->setUserInfo(user);
}

void TestSendAndReceiveMsg::init()
{
    // Runs before every test: ActionLog reopens on a file named after that test, and m_actions
    // reads the same file, so record counts cover that test alone.
    QVERIFY(ActionLog::instance()->init(m_actions.use(m_dir.filePath(QStringLiteral("%1.action.log").arg(QTest::currentTestFunction())))));
}

void TestSendAndReceiveMsg::dispatchByType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("expected");

    // Rows are named "code Name". Unknown codes show with an empty name after the number.
    const auto row = [](int type, QStringList names) {
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(type).arg(SendAndReceiveMsg::getMsgTypeName(type))))
            << type << names;
    };
    // Text and Picture fire signal_receiveMessageWarn as well, after their typed signal.
    row(1, { "signal_receiveTextMsg", "signal_receiveMessageWarn" });
    row(2, { "signal_receiveImageMsg", "signal_receiveMessageWarn" });
    row(103, { "signal_receiveEnterClass" });
    row(104, { "signal_receiveExitClass" });
    row(300, { "signal_receiveDrawMsg" });
    row(301, { "signal_receiveTurnToPageMsg" });
    row(303, { "signal_receiveErasureMsg" });
    row(304, { "signal_receiveWBTextMsg" });
    row(401, { "signal_receiveSharingDesktopMsg" });
    row(402, { "signal_receiveFunctionControl" });
    row(403, { "signal_receiveEncourageMsg" });
    row(404, { "signal_receiveHighlightPerson" });
    row(405, { "signal_receiveAwardControl" });
    row(410, { "signal_receiveClassModelControl" });
    row(501, { "signal_receiveVideoControl" });
    row(601, { "signal_receiveSendSysMsg" });
    row(602, { "signal_receiveRefreshApp" });
    row(603, { "signal_receiveRequestDeivceInfo" });
    row(604, { "signal_receiveResponseDeviceInfo" });
    row(605, { "signal_receiveSwitchDevice" });
    row(606, { "signal_receiveSetVideoProfileMsg" });
    row(610, { "signal_receiveHelpdeskTeacherMsg" });
    // Codes with no signal: known ones such as JoinChannel and UserJoin, and 0, 107 and 999, which
    // are outside the table.
    for (int silent : { 101, 102, 105, 106, 108, 109, 111, 112, 113, 201, 0, 107, 999 })
        row(silent, {});
}

void TestSendAndReceiveMsg::dispatchByType()
{
    QFETCH(int, type);
    QFETCH(QStringList, expected);
    AllSignals spies(SendAndReceiveMsg::instance());
    // A fresh uuid and the teacher as sender, so no row is dropped as a repeat or as the user's
    // own.
    SendAndReceiveMsg::instance()->receiveMsg(envelope(type, kTeacherUid, freshUuid(), { { "classid", "10001" } }));
    QCOMPARE(spies.emitted(), expected);
}

void TestSendAndReceiveMsg::payloadAndSenderReachReceiver()
{
    SendAndReceiveMsg *layer = SendAndReceiveMsg::instance();
    QSignalSpy spy(layer, &SendAndReceiveMsg::signal_receiveSetVideoProfileMsg);
    // video_profile arrives as the text "43" and must reach the receiver as the number 43.
    layer->receiveMsg(envelope(606, kTeacherUid, freshUuid(), { { "uid", kOwnUid }, { "video_profile", "43" } }));
    QCOMPARE(spy.count(), 1);
    const ImMsgInfo info = spy.first().at(0).value<ImMsgInfo>();
    const SetVideoProfileMsg profile = spy.first().at(1).value<SetVideoProfileMsg>();
    // Called directly rather than from a channel slot, so the info has no channel. Its uid is the
    // envelope's sender.
    QCOMPARE(info.channel, QString());
    QCOMPARE(info.uid, kTeacherUid);
    QCOMPARE(profile.uid, kOwnUid);
    QCOMPARE(profile.video_profile, 43);

    // A profile order without the profile reaches the receiver as "none".
    layer->receiveMsg(envelope(606, kTeacherUid, freshUuid(), { { "uid", kOwnUid } }));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(1).value<SetVideoProfileMsg>().video_profile, -1);
}

void TestSendAndReceiveMsg::repeatsDroppedAfterFirstCopy()
{
    MessageCatcher log;
    AllSignals spies(SendAndReceiveMsg::instance());
    const QString uuid = freshUuid();
    const QString text = envelope(300, kTeacherUid, uuid);
    // The same envelope from the three transports.
    SendAndReceiveMsg::instance()->slot_onMessageChannelReceive(QStringLiteral("10001"), kTeacherUid, text);
    SendAndReceiveMsg::instance()->slot_receiveDataStreamMsg(kTeacherUid, text);
    SendAndReceiveMsg::instance()->slot_receiveMqttMsg(text);
    QCOMPARE(spies.emitted(), QStringList({ "signal_receiveDrawMsg" }));
    // One warning per dropped copy, naming the uuid.
    QCOMPARE(log.count(QtWarningMsg, QStringLiteral("already received msg. uuid:") + uuid), 2);
    // Only the copy that passed writes an action record.
    QCOMPARE(m_actions.named(QStringLiteral("im_receive_WBDraw")).size(), 1);
}

void TestSendAndReceiveMsg::ownMessageDroppedWithoutTrace()
{
    MessageCatcher log;
    AllSignals spies(SendAndReceiveMsg::instance());
    const QString uuid = freshUuid();
    SendAndReceiveMsg::instance()->receiveMsg(envelope(300, kOwnUid, uuid));
    QVERIFY(spies.emitted().isEmpty());
    // The user's own envelope leaves one info line, and neither a signal nor a record.
    QCOMPARE(log.count(QtInfoMsg, QStringLiteral("The msg that received is from current user.")), 1);
    QVERIFY(m_actions.records().isEmpty());

    // Its uuid was not remembered: another sender's envelope with it counts.
    SendAndReceiveMsg::instance()->receiveMsg(envelope(300, kTeacherUid, uuid));
    QCOMPARE(spies.emitted(), QStringList({ "signal_receiveDrawMsg" }));
}

void TestSendAndReceiveMsg::emptyUuidNeverARepeat()
{
    AllSignals spies(SendAndReceiveMsg::instance());
    // An empty uuid is never remembered, so the identical second envelope still passes.
    SendAndReceiveMsg::instance()->receiveMsg(envelope(404, kTeacherUid, QString()));
    SendAndReceiveMsg::instance()->receiveMsg(envelope(404, kTeacherUid, QString()));
    QCOMPARE(spies.emitted(), QStringList({ "signal_receiveHighlightPerson", "signal_receiveHighlightPerson" }));
}

void TestSendAndReceiveMsg::unparsableHeaderGoesNowhere()
{
    MessageCatcher log;
    AllSignals spies(SendAndReceiveMsg::instance());
    const QString uuid = freshUuid();
    // The closing brace is missing, so the header cannot be read.
    const QString broken = QStringLiteral(R"({"type":300,"sender":"30001","uuid":"%1","video_local_play_capability":1)").arg(uuid);
    SendAndReceiveMsg::instance()->receiveMsg(broken);
    SendAndReceiveMsg::instance()->receiveMsg(QStringLiteral("not json at all"));
    QVERIFY(spies.emitted().isEmpty());
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("parse json error:")), 2);
    // No "receiveMsg msgType:" line: the text fails before dispatch is logged.
    QVERIFY(!log.has(QtInfoMsg, QStringLiteral("receiveMsg msgType:")));
    QVERIFY(m_actions.records().isEmpty());

    // Nothing of it was remembered either.
    SendAndReceiveMsg::instance()->receiveMsg(envelope(300, kTeacherUid, uuid));
    QCOMPARE(spies.emitted(), QStringList({ "signal_receiveDrawMsg" }));
}

void TestSendAndReceiveMsg::envelopeWithoutTypeOrCapability()
{
    AllSignals spies(SendAndReceiveMsg::instance());
    // Neither a type nor a capability key, so the type reads 0 and the capability signal stays
    // quiet.
    const QString text = QStringLiteral(R"({"sender":"30001","uuid":"%1","data":{}})").arg(freshUuid());
    SendAndReceiveMsg::instance()->receiveMsg(text);
    QVERIFY(spies.emitted().isEmpty());
    // Type 0 has an empty name, so its record is named just "im_receive_" and holds the whole
    // text.
    const auto records = m_actions.named(QStringLiteral("im_receive_"));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().info, text);
}

void TestSendAndReceiveMsg::capabilityBeforeTypedSignal()
{
    SendAndReceiveMsg *layer = SendAndReceiveMsg::instance();
    QStringList order;
    // Lambdas record the order of emissions across two signals, which AllSignals cannot show.
    const auto c1 = connect(layer, &SendAndReceiveMsg::signal_receiveVideoLocalCapability, this,
                            [&order](ImMsgInfo info) { order << QStringLiteral("capability:") + info.uid; });
    const auto c2 = connect(layer, &SendAndReceiveMsg::signal_receiveDrawMsg, this,
                            [&order](ImMsgInfo, DrawUnitData) { order << QStringLiteral("draw"); });
    // "version" and "src" play no part on receipt.
    layer->receiveMsg(envelope(300, kTeacherUid, freshUuid(), {},
                               { { "video_local_play_capability", 1 }, { "version", 1 }, { "src", -1 } }));
    // Capability given as text counts too; 2 does not.
    layer->receiveMsg(envelope(111, kTeacherUid, freshUuid(), {}, { { "video_local_play_capability", "1" } }));
    // A capability of 2 fires no capability signal, but the draw signal still fires.
    layer->receiveMsg(envelope(300, kTeacherUid, freshUuid(), {}, { { "video_local_play_capability", 2 } }));
    // The lambdas capture a local by reference and are bound to the test object, which outlives
    // this function, so they are disconnected before returning.
    disconnect(c1);
    disconnect(c2);
    QCOMPARE(order, QStringList({ "capability:30001", "draw", "capability:30001", "draw" }));
}

void TestSendAndReceiveMsg::textThenWarning()
{
    SendAndReceiveMsg *layer = SendAndReceiveMsg::instance();
    QStringList order;
    const auto c1 = connect(layer, &SendAndReceiveMsg::signal_receiveTextMsg, this,
                            [&order](ImMsgInfo, TextMessage text) { order << text.content; });
    const auto c2 = connect(layer, &SendAndReceiveMsg::signal_receiveMessageWarn, this,
                            [&order] { order << QStringLiteral("warn"); });
    layer->receiveMsg(envelope(1, kTeacherUid, freshUuid(), { { "content", "hello" } }));
    disconnect(c1);
    disconnect(c2);
    // The text reaches its receiver before the warning fires.
    QCOMPARE(order, QStringList({ "hello", "warn" }));
}

void TestSendAndReceiveMsg::codesWithoutSignalAreRecorded()
{
    MessageCatcher log;
    const QString leave = envelope(112, kTeacherUid, freshUuid(), { { "classid", "10001" } });
    const QString unknown = envelope(999, kTeacherUid, freshUuid());
    SendAndReceiveMsg::instance()->receiveMsg(leave);
    SendAndReceiveMsg::instance()->receiveMsg(unknown);
    // A code with no signal is still recorded under its name, with the envelope text as info.
    QCOMPARE(m_actions.named(QStringLiteral("im_receive_LeaveChannel")).size(), 1);
    QCOMPARE(m_actions.named(QStringLiteral("im_receive_LeaveChannel")).first().info, leave);
    // Code 999 has no name, so its record is named "im_receive_", with kind "im".
    QCOMPARE(m_actions.named(QStringLiteral("im_receive_")).size(), 1);
    QCOMPARE(m_actions.named(QStringLiteral("im_receive_")).first().kind, QStringLiteral("im"));
    // The info line joins the name and the text with a newline and " json:".
    QCOMPARE(log.count(QtInfoMsg, QStringLiteral("receiveMsg msgType:LeaveChannel\n json:") + leave), 1);

    // Both uuids are remembered.
    SendAndReceiveMsg::instance()->receiveMsg(leave);
    SendAndReceiveMsg::instance()->receiveMsg(unknown);
    // One repeat warning for each of the two envelopes.
    QCOMPARE(log.count(QtWarningMsg, QStringLiteral("already received msg.")), 2);
}

void TestSendAndReceiveMsg::refreshAppLogsKind()
{
    MessageCatcher log;
    QSignalSpy spy(SendAndReceiveMsg::instance(), &SendAndReceiveMsg::signal_receiveRefreshApp);
    // The type inside data is RefreshApp's kind 1, not the envelope type 602.
    SendAndReceiveMsg::instance()->receiveMsg(envelope(602, kTeacherUid, freshUuid(), { { "type", 1 }, { "uid", "1" } }));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(1).value<RefreshApp>().type, 1);
    // The log line gives both the envelope type and the kind read from data.
    QCOMPARE(log.count(QtInfoMsg, QStringLiteral("<AppRestart> msgtype:602 RefreshType:1")), 1);
}

void TestSendAndReceiveMsg::transportSlotsAllReachReceive()
{
    SendAndReceiveMsg *layer = SendAndReceiveMsg::instance();
    QSignalSpy spy(layer, &SendAndReceiveMsg::signal_receiveHighlightPerson);
    // Each of the four transport slots ends in the same receive path. Each copy has its own uuid,
    // so all four count.
    layer->slot_onMessageChannelReceive(QStringLiteral("10001"), kTeacherUid, envelope(404, kTeacherUid, freshUuid()));
    layer->slot_onMessagePeerReceive(kTeacherUid, envelope(404, kTeacherUid, freshUuid()));
    layer->slot_receiveDataStreamMsg(kTeacherUid, envelope(404, kTeacherUid, freshUuid()));
    layer->slot_receiveMqttMsg(envelope(404, kTeacherUid, freshUuid()));
    QCOMPARE(spy.count(), 4);
}

void TestSendAndReceiveMsg::sendGoesOnEveryTransport()
{
    MessageCatcher log;
    SendAndReceiveMsg *layer = SendAndReceiveMsg::instance();
    QSignalSpy refused(layer, &SendAndReceiveMsg::signal_onTransportSendError);
    TurnToPageData page{ QStringLiteral("10001"), QStringLiteral("m"), 0, 2 };
    // With no addressee, the message goes to the class over every transport.
    const QString first = layer->sendMsg(page, IM_WBPage, kOwnUid);
    const QString second = layer->sendMsg(page, IM_WBPage, kOwnUid);
    // Not in a signalling channel: no message id, the other copies still go.
    QCOMPARE(first, QString());
    QCOMPARE(second, QString());
    // One data-stream line and one MQTT line per send.
    QCOMPARE(log.count(QtInfoMsg, QStringLiteral("Send data stream msg.")), 2);
    QCOMPARE(log.count(QtInfoMsg, QStringLiteral("Send mqtt msg.")), 2);
    // Without a library client the MQTT copy is refused, never crashes.
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("<SendMqttMsg> MQTTAsync_sendMessage error.")), 2);

    // One record per send, with kind "im" and the envelope text as info.
    const auto records = m_actions.named(QStringLiteral("im_send_WBPage"));
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(0).kind, QStringLiteral("im"));
    const QJsonObject a = QJsonDocument::fromJson(records.at(0).info.toUtf8()).object();
    const QJsonObject b = QJsonDocument::fromJson(records.at(1).info.toUtf8()).object();
    QCOMPARE(a.value("data").toObject().value("toPage").toInt(), 2);
    // Consecutive sends carry consecutive sequence numbers.
    QCOMPARE(b.value("sequence").toInt(), a.value("sequence").toInt() + 1);
    // The message id is empty in this line, and a space follows the envelope text.
    QVERIFY(log.has(QtInfoMsg, QStringLiteral("send IM msg, msgId:, msg:") + records.at(0).info + QLatin1Char(' ')));

    // Nothing is connected: every transport reports its refusal the same
    // way, naming the envelope, and the data stream's is recorded too.
    QStringList transports;
    // Each refusal carries the transport name, the envelope uuid and a nonzero code.
    for (const QList<QVariant> &arguments : refused) {
        transports << arguments.at(0).toString();
        QVERIFY(arguments.at(2).toInt() != 0);
    }
    // For each send the order is signalling, then data stream, then MQTT.
    QCOMPARE(transports, QStringList({ "signalling", "datastream", "mqtt", "signalling", "datastream", "mqtt" }));
    // The first refusal names the first envelope, and the sixth names the second.
    QCOMPARE(refused.at(0).at(1).toString(), a.value("uuid").toString());
    QCOMPARE(refused.at(5).at(1).toString(), b.value("uuid").toString());
    QCOMPARE(m_actions.named(QStringLiteral("rtc_message_send_failure")).size(), 2);
    // One critical line per refusal: three transports times two sends.
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("send msg failed, transport:")), 6);
}

void TestSendAndReceiveMsg::peerSendLogsAddressee()
{
    MessageCatcher log;
    FunctionControl control{ QStringLiteral("10001"), 1, QStringLiteral("20002"), 0 };
    // The fourth argument names the addressee, which turns this into a peer send.
    SendAndReceiveMsg::instance()->sendMsg(control, IM_FunctionControl, kTeacherUid, QStringLiteral("20002"));
    const auto records = m_actions.named(QStringLiteral("im_send_FunctionControl"));
    QCOMPARE(records.size(), 1);
    // The message id is the signalling library's own.
    const QString line = QStringLiteral("send IM Peer msg, dstUid:20002, msgId:");
    const QString message = QStringLiteral(", msg:") + records.first().info;
    bool logged = false;
    for (const QString &text : log.lines())
        logged = logged || (text.contains(line) && text.contains(message));
    QVERIFY(logged);
}

void TestSendAndReceiveMsg::serverSendWithoutClient()
{
    MessageCatcher log;
    HelpdeskTeacherEntiry report;
    report.classid = QStringLiteral("10001");
    // Without a library client the MQTT send returns -1. The text is still logged and recorded.
    QCOMPARE(SendAndReceiveMsg::instance()->sendToMqttServer(report, IM_Helpdesk, kOwnUid), -1);
    QVERIFY(log.has(QtInfoMsg, QStringLiteral("send topic:tp/velmo/signal/server msg:")));
    QVERIFY(log.has(QtInfoMsg, QStringLiteral("have sent mqtt msg. content:")));
    QCOMPARE(m_actions.named(QStringLiteral("im_send_Helpdesk")).size(), 1);
}

void TestSendAndReceiveMsg::signallingSendResults()
{
    MessageCatcher log;
    SendAndReceiveMsg *layer = SendAndReceiveMsg::instance();
    QSignalSpy failed(layer, &SendAndReceiveMsg::signal_onMessageSendError);
    // The id and code are passed on unchanged to signal_onMessageSendError.
    layer->slot_onMessageSendError(QStringLiteral("{m1}"), 7);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).toString(), QStringLiteral("{m1}"));
    QCOMPARE(failed.first().at(1).toInt(), 7);
    // Not pending: the description holds empty texts.
    QVERIFY(log.has(QtCriticalMsg, QStringLiteral("send msg failed,msg:id:, peerId:, content:, timestamp:0")));
    // The failure is recorded once, with kind "error" and the code and id in its info.
    const auto failure = m_actions.named(QStringLiteral("sig_message_send_failure"));
    QCOMPARE(failure.size(), 1);
    QCOMPARE(failure.first().kind, QStringLiteral("error"));
    QCOMPARE(failure.first().info, QStringLiteral("{code:7, msgId:{m1}}"));

    // A success is recorded with kind "normal" and just the message id.
    layer->slot_onMessageSendSuccess(QStringLiteral("{m2}"));
    const auto success = m_actions.named(QStringLiteral("sig_message_send_success"));
    QCOMPARE(success.size(), 1);
    QCOMPARE(success.first().kind, QStringLiteral("normal"));
    QCOMPARE(success.first().info, QStringLiteral("{msgId:{m2}}"));

    // An MQTT failure is only logged, with its token, code and message.
    layer->slot_mqtt_sendMsgFailure(12, -3, QStringLiteral("gone"));
    QVERIFY(log.has(QtCriticalMsg, QStringLiteral("send msg error, token:12 errCode:-3, errMsg:gone")));
}

void TestSendAndReceiveMsg::peerFormWithoutAddresseeSendsNothing_data()
{
    QTest::addColumn<QString>("peer");
    // A null and an empty string both count as no addressee.
    QTest::newRow("null") << QString();
    QTest::newRow("empty") << QString(QLatin1String(""));
}

// The peer form without an addressee would reach the whole class (the
// channel form is the null peer inside): refused before any transport.
void TestSendAndReceiveMsg::peerFormWithoutAddresseeSendsNothing()
{
    QFETCH(QString, peer);
    MessageCatcher log;
    FunctionControl control{ QStringLiteral("10001"), 1, QStringLiteral("20002"), 0 };
    // The refusal returns an empty id.
    QCOMPARE(SendAndReceiveMsg::instance()->sendMsg(control, IM_FunctionControl, kTeacherUid, peer), QString());
    QVERIFY(log.has(QtCriticalMsg, QStringLiteral("send IM Peer msg refused: no addressee, type:FunctionControl")));
    QVERIFY(!log.has(QtInfoMsg, QStringLiteral("Send data stream msg.")));
    QVERIFY(!log.has(QtInfoMsg, QStringLiteral("Send mqtt msg.")));
    QVERIFY(!log.has(QtInfoMsg, QStringLiteral("send IM")));
    // Instead of the usual send record, a single im_send_refused record is written.
    QCOMPARE(m_actions.named(QStringLiteral("im_send_FunctionControl")).size(), 0);
    QCOMPARE(m_actions.named(QStringLiteral("im_send_refused")).size(), 1);
}

// The uuids kept to drop later copies are bounded: the oldest goes first.
void TestSendAndReceiveMsg::rememberedUuidsAreBounded()
{
    SendAndReceiveMsg *layer = SendAndReceiveMsg::instance();
    // 20000 log lines and records are not the point here.
    ActionLog::instance()->close();
    // A do-nothing handler discards the many log lines of the loop. The saved handler is put back
    // before the final check.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QSignalSpy spy(layer, &SendAndReceiveMsg::signal_receiveHighlightPerson);
    const QString first = freshUuid();
    const QString second = freshUuid();
    layer->receiveMsg(envelope(404, kTeacherUid, first));
    layer->receiveMsg(envelope(404, kTeacherUid, second));
    // Starts at 2 because first and second already hold two places, so after the loop exactly
    // kRememberedUuids uuids are remembered, all of them delivered.
    for (int i = 2; i < SendAndReceiveMsg::kRememberedUuids; ++i)
        layer->receiveMsg(envelope(404, kTeacherUid, freshUuid()));
    QCOMPARE(spy.count(), SendAndReceiveMsg::kRememberedUuids);
    // All remembered so far; one more makes the first forgotten.
    layer->receiveMsg(envelope(404, kTeacherUid, first));
    QCOMPARE(spy.count(), SendAndReceiveMsg::kRememberedUuids);
    // A new uuid makes one more than the bound, so the oldest, first, is forgotten.
    layer->receiveMsg(envelope(404, kTeacherUid, freshUuid()));
    QCOMPARE(spy.count(), SendAndReceiveMsg::kRememberedUuids + 1);
    layer->receiveMsg(envelope(404, kTeacherUid, second));
    QCOMPARE(spy.count(), SendAndReceiveMsg::kRememberedUuids + 1); // still known
    // first is no longer known, so it passes again.
    layer->receiveMsg(envelope(404, kTeacherUid, first));
    qInstallMessageHandler(previous);
    QCOMPARE(spy.count(), SendAndReceiveMsg::kRememberedUuids + 2); // forgotten
}

void TestSendAndReceiveMsg::overlongUuidIsDropped()
{
    MessageCatcher log;
    AllSignals spies(SendAndReceiveMsg::instance());
    // A uuid of 100000 characters drops the message before dispatch.
    SendAndReceiveMsg::instance()->receiveMsg(envelope(404, kTeacherUid, QString(100000, QLatin1Char('u'))));
    QVERIFY(spies.emitted().isEmpty());
    // The log line gives the uuid's length, not the uuid itself.
    QVERIFY(log.has(QtCriticalMsg, QStringLiteral("drop msg: its uuid has 100000 characters")));
    QVERIFY(m_actions.records().isEmpty());
}

// A large message from another participant (and a large text that is no
// envelope) adds a bounded record to each log, cut with a marker.
void TestSendAndReceiveMsg::hugeMessageIsCutInTheLogs()
{
    MessageCatcher log;
    // As large as a message may be.
    const QString content(SendAndReceiveMsg::kMaxMessageChars - 1000, QLatin1Char('x'));
    const QString text = envelope(1, kTeacherUid, freshUuid(), { { "content", content } });
    QVERIFY(text.size() <= SendAndReceiveMsg::kMaxMessageChars);
    QSignalSpy spy(SendAndReceiveMsg::instance(), &SendAndReceiveMsg::signal_receiveTextMsg);
    SendAndReceiveMsg::instance()->receiveMsg(text);
    QCOMPARE(spy.count(), 1);
    // Only the logs are cut, not the payload.
    QCOMPARE(spy.first().at(1).value<TextMessage>().content, content); // the receiver gets it whole

    const auto records = m_actions.named(QStringLiteral("im_receive_Text"));
    QCOMPARE(records.size(), 1);
    // The record stays under 20000 characters, begins with the text's first 1000 characters, and
    // ends with a marker giving the full length.
    QVERIFY(records.first().info.size() < 20000);
    QVERIFY(records.first().info.startsWith(text.left(1000)));
    QVERIFY(records.first().info.endsWith(QStringLiteral("...[cut: %1 chars in all]").arg(text.size())));
    for (const QString &line : log.lines())
        QVERIFY(line.size() < 20000);

    // The parse-error path: an unreadable text is cut in its log line.
    SendAndReceiveMsg::instance()->receiveMsg(QStringLiteral("{") + content);
    QVERIFY(log.has(QtCriticalMsg, QStringLiteral("parse json error:")));
    for (const QString &line : log.lines())
        QVERIFY(line.size() < 20000);
}

// A text longer than a message may be is not even parsed: nothing is
// emitted, one short log line says why, and no action record is written.
void TestSendAndReceiveMsg::oversizedMessageIsDroppedUnparsed()
{
    MessageCatcher log;
    AllSignals spies(SendAndReceiveMsg::instance());
    // The content alone is kMaxMessageChars long, so the envelope around it is over the limit.
    const QString content(SendAndReceiveMsg::kMaxMessageChars, QLatin1Char('x'));
    const QString text = envelope(1, kTeacherUid, freshUuid(), { { "content", content } });
    SendAndReceiveMsg::instance()->receiveMsg(text);
    QVERIFY(spies.emitted().isEmpty());
    // The drop line gives the text's length.
    QVERIFY(log.has(QtCriticalMsg, QStringLiteral("drop msg: it has %1 characters").arg(text.size())));
    // No parse error: the length is checked before any parsing.
    QVERIFY(!log.has(QtCriticalMsg, QStringLiteral("parse json error:")));
    QVERIFY(m_actions.records().isEmpty());
    // Ten megabytes of a stroke, as a hostile participant sent them.
    SendAndReceiveMsg::instance()->receiveMsg(QString(10 * 1024 * 1024, QLatin1Char('{')));
    QVERIFY(spies.emitted().isEmpty());
    QVERIFY(!log.has(QtCriticalMsg, QStringLiteral("parse json error:")));
}

// A copy is read once where it arrives; what the reading says decides
// whether it goes on, and the layer takes the payload from the envelope as
// read, not from its text.
void TestSendAndReceiveMsg::envelopeIsReadOnce_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("reading");
    const QString teachers = envelope(1, kTeacherUid, freshUuid(), { { "content", "hello" } });
    // One row for each possible reading: another sender's envelope, the user's own, text that is
    // not JSON, and text over the limit.
    QTest::newRow("another's") << teachers << int(ReceivedEnvelope::Read);
    QTest::newRow("own") << envelope(1, kOwnUid, freshUuid()) << int(ReceivedEnvelope::Own);
    QTest::newRow("no JSON") << QStringLiteral("plain text") << int(ReceivedEnvelope::Unreadable);
    QTest::newRow("too long") << QString(SendAndReceiveMsg::kMaxMessageChars + 1, QLatin1Char('{'))
                              << int(ReceivedEnvelope::TooLong);
}

void TestSendAndReceiveMsg::envelopeIsReadOnce()
{
    QFETCH(QString, text);
    QFETCH(int, reading);
    MessageCatcher log;
    ReceivedEnvelope read;
    // read() gives the category, and only the Unreadable row logs a parse error.
    QCOMPARE(int(ReceivedEnvelope::read(text, read)), reading);
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("parse json error:")), reading == ReceivedEnvelope::Unreadable);
    // What a transport's own thread does tells the same apart, but the
    // user's own: that is read, and told by isOwn() on the GUI thread.
    ReceivedEnvelope parsed;
    QCOMPARE(int(ReceivedEnvelope::parse(text, parsed)), reading == ReceivedEnvelope::Own ? int(ReceivedEnvelope::Read) : reading);
    // isOwn() is true only for the user's own envelope, whichever function produced the reading.
    QCOMPARE(parsed.isOwn(), reading == ReceivedEnvelope::Own);
    if (reading != ReceivedEnvelope::Read) {
        // Any reading other than Read leaves the envelope text empty.
        QVERIFY(read.text().isEmpty());
        return;
    }
    QCOMPARE(read.text(), text);
    QCOMPARE(read.header().sender, kTeacherUid);
    QSignalSpy texts(SendAndReceiveMsg::instance(), &SendAndReceiveMsg::signal_receiveTextMsg);
    // Dispatches from the header and payload already read, without the text going through
    // receiveMsg.
    SendAndReceiveMsg::instance()->receiveEnvelope(read);
    QCOMPARE(texts.count(), 1);
    QCOMPARE(texts.first().at(0).value<ImMsgInfo>().uid, kTeacherUid);
    QCOMPARE(texts.first().at(1).value<TextMessage>().content, QStringLiteral("hello"));
    // Read and handed on once: a later copy of it is a repeat.
    SendAndReceiveMsg::instance()->receiveEnvelope(read);
    QCOMPARE(texts.count(), 1);
    // No parse error was logged: neither receiveEnvelope call parsed text that failed.
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("parse json error:")), 0);
}

LESSONRY_TEST_GUILESS_MAIN(TestSendAndReceiveMsg)
#include "tst_sendandreceivemsg.moc"
