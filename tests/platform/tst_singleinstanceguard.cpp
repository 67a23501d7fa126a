#include "mgr/appmainloop.h"
#include "mgr/singleton.h"
#include "platform/singleinstanceguard.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <QWidget>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <sys/inotify.h>
#include <unistd.h>
#include <iostream>
#include <memory>
#include <vector>

namespace {

// Runs raiseWindow on a thread of its own while the GUI thread serves.
QString raiseFromAnotherThread(const QString &name, const QStringList &titles, int timeoutMs)
{
    QString found;
    QThread *thread = QThread::create([&]() { found = SingleInstanceGuard::raiseWindow(name, titles, timeoutMs); });
    thread->start();
    while (!thread->wait(5))
        QCoreApplication::processEvents();
    delete thread;
    return found;
}

// Helper run: holds the lock until its standard input closes.
int holdLock(int &argc, char **argv)
{
    // Same executable name, so the same data folder as the test.
    QCoreApplication app(argc, argv);
    if (!SingleInstanceGuard::createNamedLock(QString::fromLatin1(argv[2])))
        return 3;
    std::printf("locked\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    return 0;
}

} // namespace

class TestSingleInstanceGuard : public QObject
{
    Q_OBJECT

private slots:
    void lockIsCreatedOncePerProcess();
    void lockHeldByLiveCopyIsNotTaken();
    void staleLockDoesNotBlock();
    void raisesWindowOfRunningCopy();
    void windowWithoutWantedTitleIsNotFound_data();
    void windowWithoutWantedTitleIsNotFound();
    void noServerMeansNotFound();
    void silentCopyCountsAsNotFound();
    void malformedRequestIsDropped();
    void lockIsKeptInRuntimeFolder();
    void connectionWithoutWholeRequestIsDropped_data();
    void connectionWithoutWholeRequestIsDropped();
    void connectionsAreBounded();
    void longFoldersStillFindTheRunningCopy();
    void serverThatCannotListenSaysSo();
    void listeningMakesNoFolder();
};

void TestSingleInstanceGuard::lockIsCreatedOncePerProcess()
{
    QVERIFY(SingleInstanceGuard::createNamedLock(QStringLiteral("OncePerProcess")));
    QVERIFY(SingleInstanceGuard::ownsNamedLock(QStringLiteral("OncePerProcess")));
    // A later pass of the main loop finds the name already taken.
    QVERIFY(!SingleInstanceGuard::createNamedLock(QStringLiteral("OncePerProcess")));
}

void TestSingleInstanceGuard::lockHeldByLiveCopyIsNotTaken()
{
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-lock"), QStringLiteral("HeldElsewhere")});
    QVERIFY(holder.waitForStarted());
    QByteArray output;
    while (!output.contains("locked") && holder.waitForReadyRead(20000))
        output += holder.readAllStandardOutput();
    QVERIFY(output.contains("locked"));
    QCOMPARE(holder.state(), QProcess::Running);

    QVERIFY(!SingleInstanceGuard::createNamedLock(QStringLiteral("HeldElsewhere")));

    // Killed without cleaning up: its lock is stale now.
    holder.kill();
    QVERIFY(holder.waitForFinished());
    QVERIFY(SingleInstanceGuard::createNamedLock(QStringLiteral("HeldElsewhere")));
}

void TestSingleInstanceGuard::staleLockDoesNotBlock()
{
    const QString path = SingleInstanceGuard::lockFilePath(QStringLiteral("StaleLock"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Same format as a lock file, owned by a process id that cannot exist.
    file.write("2147483646\nlessonry-student\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    file.close();
    QVERIFY(SingleInstanceGuard::createNamedLock(QStringLiteral("StaleLock")));
}

void TestSingleInstanceGuard::raisesWindowOfRunningCopy()
{
    WindowRaiseServer server;
    QVERIFY(server.listen(QStringLiteral("RaiseTest")));
    QWidget untitled;
    untitled.show();
    QWidget schedule;
    schedule.setWindowTitle(QStringLiteral("Schedule"));
    schedule.show();
    QVERIFY(QTest::qWaitForWindowExposed(&schedule));
    schedule.showMinimized();
    schedule.hide();

    const QString found = raiseFromAnotherThread(QStringLiteral("RaiseTest"),
                                                 {QStringLiteral("Login"), QStringLiteral("Schedule"), QStringLiteral("Classroom")},
                                                 5000);
    QCOMPARE(found, QStringLiteral("Schedule"));
    // Restored and shown again.
    QVERIFY(schedule.isVisible());
    QVERIFY(!schedule.isMinimized());
}

void TestSingleInstanceGuard::windowWithoutWantedTitleIsNotFound_data()
{
    QTest::addColumn<QStringList>("titles");
    // With no language document all three titles are empty: nothing matches,
    // not even a window without a title.
    QTest::newRow("all titles empty") << QStringList{QString(), QString(), QString()};
    // Still starting, or showing another window: the next copy starts fully.
    QTest::newRow("no window has a wanted title")
        << QStringList{QStringLiteral("Login"), QStringLiteral("Schedule"), QStringLiteral("Classroom")};
}

void TestSingleInstanceGuard::windowWithoutWantedTitleIsNotFound()
{
    QFETCH(QStringList, titles);
    WindowRaiseServer server;
    QVERIFY(server.listen(QStringLiteral("NoWantedTitle")));
    QWidget untitled;
    QWidget settings;
    settings.setWindowTitle(QStringLiteral("Settings"));
    for (QWidget *window : {&untitled, &settings}) {
        window->show();
        window->hide();
    }
    QCOMPARE(raiseFromAnotherThread(QStringLiteral("NoWantedTitle"), titles, 2000), QString());
    QVERIFY(!untitled.isVisible());
    QVERIFY(!settings.isVisible());
    QCOMPARE(SingleInstanceGuard::raiseLocalWindow(titles), QString());
}

void TestSingleInstanceGuard::noServerMeansNotFound()
{
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(SingleInstanceGuard::raiseWindow(QStringLiteral("NobodyListens"), {QStringLiteral("Login")}, 5000), QString());
    QVERIFY(timer.elapsed() < 5000);
}

void TestSingleInstanceGuard::silentCopyCountsAsNotFound()
{
    // A copy that accepts the connection but never answers (hung).
    QLocalServer silent;
    QLocalServer::removeServer(SingleInstanceGuard::serverName(QStringLiteral("Silent")));
    QVERIFY(silent.listen(SingleInstanceGuard::serverName(QStringLiteral("Silent"))));
    QWidget login;
    login.setWindowTitle(QStringLiteral("Login"));
    login.show();
    QCOMPARE(SingleInstanceGuard::raiseWindow(QStringLiteral("Silent"), {QStringLiteral("Login")}, 300), QString());
}

void TestSingleInstanceGuard::malformedRequestIsDropped()
{
    WindowRaiseServer server;
    QVERIFY(server.listen(QStringLiteral("Malformed")));
    QWidget login;
    login.setWindowTitle(QStringLiteral("Login"));
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));

    // A list that claims two billion titles: dropped, not allocated.
    QLocalSocket socket;
    socket.connectToServer(SingleInstanceGuard::serverName(QStringLiteral("Malformed")));
    QVERIFY(socket.waitForConnected(5000));
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_15);
    out << quint32(0x7fffffff) << QStringLiteral("Login");
    socket.write(request);
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QLocalSocket::UnconnectedState, 10000);

