// The signalling client and its login, channel and message managers, on
// our signalling library over a real broker; the other side of the class is
// a second library object in this process.

#include "actionlogreader.h"
#include "biz/im/agora/agoraimchannelmgr.h"
#include "biz/im/agora/agoraimsdk.h"
#include "biz/im/agora/agoraloginmgr.h"
#include "biz/im/agora/agoramsgmgr.h"
#include "mgr/message/sendandreceivemsg.h"
#include "mgr/singleton.h"
#include "mosquittobroker.h"
#include "platform/signalling/signaltesthooks.h"
#include "signallingclient.h"
#include "testmain.h"
#include "utility/actionlog.h"

#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <thread>
#include <vector>

using namespace agora_sdk_win;

namespace {

// Drives the signalling singletons AgoraIMSdk, AgoraLoginMgr, AgoraIMChannelMgr and AgoraMsgMgr
// against a MosquittoBroker started for the run. A SignallingClient is logged in as teacher 30001
// and sits in class 10001 from initTestCase on. Results are read three ways: signal spies, the
// message lines caught by captureMessage, and the action log file read by records(). init() clears
// the caught lines and the teacher's events and leaves any joined channel, but the action log and
// the login state carry over. QtTest runs the slots in declaration order, so several tests rely on
// what earlier ones left. kWaitMs bounds every wait on the library.
const int kWaitMs = 10000;
const QString kStudent = QStringLiteral("20001");
const QString kTeacher = QStringLiteral("30001");
const QString kClass = QStringLiteral("10001");
const QString kKey = QStringLiteral("sig-key-of-class");

// The library's callbacks log on its own thread, so the lines are caught
// under a lock (MessageCatcher is for the GUI thread only).
QMutex s_logMutex;
// Grows until clearLog(). init() empties it before each test, so logged() only sees that test's
// lines.
QStringList s_logLines;
// Holds the handler replaced in initTestCase. It is restored in cleanupTestCase and gets fatal
// messages in the meantime.
QtMessageHandler s_previousHandler = nullptr;

// Runs on whichever thread logs, so the append happens under s_logMutex. The locker's scope ends
// before any call to the previous handler.
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker locker(&s_logMutex);
        s_logLines.append(message);
    }
    // Only fatal messages reach the previous handler. Every other message is kept only in
    // s_logLines and is not printed.
    if (type == QtFatalMsg && s_previousHandler)
        s_previousHandler(type, context, message);
}

// Returns a copy taken under the lock, so callers can scan it while the library thread keeps
// logging.
QStringList logLines()
{
    QMutexLocker locker(&s_logMutex);
    return s_logLines;
}

// Matches a whole line exactly, not a substring: logged("onError") needs a line that is just that
// word.
bool logged(const QString &line)
{
    return logLines().contains(line);
}

void clearLog()
{
    QMutexLocker locker(&s_logMutex);
    s_logLines.clear();
}

} // namespace

class TestAgoraSignalling : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    // Before anything has logged in.
    void loginFailureBeforeAnySuccess();

    // AgoraIMSdk
    void initAgainKeepsTheLibraryObject();
    void callbackGuards();
    void textsAreReadUpToTheirLength_data();
    void textsAreReadUpToTheirLength();
    void queuedTextsAreCopies();
    void textsAreReadOnTheLibraryThread();
    void destructionStopsAndJoinsTheNetworkThread();

    // AgoraLoginMgr
    void loginSuccess();
    void logoutCodes_data();
    void logoutCodes();
    void normalLogoutAndKick();
    void lostConnectionReconnectsOrDisconnects();
    void uidBeyondSignedRange();

    // AgoraIMChannelMgr
    void joinFailsWhenNotLoggedIn();
    void joinLeaveAndMembers();
    void joinedCallbackForAnotherChannelReplacesIt();

    // AgoraMsgMgr
    void sendsRefusedOutsideAChannel();
    void channelAndPeerSendsAndReceives();
    void failedMessageIsResentUnderItsId();
    void resendRefusals();

private:
    bool loginStudent(const QString &account = kStudent);
    bool enterClass();
    QStringList records() const;
    bool hasRecord(const QString &kind, const QString &name, const QString &info) const;

    // Holds servers.ini for the broker and the action log; both go when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    QString m_actionLogPath;
    MosquittoBroker m_broker;
    // The class's other side for the whole run. It is reset in cleanupTestCase before the
    // singletons are released.
    std::unique_ptr<SignallingClient> m_teacher;
};

