/*
 * Exercises the message logger at two levels. The static helpers are checked on their own: reading
 * the sequence number from a file name, the level text and short function name, building a base
 * name from version, user id, Beijing date and sequence, picking the next free sequence from the
 * files on disk, and formatting one record line. The remaining tests drive the shared singleton
 * end to end. init() opens a message log and an action log in the log folder and routes qInfo and
 * friends into them, flush() makes written lines readable, and closeLogFile() stops writing. Each
 * of those tests clears the folder and calls init() again, and the per-test init() slot first
 * removes any stored user id.
 */
#include "mgr/logmgr.h"
#include "utility/stringutility.h"
#include "mgr/singleton.h"
#include "utility/actionlog.h"
#include "utility/appdirs.h"
#include "utility/lockwaitlimit.h"
#include "utility/possibleidutil.h"
#include "testutil.h"
#include "testmain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTest>

#include <thread>


namespace {

// Gives the date part of today's file names, computed in Beijing time as the logger does, so the
// expected name matches even when the machine's own zone is already on another day.
QString today()
{
    return LogMgr::beiJingTime(QStringLiteral("yyyy-MM-dd"), QDateTime::currentMSecsSinceEpoch());
}

// Removes the plain files of the log folder so that a test sees only what it writes; subfolders
// are left in place.
void clearLogDir()
{
    QDir dir(getLogDir());
    for (const QString &name : dir.entryList(QDir::Files))
        dir.remove(name);
}

// Creates an empty file of that name in the log folder; only its name matters to the sequence
// scan.
void touch(const QString &name)
{
    QFile file(QDir(getLogDir()).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
}

QString readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty text, so the content checks fail instead of
    // stopping with an error.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// "<ms> <yyyyMMdd hh:mm:ss.zzz> - <level> - <thread> - <function>:<line> - <message>"
const QRegularExpression kRecord(QStringLiteral(
    "^(\\d+) (\\d{8} \\d\\d:\\d\\d:\\d\\d\\.\\d{3}) - (D|I|W|E|FATAL) - (\\d+) - (.*):(\\d+) - (.*)$"));

} // namespace

class TestLogMgr : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();

    // Declared first because QtTest runs slots in declaration order, so this one runs before any
    // other test has installed the logger's handler.
    void handlerRemovedWithTheObject();
    void sequenceOf_data();
    void sequenceOf();
    void levelAndFunctionTexts();
    void baseNameOfUserDateAndSequence();
    void baseNameKeepsUserIdInsideLogFolder_data();
    void baseNameKeepsUserIdInsideLogFolder();
    void nextSequence_data();
    void nextSequence();
    void recordTimeIsBeiJingTime();
    void recordTimeAcrossSeconds_data();
    void recordTimeAcrossSeconds();
    void recordWithoutFunctionAndNonAsciiText();
    void longMessageIsCutWithMarker();
    void recordTextIsUtf8_data();
    void recordTextIsUtf8();

    void initWritesDayFilesWithRecordLines();
    void initAgainOpensNextPairWithoutDuplicateLines();
    void messagesFromThreadsDoNotInterleave();
    void closedLogDropsMessages();
    void crashPathWritesQueuedLinesInOrder();
    void killedProcessKeepsEveryLine_data();
    void killedProcessKeepsEveryLine();
    void messageAsTheThreadEnds();
    void folderBoundDropsOldestDaysFirst();
    void fullLogGoesOnInTheNextFile();
};

void TestLogMgr::init()
{
    // With no stored id, the user part of a base name is the word unknown, so an id set by one
    // test never reaches the next.
    PossibleIdUtil::removeSetting(QStringLiteral("PossibleIdUtil.possible.id"));
}

void TestLogMgr::cleanupTestCase()
{
    // Closes the shared logger's files once every test is done.
    Singleton<LogMgr>::instance()->closeLogFile();
}

