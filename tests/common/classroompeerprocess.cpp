/*
 * Runs one classroom participant as a child QProcess and talks to it in lines: commands go to its
 * standard input, and its standard output is cut into event lines kept in m_lines, which
 * waitForLine, ask, orderLatencyMs and waitForEachOther search. Standard error is copied through
 * to this process's stderr and kept per line with the time it was read. start or startProgram must
 * come first and blocks until the participant prints "inchannel". quit, kill or finish end it, and
 * the destructor hands the process and m_killed to TestUtil::expectHelperEndedWell to judge the
 * ending.
 */
#include "classroompeerprocess.h"

#include "testutil.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

ClassroomPeerProcess::ClassroomPeerProcess(QObject *parent)
    : QObject(parent)
{
    // The participant's own problems go to the test's log, and are kept.
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &ClassroomPeerProcess::readOutput);
    connect(&m_process, &QProcess::readyReadStandardError, this, &ClassroomPeerProcess::readProblems);
}

ClassroomPeerProcess::~ClassroomPeerProcess()
{
    // Leaves as a closing client would, and must end with status 0.
    TestUtil::expectHelperEndedWell(m_process, QStringLiteral("classroom peer ") + m_process.arguments().join(QLatin1Char(' ')),
                                    m_killed);
}

bool ClassroomPeerProcess::start(Role role, const QString &uid, const QString &classId, double timeScale)
{
    const QString program = QDir(TestUtil::binDir())
                                .filePath(role == Student ? QStringLiteral("lessonry-classroom-peer-student")
                                                          : QStringLiteral("lessonry-classroom-peer-teacher"));
    // Example: start(Student, "s1", "c1", 0.5) runs the student program as "--uid s1 --class c1
    // --time-scale 0.5".
    return startProgram(program, { QStringLiteral("--uid"), uid, QStringLiteral("--class"), classId,
                                   QStringLiteral("--time-scale"), QString::number(timeScale) });
}

bool ClassroomPeerProcess::startProgram(const QString &program, const QStringList &arguments)
{
    // Returns false both when the program cannot be started within 30 s and when it never prints
    // "inchannel".
    m_process.start(program, arguments);
    // A start is a marker: a loaded machine may take seconds to fork and
    // exec a program.
    if (!m_process.waitForStarted(30000)) {
        qWarning("cannot start %s: %s", qPrintable(program), qPrintable(m_process.errorString()));
        return false;
    }
    // Generous: a loaded machine starts a client slowly; only one that
    // never gets into the channel fails.
    return waitForLine(QStringLiteral("inchannel"), 60000);
}

void ClassroomPeerProcess::command(const QString &line)
{
    // Written as UTF-8 with a newline appended. Nothing waits for the participant to read it.
    m_process.write(line.toUtf8() + '\n');
}

void ClassroomPeerProcess::send(int type, const QJsonObject &payload, const QString &peerUid)
{
    // Compact JSON holds no raw newline, so the command stays one line. Example: send(3, {"a":1})
    // writes "send 3 - {"a":1}", where "-" is the channel form.
    command(QStringLiteral("send %1 %2 %3")
                .arg(type)
                .arg(peerUid.isEmpty() ? QStringLiteral("-") : peerUid)
                .arg(QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))));
}

QStringList ClassroomPeerProcess::linesStartingWith(const QString &prefix) const
{
    QStringList result;
    for (const QString &line : m_lines) {
        if (line.startsWith(prefix))
            result << line;
    }
    return result;
}

// checked carries the search position across turns, so each line is matched once. The check runs
// before the deadline and state test, so lines read in the last turn before the process ended are
// still searched.
bool ClassroomPeerProcess::waitForLine(const std::function<bool(const QString &)> &match, int timeoutMs, int from)
{
    QDeadlineTimer deadline(timeoutMs);
    int checked = from;
    while (true) {
        for (; checked < m_lines.size(); ++checked) {
            if (match(m_lines.at(checked)))
                return true;
        }
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return false;
        QEventLoop loop;
        // The local loop sleeps at most 50 ms and at least 1 ms. With 120 ms left it waits 50 ms,
        // and with 20 ms left it waits 20 ms. It quits early when new output arrives.
        QTimer::singleShot(qMax<qint64>(1, qMin<qint64>(50, deadline.remainingTime())), &loop, &QEventLoop::quit);
        // The connection belongs to loop and goes with it at the end of each turn, so connections
        // do not pile up.
        connect(&m_process, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
        loop.exec();
        readOutput();
    }
}

bool ClassroomPeerProcess::waitForLine(const QString &exact, int timeoutMs, int from)
{
    return waitForLine([&exact](const QString &line) { return line == exact; }, timeoutMs, from);
}

QStringList ClassroomPeerProcess::ask(const QString &command, const QString &prefix, int timeoutMs)
{
    // The count is taken before the command is sent, so the reply cannot be missed and older lines
    // with the same prefix are skipped.
    const int from = lineCount();
    this->command(command);
    if (!waitForLine([&](const QString &line) { return line.startsWith(prefix); }, timeoutMs, from))
        return {};
    // The matching line is found again to split it. Example: prefix "sent order " and line "sent
    // order 42 7" give {"42", "7"}.
    for (const QString &line : m_lines.mid(from)) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).split(QLatin1Char(' '));
    }
    return {};
}