void TestAgoraSignalling::initTestCase()
{
    // The broker must be running before the SDK and the teacher below connect to it.
    QVERIFY(m_broker.startWithServersIni(m_dir.filePath(QStringLiteral("servers.ini"))));
    m_actionLogPath = m_dir.filePath(QStringLiteral("test.action.log"));
    QVERIFY(ActionLog::instance()->init(m_actionLogPath));
    // Installed before the SDK's init, so the line the network thread logs when it starts is
    // caught.
    s_previousHandler = qInstallMessageHandler(captureMessage);

    AgoraIMSdk::instance()->init();
    QVERIFY(AgoraIMSdk::instance()->getAgoraAPI());
    // QTRY polls while running the event loop, so lines logged on the network thread are seen as
    // they arrive.
    QTRY_VERIFY_WITH_TIMEOUT(logged("begin runAgoraNetworkThread"), kWaitMs);

    m_teacher = std::make_unique<SignallingClient>(m_broker.host(), m_broker.port(), AgoraIMSdk::getAppId());
    m_teacher->login(kTeacher);
    QTRY_VERIFY_WITH_TIMEOUT(m_teacher->hasEvent("loginSuccess 30001"), kWaitMs);
    // The teacher joins before any test does; joinLeaveAndMembers expects the teacher to be
    // announced to the student as already present.
    m_teacher->enterChannel(kClass);
    QTRY_VERIFY_WITH_TIMEOUT(m_teacher->hasEvent("joined 10001"), kWaitMs);
}

void TestAgoraSignalling::init()
{
    // Callbacks played by hand may have left a channel joined: leave it,
    // and let the library's answer pass before the test starts.
    AgoraIMChannelMgr *channels = AgoraIMChannelMgr::instance();
    if (channels->isInChannel()) {
        QSignalSpy left(channels, &AgoraIMChannelMgr::signal_onChannelLeaved);
        channels->leaveChannel();
        QVERIFY(left.wait(kWaitMs));
    }
    clearLog();
    m_teacher->clearEvents();
}

void TestAgoraSignalling::cleanupTestCase()
{
    // The teacher goes first. clearLog then leaves only what releasing the singletons logs, so the
    // check below sees the network thread's end line from that release.
    m_teacher.reset();
    clearLog();
    // As at the end of main(): the network thread ends before its owner.
    releaseSingletons();
    QVERIFY(logged("end runAgoraNetworkThread"));
    // Restored only after the network thread has ended, since that thread logs through
    // captureMessage.
    qInstallMessageHandler(s_previousHandler);
    ActionLog::instance()->close();
}