void TestLogMgr::sequenceOf_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("sequence");
    QTest::newRow("message log") << "velmo_1.1.5.1_1234_2017-11-15.3.log" << 3;
    QTest::newRow("action log") << "velmo_1.1.5.1_1234_2017-11-15.3.action.log" << 3;
    QTest::newRow("two digits") << "velmo_1.1.5.1_unknown_2017-11-15.12.log" << 12;
    // The sequence is the number between the date and the final .log or .action.log, so a name
    // without that number gives -1.
    QTest::newRow("no sequence part") << "velmo_1.1.5.1_1234_2017-11-15.log" << -1;
    QTest::newRow("no dot") << "velmo" << -1;
    QTest::newRow("action without parts") << "action.log" << -1;
    // A file marked uploaded also gives -1, which is why sent files never hold back the next
    // sequence in nextSequence.
    QTest::newRow("uploaded mark") << "velmo_1.1.5.1_1234_2017-11-15.2.uploaded.log" << -1;
}

void TestLogMgr::sequenceOf()
{
    QFETCH(QString, name);
    QFETCH(int, sequence);
    QCOMPARE(LogMgr::sequenceOf(name), sequence);
}

void TestLogMgr::levelAndFunctionTexts()
{
    QCOMPARE(LogMgr::levelText(QtDebugMsg), QStringLiteral("D"));
    QCOMPARE(LogMgr::levelText(QtInfoMsg), QStringLiteral("I"));
    QCOMPARE(LogMgr::levelText(QtWarningMsg), QStringLiteral("W"));
    QCOMPARE(LogMgr::levelText(QtCriticalMsg), QStringLiteral("E"));
    QCOMPARE(LogMgr::levelText(QtFatalMsg), QStringLiteral("FATAL"));
    // A message type outside Qt's five gets the text unknown instead of a letter.
    QCOMPARE(LogMgr::levelText(QtMsgType(42)), QStringLiteral("unknown"));
    // Only the parameter list is dropped; the return type and class qualifier stay, and a name
    // without parentheses comes back unchanged.
    QCOMPARE(LogMgr::shortFunctionName(QStringLiteral("void Foo::bar(int)")), QStringLiteral("void Foo::bar"));
    QCOMPARE(LogMgr::shortFunctionName(QStringLiteral("main")), QStringLiteral("main"));
}

void TestLogMgr::baseNameOfUserDateAndSequence()
{
    QCOMPARE(LogMgr::logBaseName(QStringLiteral("2017-11-15"), 3), QStringLiteral("velmo_1.1.5.1_unknown_2017-11-15.3"));
    PossibleIdUtil::setPossibleId(QStringLiteral("1234"));
    QCOMPARE(LogMgr::logBaseName(QStringLiteral("2017-11-15"), 3), QStringLiteral("velmo_1.1.5.1_1234_2017-11-15.3"));
}

void TestLogMgr::baseNameKeepsUserIdInsideLogFolder_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("part");
    QTest::newRow("phone number") << "13800138000" << "13800138000";
    QTest::newRow("e-mail") << "teacher.one@example.com" << "teacher.one@example.com";
    QTest::newRow("slash") << "../../etc/x" << ".._.._etc_x";
    QTest::newRow("backslash and drive") << "C:\\temp\\x" << "C__temp_x";
    // An id made only of dots would name a parent folder, so each of its dots becomes an
    // underscore, while the slash row shows that dots next to other characters are kept.
    QTest::newRow("only dots") << ".." << "__";
    QTest::newRow("wildcards and quotes") << "a*b?c\"d<e>f|g" << "a_b_c_d_e_f_g";
    QTest::newRow("control character") << QStringLiteral("a\nb") << "a_b";
    // Longer ids are cut to 180 bytes of UTF-8, never inside a character.
    QTest::newRow("long e-mail kept") << QString(170, QLatin1Char('m')) + "@x.cn" << QString(170, QLatin1Char('m')) + "@x.cn";
    // 300 one-byte characters are cut to the first 180.
    QTest::newRow("too long") << QString(300, QLatin1Char('a')) << QString(180, QLatin1Char('a'));
    // Each of these characters takes three bytes in UTF-8, so 100 of them make 300 bytes, and the
    // 180-byte cap keeps exactly 60 whole characters.
    QTest::newRow("too long, three-byte characters") << QString(100, QChar(0x674E)) << QString(60, QChar(0x674E));
    const QString emoji = QStringLiteral("\U0001F600"); // four bytes, two UTF-16 units
    // 178 bytes of b plus the four-byte emoji would reach 182, which is over the cap. The cut
    // therefore falls before the emoji instead of between its two UTF-16 units, and the c after it
    // goes too.
    QTest::newRow("surrogate pair at the cut") << QString(178, QLatin1Char('b')) + emoji + "c"
                                               << QString(178, QLatin1Char('b'));
}

