// The MQTT client against a real mosquitto broker: connect and will, the
// class topics and presence, publishing and receiving, the login state
// rules, broker loss, and a library client that does not exist.

#include "actionlogreader.h"
#include "messagecatcher.h"
#include "mosquittobroker.h"
#include "mqttconnectprobe.h"
#include "testmain.h"
#include "testutil.h"
#include "topicwatcher.h"

#include "biz/im/mqtt/mqttimsdk.h"
#include "mgr/message/sendandreceivemsg.h"
#include "mgr/singleton.h"
#include "platform/tcpnodelay.h"
#include "utility/actionlog.h"
#include "mgr/studentcurrentuser.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

const QString kOwnUid = QStringLiteral("20001");
const QString kPeerUid = QStringLiteral("30001");
// How long an answer may take on a loaded machine; waits end as soon as it
// comes, so only a failing run waits this long.
const int kPatienceMs = 30000;

QJsonObject parse(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QString channelTopic(const QString &classId)
{
    return QStringLiteral("tp/velmo/signal/channel/%1/message").arg(classId);
}

QString peerTopic(const QString &uid, const QString &classId)
{
    return QStringLiteral("tp/velmo/signal/p2p/%1/channel/%2").arg(uid, classId);
}

// An envelope from another participant.
QString otherEnvelope(int type, const QString &sender, const QString &classId)
{
    ChannelPresenceData presence;
    presence.classid = classId;
    return SendAndReceiveMsg::instance()->buildMsgText(presence, IMMsgType(type), sender);
}

std::function<bool(const TopicWatcher::Message &)> envelopeOn(const QString &topic, int type, const QString &sender)
{
    return [=](const TopicWatcher::Message &m) {
        const QJsonObject e = parse(m.payload);
        return m.topic == topic && e.value("type").toInt() == type && e.value("sender").toString() == sender;
    };
}

// Keeps the GUI thread from its events until count messages on topic have
// come in on the library's thread (each is logged there before it is read).
bool heldUntilAllCameIn(const MessageCatcher &log, const QString &topic, int count)
{
    const QString received = QStringLiteral("receive mqtt msg, from topic:") + topic;
    QDeadlineTimer patience(kPatienceMs);
    while (log.count(QtInfoMsg, received) < count && !patience.hasExpired())
        QThread::yieldCurrentThread();
    return log.count(QtInfoMsg, received) == count;
}

QList<int> tokens(const QSignalSpy &spy)
{
    QList<int> result;
    for (const QList<QVariant> &arguments : spy)
        result << arguments.at(0).toInt();
    return result;
}

} // namespace

class TestMqttImSdk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noClientNeverReachesLibrary_data();
    void noClientNeverReachesLibrary();
    void connectPacket_data();
    void connectPacket();
    void refusedLogoutDoesNotHoldLogin();
    void loginJoinAnnouncesPresence();
    void ownChannelMessageComesBackToNoSignal();
    void messagesFromOthersArriveUnchanged();
    void presenceOfOthers();
    void peerAndServerTopics();
    void leaveChannelStopsDelivery();
    void loginDuringLogoutWaitsForIt();
    void secondLoginMakesNoSecondConnect();
    void noWillOnLogout();
    void brokerDownThenBack();
    void reinitHandlesEachEventOnce();
    void oldClientsCallbacksNeverReachTheNewOne();
    void pendingTopicRequestsGoWithTheirClient();
    void senderThatIsNoTopicLevelIsDropped_data();
    void senderThatIsNoTopicLevelIsDropped();
    void namesThatAreNoTopicLevelAreRefused();
    void oversizedMessageIsDroppedUnparsed();
    void floodIsReadOffTheGuiThreadAndHandedOverInTurns();
    void ordersOvertakeChatAndPresence();
    void joinAnswersNeverHoldOwnMessages();
    void refusedSendIsReported();
    void tcpNoDelayAfterEveryConnect();
    void logoutNeverSendsTheWill_data();
    void logoutNeverSendsTheWill();

private:
    MqttImSdk *sdk() { return MqttImSdk::instance(); }
    bool loginAndJoin(const QString &classId, const QString &password = QStringLiteral("session"));

    MosquittoBroker m_broker;
    QTemporaryDir m_dir;
    ActionLogReader m_actions;
    TopicWatcher m_watcher;
    QString m_classId;
};

void TestMqttImSdk::initTestCase()
{
    QVERIFY(m_broker.startWithServersIni(m_dir.filePath(QStringLiteral("servers.ini"))));
    StudentLoginDataEntity user;
    user.id = kOwnUid;
    Singleton<StudentCurrentUser>::instance()->setUserInfo(user);
}

void TestMqttImSdk::init()
{
    // A class of its own for every test, so nothing of an earlier test
    // reaches this one's topics.
    m_classId = QStringLiteral("c-%1").arg(QString::fromLatin1(QTest::currentTestFunction()));
    QVERIFY(m_broker.isRunning() || m_broker.start());
    QVERIFY(ActionLog::instance()->init(m_actions.use(m_dir.filePath(m_classId + QStringLiteral(".action.log")))));
    sdk()->destory();
    sdk()->init(kOwnUid);
    QVERIFY(m_watcher.start(m_broker.port()));
}

void TestMqttImSdk::cleanup()
{
    m_watcher.stop();
}

bool TestMqttImSdk::loginAndJoin(const QString &classId, const QString &password)
{
    QSignalSpy loggedIn(sdk(), &MqttImSdk::signal_loginSuccess);
    QSignalSpy joined(sdk(), &MqttImSdk::signal_joinChannelSuccess);
    sdk()->login(classId, kOwnUid, password);
    if (!loggedIn.wait(kPatienceMs) || loggedIn.first().at(0).toString() != kOwnUid)
        return false;
    sdk()->joinChannel(classId, kOwnUid);
    for (int i = 0; i < kPatienceMs / 100 && joined.count() < 2; ++i)
        joined.wait(100);
    return joined.count() == 2 && sdk()->isInChannel();
}

