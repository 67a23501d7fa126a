// The class-resource download queue against the lesson service: files
// already present, progress in whole percent of files, the retry of a
// failing file, one resource at a time, abort, and the local file names.
#include "lessonservice.h"
#include "messagecatcher.h"
#include "mgr/http/networkdownloadreplyholder.h"
#include "mgr/http/networkreplyholder.h"
#include "mgr/teacherdownloadresourcemgr.h"
#include "scopedtimescale.h"
#include "testmain.h"
#include "testutil.h"
#include "utility/appdirs.h"
#include "utility/hashutility.h"
#include "utility/multifilesdownloadutil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// Counts the service's recorded requests whose "path" field equals the given path; each comparison
// adds 1 or 0, so a path never requested gives 0.
int requestsFor(LessonService &service, const QString &path)
{
    int count = 0;
    for (const QJsonValue &request : service.requests())
        count += request.toObject().value(QStringLiteral("path")).toString() == path;
    return count;
}

// Gathers, in emission order, the progress values the spy saw for one resource id, truncated to
// int (33.33 becomes 33). Emissions for other resources are skipped, so a test running two
// resources can check each on its own.
QList<int> percents(const QSignalSpy &spy, const QString &resourceId)
{
    QList<int> result;
    for (const QList<QVariant> &args : spy) {
        if (args.at(0).toString() == resourceId)
            result << int(args.at(1).toDouble());
    }
    return result;
}

} // namespace

// All slots share one lesson service started once and the singleton download manager. init resets
// the service and empties the download folder, so no file counts as present at the start of a
// test, and cleanup aborts the manager so a resource or retry left pending cannot reach the next
// test.
class TestDownloadResourceMgr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void threeFilesInOrder();
    void allPresentNeedsNoTransfer();
    void emptyListSucceeds();
    void zeroSizeFileIsFetchedAgain();
    void failingFileIsRetried();
    void hugeAnnouncementIsRefusedOnce();
    void anotherResourceAbortsTheFirst();
    void abortCancelsPendingRetry();
    void abortWhileIdleDoesNothing();
    void refusedTransferCountsAsFailure();
    void localNames_data();
    void localNames();
    void multiFilesStopsAtFirstFailure();

private:
    // Returns the same three fixture entries on every call, in a fixed order (pdf, audio, video),
    // all aimed at the test folder; tests that need another order rearrange the result.
    QVector<DownloadFileInfo> threeFiles() const;

    LessonService service;
    QString folder;
};

void TestDownloadResourceMgr::initTestCase()
{
    // Every test needs the running service; the folder is read once here and is the one init wipes
    // and refills.
    QVERIFY(service.start());
    folder = getDownloadResourceDir();
}