void TestLogMgr::baseNameKeepsUserIdInsideLogFolder()
{
    QFETCH(QString, id);
    QFETCH(QString, part);
    PossibleIdUtil::setPossibleId(id);
    const QString base = LogMgr::logBaseName(QStringLiteral("2017-11-15"), 0);
    QCOMPARE(base, QStringLiteral("velmo_1.1.5.1_%1_2017-11-15.0").arg(part));
    // The files stay directly inside the log folder, and can be written.
    const QFileInfo file(QDir(getLogDir()), base + QStringLiteral(".action.log"));
    // The file's folder must equal the log folder itself; a separator or parent step left in the
    // id would move the file elsewhere.
    QCOMPARE(file.absolutePath(), QFileInfo(getLogDir()).absoluteFilePath());
    QFile created(file.absoluteFilePath());
    QVERIFY2(created.open(QIODevice::WriteOnly), qPrintable(created.errorString()));
    // Removed again so that later directory scans in this run do not see it.
    created.remove();
}

void TestLogMgr::nextSequence_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("next");
    const QString d = QStringLiteral("2017-11-15");
    // With nothing on disk, the first sequence is 0.
    QTest::newRow("empty folder") << QStringList() << 0;
    // Sequences 0 and 1 are in use for the date, so the next is 2; the action log at 0 adds
    // nothing new.
    QTest::newRow("0 and 1 in use")
        << QStringList{"velmo_1.1.5.1_1234_" + d + ".0.log", "velmo_1.1.5.1_1234_" + d + ".1.log",
                       "velmo_1.1.5.1_1234_" + d + ".0.action.log"}
        << 2;
    // An action log at 4 reserves 4 even without its message log, giving 5.
    QTest::newRow("action log alone counts")
        << QStringList{"velmo_1.1.5.1_1234_" + d + ".4.action.log"} << 5;
    // Uploaded files are ignored, so the scan finds nothing and 0 comes back.
    QTest::newRow("all uploaded")
        << QStringList{"velmo_1.1.5.1_1234_" + d + ".0.uploaded.log", "velmo_1.1.5.1_1234_" + d + ".1.uploaded.log"}
        << 0;
    QTest::newRow("no sequence part") << QStringList{"velmo_1.1.5.1_1234_" + d + ".log"} << 0;
    // Another user's file with another version at 6 still counts for the date, so the next is 7,
    // not 3.
    QTest::newRow("other users and versions count")
        << QStringList{"velmo_1.1.5.0_99_" + d + ".6.log", "velmo_1.1.5.1_1234_" + d + ".2.log"} << 7;
    // Sequence 9 belongs to the day before, so only the 1 of this date counts and 2 follows.
    QTest::newRow("other dates do not count")
        << QStringList{"velmo_1.1.5.1_1234_2017-11-14.9.log", "velmo_1.1.5.1_1234_" + d + ".1.log"} << 2;
    // An upper-case prefix and extension still match, so 3 is taken and 4 follows.
    QTest::newRow("case of the name ignored") << QStringList{"VELMO_1.1.5.1_1234_" + d + ".3.LOG"} << 4;
}

void TestLogMgr::nextSequence()
{
    QFETCH(QStringList, files);
    QFETCH(int, next);
    // Only the row's files are on disk when the next name is chosen.
    clearLogDir();
    for (const QString &name : files)
        touch(name);
    PossibleIdUtil::setPossibleId(QStringLiteral("1234"));
    QCOMPARE(LogMgr::nextLogBaseName(QStringLiteral("2017-11-15")),
             QStringLiteral("velmo_1.1.5.1_1234_2017-11-15.%1").arg(next));
}

void TestLogMgr::recordTimeIsBeiJingTime()
{
    // TZ is America/Sao_Paulo: a local time would read 21:00 of the day before.
    QCOMPARE(LogMgr::beiJingTime(QStringLiteral("yyyyMMdd hh:mm:ss.zzz"), 0), QStringLiteral("19700101 08:00:00.000"));
    const QMessageLogContext context("file.cpp", 12, "void Foo::bar(int)", "default");
    // The fields come in this order: the milliseconds as given, the same instant in Beijing time,
    // the level letter, the thread number passed in (77), the shortened function and line, the
    // message, and then a line break.
    const QString line = LogMgr::recordLine(1510700000123, QtWarningMsg, 77, context, QStringLiteral("hello"));
    QCOMPARE(line, QStringLiteral("1510700000123 20171115 06:53:20.123 - W - 77 - void Foo::bar:12 - hello\n"));
}

