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
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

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

// A receiver that takes nothing at all for this long is stuck: on a machine
// loaded far beyond its cores a flood may take minutes, but it moves.
const qint64 kNoProgressMs = 120000;
// Nothing taken for this long and the marker not in: it was dropped on the
// way, another is sent.
const qint64 kMarkerAgainMs = 5000;
// How often a flood's progress is looked at while nothing we wait for comes.
const int kProgressLookMs = 500;

// Copies of texts the student's GUI thread lets wait for it before the
// teacher's order is sent.
const int kBacklog = 500;

const QStringList kTransports { QStringLiteral("sig"), QStringLiteral("mqtt"), QStringLiteral("rtc") };

// What a receiver has of the texts so far: those of one flood (its tag)
// its message layer handed on and the number of the newest, and the
// copies of texts each transport brought.
struct Tally
{
    qint64 handed = -1;
    int newest = -1;
    QVector<qint64> copies;

    bool operator==(const Tally &other) const
    {
        return handed == other.handed && newest == other.newest && copies == other.copies;
    }
    bool operator!=(const Tally &other) const { return !(*this == other); }
};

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

Tally tally(ClassroomPeerProcess &peer, const QString &tag)
{
    const QStringList words = peer.ask(QStringLiteral("texts ") + tag, QStringLiteral("texts ") + tag + QLatin1Char(' '), 20000);
    Tally result;
    if (words.size() != 2 + kTransports.size())
        return result;
    result.handed = words.at(0).toLongLong();
    result.newest = words.at(1).toInt();
    for (const QString &word : words.mid(2))
        result.copies << word.toLongLong();
    return result;
}

// The copies of the student's messages each transport (kTransports' order)
// refused or failed so far; empty without an answer.
QVector<qint64> refusedBy(ClassroomPeerProcess &sender)
{
    const QStringList words = sender.ask(QStringLiteral("refused"), QStringLiteral("refused "), 20000);
    QVector<qint64> refused;
    for (const QString &word : words)
        refused << word.toLongLong();
    return refused.size() == kTransports.size() ? refused : QVector<qint64>();
}

// The broker's client ids of uid's connection for transport, from the
// broker's notices of new clients ("New client connected from <address>
// as <id> (p2, c1, k10, u'<user>')."): the signalling links carry the
// account as user name, the others the uid in their ids.
QStringList connectionsOf(const QStringList &brokerLog, const QString &uid, const QString &transport)
{
    static const QRegularExpression connected(QStringLiteral("^New client connected from \\S+ as (\\S+) \\((.*)\\)\\.$"));
    QStringList ids;
    for (const QString &line : brokerLog) {
        const QRegularExpressionMatch match = connected.match(line);
        if (!match.hasMatch())
            continue;
        const QString id = match.captured(1);
        bool its = id.startsWith(QStringLiteral("lrtc-%1-").arg(uid));
        if (transport == QLatin1String("sig"))
            its = id.startsWith(QLatin1String("ls-")) && match.captured(2).contains(QStringLiteral("u'%1'").arg(uid));
        else if (transport == QLatin1String("mqtt"))
            its = id.startsWith(QLatin1String("client_")) && id.endsWith(QLatin1Char('_') + uid);
        if (its && !ids.contains(id))
            ids << id;
    }
    return ids;
}

// The broker's notices of what it did to one of the connections ids other
// than taking them in: messages dropped for a client that lags behind, a
// connection it ended.
QStringList brokerNotices(const QStringList &brokerLog, const QStringList &ids)
{
    QStringList notices;
    for (const QString &line : brokerLog) {
        if (line.startsWith(QLatin1String("New client connected")))
            continue;
        const QStringList words = line.split(QRegularExpression(QStringLiteral("[ ,.]+")), Qt::SkipEmptyParts);
        if (std::any_of(ids.cbegin(), ids.cend(), [&](const QString &id) { return words.contains(id); }))
            notices << line;
    }
    return notices;
}

// The stamps' copies that have come to peer since line from.
QStringList stampCopies(ClassroomPeerProcess &peer, int from)
{
    QStringList copies;
    for (const QString &line : peer.lines().mid(from)) {
        if (line.startsWith(QLatin1String("via ")))
            copies << line;
    }
    return copies;
}

