// What one participant sends cannot freeze another: two students and a
// teacher in separate processes, each a class page with its chat panel,
// over a real broker and the stand-in lesson service. One student sends a
// 5000 x 5000 picture and floods the class with texts; the teacher's
// process measures, on its own GUI thread, how late a 10 ms timer fires
// while it receives, decodes and shows them all. The teacher's order to
// the other student overtakes a flood of texts, and a flood of newcomers
// does not hold the teacher's own messages.
#include "classroompeerprocess.h"
#include "guithreadstall.h"
#include "lessonservice.h"
#include "mosquittobroker.h"
#include "testutil.h"
#include "topicwatcher.h"
#include "testmessages.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kTeacher = QStringLiteral("30001");
const QString kStudent = QStringLiteral("20001");
const QString kVictim = QStringLiteral("20002");
const QString kClassId = QStringLiteral("10001");

// How long the teacher's order may take to reach the student under a
// flood on a machine loaded with other tests (quiet, it takes a few
// milliseconds; before the flood waited behind nothing it took 10 to 30 s).
const qint64 kOrderBoundMs = 5000;

// The most work the receiver's GUI thread may do between two turns of its
// event loop: the goal for its longest stall. Judged by the thread's CPU
// time, as the time it was away from its events also counts its waits for
// a core on a machine busy with other tests; that is logged beside it.
const qint64 kMaxWorkMs = 50;
// The thread's CPU time also counts the moments the host took its core
// away on a virtual machine that does not report stolen time: under heavy
// load one turn in a run came out at 100 to 115 ms that way, in a
// different case each run, and now and then in two attempts of one case
// in a row (76 and 102 ms, 105 and 70 ms in loops of the whole suite). A flood whose
// receiver did more than the goal in one turn is sent again and judged
// again, up to three times in all; work that really takes that long does
// so every time.
const int kAttempts = 3;

QString peerProgram(const char *role)
{
    return QDir(TestUtil::binDir()).filePath(QStringLiteral("lessonry-classroom-peer-%1").arg(QLatin1String(role)));
}

// The number after prefix in the peer's next answer to command, -1
// without an answer.
qint64 ask(ClassroomPeerProcess &peer, const QString &command, const QString &prefix)
{
    const QStringList words = peer.ask(command, prefix, 20000);
    return words.isEmpty() ? -1 : words.first().toLongLong();
}

// The receiver's most GUI-thread work in one turn since the last reset
// (the stall line's fourth number, -1 without one), its longest stall
// logged beside it.
qint64 mostWorkInOneTurn(ClassroomPeerProcess &peer, const QString &what)
{
    const QStringList words = peer.ask(QStringLiteral("stall"), QStringLiteral("stall "), 20000);
    bool ok = false;
    const qint64 work = words.value(3).toLongLong(&ok);
    qInfo("receiver with %s: longest stall %s ms, most GUI-thread work in one turn %s ms (%s ms of it in the kernel, "
          "%s page faults)", qPrintable(what), qPrintable(words.value(0)), qPrintable(words.value(3)),
          qPrintable(words.value(4)), qPrintable(words.value(5)));
    return ok ? work : -1;
}

// Whether the receiver's GUI thread did at most the goal's work in any
// turn since the last reset.
bool answeredAllAlong(ClassroomPeerProcess &peer, const QString &what)
{
    const qint64 work = mostWorkInOneTurn(peer, what);
    return work >= 0 && work < GuiThreadStall::workBoundMs(kMaxWorkMs);
}

} // namespace

class TestChatFloodPeers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void hugePictureLeavesTheReceiverAnswering();
    void floodLeavesTheReceiverAnswering_data();
    void floodLeavesTheReceiverAnswering();
    void teachersOrderOvertakesAFlood_data();
    void teachersOrderOvertakesAFlood();
    void newcomersDoNotHoldTheTeachersOrders();

private:
    // The newest bubble's picture source on the teacher's side.
    QString lastSource();
    // "last " and the beginning of the teacher's newest bubble.
    QString lastBubble();

    LessonService m_service;
    MosquittoBroker m_broker;
    ClassroomPeerProcess m_student;
    ClassroomPeerProcess m_teacher;
    ClassroomPeerProcess m_victim;
    QTemporaryDir m_files;
    // Texts the student has flooded the class with so far.
    int m_flooded = 0;
};