void TestMqttImSdk::noClientNeverReachesLibrary_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("before init") << "before init";
    QTest::newRow("after destroy") << "after destroy";
}

void TestMqttImSdk::noClientNeverReachesLibrary()
{
    QFETCH(QString, when);
    MessageCatcher log;
    MqttImSdk client;
    if (when == QLatin1String("after destroy")) {
        client.init(kOwnUid);
        QVERIFY(client.hasClient());
        client.destory();
        client.destory(); // a second one only logs
        QCOMPARE(log.count(QtInfoMsg, QStringLiteral("destory mqtt client!")), 2);
    }
    QVERIFY(!client.hasClient());
    QCOMPARE(client.sendChannelMsg(QStringLiteral("x")), -1);
    QCOMPARE(client.sendMsgToServer(QStringLiteral("x")), -1);
    QVERIFY(!client.isConnected());

    // A login that cannot start reports its failure from the event loop,
    // and leaves nothing outstanding: the next login tries again.
    QSignalSpy failed(&client, &MqttImSdk::signal_loginFailure);
    client.login(m_classId, kOwnUid, QStringLiteral("s"));
    QCOMPARE(failed.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, kPatienceMs);
    QCOMPARE(failed.first().at(0).toInt(), -1);
    client.login(m_classId, kOwnUid, QStringLiteral("s"));
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 2, kPatienceMs);
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("MQTTAsync_connect error, uid:20001")), 2);

    // A refused logout leaves no logout outstanding, so a login goes on.
    client.logout();
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("MQTTAsync_disconnect, errCode:-1")), 1);
    QVERIFY(log.has(QtInfoMsg, QStringLiteral("connectMqtt: end logout, isDoingLogout:0")));
    client.login(m_classId, kOwnUid, QStringLiteral("s"));
    QVERIFY(log.has(QtInfoMsg, QStringLiteral("isLoginInFuture:0, isLoginInFuture:0")));
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 3, kPatienceMs);

    client.joinChannel(m_classId, kOwnUid);
    client.leaveChannel();
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("MQTTAsync_subscribe error, errCode:-1")), 4);
    QVERIFY(!client.isInChannel());
}

void TestMqttImSdk::connectPacket_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("session id") << "php-session-1";
    QTest::newRow("empty password") << "";
}

void TestMqttImSdk::connectPacket()
{
    QFETCH(QString, password);
    MqttConnectProbe probe;
    QVERIFY(probe.listen());
    MqttImSdk client;
    QVERIFY(probe.initClient(client, kOwnUid));
    QSignalSpy failed(&client, &MqttImSdk::signal_loginFailure);
    client.login(m_classId, kOwnUid, password);

    MqttConnectProbe::ConnectPacket packet;
    QVERIFY(probe.readConnect(packet));
    QCOMPARE(packet.protocolLevel, 4);
    QVERIFY(packet.cleanSession);
    QCOMPARE(packet.keepAlive, 60);
    QCOMPARE(packet.clientId, QStringLiteral("client_student_20001"));
    QVERIFY(packet.hasUserName);
    QCOMPARE(packet.userName, QStringLiteral("username_student_20001"));
    QVERIFY(packet.hasPassword); // present even when empty
    QCOMPARE(packet.password, password.toUtf8());
    QVERIFY(packet.hasWill);
    QCOMPARE(packet.willQos, 0);
    QVERIFY(!packet.willRetain);
    QCOMPARE(packet.willTopic, channelTopic(m_classId));
    const QJsonObject will = parse(packet.willMessage);
    QCOMPARE(will.value("type").toInt(), 112);
    QCOMPARE(will.value("sender").toString(), kOwnUid);
    QCOMPARE(will.value("data").toObject().value("classid").toString(), m_classId);

    probe.answer(5); // not authorised
    QVERIFY(failed.wait(kPatienceMs));
    QCOMPARE(failed.first().at(0).toInt(), 5);
    QCOMPARE(m_actions.named(QStringLiteral("mqtt_login_failure")).size(), 1);
}

// A disconnect that the library refuses (not connected) leaves no logout
// outstanding: the next login connects at once.
void TestMqttImSdk::refusedLogoutDoesNotHoldLogin()
{
    MessageCatcher log;
    sdk()->logout();
    QVERIFY(log.has(QtCriticalMsg, QStringLiteral("MQTTAsync_disconnect, errCode:")));
    QVERIFY(log.has(QtInfoMsg, QStringLiteral("connectMqtt: end logout, isDoingLogout:0")));
    QSignalSpy loggedIn(sdk(), &MqttImSdk::signal_loginSuccess);
    sdk()->login(m_classId, kOwnUid, QStringLiteral("s"));
    QVERIFY(loggedIn.wait(kPatienceMs));
}

void TestMqttImSdk::loginJoinAnnouncesPresence()
{
    MessageCatcher log;
    QVERIFY(loginAndJoin(m_classId));
    QVERIFY(sdk()->isConnected());
    QVERIFY(m_watcher.waitFor(envelopeOn(channelTopic(m_classId), 111, kOwnUid)));
    // One JoinChannel for the two subscriptions: both were answered, and a
    // marker published behind them on the same connection comes after any
    // JoinChannel they made.
    QVERIFY(sdk()->sendChannelMsg(QStringLiteral("marker")) > 0);
    QVERIFY(m_watcher.waitFor([](const TopicWatcher::Message &m) { return m.payload == QLatin1String("marker"); }));
    int joins = 0;
    for (const auto &m : m_watcher.on(channelTopic(m_classId)))
        joins += parse(m.payload).value("type").toInt() == 111;
    QCOMPARE(joins, 1);
    const QJsonObject join = parse(m_watcher.on(channelTopic(m_classId)).first().payload);
    QCOMPARE(join.value("data").toObject().value("classid").toString(), m_classId);

    QCOMPARE(m_actions.named(QStringLiteral("mqtt_login_start")).size(), 1);
    QCOMPARE(m_actions.named(QStringLiteral("mqtt_login_success")).first().info,
             QStringLiteral("{uid:20001,isDoingLogout:0,isLoginInFuture:0,isDoingLogin:0}"));
    QCOMPARE(m_actions.named(QStringLiteral("mqtt_joinchannel_start")).first().info, QStringLiteral("{channelid:%1}").arg(m_classId));
    QCOMPARE(m_actions.named(QStringLiteral("mqtt_joinchannel_success")).size(), 2);
    // Its own JoinChannel comes back from the broker and is dropped.
    QTRY_VERIFY_WITH_TIMEOUT(log.has(QtInfoMsg, QStringLiteral("The msg that received is from current user.")), kPatienceMs);
}