void TestDownloadResourceMgr::init()
{
    service.reset();
    // Files left by an earlier test would count as already downloaded and skip their transfers, so
    // the folder is removed and recreated empty.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

void TestDownloadResourceMgr::cleanup()
{
    // abort on an idle manager emits nothing (see abortWhileIdleDoesNothing), so calling it after
    // a test that already finished is harmless.
    DownloadResourceMgr::instance()->abort();
}

QVector<DownloadFileInfo> TestDownloadResourceMgr::threeFiles() const
{
    QVector<DownloadFileInfo> files;
    for (const char *name : { "courseware.pdf", "lesson-audio.mp3", "lesson-video.mp4" })
        files.append({ service.fixtureUrl(QLatin1String(name)), folder });
    return files;
}

void TestDownloadResourceMgr::threeFilesInOrder()
{
    DownloadResourceMgr *mgr = DownloadResourceMgr::instance();
    QSignalSpy progress(mgr, &DownloadResourceMgr::signal_downloadProgress);
    QSignalSpy success(mgr, &DownloadResourceMgr::signal_onSuccess);
    mgr->download(QStringLiteral("10001"), threeFiles());
    // The manager reports the resource as running as soon as download returns, even though no
    // progress has been emitted yet.
    QCOMPARE(mgr->getResourceId(), QStringLiteral("10001"));
    QVERIFY(progress.isEmpty()); // deferred until the caller has returned
    QVERIFY(success.wait(10000));
    QCOMPARE(success.first().at(0).toString(), QStringLiteral("10001"));
    // Success clears the running resource id, leaving the manager idle for the next download.
    QCOMPARE(mgr->getResourceId(), QString());
    // Progress counts whole files, not bytes: with three files the steps are 0, 33 (1/3
    // truncated), 66 (2/3) and 100, and the loop checks it never goes backward.
    const QList<int> seen = percents(progress, QStringLiteral("10001"));
    QCOMPARE(seen.first(), 0);
    QCOMPARE(seen.last(), 100);
    for (int i = 1; i < seen.size(); ++i)
        QVERIFY2(seen.at(i) >= seen.at(i - 1), qPrintable(QString::number(seen.at(i))));
    QVERIFY(seen.contains(33));
    QVERIFY(seen.contains(66));
    // Each file ends up under the local name the reply holder derives from its url.
    for (const DownloadFileInfo &file : threeFiles())
        QVERIFY(NetWorkDownloadReplyHolder::isFileAlreadyDownloaded(file.url, file.dirPath));
}

void TestDownloadResourceMgr::allPresentNeedsNoTransfer()
{
    DownloadResourceMgr *mgr = DownloadResourceMgr::instance();
    QSignalSpy success(mgr, &DownloadResourceMgr::signal_onSuccess);
    mgr->download(QStringLiteral("velmo"), threeFiles());
    QVERIFY(success.wait(10000));
    // The first run filled the folder; resetting the service clears its request record, so the
    // second run's count starts at zero.
    service.reset();
    QSignalSpy progress(mgr, &DownloadResourceMgr::signal_downloadProgress);
    success.clear();
    mgr->download(QStringLiteral("velmo"), threeFiles());
    QVERIFY(success.wait(5000));
    // With every file present, the second run emits a single progress of 100 and succeeds without
    // any request.
    QCOMPARE(percents(progress, QStringLiteral("velmo")), QList<int>{ 100 });
    QCOMPARE(service.requests().size(), 0);
    QSet<QString> present;
    // calculateDownloadProgress counts present files: 3 of 3 gives 100 and puts all three into the
    // set.
    QCOMPARE(mgr->calculateDownloadProgress(QStringLiteral("velmo"), threeFiles(), present), 100);
    QCOMPARE(present.size(), 3);
}

void TestDownloadResourceMgr::emptyListSucceeds()
{
    DownloadResourceMgr *mgr = DownloadResourceMgr::instance();
    QSignalSpy progress(mgr, &DownloadResourceMgr::signal_downloadProgress);
    QSignalSpy success(mgr, &DownloadResourceMgr::signal_onSuccess);
    // An empty list counts as complete: a single progress of 100, then success, with nothing to
    // fetch.
    mgr->download(QStringLiteral("today's_resource"), {});
    QVERIFY(success.wait(5000));
    QCOMPARE(percents(progress, QStringLiteral("today's_resource")), QList<int>{ 100 });
}

void TestDownloadResourceMgr::zeroSizeFileIsFetchedAgain()
{
    // A zero-length file at the expected path does not count as present: one file, none present,
    // gives 0.
    const QVector<DownloadFileInfo> files = threeFiles().mid(0, 1);
    QFile empty(NetWorkDownloadReplyHolder::getFilePath(files.first().url, folder));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QSet<QString> present;
    QCOMPARE(DownloadResourceMgr::instance()->calculateDownloadProgress(QStringLiteral("x"), files, present), 0);
    QSignalSpy success(DownloadResourceMgr::instance(), &DownloadResourceMgr::signal_onSuccess);
    DownloadResourceMgr::instance()->download(QStringLiteral("x"), files);
    QVERIFY(success.wait(10000));
    // Fetched exactly once, and the empty file is replaced with the real content.
    QCOMPARE(requestsFor(service, QStringLiteral("/files/courseware.pdf")), 1);
    QVERIFY(QFileInfo(empty.fileName()).size() > 0);
}

// A class video whose server announces 10 GiB is refused before a byte is
// written, reported once and not fetched again; the other
// files still arrive, and the resource ends without success.
void TestDownloadResourceMgr::hugeAnnouncementIsRefusedOnce()
{
    // Real durations: a read time-out scaled down would fail the video on a
    // busy machine before its announcement came, a passing failure that is
    // tried again. A refusal arms no retry, so nothing here waits them out.
    MessageCatcher log;
    // The "announce" fault makes the server announce a length of 10 GiB (10 << 30 bytes); it is
    // passed as a double because JSON numbers are doubles.
    QVERIFY(service.setFault(QStringLiteral("/files/lesson-video.mp4"), QStringLiteral("announce"),
                             QJsonObject{ { "length", double(qint64(10) << 30) } }));
    DownloadResourceMgr *mgr = DownloadResourceMgr::instance();
    QSignalSpy failure(mgr, &DownloadResourceMgr::signal_onFailure);
    QSignalSpy success(mgr, &DownloadResourceMgr::signal_onSuccess);
    QSignalSpy ended(mgr, &DownloadResourceMgr::signal_abort);
    const QVector<DownloadFileInfo> files = threeFiles();
    // The video goes first, so the refusal comes before the other two files, which must still be
    // fetched after it.
    mgr->download(QStringLiteral("10001"), { files.at(2), files.at(0), files.at(1) });
    // signal_abort also marks the end of a resource that stopped on a failure, not only one ended
    // by a user abort.
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 15000);
    QCOMPARE(mgr->getResourceId(), QString());
    QCOMPARE(failure.size(), 1);
    // The failure's second argument is the error code; the refusal is reported as
    // DOWNLOAD_TOO_LARGE.
    QCOMPARE(failure.first().at(1).toInt(), int(NetWorkDownloadReplyHolder::DOWNLOAD_TOO_LARGE));
    QVERIFY(success.isEmpty());
    QVERIFY(!mgr->isRetryPending());
    QVERIFY(NetWorkDownloadReplyHolder::isFileAlreadyDownloaded(files.at(0).url, folder));
    QVERIFY(NetWorkDownloadReplyHolder::isFileAlreadyDownloaded(files.at(1).url, folder));
    // Only the two good files are in the folder, hidden files included, so no partial video file
    // is left behind.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
    // No retry is armed: nothing more can come.
    TestUtil::drainEvents();
    QVERIFY(!mgr->isRetryPending());
    // Fetched once (the service may count a request the network layer sent
    // again on a closed keep-alive connection: that is not a retry).
    QCOMPARE(log.count(QtInfoMsg, QStringLiteral("download urlString:") + files.at(2).url), 1);
    // At least once rather than exactly once, for the reason given above.
    QVERIFY(requestsFor(service, QStringLiteral("/files/lesson-video.mp4")) >= 1);
    QCOMPARE(failure.size(), 1);
}