QStringList TestAgoraSignalling::records() const
{
    // Reads the whole action log again on each call and skips empty lines. clearLog() does not
    // touch this file, so records from earlier tests stay visible.
    return ActionLogReader::text(m_actionLogPath).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool TestAgoraSignalling::hasRecord(const QString &kind, const QString &name, const QString &info) const
{
    // A line matches when it starts with "kind," and ends with ",name,info". For example,
    // hasRecord("normal", "sig_login_start", "{uid:20001}") accepts any line beginning "normal,"
    // and ending ",sig_login_start,{uid:20001}".
    for (const QString &line : records()) {
        if (line.startsWith(kind + QLatin1Char(',')) && line.endsWith(QLatin1Char(',') + name + QLatin1Char(',') + info))
            return true;
    }
    return false;
}

bool TestAgoraSignalling::loginStudent(const QString &account)
{
    // The spy exists before login() is called, so a success emitted during the call is not missed.
    QSignalSpy success(AgoraLoginMgr::instance(), &AgoraLoginMgr::signal_onLoginSuccess);
    AgoraLoginMgr::instance()->login(account, kKey);
    // wait() returns false when the signal was already emitted before it started, for example
    // inside login() itself. The spy's count decides in that case.
    return success.wait(kWaitMs) || success.count() > 0;
}

bool TestAgoraSignalling::enterClass()
{
    AgoraIMChannelMgr *channels = AgoraIMChannelMgr::instance();
    // Being in any channel counts as success; the channel id is not compared with kClass.
    if (channels->isInChannel())
        return true;
    QSignalSpy joined(channels, &AgoraIMChannelMgr::signal_onChannelJoined);
    channels->joinChannel(kClass);
    return joined.wait(kWaitMs) || joined.count() > 0;
}

// --- AgoraIMSdk ------------------------------------------------------------

void TestAgoraSignalling::initAgainKeepsTheLibraryObject()
{
    AgoraIMSdk *sdk = AgoraIMSdk::instance();
    SignalApi *api = sdk->getAgoraAPI();
    // The interface cast must give the address of the ICallBack base, and the class cast must give
    // the object itself. The two can differ under multiple inheritance.
    QCOMPARE(sdk->qt_metacast("agora_sdk_win::ICallBack"), static_cast<void *>(static_cast<ICallBack *>(sdk)));
    QCOMPARE(sdk->qt_metacast("AgoraIMSdk"), static_cast<void *>(sdk));
    // The restart loop runs every manager's init again.
    sdk->init();
    QVERIFY(logged("agoraAPI is already inited"));
    QCOMPARE(sdk->getAgoraAPI(), api);

    // Still one connection per signal: one outcome, once.
    QSignalSpy success(AgoraLoginMgr::instance(), &AgoraLoginMgr::signal_onLoginSuccess);
    QSignalSpy received(AgoraMsgMgr::instance(), &AgoraMsgMgr::signal_onMessagePeerReceive);
    // The callbacks are played by hand on the GUI thread. Had init connected the managers a second
    // time, each spy would count 2.
    sdk->onLoginSuccess(20001, 1);
    // The account "30001" is passed with its length 5, then uid 30001, then the text "hi" with its
    // length 2.
    sdk->onMessageInstantReceive("30001", 5, 30001, "hi", 2);
    QCOMPARE(success.count(), 1);
    QCOMPARE(received.count(), 1);
}

void TestAgoraSignalling::callbackGuards()
{
    AgoraIMSdk *sdk = AgoraIMSdk::instance();
    QSignalSpy joined(sdk, &AgoraIMSdk::signal_onChannelJoined);
    QSignalSpy userJoined(sdk, &AgoraIMSdk::signal_onChannelUserJoined);
    QSignalSpy sendOk(sdk, &AgoraIMSdk::signal_onMessageSendSuccess);
    QSignalSpy channelText(sdk, &AgoraIMSdk::signal_onMessageChannelReceive);

    // A null pointer with a nonzero length is dropped in all four callbacks, and the first two
    // also log it; none of the four spies fires.
    sdk->onChannelJoined(nullptr, 5);
    QVERIFY(logged("channleId is null"));
    sdk->onChannelUserJoined(nullptr, 5, 1);
    QVERIFY(logged("account is null"));
    sdk->onMessageSendSuccess(nullptr, 3);
    sdk->onMessageChannelReceive("10001", 5, "30001", 5, 30001, nullptr, 3);
    QCOMPARE(joined.count() + userJoined.count() + sendOk.count() + channelText.count(), 0);

    // Only null is refused: an empty account still travels.
    sdk->onMessageChannelReceive("10001", 5, "", 0, 0, "text", 4);
    QCOMPARE(channelText.count(), 1);
    // The empty account arrives as an empty QString, next to the text.
    QCOMPARE(channelText.at(0).at(1).toString(), QString());
    QCOMPARE(channelText.at(0).at(2).toString(), QStringLiteral("text"));

    // With a null description only a bare "onError" line is logged. With one, the name, error code
    // and text are formatted into the line.
    sdk->onError("net", 3, 7, nullptr, 0);
    QVERIFY(logged("onError"));
    sdk->onError("net", 3, 7, "broken", 6);
    QVERIFY(logged("agora:onError, name:net, ecode:7, desc:broken"));
}

void TestAgoraSignalling::textsAreReadUpToTheirLength_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("expected");
    // Each row gives the bytes, the length passed to the callback and the channel id that must
    // come out. The NUL row stops at byte 3 although 7 are passed. The UTF-8 row passes 6 bytes,
    // three per character.
    QTest::newRow("no NUL within the length") << QByteArray("10001", 5) << 5 << "10001";
    QTest::newRow("shorter length than the bytes") << QByteArray("10001XYZ", 8) << 5 << "10001";
    QTest::newRow("NUL before the length") << QByteArray("100\0XYZ", 7) << 7 << "100";
    QTest::newRow("zero length") << QByteArray("abc", 3) << 0 << "";
    QTest::newRow("multi-byte UTF-8") << QByteArray("课堂") << 6 << QStringLiteral("课堂");
}

void TestAgoraSignalling::textsAreReadUpToTheirLength()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, length);
    QFETCH(QString, expected);
    // A buffer of exactly the given bytes, with nothing after them.
    std::vector<char> buffer(bytes.constData(), bytes.constData() + bytes.size());
    QSignalSpy joined(AgoraIMSdk::instance(), &AgoraIMSdk::signal_onChannelJoined);
    // The length bounds the read. There is no terminator after the bytes, so reading past the
    // length would run off the end of the vector.
    AgoraIMSdk::instance()->onChannelJoined(buffer.data(), size_t(length));
    QCOMPARE(joined.count(), 1);
    QCOMPARE(joined.at(0).at(0).toString(), expected);
}

void TestAgoraSignalling::queuedTextsAreCopies()
{
    // Spied on AgoraMsgMgr, so the text must pass through the SDK's signal into the manager.
    QSignalSpy received(AgoraMsgMgr::instance(), &AgoraMsgMgr::signal_onMessageChannelReceive);
    // From a library thread, with a buffer that is gone once the call returns.
    std::thread library([]() {
        char channel[] = "10001";
        char account[] = "30001";
        char msg[] = "{\"type\":300}";
        // sizeof(msg) - 1 leaves out the terminator, so the length passed is 12.
        AgoraIMSdk::instance()->onMessageChannelReceive(channel, 5, account, 5, 30001, msg, sizeof(msg) - 1);
        // The buffers are overwritten before the GUI thread delivers anything. The spy sees the
        // right values only if the callback copied them before returning.
        std::fill(std::begin(msg), std::end(msg), 'X');
        std::fill(std::begin(channel), std::end(channel), 'X');
    });
    library.join();
    // Nothing arrives until wait() runs the event loop, because the signal crossed from another
    // thread.
    QVERIFY(received.wait(kWaitMs));
    QCOMPARE(received.at(0), (QVariantList { kClass, kTeacher, QStringLiteral("{\"type\":300}") }));
}