void TestLogMgr::recordTimeAcrossSeconds_data()
{
    QTest::addColumn<QList<qint64>>("instants");
    // The date-time text of a second is reused: each line must still show
    // its own second and milliseconds, whatever order the instants come in.
    QTest::newRow("within one second") << QList<qint64>{1510700000000, 1510700000007, 1510700000999};
    QTest::newRow("into the next second") << QList<qint64>{1510700000999, 1510700001000, 1510700001001};
    // The instants go back to an earlier second and forward again, so a reused text must be
    // checked against each instant's own second, not replaced only when time moves forward.
    QTest::newRow("back in time") << QList<qint64>{1510700001500, 1510700000500, 1510700001500};
    QTest::newRow("across the Beijing midnight") << QList<qint64>{1510761599999, 1510761600000};
    QTest::newRow("across a year") << QList<qint64>{1514735999999, 1514736000000};
    // 0, 1 and 999 share second zero, and 1000 is the first instant of the next second.
    QTest::newRow("epoch") << QList<qint64>{0, 1, 999, 1000};
}

void TestLogMgr::recordTimeAcrossSeconds()
{
    QFETCH(QList<qint64>, instants);
    const QMessageLogContext context("file.cpp", 1, "f()", "default");
    for (const qint64 ms : instants) {
        const QString line = LogMgr::recordLine(ms, QtInfoMsg, 1, context, QStringLiteral("x"));
        // The expected time is computed afresh for each instant, so a stale reused second inside
        // recordLine would show up as a mismatch.
        QCOMPARE(line, QStringLiteral("%1 %2 - I - 1 - f:1 - x\n")
                           .arg(ms)
                           .arg(LogMgr::beiJingTime(QStringLiteral("yyyyMMdd hh:mm:ss.zzz"), ms)));
    }
}

void TestLogMgr::recordWithoutFunctionAndNonAsciiText()
{
    // A context with a null function and a zero line prints an empty function name followed by :0.
    const QMessageLogContext context(nullptr, 0, nullptr, nullptr);
    QCOMPARE(LogMgr::recordLine(1510700000123, QtCriticalMsg, 5, context, QStringLiteral("课表 – ok")),
             QStringLiteral("1510700000123 20171115 06:53:20.123 - E - 5 - :0 - 课表 – ok\n"));
    const QMessageLogContext noParen("file.cpp", 9, "main", "default");
    // A function name with no parameter list is kept whole, and an empty message leaves nothing
    // after the last separator.
    QCOMPARE(LogMgr::recordLine(1510700000123, QtMsgType(42), 5, noParen, QString()),
             QStringLiteral("1510700000123 20171115 06:53:20.123 - unknown - 5 - main:9 - \n"));
}

// A record carries a bounded part of a long text, then the marker.
void TestLogMgr::longMessageIsCutWithMarker()
{
    const QMessageLogContext context(nullptr, 0, nullptr, nullptr);
    // The prefix is 16 characters long, so the message is 2,000,016 characters, far over the
    // record cap.
    const QString message = QStringLiteral("receiveMsg json:") + QString(2000000, QLatin1Char('z'));
    const QString line = LogMgr::recordLine(1510700000123, QtInfoMsg, 5, context, message);
    QVERIFY(line.startsWith(QStringLiteral("1510700000123 20171115 06:53:20.123 - I - 5 - :0 - receiveMsg json:zzz")));
    // The marker reports the original length, here 2,000,016, not the length that was kept.
    QVERIFY(line.endsWith(QStringLiteral("z...[cut: %1 chars in all]\n").arg(message.size())));
    // The whole line stays within the cap plus 200 characters for the header and the marker.
    QVERIFY(line.size() < StringUtility::kMaxLogRecordChars + 200);
    // One that fits is written whole.
    const QString fits(StringUtility::kMaxLogRecordChars, QLatin1Char('w'));
    // A message of exactly the cap's length carries no marker.
    QVERIFY(LogMgr::recordLine(1510700000123, QtInfoMsg, 5, context, fits).endsWith(fits + QLatin1Char('\n')));
}

