// Our signalling library against a real broker: two library objects in
// this process, and a peer in a process of its own.

#include "mosquittobroker.h"
#include "rawmqtt.h"
#include "platform/tcpnodelay.h"
#include "platform/signalling/signaltesthooks.h"
#include "signallingclient.h"
#include "testenvironment.h"
#include "testutil.h"
#include "testmessages.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace agora_sdk_win;

namespace {

// Timeout in milliseconds for most waits; waits on network failure and reconnects use 15000 or
// 20000 instead.
const int kWaitMs = 10000;

// A login notice as the library writes it: magic, kind, length-prefixed fields.
QByteArray loginFrame(const QList<QByteArray> &fields)
{
    // The layout is the five-byte magic, then for each field a four-byte big-endian length and the
    // bytes; the fields {"f1"} give magic, 00 00 00 02, then "f1".
    QByteArray frame("LSG1K");
    for (const QByteArray &field : fields) {
        const quint32 size = quint32(field.size());
        // Most significant byte first: a size of 258 is written as 00 00 01 02.
        frame.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
        frame.append(field);
    }
    return frame;
}

// The proof a session holding key gives its notice.
QByteArray loginProof(const QString &key, const QByteArray &account, const QByteArray &session,
                      const QByteArray &time)
{
    // HMAC-SHA256 keyed with the account's key over the frame of app id, account, session and
    // time, hex-encoded; the app id and account are not fields of the notice but are covered by
    // the proof, so a notice moved to another topic fails.
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, key.toUtf8());
    mac.addData(loginFrame({ SignallingClient::defaultAppId().toUtf8(), account, session, time }));
    return mac.result().toHex();
}

// The fields of a login notice; empty when it is none.
QList<QByteArray> loginFields(const QByteArray &frame)
{
    // Anything without the magic is no notice.
    if (!frame.startsWith("LSG1K"))
        return {};
    QList<QByteArray> fields;
    // Walks from just after the magic while a whole four-byte length remains; one to three
    // trailing bytes are ignored.
    for (int at = 5; at + 4 <= frame.size();) {
        const quint32 size = (quint32(quint8(frame.at(at))) << 24) | (quint32(quint8(frame.at(at + 1))) << 16)
            | (quint32(quint8(frame.at(at + 2))) << 8) | quint32(quint8(frame.at(at + 3)));
        // A length reaching past the end makes the whole frame unreadable and returns an empty
        // list; the unsigned comparison also catches lengths near 2^32.
        if (size > quint32(frame.size() - at - 4))
            return {};
        fields.append(frame.mid(at + 4, int(size)));
        at += 4 + int(size);
    }
    return fields;
}

// The account's login notice topic, e.g. application X and account 20001 give
// lessonry-signal/X/user/20001/login.
QByteArray loginTopic(const QString &appId, const QString &account)
{
    return QStringLiteral("lessonry-signal/%1/user/%2/login").arg(appId, account).toUtf8();
}

} // namespace

class TestSignallingLibrary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void factoryTakesOnlyAnApplicationId_data();
    void factoryTakesOnlyAnApplicationId();
    void membersSeeEachOtherJoinAndLeave();
    void channelAndPeerTextsReachOnlyTheOthers();
    void secondLoginOfAnAccountKicksTheFirst();
    void forgedLoginNoticesKickNobody();
    void genuineNoticesWithOneFieldChangedKickNobody();
    void logoutIsNormalAndLeavesChannels();
    void refusedRequestsReportTheirCode_data();
    void refusedRequestsReportTheirCode();
    void loginFailsWhenTheServerIsDown();
    void testHooksBringAboutTheServiceCallbacks();
    void reconnectsAfterTheBrokerRestarts();
    void sessionEndsWhenTheBrokerStaysAway();
    void sessionEndsAfterItsAttempts();
    void tcpNoDelayAfterConnectAndReconnect();
    void releaseWithoutLoopAndWhileLoggedIn();
    void unreadablePayloadsAreReportedAndDropped();
    void peerProcessTalksAndItsDeathIsSeen();

private:
    // Every client connects to the one broker started in initTestCase.
    std::unique_ptr<SignallingClient> newClient() const
    {
        return std::make_unique<SignallingClient>(m_broker.host(), m_broker.port());
    }
    // Logs in and, when channel is set, joins it.
    static bool loginAndEnter(SignallingClient &client, const QString &account, const QString &channel = QString());

    // Shared by all tests; those that stop it start it again before they end, so the next test
    // finds it running.
    MosquittoBroker m_broker;
};

// Each wait gives up after kWaitMs and prints the events seen so far, so a failure shows what
// arrived instead.
bool TestSignallingLibrary::loginAndEnter(SignallingClient &client, const QString &account, const QString &channel)
{
    client.login(account);
    // eventsStartingWith rather than hasEvent, since the event carries the account after its name.
    if (!QTest::qWaitFor([&]() { return !client.eventsStartingWith(QStringLiteral("loginSuccess")).isEmpty(); },
                         kWaitMs)) {
        qWarning() << "login failed:" << client.events();
        return false;
    }
    if (channel.isEmpty())
        return true;
    client.enterChannel(channel);
    // The join is done once the client records "joined" followed by the channel.
    if (!QTest::qWaitFor([&]() { return client.hasEvent(QStringLiteral("joined ") + channel); }, kWaitMs)) {
        qWarning() << "join failed:" << client.events();
        return false;
    }
    return true;
}

