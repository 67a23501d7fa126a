/*
 * Tests NetWorkDownloadReplyHolder over real HTTP, mostly through HttpMgr::download with m_parent
 * as owner, against a LessonService whose per-path setFault modes shape each answer (truncate,
 * chunked, gzip, status, announce, stall, hang). The static helpers that name final and temporary
 * files, parse Content-Length and remove leftover temporary files are called directly. Transfer
 * cases attach a HolderRecorder, wait for its end, and then check both the signal list and the
 * folder contents. Disk writes go through BackgroundQueue::files(), so some cases block that queue
 * with a semaphore job to hold the writer still. main() also serves as the helper process that the
 * kill case starts and kills.
 */
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QThread>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <memory>

#include "holderrecorder.h"
#include "lessonservice.h"
#include "messagecatcher.h"
#include "scopedtimescale.h"
#include "mgr/http/httpmgr.h"
#include "mgr/http/networkdownloadreplyholder.h"
#include "mgr/http/networkreplyholder.h"
#include "mgr/singleton.h"
#include "testutil.h"
#include "utility/backgroundqueue.h"
#include "utility/durations.h"
#include "utility/hashutility.h"

namespace {

// Fixture names served under /files/ by the service; url() builds their full URLs.
const char kPdf[] = "courseware.pdf";
const char kPicture[] = "cover.png";

// Reads the fixture straight from the source tree as the expected bytes. It returns an empty array
// if the file cannot be opened; initTestCase checks the PDF is non-empty so such a comparison
// cannot pass by accident.
QByteArray fixtureBytes(const QString &name)
{
    QFile file(QStringLiteral(LESSONRY_SOURCE_DIR "/tools/lessonservice/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Returns an empty array when the file is missing, so comparing a removed download with a fixture
// fails instead of crashing.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Every file in dir, hidden ones included.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Bytes written so far to the one file in dir (a download's temporary file).
qint64 bytesOnDisk(const QString &dir)
{
    const QStringList files = filesIn(dir);
    // Returns -1 when the folder holds no file or several files. Checks such as "> 0" therefore
    // hold only once exactly one file exists. Example: an empty folder gives -1, and the temporary
    // file just after creation gives 0.
    return files.size() == 1 ? QFileInfo(QDir(dir).filePath(files.first())).size() : -1;
}

} // namespace

// Downloads into a cache folder over real HTTP: what ends up on disk, and
// the signals, for complete, incomplete, failed, aborted and killed
// transfers.
class TestNetworkDownloadReplyHolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void fileName_data();
    void fileName();
    void hostileUrlStaysInItsFolder_data();
    void hostileUrlStaysInItsFolder();
    void tempPathIsUniquePerCall();
    void contentLength_data();
    void contentLength();
    void progressPercent();

    void completeDownloadAppearsWholeUnderHashedName_data();
    void completeDownloadAppearsWholeUnderHashedName();
    void answerQueuedBeforeStartEventStartsFirst();
    void secondRequestIsAnsweredFromDisk();
    void emptyFileOnDiskIsReplaced();
    void sameUrlTwiceAtOnce();
    void truncatedBodyLeavesNoFile();
    void chunkedBodyWithoutLengthIsAccepted();
    void encodedBodyIsRefused();
    void httpErrorLeavesNoFile();
    void boundsEndTheDownload_data();
    void boundsEndTheDownload();
    void bodyIsWrittenOffTheGuiThread();
    void slowWriterPausesReadingAtTheBoundAndResumes();
    void abortDuringTransferLeavesNoFile_data();
    void abortDuringTransferLeavesNoFile();
    void abortBeforeEventLoopGivesOnlyAbort();
    void abortOfFileOnDiskSaysNothing();
    void killedHolderLeavesNoFile();
    void killedMidTransferLeavesNoFile();
    void holderDeletedInItsOwnSlot_data();
    void holderDeletedInItsOwnSlot();
    void missingFolderFails();
    void blockedFinalNameFailsWithMoveError();
    void emptyUrlIsRefused();
    void staleTempFilesAreRemoved_data();
    void staleTempFilesAreRemoved();
    void killedProcessLeavesTempFileForNextStart();

private:
    QString url(const char *name) const { return m_service.fixtureUrl(QLatin1String(name)); }
    // Every holder made this way is a child of m_parent. Cases that also hold it in a unique_ptr
    // delete it first, which takes it off m_parent's list, so it is not deleted twice.
    NetWorkDownloadReplyHolder *download(const QString &url, const QString &dir)
    {
        return Singleton<HttpMgr>::instance()->download(&m_parent, url, dir);
    }
    // Counts every recorded request to path since the last reset, so a second download served from
    // disk shows as no new request.
    int requestsFor(const QString &path);

    LessonService m_service;
    // Owner for holders created through download(); any holder a case does not delete lives until
    // the test object is destroyed.
    QObject m_parent;
};

void TestNetworkDownloadReplyHolder::initTestCase()
{
    QVERIFY(m_service.start());
    Singleton<HttpMgr>::instance()->init();
    // Guards every later fixture comparison against an empty read.
    QVERIFY(!fixtureBytes(QLatin1String(kPdf)).isEmpty());
}

void TestNetworkDownloadReplyHolder::init()
{
    m_service.reset();
}

int TestNetworkDownloadReplyHolder::requestsFor(const QString &path)
{
    int count = 0;
    const QJsonArray requests = m_service.requests();
    for (const QJsonValue &request : requests) {
        if (request.toObject().value("path").toString() == path)
            ++count;
    }
    return count;
}

// The rows show the rule: the name is the MD5 of the whole URL plus the fixed text "_velmo",
// followed by the last suffix of the path in its original case. The query is part of the hash but
// never of the suffix, and "%20" in the name does not change the ".pdf" suffix.
void TestNetworkDownloadReplyHolder::fileName_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("suffix keeps case, query hashed")
        << "http://127.0.0.1:1/img/photo.JPG?size=2" << ".JPG";
    QTest::newRow("no suffix") << "http://127.0.0.1:1/files/readme" << "";
    QTest::newRow("last suffix") << "http://127.0.0.1:1/files/pack.tar.gz" << ".gz";
    QTest::newRow("encoded name") << "http://127.0.0.1:1/files/a%20b.pdf" << ".pdf";
}

void TestNetworkDownloadReplyHolder::fileName()
{
    QFETCH(QString, url);
    QFETCH(QString, suffix);
    QCOMPARE(NetWorkDownloadReplyHolder::getFileName(url),
             HashUtility::stringToMd5(url + QStringLiteral("_velmo")) + suffix);
    // The path is the folder, a slash, and getFileName(url).
    QCOMPARE(NetWorkDownloadReplyHolder::getFilePath(url, QStringLiteral("/data/cache")),
             QStringLiteral("/data/cache/") + NetWorkDownloadReplyHolder::getFileName(url));
}

// Suffixes holding encoded slashes, encoded backslashes, dot segments, 300 characters or an
// encoded blank must not reach the file name as they are.
void TestNetworkDownloadReplyHolder::hostileUrlStaysInItsFolder_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("encoded slashes") << "http://127.0.0.1:1/a/x.p%2F..%2F..%2Fevil";
    QTest::newRow("backslash suffix") << "http://127.0.0.1:1/a/x.p%5C..%5Cevil";
    QTest::newRow("dots") << "http://127.0.0.1:1/a/..%2F..%2F.bashrc";
    QTest::newRow("long suffix") << "http://127.0.0.1:1/a/x." + QString(300, 'a');
    QTest::newRow("blank suffix") << "http://127.0.0.1:1/a/x.p%20ng";
}