void TestMqttImSdk::ownChannelMessageComesBackToNoSignal()
{
    MessageCatcher log;
    QVERIFY(loginAndJoin(m_classId));
    // The echo of its own JoinChannel first.
    QTRY_COMPARE_WITH_TIMEOUT(log.count(QtInfoMsg, QStringLiteral("The msg that received is from current user.")), 1, kPatienceMs);
    QSignalSpy arrived(sdk(), &MqttImSdk::signal_envelopeArrived);
    TextMessage text{ QStringLiteral("Lily"), m_classId, QStringLiteral("mine") };
    const QString own = SendAndReceiveMsg::instance()->buildMsgText(text, IM_Text, kOwnUid);
    QSignalSpy sent(sdk(), &MqttImSdk::signal_sendMsgSuccess);
    const int token = sdk()->sendChannelMsg(own);
    QVERIFY(token > 0);
    QVERIFY(m_watcher.waitFor([&](const TopicWatcher::Message &m) { return m.payload == own; }));
    QTRY_COMPARE_WITH_TIMEOUT(log.count(QtInfoMsg, QStringLiteral("The msg that received is from current user.")), 2, kPatienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(tokens(sent).contains(token), kPatienceMs);
    QCOMPARE(arrived.count(), 0);
}

void TestMqttImSdk::messagesFromOthersArriveUnchanged()
{
    QVERIFY(loginAndJoin(m_classId));
    QSignalSpy arrived(sdk(), &MqttImSdk::signal_envelopeArrived);
    QSignalSpy draws(SendAndReceiveMsg::instance(), &SendAndReceiveMsg::signal_receiveTextMsg);
    TextMessage text{ QStringLiteral("老师"), m_classId, QStringLiteral("你好, \"class\" ✓") };
    const QString theirs = SendAndReceiveMsg::instance()->buildMsgText(text, IM_Text, kPeerUid);
    QVERIFY(TopicWatcher::publish(m_broker.port(), channelTopic(m_classId), theirs));
    QVERIFY(arrived.wait(kPatienceMs));
    QCOMPARE(arrived.first().at(0).value<ReceivedEnvelope>().text(), theirs);
    // ... and the message layer hands it on typed.
    QTRY_COMPARE_WITH_TIMEOUT(draws.count(), 1, kPatienceMs);
    QCOMPARE(draws.first().at(1).value<TextMessage>().content, text.content);

    QCOMPARE(arrived.first().at(0).value<ReceivedEnvelope>().header().sender, kPeerUid);

    // A text that is no envelope goes no further than its parse error: the
    // envelope published after it is the next to arrive.
    MessageCatcher log;
    QVERIFY(TopicWatcher::publish(m_broker.port(), peerTopic(kOwnUid, m_classId), QStringLiteral("plain text")));
    QVERIFY(TopicWatcher::publish(m_broker.port(), peerTopic(kOwnUid, m_classId), theirs));
    QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 2, kPatienceMs);
    QCOMPARE(arrived.at(1).at(0).value<ReceivedEnvelope>().text(), theirs);
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("parse json error:")), 1);
}

void TestMqttImSdk::presenceOfOthers()
{
    QVERIFY(loginAndJoin(m_classId));
    QSignalSpy joined(sdk(), &MqttImSdk::signal_channelUserJoined);
    QSignalSpy left(sdk(), &MqttImSdk::signal_channelUserLeaved);
    QSignalSpy arrived(sdk(), &MqttImSdk::signal_envelopeArrived);
    QStringList order;
    connect(sdk(), &MqttImSdk::signal_channelUserJoined, this, [&order](QString uid) { order << "joined " + uid; });
    connect(sdk(), &MqttImSdk::signal_envelopeArrived, this, [&order](const ReceivedEnvelope &) { order << "arrived"; });

    // A newcomer announces itself: answered on its own peer topic.
    QVERIFY(TopicWatcher::publish(m_broker.port(), channelTopic(m_classId), otherEnvelope(111, kPeerUid, m_classId)));
    QVERIFY(joined.wait(kPatienceMs));
    QCOMPARE(joined.first().at(0).toString(), kPeerUid);
    QVERIFY(m_watcher.waitFor(envelopeOn(peerTopic(kPeerUid, m_classId), 113, kOwnUid)));

    // An answer to our own announcement, then a departure.
    QVERIFY(TopicWatcher::publish(m_broker.port(), peerTopic(kOwnUid, m_classId), otherEnvelope(113, QStringLiteral("20002"), m_classId)));
    QTRY_COMPARE_WITH_TIMEOUT(joined.count(), 2, kPatienceMs);
    QCOMPARE(joined.at(1).at(0).toString(), QStringLiteral("20002"));
    QVERIFY(TopicWatcher::publish(m_broker.port(), channelTopic(m_classId), otherEnvelope(112, kPeerUid, m_classId)));
    QVERIFY(left.wait(kPatienceMs));
    QCOMPARE(left.first().at(0).toString(), kPeerUid);
    QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 3, kPatienceMs); // presence notices go on too
    QCOMPARE(order.mid(0, 2), QStringList({ "joined " + kPeerUid, "arrived" }));
    disconnect(sdk(), nullptr, this, nullptr);
}