void TestDownloadResourceMgr::failingFileIsRetried()
{
    // Timed waits are scaled to 2% while this object lives, so the retries come quickly.
    ScopedTimeScale fast(0.02);
    // The audio file answers 500 to its first two requests ("times": 2) and then succeeds, giving
    // three requests, two reported failures and then success.
    QVERIFY(service.setFault(QStringLiteral("/files/lesson-audio.mp3"), QStringLiteral("status"),
                             QJsonObject{ { "status", 500 }, { "times", 2 } }));
    DownloadResourceMgr *mgr = DownloadResourceMgr::instance();
    QSignalSpy failure(mgr, &DownloadResourceMgr::signal_onFailure);
    QSignalSpy success(mgr, &DownloadResourceMgr::signal_onSuccess);
    mgr->download(QStringLiteral("10001"), threeFiles());
    QTRY_VERIFY_WITH_TIMEOUT(!success.isEmpty(), 15000);
    QCOMPARE(failure.size(), 2);
    QCOMPARE(failure.first().at(0).toString(), QStringLiteral("10001"));
    QCOMPARE(requestsFor(service, QStringLiteral("/files/lesson-audio.mp3")), 3);
    // Every file once, the failing one until it came: nothing twice.
    QCOMPARE(requestsFor(service, QStringLiteral("/files/lesson-video.mp4")), 1);
    // After success no retry is left armed.
    QVERIFY(!mgr->isRetryPending());
}