void TestNetworkDownloadReplyHolder::hostileUrlStaysInItsFolder()
{
    QFETCH(QString, url);
    const QString name = NetWorkDownloadReplyHolder::getFileName(url);
    // The name must be 32 lower-case hex digits, optionally followed by a dot and 1 to 16 letters
    // or digits, so no separator, dot segment or blank can get in.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}(\\.[A-Za-z0-9]{1,16})?$"))
                 .match(name)
                 .hasMatch(),
             qPrintable(name));
    // The resolved folder must be exactly the cache folder, so no URL can place the file anywhere
    // else.
    QCOMPARE(QFileInfo(NetWorkDownloadReplyHolder::getFilePath(url, QStringLiteral("/data/cache")))
                 .absolutePath(),
             QStringLiteral("/data/cache"));
}

// Two calls for the same URL and folder must give different temporary paths. Both are the final
// path plus ".zumixo{…}", so two holders for one URL never write the same temporary file.
void TestNetworkDownloadReplyHolder::tempPathIsUniquePerCall()
{
    const QString u = QStringLiteral("http://127.0.0.1:1/files/a.pdf");
    const QString finalPath = NetWorkDownloadReplyHolder::getFilePath(u, QStringLiteral("/d"));
    const QString first = NetWorkDownloadReplyHolder::getTempFilePath(u, QStringLiteral("/d"));
    const QString second = NetWorkDownloadReplyHolder::getTempFilePath(u, QStringLiteral("/d"));
    QVERIFY(first.startsWith(finalPath + QStringLiteral(".zumixo{")));
    QVERIFY(first.endsWith(QLatin1Char('}')));
    QVERIFY(first != second);
}

// Rows: with a comma list the last value wins ("5,7" gives 7), blanks are trimmed, and values
// above 32 bits survive (5000000000). A missing header gives -1, while text that does not parse,
// or a negative number, gives 0. The two results are different on purpose.
void TestNetworkDownloadReplyHolder::contentLength_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<qint64>("length");
    QTest::newRow("plain") << QByteArray("1000") << qint64(1000);
    QTest::newRow("repeated") << QByteArray("1000, 1000") << qint64(1000);
    QTest::newRow("last wins") << QByteArray("5,7") << qint64(7);
    QTest::newRow("blanks") << QByteArray(" 42 ") << qint64(42);
    QTest::newRow("large") << QByteArray("5000000000") << qint64(5000000000LL);
    QTest::newRow("absent") << QByteArray() << qint64(-1);
    QTest::newRow("garbage") << QByteArray("abc") << qint64(0);
    QTest::newRow("negative") << QByteArray("-5") << qint64(0);
}

void TestNetworkDownloadReplyHolder::contentLength()
{
    QFETCH(QByteArray, header);
    QFETCH(qint64, length);
    QCOMPARE(NetWorkDownloadReplyHolder::parseContentLength(header), length);
}

// The holder is built with no reply and no parent, and only its progress slot is called by hand.
// 250 of 1000 bytes gives one signal with 25.0.
void TestNetworkDownloadReplyHolder::progressPercent()
{
    QTemporaryDir dir;
    NetWorkDownloadReplyHolder holder(nullptr, QStringLiteral("http://127.0.0.1:1/x.pdf"),
                                      dir.path(), nullptr);
    QSignalSpy progress(&holder, &NetWorkDownloadReplyHolder::signal_downloadProgress);
    holder.slot_downloadProgress(250, 1000);
    QCOMPARE(progress.count(), 1);
    QCOMPARE(progress.first().at(0).toDouble(), 25.0);
    // With no bytes received yet there is no signal; the count check below shows it.
    holder.slot_downloadProgress(0, 1000);
    // Neither the reply nor a header knows the total.
    holder.slot_downloadProgress(250, -1);
    QCOMPARE(progress.count(), 1);
}