// Whether a copy of one of stamps has come to peer (since line from) over
// every transport.
bool markerIn(ClassroomPeerProcess &peer, int from, const QStringList &stamps)
{
    const QStringList lines = stampCopies(peer, from);
    for (const QString &transport : kTransports) {
        const QString head = QStringLiteral("via %1 stamp ").arg(transport);
        const bool in = std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) {
            return line.startsWith(head) && stamps.contains(line.mid(head.size()));
        });
        if (!in)
            return false;
    }
    return true;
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
    // Sends stamps from the flooding student until one has come to the
    // teacher and the other student over every transport: each transport
    // has then brought all it carries of what was sent before. The broker
    // drops what a receiver's queue cannot hold while it lags behind a
    // flood, a stamp too: another goes when the receivers have taken
    // nothing for a while. False when they take nothing for kNoProgressMs.
    bool floodsBehind(const QString &tag);
    // Waits until done() while the teacher keeps taking the flood's texts
    // (the other student may be held); false when done() did not come and
    // the teacher took nothing for kNoProgressMs.
    bool waitWhileTheFloodMoves(const QString &tag, const std::function<bool()> &done);
    // What each transport refused of the student's messages since before.
    QVector<qint64> refusedSince(const QVector<qint64> &before);
    // Whether receiver's message layer handed on each text of the flood
    // that any transport brought, once: every one of the sent when one
    // transport brought them all. Waits for it as long as it moves. A
    // transport may bring fewer than the sender gave it (sent less those it
    // refused, e.g. the data stream a text too long for it) only where the
    // broker said it dropped messages for the receiver's connection (or
    // ended it).
    bool handedOnceEach(ClassroomPeerProcess &receiver, const QString &uid, const QString &tag, int sent,
                        const Tally &before, const QVector<qint64> &refused);
    // The newest bubble's picture source on the teacher's side.
    QString lastSource();
    // "last " and the beginning of the teacher's newest bubble of a flood
    // (the stamps' come after them).
    QString lastFloodBubble();

    LessonService m_service;
    MosquittoBroker m_broker;
    ClassroomPeerProcess m_student;
    ClassroomPeerProcess m_teacher;
    ClassroomPeerProcess m_victim;
    QTemporaryDir m_files;
    // Floods tagged so far.
    int m_tags = 0;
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

bool TestChatFloodPeers::floodsBehind(const QString &tag)
{
    const int victimFrom = m_victim.lineCount();
    const int teacherFrom = m_teacher.lineCount();
    QStringList stamps;
    const auto stamp = [&] {
        const QStringList sent = m_student.ask(QStringLiteral("stamp"), QStringLiteral("sent "), 20000);
        if (!sent.isEmpty())
            stamps << sent.first();
    };
    stamp();
    Tally victim = tally(m_victim, tag);
    Tally teacher = tally(m_teacher, tag);
    qint64 copies = 0;
    QElapsedTimer still;
    still.start();
    QElapsedTimer sinceStamp;
    sinceStamp.start();
    while (!(markerIn(m_victim, victimFrom, stamps) && markerIn(m_teacher, teacherFrom, stamps))) {
        // Back at once when a stamp's copy comes; else the tallies are
        // looked at again after a while, to tell a flood that moves.
        ClassroomPeerProcess &waiting = markerIn(m_victim, victimFrom, stamps) ? m_teacher : m_victim;
        waiting.waitForLine([](const QString &line) { return line.startsWith(QLatin1String("via ")) && line.contains(QLatin1String(" stamp ")); },
                            kProgressLookMs, waiting.lineCount());
        const Tally victimNow = tally(m_victim, tag);
        const Tally teacherNow = tally(m_teacher, tag);
        const qint64 copiesNow = stampCopies(m_victim, victimFrom).size() + stampCopies(m_teacher, teacherFrom).size();
        if (victimNow != victim || teacherNow != teacher || copiesNow != copies) {
            victim = victimNow;
            teacher = teacherNow;
            copies = copiesNow;
            still.restart();
        }
        if (still.elapsed() > kNoProgressMs) {
            qWarning("no stamp of %d came over every transport, and nothing moved for %lld ms", int(stamps.size()),
                     still.elapsed());
            return false;
        }
        if (still.elapsed() > kMarkerAgainMs && sinceStamp.elapsed() > kMarkerAgainMs) {
            stamp();
            sinceStamp.restart();
        }
    }
    return true;
}

QVector<qint64> TestChatFloodPeers::refusedSince(const QVector<qint64> &before)
{
    QVector<qint64> refused = refusedBy(m_student);
    for (int i = 0; i < refused.size(); ++i)
        refused[i] -= before.value(i);
    return refused;
}

bool TestChatFloodPeers::waitWhileTheFloodMoves(const QString &tag, const std::function<bool()> &done)
{
    Tally teacher = tally(m_teacher, tag);
    QElapsedTimer still;
    still.start();
    while (!done()) {
        QTest::qWait(200);
        const Tally now = tally(m_teacher, tag);
        if (now != teacher) {
            teacher = now;
            still.restart();
        } else if (still.elapsed() > kNoProgressMs) {
            return false;
        }
    }
    return true;
}