void TestMqttImSdk::peerAndServerTopics()
{
    QVERIFY(loginAndJoin(m_classId));
    QSignalSpy sent(sdk(), &MqttImSdk::signal_sendMsgSuccess);
    const int peerToken = sdk()->sendPeerMsg(kPeerUid, QStringLiteral("{\"to\":\"peer\"}"));
    const int serverToken = sdk()->sendMsgToServer(QStringLiteral("{\"to\":\"server\"}"));
    QVERIFY(peerToken > 0);
    QVERIFY(serverToken > 0 && serverToken != peerToken);
    QVERIFY(m_watcher.waitFor([&](const TopicWatcher::Message &m) {
        return m.topic == peerTopic(kPeerUid, m_classId) && m.payload == QStringLiteral("{\"to\":\"peer\"}");
    }));
    QVERIFY(m_watcher.waitFor([&](const TopicWatcher::Message &m) {
        return m.topic == QStringLiteral("tp/velmo/signal/server") && m.payload == QStringLiteral("{\"to\":\"server\"}");
    }));
    QTRY_VERIFY_WITH_TIMEOUT(tokens(sent).contains(peerToken) && tokens(sent).contains(serverToken), kPatienceMs);
}

void TestMqttImSdk::leaveChannelStopsDelivery()
{
    QVERIFY(loginAndJoin(m_classId));
    sdk()->leaveChannel();
    QVERIFY(m_watcher.waitFor(envelopeOn(channelTopic(m_classId), 112, kOwnUid)));
    QTRY_COMPARE_WITH_TIMEOUT(m_actions.named(QStringLiteral("mqtt_exitchannel_success")).size(), 2, kPatienceMs);
    QVERIFY(!sdk()->isInChannel());

    QSignalSpy arrived(sdk(), &MqttImSdk::signal_envelopeArrived);
    QVERIFY(TopicWatcher::publish(m_broker.port(), channelTopic(m_classId), otherEnvelope(300, kPeerUid, m_classId)));
    QVERIFY(m_watcher.waitFor(envelopeOn(channelTopic(m_classId), 300, kPeerUid)));
    // Joined again, the next message is the marker: the one before it was
    // routed while nobody here listened, so it never comes.
    QSignalSpy joined(sdk(), &MqttImSdk::signal_joinChannelSuccess);
    sdk()->joinChannel(m_classId, kOwnUid);
    QTRY_COMPARE_WITH_TIMEOUT(joined.count(), 2, kPatienceMs);
    QVERIFY(TopicWatcher::publish(m_broker.port(), channelTopic(m_classId), otherEnvelope(301, kPeerUid, m_classId)));
    QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, kPatienceMs);
    QCOMPARE(parse(arrived.first().at(0).value<ReceivedEnvelope>().text()).value("type").toInt(), 301);
}

void TestMqttImSdk::loginDuringLogoutWaitsForIt()
{
    QVERIFY(loginAndJoin(m_classId));
    MessageCatcher log;
    QSignalSpy loggedOut(sdk(), &MqttImSdk::signal_logoutSuccess);
    QSignalSpy loggedIn(sdk(), &MqttImSdk::signal_loginSuccess);
    QStringList order;
    connect(sdk(), &MqttImSdk::signal_logoutSuccess, this, [&order] { order << "logout"; });
    connect(sdk(), &MqttImSdk::signal_loginSuccess, this, [&order] { order << "login"; });
    sdk()->logout();
    // The disconnect's end comes through the event loop: this login waits.
    sdk()->login(QStringLiteral("c-later"), kOwnUid, QStringLiteral("s2"));
    QVERIFY(log.has(QtInfoMsg, QStringLiteral("connectMqtt: end login class:c-later, uid:20001, isLoginInFuture:1, isLoginInFuture:1")));
    QCOMPARE(m_actions.named(QStringLiteral("mqtt_login_start")).size(), 1); // only the first login
    QVERIFY(loggedIn.wait(kPatienceMs));
    QCOMPARE(order, QStringList({ "logout", "login" }));
    QCOMPARE(loggedOut.first().at(0).toString(), kOwnUid);
    QCOMPARE(m_actions.named(QStringLiteral("mqtt_login_start")).size(), 2);
    disconnect(sdk(), nullptr, this, nullptr);
}

void TestMqttImSdk::secondLoginMakesNoSecondConnect()
{
    QSignalSpy loggedIn(sdk(), &MqttImSdk::signal_loginSuccess);
    QSignalSpy failed(sdk(), &MqttImSdk::signal_loginFailure);
    const int connectsBefore = m_broker.logCount(QStringLiteral("as client_student_20001 "));
    sdk()->login(m_classId, kOwnUid, QStringLiteral("s"));
    sdk()->login(m_classId, kOwnUid, QStringLiteral("s"));
    QCOMPARE(m_actions.named(QStringLiteral("mqtt_login_start")).size(), 2);
    QVERIFY(loggedIn.wait(kPatienceMs));
    // A publish behind the login is the marker: a second connect would
    // have reached the broker before it.
    sdk()->joinChannel(m_classId, kOwnUid);
    QVERIFY(m_watcher.waitFor(envelopeOn(channelTopic(m_classId), 111, kOwnUid)));
    QCOMPARE(m_broker.logCount(QStringLiteral("as client_student_20001 ")), connectsBefore + 1);
    QCOMPARE(loggedIn.count(), 1);
    QCOMPARE(failed.count(), 0);
}