// Each row downloads into a folder, empty text meaning the temporary root itself.
void TestNetworkDownloadReplyHolder::completeDownloadAppearsWholeUnderHashedName_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain folder") << "";
    // The final path is not found again by cutting the temporary one at
    // its marker: a folder may carry the marker in its name.
    QTest::newRow("folder named like a temporary file") << "cache.zumixo{1}";
}

void TestNetworkDownloadReplyHolder::completeDownloadAppearsWholeUnderHashedName()
{
    QFETCH(QString, folder);
    QTemporaryDir root;
    const QString dir = QDir(root.path()).filePath(folder);
    QVERIFY(QDir().mkpath(dir));
    const QString u = url(kPdf);
    NetWorkDownloadReplyHolder *holder = download(u, dir);
    QVERIFY(holder);
    // download() gives the holder the owner it was passed.
    QCOMPARE(holder->parent(), &m_parent);
    HolderRecorder recorder(holder);
    QTRY_VERIFY(recorder.ended());
    QCOMPARE(recorder.events, (QStringList{"start", "success", "finish"}));
    // The reported path must equal getFilePath for the URL and folder, even when the folder's name
    // contains the temporary marker.
    QCOMPARE(recorder.filePath, NetWorkDownloadReplyHolder::getFilePath(u, dir));
    QCOMPARE(fileBytes(recorder.filePath), fixtureBytes(QLatin1String(kPdf)));
    // Only the final file is left; the temporary file has been renamed away.
    QCOMPARE(filesIn(dir), QStringList{NetWorkDownloadReplyHolder::getFileName(u)});
    QVERIFY(recorder.progressCount > 0);
    // The last progress signal reports the whole body.
    QCOMPARE(recorder.lastPercent, 100.0);

    const QJsonObject request = m_service.lastRequest(QStringLiteral("/files/") + kPdf);
    // The holder asks for the body without compression, so the stored bytes are the ones served.
    QCOMPARE(request.value("headers").toObject().value("accept-encoding").toString(),
             QStringLiteral("identity"));
    // Deleting it here also takes it off m_parent's child list.
    delete holder;
}

void TestNetworkDownloadReplyHolder::answerQueuedBeforeStartEventStartsFirst()
{
    // The toolkit sends a request at once; on loopback the whole answer can
    // be queued before the holder posts its start event.
    QTemporaryDir dir;
    const QString u = url(kPicture);
    QNetworkAccessManager manager;
    // A first request brings the manager up; later ones leave at once.
    QNetworkReply *warmUp = manager.get(QNetworkRequest(QUrl(u)));
    QSignalSpy warmedUp(warmUp, &QNetworkReply::finished);
    QVERIFY(warmedUp.wait());
    delete warmUp;

    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(u)));
    // The thread sleeps without an event loop, so the answer can sit waiting before the holder
    // exists to connect to the reply.
    QThread::msleep(300);
    std::unique_ptr<NetWorkDownloadReplyHolder> holder(
        new NetWorkDownloadReplyHolder(nullptr, u, dir.path(), reply));
    HolderRecorder recorder(holder.get());
    QTRY_VERIFY(recorder.ended());
    // Draining events after the end would let a late or repeated signal show up in the list.
    TestUtil::drainEvents();
    QCOMPARE(recorder.events, (QStringList{"start", "success", "finish"}));
}

// The second holder for the same URL and folder finds the finished file. It reports start, success
// and finish with the same path, and no second request reaches the service.
void TestNetworkDownloadReplyHolder::secondRequestIsAnsweredFromDisk()
{
    QTemporaryDir dir;
    const QString u = url(kPicture);
    std::unique_ptr<NetWorkDownloadReplyHolder> first(download(u, dir.path()));
    HolderRecorder firstRecorder(first.get());
    QTRY_VERIFY(firstRecorder.ended());
    QCOMPARE(requestsFor(QStringLiteral("/files/") + kPicture), 1);

    std::unique_ptr<NetWorkDownloadReplyHolder> second(download(u, dir.path()));
    HolderRecorder recorder(second.get());
    QTRY_VERIFY(recorder.ended());
    QCOMPARE(recorder.events, (QStringList{"start", "success", "finish"}));
    QCOMPARE(recorder.filePath, firstRecorder.filePath);
    QCOMPARE(requestsFor(QStringLiteral("/files/") + kPicture), 1);
}

// A zero-byte file at the final name does not count as downloaded; the download replaces it with
// the real bytes.
void TestNetworkDownloadReplyHolder::emptyFileOnDiskIsReplaced()
{
    QTemporaryDir dir;
    const QString u = url(kPicture);
    const QString finalPath = NetWorkDownloadReplyHolder::getFilePath(u, dir.path());
    QFile empty(finalPath);
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QVERIFY(!NetWorkDownloadReplyHolder::isFileAlreadyDownloaded(u, dir.path()));

    std::unique_ptr<NetWorkDownloadReplyHolder> holder(download(u, dir.path()));
    HolderRecorder recorder(holder.get());
    QTRY_VERIFY(recorder.ended());
    QCOMPARE(recorder.events, (QStringList{"start", "success", "finish"}));
    QCOMPARE(fileBytes(finalPath), fixtureBytes(QLatin1String(kPicture)));
    QVERIFY(NetWorkDownloadReplyHolder::isFileAlreadyDownloaded(u, dir.path()));
}

// Two holders for one URL at once each write their own temporary file. Both report success, and
// exactly one file is left, with the full bytes.
void TestNetworkDownloadReplyHolder::sameUrlTwiceAtOnce()
{
    QTemporaryDir dir;
    const QString u = url(kPdf);
    std::unique_ptr<NetWorkDownloadReplyHolder> first(download(u, dir.path()));
    std::unique_ptr<NetWorkDownloadReplyHolder> second(download(u, dir.path()));
    HolderRecorder a(first.get());
    HolderRecorder b(second.get());
    QTRY_VERIFY(a.ended() && b.ended());
    QCOMPARE(a.events, (QStringList{"start", "success", "finish"}));
    QCOMPARE(b.events, (QStringList{"start", "success", "finish"}));
    QCOMPARE(fileBytes(a.filePath), fixtureBytes(QLatin1String(kPdf)));
    QCOMPARE(filesIn(dir.path()).size(), 1);
}

