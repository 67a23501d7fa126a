#include "mgr/logwritequeue.h"
#include "testmain.h"
#include "utility/lockwaitlimit.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int openForAppend(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestLogWriteQueue : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void linesFromThreadsArriveWholeAndInOrder_data();
    void linesFromThreadsArriveWholeAndInOrder();
    void backgroundWriterTakesEveryLineWithoutAFlush();
    void switchingFilesWritesEachLineToItsOwn();
    void withoutAFileNothingIsQueued();
    void lineIsInTheFileWhenAppendReturns_data();
    void lineIsInTheFileWhenAppendReturns();
    void crashPathWritesWhatTheWriterHasNot();
    void fullQueueWithinTheLockWaitLimitDropsTheLine();

private:
    QTemporaryDir *m_dir = nullptr;
    QString m_path;
};

void TestLogWriteQueue::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("queue.log"));
}

void TestLogWriteQueue::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
}

void TestLogWriteQueue::linesFromThreadsArriveWholeAndInOrder_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("written before return") << int(LogWriteQueue::WriteBeforeReturn);
    QTest::newRow("written by its own thread") << int(LogWriteQueue::Background);
}

// Several times the ring's size from four threads: every line arrives
// whole, wrapped around the ring's end or not, each thread's in its order.
void TestLogWriteQueue::linesFromThreadsArriveWholeAndInOrder()
{
    QFETCH(int, mode);
    const int threadCount = 4;
    const QByteArray filler(97, 'x');
    const int perThread = int(3 * LogWriteQueue::kCapacity / (threadCount * (filler.size() + 16)));
    {
        LogWriteQueue queue{ LogWriteQueue::Mode(mode) };
        QCOMPARE(queue.setFile(openForAppend(m_path)), -1);
        std::atomic<int> refused{0};
        QList<QThread *> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads << QThread::create([&queue, &filler, &refused, t, perThread] {
                for (int i = 0; i < perThread; ++i) {
                    const QByteArray line = QByteArray::number(t) + ' ' + QByteArray::number(i) + ' ' + filler + '\n';
                    if (queue.append(line.constData(), line.size()) <= 0)
                        ++refused;
                }
            });
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            QVERIFY(thread->wait(60000));
            delete thread;
        }
        QCOMPARE(refused.load(), 0);
        QVERIFY(queue.flush());
        ::close(queue.setFile(-1));
    }
    QVector<int> next(threadCount, 0);
    const QList<QByteArray> lines = readAll(m_path).split('\n');
    QCOMPARE(lines.size(), threadCount * perThread + 1);
    for (int i = 0; i < lines.size() - 1; ++i) {
        const QList<QByteArray> fields = lines.at(i).split(' ');
        QCOMPARE(fields.size(), 3);
        QCOMPARE(fields.at(2), filler);
        const int thread = fields.at(0).toInt();
        QCOMPARE(fields.at(1).toInt(), next[thread]);
        ++next[thread];
    }
}

// The writer thread is woken only when it has taken everything: a line
// after a quiet moment, and the last of a flood, still reach the file with
// nobody flushing.
void TestLogWriteQueue::backgroundWriterTakesEveryLineWithoutAFlush()
{
    LogWriteQueue queue{ LogWriteQueue::Background };
    queue.setFile(openForAppend(m_path));
    qint64 expected = 0;
    for (int i = 0; i < 20; ++i) {
        const QByteArray line = "quiet " + QByteArray::number(i) + '\n';
        expected = queue.append(line.constData(), line.size());
        QTRY_COMPARE(QFileInfo(m_path).size(), expected);
    }
    for (int i = 0; i < 20000; ++i) {
        const QByteArray line = "flood " + QByteArray::number(i) + '\n';
        expected = queue.append(line.constData(), line.size());
    }
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(m_path).size(), expected, 30000);
    QVERIFY(readAll(m_path).endsWith("\nflood 19999\n"));
    ::close(queue.setFile(-1));
}

void TestLogWriteQueue::switchingFilesWritesEachLineToItsOwn()
{
    const QString second = m_dir->filePath(QStringLiteral("second.log"));
    LogWriteQueue queue;
    queue.setFile(openForAppend(m_path));
    QCOMPARE(queue.append("one\n", 4), qint64(4));
    const int first = queue.setFile(openForAppend(second), 10);
    // Handed back only once its lines are in it.
    QCOMPARE(readAll(m_path), QByteArray("one\n"));
    ::close(first);
    QCOMPARE(queue.append("two\n", 4), qint64(14));
    ::close(queue.setFile(-1));
    QCOMPARE(readAll(second), QByteArray("two\n"));
}