// The will is for a connection that ends without a disconnect (the
// two-process test kills a client for it); a logout sends none.
void TestMqttImSdk::noWillOnLogout()
{
    QVERIFY(loginAndJoin(m_classId));
    QSignalSpy loggedOut(sdk(), &MqttImSdk::signal_logoutSuccess);
    const int leftBefore = m_broker.logCount(QStringLiteral("Client client_student_20001 disconnected."));
    sdk()->logout();
    QVERIFY(loggedOut.wait(kPatienceMs));
    QCOMPARE(m_actions.named(QStringLiteral("mqtt_logout_success")).first().info,
             QStringLiteral("{uid:20001,isDoingLogout:1,isLoginInFuture:0}"));
    QVERIFY(!sdk()->isConnected());
    // The broker's note of a clean disconnect is the marker: a will would
    // have gone out when it handled the connection's end.
    QVERIFY(m_broker.waitForLog(QStringLiteral("Client client_student_20001 disconnected."), leftBefore + 1));
    QCOMPARE(m_broker.logCount(QStringLiteral("Client client_student_20001 closed its connection.")), 0);
    QVERIFY(TopicWatcher::publish(m_broker.port(), channelTopic(m_classId), QStringLiteral("marker")));
    QVERIFY(m_watcher.waitFor([](const TopicWatcher::Message &m) { return m.payload == QLatin1String("marker"); }));
    QVERIFY(!m_watcher.waitFor(envelopeOn(channelTopic(m_classId), 112, kOwnUid), 0));
}

void TestMqttImSdk::brokerDownThenBack()
{
    QVERIFY(loginAndJoin(m_classId));
    QSignalSpy lost(sdk(), &MqttImSdk::signal_connectionLost);
    m_watcher.stop();
    m_broker.stop();
    QVERIFY(lost.wait(kPatienceMs));
    // The library gives no cause for a lost connection: logged as empty.
    QCOMPARE(m_actions.named(QStringLiteral("mqtt_connection_lost")).size(), 1);
    QCOMPARE(m_actions.named(QStringLiteral("mqtt_connection_lost")).first().info, QStringLiteral("{uid:20001, cause:}"));
    // The subscriptions of the lost connection are still reported.
    QVERIFY(sdk()->isInChannel());

    // A connect while the broker is down fails, and leaves no connect
    // outstanding.
    QSignalSpy failed(sdk(), &MqttImSdk::signal_loginFailure);
    sdk()->login(m_classId, kOwnUid, QStringLiteral("s"));
    // A refused port fails at once; the library's own 30 s connect
    // time-out is the longest it may take.
    QVERIFY(failed.wait(30000 + kPatienceMs));
    QVERIFY(failed.first().at(0).toInt() != 0);
    QVERIFY(m_actions.named(QStringLiteral("mqtt_login_failure")).first().info.contains(QStringLiteral("isDoingLogin:0")));

    QVERIFY(m_broker.start());
    QVERIFY(m_watcher.start(m_broker.port()));
    QVERIFY(loginAndJoin(m_classId));
    QSignalSpy arrived(sdk(), &MqttImSdk::signal_envelopeArrived);
    QVERIFY(TopicWatcher::publish(m_broker.port(), channelTopic(m_classId), otherEnvelope(300, kPeerUid, m_classId)));
    QVERIFY(arrived.wait(kPatienceMs));
}

void TestMqttImSdk::reinitHandlesEachEventOnce()
{
    // init() of the test ran after destory(): a third cycle on top.
    sdk()->destory();
    sdk()->init(kOwnUid);
    QVERIFY(loginAndJoin(m_classId));
    QSignalSpy arrived(sdk(), &MqttImSdk::signal_envelopeArrived);
    QVERIFY(TopicWatcher::publish(m_broker.port(), channelTopic(m_classId), otherEnvelope(300, kPeerUid, m_classId)));
    QVERIFY(arrived.wait(kPatienceMs));
    // A second delivery of the first would come before the marker.
    QVERIFY(TopicWatcher::publish(m_broker.port(), channelTopic(m_classId), otherEnvelope(301, kPeerUid, m_classId)));
    QTRY_VERIFY_WITH_TIMEOUT(!arrived.isEmpty() && parse(arrived.last().at(0).value<ReceivedEnvelope>().text()).value("type").toInt() == 301, kPatienceMs);
    QCOMPARE(arrived.count(), 2);
}

void TestMqttImSdk::oldClientsCallbacksNeverReachTheNewOne()
{
    QVERIFY(loginAndJoin(m_classId));
    MessageCatcher log;
    QVERIFY(TopicWatcher::publish(m_broker.port(), channelTopic(m_classId), otherEnvelope(300, kPeerUid, m_classId)));
    // The library has taken the message on its thread; the GUI thread has
    // not run since, so its delivery is still queued when the client goes.
    QDeadlineTimer deadline(kPatienceMs);
    while (!log.has(QtInfoMsg, QStringLiteral("receive mqtt msg, from topic:")) && !deadline.hasExpired())
        QThread::msleep(5);
    QVERIFY(log.has(QtInfoMsg, QStringLiteral("receive mqtt msg, from topic:")));
    QSignalSpy arrived(sdk(), &MqttImSdk::signal_envelopeArrived);
    sdk()->destory();
    sdk()->init(kOwnUid);
    TestUtil::drainEvents();
    QCOMPARE(arrived.count(), 0);
    QVERIFY(log.contains(QStringLiteral("dropped a callback of a replaced MQTT client")));
}