void TestNetworkDownloadReplyHolder::truncatedBodyLeavesNoFile()
{
    QTemporaryDir dir;
    m_service.setFault(QStringLiteral("/files/") + kPdf, QStringLiteral("truncate"));
    std::unique_ptr<NetWorkDownloadReplyHolder> holder(download(url(kPdf), dir.path()));
    HolderRecorder recorder(holder.get());
    QTRY_VERIFY(recorder.ended());
    QCOMPARE(recorder.events.size(), 3);
    QCOMPARE(recorder.events.first(), QStringLiteral("start"));
    // Only the sign of the failure code is checked, since a truncated body may end with more than
    // one code.
    QVERIFY2(recorder.events.at(1).startsWith(QLatin1String("failure:-")),
             qPrintable(recorder.events.join(',')));
    QCOMPARE(recorder.events.last(), QStringLiteral("finish"));
    // The partial temporary file has been removed.
    QVERIFY(filesIn(dir.path()).isEmpty());
}

// A chunked answer has no Content-Length, yet the download succeeds and the stored bytes match the
// fixture exactly.
void TestNetworkDownloadReplyHolder::chunkedBodyWithoutLengthIsAccepted()
{
    QTemporaryDir dir;
    m_service.setFault(QStringLiteral("/files/") + kPicture, QStringLiteral("chunked"));
    std::unique_ptr<NetWorkDownloadReplyHolder> holder(download(url(kPicture), dir.path()));
    HolderRecorder recorder(holder.get());
    QTRY_VERIFY(recorder.ended());
    QCOMPARE(recorder.events, (QStringList{"start", "success", "finish"}));
    QCOMPARE(fileBytes(recorder.filePath), fixtureBytes(QLatin1String(kPicture)));
}

void TestNetworkDownloadReplyHolder::encodedBodyIsRefused()
{
    // Asked for the plain body, given a compressed one: storing it would
    // pass the size check with the wrong bytes.
    QTemporaryDir dir;
    m_service.setFault(QStringLiteral("/files/") + kPicture, QStringLiteral("gzip"));
    std::unique_ptr<NetWorkDownloadReplyHolder> holder(download(url(kPicture), dir.path()));
    HolderRecorder recorder(holder.get());
    QTRY_VERIFY(recorder.ended());
    // The gzip setFault mode is expected to end with -998.
    QCOMPARE(recorder.events, (QStringList{"start", "failure:-998", "finish"}));
    QVERIFY(filesIn(dir.path()).isEmpty());
}

void TestNetworkDownloadReplyHolder::httpErrorLeavesNoFile()
{
    QTemporaryDir dir;
    m_service.setFault(QStringLiteral("/files/") + kPdf, QStringLiteral("status"),
                       QJsonObject{{"status", 404}});
    std::unique_ptr<NetWorkDownloadReplyHolder> holder(download(url(kPdf), dir.path()));
    HolderRecorder recorder(holder.get());
    QTRY_VERIFY(recorder.ended());
    // A 404 status is expected to end with -203, with no file left.
    QCOMPARE(recorder.events, (QStringList{"start", "failure:-203", "finish"}));
    QVERIFY(filesIn(dir.path()).isEmpty());
}

// Columns: the setFault mode, the length the service announces (0 for none), the cap passed to
// setMaxBytes and the duration passed to setMaxDuration (0 means the holder's own default), and
// the expected code and log text.
void TestNetworkDownloadReplyHolder::boundsEndTheDownload_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("maxDurationMs");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("logged");
    // 10 << 30 is 10737418240 bytes.
    const qint64 tenGiB = qint64(10) << 30;
    // Nothing of the body is written: the announced length is refused.
    QTest::newRow("announced beyond the default maximum")
        << "announce" << tenGiB << qint64(0) << 0 << int(NetWorkDownloadReplyHolder::DOWNLOAD_TOO_LARGE)
        << "is more than";
    // The caller's cap is one byte below the announced 5000, so the size bound is exceeded by one.
    QTest::newRow("announced beyond the caller's cap")
        << "announce" << qint64(5000) << qint64(4999) << 0 << int(NetWorkDownloadReplyHolder::DOWNLOAD_TOO_LARGE)
        << "is more than";
    // The cap, 2^53, is above the announced 2^52 bytes, so only the free-space check can refuse
    // it.
    QTest::newRow("announced beyond the free space")
        << "announce" << (qint64(1) << 52) << (qint64(1) << 53) << 0
        << int(NetWorkDownloadReplyHolder::DOWNLOAD_NO_SPACE) << "free on the disk";
    // Half the body, then nothing: the read time-out (30 s, scaled).
    QTest::newRow("no byte for the read time-out")
        << "stall" << qint64(0) << qint64(0) << 0 << -int(QNetworkReply::TimeoutError) << "no byte came";
    // Bytes that trickle keep the read time-out away: the overall one ends it.
    QTest::newRow("longer than the overall time-out")
        << "stall" << qint64(0) << qint64(0) << 5000 << -int(QNetworkReply::TimeoutError) << "it took too long";
}