void TestDownloadResourceMgr::anotherResourceAbortsTheFirst()
{
    ScopedTimeScale fast(0.02);
    // The first resource fails on its first file and waits for its retry.
    QVERIFY(service.setFault(QStringLiteral("/files/courseware.pdf"), QStringLiteral("status"),
                             QJsonObject{ { "status", 500 } }));
    DownloadResourceMgr *mgr = DownloadResourceMgr::instance();
    QSignalSpy failure(mgr, &DownloadResourceMgr::signal_onFailure);
    QSignalSpy events(mgr, &DownloadResourceMgr::signal_abort);
    QSignalSpy progress(mgr, &DownloadResourceMgr::signal_downloadProgress);
    QSignalSpy success(mgr, &DownloadResourceMgr::signal_onSuccess);
    mgr->download(QStringLiteral("10001"), threeFiles());
    // The pdf failed, and the first resource now waits for its retry.
    QVERIFY(failure.wait(10000));
    const int progressBefore = progress.size();
    const QVector<DownloadFileInfo> other{ { service.fixtureUrl(QStringLiteral("cover.png")), folder } };
    // Starting a different resource while the first is pending aborts the first at once, inside
    // this call: one signal_abort carrying the old id, and no progress yet for the new one.
    mgr->download(QStringLiteral("velmo"), other);
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().at(0).toString(), QStringLiteral("10001"));
    QCOMPARE(progress.size(), progressBefore); // the abort came before any progress of the new one
    QVERIFY(success.wait(10000));
    QCOMPARE(success.last().at(0).toString(), QStringLiteral("velmo"));
    // The first resource's retry did not run after it was replaced.
    const int pdfRequests = requestsFor(service, QStringLiteral("/files/courseware.pdf"));
    // Downloading the now-present cover again gives the old retry time to fire; an unchanged pdf
    // request count shows it was cancelled when the first resource was replaced.
    QSignalSpy second(mgr, &DownloadResourceMgr::signal_onSuccess);
    mgr->download(QStringLiteral("velmo"), other);
    QVERIFY(second.wait(5000));
    QCOMPARE(requestsFor(service, QStringLiteral("/files/courseware.pdf")), pdfRequests);
    QVERIFY(!mgr->isRetryPending());
}

void TestDownloadResourceMgr::abortCancelsPendingRetry()
{
    // Without a "times" limit the pdf fails on every request, and with unscaled timings the retry
    // stays pending long enough to be observed.
    QVERIFY(service.setFault(QStringLiteral("/files/courseware.pdf"), QStringLiteral("status"),
                             QJsonObject{ { "status", 500 } }));
    DownloadResourceMgr *mgr = DownloadResourceMgr::instance();
    QSignalSpy failure(mgr, &DownloadResourceMgr::signal_onFailure);
    QSignalSpy aborted(mgr, &DownloadResourceMgr::signal_abort);
    mgr->download(QStringLiteral("10001"), threeFiles());
    QVERIFY(failure.wait(10000));
    QVERIFY(mgr->isRetryPending());
    // abort emits signal_abort once, disarms the retry, clears the resource id and empties the
    // pending file list.
    mgr->abort();
    QCOMPARE(aborted.size(), 1);
    QVERIFY(!mgr->isRetryPending());
    QCOMPARE(mgr->getResourceId(), QString());
    QVERIFY(mgr->pendingFiles().isEmpty());
}

void TestDownloadResourceMgr::abortWhileIdleDoesNothing()
{
    DownloadResourceMgr *mgr = DownloadResourceMgr::instance();
    QSignalSpy aborted(mgr, &DownloadResourceMgr::signal_abort);
    QSignalSpy progress(mgr, &DownloadResourceMgr::signal_downloadProgress);
    // Two aborts while idle: no signal, no progress and no retry.
    mgr->abort();
    mgr->abort();
    QVERIFY(aborted.isEmpty());
    QVERIFY(progress.isEmpty());
    QVERIFY(!mgr->isRetryPending());
}