// Each received text is read on the thread the library calls back on:
// one too long and one that is no JSON are dropped there, before the GUI
// thread has handled any event; the envelope reaches the message layer
// read.
void TestAgoraSignalling::textsAreReadOnTheLibraryThread()
{
    clearLog();
    QSignalSpy read(AgoraMsgMgr::instance(), &AgoraMsgMgr::signal_onEnvelopeReceive);
    // The text is kMaxMessageChars + 10 characters long: 8 for the opening {"pad":" and 2 for the
    // closing "}. It is all ASCII, so its byte size is also the character count that the drop line
    // cites.
    const QByteArray tooLong = "{\"pad\":\"" + QByteArray(SendAndReceiveMsg::kMaxMessageChars, ' ') + "\"}";
    const QByteArray envelope = "{\"sender\":\"30001\",\"type\":300,\"uuid\":\"read-on-library-thread\"}";
    std::thread library([&tooLong, &envelope]() {
        for (const QByteArray &text : { QByteArray("not json"), tooLong, envelope })
            AgoraIMSdk::instance()->onMessageChannelReceive("10001", 5, "30001", 5, 30001, text.constData(), size_t(text.size()));
    });
    library.join();
    const QStringList lines = logLines();
    // Only "not json" fails to parse. tooLong is valid JSON and is caught by its size instead.
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^parse json error:"))).size(), 1);
    QVERIFY(lines.contains(QStringLiteral("drop msg: it has %1 characters").arg(tooLong.size())));
    QCOMPARE(read.count(), 0);
    QVERIFY(read.wait(kWaitMs));
    QCOMPARE(read.count(), 1);
    const ReceivedEnvelope got = read.at(0).at(0).value<ReceivedEnvelope>();
    QCOMPARE(got.header().sender, kTeacher);
    QCOMPARE(got.header().type, 300);
    // The received envelope carries the raw text along with the parsed header.
    QCOMPARE(got.text(), QString::fromUtf8(envelope));
}

void TestAgoraSignalling::destructionStopsAndJoinsTheNetworkThread()
{
    // A second, separate SDK object with its own library object and network thread; the
    // singleton's are left alone.
    auto *sdk = new AgoraIMSdk;
    sdk->initAgora();
    QVERIFY(sdk->getAgoraAPI());
    QVERIFY(sdk->getAgoraAPI() != AgoraIMSdk::instance()->getAgoraAPI());
    // Exactly one start line is expected, since init() cleared the log and the singleton's thread
    // had started long before.
    QTRY_COMPARE_WITH_TIMEOUT(logLines().count("begin runAgoraNetworkThread"), 1, kWaitMs);
    // A QThread deleted while running would abort the process here.
    delete sdk;
    // Checked right after delete with no wait, so the destructor must have joined the thread
    // before returning.
    QCOMPARE(logLines().count("end runAgoraNetworkThread"), 1);
}

// --- AgoraLoginMgr -----------------------------------------------------------

void TestAgoraSignalling::loginFailureBeforeAnySuccess()
{
    // Runs first of all the slots, since QtTest follows declaration order. The empty uid expected
    // below holds only while no login has succeeded.
    QSignalSpy failed(AgoraLoginMgr::instance(), &AgoraLoginMgr::signal_onLoginFailed);
    QSignalSpy network(AgoraLoginMgr::instance(), &AgoraLoginMgr::signal_networkStatusChanged);
    // An account of "20/01" is refused with LOGIN_E_ACCOUNT, and the start record still shows the
    // raw account.
    AgoraLoginMgr::instance()->login(QStringLiteral("20/01"), kKey);
    QVERIFY(failed.wait(kWaitMs));
    QCOMPARE(failed.at(0).at(0).toInt(), int(LOGIN_E_ACCOUNT));
    // A failed login emits no network status change.
    QVERIFY(network.isEmpty());
    QVERIFY(hasRecord("normal", "sig_login_start", "{uid:20/01}"));
    // No login has succeeded yet: the uid is empty.
    QVERIFY(hasRecord("error", "sig_login_failure", QStringLiteral("{uid:, code:%1}").arg(LOGIN_E_ACCOUNT)));
    QVERIFY(logged(QStringLiteral("actionError -> actionName:sig_login_failure, actionInfo:{uid:, code:%1}")
                       .arg(LOGIN_E_ACCOUNT)));
}