// Each bound fails the download with its own code and leaves no file; the
// time-outs run scaled through the one time seam.
void TestNetworkDownloadReplyHolder::boundsEndTheDownload()
{
    QFETCH(QString, fault);
    QFETCH(qint64, announced);
    QFETCH(qint64, maxBytes);
    QFETCH(int, maxDurationMs);
    QFETCH(int, code);
    QFETCH(QString, logged);
    // Only the time-outs run fast: a refused length must not race a read
    // time-out cut to a loaded machine's scheduling delay.
    std::unique_ptr<ScopedTimeScale> fast;
    if (fault == QLatin1String("stall"))
        fast.reset(new ScopedTimeScale(0.01));
    QTemporaryDir dir;
    QJsonObject extra;
    // Stored as a double because JSON numbers are doubles; 2^52 is still exact at that size.
    if (announced > 0)
        extra.insert(QStringLiteral("length"), double(announced));
    QVERIFY(m_service.setFault(QStringLiteral("/files/") + kPdf, fault, extra));
    MessageCatcher catcher;
    std::unique_ptr<NetWorkDownloadReplyHolder> holder(download(url(kPdf), dir.path()));
    // A zero in the row means the setter is not called, so the default stays in force.
    if (maxBytes > 0)
        holder->setMaxBytes(maxBytes);
    if (maxDurationMs > 0)
        holder->setMaxDuration(maxDurationMs);
    HolderRecorder recorder(holder.get());
    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended(), 10000);
    QCOMPARE(recorder.events, (QStringList{"start", QStringLiteral("failure:%1").arg(code), "finish"}));
    QVERIFY(catcher.has(QtCriticalMsg, logged));
    QVERIFY(filesIn(dir.path()).isEmpty());
    // A refused announced length must fail before any write is attempted.
    if (announced > 0)
        QVERIFY(!catcher.has(QtCriticalMsg, QStringLiteral("write download file failed")));
    m_service.reset();
}

// The body reaches the disk on the writer's thread: while that thread is
// held, the whole transfer arrives, the GUI thread goes on with its events
// and nothing is reported; once it is released the file is there, whole.
void TestNetworkDownloadReplyHolder::bodyIsWrittenOffTheGuiThread()
{
    QTemporaryDir dir;
    QSemaphore release;
    // The queue job blocks until release is released; every write the holder queues waits behind
    // it.
    BackgroundQueue::files()->run([&release] { release.acquire(); });
    std::unique_ptr<NetWorkDownloadReplyHolder> holder(download(url(kPdf), dir.path()));
    HolderRecorder recorder(holder.get());
    QSignalSpy progress(holder.get(), &NetWorkDownloadReplyHolder::signal_downloadProgress);
    // Progress reaches 100 while the writer is blocked, so the whole body came in off the disk
    // path.
    QTRY_VERIFY(!progress.isEmpty() && progress.last().at(0).toDouble() == 100.0);
    TestUtil::drainEvents();
    QCOMPARE(recorder.events, QStringList{"start"});
    // The temporary file exists but is still empty, because nothing has been written yet.
    QCOMPARE(bytesOnDisk(dir.path()), qint64(0));
    release.release();
    QTRY_VERIFY(recorder.ended());
    QCOMPARE(recorder.events, (QStringList{"start", "success", "finish"}));
    QCOMPARE(fileBytes(recorder.filePath), fixtureBytes(QLatin1String(kPdf)));
}