    // The copy still answers a real request.
    QCOMPARE(raiseFromAnotherThread(QStringLiteral("Malformed"), {QStringLiteral("Login")}, 5000),
             QStringLiteral("Login"));
}

void TestSingleInstanceGuard::lockIsKeptInRuntimeFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QVERIFY(!runtime.isEmpty());
    const QString path = SingleInstanceGuard::lockFilePath(QStringLiteral("RuntimeLock"));
    QCOMPARE(QFileInfo(path).absolutePath(), QDir(runtime).absolutePath());
    QVERIFY(SingleInstanceGuard::createNamedLock(QStringLiteral("RuntimeLock")));
    QVERIFY(QFileInfo::exists(path));
    // One lock per data folder: the name carries the folder's hash, like
    // the socket's.
    QVERIFY(QFileInfo(path).fileName().startsWith(
        QFileInfo(SingleInstanceGuard::serverName(QStringLiteral("RuntimeLock"))).fileName()));
}

void TestSingleInstanceGuard::connectionWithoutWholeRequestIsDropped_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("nothing sent") << QByteArray();
    QByteArray half;
    QDataStream out(&half, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_15);
    out << QStringList{QStringLiteral("Login"), QStringLiteral("Schedule")};
    half.chop(half.size() / 2);
    QTest::newRow("half a request") << half;
}

void TestSingleInstanceGuard::connectionWithoutWholeRequestIsDropped()
{
    QFETCH(QByteArray, sent);
    WindowRaiseServer server;
    server.setRequestTimeoutMs(200);
    QVERIFY(server.listen(QStringLiteral("SlowPeer")));

    QLocalSocket socket;
    socket.connectToServer(SingleInstanceGuard::serverName(QStringLiteral("SlowPeer")));
    QVERIFY(socket.waitForConnected(5000));
    if (!sent.isEmpty()) {
        socket.write(sent);
        QVERIFY(socket.waitForBytesWritten(5000));
    }
    QTRY_COMPARE(server.connectionCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QLocalSocket::UnconnectedState, 5000);
    QTRY_COMPARE(server.connectionCount(), 0);
}

