/*
 * Helpers shared by the tests: picking and claiming ports for servers that must come back on the
 * same port, stopping helper processes and turning a bad end into a test failure, writing a
 * servers file, building a classroom envelope, and running or killing programs from the bin
 * folder. restartablePort draws a random port below the ephemeral range, claims it through
 * claimPort's file lock and probes it, and startOnRestartablePort keeps drawing until its caller's
 * server starts. stopHelper and expectHelperEndedWell share failHelperCheck and howItEnded to
 * judge how a helper ended. useServersIni writes the file through writeServersIni and only then
 * sets the environment variable.
 */
#include "testutil.h"

#include <QProcess>
#include <QTest>

#include "testenvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QUuid>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>

#include <QDir>
#include <QHash>
#include <QMutex>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

namespace TestUtil {

namespace {

// Tests side by side pick their restartable ports from one range, and a
// server stopped for a restart leaves its port open to the others' picks.
// Each port picked is claimed by a lock on a file named after it, held
// until the process ends (the system lets it go even on a crash), so no
// other test takes it in between.
bool claimPort(quint16 port)
{
    // The mutex guards the map across this process's threads; the map holds each claimed port's
    // descriptor, which is never closed, so its lock lasts until the process ends.
    static QMutex mutex;
    static QHash<quint16, int> claimed;
    QMutexLocker lock(&mutex);
    if (claimed.contains(port))
        return false; // ours already, serving or about to serve again
    // A folder per user unless the environment names one, so the 0600 lock files of different
    // users never meet.
    QString folder = qEnvironmentVariable("LESSONRY_TEST_PORTS_DIR");
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/lessonry-test-ports-") + QString::number(getuid());
    // When the folder cannot be made, the port is used unclaimed.
    if (!QDir().mkpath(folder))
        return true; // nothing to claim with: the old odds
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/") + QString::number(port));
    // O_CLOEXEC keeps the descriptor out of helpers this process starts, so none of them holds the
    // lock after this process ends.
    const int fd = ::open(path.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;
    // LOCK_NB fails at once when another process holds the lock, meaning another test has this
    // port.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // Also taken when the probe in restartablePort fails, so this process never picks that port
    // again.
    claimed.insert(port, fd);
    return true;
}

} // namespace

quint16 restartablePort()
{
    // Used when the file cannot be read or its first bound is not above 2048.
    int firstEphemeral = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) {
        // The file holds the two bounds separated by whitespace, such as "32768\t60999";
        // simplified() leaves one space between them for split().
        const QList<QByteArray> bounds = range.readAll().simplified().split(' ');
        bool ok = false;
        const int first = bounds.value(0).toInt(&ok);
        if (ok && first > 2048)
            firstEphemeral = first;
    }
    // With 32768 the range is 20767 to 32767, 12001 ports; with a first bound of 2049 it shrinks
    // to 1024 to 2048.
    const int highest = firstEphemeral - 1;
    const int lowest = qMax(1024, highest - 12000);
    // The upper bound of bounded() is exclusive, so highest itself can be drawn.
    const quint16 port = quint16(QRandomGenerator::global()->bounded(lowest, highest + 1));
    // The claim comes before the probe, so a port another test holds is never bound here even
    // briefly.
    if (!claimPort(port))
        return 0;
    // Skip what is plainly in use; a clash after this check ends the
    // server at once, and the caller tries another.
    QTcpServer probe;
    // The probe closes as it goes out of scope, leaving the port free for the caller's server.
    return probe.listen(QHostAddress::LocalHost, port) ? port : 0;
}

bool startOnRestartablePort(quint16 &port, const std::function<bool(quint16)> &startOn, const char *name)
{
    const int restartAttempts = 5; // something may hold the port for a moment
    const int portAttempts = 20;
    // A restart retries the same port back to back with no pause, and never moves to another port.
    if (port != 0) {
        for (int attempt = 0; attempt < restartAttempts; ++attempt) {
            if (startOn(port))
                return true;
        }
        qWarning("cannot start %s again on port %u", name, unsigned(port));
        return false;
    }
    // A draw of 0 (claimed or in use) uses up one of the 20 attempts; port is written only on
    // success.
    for (int attempt = 0; attempt < portAttempts; ++attempt) {
        const quint16 candidate = restartablePort();
        if (candidate != 0 && startOn(candidate)) {
            port = candidate;
            return true;
        }
    }
    qWarning("cannot start %s on any free port", name);
    return false;
}

void stopProcess(QProcess &process, int timeoutMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // SIGTERM first; SIGKILL only after timeoutMs, so the wait can reach twice timeoutMs. Nothing
    // is reported either way.
    process.terminate();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(timeoutMs);
    }
}