void TestMqttImSdk::pendingTopicRequestsGoWithTheirClient()
{
    // A broker that takes the connection and answers nothing more: the
    // subscribe and unsubscribe requests stay unanswered through a lost
    // connection and a new login, until their client goes.
    MqttConnectProbe probe;
    QVERIFY(probe.listen());
    {
        MqttImSdk client;
        QVERIFY(probe.initClient(client, kOwnUid));
        QSignalSpy loggedIn(&client, &MqttImSdk::signal_loginSuccess);
        QSignalSpy lost(&client, &MqttImSdk::signal_connectionLost);
        MqttConnectProbe::ConnectPacket packet;
        client.login(m_classId, kOwnUid, QStringLiteral("session"));
        QVERIFY(probe.readConnect(packet));
        probe.answer(0);
        QVERIFY(loggedIn.wait(kPatienceMs));
        for (int i = 0; i < 5; ++i) {
            client.joinChannel(m_classId, kOwnUid);
            client.leaveChannel();
        }
        QCOMPARE(MqttImSdk::pendingTopicRequests(), 20);

        probe.dropConnection();
        QVERIFY(lost.wait(kPatienceMs));
        client.login(m_classId, kOwnUid, QStringLiteral("session"));
        QVERIFY(probe.readConnect(packet));
        probe.answer(0);
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 2, kPatienceMs);
    }
    QCOMPARE(MqttImSdk::pendingTopicRequests(), 0);
    TestUtil::drainEvents();
    QCOMPARE(MqttImSdk::pendingTopicRequests(), 0);
}

void TestMqttImSdk::senderThatIsNoTopicLevelIsDropped_data()
{
    QTest::addColumn<QString>("sender");
    QTest::newRow("#") << "#";
    QTest::newRow("+") << "+";
    QTest::newRow("a/#") << "a/#";
    QTest::newRow("slash") << "30001/channel";
    QTest::newRow("NUL") << QStringLiteral("30001") + QChar(0) + QStringLiteral("1");
    QTest::newRow("control character") << "30001\x01";
    QTest::newRow("non-character") << QStringLiteral("30001") + QChar(0xfffe);
    QTest::newRow("empty") << "";
    QTest::newRow("over the length limit") << QString(300, QLatin1Char('7'));
}

// Whoever announces themselves with a sender that is no topic level gets
// no answer (it would be published on a topic built from it, and the
// broker ends a connection that publishes on a wildcard): dropped and
// logged, and the client stays connected.
void TestMqttImSdk::senderThatIsNoTopicLevelIsDropped()
{
    QFETCH(QString, sender);
    MessageCatcher log;
    QVERIFY(loginAndJoin(m_classId));
    const int endsBefore = m_broker.logCount(QStringLiteral("Client client_student_20001 "));
    QSignalSpy lost(sdk(), &MqttImSdk::signal_connectionLost);
    QSignalSpy joined(sdk(), &MqttImSdk::signal_channelUserJoined);
    QSignalSpy arrived(sdk(), &MqttImSdk::signal_envelopeArrived);
    for (int i = 0; i < 3; ++i)
        QVERIFY(TopicWatcher::publish(m_broker.port(), channelTopic(m_classId), otherEnvelope(111, sender, m_classId)));
    // The marker: a newcomer with a good id, answered on its peer topic.
    QVERIFY(TopicWatcher::publish(m_broker.port(), channelTopic(m_classId), otherEnvelope(111, kPeerUid, m_classId)));
    QVERIFY(m_watcher.waitFor(envelopeOn(peerTopic(kPeerUid, m_classId), 113, kOwnUid)));
    QTRY_COMPARE_WITH_TIMEOUT(joined.count(), 1, kPatienceMs);
    QCOMPARE(joined.first().at(0).toString(), kPeerUid);
    QCOMPARE(arrived.count(), 1);
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("drop mqtt msg: the sender is not a topic level, type:111")), 3);
    QCOMPARE(m_actions.named(QStringLiteral("mqtt_message_dropped")).size(), 3);
    QCOMPARE(lost.count(), 0);
    QVERIFY(sdk()->isConnected());
    // Neither a disconnect nor an error on the broker's side.
    QCOMPARE(m_broker.logCount(QStringLiteral("Client client_student_20001 ")), endsBefore);
}

// A join notice made longer than a message may be (spaces keep it valid
// JSON) is neither parsed nor answered nor handed on.
void TestMqttImSdk::oversizedMessageIsDroppedUnparsed()
{
    MessageCatcher log;
    QVERIFY(loginAndJoin(m_classId));
    QSignalSpy joined(sdk(), &MqttImSdk::signal_channelUserJoined);
    QSignalSpy arrived(sdk(), &MqttImSdk::signal_envelopeArrived);
    const QString huge = otherEnvelope(111, QStringLiteral("20007"), m_classId)
        + QString(SendAndReceiveMsg::kMaxMessageChars, QLatin1Char(' '));
    // Too long for a command line: mosquitto_pub reads it from its input.
    QProcess publisher;
    publisher.start(QStringLiteral("mosquitto_pub"), { QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                                        QString::number(m_broker.port()), QStringLiteral("-q"), QStringLiteral("1"),
                                                        QStringLiteral("-t"), channelTopic(m_classId), QStringLiteral("-s") });
    publisher.write(huge.toUtf8());
    publisher.closeWriteChannel();
    QVERIFY(publisher.waitForFinished(10000));
    QCOMPARE(publisher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(publisher.exitCode(), 0);
    // The marker: a newcomer of a message of the usual size.
    QVERIFY(TopicWatcher::publish(m_broker.port(), channelTopic(m_classId), otherEnvelope(111, kPeerUid, m_classId)));
    QVERIFY(m_watcher.waitFor(envelopeOn(peerTopic(kPeerUid, m_classId), 113, kOwnUid)));
    QTRY_COMPARE_WITH_TIMEOUT(joined.count(), 1, kPatienceMs);
    QCOMPARE(joined.first().at(0).toString(), kPeerUid);
    QCOMPARE(arrived.count(), 1);
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("drop mqtt msg: it has %1 characters").arg(huge.size())), 1);
}

