#include "mosquittobroker.h"
#include "testutil.h"
#include "testmessages.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// The broker fixture that the messaging tests stand on: a real broker that
// carries a message, and comes back on the same port after a stop.
class TestMosquittoBroker : public QObject
{
    Q_OBJECT

private slots:
    void carriesMessagesAndRestartsOnItsPort();
    void writesItselfIntoServersFile();
    void keepsItsPortFromOtherTestsWhileStopped();

private:
    static QByteArray roundTrip(quint16 port);
};

QByteArray TestMosquittoBroker::roundTrip(quint16 port)
{
    // One subscriber that ends after the first message, one publisher
    // retrying until the subscriber has subscribed.
    QProcess subscriber;
    subscriber.start(QStringLiteral("mosquitto_sub"), { QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                                         QString::number(port), QStringLiteral("-t"), QStringLiteral("fixture/check"),
                                                         QStringLiteral("-C"), QStringLiteral("1"), QStringLiteral("-W"), QStringLiteral("10") });
    if (!subscriber.waitForStarted(5000))
        return QByteArray();
    for (int attempt = 0; attempt < 100 && subscriber.state() == QProcess::Running; ++attempt) {
        const int published = QProcess::execute(QStringLiteral("mosquitto_pub"),
                                                { QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                                  QString::number(port), QStringLiteral("-t"), QStringLiteral("fixture/check"),
                                                  QStringLiteral("-m"), QStringLiteral("hello") });
        if (published != 0) {
            TestUtil::stopHelper(subscriber, QStringLiteral("mosquitto_sub"));
            return QByteArray("<mosquitto_pub ended with status ") + QByteArray::number(published) + '>';
        }
        subscriber.waitForFinished(100);
    }
    // Ends after its one message, with status 0.
    subscriber.waitForFinished(5000);
    TestUtil::stopHelper(subscriber, QStringLiteral("mosquitto_sub"));
    return subscriber.readAllStandardOutput().trimmed();
}

void TestMosquittoBroker::carriesMessagesAndRestartsOnItsPort()
{
    MosquittoBroker broker;
    QVERIFY(broker.start());
    const quint16 port = broker.port();
    QVERIFY(port != 0);
    QCOMPARE(roundTrip(port), QByteArray("hello"));

    broker.stop();
    QVERIFY(!broker.isRunning());
    QVERIFY(broker.start());
    QCOMPARE(broker.port(), port);
    QCOMPARE(roundTrip(port), QByteArray("hello"));
}

void TestMosquittoBroker::writesItselfIntoServersFile()
{
    MosquittoBroker broker;
    QVERIFY(broker.start());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("servers.ini"));
    {
        QSettings existing(path, QSettings::IniFormat);
        existing.setValue(QStringLiteral("web/site"), QStringLiteral("http://127.0.0.1:1"));
    }
    QVERIFY(broker.useInServersIni(path));
    QSettings settings(path, QSettings::IniFormat);
    const QString port = QString::number(broker.port());
    for (const char *key : { "mqtt/production_port", "mqtt/development_port", "signalling/port", "rtc/port" })
        QCOMPARE(settings.value(QLatin1String(key)).toString(), port);
    QCOMPARE(settings.value(QStringLiteral("web/site")).toString(), QStringLiteral("http://127.0.0.1:1"));
}

// Tests side by side pick restartable ports from one range; a broker
// stopped for a restart must not lose its port to another test's pick.
void TestMosquittoBroker::keepsItsPortFromOtherTestsWhileStopped()
{
    const QString folder = qEnvironmentVariable("LESSONRY_TEST_PORTS_DIR");
    QVERIFY2(!folder.isEmpty(), "run through run-test.sh");
    MosquittoBroker broker;
    QVERIFY(broker.start());
    const quint16 port = broker.port();
    broker.stop();

    // Another process claims a port as restartablePort() does: a lock on
    // the file named after it. It must find this one taken.
    const QString claim = folder + QLatin1Char('/') + QString::number(port);
    const int taken = 7;
    QProcess other;
    other.start(QStringLiteral("flock"), { QStringLiteral("--nonblock"), QStringLiteral("--conflict-exit-code"),
                                           QString::number(taken), claim, QStringLiteral("true") });
    QVERIFY(other.waitForFinished(10000));
    QCOMPARE(other.exitStatus(), QProcess::NormalExit);
    QCOMPARE(other.exitCode(), taken);

    // Nor does this process hand it out again to a second server.
    for (int pick = 0; pick < 50; ++pick)
        QVERIFY(TestUtil::restartablePort() != port);

    QVERIFY(broker.start());
    QCOMPARE(broker.port(), port);
}

TEST_MESSAGES_GUILESS_MAIN(TestMosquittoBroker)
#include "tst_mosquittobroker.moc"