namespace {

// A failure of the running test function; past the last one (a fixture
// that outlives the run) the process ends with the message instead.
void failHelperCheck(const char *check, const QString &message, const char *file, int line)
{
    // Set only while a test function runs; qVerify there records the failure and this function
    // returns, so the caller goes on.
    if (QTest::currentTestFunction()) {
        QTest::qVerify(false, check, qPrintable(message), file, line);
        return;
    }
    qFatal("%s", qPrintable(message));
}

QString howItEnded(const QProcess &process)
{
    // The crash branch reads exitCode as the signal, as killAfterLine also does.
    return process.exitStatus() == QProcess::NormalExit
        ? QStringLiteral("with status %1").arg(process.exitCode())
        : QStringLiteral("by a crash (signal %1)").arg(process.exitCode());
}

} // namespace

void stopHelper(QProcess &process, const QString &name, int timeoutMs)
{
    // FailedToStart with no process means nothing to stop and nothing to judge.
    if (process.state() == QProcess::NotRunning && process.error() == QProcess::FailedToStart)
        return; // never started: the test has said why already
    // A helper that already ended skips the signals but is still judged by its exit below.
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished(timeoutMs);
            // Needing SIGKILL is itself the failure; the return skips the exit check, whose status
            // would only show the kill.
            failHelperCheck("helper ended well", name + QStringLiteral(" did not end within %1 ms of SIGTERM").arg(timeoutMs),
                            __FILE__, __LINE__);
            return;
        }
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        failHelperCheck("helper ended well", name + QStringLiteral(" ended ") + howItEnded(process), __FILE__, __LINE__);
}

quint16 freeTcpPort()
{
    QTcpServer server;
    // Port 0 lets the system choose; 0 is returned when even that bind fails.
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

QString classroomEnvelope(int type, const QString &sender, const QJsonObject &data)
{
    // sequence is always 1, so two envelopes with the same arguments differ only in their uuid.
    const QJsonObject envelope{ { "version", 2 },
                                { "sequence", 1 },
                                { "type", type },
                                { "src", 2 },
                                { "sender", sender },
                                { "uuid", QUuid::createUuid().toString(QUuid::WithoutBraces) },
                                { "data", data } };
    // Compact keeps the envelope on one line.
    return QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact));
}