bool TestChatFloodPeers::handedOnceEach(ClassroomPeerProcess &receiver, const QString &uid, const QString &tag,
                                        int sent, const Tally &before, const QVector<qint64> &refused)
{
    Tally now = tally(receiver, tag);
    if (now.copies.size() != kTransports.size()) {
        qWarning("%s gave no tally", qPrintable(uid));
        return false;
    }
    const QStringList brokerLog = m_broker.logLines();
    bool accounted = true;
    qint64 brought = 0;
    QStringList copies;
    for (int i = 0; i < kTransports.size(); ++i) {
        const qint64 copiesOfTheFlood = now.copies.at(i) - before.copies.value(i);
        brought = qMax(brought, copiesOfTheFlood);
        copies << QStringLiteral("%1 %2").arg(kTransports.at(i)).arg(copiesOfTheFlood);
        const qint64 given = sent - refused.value(i);
        if (copiesOfTheFlood >= given)
            continue;
        const QStringList ids = connectionsOf(brokerLog, uid, kTransports.at(i));
        const QStringList notices = brokerNotices(brokerLog, ids);
        qInfo("%s's %s connection (%s) brought %lld of %lld texts; the broker's notices of it: %s", qPrintable(uid),
              qPrintable(kTransports.at(i)), qPrintable(ids.join(QLatin1Char(' '))), copiesOfTheFlood, given,
              notices.isEmpty() ? "none" : qPrintable(notices.join(QStringLiteral(" / "))));
        accounted = accounted && !notices.isEmpty();
    }
    // Copies are all in (floodsBehind); the layer may still be taking them.
    const qint64 due = qMin<qint64>(sent, brought);
    QElapsedTimer still;
    still.start();
    while (now.handed < due && still.elapsed() < kNoProgressMs) {
        // The layer hands texts on without a word to us: its tally is asked
        // again after a while (asked without a pause, the receiver would
        // spend its turns answering).
        QTest::qWait(kProgressLookMs);
        const Tally later = tally(receiver, tag);
        if (later.handed != now.handed)
            still.restart();
        now = later;
    }
    qInfo("%s: %lld of %d texts handed on; copies brought: %s", qPrintable(uid), now.handed, sent,
          qPrintable(copies.join(QStringLiteral(", "))));
    return accounted && now.handed >= due && now.handed <= sent;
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

QString TestChatFloodPeers::lastFloodBubble()
{
    const int from = m_teacher.lineCount();
    m_teacher.command(QStringLiteral("chat last flood"));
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

// Texts sent at once: every one that comes is handed on once (all of them
// unless the broker dropped some, as below), the receiver shows the newest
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
        const QString tag = QStringLiteral("flood%1").arg(++m_tags);
        QVERIFY(floodsBehind(tag));
        const Tally before = tally(m_teacher, tag);
        const QVector<qint64> refusedBefore = refusedBy(m_student);
        QVERIFY(!refusedBefore.isEmpty());
        QCOMPARE(ask(m_teacher, QStringLiteral("chat clear"), QStringLiteral("cleared")), 0);
        QCOMPARE(ask(m_teacher, QStringLiteral("stall reset"), QStringLiteral("stall reset")), 0);
        const int floodFrom = m_student.lineCount();
        m_student.command(QStringLiteral("flood %1 %2 %3").arg(sent).arg(characters).arg(tag));
        // 100 MB of long texts through the broker take minutes on a machine
        // loaded far beyond its cores.
        const QString flooded = QStringLiteral("flooded %1").arg(sent);
        QVERIFY(waitWhileTheFloodMoves(tag, [&] { return m_student.lines().mid(floodFrom).contains(flooded); }));
        QVERIFY(floodsBehind(tag));
        QVERIFY(handedOnceEach(m_teacher, kTeacher, tag, sent, before, refusedSince(refusedBefore)));
        // The panel shows the newest handed on, after the ones before it,
        // as many as it keeps; its bubbles are built a few at a time.
        const Tally handed = tally(m_teacher, tag);
        const QString newest = QStringLiteral("last flood %1 ").arg(handed.newest);
        QString shown;
        qint64 floodBubbles = -1;
        qint64 bubbles = -1;
        const auto settled = [&] {
            return shown.startsWith(newest) && bubbles <= 2000 && (bubbles == 2000 || floodBubbles == handed.handed);
        };
        QElapsedTimer still;
        still.start();
        while (!settled() && still.elapsed() < kNoProgressMs) {
            QTest::qWait(50);
            const QString shownNow = lastFloodBubble();
            const qint64 floodBubblesNow = ask(m_teacher, QStringLiteral("chat count flood"), QStringLiteral("count "));
            const qint64 bubblesNow = ask(m_teacher, QStringLiteral("chat count"), QStringLiteral("count "));
            if (shownNow != shown || floodBubblesNow != floodBubbles || bubblesNow != bubbles)
                still.restart();
            shown = shownNow;
            floodBubbles = floodBubblesNow;
            bubbles = bubblesNow;
        }
        QVERIFY2(settled(), qPrintable(QStringLiteral("%1; %2 bubbles, %3 of the flood, of %4 handed on")
                                           .arg(shown).arg(bubbles).arg(floodBubbles).arg(handed.handed)));
        if (answeredAllAlong(m_teacher, QStringLiteral("%1 texts of %2 characters").arg(sent).arg(characters)))
            break;
        QVERIFY(attempt < kAttempts);
    }
}