void TestSignallingLibrary::initTestCase()
{
    // Every other test needs the broker running.
    QVERIFY(m_broker.start());
}

void TestSignallingLibrary::factoryTakesOnlyAnApplicationId_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("created");
    // Columns: the id bytes, the length passed with them, and whether an instance comes back; only
    // 32 lowercase hexadecimal characters are accepted.
    QTest::newRow("32 lowercase hex") << QByteArray("0123456789abcdef0123456789abcdef") << 32 << true;
    // With a length of 32 the bytes past the 32nd are not read, so the trailing XYZ does not
    // matter.
    QTest::newRow("read only the given length") << QByteArray("0123456789abcdef0123456789abcdefXYZ") << 32 << true;
    QTest::newRow("too short") << QByteArray("0123456789abcdef") << 16 << false;
    QTest::newRow("upper case") << QByteArray("0123456789ABCDEF0123456789ABCDEF") << 32 << false;
    QTest::newRow("not hex") << QByteArray("0123456789abcdef0123456789abcdeg") << 32 << false;
    QTest::newRow("negative length") << QByteArray("0123456789abcdef0123456789abcdef") << -1 << false;
}

void TestSignallingLibrary::factoryTakesOnlyAnApplicationId()
{
    QFETCH(QByteArray, id);
    QFETCH(int, length);
    QFETCH(bool, created);
    SignalApi *api = getAgoraSDKInstanceWin(id.constData(), length);
    QCOMPARE(api != nullptr, created);
    if (api)
        api->release();
    // A null id is refused even with a valid length.
    QCOMPARE(getAgoraSDKInstanceWin(nullptr, 32), nullptr);
}