// The message goes into the record as the UTF-8 encoder makes it, wherever
// the first character outside ASCII stands, after what the buffer held.
void TestLogMgr::recordTextIsUtf8_data()
{
    QTest::addColumn<QString>("text");
    // An empty message ends the line right after the final separator.
    QTest::newRow("empty") << QString();
    QTest::newRow("ascii") << QStringLiteral("slot_onSuccess_login uid:1234\ttab");
    QTest::newRow("first character") << QStringLiteral("课表 ok");
    QTest::newRow("in the middle") << QStringLiteral("class 课表 – ok");
    QTest::newRow("last character") << QStringLiteral("price 5€");
    QTest::newRow("latin-1") << QStringLiteral("caf\u00e9 na\u00efve");
    QTest::newRow("surrogate pair") << (QStringLiteral("smile ") + QString::fromUcs4(U"\U0001F600") + QStringLiteral(" end"));
    // A lone high surrogate has no UTF-8 form of its own. The expected bytes come from toUtf8
    // itself, so the record must match whatever that encoder gives for it.
    QTest::newRow("lone surrogate") << (QStringLiteral("broken ") + QChar(0xD800) + QStringLiteral(" end"));
}

void TestLogMgr::recordTextIsUtf8()
{
    QFETCH(QString, text);
    const QMessageLogContext context("file.cpp", 7, "void Foo::bar(int)", "default");
    const QByteArray prefix("earlier bytes\n");
    QByteArray line = prefix;
    // appendRecord adds to the buffer it is given; the prefix must still lead, so it appends
    // instead of replacing.
    LogMgr::appendRecord(line, 1510700000123, QtInfoMsg, 3, context, text);
    QCOMPARE(line, prefix + QByteArray("1510700000123 20171115 06:53:20.123 - I - 3 - void Foo::bar:7 - ") + text.toUtf8() + '\n');
}

void TestLogMgr::initWritesDayFilesWithRecordLines()
{
    clearLogDir();
    LogMgr *log = Singleton<LogMgr>::instance();
    // In the cleared folder init() picks sequence 0, and with no stored id the user part is
    // unknown.
    log->init();
    const QString base = QStringLiteral("velmo_1.1.5.1_unknown_%1.0").arg(today());
    QCOMPARE(QFileInfo(log->logFilePath()).fileName(), base + QStringLiteral(".log"));
    QVERIFY(QFileInfo::exists(QDir(getLogDir()).filePath(base + QStringLiteral(".action.log"))));

    qInfo("first %s", "message");
    qWarning("second");
    // Flushed before reading, so the checks do not depend on when the written lines reach the
    // disk.
    log->flush();

    const QStringList lines = readAll(log->logFilePath()).split(QLatin1Char('\n'));
    // Each record is preceded by a line break: empty lines separate them.
    QVERIFY(lines.size() >= 5);
    QCOMPARE(lines.at(0), QString());
    const QRegularExpressionMatch first = kRecord.match(lines.at(1));
    QVERIFY2(first.hasMatch(), qPrintable(lines.at(1)));
    QCOMPARE(first.captured(3), QStringLiteral("I"));
    // The function field holds the shortened name of this very test slot.
    QVERIFY(first.captured(5).endsWith(QLatin1String("TestLogMgr::initWritesDayFilesWithRecordLines")));
    QCOMPARE(first.captured(7), QStringLiteral("first message"));
    QCOMPARE(lines.at(2), QString());
    const QRegularExpressionMatch second = kRecord.match(lines.at(3));
    QVERIFY(second.hasMatch());
    QCOMPARE(second.captured(3), QStringLiteral("W"));
    QCOMPARE(second.captured(7), QStringLiteral("second"));
    const qint64 ms = first.captured(1).toLongLong();
    // The millisecond field and the time text describe the same instant.
    QCOMPARE(first.captured(2), LogMgr::beiJingTime(QStringLiteral("yyyyMMdd hh:mm:ss.zzz"), ms));
}