// A writer slower than the network, held twice in one download: reading
// stops once every buffer is with the writer, waits past the read
// time-out without failing (the network is not at fault), and goes on by
// itself once the writer hands a buffer back; every byte lands where it
// belongs.
void TestNetworkDownloadReplyHolder::slowWriterPausesReadingAtTheBoundAndResumes()
{
    QTemporaryDir dir;
    // 32 MiB plus 12345 bytes is 33566777 bytes, filled so that a misplaced chunk would change the
    // comparison.
    QByteArray body(32 * 1024 * 1024 + 12345, Qt::Uninitialized);
    quint32 state = 1;
    // Each byte is the top 8 bits of a state updated by multiply-and-add, so the body has no
    // repeating pattern that could hide a misplaced chunk.
    for (char &byte : body) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    const QString source = dir.filePath(QStringLiteral("large.png"));
    QVERIFY(TestUtil::writeFile(source, body));
    // A service of its own that keeps the connection as long as the case
    // may take on a loaded machine: once it closes a connection it has
    // sent everything on, the toolkit hands over all it holds and the
    // download ends, paused or not.
    LessonService service;
    service.setKeepAliveSeconds(120);
    QVERIFY(service.start());
    // Stops the private service on every way out of the case, including a failed QVERIFY.
    const auto stopService = qScopeGuard([&service] { service.stop(); });
    // Pictures are taken from a signed-in session alone.
    std::unique_ptr<NetWorkReplyHolder> login(Singleton<HttpMgr>::instance()->post(
        service.baseUrl() + QStringLiteral("/QXV1/PcStudents/login"),
        { { QStringLiteral("username"), QString::fromLatin1(LessonService::kStudentPhone) },
          { QStringLiteral("password"), HashUtility::stringToMd5(QString::fromLatin1(LessonService::kStudentPassword)) } },
        -1));
    QSignalSpy signedIn(login.get(), &NetWorkReplyHolder::signal_onSuccess);
    QVERIFY(signedIn.wait(10000));
    std::unique_ptr<NetWorkReplyHolder> upload(Singleton<HttpMgr>::instance()->upload(
        service.baseUrl() + QStringLiteral("/QXV1/Public/chatPic"), QStringLiteral("chatPic"), source, {}));
    QSignalSpy uploaded(upload.get(), &NetWorkReplyHolder::signal_onSuccess);
    QVERIFY(uploaded.wait(60000));
    // The upload answer gives, in data.url, the address the body is served from.
    const QString bodyUrl = QJsonDocument::fromJson(uploaded.first().at(0).toByteArray())
                                .object().value("data").toObject().value("url").toString();
    QVERIFY(!bodyUrl.isEmpty());

    // A read time-out of 1.2 s: long enough for a loaded machine's
    // loopback, short enough to wait past well within the time the service
    // keeps the connection.
    ScopedTimeScale fast(0.04);
    QTemporaryDir target;
    // Each hold is a job on the writer's queue that says when the writer
    // reached it and what was on disk then; every hold is let go at the
    // end whatever happened, so the queue never stays blocked.
    struct Hold
    {
        QSemaphore release;
        // Stays -1 until the writer reaches the job. It is atomic because the writer thread sets
        // it and the GUI thread polls it.
        std::atomic<qint64> reachedWith{ -1 };
    };
    // Each job holds its Hold through a shared_ptr, so the Hold stays alive even if the job runs
    // after this function has returned.
    QVector<std::shared_ptr<Hold>> holds;
    const auto holdWriter = [&holds, &target] {
        holds << std::make_shared<Hold>();
        const std::shared_ptr<Hold> hold = holds.last();
        const QString folder = target.path();
        BackgroundQueue::files()->run([hold, folder] {
            // qMax turns the "no single file" value -1 into 0.
            hold->reachedWith = qMax<qint64>(0, bytesOnDisk(folder));
            hold->release.acquire();
        });
    };
    // Releases every hold on any exit, so the shared writer queue never stays blocked for later
    // cases.
    const auto releaseAll = qScopeGuard([&holds] {
        for (const std::shared_ptr<Hold> &hold : qAsConst(holds))
            hold->release.release();
    });
    holdWriter();
    std::unique_ptr<NetWorkDownloadReplyHolder> holder(download(bodyUrl, target.path()));
    HolderRecorder recorder(holder.get());
    // Held from the start: reading stops once every buffer is with the
    // writer, and stays stopped past the read time-out.
    QTRY_VERIFY_WITH_TIMEOUT(holds.at(0)->reachedWith.load() == 0 && holder->isReadingPaused(), 30000);
    QTimer pastReadTimeOut;
    pastReadTimeOut.setSingleShot(true);
    QSignalSpy passed(&pastReadTimeOut, &QTimer::timeout);
    // Waits one and a half read time-outs, 1.8 s at this scale. Reading stays paused and nothing
    // fails.
    pastReadTimeOut.start(Durations::ms(NetWorkDownloadReplyHolder::kReadTimeoutMs * 3 / 2));
    QVERIFY(passed.wait());
    QCOMPARE(recorder.events, QStringList{"start"});
    QVERIFY(holder->isReadingPaused());
    QCOMPARE(bytesOnDisk(target.path()), qint64(0));
    // Held again behind what is queued now; let go of the first hold: the
    // writer writes it all and stops at the second, reading goes on as the
    // buffers come back.
    holdWriter();
    holds.at(0)->release.release();
    QTRY_VERIFY_WITH_TIMEOUT(holds.at(1)->reachedWith.load() > 0, 30000);
    // Nothing was written while the writer sat at the second hold, so the file size is what it saw
    // on arrival.
    QCOMPARE(bytesOnDisk(target.path()), holds.at(1)->reachedWith.load());
    holds.last()->release.release();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended(), 60000);
    QCOMPARE(recorder.events, (QStringList{"start", "success", "finish"}));
    // Every byte of the 33566777 must be in its place.
    QCOMPARE(fileBytes(recorder.filePath), body);
}

void TestNetworkDownloadReplyHolder::abortDuringTransferLeavesNoFile_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("partBodyFirst");
    // "hang" holds the answer before any body byte; "stall" sends about half the body and then
    // stops.
    QTest::newRow("before the body") << "hang" << false;
    QTest::newRow("half the body on disk") << "stall" << true;
}

void TestNetworkDownloadReplyHolder::abortDuringTransferLeavesNoFile()
{
    QFETCH(QString, fault);
    QFETCH(bool, partBodyFirst);
    QTemporaryDir dir;
    m_service.setFault(QStringLiteral("/files/") + kPdf, fault);
    std::unique_ptr<NetWorkDownloadReplyHolder> holder(download(url(kPdf), dir.path()));
    HolderRecorder recorder(holder.get());
    QTRY_COMPARE(recorder.events, QStringList{"start"});
    if (partBodyFirst)
        QTRY_VERIFY_WITH_TIMEOUT(bytesOnDisk(dir.path()) > 0, 10000);
    // Exactly one file, the temporary one, exists before the abort in both rows.
    QCOMPARE(filesIn(dir.path()).size(), 1); // the temporary file
    holder->abort();
    QTRY_VERIFY(recorder.ended());
    TestUtil::drainEvents();
    // An abort reports only "abort": no failure and no finish.
    QCOMPARE(recorder.events, (QStringList{"start", "abort"}));
    QVERIFY(filesIn(dir.path()).isEmpty());
}

void TestNetworkDownloadReplyHolder::abortBeforeEventLoopGivesOnlyAbort()
{
    QTemporaryDir dir;
    std::unique_ptr<NetWorkDownloadReplyHolder> holder(download(url(kPdf), dir.path()));
    HolderRecorder recorder(holder.get());
    // abort() is called before the event loop runs, so even the queued start never reaches the
    // recorder.
    holder->abort();
    QTRY_VERIFY(recorder.ended());
    TestUtil::drainEvents();
    QCOMPARE(recorder.events, QStringList{"abort"});
    QVERIFY(filesIn(dir.path()).isEmpty());
}

// A non-empty file already sits at the final name, so the holder only queues an "already
// downloaded" report. abort() silences that report, the file keeps its content, and no request is
// sent.
void TestNetworkDownloadReplyHolder::abortOfFileOnDiskSaysNothing()
{
    QTemporaryDir dir;
    const QString u = url(kPicture);
    QFile present(NetWorkDownloadReplyHolder::getFilePath(u, dir.path()));
    QVERIFY(present.open(QIODevice::WriteOnly));
    present.write("cached");
    present.close();

    std::unique_ptr<NetWorkDownloadReplyHolder> holder(download(u, dir.path()));
    HolderRecorder recorder(holder.get());
    holder->abort();
    // The already-on-disk report was queued; it stays silent.
    TestUtil::drainEvents();
    QVERIFY(recorder.events.isEmpty());
    QCOMPARE(fileBytes(present.fileName()), QByteArray("cached"));
    QCOMPARE(requestsFor(QStringLiteral("/files/") + kPicture), 0);
}

