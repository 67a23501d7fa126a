// How soon the teacher's microphone order reaches a student while a
// classmate floods the class, beside the same order in a quiet class, the
// two taking turns. Three participants in processes of their own (the
// classroom peer: a class page with its chat panel), over a mosquitto
// broker and the stand-in lesson service of the benchmark's own:
//  - texts: the classmate sends count texts of length characters at once;
//  - pictures: the classmate sends count pictures (uploaded, then fetched
//    and shown by the others);
//  - joiners: a helper process announces count newcomers (JoinChannel from
//    senders of their own) on the class channel; the order's MQTT copy is
//    timed on the wire, where answers to the newcomers could hold it.
// The judged participant keeps its message and action logs, as the client
// does. Printed per turn: the order's way from the teacher's send to the
// student's typed signal (to the wire for "joiners"), the student's (the
// teacher's for "joiners") longest GUI-thread stall and most CPU in one
// event-loop turn, its resident memory after the turn, and for the load
// its ratios to the quiet turn.
// Goal: the order within 1 s, the GUI thread answering within 100 ms.
//
//     bench_orderflood [rounds] [texts|pictures|joiners] [count] [length]
//
// (3 rounds of 10000 texts of 10 characters by default.)

#include "classroompeerprocess.h"
#include "lessonservice.h"
#include "median.h"
#include "mosquittobroker.h"
#include "stripedpictures.h"
#include "testutil.h"
#include "topicwatcher.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

const QString kClassmate = QStringLiteral("20001");
const QString kStudent = QStringLiteral("20002");
const QString kTeacher = QStringLiteral("30001");
const QString kClassId = QStringLiteral("10001");

struct Turn
{
    qint64 orderMs = -1;
    qint64 longestStallMs = -1;
    qint64 mostWorkMs = -1;
    qint64 lengthMs = 0;
    // The judged participant's resident memory after the turn, MB.
    qint64 residentMb = -1;
};

// The order's MQTT copy on the wire, ms after the teacher sent it.
qint64 orderOnTheWire(ClassroomPeerProcess &teacher, TopicWatcher &wire)
{
    wire.clear();
    const QStringList sent = teacher.ask(QStringLiteral("stamp order ") + kStudent, QStringLiteral("sent order "));
    const bool seen = !sent.isEmpty() && wire.waitFor([](const TopicWatcher::Message &m) {
        const QJsonObject envelope = QJsonDocument::fromJson(m.payload.toUtf8()).object();
        return envelope.value(QLatin1String("type")).toInt() == 402;
    }, 180000);
    return seen ? QDateTime::currentMSecsSinceEpoch() - sent.first().toLongLong() / 1000 : -1;
}

void readStall(ClassroomPeerProcess &peer, Turn &turn)
{
    const QStringList words = peer.ask(QStringLiteral("stall"), QStringLiteral("stall "));
    turn.longestStallMs = words.value(0, QStringLiteral("-1")).toLongLong();
    turn.mostWorkMs = words.value(3, QStringLiteral("-1")).toLongLong();
    turn.residentMb = peer.ask(QStringLiteral("memory"), QStringLiteral("memory ")).value(0, QStringLiteral("-1024")).toLongLong() / 1024;
}