// Messages are read on the library's thread: with the GUI thread held,
// the parse error of a text that is no JSON is logged all the same and
// nothing is handed on. Let go, the envelopes arrive all and in order, in
// turns of the event loop with its other events between them.
void TestMqttImSdk::floodIsReadOffTheGuiThreadAndHandedOverInTurns()
{
    QSignalSpy sent(sdk(), &MqttImSdk::signal_sendMsgSuccess);
    QVERIFY(loginAndJoin(m_classId));
    // The broker has taken the join's own notice: none of its outcomes
    // waits for the GUI thread ahead of the flood.
    QTRY_VERIFY_WITH_TIMEOUT(sent.count() >= 1, kPatienceMs);
    TestUtil::drainEvents();
    MessageCatcher log;
    QSignalSpy arrived(sdk(), &MqttImSdk::signal_envelopeArrived);
    const int count = 3 * MqttImSdk::kDeliveryBatch;
    const int firstType = 1000;
    QStringList payloads { QStringLiteral("plain text") };
    for (int i = 0; i < count; ++i)
        payloads << otherEnvelope(firstType + i, kPeerUid, m_classId);
    // On the own peer topic, where nothing else comes meanwhile.
    const QString topic = peerTopic(kOwnUid, m_classId);
    QVERIFY(TopicWatcher::publishAll(m_broker.port(), topic, payloads));
    // Held: no event is handled until all have come in on the library's
    // thread.
    QVERIFY(heldUntilAllCameIn(log, topic, int(payloads.size())));
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("parse json error:")), 1);
    QCOMPARE(arrived.count(), 0);

    // Posted behind the first turn of deliveries.
    int deliveredBefore = -1;
    QMetaObject::invokeMethod(this, [&arrived, &deliveredBefore] { deliveredBefore = arrived.count(); }, Qt::QueuedConnection);
    QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), count, kPatienceMs);
    QVERIFY2(deliveredBefore > 0 && deliveredBefore <= MqttImSdk::kDeliveryBatch, qPrintable(QString::number(deliveredBefore)));
    for (int i = 0; i < count; ++i)
        QCOMPARE(arrived.at(i).at(0).value<ReceivedEnvelope>().header().type, firstType + i);
}

// With the GUI thread held while a flood of others' chat and presence
// notices comes in, the orders that came behind it are handed on first;
// each lane keeps its order.
void TestMqttImSdk::ordersOvertakeChatAndPresence()
{
    QVERIFY(loginAndJoin(m_classId));
    MessageCatcher log;
    QSignalSpy arrived(sdk(), &MqttImSdk::signal_envelopeArrived);
    QStringList payloads;
    QList<int> bulkTypes;
    for (int i = 0; i < 3 * MqttImSdk::kDeliveryBatch; ++i) {
        const int type = i % 3 == 0 ? IM_UserJoin : (i % 3 == 1 ? IM_Text : IM_Picture);
        payloads << otherEnvelope(type, QStringLiteral("4%1").arg(1000 + i), m_classId);
        bulkTypes << type;
    }
    payloads << otherEnvelope(402, kPeerUid, m_classId) << otherEnvelope(IM_Text, kPeerUid, m_classId)
             << otherEnvelope(410, kPeerUid, m_classId);
    bulkTypes << IM_Text;
    const QString topic = peerTopic(kOwnUid, m_classId);
    QVERIFY(TopicWatcher::publishAll(m_broker.port(), topic, payloads));
    QVERIFY(heldUntilAllCameIn(log, topic, int(payloads.size())));

    QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), int(payloads.size()), kPatienceMs);
    QList<int> types;
    for (const QList<QVariant> &arguments : arrived)
        types << arguments.at(0).value<ReceivedEnvelope>().header().type;
    QCOMPARE(types.mid(0, 2), QList<int>({ 402, 410 }));
    QCOMPARE(types.mid(2), bulkTypes);
}

// A flood of newcomers is answered at a bounded rate, each once, and the
// client's own message sent meanwhile goes out ahead of the answers still
// waiting: on the wire only what the rate allowed by then comes before it.
void TestMqttImSdk::joinAnswersNeverHoldOwnMessages()
{
    QVERIFY(loginAndJoin(m_classId));
    QSignalSpy joined(sdk(), &MqttImSdk::signal_channelUserJoined);
    const int joiners = 300;
    QStringList payloads;
    for (int i = 0; i < joiners; ++i)
        payloads << otherEnvelope(IM_JoinChannel, QStringLiteral("5%1").arg(1000 + i), m_classId);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(TopicWatcher::publishAll(m_broker.port(), channelTopic(m_classId), payloads));
    QTRY_COMPARE_WITH_TIMEOUT(joined.count(), joiners, kPatienceMs);

    const QString marker = QStringLiteral("{\"marker\":\"own\"}");
    QVERIFY(sdk()->sendChannelMsg(marker) >= 0);
    QVERIFY(m_watcher.waitFor([&](const TopicWatcher::Message &m) { return m.payload == marker; }, kPatienceMs));
    const qint64 elapsedMs = clock.elapsed();
    const auto isAnswer = [](const TopicWatcher::Message &m) {
        return m.topic.startsWith(QLatin1String("tp/velmo/signal/p2p/5")) && parse(m.payload).value("type").toInt() == IM_UserJoin;
    };
    int before = 0;
    for (const TopicWatcher::Message &m : m_watcher.messages()) {
        if (m.payload == marker)
            break;
        before += isAnswer(m);
    }
    const qint64 allowed = MqttImSdk::kJoinAnswersPerSecond * (elapsedMs / 1000 + 1) + MqttImSdk::kMaxJoinAnswersInFlight;
    QVERIFY2(before <= allowed, qPrintable(QStringLiteral("%1 answers before the own message, %2 allowed").arg(before).arg(allowed)));

    // Two seconds' worth and one more: not before two seconds.
    const int wanted = 2 * MqttImSdk::kJoinAnswersPerSecond + 1;
    const auto answers = [&] {
        QSet<QString> to;
        int count = 0;
        for (const TopicWatcher::Message &m : m_watcher.messages()) {
            if (isAnswer(m)) {
                to.insert(m.topic);
                ++count;
            }
        }
        return count == to.size() ? count : -1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(answers() >= wanted, kPatienceMs);
    QVERIFY2(clock.elapsed() >= 2000, qPrintable(QString::number(clock.elapsed())));
}

void TestMqttImSdk::namesThatAreNoTopicLevelAreRefused()
{
    MessageCatcher log;
    QVERIFY(loginAndJoin(m_classId));
    QSignalSpy failed(sdk(), &MqttImSdk::signal_sendMsgFailure);
    for (const QString &peer : { QStringLiteral("#"), QStringLiteral("+"), QStringLiteral("a/b"), QString(), QString(QLatin1String("")) })
        QCOMPARE(sdk()->sendPeerMsg(peer, QStringLiteral("{}")), -1);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 5, kPatienceMs);
    QCOMPARE(failed.first().at(0).toInt(), -1);
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("<SendMqttMsg> refused: the class id or the addressee is not a topic level")), 5);
    QVERIFY(sdk()->isConnected());

    // A class id from the server that is no topic level: no connect.
    MqttImSdk other;
    other.init(QStringLiteral("20009"));
    QSignalSpy loginFailed(&other, &MqttImSdk::signal_loginFailure);
    other.login(QStringLiteral("10001/#"), QStringLiteral("20009"), QStringLiteral("s"));
    QVERIFY(loginFailed.wait(kPatienceMs));
    QVERIFY(!other.isConnected());
}