void TestDownloadResourceMgr::refusedTransferCountsAsFailure()
{
    // An address that cannot even be fetched is refused for good: reported
    // once, not tried again, and the resource ends without success.
    DownloadResourceMgr *mgr = DownloadResourceMgr::instance();
    QSignalSpy failure(mgr, &DownloadResourceMgr::signal_onFailure);
    QSignalSpy success(mgr, &DownloadResourceMgr::signal_onSuccess);
    QSignalSpy aborted(mgr, &DownloadResourceMgr::signal_abort);
    // A url with an unknown scheme cannot be requested at all and is reported with
    // REQUEST_REFUSED_ERROR_CODE.
    mgr->download(QStringLiteral("10001"), { { QStringLiteral("notascheme:thing"), folder } });
    QVERIFY(failure.wait(5000));
    QCOMPARE(failure.first().at(1).toInt(), REQUEST_REFUSED_ERROR_CODE);
    QVERIFY(!mgr->isRetryPending());
    // QTRY because the end of the resource may come in a later event than the failure.
    QTRY_COMPARE(aborted.size(), 1);
    QCOMPARE(aborted.first().at(0).toString(), QStringLiteral("10001"));
    QCOMPARE(mgr->getResourceId(), QString());
    // Draining events leaves room for any late retry; the failure count is still 1 and no success
    // has come.
    TestUtil::drainEvents();
    QCOMPARE(failure.size(), 1);
    QVERIFY(success.isEmpty());
}

void TestDownloadResourceMgr::localNames_data()
{
    // The local name is the hex MD5 of the url plus a fixed tag, followed by the path's extension.
    // A query is ignored, and no extension is kept when it contains encoded separators or is too
    // long, as the rows show.
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("mp4") << "http://127.0.0.1/v/a.mp4" << ".mp4";
    QTest::newRow("no dot") << "http://127.0.0.1/v/video" << "";
    QTest::newRow("query ignored") << "http://127.0.0.1/v/a.mp3?x=1.exe" << ".mp3";
    QTest::newRow("encoded separator") << "http://127.0.0.1/v/a.m%5C..%5Cp4" << "";
    QTest::newRow("encoded slash") << "http://127.0.0.1/v/a.mp4%2F..%2F..%2Fx" << "";
    QTest::newRow("long suffix") << "http://127.0.0.1/v/a.abcdefghijklmnopqrstuvwxyz" << "";
}

void TestDownloadResourceMgr::localNames()
{
    QFETCH(QString, url);
    QFETCH(QString, suffix);
    // The MD5 is taken over the local 8-bit encoding of the url with the tag appended, in
    // lower-case hex.
    const QString md5 = QString::fromLatin1(
        QCryptographicHash::hash((url + QStringLiteral("_velmo")).toLocal8Bit(), QCryptographicHash::Md5).toHex());
    const QString name = NetWorkDownloadReplyHolder::getFileName(url);
    QCOMPARE(name, md5 + suffix);
    // The file's directory is exactly the folder, so encoded "../" sequences in a url cannot place
    // the file outside it.
    QCOMPARE(QFileInfo(NetWorkDownloadReplyHolder::getFilePath(url, folder)).absolutePath(),
             QFileInfo(folder).absoluteFilePath());
}

void TestDownloadResourceMgr::multiFilesStopsAtFirstFailure()
{
    // The first file answers 404 once. Files are fetched in order and the util stops at the first
    // failure, so the second file is never requested.
    MultiFilesDownloadUtil util(nullptr);
    QSignalSpy failure(&util, &MultiFilesDownloadUtil::signal_onFailure);
    QSignalSpy success(&util, &MultiFilesDownloadUtil::signal_onSuccess);
    QSignalSpy progress(&util, &MultiFilesDownloadUtil::signal_downloadProgress);
    QVERIFY(service.setFault(QStringLiteral("/files/lesson-video-sound.mp3"), QStringLiteral("status"),
                             QJsonObject{ { "status", 404 }, { "times", 1 } }));
    const QVector<DownloadFileInfo> files{ { service.fixtureUrl(QStringLiteral("lesson-video-sound.mp3")), folder },
                                           { service.fixtureUrl(QStringLiteral("lesson-video.mp4")), folder } };
    util.download(files);
    QVERIFY(failure.wait(10000));
    QVERIFY(success.isEmpty());
    QCOMPARE(requestsFor(service, QStringLiteral("/files/lesson-video.mp4")), 0);
    // Started over: both arrive, the progress reaching the whole.
    util.download(files);
    QVERIFY(success.wait(10000));
    QCOMPARE(int(progress.last().at(0).toDouble()), 100);
    // Present files finish at once, without a transfer.
    service.reset();
    success.clear();
    util.download(files);
    QVERIFY(success.wait(5000));
    QCOMPARE(service.requests().size(), 0);
}

LESSONRY_TEST_MAIN(TestDownloadResourceMgr)
#include "tst_teacherdownloadresourcemgr.moc"