void TestSignallingLibrary::membersSeeEachOtherJoinAndLeave()
{
    auto teacher = newClient();
    auto student = newClient();
    // The teacher joins first, so the student's join has to report a member already there.
    QVERIFY(loginAndEnter(*teacher, "30001", "10001"));
    QVERIFY(teacher->hasEvent("loginSuccess 30001"));
    // Someone already there is reported right after the join.
    QVERIFY(loginAndEnter(*student, "20001", "10001"));
    QTRY_VERIFY_WITH_TIMEOUT(student->hasEvent("userJoined 30001 30001"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(teacher->hasEvent("userJoined 20001 20001"), kWaitMs);
    const QStringList studentEvents = student->events();
    // The join confirmation comes before the report of the members already in the channel.
    QVERIFY(studentEvents.indexOf("joined 10001") < studentEvents.indexOf("userJoined 30001 30001"));
    // Nobody hears of himself.
    QVERIFY(teacher->eventsStartingWith("userJoined 30001").isEmpty());

    student->exitChannel("10001");
    // A requested leave reports code 0.
    QTRY_VERIFY_WITH_TIMEOUT(student->hasEvent("leaved 10001 0"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(teacher->hasEvent("userLeft 20001 20001"), kWaitMs);

    // A second channel is a world of its own.
    teacher->clearEvents();
    student->enterChannel("10002");
    QTRY_VERIFY_WITH_TIMEOUT(student->hasEvent("joined 10002"), kWaitMs);
    // The student was announced in 10002 before this marker left: had the
    // teacher heard of it, that would have come first.
    student->sendPeerText("30001", "marker", "{k}");
    QTRY_VERIFY_WITH_TIMEOUT(teacher->hasEvent("peerText 20001 marker"), kWaitMs);
    // The marker arrived, yet no userJoined came, so nothing of 10002 reached the teacher.
    QVERIFY(teacher->eventsStartingWith("userJoined").isEmpty());
}

void TestSignallingLibrary::channelAndPeerTextsReachOnlyTheOthers()
{
    auto teacher = newClient();
    auto student = newClient();
    auto classmate = newClient();
    QVERIFY(loginAndEnter(*teacher, "30001", "10001"));
    QVERIFY(loginAndEnter(*student, "20001", "10001"));
    QVERIFY(loginAndEnter(*classmate, "20002", "10001"));

    // JSON with non-ASCII characters: the text must arrive unchanged, byte for byte.
    const QString text = QStringLiteral("{\"type\":300,\"data\":\"笔画 ✓\"}");
    teacher->sendChannelText("10001", text, "{m1}");
    // sendOk carries the id given with the send, so the caller can match it to its request.
    QTRY_VERIFY_WITH_TIMEOUT(teacher->hasEvent("sendOk {m1}"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(student->hasEvent("channelText 10001 30001 " + text), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(classmate->hasEvent("channelText 10001 30001 " + text), kWaitMs);

    student->sendPeerText("30001", "to the teacher", "{m2}");
    QTRY_VERIFY_WITH_TIMEOUT(student->hasEvent("sendOk {m2}"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(teacher->hasEvent("peerText 20001 to the teacher"), kWaitMs);

    // Markers sent after everything above: a stray copy would come first.
    classmate->sendChannelText("10001", "marker", "{k1}");
    teacher->sendPeerText("20002", "marker", "{k2}");
    QTRY_VERIFY_WITH_TIMEOUT(teacher->hasEvent("channelText 10001 20002 marker"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(classmate->hasEvent("peerText 30001 marker"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(student->hasEvent("channelText 10001 20002 marker"), kWaitMs);
    // Only the marker may appear: the teacher's own channel text was not echoed back to the
    // teacher.
    QCOMPARE(teacher->eventsStartingWith("channelText"), QStringList { "channelText 10001 20002 marker" });
    QCOMPARE(classmate->eventsStartingWith("peerText"), QStringList { "peerText 30001 marker" });
    // The classmate has only the teacher's channel text; its own marker did not come back to it.
    QCOMPARE(classmate->eventsStartingWith("channelText").size(), 1);
    // The student has the teacher's text and the classmate's marker, and no peer text, since both
    // peer texts went to other accounts.
    QCOMPARE(student->eventsStartingWith("channelText").size(), 2);
    QVERIFY(student->eventsStartingWith("peerText").isEmpty());
}

void TestSignallingLibrary::secondLoginOfAnAccountKicksTheFirst()
{
    auto first = newClient();
    auto second = newClient();
    auto teacher = newClient();
    QVERIFY(loginAndEnter(*teacher, "30001", "10001"));
    QVERIFY(loginAndEnter(*first, "20001", "10001"));
    QTRY_VERIFY_WITH_TIMEOUT(teacher->hasEvent("userJoined 20001 20001"), kWaitMs);

    // The second login of 20001 joins no channel; the login alone must end the first session.
    QVERIFY(loginAndEnter(*second, "20001"));
    // Code 103 ends the first session; the new one gets no logout at all.
    QTRY_VERIFY_WITH_TIMEOUT(first->hasEvent("logout 103"), kWaitMs);
    QVERIFY(!second->eventsStartingWith("logout").size());

    // The kicked session is gone from the channel; the new one takes over.
    QTRY_VERIFY_WITH_TIMEOUT(teacher->hasEvent("userLeft 20001 20001"), kWaitMs);
    second->enterChannel("10001");
    QTRY_VERIFY_WITH_TIMEOUT(second->hasEvent("joined 10001"), kWaitMs);
    // Two userJoined for 20001: one from the first session and one from the second.
    QTRY_COMPARE_WITH_TIMEOUT(teacher->eventsStartingWith("userJoined 20001").size(), 2, kWaitMs);
    teacher->sendPeerText("20001", "hello again", "{p1}");
    QTRY_VERIFY_WITH_TIMEOUT(second->hasEvent("peerText 30001 hello again"), kWaitMs);
    // Peer texts for the account now go only to the new session.
    QVERIFY(first->eventsStartingWith("peerText").isEmpty());
    first->sendChannelText("10001", "late", "{late}");
    // The kicked object refuses sends as not logged in instead of reaching the channel.
    QTRY_VERIFY_WITH_TIMEOUT(first->hasEvent(QStringLiteral("sendError {late} %1").arg(SEND_E_NOT_LOGGED_IN)),
                             kWaitMs);
}

void TestSignallingLibrary::forgedLoginNoticesKickNobody()
{
    auto victim = newClient();
    auto teacher = newClient();
    QVERIFY(loginAndEnter(*teacher, "30001", "10001"));
    QVERIFY(loginAndEnter(*victim, "20001", "10001"));
    // The retained topic where login notices for account 20001 are kept.
    const QString topic = "lessonry-signal/" + SignallingClient::defaultAppId() + "/user/20001/login";
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // An hour after and before now: with the later time every notice is newer than the victim's
    // own login, so only its proof can get it refused.
    const QByteArray later = QByteArray::number(now + 3600000);
    const QByteArray earlier = QByteArray::number(now - 3600000);
    struct Forged
    {
        const char *what;
        QByteArray frame;
    };
    // Each newer than the victim's login, published as a classmate would.
    const Forged forgeries[] = {
        { "the old shape, without a proof", loginFrame({ "f1", later }) },
        { "an empty proof", loginFrame({ "f2", later, "" }) },
        { "proven with the classmate's key", loginFrame({ "f3", later, loginProof(SignallingClient::keyOf("20002"), "20001", "f3", later) }) },
        { "another account's notice moved here", loginFrame({ "f4", later, loginProof(SignallingClient::keyOf("20002"), "20002", "f4", later) }) },
        { "a proof of an earlier time", loginFrame({ "f5", later, loginProof(SignallingClient::keyOf("20001"), "20001", "f5", earlier) }) },
    };
    // Each frame goes to a file so mosquitto_pub -f publishes the raw bytes, which include zero
    // bytes from the length prefixes.
    QTemporaryDir dir;
    int published = 0;
    for (const Forged &forged : forgeries) {
        const QString file = dir.filePath(QString::number(published));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(forged.frame);
        out.close();
        QProcess classmate;
        // -r makes the broker retain the forged notice on the topic, as a login notice is kept.
        classmate.start("mosquitto_pub", { "-h", m_broker.host(), "-p", QString::number(m_broker.port()), "-r",
                                           "-t", topic, "-f", file });
        QVERIFY(classmate.waitForFinished(kWaitMs));
        QCOMPARE(classmate.exitCode(), 0);
        ++published;
        // Waits for the count of refusals to reach the number published, so each forgery is seen
        // and refused before the next; the row's text is the failure message.
        QTRY_VERIFY2_WITH_TIMEOUT(
            victim->eventsStartingWith("log a login notice without a valid proof").size() == published, forged.what,
            kWaitMs);
    }
    // None of the five forgeries ended the session, and the victim can still send to the channel.
    QVERIFY(victim->eventsStartingWith("logout").isEmpty());
    victim->sendChannelText("10001", "still in class", "{s1}");
    QTRY_VERIFY_WITH_TIMEOUT(teacher->hasEvent("channelText 10001 20001 still in class"), kWaitMs);

    // The account's own second login, in a process of its own, still ends it.
    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The helper runs the library in a process of its own, takes commands on its standard input
    // and writes its events to its standard output, one per line.
    second.start(TestUtil::binDir() + "/helper_signallingpeer", { m_broker.host(), QString::number(m_broker.port()) });
    QVERIFY2(second.waitForStarted(kWaitMs), qPrintable(second.errorString()));
    QString output;
    // Keeps everything read so far, so a line split across two reads is found once it is complete.
    auto seen = [&](const QString &line) {
        output += QString::fromUtf8(second.readAllStandardOutput());
        return output.split('\n').contains(line);
    };
    QTRY_VERIFY_WITH_TIMEOUT(seen("ready"), kWaitMs);
    second.write("login 20001\n");
    QTRY_VERIFY_WITH_TIMEOUT(seen("loginSuccess 20001"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(victim->hasEvent("logout 103"), kWaitMs);
    // The session that logged in is not ended by its own notice.
    QVERIFY(!seen("logout 103"));
    // quit lets the helper end by itself, so the check below sees a normal exit with code 0.
    second.write("quit\n");
    QVERIFY(second.waitForFinished(kWaitMs));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
}

// Notices made by the library itself with the account's real key, of a
// login newer than the victims', replayed with one thing changed: each
// must be refused, whichever part of the notice the proof leaves out.
// The notice as it was made still ends the session.
void TestSignallingLibrary::genuineNoticesWithOneFieldChangedKickNobody()
{
    // A second valid application id, so a genuine notice of the default application can be
    // replayed under another.
    const QString otherApp = QStringLiteral("fedcba9876543210fedcba9876543210");
    auto victim = newClient();
    auto classmate = newClient();
    auto otherAppVictim = std::make_unique<SignallingClient>(m_broker.host(), m_broker.port(), otherApp);
    QVERIFY(loginAndEnter(*victim, "20001"));
    QVERIFY(loginAndEnter(*classmate, "20002"));
    QVERIFY(loginAndEnter(*otherAppVictim, "20001"));

    // A later login of 20001 on a broker of its own: the notice it leaves
    // there is genuine and newer than every victim's login.
    const qint64 loggedIn = QDateTime::currentMSecsSinceEpoch();
    // Waits until the clock has moved past loggedIn, so the later login's time is strictly after
    // every victim's login.
    QVERIFY(QTest::qWaitFor([&] { return QDateTime::currentMSecsSinceEpoch() > loggedIn; }));
    // A broker of its own, so the victims see nothing of the later login until a copy of its
    // notice is replayed.
    MosquittoBroker elsewhere;
    QVERIFY(elsewhere.start());
    const QByteArray ownTopic = loginTopic(SignallingClient::defaultAppId(), "20001");
    QByteArray genuine;
    {
        SignallingClient later(elsewhere.host(), elsewhere.port());
        QVERIFY(loginAndEnter(later, "20001"));
        // Reads back the notice the later login left retained on its topic, before the later
        // client is destroyed.
        genuine = RawMqtt::retainedPayload(elsewhere.port(), ownTopic);
    }
    const QList<QByteArray> fields = loginFields(genuine);
    // A genuine notice has three fields: session, time and proof.
    QCOMPARE(fields.size(), 3);
    const QByteArray session = fields.at(0);
    const QByteArray time = fields.at(1);
    const QByteArray proof = fields.at(2);
    QVERIFY(time.toLongLong() >= loggedIn);
    QByteArray otherProof = proof;
    // Changes the first hex digit, '0' to '1' and anything else to '0', so otherProof always
    // differs from proof.
    otherProof[0] = otherProof.at(0) == '0' ? '1' : '0';

    struct Replay
    {
        const char *what;
        SignallingClient *victim;
        QByteArray topic;
        QByteArray frame;
    };
    // Each row changes one thing: the session, the time, the proof, a missing proof, or the
    // account or application in the topic, which the proof also covers.
    const Replay replays[] = {
        { "another session", victim.get(), ownTopic, loginFrame({ session + "x", time, proof }) },
        { "a later time", victim.get(), ownTopic, loginFrame({ session, QByteArray::number(time.toLongLong() + 1000), proof }) },
        { "another proof", victim.get(), ownTopic, loginFrame({ session, time, otherProof }) },
        { "no proof", victim.get(), ownTopic, loginFrame({ session, time }) },
        { "another account", classmate.get(), loginTopic(SignallingClient::defaultAppId(), "20002"), genuine },
        { "another application", otherAppVictim.get(), loginTopic(otherApp, "20001"), genuine },
    };
    for (const Replay &replay : replays) {
        // Counts refusals before publishing, so each row waits for exactly one more of its own.
        const int dropped = replay.victim->eventsStartingWith("log a login notice without a valid proof").size();
        // publishRetained takes pairs of topic and payload.
        QVERIFY(RawMqtt::publishRetained(m_broker.port(), { { replay.topic, replay.frame } }));
        QTRY_VERIFY2_WITH_TIMEOUT(
            replay.victim->eventsStartingWith("log a login notice without a valid proof").size() == dropped + 1,
            replay.what, kWaitMs);
        QVERIFY2(replay.victim->eventsStartingWith("logout").isEmpty(), replay.what);
    }
    for (SignallingClient *client : { victim.get(), classmate.get(), otherAppVictim.get() })
        QVERIFY(client->eventsStartingWith("logout").isEmpty());

    // As it was made, it counts.
    QVERIFY(RawMqtt::publishRetained(m_broker.port(), { { ownTopic, genuine } }));
    // The unchanged notice on its own topic ends the victim's session with code 103, and no one
    // else's.
    QTRY_VERIFY_WITH_TIMEOUT(victim->hasEvent("logout 103"), kWaitMs);
    QVERIFY(classmate->eventsStartingWith("logout").isEmpty());
    QVERIFY(otherAppVictim->eventsStartingWith("logout").isEmpty());
    // Later tests log in on this broker again: no notice is kept for them.
    QVERIFY(RawMqtt::publishRetained(m_broker.port(), { { ownTopic, QByteArray() },
                                                        { loginTopic(SignallingClient::defaultAppId(), "20002"), QByteArray() },
                                                        { loginTopic(otherApp, "20001"), QByteArray() } }));
}

void TestSignallingLibrary::logoutIsNormalAndLeavesChannels()
{
    auto teacher = newClient();
    auto student = newClient();
    QVERIFY(loginAndEnter(*teacher, "30001", "10001"));
    QVERIFY(loginAndEnter(*student, "20001", "10001"));
    QTRY_VERIFY_WITH_TIMEOUT(teacher->hasEvent("userJoined 20001 20001"), kWaitMs);

    student->logout();
    // A logout asked for by the caller reports code 101.
    QTRY_VERIFY_WITH_TIMEOUT(student->hasEvent("logout 101"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(teacher->hasEvent("userLeft 20001 20001"), kWaitMs);

    // A logged-out object can log in again, with the same account.
    student->clearEvents();
    QVERIFY(loginAndEnter(*student, "20001", "10001"));
    // The teacher now has two userJoined for 20001, one per login.
    QTRY_COMPARE_WITH_TIMEOUT(teacher->eventsStartingWith("userJoined 20001").size(), 2, kWaitMs);
}

void TestSignallingLibrary::refusedRequestsReportTheirCode_data()
{
    // Columns: whether to log in first, the request, its argument, and the event it must produce.
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty account") << false << "login" << "" << QString("loginFailed %1").arg(LOGIN_E_ACCOUNT);
    // Accounts and channels become levels of MQTT topics, so names with '/', '+' or '#' are
    // refused.
    QTest::newRow("account with a slash") << false << "login" << "a/b" << QString("loginFailed %1").arg(LOGIN_E_ACCOUNT);
    QTest::newRow("account with a wildcard") << false << "login" << "a+" << QString("loginFailed %1").arg(LOGIN_E_ACCOUNT);
    QTest::newRow("join before login") << false << "enter" << "10001"
                                       << QString("joinFailed 10001 %1").arg(CHANNEL_E_NOT_LOGGED_IN);
    QTest::newRow("channel text before login") << false << "channel" << "10001"
                                               << QString("sendError id %1").arg(SEND_E_NOT_LOGGED_IN);
    QTest::newRow("peer text before login") << false << "peer" << "30001"
                                            << QString("sendError id %1").arg(SEND_E_NOT_LOGGED_IN);
    QTest::newRow("channel name with a wildcard") << true << "enter" << "10#01"
                                                  << QString("joinFailed 10#01 %1").arg(CHANNEL_E_NAME);
    QTest::newRow("text to a channel not joined") << true << "channel" << "10001"
                                                  << QString("sendError id %1").arg(SEND_E_NOT_IN_CHANNEL);
    QTest::newRow("peer account with a slash") << true << "peer" << "30/01"
                                               << QString("sendError id %1").arg(SEND_E_PEER);
    QTest::newRow("peer account #") << true << "peer" << "#" << QString("sendError id %1").arg(SEND_E_PEER);
    QTest::newRow("peer account +") << true << "peer" << "+" << QString("sendError id %1").arg(SEND_E_PEER);
    QTest::newRow("peer account with a control character") << true << "peer" << "300\x01"
                                                            << QString("sendError id %1").arg(SEND_E_PEER);
    // A channel name of 300 '1' characters must be refused by name.
    const QString longName(300, QLatin1Char('1'));
    QTest::newRow("channel name over the length limit") << true << "enter" << longName
                                                        << QString("joinFailed %1 %2").arg(longName).arg(CHANNEL_E_NAME);
    QTest::newRow("leave a channel not joined") << true << "exit" << "10001"
                                                << QString("leaved 10001 %1").arg(CHANNEL_E_NOT_IN_CHANNEL);
}

void TestSignallingLibrary::refusedRequestsReportTheirCode()
{
    QFETCH(bool, loggedIn);
    QFETCH(QString, request);
    QFETCH(QString, argument);
    QFETCH(QString, expected);
    auto client = newClient();
    if (loggedIn)
        QVERIFY(loginAndEnter(*client, "20001"));
    // Maps the request column onto the client call; sends use the text "text" and id "id".
    if (request == "login")
        client->login(argument);
    else if (request == "enter")
        client->enterChannel(argument);
    else if (request == "exit")
        client->exitChannel(argument);
    else if (request == "channel")
        client->sendChannelText(argument, "text", "id");
    else if (request == "peer")
        client->sendPeerText(argument, "text", "id");
    // On failure the message joins every event seen.
    QTRY_VERIFY2_WITH_TIMEOUT(client->hasEvent(expected), qPrintable(client->events().join(" | ")), kWaitMs);
}

void TestSignallingLibrary::loginFailsWhenTheServerIsDown()
{
    // Nothing listens on the process's dead port, and nobody can take it.
    SignallingClient nowhere(m_broker.host(), TestEnvironment::deadPort());
    nowhere.login("20001");
    // A longer wait than kWaitMs, since the network failure is reported only after the connection
    // attempt fails.
    QTRY_VERIFY_WITH_TIMEOUT(nowhere.hasEvent(QString("loginFailed %1").arg(LOGIN_E_NET)), 15000);

    // An empty host and port 0 mean no server is set.
    SignallingClient unset(QString(), 0);
    unset.login("20001");
    QTRY_VERIFY_WITH_TIMEOUT(unset.hasEvent(QString("loginFailed %1").arg(LOGIN_E_NO_SERVER)), kWaitMs);

    // An application id other than the object's own.
    auto client = newClient();
    const QByteArray otherId("ffffffffffffffffffffffffffffffff");
    // loginUser is called with another application id than the one this object was created with.
    client->api()->loginUser(otherId.constData(), 32, "20001", 5, "", 0, 0, "", 0, 30, 5);
    QTRY_VERIFY_WITH_TIMEOUT(client->hasEvent(QString("loginFailed %1").arg(LOGIN_E_APPID)), kWaitMs);
}

void TestSignallingLibrary::testHooksBringAboutTheServiceCallbacks()
{
    auto teacher = newClient();
    auto student = newClient();
    QVERIFY(loginAndEnter(*teacher, "30001", "10001"));
    QVERIFY(loginAndEnter(*student, "20001", "10001"));

    // A send error, once.
    QVERIFY(SignalTestHooks::failNextSends(student->api(), 777, 1));
    student->sendChannelText("10001", "first", "{f1}");
    student->sendChannelText("10001", "second", "{f2}");
    // The first send fails with 777, the second succeeds, and only the second reaches the teacher.
    QTRY_VERIFY_WITH_TIMEOUT(student->hasEvent("sendError {f1} 777"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(student->hasEvent("sendOk {f2}"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(teacher->hasEvent("channelText 10001 20001 second"), kWaitMs);
    QVERIFY(!teacher->hasEvent("channelText 10001 20001 first"));

    // A network drop that heals: the member stays, texts flow again.
    teacher->clearEvents();
    // true means the drop heals: the client reconnects after its first attempt.
    QVERIFY(SignalTestHooks::loseConnection(student->api(), true));
    QTRY_VERIFY_WITH_TIMEOUT(student->hasEvent("reconnected"), kWaitMs);
    QVERIFY(student->hasEvent("reconnecting 1"));
    student->sendChannelText("10001", "back", "{b1}");
    QTRY_VERIFY_WITH_TIMEOUT(teacher->hasEvent("channelText 10001 20001 back"), kWaitMs);
    // A healed drop does not show as the member leaving.
    QVERIFY(teacher->eventsStartingWith("userLeft").isEmpty());

    // A drop that does not heal ends the session as lost, and the others
    // see the member leave.
    QVERIFY(SignalTestHooks::loseConnection(student->api(), false));
    QTRY_VERIFY_WITH_TIMEOUT(student->hasEvent(QString("logout %1").arg(LOGOUT_E_NET)), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!teacher->eventsStartingWith("userLeft").isEmpty(), kWaitMs);

    // A kick by the service.
    QVERIFY(SignalTestHooks::kick(teacher->api()));
    QTRY_VERIFY_WITH_TIMEOUT(teacher->hasEvent(QString("logout %1").arg(LOGOUT_E_KICKED)), kWaitMs);
}

void TestSignallingLibrary::reconnectsAfterTheBrokerRestarts()
{
    auto teacher = newClient();
    auto student = newClient();
    QVERIFY(loginAndEnter(*teacher, "30001", "10001"));
    QVERIFY(loginAndEnter(*student, "20001", "10001"));
    QTRY_VERIFY_WITH_TIMEOUT(teacher->hasEvent("userJoined 20001 20001"), kWaitMs);

    // Stopping the broker drops both clients at once; each starts its own attempts.
    m_broker.stop();
    QTRY_VERIFY_WITH_TIMEOUT(student->hasEvent("reconnecting 1"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(teacher->hasEvent("reconnecting 1"), kWaitMs);
    QVERIFY(m_broker.start());
    // Longer waits than kWaitMs, since the clients reconnect only after the broker is back.
    QTRY_VERIFY_WITH_TIMEOUT(student->hasEvent("reconnected"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(teacher->hasEvent("reconnected"), 20000);

    // Subscriptions and membership were renewed.
    student->sendChannelText("10001", "after the restart", "{r1}");
    QTRY_VERIFY_WITH_TIMEOUT(teacher->hasEvent("channelText 10001 20001 after the restart"), kWaitMs);
    teacher->sendPeerText("20001", "peer after the restart", "{r2}");
    QTRY_VERIFY_WITH_TIMEOUT(student->hasEvent("peerText 30001 peer after the restart"), kWaitMs);
    // A client that arrives after the restart sees both members, so their membership was announced
    // again.
    auto late = newClient();
    QVERIFY(loginAndEnter(*late, "20002", "10001"));
    QTRY_VERIFY_WITH_TIMEOUT(late->hasEvent("userJoined 30001 30001"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(late->hasEvent("userJoined 20001 20001"), kWaitMs);
}

// Texts leave at once: every socket of the library to the broker has
// TCP_NODELAY once connected, and again after the reconnect.
void TestSignallingLibrary::tcpNoDelayAfterConnectAndReconnect()
{
    auto student = newClient();
    QVERIFY(loginAndEnter(*student, "20001", "10001"));
    const auto allSet = [this]() {
        // The sockets of this process connected to the broker's port.
        const std::vector<int> sockets = TcpNoDelay::socketsConnectedTo("127.0.0.1", m_broker.port());
        if (sockets.size() < 2) // the session's and the channel's
            return false;
        for (int fd : sockets) {
            if (!TcpNoDelay::isSet(fd))
                return false;
        }
        return true;
    };
    // Checked once right after the login and join.
    QVERIFY(allSet());
    m_broker.stop();
    QTRY_VERIFY_WITH_TIMEOUT(student->hasEvent("reconnecting 1"), kWaitMs);
    QVERIFY(m_broker.start());
    QTRY_VERIFY_WITH_TIMEOUT(student->hasEvent("reconnected"), 20000);
    // Checked again after the reconnect, since the reconnect opens new sockets.
    QVERIFY(allSet());
}

void TestSignallingLibrary::sessionEndsWhenTheBrokerStaysAway()
{
    auto student = newClient();
    // Two attempts within a window of 2 s, so the session ends quickly once the broker stays away.
    student->login("20001", 2, 2);
    QTRY_VERIFY_WITH_TIMEOUT(student->hasEvent("loginSuccess 20001"), kWaitMs);
    m_broker.stop();
    QTRY_VERIFY_WITH_TIMEOUT(student->hasEvent(QString("logout %1").arg(LOGOUT_E_NET)), 15000);
    // At least two reconnect attempts are made before the session ends.
    QVERIFY(student->eventsStartingWith("reconnecting").size() >= 2);
    QVERIFY(!student->hasEvent("reconnected"));
    // Restarted so later tests find the broker running.
    QVERIFY(m_broker.start());
}

void TestSignallingLibrary::sessionEndsAfterItsAttempts()
{
    // Three attempts within a window of 30 s: the session ends after the
    // third, long before the window, so the caller can log in again.
    auto student = newClient();
    student->login("20001", 30, 3);
    QTRY_VERIFY_WITH_TIMEOUT(student->hasEvent("loginSuccess 20001"), kWaitMs);
    m_broker.stop();
    QTRY_VERIFY_WITH_TIMEOUT(student->hasEvent(QString("logout %1").arg(LOGOUT_E_NET)), 15000);
    // Exactly three attempts, numbered 1 to 3, and none after the third.
    QCOMPARE(student->eventsStartingWith("reconnecting"),
             (QStringList { QStringLiteral("reconnecting 1"), QStringLiteral("reconnecting 2"), QStringLiteral("reconnecting 3") }));
    QVERIFY(!student->hasEvent("reconnected"));
    QVERIFY(m_broker.start());
}

void TestSignallingLibrary::releaseWithoutLoopAndWhileLoggedIn()
{
    // Never looped: release returns at once.
    const QByteArray id = SignallingClient::defaultAppId().toUtf8();
    // An instance made straight from the factory, whose loop is never run.
    SignalApi *idle = getAgoraSDKInstanceWin(id.constData(), 32);
    QVERIFY(idle);
    idle->loginUser(id.constData(), 32, "20001", 5, "", 0, 0, "", 0, 30, 5);
    // release must return at once even after a login request.
    idle->release();

    // Logged in and in a channel: the others see the member leave.
    auto teacher = newClient();
    QVERIFY(loginAndEnter(*teacher, "30001", "10001"));
    {
        // Destroyed at the end of this block while still logged in and in the channel.
        SignallingClient student(m_broker.host(), m_broker.port());
        QVERIFY(loginAndEnter(student, "20001", "10001"));
        QTRY_VERIFY_WITH_TIMEOUT(teacher->hasEvent("userJoined 20001 20001"), kWaitMs);
    }
    // Destroying a logged-in client still lets the others see it leave.
    QTRY_VERIFY_WITH_TIMEOUT(teacher->hasEvent("userLeft 20001 20001"), kWaitMs);
}

void TestSignallingLibrary::unreadablePayloadsAreReportedAndDropped()
{
    auto student = newClient();
    QVERIFY(loginAndEnter(*student, "20001", "10001"));
    const QString root = "lessonry-signal/" + SignallingClient::defaultAppId();
    // Someone else's bytes on our topics: a stray publisher, not a client.
    const QList<QStringList> strays = {
        { root + "/channel/10001/text", "not a frame" },
        { root + "/channel/10001/member/30001/abc", "LSG1P\x00" },
        { root + "/user/20001/inbox", "LSG1I" },
    };
    // Each stray is published once without -r, so only the subscribers present now receive it.
    for (const QStringList &stray : strays) {
        QProcess publisher;
        publisher.start("mosquitto_pub", { "-h", m_broker.host(), "-p", QString::number(m_broker.port()), "-t",
                                           stray.at(0), "-m", stray.at(1) });
        QVERIFY(publisher.waitForFinished(kWaitMs));
        QCOMPARE(publisher.exitCode(), 0);
    }
    // One "error frame" event for each of the three strays.
    QTRY_COMPARE_WITH_TIMEOUT(student->eventsStartingWith("error frame").size(), 3, kWaitMs);
    // None of the strays turned into a text or a member.
    QVERIFY(student->eventsStartingWith("channelText").isEmpty());
    QVERIFY(student->eventsStartingWith("peerText").isEmpty());
    QVERIFY(student->eventsStartingWith("userJoined").isEmpty());

    // And the session carries on.
    student->sendChannelText("10001", "still here", "{s1}");
    // The send still succeeds after the strays.
    QTRY_VERIFY_WITH_TIMEOUT(student->hasEvent("sendOk {s1}"), kWaitMs);
}

void TestSignallingLibrary::peerProcessTalksAndItsDeathIsSeen()
{
    auto teacher = newClient();
    QVERIFY(loginAndEnter(*teacher, "30001", "10001"));

    QProcess peer;
    // The helper's errors show in the test's own output.
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(TestUtil::binDir() + "/helper_signallingpeer",
               { m_broker.host(), QString::number(m_broker.port()) });
    QVERIFY2(peer.waitForStarted(kWaitMs), qPrintable(peer.errorString()));
    QString output;
    auto seen = [&](const QString &line) {
        output += QString::fromUtf8(peer.readAllStandardOutput());
        return output.split('\n').contains(line);
    };
    QTRY_VERIFY_WITH_TIMEOUT(seen("ready"), kWaitMs);
    peer.write("login 20001\n");
    QTRY_VERIFY_WITH_TIMEOUT(seen("loginSuccess 20001"), kWaitMs);
    peer.write("enter 10001\n");
    QTRY_VERIFY_WITH_TIMEOUT(seen("joined 10001"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(seen("userJoined 30001 30001"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(teacher->hasEvent("userJoined 20001 20001"), kWaitMs);

    // Two commands in one write, each on its own line: command, target, id, then the text.
    peer.write("channel 10001 {c1} hello from the student\npeer 30001 {c2} just for you\n");
    QTRY_VERIFY_WITH_TIMEOUT(teacher->hasEvent("channelText 10001 20001 hello from the student"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(teacher->hasEvent("peerText 20001 just for you"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(seen("sendOk {c1}") && seen("sendOk {c2}"), kWaitMs);

    teacher->sendChannelText("10001", "hello from the teacher", "{t1}");
    teacher->sendPeerText("20001", "see me after class", "{t2}");
    QTRY_VERIFY_WITH_TIMEOUT(seen("channelText 10001 30001 hello from the teacher"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(seen("peerText 30001 see me after class"), kWaitMs);

    // Killed without a word: its will tells the channel.
    peer.kill();
    QVERIFY(peer.waitForFinished(kWaitMs));
    // The teacher sees the member leave although the peer never logged out or left the channel.
    QTRY_VERIFY_WITH_TIMEOUT(teacher->hasEvent("userLeft 20001 20001"), kWaitMs);
}

TEST_MESSAGES_GUILESS_MAIN(TestSignallingLibrary)
#include "tst_signallinglibrary.moc"