void TestChatFloodPeers::initTestCase()
{
    QVERIFY(m_service.start());
    QVERIFY(m_broker.start());
    QVERIFY(m_broker.useInServersIni(m_service.serversIniPath()));
    const QStringList common { QStringLiteral("--class"), kClassId, QStringLiteral("--chat"), QStringLiteral("--brief") };
    // Signed in: the service takes the student's picture.
    QVERIFY(m_student.startProgram(peerProgram("student"),
                                   QStringList { QStringLiteral("--uid"), kStudent, QStringLiteral("--sign-in") } + common));
    // A turn of a receiver that does more than the goal writes its stack
    // to the test's log: what made it, when it happens on a loaded machine.
    qputenv("LESSONRY_STALL_STACKS_MS", QByteArray::number(GuiThreadStall::workBoundMs(kMaxWorkMs)));
    QVERIFY(m_teacher.startProgram(peerProgram("teacher"), QStringList { QStringLiteral("--uid"), kTeacher } + common));
    QVERIFY(m_victim.startProgram(peerProgram("student"), QStringList { QStringLiteral("--uid"), kVictim } + common));
    qunsetenv("LESSONRY_STALL_STACKS_MS");
    QVERIFY(ClassroomPeerProcess::waitForEachOther(m_student, kStudent, m_teacher, kTeacher));
    QVERIFY(ClassroomPeerProcess::waitForEachOther(m_victim, kVictim, m_teacher, kTeacher));
    QVERIFY(ClassroomPeerProcess::waitForEachOther(m_victim, kVictim, m_student, kStudent));
}

void TestChatFloodPeers::cleanupTestCase()
{
    QVERIFY(m_student.finish());
    QVERIFY(m_teacher.finish());
    QVERIFY(m_victim.finish());
}

QString TestChatFloodPeers::lastSource()
{
    const int from = m_teacher.lineCount();
    m_teacher.command(QStringLiteral("chat state"));
    if (!m_teacher.waitForLine([](const QString &line) { return line.startsWith(QLatin1String("bubbles ")); }, 20000, from))
        return QString();
    QString source;
    for (const QString &line : m_teacher.lines().mid(from)) {
        if (line.startsWith(QLatin1String("bubble ")))
            source = QJsonDocument::fromJson(line.mid(7).toUtf8()).object().value(QLatin1String("source")).toString();
    }
    return source;
}

QString TestChatFloodPeers::lastBubble()
{
    const int from = m_teacher.lineCount();
    m_teacher.command(QStringLiteral("chat last"));
    if (!m_teacher.waitForLine([](const QString &line) { return line.startsWith(QLatin1String("last ")); }, 20000, from))
        return QString();
    for (const QString &line : m_teacher.lines().mid(from)) {
        if (line.startsWith(QLatin1String("last ")))
            return line;
    }
    return QString();
}