void drainEvents()
{
    // Posted events first, then deferred deletions asked for by type so objects given to
    // deleteLater go now, then one pass that does not wait for what those produced.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QString binDir()
{
    return QStringLiteral(LESSONRY_BIN_DIR);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when every byte went out; WriteOnly replaces the old content.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool writeServersIni(const QString &path, const ServerAddresses &addresses)
{
    const auto orMain = [&addresses](const QString &address) {
        return address.isEmpty() ? addresses.main : address;
    };
    const QString text = QStringLiteral("[api]\nmain=%1\nus=%2\neurope=%3\nsingapore=%4\ndevelopment=%5\n"
                                        "[web]\nsite=%6\n"
                                        "[mqtt]\nproduction_host=127.0.0.1\nproduction_port=%7\n"
                                        "development_host=127.0.0.1\ndevelopment_port=%7\n"
                                        "[signalling]\nhost=127.0.0.1\nport=%7\n"
                                        "[rtc]\nhost=127.0.0.1\nport=%7\njanus=http://127.0.0.1:%7/janus\n")
                             .arg(addresses.main, orMain(addresses.us), orMain(addresses.europe),
                                  orMain(addresses.singapore), orMain(addresses.development), orMain(addresses.site))
                             .arg(TestEnvironment::deadPort());
    QFile file(path);
    // The flush is checked so that a failed write of buffered text is reported here.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0 || !file.flush()) {
        qWarning("cannot write %s: %s", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    return true;
}

bool useServersIni(const QString &path, const ServerAddresses &addresses)
{
    if (!writeServersIni(path, addresses))
        return false;
    // Seen by this process and any program it starts afterwards, and set only once the file
    // exists.
    qputenv("LESSONRY_SERVERS_INI", QFile::encodeName(path));
    return true;
}

void expectHelperEndedWell(QProcess &process, const QString &name, bool killedOnPurpose)
{
    if (process.state() == QProcess::NotRunning && process.error() == QProcess::FailedToStart)
        return; // never started: the test has said why already
    if (process.state() != QProcess::NotRunning) {
        // Closing standard input is the helper's signal to end on its own.
        process.closeWriteChannel();
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(5000);
            QTest::qVerify(false, "helper ended", qPrintable(name + QStringLiteral(" did not end within 30 s of its input closing")),
                           __FILE__, __LINE__);
            return;
        }
    }
    // A deliberate SIGKILL still waits for the end above but skips the status check.
    if (killedOnPurpose)
        return;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        failHelperCheck("helper ended well", name + QStringLiteral(" ended ") + howItEnded(process), __FILE__, __LINE__);
}

bool runToEnd(QProcess &process, const QString &program, int timeoutMs)
{
    // Errors go to the test's own stderr, while standard output stays readable through process.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(binDir() + QLatin1Char('/') + program, {});
    if (!process.waitForStarted())
        return false;
    // True means it ended, whatever its status; the caller judges that.
    if (process.waitForFinished(timeoutMs))
        return true;
    // Killed and reaped so that the process does not outlive the call.
    process.kill();
    process.waitForFinished();
    return false;
}

QByteArray killAfterLine(QProcess &process, const QString &program, const QStringList &arguments,
                         const QByteArray &marker, int timeoutMs)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(binDir() + QLatin1Char('/') + program, arguments);
    if (!process.waitForStarted(10000)) {
        qWarning("%s did not start", qUtf8Printable(program));
        return QByteArray();
    }
    // out starts with a newline so a marker on the very first line matches too: "ready\n" becomes
    // "\nready\n", which contains "\nready\n".
    const QByteArray line = '\n' + marker + '\n';
    QByteArray out = "\n";
    QElapsedTimer clock;
    clock.start();
    // Stops at the marker, at the program's end, or at the deadline.
    while (!out.contains(line) && process.state() == QProcess::Running && !clock.hasExpired(timeoutMs)) {
        // Waits for at most the time left, but never for 0 ms.
        process.waitForReadyRead(int(qMax<qint64>(1, timeoutMs - clock.elapsed())));
        out += process.readAllStandardOutput();
    }
    // A pid of 0 would be this process's whole group.
    if (process.state() != QProcess::NotRunning && process.processId() > 0)
        ::kill(pid_t(process.processId()), SIGKILL);
    process.waitForFinished(30000);
    // The leading newline is dropped from the result and put back only for the check below.
    out.remove(0, 1);
    if (!('\n' + out).contains(line)) {
        qWarning("%s did not print \"%s\": %s", qUtf8Printable(program), marker.constData(), out.constData());
        return QByteArray();
    }
    // Only a crash whose exitCode equals SIGKILL counts as dying by this kill.
    if (process.exitStatus() != QProcess::CrashExit || process.exitCode() != SIGKILL) {
        qWarning("%s did not end by the kill", qUtf8Printable(program));
        return QByteArray();
    }
    return out;
}

} // namespace TestUtil