void TestNetworkDownloadReplyHolder::killedHolderLeavesNoFile()
{
    QTemporaryDir dir;
    // The 200 ms delay keeps the transfer open until the holder is deleted after its start signal.
    m_service.setFault(QStringLiteral("/files/") + kPdf, QStringLiteral("truncate"),
                       QJsonObject{{"delay_ms", 200}});
    NetWorkDownloadReplyHolder *holder = download(url(kPdf), dir.path());
    HolderRecorder recorder(holder);
    QTRY_COMPARE(recorder.events, QStringList{"start"});
    // Deleting the holder without aborting must still remove the temporary file.
    delete holder;
    QVERIFY(filesIn(dir.path()).isEmpty());
}

void TestNetworkDownloadReplyHolder::killedMidTransferLeavesNoFile()
{
    // Half the file arrives, then the server stalls: the holder is killed
    // with part of the body on disk.
    QTemporaryDir dir;
    m_service.setFault(QStringLiteral("/files/") + kPdf, QStringLiteral("stall"));
    // QPointer lets the recorder and the delete below work through a pointer that tracks the
    // holder's deletion.
    QPointer<NetWorkDownloadReplyHolder> holder = download(url(kPdf), dir.path());
    HolderRecorder recorder(holder);
    QTRY_VERIFY_WITH_TIMEOUT(bytesOnDisk(dir.path()) > 0, 10000);
    QVERIFY(bytesOnDisk(dir.path()) < fixtureBytes(QLatin1String(kPdf)).size());
    delete holder.data();
    // Deleting the holder emits nothing beyond the start already seen.
    QCOMPARE(recorder.events, QStringList{"start"});
    QVERIFY(filesIn(dir.path()).isEmpty());
}

void TestNetworkDownloadReplyHolder::holderDeletedInItsOwnSlot_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("event");
    QTest::newRow("start") << "" << "start";
    QTest::newRow("success") << "" << "success";
    QTest::newRow("finish") << "" << "finish";
    // The extra {"status": 404} is passed for every setFault mode but only matters to the status
    // one.
    QTest::newRow("size failure") << "gzip" << "failure:-998";
    QTest::newRow("http failure") << "status" << "failure:-203";
}

void TestNetworkDownloadReplyHolder::holderDeletedInItsOwnSlot()
{
    QFETCH(QString, fault);
    QFETCH(QString, event);
    QTemporaryDir dir;
    if (!fault.isEmpty())
        m_service.setFault(QStringLiteral("/files/") + kPdf, fault, QJsonObject{{"status", 404}});
    QPointer<NetWorkDownloadReplyHolder> holder = download(url(kPdf), dir.path());
    HolderRecorder recorder(holder);
    // Deletes the holder from inside the slot whose event matches the row.
    auto deleteOn = [&](const QString &seen) {
        if (seen == event)
            delete holder.data();
    };
    // The test object is the connection context. Each lambda's copy of deleteOn refers to locals
    // that stay alive until the case returns.
    connect(holder, &NetWorkDownloadReplyHolder::signal_onStart, this, [=] { deleteOn("start"); });
    connect(holder, &NetWorkDownloadReplyHolder::signal_onSuccess, this,
            [=] { deleteOn("success"); });
    connect(holder, &NetWorkDownloadReplyHolder::signal_onFailure, this,
            [=](int code) { deleteOn(QStringLiteral("failure:%1").arg(code)); });
    connect(holder, &NetWorkDownloadReplyHolder::signal_onFinish, this,
            [=] { deleteOn("finish"); });
    QTRY_VERIFY(holder.isNull());
    TestUtil::drainEvents();
    // The last recorded event is the one whose slot deleted the holder, so no signal follows the
    // deletion.
    QCOMPARE(recorder.events.last(), event);
    // Whatever ended it, no partial file stays behind.
    for (const QString &name : filesIn(dir.path()))
        QVERIFY2(!name.contains(QLatin1String(".zumixo")), qPrintable(name));
}

// The folder does not exist, so the download fails with -998 and the folder is not created. The
// chunked setFault mode is used for this row.
void TestNetworkDownloadReplyHolder::missingFolderFails()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("not/there"));
    m_service.setFault(QStringLiteral("/files/") + kPicture, QStringLiteral("chunked"));
    std::unique_ptr<NetWorkDownloadReplyHolder> holder(download(url(kPicture), missing));
    HolderRecorder recorder(holder.get());
    QTRY_VERIFY(recorder.ended());
    QCOMPARE(recorder.events, (QStringList{"start", "failure:-998", "finish"}));
    QVERIFY(!QFileInfo::exists(missing));
}

// A non-empty folder sits at the final name, so the rename fails with -999. filesIn lists files
// only, so that folder does not show, and the temporary file must be gone.
void TestNetworkDownloadReplyHolder::blockedFinalNameFailsWithMoveError()
{
    QTemporaryDir dir;
    const QString u = url(kPicture);
    // A folder (with content, so it cannot be removed) stands at the final name.
    const QString finalPath = NetWorkDownloadReplyHolder::getFilePath(u, dir.path());
    QVERIFY(QDir().mkpath(finalPath + QStringLiteral("/inner")));

    std::unique_ptr<NetWorkDownloadReplyHolder> holder(download(u, dir.path()));
    HolderRecorder recorder(holder.get());
    QTRY_VERIFY(recorder.ended());
    QCOMPARE(recorder.events, (QStringList{"start", "failure:-999", "finish"}));
    QCOMPARE(filesIn(dir.path()), QStringList());
}