// A classmate's flood of texts under way: the teacher's order to the other
// student reaches it ahead of the texts that came before it, and that
// student's GUI thread answers all along. Every text that comes is handed
// on once: all of them, unless the broker dropped some on each of a
// receiver's connections alike (what it holds for a client that lags
// behind is bounded), which a loaded machine makes it do.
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
        const QString tag = QStringLiteral("flood%1").arg(++m_tags);
        // Nothing sent before is still on its way.
        QVERIFY(floodsBehind(tag));
        const Tally victimBefore = tally(m_victim, tag);
        const Tally teacherBefore = tally(m_teacher, tag);
        QCOMPARE(victimBefore.handed, 0);
        const QVector<qint64> refusedBefore = refusedBy(m_student);
        QVERIFY(!refusedBefore.isEmpty());
        QCOMPARE(ask(m_victim, QStringLiteral("stall reset"), QStringLiteral("stall reset")), 0);
        // The student's GUI thread falls behind, as on a loaded machine:
        // the flood's texts wait for it, and the order comes behind them.
        const int from = m_victim.lineCount();
        m_victim.command(QStringLiteral("hold %1").arg(kBacklog));
        QVERIFY(m_victim.waitForLine(QStringLiteral("holding"), 20000, from));
        const int floodFrom = m_student.lineCount();
        QElapsedTimer sending;
        sending.start();
        m_student.command(QStringLiteral("flood %1 %2 %3").arg(sent).arg(characters).arg(tag));
        const auto after = [](ClassroomPeerProcess &peer, int from, const QString &prefix) {
            const QStringList lines = peer.lines().mid(from);
            return std::any_of(lines.cbegin(), lines.cend(), [&prefix](const QString &line) { return line.startsWith(prefix); });
        };
        QVERIFY(waitWhileTheFloodMoves(tag, [&] { return after(m_victim, from, QStringLiteral("backlog ")); }));
        const qint64 latency = ClassroomPeerProcess::orderLatencyMs(m_teacher, kTeacher, m_victim, kVictim, 120000);
        qInfo("the teacher's order reached the student in %lld ms under %d texts of %d characters", latency, sent, characters);
        QVERIFY2(latency >= 0 && latency < kOrderBoundMs, qPrintable(QString::number(latency)));
        // Ahead of the texts that came before it.
        QVERIFY(m_victim.waitForLine(QStringLiteral("held"), 20000, from));
        QVERIFY(m_victim.waitForLine([](const QString &line) { return line.startsWith(QLatin1String("order behind ")); }, 20000, from));
        const QStringList behind = m_victim.linesStartingWith(QStringLiteral("order behind "));
        const int textsFirst = behind.last().section(QLatin1Char(' '), 2, 2).toInt();
        qInfo("of at least %d copies of texts waiting, %d were taken before the order", kBacklog, textsFirst);
        QVERIFY2(textsFirst < kBacklog / 2, qPrintable(behind.last()));
        // The student's own pace: on a machine loaded far beyond its cores
        // its GUI thread waits for the MQTT library's lock at each of its
        // 30000 sends, for minutes in all.
        const QString flooded = QStringLiteral("flooded %1").arg(sent);
        QVERIFY(waitWhileTheFloodMoves(tag, [&] { return after(m_student, floodFrom, flooded); }));
        qInfo("the student handed the texts to its transports in %lld ms", sending.elapsed());
        QVERIFY(floodsBehind(tag));
        const QVector<qint64> refused = refusedSince(refusedBefore);
        QVERIFY(handedOnceEach(m_victim, kVictim, tag, sent, victimBefore, refused));
        QVERIFY(handedOnceEach(m_teacher, kTeacher, tag, sent, teacherBefore, refused));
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

int main(int argc, char *argv[])
{
    // A flood takes as long as it moves on a loaded machine: CTest's limit
    // for the program is the only one on the whole, not QtTest's five
    // minutes for a function.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(15 * 60 * 1000));
    TEST_MESSAGES_RUN(TestChatFloodPeers, TEST_MESSAGES_APPLICATION)
}
#include "tst_chatfloodpeers.moc"
