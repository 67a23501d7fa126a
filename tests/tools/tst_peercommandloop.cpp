/*
 * Runs the helper_commandloop program as a child process and checks what it prints for the input
 * it is given. Each test first calls start(), which waits for the program's "ready" line, then
 * writes input and compares the output lines. The data rows set the rules. A line is trimmed, and
 * empty lines are skipped. The longest command name that fits wins, and any other line gets "error
 * unknown command:" with the line. Each handled line is followed by "done". Closing the input, or
 * the quit command, brings "bye".
 */
#include "testutil.h"
#include "testmessages.h"

#include <QProcess>
#include <QTest>

// The command loop the participant programs share, in a program of its
// own: which lines run which command, the answer to any other line, and
// the end by "quit" or by the input closing.
class TestPeerCommandLoop : public QObject
{
    Q_OBJECT

private slots:
    // Rows of input, written in one piece, and every output line expected once the input closes.
    void linesAndAnswers_data();
    void linesAndAnswers();
    // "quit" alone ends the program while its input is still open.
    void quitEndsWithoutTheInputClosing();
    // A line that arrives in two writes is joined and run once.
    void lineInTwoPiecesRunsOnce();

private:
    // Starts the program and waits for its "ready".
    static bool start(QProcess &program);
    // The output so far, in lines, without empty ones.
    static QStringList outputLines(QProcess &program);
};

// True only if the program starts and its first whole line is exactly "ready\n", each wait being
// at most 10 s. An error line or a start that never comes gives false.
bool TestPeerCommandLoop::start(QProcess &program)
{
    program.start(TestUtil::binDir() + QStringLiteral("/helper_commandloop"), QStringList());
    if (!program.waitForStarted(10000))
        return false;
    // waitForReadyRead returns on any bytes, so "ready" may come in pieces; the loop waits on
    // until a whole line is buffered.
    while (!program.canReadLine()) {
        if (!program.waitForReadyRead(10000))
            return false;
    }
    return program.readLine() == "ready\n";
}

QStringList TestPeerCommandLoop::outputLines(QProcess &program)
{
    // SkipEmptyParts drops the empty piece after the last "\n". For example, "pong\ndone\n" gives
    // {"pong", "done"}; an empty line from the program would vanish too.
    return QString::fromUtf8(program.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestPeerCommandLoop::linesAndAnswers_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("output"); // the input then closes: "bye" last

    const QString done = QStringLiteral("done");
    const QString bye = QStringLiteral("bye");
    QTest::newRow("a command alone") << QByteArray("ping\n") << QStringList { "pong", done, bye };
    QTest::newRow("spaces around it") << QByteArray("  ping \t\n") << QStringList { "pong", done, bye };
    // Inside the arguments the spacing stays as written: two spaces between the words.
    QTest::newRow("arguments as written") << QByteArray("say hello  world\n")
                                          << QStringList { "said hello  world", done, bye };
    // The longest command name wins: "say twice" with "hi" answers twice, rather than "say" with
    // "twice hi".
    QTest::newRow("the longest command that fits") << QByteArray("say twice hi\n")
                                                   << QStringList { "said hi", "said hi", done, bye };
    // With no argument left for "say twice", the line runs "say" with the argument "twice".
    QTest::newRow("a longer command's first words") << QByteArray("say twice\n") << QStringList { "said twice", done, bye };
    QTest::newRow("not ASCII") << QByteArray("say 页 2\n") << QStringList { QStringLiteral("said 页 2"), done, bye };
    QTest::newRow("several lines in one write") << QByteArray("ping\nsay a\n")
                                                << QStringList { "pong", done, "said a", done, bye };
    // Blank lines get no answer, not even "done".
    QTest::newRow("empty lines are skipped") << QByteArray("\n  \nping\n") << QStringList { "pong", done, bye };
    QTest::newRow("unknown command") << QByteArray("jump high\n")
                                     << QStringList { "error unknown command: jump high", done, bye };
    // A command that takes no arguments refuses any; the error quotes the whole line.
    QTest::newRow("arguments where none are taken") << QByteArray("ping now\n")
                                                    << QStringList { "error unknown command: ping now", done, bye };
    QTest::newRow("no arguments where they are needed") << QByteArray("say\n")
                                                        << QStringList { "error unknown command: say", done, bye };
    QTest::newRow("a command's name inside a word") << QByteArray("pinger\n")
                                                    << QStringList { "error unknown command: pinger", done, bye };
    QTest::newRow("input closes at once") << QByteArray() << QStringList { bye };
    // The unended "say cut" never runs: the input closes first, and only "bye" follows.
    QTest::newRow("last line without its end") << QByteArray("ping\nsay cut") << QStringList { "pong", done, bye };
}

void TestPeerCommandLoop::linesAndAnswers()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, output);
    QProcess program;
    QVERIFY(start(program));
    program.write(input);
    // Closing the input is what ends the program and brings its "bye".
    program.closeWriteChannel();
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(outputLines(program), output);
}

void TestPeerCommandLoop::quitEndsWithoutTheInputClosing()
{
    QProcess program;
    QVERIFY(start(program));
    program.write("quit\n");
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // The quit handler, then what follows every line.
    QCOMPARE(outputLines(program), QStringList({ "bye", "done" }));
}

void TestPeerCommandLoop::lineInTwoPiecesRunsOnce()
{
    QProcess program;
    QVERIFY(start(program));
    // One write (read at once) ends in half a line; its answer says the
    // program has read it.
    program.write("ping\npi");
    // peek leaves the output unread for outputLines. Seeing "done\n" shows the first "ping" was
    // handled, so "pi" has been read before "ng" is sent.
    while (!program.canReadLine() || !program.peek(1024).contains("done\n"))
        QVERIFY(program.waitForReadyRead(10000));
    program.write("ng\n");
    program.closeWriteChannel();
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);
    // Two pongs: "pi" and "ng" were not taken as two lines.
    QCOMPARE(outputLines(program), QStringList({ "pong", "done", "pong", "done", "bye" }));
}

TEST_MESSAGES_GUILESS_MAIN(TestPeerCommandLoop)
#include "tst_peercommandloop.moc"
