// The student client's GUI thread from its sign-in to the classroom with
// GStreamer started cold (each start's GST_REGISTRY a file in an empty
// folder, so GStreamer scans every plugin, as at a first start or after a
// GStreamer update): the client as it is, GStreamer started on the RTC
// engine's thread, beside a peer doing the same work with GStreamer
// started on the GUI thread at the sign-in (as the engine did before) and
// one that writes the settings store's changes at the sign-in (the user id
// and the saved login) on the GUI thread, synced to disk before it goes on
// (as the store did before), the three in turns, each start a fresh process
// with a fresh profile against
// the benchmark's own stand-in lesson service and broker. Each start is a
// start into class ("AppRestart:10001" with a saved login): it signs in,
// enters the class and opens the classroom without being driven.
//
// Per start: the GUI thread's longest turn (how late a 10 ms timer fired,
// in ms), the turns over 50 ms, when the classroom was shown and when
// GStreamer had started (ms after the sign-in), the freeze dumps the
// watchdog wrote, how late the turn that held the sign-in was (the one
// that took the login's answer over and saved the user id and the login),
// and when the engine was ready (ms after the sign-in: its
// library opened on a worker thread, then the engine made and set up on
// the GUI thread; wall time, waits for a core included, not the GUI
// thread's own work). Each late turn is listed with when it ended. Goal: longest turn within 50 ms on a quiet machine, and
// no freeze dump with twice as many busy threads as cores beside it.
//
//     bench_enginestart [rounds] [busy threads]
//
// (3 rounds by default, no busy threads.)
#include "lessonservice.h"
#include "median.h"
#include "mosquittobroker.h"
#include "testutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

struct Start
{
    bool ok = false;
    double longestMs = -1;
    int over50 = 0;
    double classroomMs = -1;
    double gstreamerMs = -1;
    int dumps = 0;
    // How late the turn that held the sign-in (the login's answer taken
    // over, the user id and the login saved) let the timer fire, in ms.
    double signInTurnMs = -1;
    // When the engine was ready, ms after the sign-in (its library opened
    // on a worker, the engine made and set up), from the client's start-up
    // trace: wall time between two marks.
    double engineReadyMs = -1;
};

// The time of a step of the client's start-up trace, in microseconds; -1
// when it is not there.
qint64 traceStep(const QByteArray &errors, const QByteArray &step)
{
    for (const QByteArray &line : errors.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() == 3 && fields.at(0) == "startup-trace" && fields.at(2) == step)
            return fields.at(1).toLongLong();
    }
    return -1;
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0) : QByteArray("?");
}