// A picture of 25 million pixels in a small PNG: fetched, decoded at the
// size shown and cut off the GUI thread; the receiver shows it in the end.
void TestChatFloodPeers::hugePictureLeavesTheReceiverAnswering()
{
    QImage picture(5000, 5000, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    for (int i = 0; i < 10; ++i)
        painter.fillRect(i * 500, 0, 250, 5000, QColor::fromHsv(i * 36, 200, 220));
    painter.end();
    const QString path = m_files.filePath(QStringLiteral("huge.png"));
    QVERIFY(picture.save(path, "PNG"));

    for (int attempt = 1;; ++attempt) {
        QCOMPARE(ask(m_teacher, QStringLiteral("stall reset"), QStringLiteral("stall reset")), 0);
        m_student.command(QStringLiteral("chat pics ") + path);
        // Shown: the bubble's source turns from the address into the file.
        QElapsedTimer clock;
        clock.start();
        QString source;
        while (clock.elapsed() < 60000) {
            source = lastSource();
            if (!source.isEmpty() && !source.startsWith(QLatin1String("http")))
                break;
            QTest::qWait(50);
        }
        QVERIFY2(QFileInfo(source).isFile(), qPrintable(source));
        if (answeredAllAlong(m_teacher, QStringLiteral("a 5000 x 5000 picture")))
            break;
        QVERIFY(attempt < kAttempts);
        QCOMPARE(ask(m_teacher, QStringLiteral("chat clear"), QStringLiteral("cleared")), 0);
    }
}

// Texts sent at once: every one arrives, the receiver shows its newest
// (at most the panel's 2000) and answers its events all along. Long texts
// are read off its GUI thread.
void TestChatFloodPeers::floodLeavesTheReceiverAnswering_data()
{
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("characters");
    QTest::newRow("2500 short texts") << 2500 << 40;
    QTest::newRow("400 texts of 261000 characters") << 400 << 261000;
}

void TestChatFloodPeers::floodLeavesTheReceiverAnswering()
{
    QFETCH(int, sent);
    QFETCH(int, characters);
    for (int attempt = 1;; ++attempt) {
        QCOMPARE(ask(m_teacher, QStringLiteral("chat clear"), QStringLiteral("cleared")), 0);
        QCOMPARE(ask(m_teacher, QStringLiteral("stall reset"), QStringLiteral("stall reset")), 0);
        const int floodFrom = m_student.lineCount();
        m_student.command(QStringLiteral("flood %1 %2").arg(sent).arg(characters));
        // 100 MB of long texts through the broker take minutes on a machine
        // loaded far beyond its cores.
        QVERIFY(m_student.waitForLine(QStringLiteral("flooded %1").arg(sent), 300000, floodFrom));
        m_flooded += sent;
        // Every text arrived (the count is the receiver's since it started),
        // and the panel shows the newest, after the ones before it.
        QVERIFY(m_teacher.waitForLine(QStringLiteral("recv texts %1").arg(m_flooded), 300000));
        const QString newest = QStringLiteral("last flood %1 ").arg(sent - 1);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000 && !lastBubble().startsWith(newest))
            QTest::qWait(50);
        QVERIFY(lastBubble().startsWith(newest));
        QCOMPARE(ask(m_teacher, QStringLiteral("chat count"), QStringLiteral("count ")), qint64(qMin(sent, 2000)));
        if (answeredAllAlong(m_teacher, QStringLiteral("%1 texts of %2 characters").arg(sent).arg(characters)))
            break;
        QVERIFY(attempt < kAttempts);
    }
}

// A classmate's flood of texts under way: the teacher's order to the other
// student reaches it ahead of the texts that came before it, and that
// student's GUI thread answers all along. Every text still arrives.
void TestChatFloodPeers::teachersOrderOvertakesAFlood_data()
{
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("characters");
    QTest::newRow("10000 texts of 10 characters") << 10000 << 10;
    QTest::newRow("3000 texts of 1000 characters") << 3000 << 1000;
}

void TestChatFloodPeers::teachersOrderOvertakesAFlood()
{
    QFETCH(int, sent);
    QFETCH(int, characters);
    for (int attempt = 1;; ++attempt) {
        QCOMPARE(ask(m_victim, QStringLiteral("stall reset"), QStringLiteral("stall reset")), 0);
        const int from = m_victim.lineCount();
        const int floodFrom = m_student.lineCount();
        m_student.command(QStringLiteral("flood %1 %2").arg(sent).arg(characters));
        // Under way: the victim is receiving it.
        QVERIFY(m_victim.waitForLine([](const QString &line) { return line.startsWith(QLatin1String("recv texts ")); }, 60000, from));
        const qint64 latency = ClassroomPeerProcess::orderLatencyMs(m_teacher, kTeacher, m_victim, kVictim, 120000);
        qInfo("the teacher's order reached the student in %lld ms under %d texts of %d characters", latency, sent, characters);
        QVERIFY2(latency >= 0 && latency < kOrderBoundMs, qPrintable(QString::number(latency)));
        QVERIFY(m_student.waitForLine(QStringLiteral("flooded %1").arg(sent), 120000, floodFrom));
        m_flooded += sent;
        QVERIFY(m_victim.waitForLine(QStringLiteral("recv texts %1").arg(m_flooded), 120000));
        QVERIFY(m_teacher.waitForLine(QStringLiteral("recv texts %1").arg(m_flooded), 120000));
        if (answeredAllAlong(m_victim, QStringLiteral("%1 texts of %2 characters").arg(sent).arg(characters)))
            break;
        QVERIFY(attempt < kAttempts);
    }
}

