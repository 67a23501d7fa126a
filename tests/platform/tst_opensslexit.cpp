// OpenSSL's exit handler frees its state while other threads may still use
// it, which crashed a client at exit now and then. The client starts
// OpenSSL without that handler before anything of it loads OpenSSL: a
// process whose threads end with OpenSSL work during the exit ends with
// status 0, every time.
#include "mgr/http/httpmgr.h"
#include "mgr/http/networkreplyholder.h"
#include "mgr/singleton.h"
#include "platform/opensslexit.h"
#include "testenvironment.h"
#include "testmain.h"
#include "testutil.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <dlfcn.h>

class TestOpenSslExit : public QObject
{
    Q_OBJECT

private slots:
    void firstRequestStartsOpenSslWithoutExitHandler();
    void exitWhileThreadsEndWithOpenSsl();
    void startedElsewhereFirstIsReported();
    void rtcEngineStartsOpenSslWithoutExitHandler();

private:
    static bool cryptoLoaded();
    // Runs the helper with argument to its end; its standard output.
    static QByteArray runHelper(const QString &argument);
};

QByteArray TestOpenSslExit::runHelper(const QString &argument)
{
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(TestUtil::binDir() + QStringLiteral("/helper_opensslexit"), {argument});
    if (!helper.waitForFinished(30000)) {
        helper.kill();
        helper.waitForFinished();
        return "timed out";
    }
    if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0)
        return "ended with status " + QByteArray::number(helper.exitCode()) + " signal "
            + QByteArray::number(helper.exitStatus() == QProcess::CrashExit);
    return helper.readAllStandardOutput().trimmed();
}

bool TestOpenSslExit::cryptoLoaded()
{
    return dlopen("libcrypto.so.3", RTLD_NOW | RTLD_NOLOAD) != nullptr;
}

void TestOpenSslExit::firstRequestStartsOpenSslWithoutExitHandler()
{
    // Nothing of the test loaded OpenSSL; the HTTP client's first request
    // does, through the guard, before Qt Network could.
    QVERIFY(!cryptoLoaded());
    NetWorkReplyHolder *holder = Singleton<HttpMgr>::instance()->get(TestEnvironment::deadBaseUrl(), {}, 0);
    QVERIFY(cryptoLoaded());
    QCOMPARE(OpenSslExit::keepThroughExit(), OpenSslExit::Outcome::Kept);
    holder->deleteLater();
}

void TestOpenSslExit::exitWhileThreadsEndWithOpenSsl()
{
    // Without the guard about a third of these exits crashed in OpenSSL's
    // exit handler.
    for (int run = 0; run < 20; ++run)
        QCOMPARE(runHelper(QStringLiteral("keep")), QByteArray("kept"));
}

void TestOpenSslExit::startedElsewhereFirstIsReported()
{
    QCOMPARE(runHelper(QStringLiteral("late")), QByteArray("already-loaded"));
}

void TestOpenSslExit::rtcEngineStartsOpenSslWithoutExitHandler()
{
    // A program that uses the engine alone (no HTTP client before it):
    // the engine keeps OpenSSL through the exit before its DTLS starts
    // OpenSSL in the usual way, so the exits with threads ending hold.
    for (int run = 0; run < 10; ++run)
        QCOMPARE(runHelper(QStringLiteral("engine")), QByteArray("kept"));
}

LESSONRY_TEST_MAIN(TestOpenSslExit)
#include "tst_opensslexit.moc"