void TestSingleInstanceGuard::connectionsAreBounded()
{
    WindowRaiseServer server;
    QCOMPARE(server.maxConnections(), int(WindowRaiseServer::kDefaultMaxConnections));
    server.setMaxConnections(3);
    QVERIFY(server.listen(QStringLiteral("Crowded")));
    QWidget login;
    login.setWindowTitle(QStringLiteral("Login"));
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));

    // Three connections that never send anything fill the server ...
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 3; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(SingleInstanceGuard::serverName(QStringLiteral("Crowded")));
        QVERIFY(idle.back()->waitForConnected(5000));
    }
    QTRY_COMPARE(server.connectionCount(), 3);

    // ... a fourth is closed at once ...
    QLocalSocket extra;
    extra.connectToServer(SingleInstanceGuard::serverName(QStringLiteral("Crowded")));
    QVERIFY(extra.waitForConnected(5000));
    QTRY_COMPARE_WITH_TIMEOUT(extra.state(), QLocalSocket::UnconnectedState, 5000);
    QCOMPARE(server.connectionCount(), 3);
    for (const auto &socket : idle)
        QCOMPARE(socket->state(), QLocalSocket::ConnectedState);

    // ... and once one goes, a real request is answered again.
    idle.front()->abort();
    QTRY_COMPARE(server.connectionCount(), 2);
    QCOMPARE(raiseFromAnotherThread(QStringLiteral("Crowded"), {QStringLiteral("Login")}, 5000),
             QStringLiteral("Login"));
}

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name)
        , m_old(qgetenv(name))
        , m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};

} // namespace

// Temporary and runtime folders deep enough that a socket there would be
// longer than a local socket's path may be: the owner still listens, and
// a later copy still finds its window.
void TestSingleInstanceGuard::longFoldersStillFindTheRunningCopy()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString deep = base.path() + QLatin1Char('/') + QString(60, QLatin1Char('t')) + QLatin1Char('/')
        + QString(60, QLatin1Char('u'));
    QVERIFY(QDir().mkpath(deep + QStringLiteral("/tmp")));
    QVERIFY(QDir().mkpath(deep + QStringLiteral("/runtime")));
    QVERIFY(QFile::setPermissions(deep + QStringLiteral("/runtime"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    ScopedEnv tmp("TMPDIR", QFile::encodeName(deep + QStringLiteral("/tmp")));
    ScopedEnv runtime("XDG_RUNTIME_DIR", QFile::encodeName(deep + QStringLiteral("/runtime")));

    const QString path = SingleInstanceGuard::serverName(QStringLiteral("LongFolders"));
    QVERIFY2(QFile::encodeName(path).size() <= SingleInstanceGuard::kMaxSocketPathBytes, qPrintable(path));
    // The lock stays in the runtime folder, whatever its length.
    QVERIFY(SingleInstanceGuard::lockFilePath(QStringLiteral("LongFolders")).startsWith(deep));

    WindowRaiseServer server;
    QVERIFY(server.listen(QStringLiteral("LongFolders")));
    QWidget login;
    login.setWindowTitle(QStringLiteral("Login"));
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    QCOMPARE(raiseFromAnotherThread(QStringLiteral("LongFolders"), {QStringLiteral("Login")}, 5000),
             QStringLiteral("Login"));
}

// A server that cannot listen says so in the log, not silently: here a
// folder holds the socket's path.
void TestSingleInstanceGuard::serverThatCannotListenSaysSo()
{
    const QString path = SingleInstanceGuard::serverName(QStringLiteral("Unlistened"));
    QVERIFY(QDir().mkpath(path));
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression(QStringLiteral("single instance server cannot listen on .*/Unlistened-")));
    WindowRaiseServer server;
    QVERIFY(!server.listen(QStringLiteral("Unlistened")));
    QVERIFY(!server.isListening());
    QVERIFY(QDir(path).removeRecursively());
}

// The socket is bound where it stays: no temporary folder is made and
// removed beside it on the GUI thread at the start (a removal cost an
// ext4 discard there). Others are kept out by the folder it lies in.
void TestSingleInstanceGuard::listeningMakesNoFolder()
{
    const QString path = SingleInstanceGuard::serverName(QStringLiteral("InPlace"));
    const QString folder = QFileInfo(path).absolutePath();
    QCOMPARE(QFileInfo(folder).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                | QFileDevice::WriteOther | QFileDevice::ExeOther),
             QFileDevice::Permissions());
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    QVERIFY(inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_CREATE | IN_DELETE | IN_MOVED_TO) >= 0);

    WindowRaiseServer server;
    QVERIFY(server.listen(QStringLiteral("InPlace")));
    QVERIFY(QFileInfo::exists(path));

    QStringList folders;
    alignas(inotify_event) char buffer[16 * 1024];
    ssize_t length = 0;
    while ((length = read(watch, buffer, sizeof(buffer))) > 0) {
        for (char *at = buffer; at < buffer + length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            if (event->mask & IN_ISDIR)
                folders << QString::fromLocal8Bit(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    QVERIFY2(folders.isEmpty(), qPrintable(folders.join(QLatin1Char(' '))));
}

int main(int argc, char *argv[])
{
    if (argc > 2 && qstrcmp(argv[1], "--hold-lock") == 0)
        return holdLock(argc, argv);
    int result = 0;
    {
        QApplication app(argc, argv);
        // The windows are searched as in the client, whose main loop sets this.
        SingleInstanceGuard::setLocalWindowRaiser(&AppMainLoop::raiseTopLevelWindow);
        TestSingleInstanceGuard test;
        result = QTest::qExec(&test, argc, argv);
    }
    // As LESSONRY_TEST_MAIN (testmain.h).
    releaseSingletons();
    return result;
}

#include "tst_singleinstanceguard.moc"