void TestLogMgr::initAgainOpensNextPairWithoutDuplicateLines()
{
    clearLogDir();
    LogMgr *log = Singleton<LogMgr>::instance();
    log->init();
    const QString firstPath = log->logFilePath();
    // Closing and opening again lets the scan see the first pair, so the new pair takes the next
    // sequence.
    log->closeLogFile();
    log->init();
    const QString secondPath = log->logFilePath();
    QVERIFY(firstPath != secondPath);
    QCOMPARE(LogMgr::sequenceOf(QFileInfo(firstPath).fileName()) + 1, LogMgr::sequenceOf(QFileInfo(secondPath).fileName()));

    qInfo("only once");
    log->flush();
    // Exactly one copy lands in the new file, so a second init() must not leave the handler
    // writing each message twice or still writing to the old file.
    QCOMPARE(readAll(secondPath).count(QStringLiteral(" - only once")), 1);
    QCOMPARE(readAll(firstPath).count(QStringLiteral(" - only once")), 0);
}

void TestLogMgr::messagesFromThreadsDoNotInterleave()
{
    clearLogDir();
    LogMgr *log = Singleton<LogMgr>::instance();
    log->init();
    const int threadCount = 4;
    // 4 threads of 300 lines make 1200 records.
    const int perThread = 300;
    QList<QThread *> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads << QThread::create([t]() {
            for (int i = 0; i < perThread; ++i)
                qInfo("thread %d line %d %s", t, i, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
        });
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        QVERIFY(thread->wait(30000));
        delete thread;
    }
    log->flush();
    int records = 0;
    for (const QString &line : readAll(log->logFilePath()).split(QLatin1Char('\n'))) {
        if (line.isEmpty())
            continue;
        // Every non-empty line must be one whole record; a write cut into by another thread would
        // break the pattern.
        QVERIFY2(kRecord.match(line).hasMatch(), qPrintable(line));
        if (line.contains(QLatin1String(" line ")))
            ++records;
    }
    // All 1200 records arrived, so none were lost.
    QCOMPARE(records, threadCount * perThread);
}

void TestLogMgr::closedLogDropsMessages()
{
    clearLogDir();
    LogMgr *log = Singleton<LogMgr>::instance();
    log->init();
    const QString path = log->logFilePath();
    log->closeLogFile();
    qInfo("after close");
    log->flush();
    // Messages sent after closeLogFile() do not reach the file that was open.
    QVERIFY(!readAll(path).contains(QLatin1String("after close")));
}

void TestLogMgr::handlerRemovedWithTheObject()
{
    clearLogDir();
    // Runs first, while the test framework's own handler is installed.
    QtMessageHandler before = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(before);
    {
        LogMgr local;
        local.init();
        local.init(); // a second pass must not lose the original handler
        qInfo("into the local log");
    }
    QtMessageHandler after = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(after);
    QVERIFY(after != &LogMgr::messageHandler);
    // The handler that was in place before the local logger is back, not merely some other
    // handler.
    QVERIFY(after == before);
    qInfo("logged after the object is gone"); // must not crash
}

// A crash must not lose the lines logged before it. A thread with a
// lock-wait limit (the freeze watchdog) leaves its lines queued when
// another thread's write is stuck; the crash handler writes them, in
// order, before its own records, and later writes leave them alone.
void TestLogMgr::crashPathWritesQueuedLinesInOrder()
{
    clearLogDir();
    LogMgr *log = Singleton<LogMgr>::instance();
    log->init();
    qInfo("written before the hold");
    log->holdWriterForTests(true);
    std::thread watchdog([] {
        LockWaitLimit::setForCurrentThread(20);
        for (int i = 0; i < 3; ++i)
            qInfo("queued %d", i);
    });
    watchdog.join();
    // The queued lines are not in the file yet while the writer is held.
    QVERIFY(!readAll(log->logFilePath()).contains(QLatin1String(" - queued 0\n")));

    // Called statically, as a crash handler would call it, with no instance at hand.
    LogMgr::writePendingForCrash();
    const QString crashed = readAll(log->logFilePath());
    int at = crashed.indexOf(QLatin1String(" - written before the hold\n"));
    QVERIFY(at >= 0);
    // Each queued line must come after the one before it, starting after the line written before
    // the hold, so the order is 0, 1, 2.
    for (int i = 0; i < 3; ++i) {
        const int next = crashed.indexOf(QStringLiteral(" - queued %1\n").arg(i));
        QVERIFY2(next > at, qPrintable(crashed));
        at = next;
    }

    log->holdWriterForTests(false);
    qInfo("after the crash path");
    const QString text = readAll(log->logFilePath());
    // There are exactly three copies, so releasing the writer must not write the queued lines a
    // second time.
    QCOMPARE(text.count(QLatin1String(" - queued ")), 3);
    QVERIFY(text.indexOf(QLatin1String(" - after the crash path\n")) > at);
}