// count announcements of newcomers whose uids start with prefix.
QStringList announcements(const QString &prefix, int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        const QString sender = count == 1 ? prefix : QStringLiteral("%1%2").arg(prefix).arg(100000 + i);
        lines << QStringLiteral("{\"data\":{\"classid\":\"%1\"},\"sender\":\"%2\",\"sequence\":0,\"src\":1,\"type\":111,"
                                "\"uuid\":\"join-%2\",\"version\":2}")
                     .arg(kClassId, sender);
    }
    return lines;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 3;
    const QString load = args.value(2, QStringLiteral("texts"));
    const int count = args.value(3, load == QLatin1String("pictures") ? QStringLiteral("40")
                                      : load == QLatin1String("joiners") ? QStringLiteral("10000")
                                                                         : QStringLiteral("10000"))
                          .toInt();
    const int length = qMax(1, args.value(4, QStringLiteral("10")).toInt());

    QTemporaryDir files;
    const QStringList pictures = load == QLatin1String("pictures") ? writeStripedPictures(files.path(), count, 1600, 1200) : QStringList();
    LessonService service;
    MosquittoBroker broker;
    if (!service.start() || !broker.start() || !broker.useInServersIni(service.serversIniPath())) {
        std::printf("cannot start the lesson service and the broker\n");
        return 1;
    }
    const QStringList common { QStringLiteral("--class"), kClassId, QStringLiteral("--chat"), QStringLiteral("--brief") };
    const bool joiners = load == QLatin1String("joiners");
    // The judged participant keeps its message and action logs as the
    // client does (a record for each message it receives), in a data
    // folder of the benchmark's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(files.filePath(QStringLiteral("data"))));
    const QStringList logs { QStringLiteral("--log") };
    const QString bin = TestUtil::binDir();
    const QString studentProgram = QDir(bin).filePath(QStringLiteral("lessonry-classroom-peer-student"));
    ClassroomPeerProcess classmate;
    ClassroomPeerProcess student;
    ClassroomPeerProcess teacher;
    // Signed in: the service takes the classmate's pictures.
    if (!classmate.startProgram(studentProgram, QStringList { QStringLiteral("--uid"), kClassmate, QStringLiteral("--sign-in") } + common)
        || !student.startProgram(studentProgram, QStringList { QStringLiteral("--uid"), kStudent } + common
                                                     + (joiners ? QStringList() : logs))
        || !teacher.startProgram(QDir(bin).filePath(QStringLiteral("lessonry-classroom-peer-teacher")),
                                 QStringList { QStringLiteral("--uid"), kTeacher } + common + (joiners ? logs : QStringList()))
        || !ClassroomPeerProcess::waitForEachOther(student, kStudent, teacher, kTeacher)
        || !ClassroomPeerProcess::waitForEachOther(classmate, kClassmate, student, kStudent)) {
        std::printf("the three peers did not meet in the class\n");
        return 1;
    }
    TopicWatcher wire;
    if (!wire.start(broker.port(), QStringLiteral("tp/velmo/signal/p2p/%1/channel/%2").arg(kStudent, kClassId))) {
        std::printf("cannot watch the student's topic\n");
        return 1;
    }
    // Whose GUI thread is judged: the student's, or the teacher's that
    // answers the newcomers.
    ClassroomPeerProcess &judged = joiners ? teacher : student;

    std::printf("\n== the teacher's order to a student under %d %s%s, beside a quiet class, in turns\n", count,
                qPrintable(load), load == QLatin1String("texts") ? qPrintable(QStringLiteral(" of %1 characters").arg(length)) : "");
    std::printf("%-6s %-7s %9s %9s %9s %9s %9s\n", "round", "turn", "length", "order", "stall", "turn CPU", "RSS");
    std::vector<double> loadOrder, quietOrder, loadStall, quietStall, loadWork, quietWork, orderRatios, workRatios;
    int texts = 0;
    for (int round = 0; round < rounds; ++round) {
        Turn flood;
        judged.ask(QStringLiteral("stall reset"), QStringLiteral("stall reset"));
        QElapsedTimer clock;
        clock.start();
        if (load == QLatin1String("texts")) {
            const int from = student.lineCount();
            classmate.command(QStringLiteral("flood %1 %2").arg(count).arg(length));
            student.waitForLine([](const QString &line) { return line.startsWith(QLatin1String("recv texts ")); }, 60000, from);
            flood.orderMs = ClassroomPeerProcess::orderLatencyMs(teacher, kTeacher, student, kStudent, 180000);
            texts += count;
            student.waitForLine(QStringLiteral("recv texts %1").arg(texts - texts % 100), 300000);
        } else if (load == QLatin1String("pictures")) {
            classmate.command(QStringLiteral("chat pics ") + pictures.join(QLatin1Char('|')));
            flood.orderMs = ClassroomPeerProcess::orderLatencyMs(teacher, kTeacher, student, kStudent, 180000);
            while (clock.elapsed() < 180000) {
                const QStringList shown = student.ask(QStringLiteral("chat count"), QStringLiteral("count "));
                if (shown.value(1).toInt() >= (round + 1) * count)
                    break;
                QEventLoop wait;
                QTimer::singleShot(100, &wait, &QEventLoop::quit);
                wait.exec();
            }
        } else {
            const int from = teacher.lineCount();
            TopicWatcher::publishAll(broker.port(), QStringLiteral("tp/velmo/signal/channel/%1/message").arg(kClassId),
                                     announcements(QStringLiteral("7%1").arg(round), count));
            teacher.waitForLine([](const QString &line) { return line.startsWith(QLatin1String("mqtt joined 7")); }, 60000, from);
            flood.orderMs = orderOnTheWire(teacher, wire);
            // In once a newcomer announced after them is (announced again
            // while the broker drops what the teacher's queue cannot hold).
            const QString last = QStringLiteral("8%1").arg(round);
            for (int attempt = 0; attempt < 20; ++attempt) {
                TopicWatcher::publish(broker.port(), QStringLiteral("tp/velmo/signal/channel/%1/message").arg(kClassId),
                                      announcements(last, 1).first());
                if (teacher.waitForLine(QStringLiteral("mqtt joined ") + last, 15000, from))
                    break;
            }
        }
        flood.lengthMs = clock.elapsed();
        readStall(judged, flood);

        Turn quiet;
        judged.ask(QStringLiteral("stall reset"), QStringLiteral("stall reset"));
        quiet.orderMs = joiners ? orderOnTheWire(teacher, wire) : ClassroomPeerProcess::orderLatencyMs(teacher, kTeacher, student, kStudent, 180000);
        QEventLoop wait;
        QTimer::singleShot(int(flood.lengthMs), &wait, &QEventLoop::quit);
        wait.exec();
        quiet.lengthMs = flood.lengthMs;
        readStall(judged, quiet);

        for (const auto &[name, turn] : { std::pair<const char *, Turn>("load", flood), std::pair<const char *, Turn>("quiet", quiet) })
            std::printf("%-6d %-7s %6lld ms %6lld ms %6lld ms %6lld ms %6lld MB\n", round + 1, name, turn.lengthMs,
                        turn.orderMs, turn.longestStallMs, turn.mostWorkMs, turn.residentMb);
        std::fflush(stdout);
        loadOrder.push_back(flood.orderMs);
        quietOrder.push_back(quiet.orderMs);
        loadStall.push_back(flood.longestStallMs);
        quietStall.push_back(quiet.longestStallMs);
        loadWork.push_back(flood.mostWorkMs);
        quietWork.push_back(quiet.mostWorkMs);
        orderRatios.push_back(double(flood.orderMs) / double(qMax<qint64>(1, quiet.orderMs)));
        workRatios.push_back(double(flood.mostWorkMs) / double(qMax<qint64>(1, quiet.mostWorkMs)));
    }
    std::printf("\nmedian of %d rounds: order %.0f ms (quiet %.0f ms, ratio %.2f), longest stall %.0f ms (quiet %.0f ms), "
                "most GUI-thread CPU in one turn %.0f ms (quiet %.0f ms, ratio %.2f)\n",
                rounds, median(loadOrder), median(quietOrder), median(orderRatios), median(loadStall), median(quietStall),
                median(loadWork), median(quietWork), median(workRatios));
    std::printf("goal: order within 1000 ms: %s; GUI thread answering within 100 ms: %s\n",
                median(loadOrder) >= 0 && median(loadOrder) <= 1000 ? "met" : "not met",
                median(loadStall) >= 0 && median(loadStall) <= 100 ? "met" : "not met");
    wire.stop();
    const bool ended = classmate.finish() && student.finish() && teacher.finish();
    return ended ? 0 : 1;
}
