/*
 * Tests ActionLog, a single shared instance that turns each call into one comma-separated line of
 * a file, written by a thread of its own. init() gives each test function its own file in one
 * temporary folder and opens the log on it. cleanup() closes the log, and close() writes whatever
 * is still queued. records() reads a file back in lines through ActionLogReader. Two tests drive
 * the helper_actionlog program, which is killed after a flush or simply exits.
 */
#include "actionlogreader.h"
#include "testmain.h"
#include "testutil.h"
#include "utility/actionlog.h"
#include "utility/stringutility.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include <thread>
#include <vector>

namespace {

// ActionLogReader::text returns the file's text. The leading line break makes the first piece
// empty, so it is removed. An empty file splits to {""} and comes back as an empty list.
QStringList records(const QString &path)
{
    QStringList lines = ActionLogReader::text(path).split(QLatin1Char('\n'));
    // The file starts with a line break and ends without one.
    if (!lines.isEmpty() && lines.first().isEmpty())
        lines.removeFirst();
    return lines;
}

} // namespace

class TestActionLog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recordFields_data();
    void recordFields();
    void timeCorrectedByServerOffset();
    void initResetsOffset();
    void recordsBetweenCloseAndInitAreDropped();
    void failedInitThenValidInitResumes();
    void errorRecordAlsoGoesToMessageLog();
    void oneRecordIsOneBoundedLine();
    void writerReturnsBeforeTheDiskAndNothingIsLost();
    void recordsFromThreadsKeepTheirOrder();
    void killedRightAfterAFlushKeepsEveryRecord();
    void recordLoggedDuringExitIsWritten();

private:
    // One folder for the whole run; it is removed when the test object goes.
    QTemporaryDir m_dir;
    QString m_path;
};

void TestActionLog::init()
{
    // The file is named after the test function, for example "recordFields.action.log". Data rows
    // of one function share that name, so the old file is removed first.
    m_path = m_dir.filePath(QStringLiteral("%1.action.log").arg(QTest::currentTestFunction()));
    QFile::remove(m_path);
    // A failed init fails the test function about to run.
    QVERIFY(ActionLog::instance()->init(m_path));
}

void TestActionLog::cleanup()
{
    // Runs after failing tests too, so the next init() always finds the log closed.
    ActionLog::instance()->close();
}

void TestActionLog::recordFields_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("kindText");
    QTest::newRow("error") << int(ActionLog::Error) << "error";
    QTest::newRow("normal") << int(ActionLog::Normal) << "normal";
    QTest::newRow("click") << int(ActionLog::Click) << "click";
    QTest::newRow("im") << int(ActionLog::Im) << "im";
}

void TestActionLog::recordFields()
{
    QFETCH(int, kind);
    QFETCH(QString, kindText);
    ActionLog *log = ActionLog::instance();
    // before and after bracket the moment the record's time is taken.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    switch (kind) {
    case ActionLog::Error:
        // ErrorInfo also writes a critical message starting with "actionError". The test expects
        // it and fails if it does not come.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^actionError")));
        log->ErrorInfo(QStringLiteral("app_crash"), QStringLiteral("{code:0}"));
        break;
    case ActionLog::Normal:
        log->NormalInfo(QStringLiteral("app_close"), QStringLiteral("{code:%1}").arg(0));
        break;
    case ActionLog::Click:
        log->ClickInfo(QStringLiteral("click_help"), QStringLiteral("{code:0}"));
        break;
    default:
        log->ImInfo(QStringLiteral("im_receive_RefreshApp"), QStringLiteral("{code:0}"));
        break;
    }
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    const QStringList lines = records(m_path);
    QCOMPARE(lines.size(), 1);
    // The information "{code:0}" holds no comma, so splitting gives exactly six fields: kind, two
    // fixed fields, time, name and information.
    const QStringList fields = lines.first().split(QLatin1Char(','));
    QCOMPARE(fields.size(), 6);
    QCOMPARE(fields.at(0), kindText);
    QCOMPARE(fields.at(1), QStringLiteral("1"));
    QCOMPARE(fields.at(2), QStringLiteral("1.1.5.1"));
    const qint64 time = fields.at(3).toLongLong();
    QVERIFY(time >= before && time <= after);
    QCOMPARE(fields.at(5), QStringLiteral("{code:0}"));
    // A number that is not one of the four kinds has an empty text.
    QCOMPARE(ActionLog::kindText(7), QString());
}

void TestActionLog::timeCorrectedByServerOffset()
{
    ActionLog *log = ActionLog::instance();
    // The offset is added to the clock: a clock at 10000 ms gives a record time of 7500.
    log->setTimeOffset(-2500);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    log->NormalInfo(QStringLiteral("app_start"), QStringLiteral("{StudentApplication}"));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    // value() gives an empty string when there is no record. That becomes time 0, which fails the
    // range check.
    const QStringList fields = records(m_path).value(0).split(QLatin1Char(','));
    const qint64 time = fields.value(3).toLongLong();
    QVERIFY(time >= before - 2500 && time <= after - 2500);
    QCOMPARE(fields.value(4), QStringLiteral("app_start"));
    QCOMPARE(fields.value(5), QStringLiteral("{StudentApplication}"));
}

