// Measures the HTTP layer against the stand-in lesson service:
//   bench_http [requests per side and round] [rounds] [--no-log] [--no-download]
//  - API requests per second through HttpMgr + EntityNetworkReplyHolder,
//    next to a plain QNetworkAccessManager loop on the same URL, one at a
//    time and with six in flight (the toolkit's connections per host), and
//    through the catalogue call (which also reads the server addresses);
//  - download throughput through HttpMgr::download (temporary file, size
//    check, move) next to a plain QNetworkAccessManager writing each read
//    to its file and curl writing the same file, in turns, with the page
//    faults each took (curl's: the child's).
// The client's message log is on while measuring, as when the client runs
// (each API call writes a score of lines); "--no-log" throws them away, to
// see what the log costs.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>

#include <sys/resource.h>

#include "lessonservice.h"
#include "median.h"
#include "servicesignin.h"
#include "biz/httpapi/studentapis.h"
#include "mgr/http/entitynetworkreplyholder.h"
#include "mgr/http/httpmgr.h"
#include "mgr/http/networkdownloadreplyholder.h"
#include "mgr/http/networkreplyholder.h"
#include "mgr/logmgr.h"
#include "mgr/singleton.h"

namespace {

void discardMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

struct RequestFigures
{
    double perSecond = 0;
    // Client CPU time (all threads of this process) per request: the cost
    // of the layer itself, whatever the server's latency.
    double cpuMicroseconds = 0;
};

// The median of one figure of several runs.
double medianOf(const QVector<RequestFigures> &figures, double RequestFigures::*field)
{
    QVector<double> values;
    for (const RequestFigures &figure : figures)
        values << figure.*field;
    return median(values);
}

// Runs count requests, at most inFlight at a time; start(done) begins one
// and calls done when it has ended.
RequestFigures runRequests(int count, int inFlight, const std::function<void(std::function<void()>)> &start)
{
    QEventLoop loop;
    int started = 0;
    int finished = 0;
    std::function<void()> next;
    next = [&] {
        if (started >= count)
            return;
        ++started;
        start([&] {
            ++finished;
            if (finished == count)
                loop.quit();
            else
                next();
        });
    };
    QElapsedTimer timer;
    timer.start();
    const std::clock_t cpuStart = std::clock();
    for (int i = 0; i < inFlight; ++i)
        next();
    loop.exec();
    RequestFigures figures;
    figures.perSecond = count * 1000.0 / qMax<qint64>(1, timer.elapsed());
    figures.cpuMicroseconds = (std::clock() - cpuStart) * 1e6 / CLOCKS_PER_SEC / count;
    return figures;
}

// Calls done and releases holder once its request has ended.
void whenEnded(EntityNetworkReplyHolder *holder, std::function<void()> done)
{
    const auto end = [holder, done] {
        holder->deleteLater();
        done();
    };
    QObject::connect(holder, &EntityNetworkReplyHolder::signal_onFinish, holder, end);
    QObject::connect(holder, &EntityNetworkReplyHolder::signal_onAbort, holder, end);
}

void startThroughHttpMgr(const QString &url, std::function<void()> done)
{
    QMap<QString, QString> params;
    params.insert(QStringLiteral("source"), QStringLiteral("12"));
    whenEnded(new EntityNetworkReplyHolder(nullptr, Singleton<HttpMgr>::instance()->get(url, params, 10000)), done);
}

void startThroughCatalogue(std::function<void()> done)
{
    whenEnded(StudentApis::getAppConfig(nullptr), done);
}

void startThroughManager(QNetworkAccessManager *manager, const QString &url, std::function<void()> done)
{
    QUrl requestUrl(url);
    requestUrl.setQuery(QStringLiteral("source=12"));
    QNetworkReply *reply = manager->get(QNetworkRequest(requestUrl));
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
        reply->readAll();
        reply->deleteLater();
        done();
    });
}