void TestAgoraSignalling::loginSuccess()
{
    QSignalSpy success(AgoraLoginMgr::instance(), &AgoraLoginMgr::signal_onLoginSuccess);
    QSignalSpy network(AgoraLoginMgr::instance(), &AgoraLoginMgr::signal_networkStatusChanged);
    AgoraLoginMgr::instance()->login(kStudent, kKey);
    QVERIFY(success.wait(kWaitMs));
    QCOMPARE(success.at(0).at(0).value<uint32_t>(), uint32_t(20001));
    // A successful login emits networkStatusChanged exactly once, with true.
    QCOMPARE(network.count(), 1);
    QCOMPARE(network.at(0).at(0).toBool(), true);
    QVERIFY(hasRecord("normal", "sig_login_start", "{uid:20001}"));
    QVERIFY(hasRecord("normal", "sig_login_success", "{uid:20001}"));
    QVERIFY(logged("slot_onLoginSuccess, uid_:20001"));
    // The class's key opens the class: it is not written to the log.
    QVERIFY(logged(QStringLiteral("im:login uid:20001, token:****(%1)").arg(kKey.size())));
    // The key is 16 characters long, so the token is logged as "****(16)". The loop checks that no
    // caught line contains the key itself.
    for (const QString &line : logLines())
        QVERIFY2(!line.contains(kKey), qPrintable(line));
}

void TestAgoraSignalling::logoutCodes_data()
{
    // Each row lists, in emission order, what the four signals give for one logout code. Codes 101
    // and 103 emit a single signal each. Codes 102 and 0 both report a disconnect carrying the
    // code, followed by network false.
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("normal") << 101 << QStringList { "normal" };
    QTest::newRow("kicked") << 103 << QStringList { "kicked" };
    QTest::newRow("lost") << 102 << QStringList { "disconnected 102", "network false" };
    QTest::newRow("zero") << 0 << QStringList { "disconnected 0", "network false" };
}

void TestAgoraSignalling::logoutCodes()
{
    QFETCH(int, code);
    QFETCH(QStringList, expected);
    AgoraLoginMgr *mgr = AgoraLoginMgr::instance();
    QStringList emitted;
    // Context object for the four connections. It is destroyed at return, which disconnects the
    // lambdas before the captured emitted list goes away.
    QObject guard;
    connect(mgr, &AgoraLoginMgr::signal_onNormalLogut, &guard, [&]() { emitted << "normal"; });
    connect(mgr, &AgoraLoginMgr::signal_onKicked, &guard, [&]() { emitted << "kicked"; });
    connect(mgr, &AgoraLoginMgr::signal_onDisconnected, &guard,
            [&](int ecode) { emitted << QStringLiteral("disconnected %1").arg(ecode); });
    connect(mgr, &AgoraLoginMgr::signal_networkStatusChanged, &guard,
            [&](bool connected) { emitted << QStringLiteral("network %1").arg(connected ? "true" : "false"); });
    // Calls the slot directly; no library is involved.
    mgr->slot_onLogout(code);
    QCOMPARE(emitted, expected);
    // uid 20001 is the one loginSuccess left behind. Every row expects it, so this slot does not
    // clear it.
    QVERIFY(hasRecord("normal", "sig_login_logout", QStringLiteral("{uid:20001, code:%1}").arg(code)));
}

void TestAgoraSignalling::normalLogoutAndKick()
{
    QVERIFY(loginStudent());
    QSignalSpy normal(AgoraLoginMgr::instance(), &AgoraLoginMgr::signal_onNormalLogut);
    // logout() goes through the library, and its answer arrives as signal_onNormalLogut.
    AgoraLoginMgr::instance()->logout();
    QVERIFY(normal.wait(kWaitMs));
    QVERIFY(logged("im:logout"));
    QVERIFY(logged("normal logout"));

    QVERIFY(loginStudent());
    QSignalSpy kicked(AgoraLoginMgr::instance(), &AgoraLoginMgr::signal_onKicked);
    QSignalSpy disconnected(AgoraLoginMgr::instance(), &AgoraLoginMgr::signal_onDisconnected);
    // A login in the account's name without its key ends nothing.
    SignallingClient classmate(m_broker.host(), m_broker.port(), AgoraIMSdk::getAppId());
    classmate.login(kStudent, 30, 5, QStringLiteral("a classmate's own key"));
    QTRY_VERIFY_WITH_TIMEOUT(logged("agora im log:a login notice without a valid proof of the account dropped"),
                             kWaitMs);
    // The drop line shows the notice was handled, so an empty spy here means it ended nothing.
    QVERIFY(kicked.isEmpty());
    // The same account, with its key, logs in elsewhere.
    SignallingClient elsewhere(m_broker.host(), m_broker.port(), AgoraIMSdk::getAppId());
    elsewhere.login(kStudent, 30, 5, kKey);
    // A kick emits signal_onKicked alone, as code 103 does in logoutCodes, and records that code.
    QVERIFY(kicked.wait(kWaitMs));
    QVERIFY(logged("kicked by someone else"));
    QVERIFY(hasRecord("normal", "sig_login_logout", "{uid:20001, code:103}"));
    QVERIFY(disconnected.isEmpty());
}

