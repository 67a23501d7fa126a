#include "mosquittobroker.h"
#include "testutil.h"
#include "topicwatcher.h"
#include "testmessages.h"

#include <QProcess>
#include <QTest>

// The broker traffic recorder the tests and the lesson walk use: it sees
// what goes over the broker, ends with status 0 when it is ended (also in
// the middle of acknowledging a flood, where mosquitto_sub can hang for
// good) and when its broker goes, and refuses bad arguments.
class TestMqttSub : public QObject
{
    Q_OBJECT

private slots:
    void recordsTopicAndPayload();
    void endsWellWhenStoppedDuringAFlood();
    void endsWellWhenTheBrokerGoes();
    void refusesBadArguments_data();
    void refusesBadArguments();
};

void TestMqttSub::recordsTopicAndPayload()
{
    MosquittoBroker broker;
    QVERIFY(broker.start());
    TopicWatcher watcher;
    QVERIFY(watcher.start(broker.port(), QStringLiteral("lesson/#")));
    QVERIFY(TopicWatcher::publish(broker.port(), QStringLiteral("lesson/a/b"), QStringLiteral("{\"x\": \"one two\"}")));
    QVERIFY(TopicWatcher::publish(broker.port(), QStringLiteral("elsewhere"), QStringLiteral("not seen")));
    QVERIFY(TopicWatcher::publish(broker.port(), QStringLiteral("lesson/c"), QStringLiteral("last")));
    QVERIFY(watcher.waitFor([](const TopicWatcher::Message &m) { return m.payload == QLatin1String("last"); }));
    const QVector<TopicWatcher::Message> seen = watcher.messages();
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0).topic, QStringLiteral("lesson/a/b"));
    QCOMPARE(seen.at(0).payload, QStringLiteral("{\"x\": \"one two\"}"));
    QCOMPARE(seen.at(1).topic, QStringLiteral("lesson/c"));
    watcher.stop();
}

void TestMqttSub::endsWellWhenStoppedDuringAFlood()
{
    MosquittoBroker broker;
    QVERIFY(broker.start());
    const QByteArray lines = QByteArray("flood\n").repeated(3000);
    for (int round = 0; round < 20; ++round) {
        TopicWatcher watcher;
        QVERIFY(watcher.start(broker.port(), QStringLiteral("lesson/#")));
        // A publisher keeps the recorder acknowledging QoS 1 messages while
        // it is ended; stopHelper fails the test unless it ends by its
        // signal with status 0.
        QProcess flood;
        flood.setProcessChannelMode(QProcess::ForwardedChannels);
        flood.start(QStringLiteral("mosquitto_pub"), { QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                                       QString::number(broker.port()), QStringLiteral("-q"), QStringLiteral("1"),
                                                       QStringLiteral("-t"), QStringLiteral("lesson/flood"), QStringLiteral("-l") });
        QVERIFY(flood.waitForStarted(5000));
        flood.write(lines);
        flood.closeWriteChannel();
        QVERIFY(watcher.waitFor([](const TopicWatcher::Message &m) { return m.topic == QLatin1String("lesson/flood"); }));
        watcher.stop();
        // The publisher may have ended already while the watcher waited
        // (its end then seen by the event loop): waiting would say false.
        QVERIFY(flood.state() == QProcess::NotRunning || flood.waitForFinished(60000));
        QCOMPARE(flood.exitStatus(), QProcess::NormalExit);
        QCOMPARE(flood.exitCode(), 0);
        if (QTest::currentTestFailed())
            return;
    }
}

void TestMqttSub::endsWellWhenTheBrokerGoes()
{
    MosquittoBroker broker;
    QVERIFY(broker.start());
    QProcess recorder;
    recorder.start(QStringLiteral(LESSONRY_BIN_DIR "/lessonry-mqttsub"),
                   { QStringLiteral("-p"), QString::number(broker.port()), QStringLiteral("-t"), QStringLiteral("#") });
    QVERIFY(recorder.waitForStarted(5000));
    // Subscribed once a message comes through.
    QTRY_VERIFY_WITH_TIMEOUT((TopicWatcher::publish(broker.port(), QStringLiteral("ping"), QStringLiteral("1")),
                              recorder.waitForReadyRead(200)),
                             30000);
    broker.stop();
    QVERIFY(recorder.waitForFinished(30000));
    QCOMPARE(recorder.exitStatus(), QProcess::NormalExit);
    QCOMPARE(recorder.exitCode(), 0);
}

void TestMqttSub::refusesBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::newRow("no filter") << QStringList { "-p", "1883" } << 2;
    QTest::newRow("no port") << QStringList { "-t", "#" } << 2;
    QTest::newRow("port out of range") << QStringList { "-p", "70000", "-t", "#" } << 2;
    QTest::newRow("qos out of range") << QStringList { "-p", "1883", "-q", "3", "-t", "#" } << 2;
    QTest::newRow("unknown flag") << QStringList { "-p", "1883", "-x", "1", "-t", "#" } << 2;
    QTest::newRow("flag without value") << QStringList { "-p", "1883", "-t" } << 2;
    // Nobody listens there: it cannot connect.
    QTest::newRow("nobody listening") << QStringList { "-p", QString::number(TestUtil::freeTcpPort()), "-t", "#" } << 1;
}

void TestMqttSub::refusesBadArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QProcess recorder;
    recorder.setProcessChannelMode(QProcess::ForwardedChannels);
    recorder.start(QStringLiteral(LESSONRY_BIN_DIR "/lessonry-mqttsub"), arguments);
    QVERIFY(recorder.waitForFinished(30000));
    QCOMPARE(recorder.exitStatus(), QProcess::NormalExit);
    QCOMPARE(recorder.exitCode(), status);
}

TEST_MESSAGES_GUILESS_MAIN(TestMqttSub)
#include "tst_mqttsub.moc"