// Uploads size bytes and returns the URL the service serves them under.
QString uploadLargeFile(const LessonService &service, qint64 size, const QString &dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("large.png"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QByteArray block(1 << 20, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 31 + 7);
    for (qint64 written = 0; written < size; written += block.size())
        file.write(block);
    file.close();

    // The service takes uploads from a signed-in session alone.
    if (!signInOnService(false))
        return QString();
    QEventLoop loop;
    QString url;
    auto *holder = new EntityNetworkReplyHolder(
        nullptr, Singleton<HttpMgr>::instance()->upload(service.baseUrl() + QStringLiteral("/QXV1/Public/chatPic"),
                                                        QStringLiteral("chatPic"), path, {}));
    QObject::connect(holder, &EntityNetworkReplyHolder::signal_onSuccess, holder, [&](const QString &body) {
        url = QJsonDocument::fromJson(body.toUtf8()).object().value("data").toObject().value("url").toString();
    });
    QObject::connect(holder, &EntityNetworkReplyHolder::signal_onFinish, &loop, &QEventLoop::quit);
    QObject::connect(holder, &EntityNetworkReplyHolder::signal_onAbort, &loop, &QEventLoop::quit);
    loop.exec();
    delete holder;
    return url;
}

// One download's figures: speed and the minor page faults it took.
// One download's figures: speed, the CPU it took (all threads of the
// process; curl's own for curl), which a loaded machine blurs less, and
// the minor page faults.
struct DownloadFigures
{
    double mibPerSecond = 0;
    double cpuMsPerMib = 0;
    long pageFaults = 0;
};

struct Usage
{
    double cpuMs = 0;
    long faults = 0;
};

Usage usageOf(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    const auto ms = [](const timeval &t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return { ms(usage.ru_utime) + ms(usage.ru_stime), usage.ru_minflt };
}

DownloadFigures figuresOf(const QElapsedTimer &timer, qint64 size, const Usage &before, const Usage &after)
{
    DownloadFigures figures;
    figures.mibPerSecond = (size / 1048576.0) / (qMax<qint64>(1, timer.elapsed()) / 1000.0);
    figures.cpuMsPerMib = (after.cpuMs - before.cpuMs) / (size / 1048576.0);
    figures.pageFaults = after.faults - before.faults;
    return figures;
}

// Times one download into a new folder: work(dir) fetches the file and
// returns its path there, empty when it failed; who is RUSAGE_SELF, or
// RUSAGE_CHILDREN for a download by another process.
DownloadFigures measureDownload(int who, qint64 size, bool *ok, const std::function<QString(const QString &)> &work)
{
    QTemporaryDir dir;
    const Usage before = usageOf(who);
    QElapsedTimer timer;
    timer.start();
    const QString path = work(dir.path());
    const DownloadFigures figures = figuresOf(timer, size, before, usageOf(who));
    if (path.isEmpty() || QFileInfo(path).size() != size)
        *ok = false;
    return figures;
}

// Through HttpMgr::download.
QString downloadThroughHttpMgr(const QString &url, const QString &dir)
{
    QEventLoop loop;
    std::unique_ptr<NetWorkDownloadReplyHolder> holder(Singleton<HttpMgr>::instance()->download(nullptr, url, dir));
    QString path;
    QObject::connect(holder.get(), &NetWorkDownloadReplyHolder::signal_onSuccess, [&path](const QString &file) { path = file; });
    QObject::connect(holder.get(), &NetWorkDownloadReplyHolder::signal_onFinish, &loop, &QEventLoop::quit);
    loop.exec();
    return path;
}

// Through a plain QNetworkAccessManager, each read written to a file on
// this thread as it comes, then renamed.
QString downloadThroughManager(QNetworkAccessManager *manager, const QString &url, const QString &dir)
{
    QFile file(QDir(dir).filePath(QStringLiteral("file.part")));
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QEventLoop loop;
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Accept-Encoding", "identity");
    std::unique_ptr<QNetworkReply> reply(manager->get(request));
    QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] { file.write(reply->readAll()); });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    file.write(reply->readAll());
    file.close();
    const QString path = QDir(dir).filePath(QStringLiteral("file"));
    return reply->error() == QNetworkReply::NoError && file.rename(path) ? path : QString();
}