// A process killed (SIGKILL: no handler runs) right after its last logging
// call returned keeps every line it logged, from one thread or from four
// at once. The helper prints "logged" after that call and waits.
void TestLogMgr::killedProcessKeepsEveryLine_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("threadCount");
    QTest::newRow("one thread") << "killed" << 1;
    QTest::newRow("four threads at once") << "killed-threads" << 4;
}

void TestLogMgr::killedProcessKeepsEveryLine()
{
    QFETCH(QString, mode);
    QFETCH(int, threadCount);
    QProcess helper;
    const QByteArray out = TestUtil::killAfterLine(helper, QStringLiteral("lessonry-crash-helper"), { mode }, "logged");
    QVERIFY(!out.isEmpty());

    // The helper reports its log folder on a line that starts with logdir:.
    const QRegularExpressionMatch folder = QRegularExpression(QStringLiteral("^logdir:(.*)$"),
                                                              QRegularExpression::MultilineOption)
                                               .match(QString::fromLocal8Bit(out));
    QVERIFY(folder.hasMatch());
    const QDir logDir(folder.captured(1).trimmed());
    // Only the run's message log passes the filter, because the action log's name has action.log
    // after the sequence, not digits.
    const QStringList logs = logDir.entryList({ QStringLiteral("velmo_*.log") }, QDir::Files, QDir::Name)
                                 .filter(QRegularExpression(QStringLiteral("\\.\\d+\\.log$")));
    QCOMPARE(logs.size(), 1);
    const QString text = readAll(logDir.filePath(logs.first()));
    // The helper's files are removed now that their text has been read.
    for (const QString &name : logDir.entryList(QDir::Files))
        QFile::remove(logDir.filePath(name));

    // The helper logged 2000 lines before the threaded part, and all of them, through the last,
    // must be present.
    QCOMPARE(text.count(QLatin1String(" - before the crash ")), 2000);
    QVERIFY(text.contains(QLatin1String(" - before the crash 1999\n")));
    // 5000 lines are split evenly: 5000 for one thread, or 1250 for each of four.
    const int perThread = 5000 / threadCount;
    QVector<int> next(threadCount, 0);
    const QRegularExpression line(QStringLiteral(" - thread (\\d+) line (\\d+)\n"));
    for (auto it = line.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const int thread = match.captured(1).toInt();
        QVERIFY(thread >= 0 && thread < threadCount);
        // Within a thread the numbers must come in order from 0 with no gap, so any lost or
        // reordered line fails here.
        QCOMPARE(match.captured(2).toInt(), next[thread]);
        ++next[thread];
    }
    for (int t = 0; t < threadCount; ++t)
        QCOMPARE(next[t], perThread);
}