void TestLogWriteQueue::withoutAFileNothingIsQueued()
{
    LogWriteQueue queue;
    QCOMPARE(queue.append("lost\n", 5), qint64(-1));
    queue.setFile(openForAppend(m_path));
    QCOMPARE(queue.append("kept\n", 5), qint64(5));
    ::close(queue.setFile(-1));
    QCOMPARE(readAll(m_path), QByteArray("kept\n"));
}

// Nothing waits in the process for a later write: when append() returns,
// the file holds every byte up to the end of that line, whichever thread
// wrote it, so a process killed at that moment loses none of it.
void TestLogWriteQueue::lineIsInTheFileWhenAppendReturns_data()
{
    QTest::addColumn<int>("threadCount");
    QTest::newRow("one thread") << 1;
    QTest::newRow("four threads at once") << 4;
}

void TestLogWriteQueue::lineIsInTheFileWhenAppendReturns()
{
    QFETCH(int, threadCount);
    LogWriteQueue queue;
    queue.setFile(openForAppend(m_path));
    const QByteArray path = QFile::encodeName(m_path);
    std::atomic<int> behind{0};
    QList<QThread *> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads << QThread::create([&queue, &behind, &path, t] {
            for (int i = 0; i < 2000; ++i) {
                const QByteArray line = "thread " + QByteArray::number(t) + " line " + QByteArray::number(i) + '\n';
                const qint64 fileBytes = queue.append(line.constData(), line.size());
                struct stat status;
                if (fileBytes <= 0 || ::stat(path.constData(), &status) != 0 || qint64(status.st_size) < fileBytes)
                    ++behind;
            }
        });
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        QVERIFY(thread->wait(60000));
        delete thread;
    }
    QCOMPARE(behind.load(), 0);
    ::close(queue.setFile(-1));
    QCOMPARE(readAll(m_path).count('\n'), 2000 * threadCount);
}

// The freeze watchdog logs with a lock-wait limit while another thread's
// write may be stuck: it returns with its lines queued. A crash handler
// then writes them at once, in order, and the next write does not write
// them a second time.
void TestLogWriteQueue::crashPathWritesWhatTheWriterHasNot()
{
    LogWriteQueue queue;
    queue.setFile(openForAppend(m_path));
    queue.append("before\n", 7);
    QCOMPARE(readAll(m_path), QByteArray("before\n"));
    queue.holdWriterForTests(true);
    qint64 queued[2] = { 0, 0 };
    QThread *watchdog = QThread::create([&queue, &queued] {
        LockWaitLimit::setForCurrentThread(20);
        queued[0] = queue.append("a\n", 2);
        queued[1] = queue.append("b\n", 2);
    });
    watchdog->start();
    QVERIFY(watchdog->wait(30000));
    delete watchdog;
    QCOMPARE(queued[0], qint64(9));
    QCOMPARE(queued[1], qint64(11));
    QCOMPARE(readAll(m_path), QByteArray("before\n"));
    queue.writePendingNow();
    QCOMPARE(readAll(m_path), QByteArray("before\na\nb\n"));
    queue.writePendingNow();
    queue.holdWriterForTests(false);
    queue.append("after\n", 6);
    QCOMPARE(readAll(m_path), QByteArray("before\na\nb\nafter\n"));
    ::close(queue.setFile(-1));
}

// The freeze watchdog logs with a lock-wait limit: a queue that stays full
// costs it the line, not a hang, and nothing of that line is written.
void TestLogWriteQueue::fullQueueWithinTheLockWaitLimitDropsTheLine()
{
    LogWriteQueue queue;
    queue.setFile(openForAppend(m_path));
    queue.holdWriterForTests(true);
    qint64 filled = 0;
    qint64 dropped = 0;
    QThread *watchdog = QThread::create([&queue, &filled, &dropped] {
        LockWaitLimit::setForCurrentThread(50);
        const QByteArray block(int(LogWriteQueue::kCapacity / 4), 'f');
        for (int i = 0; i < 4; ++i)
            filled = queue.append(block.constData(), block.size());
        dropped = queue.append("late\n", 5);
    });
    watchdog->start();
    QVERIFY(watchdog->wait(30000));
    delete watchdog;
    QCOMPARE(filled, LogWriteQueue::kCapacity);
    QCOMPARE(dropped, qint64(-1));
    // A line longer than the ring is refused outright.
    const QByteArray huge(int(LogWriteQueue::kCapacity + 1), 'h');
    QCOMPARE(queue.append(huge.constData(), huge.size()), qint64(-1));
    queue.holdWriterForTests(false);
    QVERIFY(queue.flush());
    ::close(queue.setFile(-1));
    QCOMPARE(QFileInfo(m_path).size(), LogWriteQueue::kCapacity);
    QVERIFY(!readAll(m_path).contains("late"));
}

LESSONRY_TEST_GUILESS_MAIN(TestLogWriteQueue)

#include "tst_logwritequeue.moc"