// By curl, one process.
QString downloadThroughCurl(const QString &url, const QString &dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("file"));
    const int code = QProcess::execute(QStringLiteral("curl"),
                                       {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-o"), path, url});
    return code == 0 ? path : QString();
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const bool logOn = !arguments.contains(QStringLiteral("--no-log"));
    // "--no-download" leaves the download rows out (for a profiler's run).
    const bool downloads = !arguments.contains(QStringLiteral("--no-download"));
    // Arguments: requests per side and round, rounds.
    int requests = 500;
    int rounds = 7;
    int numbers = 0;
    for (const QString &argument : arguments) {
        if (argument.toInt() <= 0)
            continue;
        if (numbers++ == 0)
            requests = argument.toInt();
        else
            rounds = argument.toInt();
    }

    LessonService service;
    if (!service.start()) {
        out() << "could not start the lesson service\n";
        return 1;
    }
    Singleton<HttpMgr>::instance()->init();
    if (logOn)
        Singleton<LogMgr>::instance()->init();
    else
        qInstallMessageHandler(discardMessages);

    const QString url = service.baseUrl() + QStringLiteral("/QXV1/Config/getAll");
    QNetworkAccessManager manager;
    auto viaMgr = [&](std::function<void()> done) { startThroughHttpMgr(url, done); };
    auto viaManager = [&](std::function<void()> done) { startThroughManager(&manager, url, done); };

    // Warm both paths up (connections, first allocations).
    runRequests(100, 6, viaMgr);
    runRequests(100, 6, viaManager);
    runRequests(100, 6, startThroughCatalogue);

    out() << "API requests (" << requests << " GET " << url << " per side and round, " << rounds
          << " rounds, sides taking turns), message log " << (logOn ? "on" : "thrown away") << "\n";
    for (int inFlight : {1, 6}) {
        QVector<RequestFigures> mgr, plain, catalogue;
        QVector<double> ratios;
        for (int round = 0; round < rounds; ++round) {
            // Each round starts with the other side, so neither is always
            // the one that finds the machine fresh.
            const bool mgrFirst = round % 2 == 0;
            for (int side = 0; side < 2; ++side) {
                service.reset();
                if ((side == 0) == mgrFirst)
                    mgr << runRequests(requests, inFlight, viaMgr);
                else
                    plain << runRequests(requests, inFlight, viaManager);
            }
            service.reset();
            catalogue << runRequests(requests, inFlight, startThroughCatalogue);
            ratios << mgr.last().perSecond / plain.last().perSecond;
        }
        std::sort(ratios.begin(), ratios.end());
        out() << QStringLiteral("  %1 in flight: HttpMgr+holders %2 req/s (%3 us CPU/request), "
                                "QNetworkAccessManager %4 req/s (%5 us CPU/request), "
                                "StudentApis::getAppConfig %6 req/s (%7 us CPU/request) [medians]; "
                                "HttpMgr / plain per round: median %8, range %9-%10\n")
                     .arg(inFlight)
                     .arg(medianOf(mgr, &RequestFigures::perSecond), 0, 'f', 0)
                     .arg(medianOf(mgr, &RequestFigures::cpuMicroseconds), 0, 'f', 0)
                     .arg(medianOf(plain, &RequestFigures::perSecond), 0, 'f', 0)
                     .arg(medianOf(plain, &RequestFigures::cpuMicroseconds), 0, 'f', 0)
                     .arg(medianOf(catalogue, &RequestFigures::perSecond), 0, 'f', 0)
                     .arg(medianOf(catalogue, &RequestFigures::cpuMicroseconds), 0, 'f', 0)
                     .arg(median(ratios), 0, 'f', 2)
                     .arg(ratios.first(), 0, 'f', 2)
                     .arg(ratios.last(), 0, 'f', 2);
        out().flush();
    }

    if (!downloads)
        return 0;
    QTemporaryDir work;
    // The service takes bodies up to 64 MiB.
    const qint64 size = 48LL * 1024 * 1024;
    const QString fileUrl = uploadLargeFile(service, size, work.path());
    if (fileUrl.isEmpty()) {
        out() << "upload of the download file failed\n";
        return 1;
    }
    const int downloadRounds = qMax(rounds, 3);
    bool ok = true;
    const auto fetchByMgr = [&](const QString &dir) { return downloadThroughHttpMgr(fileUrl, dir); };
    const auto fetchByManager = [&](const QString &dir) { return downloadThroughManager(&manager, fileUrl, dir); };
    const auto fetchByCurl = [&](const QString &dir) { return downloadThroughCurl(fileUrl, dir); };
    // Each side once to warm up (connections, first allocations).
    measureDownload(RUSAGE_SELF, size, &ok, fetchByMgr);
    measureDownload(RUSAGE_SELF, size, &ok, fetchByManager);
    measureDownload(RUSAGE_CHILDREN, size, &ok, fetchByCurl);
    out() << "Downloads of " << size / 1048576 << " MiB, " << downloadRounds
          << " rounds, the three sides taking turns (each round starts with the next side)\n";
    QVector<double> mgrSpeeds, plainSpeeds, curlSpeeds, toCurl, toPlain;
    QVector<double> mgrFaults, plainFaults, curlFaults;
    QVector<double> mgrCpu, plainCpu, curlCpu, cpuToCurl;
    for (int round = 0; round < downloadRounds; ++round) {
        DownloadFigures mgr, plain, curl;
        for (int turn = 0; turn < 3; ++turn) {
            switch ((round + turn) % 3) {
            case 0:
                mgr = measureDownload(RUSAGE_SELF, size, &ok, fetchByMgr);
                break;
            case 1:
                plain = measureDownload(RUSAGE_SELF, size, &ok, fetchByManager);
                break;
            default:
                curl = measureDownload(RUSAGE_CHILDREN, size, &ok, fetchByCurl);
                break;
            }
        }
        mgrSpeeds << mgr.mibPerSecond;
        plainSpeeds << plain.mibPerSecond;
        curlSpeeds << curl.mibPerSecond;
        mgrFaults << mgr.pageFaults;
        plainFaults << plain.pageFaults;
        curlFaults << curl.pageFaults;
        toCurl << mgr.mibPerSecond / curl.mibPerSecond;
        toPlain << mgr.mibPerSecond / plain.mibPerSecond;
        mgrCpu << mgr.cpuMsPerMib;
        plainCpu << plain.cpuMsPerMib;
        curlCpu << curl.cpuMsPerMib;
        cpuToCurl << mgr.cpuMsPerMib / curl.cpuMsPerMib;
        out() << QStringLiteral("  round %1: HttpMgr::download %2 MiB/s (%3 ms CPU/MiB, %4 page faults), "
                                "QNetworkAccessManager %5 MiB/s (%6, %7), curl %8 MiB/s (%9, %10); "
                                "HttpMgr / curl %11 (CPU %12), HttpMgr / plain %13\n")
                     .arg(round + 1)
                     .arg(mgr.mibPerSecond, 0, 'f', 0)
                     .arg(mgr.cpuMsPerMib, 0, 'f', 2)
                     .arg(mgr.pageFaults)
                     .arg(plain.mibPerSecond, 0, 'f', 0)
                     .arg(plain.cpuMsPerMib, 0, 'f', 2)
                     .arg(plain.pageFaults)
                     .arg(curl.mibPerSecond, 0, 'f', 0)
                     .arg(curl.cpuMsPerMib, 0, 'f', 2)
                     .arg(curl.pageFaults)
                     .arg(toCurl.last(), 0, 'f', 2)
                     .arg(cpuToCurl.last(), 0, 'f', 2)
                     .arg(toPlain.last(), 0, 'f', 2);
        out().flush();
    }
    out() << QStringLiteral("  medians: HttpMgr::download %1 MiB/s (%2 ms CPU/MiB, %3 page faults), "
                            "QNetworkAccessManager %4 MiB/s (%5, %6), curl %7 MiB/s (%8, %9); "
                            "HttpMgr / curl %10 (CPU %11), HttpMgr / plain %12%13\n")
                 .arg(median(mgrSpeeds), 0, 'f', 0)
                 .arg(median(mgrCpu), 0, 'f', 2)
                 .arg(median(mgrFaults), 0, 'f', 0)
                 .arg(median(plainSpeeds), 0, 'f', 0)
                 .arg(median(plainCpu), 0, 'f', 2)
                 .arg(median(plainFaults), 0, 'f', 0)
                 .arg(median(curlSpeeds), 0, 'f', 0)
                 .arg(median(curlCpu), 0, 'f', 2)
                 .arg(median(curlFaults), 0, 'f', 0)
                 .arg(median(toCurl), 0, 'f', 2)
                 .arg(median(cpuToCurl), 0, 'f', 2)
                 .arg(median(toPlain), 0, 'f', 2)
                 .arg(ok ? QString() : QStringLiteral(" [SOME TRANSFERS FAILED]"));
    return ok ? 0 : 1;
}