// Newcomers by the thousand, each announced from a sender of its own (a
// helper process publishes them): the teacher answers them at its bounded
// rate, so its order to the student goes out on MQTT at once, not behind
// thousands of answers.
void TestChatFloodPeers::newcomersDoNotHoldTheTeachersOrders()
{
    const int newcomers = 10000;
    const auto announcement = [](const QString &sender) {
        return QStringLiteral("{\"data\":{\"classid\":\"%1\"},\"sender\":\"%2\",\"sequence\":0,\"src\":1,"
                              "\"type\":111,\"uuid\":\"join-%2\",\"version\":2}")
            .arg(kClassId, sender);
    };
    const QString channel = QStringLiteral("tp/velmo/signal/channel/%1/message").arg(kClassId);
    TopicWatcher wire;
    const QString victimTopic = QStringLiteral("tp/velmo/signal/p2p/%1/channel/%2").arg(kVictim, kClassId);
    QVERIFY(wire.start(m_broker.port(), victimTopic));
    const auto isOrder = [](const TopicWatcher::Message &m) {
        const QJsonObject envelope = QJsonDocument::fromJson(m.payload.toUtf8()).object();
        return envelope.value(QLatin1String("type")).toInt() == 402 && envelope.value(QLatin1String("sender")).toString() == kTeacher;
    };
    // Each attempt's newcomers are new: uids 6xxxxx, then 8xxxxx, then
    // 5xxxxx; the one announced after them 7, then 9, then 3.
    static_assert(kAttempts <= 3, "a prefix for each attempt");
    for (int attempt = 1;; ++attempt) {
        const QString first = QString(QLatin1Char("685"[attempt - 1]));
        const QString last = QString(QLatin1Char("793"[attempt - 1]));
        QStringList announcements;
        for (int i = 0; i < newcomers; ++i)
            announcements << announcement(first + QString::number(10000 + i));
        QCOMPARE(ask(m_teacher, QStringLiteral("stall reset"), QStringLiteral("stall reset")), 0);
        const int from = m_teacher.lineCount();
        QVERIFY(TopicWatcher::publishAll(m_broker.port(), channel, announcements));
        // The teacher is taking them in.
        const QString joined = QStringLiteral("mqtt joined ") + first;
        QVERIFY(m_teacher.waitForLine([&joined](const QString &line) { return line.startsWith(joined); }, 60000, from));
        // This attempt's order: the watcher sees every message from its
        // start, the orders of earlier attempts first.
        int before = 0;
        for (const TopicWatcher::Message &m : wire.on(victimTopic))
            before += isOrder(m) ? 1 : 0;
        const QStringList sent = m_teacher.ask(QStringLiteral("stamp order ") + kVictim, QStringLiteral("sent order "));
        QVERIFY(!sent.isEmpty());
        int seen = 0;
        QVERIFY(wire.waitFor([&](const TopicWatcher::Message &m) { return isOrder(m) && ++seen > before; }, 120000));
        const qint64 latency = QDateTime::currentMSecsSinceEpoch() - sent.first().toLongLong() / 1000;
        qInfo("the teacher's order went out on MQTT in %lld ms behind %d newcomers", latency, newcomers);
        QVERIFY2(latency < kOrderBoundMs, qPrintable(QString::number(latency)));
        // The flood is in once a newcomer announced after it is. The broker
        // drops what a slow subscriber's queue cannot hold: it is announced
        // again until it comes.
        bool in = false;
        for (int again = 0; again < 20 && !in; ++again) {
            QVERIFY(TopicWatcher::publish(m_broker.port(), channel, announcement(last)));
            in = m_teacher.waitForLine(QStringLiteral("mqtt joined ") + last, 15000, from);
        }
        QVERIFY(in);
        if (answeredAllAlong(m_teacher, QStringLiteral("%1 newcomers").arg(newcomers)))
            break;
        QVERIFY(attempt < kAttempts);
    }
}

TEST_MESSAGES_MAIN(TestChatFloodPeers)
#include "tst_chatfloodpeers.moc"