void TestAgoraSignalling::lostConnectionReconnectsOrDisconnects()
{
    QVERIFY(loginStudent());
    SignalApi *api = AgoraIMSdk::instance()->getAgoraAPI();
    // With true, the library retries. Both the manager's and the SDK's retry lines appear with
    // nretry:1, and the reconnect is logged once.
    QVERIFY(SignalTestHooks::loseConnection(api, true));
    QTRY_VERIFY_WITH_TIMEOUT(logged("slot_onReconnecting nretry:1"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(logLines().filter(QRegularExpression("^slot_onReconnecting slot_onReconnected, fd:\\d+$"))
                                 .size() == 1,
                             kWaitMs);
    QVERIFY(logged("onReconnecting nretry:1"));

    QSignalSpy disconnected(AgoraLoginMgr::instance(), &AgoraLoginMgr::signal_onDisconnected);
    QSignalSpy network(AgoraLoginMgr::instance(), &AgoraLoginMgr::signal_networkStatusChanged);
    // With false, the loss ends the session: LOGOUT_E_NET and a single network-false status.
    QVERIFY(SignalTestHooks::loseConnection(api, false));
    QVERIFY(disconnected.wait(kWaitMs));
    QCOMPARE(disconnected.at(0).at(0).toInt(), int(LOGOUT_E_NET));
    QCOMPARE(network.count(), 1);
    QCOMPARE(network.at(0).at(0).toBool(), false);
    QVERIFY(logged("disconnected"));
}

void TestAgoraSignalling::uidBeyondSignedRange()
{
    // 3000000000 fits uint32_t but not int. Logged as a signed value it becomes 3000000000 -
    // 4294967296 = -1294967296, while the action records keep the account text.
    QVERIFY(loginStudent(QStringLiteral("3000000000")));
    QVERIFY(hasRecord("normal", "sig_login_success", "{uid:3000000000}"));
    QVERIFY(logged("slot_onLoginSuccess, uid_:-1294967296"));
    QSignalSpy failed(AgoraLoginMgr::instance(), &AgoraLoginMgr::signal_onLoginFailed);
    // Fed by hand, the failure record still names the last successful uid.
    AgoraLoginMgr::instance()->slot_onLoginFailed(7);
    QVERIFY(hasRecord("error", "sig_login_failure", "{uid:3000000000, code:7}"));
    QSignalSpy normal(AgoraLoginMgr::instance(), &AgoraLoginMgr::signal_onNormalLogut);
    // Ends logged out, which joinFailsWhenNotLoggedIn, next in order, relies on.
    AgoraLoginMgr::instance()->logout();
    QVERIFY(normal.wait(kWaitMs));
}

// --- AgoraIMChannelMgr ---------------------------------------------------------

void TestAgoraSignalling::joinFailsWhenNotLoggedIn()
{
    AgoraIMChannelMgr *channels = AgoraIMChannelMgr::instance();
    QSignalSpy failed(channels, &AgoraIMChannelMgr::signal_onChannelJoinFailed);
    // The refusal comes back through the signal with CHANNEL_E_NOT_LOGGED_IN, after the join
    // attempt has been recorded.
    channels->joinChannel(kClass);
    QVERIFY(failed.wait(kWaitMs));
    QCOMPARE(failed.at(0), (QVariantList { kClass, int(CHANNEL_E_NOT_LOGGED_IN) }));
    QVERIFY(!channels->isInChannel());
    QVERIFY(hasRecord("normal", "sig_joinchannel", "{channelid:10001}"));
    QVERIFY(hasRecord("error", "sig_joinchannel_failure",
                      QStringLiteral("{channelid:10001, code:%1}").arg(CHANNEL_E_NOT_LOGGED_IN)));
    QVERIFY(logged(QStringLiteral("im:slot_onChannelJoinFailed channleId:10001,ecode:%1").arg(CHANNEL_E_NOT_LOGGED_IN)));
}

void TestAgoraSignalling::joinLeaveAndMembers()
{
    QVERIFY(loginStudent());
    AgoraIMChannelMgr *channels = AgoraIMChannelMgr::instance();
    QSignalSpy joined(channels, &AgoraIMChannelMgr::signal_onChannelJoined);
    QSignalSpy userJoined(channels, &AgoraIMChannelMgr::signal_onChannelUserJoined);
    channels->joinChannel(kClass);
    // Joined only once the library says so.
    QVERIFY(!channels->isInChannel());
    QVERIFY(joined.wait(kWaitMs));
    QCOMPARE(joined.at(0).at(0).toString(), kClass);
    QVERIFY(channels->isInChannel());
    QCOMPARE(channels->getChannelId(), kClass);
    QVERIFY(hasRecord("normal", "sig_joinchannel_success", "{channelid:10001}"));
    // The teacher was there first.
    QTRY_VERIFY_WITH_TIMEOUT(!userJoined.isEmpty(), kWaitMs);
    QCOMPARE(userJoined.at(0).at(0).toString(), kTeacher);
    QVERIFY(hasRecord("normal", "rtc_ChannelUserJoined", "uid=30001"));
    QTRY_VERIFY_WITH_TIMEOUT(m_teacher->hasEvent("userJoined 20001 20001"), kWaitMs);

    // A classmate comes and goes.
    QSignalSpy userLeft(channels, &AgoraIMChannelMgr::signal_onChannelUserLeaved);
    {
        SignallingClient classmate(m_broker.host(), m_broker.port(), AgoraIMSdk::getAppId());
        classmate.login("20002");
        QTRY_VERIFY_WITH_TIMEOUT(classmate.hasEvent("loginSuccess 20002"), kWaitMs);
        classmate.enterChannel(kClass);
        QTRY_VERIFY_WITH_TIMEOUT(userJoined.count() == 2, kWaitMs);
        QCOMPARE(userJoined.at(1).at(0).toString(), QStringLiteral("20002"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!userLeft.isEmpty(), kWaitMs);
    QCOMPARE(userLeft.at(0).at(0).toString(), QStringLiteral("20002"));
    QVERIFY(hasRecord("normal", "rtc_ChannelUserJLeaved", "uid=20002"));
    QVERIFY(logged("im:slot_onChannelUserLeaved uid:20002"));

    // Leaving counts at once; the library's answer follows.
    QSignalSpy left(channels, &AgoraIMChannelMgr::signal_onChannelLeaved);
    channels->leaveChannel();
    QVERIFY(!channels->isInChannel());
    QVERIFY(hasRecord("normal", "sig_exitchannel", "{channelid:10001}"));
    QVERIFY(left.wait(kWaitMs));
    // The answer names the channel left, with code 0.
    QCOMPARE(left.at(0), (QVariantList { kClass, 0 }));
    QVERIFY(hasRecord("normal", "rtc_ChannelLeaved", "channelId=10001,code=0"));
    QTRY_VERIFY_WITH_TIMEOUT(m_teacher->hasEvent("userLeft 20001 20001"), kWaitMs);

    clearLog();
    // A second leave while outside is logged and recorded with an empty channel id.
    channels->leaveChannel();
    QVERIFY(logged("already not in channel"));
    QVERIFY(hasRecord("normal", "sig_exitchannel", "{channelid:}"));
}

void TestAgoraSignalling::joinedCallbackForAnotherChannelReplacesIt()
{
    AgoraIMChannelMgr *channels = AgoraIMChannelMgr::instance();
    // Fed by hand while outside any channel: a joined callback for 10009 sets the current channel
    // even though no join was asked for.
    channels->slot_onChannelJoined(QStringLiteral("10009"));
    QCOMPARE(channels->getChannelId(), QStringLiteral("10009"));
    // A join failure and the library's left callback change nothing.
    channels->slot_onChannelJoinFailed(kClass, 1);
    channels->slot_onChannelLeaved(QStringLiteral("10009"), 0);
    QCOMPARE(channels->getChannelId(), QStringLiteral("10009"));
    // Only leaveChannel clears it, so the next test's init() finds nothing to leave.
    channels->leaveChannel();
    QVERIFY(!channels->isInChannel());
}

// --- AgoraMsgMgr -------------------------------------------------------------------

void TestAgoraSignalling::sendsRefusedOutsideAChannel()
{
    QVERIFY(loginStudent());
    AgoraMsgMgr *messages = AgoraMsgMgr::instance();
    QVERIFY(!AgoraIMChannelMgr::instance()->isInChannel());
    // An empty id means the send was refused.
    QCOMPARE(messages->sendChannelMsg(QStringLiteral("nobody hears")), QString());
    QVERIFY(logged("not in channel"));

    // A peer message needs no channel.
    QSignalSpy sent(messages, &AgoraMsgMgr::signal_onMessageSendSuccess);
    // Logged in but outside any channel, the peer message is still sent and recorded under a fresh
    // id.
    const QString id = messages->sendPeerMsg(kTeacher, QStringLiteral("a word before class"));
    QVERIFY(!id.isEmpty());
    AgoraMsgRecord record;
    QVERIFY(messages->getMsg(id, record));
    QCOMPARE(record.peerId, kTeacher);
    QCOMPARE(record.content, QStringLiteral("a word before class"));
    QVERIFY(logged("sendPeerMsg:" + record.toString()));
    QVERIFY(sent.wait(kWaitMs));
    QCOMPARE(sent.at(0).at(0).toString(), id);
    QTRY_VERIFY_WITH_TIMEOUT(m_teacher->hasEvent("peerText 20001 a word before class"), kWaitMs);
}

void TestAgoraSignalling::channelAndPeerSendsAndReceives()
{
    QVERIFY(loginStudent());
    QVERIFY(enterClass());
    AgoraMsgMgr *messages = AgoraMsgMgr::instance();
    QSignalSpy sent(messages, &AgoraMsgMgr::signal_onMessageSendSuccess);

    const QString text = QStringLiteral("{\"type\":1,\"data\":{\"content\":\"你好\"}}");
    const QString first = messages->sendChannelMsg(text);
    const QString second = messages->sendChannelMsg(text);
    // Ids are a lowercase UUID in braces, and two sends of the same text get different ids.
    QVERIFY(QRegularExpression("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$").match(first).hasMatch());
    QVERIFY(first != second);
    AgoraMsgRecord record;
    QVERIFY(messages->getMsg(first, record));
    QCOMPARE(record.id, first);
    QCOMPARE(record.peerId, kClass);
    QCOMPARE(record.content, text);
    // The timestamp is in milliseconds since the epoch and lies within a minute of now.
    QVERIFY(qAbs(record.timestamp - QDateTime::currentMSecsSinceEpoch()) < 60000);
    QVERIFY(logged("send channel msg:" + record.toString()));
    // Both sends are confirmed and both reach the teacher; identical texts are not merged.
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 2, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_teacher->eventsStartingWith("channelText 10001 20001 " + text).size(), 2, kWaitMs);

    // Confirmed records are the message layer's to remove.
    messages->removeMsg(first);
    QVERIFY(!messages->getMsg(first, record));
    QVERIFY(messages->getMsg(second, record));

    QSignalSpy channelText(messages, &AgoraMsgMgr::signal_onMessageChannelReceive);
    QSignalSpy peerText(messages, &AgoraMsgMgr::signal_onMessagePeerReceive);
    // The teacher's own ids are not passed on. Channel text gives the channel, sender and text,
    // and peer text gives the sender and text.
    m_teacher->sendChannelText(kClass, QStringLiteral("turn to page 2"), "{t1}");
    m_teacher->sendPeerText(kStudent, QStringLiteral("well done"), "{t2}");
    QVERIFY(channelText.wait(kWaitMs));
    QCOMPARE(channelText.at(0), (QVariantList { kClass, kTeacher, QStringLiteral("turn to page 2") }));
    QTRY_COMPARE_WITH_TIMEOUT(peerText.count(), 1, kWaitMs);
    QCOMPARE(peerText.at(0), (QVariantList { kTeacher, QStringLiteral("well done") }));
    QVERIFY(logged("slot_onMessagePeerReceive, peerId:30001, msg:well done"));
}

void TestAgoraSignalling::failedMessageIsResentUnderItsId()
{
    QVERIFY(loginStudent());
    QVERIFY(enterClass());
    AgoraMsgMgr *messages = AgoraMsgMgr::instance();
    QSignalSpy failed(messages, &AgoraMsgMgr::signal_onMessageSendError);
    QSignalSpy sent(messages, &AgoraMsgMgr::signal_onMessageSendSuccess);

    // The hook makes the library fail the next send with code 555.
    QVERIFY(SignalTestHooks::failNextSends(AgoraIMSdk::instance()->getAgoraAPI(), 555, 1));
    const QString id = messages->sendChannelMsg(QStringLiteral("first try"));
    QVERIFY(failed.wait(kWaitMs));
    // The failure carries the id that sendChannelMsg returned, and the record stays in place.
    QCOMPARE(failed.at(0), (QVariantList { id, 555 }));
    QVERIFY(logged(QStringLiteral("onMessageSendError msgID:%1, ecode:555").arg(id)));
    AgoraMsgRecord before;
    QVERIFY(messages->getMsg(id, before));

    // The resend reuses the stored record: same id, same timestamp.
    QVERIFY(messages->resendChannelMsg(id));
    QVERIFY(sent.wait(kWaitMs));
    QCOMPARE(sent.at(0).at(0).toString(), id);
    AgoraMsgRecord after;
    QVERIFY(messages->getMsg(id, after));
    QCOMPARE(after.timestamp, before.timestamp);
    QTRY_VERIFY_WITH_TIMEOUT(m_teacher->hasEvent("channelText 10001 20001 first try"), kWaitMs);

    // A peer message's id sends its text to the channel joined now.
    const QString peerId = messages->sendPeerMsg(kTeacher, QStringLiteral("private note"));
    QVERIFY(messages->resendChannelMsg(peerId));
    QTRY_VERIFY_WITH_TIMEOUT(m_teacher->hasEvent("channelText 10001 20001 private note"), kWaitMs);
}

void TestAgoraSignalling::resendRefusals()
{
    QVERIFY(loginStudent());
    QVERIFY(enterClass());
    AgoraMsgMgr *messages = AgoraMsgMgr::instance();
    // An id that was never issued is refused and logged.
    QVERIFY(!messages->resendChannelMsg(QStringLiteral("{unknown}")));
    QVERIFY(logged("no such msgId:{unknown}"));

    const QString id = messages->sendChannelMsg(QStringLiteral("kept"));
    // The record for id stays after leaving, and clearLog isolates the two refusals below.
    AgoraIMChannelMgr::instance()->leaveChannel();
    clearLog();
    QCOMPARE(messages->sendChannelMsg(QStringLiteral("after leaving")), QString());
    QVERIFY(!messages->resendChannelMsg(id));
    // The fresh send and the resend of a known id each log "not in channel" once.
    QCOMPARE(logLines().count("not in channel"), 2);
}

LESSONRY_TEST_MAIN(TestAgoraSignalling)
#include "tst_agorasignalling.moc"
