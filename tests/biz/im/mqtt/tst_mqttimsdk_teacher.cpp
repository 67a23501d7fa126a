// What the teacher build puts on the wire differently: client id, broker
// user name and the envelope's "src".

#include "mqttconnectprobe.h"
#include "testmain.h"

#include "biz/im/mqtt/mqttimsdk.h"
#include "mgr/message/sendandreceivemsg.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// A single test starts a probe that accepts one connection, sets up an MqttImSdk for account 30001
// and logs it in. It then reads the CONNECT packet the client sends and checks the teacher forms
// of the client id and user name, the session as password, and the JSON will message.
class TestMqttImSdkTeacher : public QObject
{
    Q_OBJECT

private slots:
    void connectAsTeacher();
};

void TestMqttImSdkTeacher::connectAsTeacher()
{
    MqttConnectProbe probe;
    QVERIFY(probe.listen());
    MqttImSdk client;
    QVERIFY(probe.initClient(client, QStringLiteral("30001")));
    // The teacher form of the client id is fixed by initClient, before any login.
    QCOMPARE(client.clientId(), QStringLiteral("client_teacher_30001"));
    client.login(QStringLiteral("10001"), QStringLiteral("30001"), QStringLiteral("sess"));

    MqttConnectProbe::ConnectPacket packet;
    QVERIFY(probe.readConnect(packet));
    QCOMPARE(packet.clientId, QStringLiteral("client_teacher_30001"));
    QCOMPARE(packet.userName, QStringLiteral("username_teacher_30001"));
    QCOMPARE(packet.password, QByteArray("sess"));
    // The will message is parsed as JSON. Its src of 0 must agree with
    // SendAndReceiveMsg::getMsgSrc(), which is checked last.
    const QJsonObject will = QJsonDocument::fromJson(packet.willMessage.toUtf8()).object();
    QCOMPARE(will.value("src").toInt(), 0);
    QCOMPARE(will.value("sender").toString(), QStringLiteral("30001"));
    QCOMPARE(SendAndReceiveMsg::getMsgSrc(), 0);
}

LESSONRY_TEST_GUILESS_MAIN(TestMqttImSdkTeacher)
#include "tst_mqttimsdk_teacher.moc"