qint64 ClassroomPeerProcess::orderLatencyMs(ClassroomPeerProcess &teacher, const QString &teacherUid,
                                            ClassroomPeerProcess &student, const QString &studentUid, int timeoutMs)
{
    // As in ask, the student's line count is taken before the teacher is asked, so a "got order"
    // line read during the teacher's wait still counts.
    const int from = student.lineCount();
    const QStringList sent = teacher.ask(QStringLiteral("stamp order ") + studentUid, QStringLiteral("sent order "));
    const QString got = QStringLiteral("got order ") + teacherUid + QLatin1Char(' ');
    if (sent.isEmpty() || !student.waitForLine([&](const QString &line) { return line.startsWith(got); }, timeoutMs, from))
        return -1;
    for (const QString &line : student.lines().mid(from)) {
        if (line.startsWith(got))
            return (line.mid(got.size()).toLongLong() - sent.first().toLongLong()) / 1000;
    }
    return -1;
}

void ClassroomPeerProcess::kill()
{
    // m_killed is set before the kill, so finish and the destructor accept the ending by signal.
    m_killed = true;
    m_process.kill();
    m_process.waitForFinished(3000);
}

bool ClassroomPeerProcess::quit()
{
    command(QStringLiteral("quit"));
    return finish();
}

bool ClassroomPeerProcess::waitForEachOther(ClassroomPeerProcess &first, const QString &firstUid,
                                            ClassroomPeerProcess &second, const QString &secondUid, int timeoutMs)
{
    // After both are in the channel, for each of sig, mqtt and rtc in turn each side must print
    // "<transport> joined <other uid>", e.g. "mqtt joined s2". Every wait gets the full timeoutMs.
    if (!first.waitForLine(QStringLiteral("inchannel"), timeoutMs)
        || !second.waitForLine(QStringLiteral("inchannel"), timeoutMs))
        return false;
    for (const char *transport : { "sig", "mqtt", "rtc" }) {
        const QString joined = QLatin1String(transport) + QStringLiteral(" joined ");
        if (!first.waitForLine(joined + secondUid, timeoutMs) || !second.waitForLine(joined + firstUid, timeoutMs)) {
            qWarning("%s: not joined on %s", Q_FUNC_INFO, transport);
            return false;
        }
    }
    return true;
}

bool ClassroomPeerProcess::finish()
{
    // A process that failed to start has nothing to wait for or read, so finish returns false at
    // once.
    if (m_process.error() == QProcess::FailedToStart)
        return false;
    // A second call (or one for a participant that has ended already) only
    // reads how it ended.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        // Generous: leaving the class and ending the media takes a while on
        // a loaded machine.
        if (!m_process.waitForFinished(30000)) {
            qWarning("%s did not end within 30 s", qPrintable(m_process.program()));
            return false;
        }
    }
    // The last output and problems are read after the process ended, so lines written just before
    // exit are kept.
    readOutput();
    readProblems();
    // A killed process ends by signal, so its status is not checked.
    if (m_killed)
        return true; // ended by the test on purpose
    if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0) {
        qWarning("%s ended %s %d", qPrintable(m_process.program()),
                 m_process.exitStatus() == QProcess::NormalExit ? "with status" : "by signal", m_process.exitCode());
        return false;
    }
    return true;
}

void ClassroomPeerProcess::readOutput()
{
    // m_pending keeps an unfinished line across calls, and only lines ended by '\n' reach m_lines.
    // Example: "ab\ncd" adds "ab" and keeps "cd" for later.
    m_pending += m_process.readAllStandardOutput();
    int end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_pending.left(end));
        m_pending.remove(0, end + 1);
    }
}

void ClassroomPeerProcess::readProblems()
{
    const QByteArray chunk = m_process.readAllStandardError();
    // The raw chunk is passed on to stderr before it is split, so partial lines show up at once.
    // Each kept line is stamped when the chunk that ends it is read.
    fwrite(chunk.constData(), 1, size_t(chunk.size()), stderr);
    fflush(stderr);
    m_pendingProblems += chunk;
    int end;
    while ((end = m_pendingProblems.indexOf('\n')) >= 0) {
        m_problems.append({ QDateTime::currentMSecsSinceEpoch(), QString::fromUtf8(m_pendingProblems.left(end)) });
        m_pendingProblems.remove(0, end + 1);
    }
}