// An empty URL still gives a holder, which reports a refused request and writes nothing.
void TestNetworkDownloadReplyHolder::emptyUrlIsRefused()
{
    QTemporaryDir dir;
    std::unique_ptr<NetWorkDownloadReplyHolder> holder(download(QString(), dir.path()));
    QVERIFY(holder);
    HolderRecorder recorder(holder.get());
    QTRY_VERIFY(recorder.ended());
    QCOMPARE(recorder.events,
             (QStringList{"start", QStringLiteral("failure:%1").arg(REQUEST_REFUSED_ERROR_CODE),
                          "finish"}));
    QVERIFY(filesIn(dir.path()).isEmpty());
}

void TestNetworkDownloadReplyHolder::staleTempFilesAreRemoved_data()
{
    QTest::addColumn<QString>("name"); // %1: a temporary name getTempFilePath() makes
    QTest::addColumn<bool>("removed");
    // Only a name getTempFilePath could produce is removed, whether at the top or in a sub-folder.
    // The marker with a user's prefix, the marker without the braces, or text after the closing
    // brace are all kept.
    QTest::newRow("temporary file") << "%1" << true;
    QTest::newRow("temporary file in a sub-folder") << "lesson 7/%1" << true;
    QTest::newRow("finished download") << "0123456789abcdef0123456789abcdef.pdf" << false;
    QTest::newRow("finished download without suffix") << "0123456789abcdef0123456789abcdef" << false;
    QTest::newRow("user's file with the marker")
        << "notes.zumixo{01234567-89ab-cdef-0123-456789abcdef}" << false;
    QTest::newRow("marker without the identifier") << "0123456789abcdef0123456789abcdef.pdf.zumixo" << false;
    QTest::newRow("something after the identifier")
        << "0123456789abcdef0123456789abcdef.zumixo{01234567-89ab-cdef-0123-456789abcdef}.txt" << false;
}

void TestNetworkDownloadReplyHolder::staleTempFilesAreRemoved()
{
    QFETCH(QString, name);
    QFETCH(bool, removed);
    QTemporaryDir folder;
    // A real temporary name for a sample URL; each row puts it into its pattern in place of %1.
    const QString temp = QFileInfo(NetWorkDownloadReplyHolder::getTempFilePath(
                                       QStringLiteral("http://127.0.0.1:1/files/a.pdf"), folder.path()))
                             .fileName();
    const QString path = folder.filePath(name.arg(temp));
    // Creates the sub-folder for the row that needs one.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QVERIFY(TestUtil::writeFile(path, "partial"));

    // The return value is the number of files removed, and a file one level down counts.
    QCOMPARE(NetWorkDownloadReplyHolder::removeStaleTempFiles(folder.path()), removed ? 1 : 0);
    QCOMPARE(QFileInfo::exists(path), !removed);
}

// A client killed in the middle of a download (no chance to clean up)
// leaves its temporary file; the next start removes it.
void TestNetworkDownloadReplyHolder::killedProcessLeavesTempFileForNextStart()
{
    // "stall" keeps the transfer open, so the helper never finishes by itself.
    m_service.setFault(QStringLiteral("/files/") + kPdf, QStringLiteral("stall"));
    QTemporaryDir folder;
    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Starts this same binary with the helper flag and passes the URL and the folder.
    client.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--download-until-killed"), url(kPdf), folder.path()});
    QVERIFY(client.waitForStarted());
    QByteArray output;
    // readAllStandardOutput returns only new bytes, so output is gathered until "receiving" has
    // come in.
    QTRY_VERIFY_WITH_TIMEOUT((output += client.readAllStandardOutput()).contains("receiving"), 10000);
    // A kill gives the helper no chance to run any cleanup, so its temporary file stays.
    client.kill(); // SIGKILL
    QVERIFY(client.waitForFinished());

    const QStringList left = filesIn(folder.path());
    QCOMPARE(left.size(), 1);
    // The one file left is recognised as a temporary name, and the cleanup call removes it.
    QVERIFY(NetWorkDownloadReplyHolder::isTempFileName(left.first()));
    QCOMPARE(NetWorkDownloadReplyHolder::removeStaleTempFiles(folder.path()), 1);
    QVERIFY(filesIn(folder.path()).isEmpty());
}

namespace {

// Helper run: downloads url into folder, says "receiving" once the first
// bytes are on disk, and waits to be killed.
int downloadUntilKilled(int &argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Singleton<HttpMgr>::instance()->init();
    // The owner keeps the holder alive for as long as app.exec() runs.
    QObject owner;
    const QString folder = QString::fromLocal8Bit(argv[3]);
    Singleton<HttpMgr>::instance()->download(&owner, QString::fromLocal8Bit(argv[2]), folder);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Polls every 10 ms. It prints once, as soon as the temporary file has any bytes, and then
        // stops polling.
        if (bytesOnDisk(folder) > 0) {
            std::printf("receiving\n");
            // Flushes so the parent sees the line through the pipe right away.
            std::fflush(stdout);
            poll.stop();
        }
    });
    poll.start(10);
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    // argc > 3 guarantees the URL and folder arguments exist before they are read.
    if (argc > 3 && qstrcmp(argv[1], "--download-until-killed") == 0)
        return downloadUntilKilled(argc, argv);
    int result = 0;
    {
        // The block makes the application and the test object go away before releaseSingletons
        // runs.
        QCoreApplication app(argc, argv);
        TestNetworkDownloadReplyHolder test;
        result = QTest::qExec(&test, argc, argv);
    }
    // As LESSONRY_TEST_MAIN (testmain.h).
    releaseSingletons();
    return result;
}
#include "tst_networkdownloadreplyholder.moc"