Start startOnce(const QString &program, const QString &mode, const QString &serversIni)
{
    Start start;
    QTemporaryDir home;
    if (!home.isValid())
        return start;
    // To read the client's logs afterwards.
    if (qEnvironmentVariableIntValue("LESSONRY_BENCH_KEEP") == 1) {
        home.setAutoRemove(false);
        std::printf("  %s start's profile: %s\n", qPrintable(mode), qPrintable(home.path()));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" }) {
        const QString folder = QDir(home.path()).filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(folder);
        environment.insert(QString::fromLatin1(name), folder);
    }
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    QDir().mkpath(home.filePath(QStringLiteral("gst")));
    environment.insert(QStringLiteral("GST_REGISTRY"), home.filePath(QStringLiteral("gst/registry.bin")));
    environment.remove(QStringLiteral("GST_REGISTRY_UPDATE"));
    environment.insert(QStringLiteral("LESSONRY_SERVERS_INI"), serversIni);
    environment.insert(QStringLiteral("LESSONRY_STARTUP_TRACE"), QStringLiteral("1"));
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess client;
    client.setProcessEnvironment(environment);
    client.start(program, { mode, QStringLiteral("10001"), QString::fromLatin1(LessonService::kStudentPhone),
                            QString::fromLatin1(LessonService::kStudentPassword) });
    QByteArray output;
    QByteArray errors;
    while (!output.contains("result") && client.waitForReadyRead(150000)) {
        output += client.readAllStandardOutput();
        errors += client.readAllStandardError();
    }
    if (!client.waitForFinished(60000)) {
        client.kill();
        client.waitForFinished();
    }
    output += client.readAllStandardOutput();
    errors += client.readAllStandardError();
    for (const QByteArray &line : errors.split('\n')) {
        if (line.startsWith("late turn"))
            std::printf("  %s: %s\n", qPrintable(mode), line.constData());
    }
    const qint64 signedIn = traceStep(errors, "signed-in");
    const qint64 engine = traceStep(errors, "rtc-engine");
    const QList<QByteArray> words = output.mid(output.indexOf("result")).split('\n').value(0).split(' ');
    if (words.size() == 7 && words.at(1) != "failed") {
        start.ok = true;
        start.longestMs = words.at(1).toDouble();
        start.over50 = words.at(2).toInt();
        start.classroomMs = words.at(3).toDouble();
        start.gstreamerMs = words.at(4).toDouble();
        start.dumps = words.at(5).toInt();
        start.signInTurnMs = words.at(6).toDouble();
        if (signedIn >= 0 && engine >= signedIn)
            start.engineReadyMs = (engine - signedIn) / 1e3;
    } else {
        std::printf("  %s start failed: %s\n", qPrintable(mode), output.trimmed().constData());
    }
    if (client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0)
        std::printf("  %s client ended with status %d\n", qPrintable(mode), client.exitCode());
    return start;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = app.arguments().size() > 1 ? qMax(1, app.arguments().at(1).toInt()) : 3;
    const int busy = qMax(0, app.arguments().value(2, QStringLiteral("0")).toInt());

    LessonService service;
    MosquittoBroker broker;
    if (!service.start() || !broker.start() || !broker.useInServersIni(service.serversIniPath())) {
        std::printf("cannot start the lesson service and the broker\n");
        return 1;
    }
    std::atomic<bool> stop { false };
    std::vector<std::thread> load;
    for (int i = 0; i < busy; ++i) {
        load.emplace_back([&stop] {
            volatile unsigned long spin = 0;
            while (!stop.load(std::memory_order_relaxed))
                ++spin;
        });
    }
    const QString program = QDir(TestUtil::binDir()).filePath(QStringLiteral("bench_enginestart_client"));
    std::printf("== student client from sign-in to classroom, GStreamer's registry cold, %d busy threads beside it "
                "(%d cores), load %s at the start\n",
                busy, QThread::idealThreadCount(), loadAverage().constData());
    std::printf("%-6s %-28s %8s %8s %6s %10s %10s %6s %10s\n", "round", "start", "sign-in", "longest", ">50ms",
                "classroom", "GStreamer", "dumps", "engine at");
    const char *kModes[] = { "background", "gui", "settings" };
    const char *kNames[] = { "as it is", "GStreamer on GUI (peer)", "settings on GUI (peer)" };
    const int kModeCount = 3;
    std::vector<double> signIn[kModeCount], longest[kModeCount], classroom[kModeCount], gstreamer[kModeCount],
        engine[kModeCount], ratios[kModeCount];
    int dumps[kModeCount] = { 0, 0, 0 };
    int failed = 0;
    for (int round = 0; round < rounds; ++round) {
        Start starts[kModeCount];
        // In turns, the first of the round changing each round.
        for (int i = 0; i < kModeCount; ++i) {
            const int which = (round + i) % kModeCount;
            starts[which] = startOnce(program, QString::fromLatin1(kModes[which]), service.serversIniPath());
            const Start &s = starts[which];
            if (!s.ok) {
                ++failed;
                continue;
            }
            std::printf("%-6d %-28s %6.1f ms %6.1f ms %6d %7.0f ms %7.0f ms %6d %7.1f ms\n", round + 1, kNames[which],
                        s.signInTurnMs, s.longestMs, s.over50, s.classroomMs, s.gstreamerMs, s.dumps, s.engineReadyMs);
            std::fflush(stdout);
            signIn[which].push_back(s.signInTurnMs);
            longest[which].push_back(s.longestMs);
            classroom[which].push_back(s.classroomMs);
            gstreamer[which].push_back(s.gstreamerMs);
            engine[which].push_back(s.engineReadyMs);
            dumps[which] += s.dumps;
        }
        for (int peer = 1; peer < kModeCount; ++peer) {
            if (starts[0].ok && starts[peer].ok)
                ratios[peer].push_back(starts[0].longestMs / qMax(0.1, starts[peer].longestMs));
        }
    }
    stop = true;
    for (std::thread &thread : load)
        thread.join();
    std::printf("\nload %s at the end\n", loadAverage().constData());
    for (int which = 0; which < kModeCount; ++which) {
        if (longest[which].empty())
            continue;
        std::printf("%-24s sign-in turn median %.1f ms (most %.1f), longest turn median %.1f ms (most %.1f), "
                    "classroom after %.0f ms, GStreamer after %.0f ms, freeze dumps %d; engine ready after %.0f ms\n",
                    kNames[which], median(signIn[which]), *std::max_element(signIn[which].begin(), signIn[which].end()),
                    median(longest[which]),
                    *std::max_element(longest[which].begin(), longest[which].end()), median(classroom[which]),
                    median(gstreamer[which]), dumps[which], median(engine[which]));
    }
    for (int peer = 1; peer < kModeCount; ++peer) {
        if (!ratios[peer].empty())
            std::printf("longest turn, as it is / %s, median per round: %.3f\n", kNames[peer], median(ratios[peer]));
    }
    if (!longest[0].empty())
        std::printf("goal: longest turn within 50 ms: %s; no freeze dump: %s\n",
                    *std::max_element(longest[0].begin(), longest[0].end()) <= 50 ? "met" : "not met",
                    dumps[0] == 0 ? "met" : "not met");
    return failed == 0 ? 0 : 1;
}