// An object of the thread made before its first message is destroyed after
// the thread's line buffer when the thread ends (as a singleton is after it
// at the program's exit); its message still reaches the file whole.
void TestLogMgr::messageAsTheThreadEnds()
{
    clearLogDir();
    LogMgr *log = Singleton<LogMgr>::instance();
    log->init();
    struct LogsWhenDestroyed
    {
        ~LogsWhenDestroyed() { qInfo("last words %s", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"); }
    };
    // Joined, not waited for: the thread's objects go after its function.
    std::thread thread([] {
        thread_local LogsWhenDestroyed last;
        Q_UNUSED(last)
        for (int i = 0; i < 3; ++i)
            qInfo("working %d", i);
    });
    thread.join();
    // A message sent after the thread has gone shows that logging still works for the rest of the
    // process.
    qInfo("after the thread");
    log->flush();
    const QString text = readAll(log->logFilePath());
    // The destructor's record arrives whole, including its tail.
    QVERIFY2(text.contains(QLatin1String(" - last words xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n")), qPrintable(text));
    QVERIFY(text.contains(QLatin1String(" - after the thread\n")));
}

// Opening the day's files keeps the whole folder within its bound: the
// oldest files (earlier days' logs, dumps, zips) go first, the files just
// opened stay whatever their size.
void TestLogMgr::folderBoundDropsOldestDaysFirst()
{
    clearLogDir();
    const QDir dir(getLogDir());
    QVERIFY(dir.mkpath(QStringLiteral(".")));
    // Five pieces of a quarter each make five quarters, which is over the bound by one piece.
    const qint64 piece = LogMgr::kMaxLogFolderBytes / 4;
    const QDateTime now = QDateTime::currentDateTime();
    const QStringList names{ QStringLiteral("velmo_1.1.5.1_1_2026-01-01.0.log"), QStringLiteral("velmo_crash_x.dmp"),
                             QStringLiteral("velmo_1.1.5.1_1_2026-01-03.0.uploaded.log"),
                             QStringLiteral("velmo_1.1.5.1_1_2026-01-04.0.action.log"),
                             QStringLiteral("di_1.1.5.1_1_5_x.zip") };
    // Written oldest first, a day apart: five quarters of the bound.
    for (int i = 0; i < names.size(); ++i) {
        QFile file(dir.filePath(names.at(i)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(piece));
        QVERIFY(file.flush());
        // Modification times run from five days ago for the first name to one day ago for the
        // last, so the list order is also the age order.
        QVERIFY(file.setFileTime(now.addDays(i - names.size()), QFileDevice::FileModificationTime));
    }
    LogMgr *log = Singleton<LogMgr>::instance();
    log->openLogFiles();
    // Both newly opened files exist, whatever the trimming removed.
    QVERIFY(QFileInfo::exists(log->logFilePath()));
    QVERIFY(QFileInfo::exists(ActionLog::instance()->filePath()));
    qint64 total = 0;
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files))
        total += file.size();
    // The sum also covers the newly opened files.
    QVERIFY2(total <= LogMgr::kMaxLogFolderBytes, qPrintable(QString::number(total)));
    // The two oldest went, the three newest stay.
    QVERIFY(!dir.exists(names.at(0)));
    // Dropping only the oldest file would leave four quarters, the whole bound before the new
    // files are counted; the test expects the second oldest to be gone as well.
    QVERIFY(!dir.exists(names.at(1)));
    for (int i = 2; i < names.size(); ++i)
        QVERIFY2(dir.exists(names.at(i)), qPrintable(names.at(i)));
}

// A message log that outgrows its bound is followed by the next pair of
// files, from the event loop, and nothing is lost on the way.
void TestLogMgr::fullLogGoesOnInTheNextFile()
{
    clearLogDir();
    LogMgr *log = Singleton<LogMgr>::instance();
    log->init();
    const QString first = log->logFilePath();
    const QString line(1000, QLatin1Char('f'));
    // The bound divided by 1000 gives enough 1000-character messages to fill the bound with
    // message text alone, and ten more carry it past, not counting record headers.
    const int lines = int(LogMgr::kMaxLogFileBytes / 1000) + 10;
    for (int i = 0; i < lines; ++i)
        qInfo("%s", qPrintable(line));
    // QTRY_VERIFY runs the event loop while it waits, and that is where the next pair gets opened.
    QTRY_VERIFY(log->logFilePath() != first);
    qInfo("after the bound");
    log->flush();
    QVERIFY(QFileInfo(first).size() > LogMgr::kMaxLogFileBytes);
    // The first file passed its bound, because writing goes on until the switch, but by less than
    // 2 MiB.
    QVERIFY(QFileInfo(first).size() < LogMgr::kMaxLogFileBytes + 2 * 1024 * 1024);
    QFile next(log->logFilePath());
    QVERIFY(next.open(QIODevice::ReadOnly));
    QVERIFY(next.readAll().contains("after the bound"));
    // The new message log takes the next sequence after the full one.
    QCOMPARE(LogMgr::sequenceOf(QFileInfo(log->logFilePath()).fileName()), LogMgr::sequenceOf(QFileInfo(first).fileName()) + 1);
}

LESSONRY_TEST_GUILESS_MAIN(TestLogMgr)

#include "tst_logmgr.moc"