void TestActionLog::initResetsOffset()
{
    ActionLog *log = ActionLog::instance();
    log->setTimeOffset(123456);
    // Opening the log again, even on the same file, sets the offset back to 0.
    QVERIFY(log->init(m_path));
    QCOMPARE(log->timeOffset(), qint64(0));
}

void TestActionLog::recordsBetweenCloseAndInitAreDropped()
{
    ActionLog *log = ActionLog::instance();
    log->NormalInfo(QStringLiteral("before_close"), QStringLiteral("{}"));
    log->close();
    // This record is dropped for good, not held until the next init().
    log->NormalInfo(QStringLiteral("while_closed"), QStringLiteral("{}"));
    QVERIFY(log->init(m_path));
    log->NormalInfo(QStringLiteral("after_init"), QStringLiteral("{}"));
    const QString text = records(m_path).join(QLatin1Char('\n'));
    QVERIFY(text.contains(QLatin1String("before_close")));
    QVERIFY(!text.contains(QLatin1String("while_closed")));
    QVERIFY(text.contains(QLatin1String("after_init")));
    // Exactly two lines: the dropped record did not turn up later either.
    QCOMPARE(records(m_path).size(), 2);
}

void TestActionLog::failedInitThenValidInitResumes()
{
    ActionLog *log = ActionLog::instance();
    QTest::ignoreMessage(QtCriticalMsg, "Create ActionLog file error.");
    // A folder that does not exist makes init() fail with the expected critical message.
    QVERIFY(!log->init(m_dir.filePath(QStringLiteral("missing/folder/x.action.log"))));
    log->NormalInfo(QStringLiteral("lost"), QStringLiteral("{}"));
    QVERIFY(log->init(m_path));
    log->NormalInfo(QStringLiteral("resumed"), QStringLiteral("{}"));
    const QStringList lines = records(m_path);
    QCOMPARE(lines.size(), 1);
    // Only the record after the valid init() is there; "lost" was dropped.
    QVERIFY(lines.first().contains(QLatin1String(",resumed,{}")));
}

void TestActionLog::errorRecordAlsoGoesToMessageLog()
{
    // The whole message is given: the name and the information as logged.
    QTest::ignoreMessage(QtCriticalMsg, "actionError -> actionName:user_login_failure, actionInfo:{code:-333}");
    ActionLog::instance()->ErrorInfo(QStringLiteral("user_login_failure"), QStringLiteral("{code:-333}"));
    QVERIFY(records(m_path).value(0).startsWith(QLatin1String("error,1,1.1.5.1,")));
}


// A received text as a record's information: a line break in it does not
// start a record of its own, and a long one is cut with a marker.
void TestActionLog::oneRecordIsOneBoundedLine()
{
    // "\r\n" and "\n" inside the information, followed by text shaped like a second record.
    const QString injected = QStringLiteral("{\"a\":1,\r\n\"b\":2}\nerror,1,1.1.5.1,0,app_crash,{x}");
    const QString line = ActionLog::recordLine(ActionLog::Im, 5, QStringLiteral("im_receive_Text"), injected);
    QVERIFY(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')));
    // Each line-break character becomes a space: "\r\n" gives two spaces and "\n" one. The false
    // record stays inside the information field.
    QVERIFY(line.endsWith(QStringLiteral(",im_receive_Text,{\"a\":1,  \"b\":2} error,1,1.1.5.1,0,app_crash,{x}")));

    // A million characters is far above kMaxLogRecordChars, so the record must be cut.
    const QString huge(1000000, QLatin1Char('y'));
    ActionLog::instance()->ImInfo(QStringLiteral("im_receive_Text"), huge);
    const QStringList lines = records(m_path);
    QCOMPARE(lines.size(), 1);
    // The limit leaves room for the other fields and the marker.
    QVERIFY(lines.first().size() < StringUtility::kMaxLogRecordChars + 200);
    // The marker gives the full length before the cut.
    QVERIFY(lines.first().endsWith(QStringLiteral("y...[cut: 1000000 chars in all]")));
}

// A record costs its writer a copy: the calls return while the log's thread
// is held, and nothing is in the file yet. What is queued still reaches it
// whole and in order, by a crash's hand or by close().
void TestActionLog::writerReturnsBeforeTheDiskAndNothingIsLost()
{
    ActionLog *log = ActionLog::instance();
    const int count = 2000;
    // While held, the log's thread writes nothing, so the file keeps size 0 even though each call
    // has returned.
    log->holdWriterForTests(true);
    for (int i = 0; i < count / 2; ++i)
        log->ImInfo(QStringLiteral("im_receive_Text"), QStringLiteral("{n:%1}").arg(i));
    QCOMPARE(QFileInfo(m_path).size(), 0);
    // The queue is written while the writer is still held, giving exactly the first 1000 lines.
    ActionLog::writePendingForCrash();
    QStringList lines = records(m_path);
    QCOMPARE(lines.size(), count / 2);

    for (int i = count / 2; i < count; ++i)
        log->ImInfo(QStringLiteral("im_receive_Text"), QStringLiteral("{n:%1}").arg(i));
    log->holdWriterForTests(false);
    // Releasing the writer and closing the log write the second 1000 after them.
    log->close();
    QFile file(m_path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // SkipEmptyParts drops the leading empty piece, which records() would otherwise remove.
    lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), count);
    // Line i must carry n:i, so the order holds across the crash write and close().
    for (int i = 0; i < count; ++i)
        QVERIFY2(lines.at(i).endsWith(QStringLiteral(",im_receive_Text,{n:%1}").arg(i)), qPrintable(lines.at(i)));
}