// A publish the library refuses at once (not connected) is reported like
// one that fails later: the failure signal and the action record.
void TestMqttImSdk::refusedSendIsReported()
{
    QSignalSpy failed(sdk(), &MqttImSdk::signal_sendMsgFailure);
    QCOMPARE(sdk()->sendChannelMsg(QStringLiteral("{}")), -1);
    QVERIFY(failed.wait(kPatienceMs));
    QCOMPARE(failed.first().at(0).toInt(), -1);
    QVERIFY(failed.first().at(1).toInt() != 0);
    QCOMPARE(m_actions.named(QStringLiteral("mqtt_message_send_failure")).size(), 1);
}

// Small messages leave at once: the client's own socket to the broker
// has TCP_NODELAY after the connect, and again after a new connect.
void TestMqttImSdk::tcpNoDelayAfterEveryConnect()
{
    m_watcher.stop(); // its sockets would count as well
    QVERIFY(loginAndJoin(m_classId));
    std::vector<int> sockets = TcpNoDelay::socketsConnectedTo("127.0.0.1", m_broker.port());
    QCOMPARE(int(sockets.size()), 1);
    QVERIFY(TcpNoDelay::isSet(sockets.front()));

    QSignalSpy lost(sdk(), &MqttImSdk::signal_connectionLost);
    m_broker.stop();
    QVERIFY(lost.wait(kPatienceMs));
    QVERIFY(m_broker.start());
    QVERIFY(loginAndJoin(m_classId));
    sockets = TcpNoDelay::socketsConnectedTo("127.0.0.1", m_broker.port());
    QCOMPARE(int(sockets.size()), 1);
    QVERIFY(TcpNoDelay::isSet(sockets.front()));
}

// Leaving the class and logging out back to back: the logout waits for
// the leave's requests, so the broker always sees a clean disconnect and
// sends no will. Many rounds, as the fault showed in some runs only.
void TestMqttImSdk::logoutNeverSendsTheWill_data()
{
    QTest::addColumn<bool>("leave");
    QTest::addColumn<int>("publishes");
    QTest::addColumn<int>("rounds");
    QTest::newRow("right behind the leave") << true << 0 << 30;
    QTest::newRow("right behind a publish") << false << 1 << 30;
}

void TestMqttImSdk::logoutNeverSendsTheWill()
{
    QFETCH(bool, leave);
    QFETCH(int, publishes);
    QFETCH(int, rounds);
    const QString clean = QStringLiteral("Client client_student_20001 disconnected.");
    const QString dropped = QStringLiteral("Client client_student_20001 closed its connection.");
    const QString bulk(1000, QLatin1Char('x'));
    for (int round = 0; round < rounds; ++round) {
        QVERIFY(loginAndJoin(m_classId));
        const int cleanBefore = m_broker.logCount(clean);
        QSignalSpy loggedOut(sdk(), &MqttImSdk::signal_logoutSuccess);
        for (int i = 0; i < publishes; ++i)
            QVERIFY(sdk()->sendChannelMsg(bulk) > 0);
        if (leave)
            sdk()->leaveChannel();
        sdk()->logout();
        QVERIFY(loggedOut.wait(kPatienceMs));
        if (!m_broker.waitForLog(clean, cleanBefore + 1))
            qWarning().noquote() << m_broker.logLines().join(QLatin1Char('\n'));
        QVERIFY2(m_broker.logCount(clean) > cleanBefore, qPrintable(QStringLiteral("round %1").arg(round)));
        QVERIFY(!leave || !sdk()->isInChannel());
    }
    QCOMPARE(m_broker.logCount(dropped), 0);
    // One LeaveChannel per round when leaving, the leave's own, and no will.
    QVERIFY(TopicWatcher::publish(m_broker.port(), channelTopic(m_classId), QStringLiteral("marker")));
    QVERIFY(m_watcher.waitFor([](const TopicWatcher::Message &m) { return m.payload == QLatin1String("marker"); }));
    int leaves = 0;
    int bulks = 0;
    for (const auto &m : m_watcher.on(channelTopic(m_classId))) {
        leaves += parse(m.payload).value("type").toInt() == 112;
        bulks += m.payload == bulk;
    }
    QCOMPARE(leaves, leave ? rounds : 0);
    QCOMPARE(bulks, publishes * rounds);
}

LESSONRY_TEST_GUILESS_MAIN(TestMqttImSdk)
#include "tst_mqttimsdk.moc"