namespace {

// Checks records "...,im_receive_Text,{t:<thread>,n:<i>}": every thread's
// from 0 to perThread - 1 in its order, each whole, and times that never go
// back. An empty result when they are.
QString checkThreadRecords(const QStringList &lines, int threads, int perThread)
{
    // The pattern is anchored at both ends, so a cut record, or two records run together on one
    // line, does not match.
    const QRegularExpression pattern(QStringLiteral("^im,1,1\\.1\\.5\\.1,(\\d+),im_receive_Text,\\{t:(\\d+),n:(\\d+)\\}$"));
    // next[t] is the number expected next from thread t.
    QVector<int> next(threads, 0);
    qint64 lastTime = 0;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = pattern.match(line);
        if (!match.hasMatch())
            return QStringLiteral("not a whole record: ") + line;
        const qint64 time = match.captured(1).toLongLong();
        const int thread = match.captured(2).toInt();
        // Equal times pass; only a smaller time fails.
        if (time < lastTime)
            return QStringLiteral("time goes back: ") + line;
        lastTime = time;
        // A thread number out of range is refused before it indexes next.
        if (thread < 0 || thread >= threads || match.captured(3).toInt() != next[thread])
            return QStringLiteral("out of order: ") + line;
        ++next[thread];
    }
    // Checks that no thread's last records are missing once every line has passed.
    for (int t = 0; t < threads; ++t) {
        if (next[t] != perThread)
            return QStringLiteral("thread %1 has %2 of %3 records").arg(t).arg(next[t]).arg(perThread);
    }
    return QString();
}

} // namespace

// Threads logging at once while the log's thread writes in batches: the
// file holds each record whole, every thread's in the order it logged them.
void TestActionLog::recordsFromThreadsKeepTheirOrder()
{
    // 4 × 2500 gives 10000 records, enough for the log's thread to write several batches.
    const int threads = 4;
    const int perThread = 2500;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i)
                ActionLog::instance()->ImInfo(QStringLiteral("im_receive_Text"), QStringLiteral("{t:%1,n:%2}").arg(t).arg(i));
        });
    }
    for (std::thread &writer : writers)
        writer.join();
    const QString problem = checkThreadRecords(records(m_path), threads, perThread);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// A process killed (SIGKILL: nothing of it runs any more) right after its
// flush returned has every record it logged, from four threads at once, in
// the file.
void TestActionLog::killedRightAfterAFlushKeepsEveryRecord()
{
    const QString path = m_dir.filePath(QStringLiteral("killed.action.log"));
    QProcess helper;
    // The helper logs from four threads, flushes and prints "flushed"; the kill comes only after
    // that line.
    QVERIFY(!TestUtil::killAfterLine(helper, QStringLiteral("helper_actionlog"), { QStringLiteral("killed"), path }, "flushed")
                 .isEmpty());

    // These counts match the helper: 4 threads of 2000 records each.
    const QString problem = checkThreadRecords(records(path), 4, 2000);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// A program that ends without closing the log (main returns) has what it
// queued in the file, and also a record logged while its statics go, after
// the log's own work at exit.
void TestActionLog::recordLoggedDuringExitIsWritten()
{
    const QString path = m_dir.filePath(QStringLiteral("exit.action.log"));
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedChannels);
    helper.start(TestUtil::binDir() + QStringLiteral("/helper_actionlog"), { QStringLiteral("exit"), path });
    // The exit with status 0 is awaited for up to 60 s, because the log's work at exit runs before
    // the process ends.
    QVERIFY(helper.waitForFinished(60000));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 0);

    QStringList lines = records(path);
    QVERIFY(!lines.isEmpty());
    // The record logged as the statics go comes after everything main logged.
    QVERIFY2(lines.last().endsWith(QLatin1String(",during_exit,{last}")), qPrintable(lines.last()));
    lines.removeLast();
    // What is left must be thread 0's 2000 records, in order.
    const QString problem = checkThreadRecords(lines, 1, 2000);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

LESSONRY_TEST_GUILESS_MAIN(TestActionLog)

#include "tst_actionlog.moc"
