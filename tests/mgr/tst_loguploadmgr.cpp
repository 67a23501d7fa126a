/*
 * Tests the log upload against a local lesson service. A trigger packs the unsent files of the log
 * folder into one di_ zip, sends it as a form upload, and on success renames each packed file with
 * .uploaded before its last suffix, marking it as sent. The trigger can be a successful sign-in, a
 * closed classroom or a direct startUploading call. The zipping itself is also checked through
 * CompressUtil: which files are packed, which are reported as packed, and when no archive is
 * written. initTestCase signs in and sets up the singletons once; init() resets the service and
 * empties the log folder, except the pair the logger has open, so each test counts only its own
 * upload requests.
 */
#include "actionlogreader.h"
#include "lessonservice.h"
#include "servicesignin.h"
#include "mgr/http/httpmgr.h"
#include "mgr/logmgr.h"
#include "mgr/loguploadmgr.h"
#include "mgr/signalqueuemgr.h"
#include "mgr/singleton.h"
#include "mgr/studentcurrentuser.h"
#include "utility/actionlog.h"
#include "utility/appdirs.h"
#include "utility/compressutil.h"
#include "utility/possibleidutil.h"
#include "biz/login/studentlogindataentity.h"
#include "testmain.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

QString logPath(const QString &name)
{
    return QDir(getLogDir()).filePath(name);
}

void writeFile(const QString &path, const QByteArray &content)
{
    // Opened write-only, so an existing file is truncated to the new content.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A missing or unopenable file reads as empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList logFiles(const QString &filter)
{
    // Returns names only, sorted by name.
    return QDir(getLogDir()).entryList({ filter }, QDir::Files, QDir::Name);
}

// The archive as Info-ZIP's unzip reads it: entry names in order.
QStringList zipEntries(const QString &zipPath)
{
    QProcess unzip;
    // -Z1 lists one entry name per line in archive order. Any failure yields a single marker
    // entry, so list comparisons fail visibly.
    unzip.start(QStringLiteral("unzip"), { QStringLiteral("-Z1"), zipPath });
    if (!unzip.waitForFinished(30000) || unzip.exitStatus() != QProcess::NormalExit || unzip.exitCode() != 0)
        return { QStringLiteral("<unzip failed>") };
    return QString::fromUtf8(unzip.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray zipEntry(const QString &zipPath, const QString &entry)
{
    QProcess unzip;
    // -p writes the entry's bytes to standard output, and any failure gives empty bytes.
    unzip.start(QStringLiteral("unzip"), { QStringLiteral("-p"), zipPath, entry });
    if (!unzip.waitForFinished(30000) || unzip.exitStatus() != QProcess::NormalExit || unzip.exitCode() != 0)
        return QByteArray();
    return unzip.readAllStandardOutput();
}

QString fileMd5(const QString &path)
{
    // The hex MD5 of the file on disk, compared with the md5 the service records for the uploaded
    // part.
    return QString::fromLatin1(QCryptographicHash::hash(readAll(path), QCryptographicHash::Md5).toHex());
}

} // namespace

class TestLogUploadMgr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void uploadedNameKeepsLastSuffix_data();
    void uploadedNameKeepsLastSuffix();
    void zipKeepsOnlyReadableFiles();
    void zipOfNothingReadableIsNotWritten();

    void loginUploadsUnsentFilesAndRenamesThem();
    void classCloseUploadsToo();
    void failedUploadRenamesNothing();
    void secondTriggerAbortsTheFirstUpload();
    void emptyDumpIsNeverUploaded();

private:
    // Files of a fresh run: three unsent files, one sent, one foreign.
    void writeCandidates();
    QJsonArray uploads();

    // The local service that receives sign-in and upload requests; it records each request for
    // uploads() and can be given faults.
    LessonService m_service;
    // The name of the dump that writeCandidates created, used by the checks after it.
    QString m_dump;
};

void TestLogUploadMgr::initTestCase()
{
    QVERIFY(m_service.start());
    Singleton<HttpMgr>::instance()->init();
    // The service takes writes from a signed-in session alone.
    QVERIFY(signInOnService(false));
    // The same id appears in the zip names, the upload form and the candidate file names.
    PossibleIdUtil::setPossibleId(QStringLiteral("20001"));
    StudentLoginDataEntity student;
    student.id = QStringLiteral("20001");
    Singleton<StudentCurrentUser>::instance()->setUserInfo(student);
    Singleton<LogMgr>::instance()->init();
    Singleton<LogUploadMgr>::instance()->init();
}

void TestLogUploadMgr::init()
{
    // Reset first so that uploads() counts only this test's requests, as the size checks of 1
    // expect.
    QVERIFY(m_service.reset());
    QDir dir(getLogDir());
    const QString current = QFileInfo(Singleton<LogMgr>::instance()->logFilePath()).fileName();
    const QString action = QFileInfo(ActionLog::instance()->filePath()).fileName();
    // The files the logger has open are kept, and everything else goes, including folders left by
    // other tests.
    for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (entry.fileName() == current || entry.fileName() == action)
            continue;
        if (entry.isDir())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

void TestLogUploadMgr::cleanupTestCase()
{
    Singleton<LogMgr>::instance()->closeLogFile();
    ActionLog::instance()->close();
}

void TestLogUploadMgr::writeCandidates()
{
    // An unsent day log for user 20001.
    writeFile(logPath(QStringLiteral("velmo_1.1.5.1_20001_2026-01-02.0.log")), "day log\n");
    // The matching unsent action log.
    writeFile(logPath(QStringLiteral("velmo_1.1.5.1_20001_2026-01-02.0.action.log")), "normal,1,1.1.5.1,1,app_start,{}");
    m_dump = QStringLiteral("velmo_crash_1.1.5.1_20001_1700000000_2023-11-14-19-13-20_321_654.dmp");
    // An unsent 50000-byte dump.
    writeFile(logPath(m_dump), QByteArray(50000, 'd'));
    // Already marked as sent, so it is not packed again.
    writeFile(logPath(QStringLiteral("velmo_old.uploaded.log")), "sent before\n");
    // Not a log name, so it stays untouched.
    writeFile(logPath(QStringLiteral("notes.txt")), "not a log\n");
    // An older archive, which the upload removes.
    writeFile(logPath(QStringLiteral("di_1.1.5.1_20001_1_1970-01-01-00-00-01.zip")), "an earlier zip");
}

QJsonArray TestLogUploadMgr::uploads()
{
    QJsonArray result;
    for (const QJsonValue &request : m_service.requests()) {
        // Only requests to the upload path count; sign-in requests stay out.
        if (request.toObject().value(QStringLiteral("path")).toString() == QLatin1String("/QXV1/Public/pcLogUpload"))
            result.append(request);
    }
    return result;
}

void TestLogUploadMgr::uploadedNameKeepsLastSuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // The .uploaded mark goes before the last suffix only, so action.log becomes
    // action.uploaded.log.
    QTest::newRow("log") << "velmo_x.log" << "velmo_x.uploaded.log";
    QTest::newRow("action log") << "velmo_a.action.log" << "velmo_a.action.uploaded.log";
    QTest::newRow("dump") << "velmo_crash_1.1.5.1_7_1_2_3_4.dmp" << "velmo_crash_1.1.5.1_7_1_2_3_4.uploaded.dmp";
}

void TestLogUploadMgr::uploadedNameKeepsLastSuffix()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(Singleton<LogUploadMgr>::instance()->generateUploadedFilePathName(logPath(name)), logPath(expected));
}

void TestLogUploadMgr::zipKeepsOnlyReadableFiles()
{
    const QString a = logPath(QStringLiteral("velmo_a.log"));
    const QString big = logPath(QStringLiteral("velmo_big.log"));
    const QString folder = logPath(QStringLiteral("velmo_folder.log")); // cannot be opened as a file
    const QString missing = logPath(QStringLiteral("velmo_missing.log"));
    writeFile(a, "alpha");
    QByteArray content;
    for (int i = 0; i < 5000; ++i)
        content += QByteArray::number(i) + " line of the log spanning several chunks\n";
    writeFile(big, content);
    QVERIFY(QDir().mkpath(folder));
    // Opens, but its first read fails: packed in part, so not "packed".
    const QString unreadable = logPath(QStringLiteral("velmo_mem.log"));
    QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), unreadable));

    const QString zip = logPath(QStringLiteral("di_test.zip"));
    QStringList packed;
    // Of five inputs, two are reported as packed. The folder and the missing file get no entry,
    // and the unreadable one is in the archive but not reported.
    QVERIFY(CompressUtil::zipFiles({ a, folder, missing, unreadable, big }, zip, &packed));
    QCOMPARE(packed, QStringList({ a, big }));
    // Entries keep the input order, with the part-read file sitting between the two good ones.
    QCOMPARE(zipEntries(zip), QStringList({ QStringLiteral("velmo_a.log"), QStringLiteral("velmo_mem.log"),
                                            QStringLiteral("velmo_big.log") }));
    QCOMPARE(zipEntry(zip, QStringLiteral("velmo_a.log")), QByteArray("alpha"));
    // The multi-chunk file comes back byte for byte.
    QCOMPARE(zipEntry(zip, QStringLiteral("velmo_big.log")), content);
}

void TestLogUploadMgr::zipOfNothingReadableIsNotWritten()
{
    const QString zip = logPath(QStringLiteral("di_empty.zip"));
    // Pre-filled so the test can see the list cleared on failure.
    QStringList packed{ QStringLiteral("stale") };
    QVERIFY(!CompressUtil::zipFiles({}, zip, &packed));
    // A list holding only a missing file fails just like an empty list, and no zip is left behind.
    QVERIFY(!CompressUtil::zipFiles({ logPath(QStringLiteral("velmo_missing.log")) }, zip, &packed));
    QVERIFY(packed.isEmpty());
    QVERIFY(!QFile::exists(zip));
    QVERIFY(!CompressUtil::zipFiles({ logPath(QStringLiteral("velmo_a.log")) },
                                    logPath(QStringLiteral("no/such/folder/x.zip"))));
}

void TestLogUploadMgr::loginUploadsUnsentFilesAndRenamesThem()
{
    writeCandidates();
    const QString unreadable = logPath(QStringLiteral("velmo_unreadable.log"));
    // A folder named like a log, which cannot be read as a file.
    QVERIFY(QDir().mkpath(unreadable));
    const QString cutShort = logPath(QStringLiteral("velmo_mem.log")); // opens, then fails to read
    QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), cutShort));
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // Records logged right before the sign-in are sent with the file they
    // went to, every one, though the log's thread writes them.
    const QString earlierAction = QFileInfo(ActionLog::instance()->filePath()).fileName();
    // 3000 records are written just before the trigger, all into the action file in use at that
    // moment.
    const int flood = 3000;
    for (int i = 0; i < flood; ++i)
        ActionLog::instance()->ImInfo(QStringLiteral("im_receive_Text"), QStringLiteral("{n:%1}").arg(i));

    // The zip is on disk as soon as this call returns, while the upload itself goes on from the
    // event loop.
    SignalQueueMgr::instance()->signalOnLoginOk();

    // The logger has moved on to a new pair of files, which stay.
    const QString currentLog = QFileInfo(Singleton<LogMgr>::instance()->logFilePath()).fileName();
    const QString currentAction = QFileInfo(ActionLog::instance()->filePath()).fileName();
    const QStringList zips = logFiles(QStringLiteral("di_*.zip"));
    QCOMPARE(zips.size(), 1);
    // The name holds the version, the user, the trigger time in seconds, and then that second as a
    // local date and time.
    const QRegularExpressionMatch name = QRegularExpression(
        QStringLiteral("^di_1\\.1\\.5\\.1_20001_(\\d+)_(\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d)\\.zip$")).match(zips.first());
    QVERIFY2(name.hasMatch(), qPrintable(zips.first()));
    const qint64 seconds = name.captured(1).toLongLong();
    QVERIFY(seconds >= before && seconds <= QDateTime::currentSecsSinceEpoch());
    // The text part is the same second in local time, so the two parts agree.
    QCOMPARE(name.captured(2), QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss")));

    const QString zip = logPath(zips.first());
    QStringList entries = zipEntries(zip);
    // Both are new and empty: nothing of them to send yet.
    QVERIFY(!entries.contains(currentAction));
    QVERIFY(!entries.contains(currentLog));
    // The files of earlier starts of this test process are logs as well.
    QStringList expected{ QStringLiteral("velmo_1.1.5.1_20001_2026-01-02.0.action.log"),
                          QStringLiteral("velmo_1.1.5.1_20001_2026-01-02.0.log"), m_dump,
                          QStringLiteral("velmo_mem.log") };
    // Any entry besides the expected ones must be one of this user's logs from earlier runs of the
    // process.
    for (const QString &entry : qAsConst(entries))
        QVERIFY2(expected.contains(entry) || entry.startsWith(QLatin1String("velmo_1.1.5.1_20001_")), qPrintable(entry));
    for (const QString &file : expected)
        QVERIFY2(entries.contains(file), qPrintable(file));
    QCOMPARE(zipEntry(zip, m_dump), QByteArray(50000, 'd'));
    const QString sentRecords = QString::fromLocal8Bit(zipEntry(zip, earlierAction));
    // All 3000 records went into the archive, with the last one ending the file.
    QCOMPARE(sentRecords.count(QLatin1String(",im_receive_Text,")), flood);
    QVERIFY(sentRecords.endsWith(QStringLiteral(",im_receive_Text,{n:%1}").arg(flood - 1)));

    QTRY_COMPARE(uploads().size(), 1);
    const QJsonObject request = uploads().first().toObject();
    const QJsonObject form = request.value(QStringLiteral("form")).toObject();
    QCOMPARE(form.value(QStringLiteral("source")).toString(), QStringLiteral("12"));
    QCOMPARE(form.value(QStringLiteral("user_id")).toString(), QStringLiteral("20001"));
    // The form time is within 2 seconds of the second in the zip's name.
    QVERIFY(qAbs(form.value(QStringLiteral("time")).toString().toLongLong() - seconds) <= 2);
    const QJsonObject part = request.value(QStringLiteral("files")).toArray().first().toObject();
    QCOMPARE(part.value(QStringLiteral("field")).toString(), QStringLiteral("appLog"));
    // The md5 sent matches the zip on disk, so the archive was not changed after it was hashed.
    QCOMPARE(part.value(QStringLiteral("md5")).toString(), fileMd5(zip));

    QTRY_VERIFY(QFile::exists(logPath(QStringLiteral("velmo_1.1.5.1_20001_2026-01-02.0.uploaded.log"))));
    QVERIFY(QFile::exists(logPath(QStringLiteral("velmo_1.1.5.1_20001_2026-01-02.0.action.uploaded.log"))));
    QVERIFY(QFile::exists(logPath(QStringLiteral("velmo_crash_1.1.5.1_20001_1700000000_2023-11-14-19-13-20_321_654.uploaded.dmp"))));
    QVERIFY(!QFile::exists(logPath(m_dump)));
    QVERIFY(QFile::exists(logPath(QStringLiteral("notes.txt"))));
    // The earlier di_ zip does not survive the upload.
    QVERIFY(!QFile::exists(logPath(QStringLiteral("di_1.1.5.1_20001_1_1970-01-01-00-00-01.zip"))));
    // Not readable: neither packed nor renamed. Sent cut short: renamed
    // not, so the next run sends it again.
    QVERIFY(QFileInfo(unreadable).isDir());
    QVERIFY(QFileInfo(cutShort).isSymLink());
    QVERIFY(!QFileInfo::exists(logPath(QStringLiteral("velmo_mem.uploaded.log"))));

    // The action log in use keeps its name, and its later records are
    // still in the file the next upload sends.
    QVERIFY(QFile::exists(logPath(currentAction)));
    ActionLog::instance()->NormalInfo(QStringLiteral("after_upload"), QStringLiteral("{}"));
    QVERIFY(ActionLogReader::text(logPath(currentAction)).contains("after_upload"));
}

void TestLogUploadMgr::classCloseUploadsToo()
{
    writeFile(logPath(QStringLiteral("velmo_class.log")), "class\n");
    SignalQueueMgr::instance()->signalClassroomClose();
    QTRY_COMPARE(uploads().size(), 1);
    QTRY_VERIFY(QFile::exists(logPath(QStringLiteral("velmo_class.uploaded.log"))));
}

void TestLogUploadMgr::failedUploadRenamesNothing()
{
    writeCandidates();
    // The service gives one 500 answer, then normal ones.
    QVERIFY(m_service.setFault(QStringLiteral("/QXV1/Public/pcLogUpload"), QStringLiteral("status"),
                               { { QStringLiteral("status"), 500 }, { QStringLiteral("times"), 1 } }));
    Singleton<LogUploadMgr>::instance()->startUploading();
    QTRY_COMPARE(uploads().size(), 1);
    // A short pause gives a late rename time to happen before the checks.
    QTest::qWait(200);
    QVERIFY(QFile::exists(logPath(m_dump)));
    QVERIFY(QFile::exists(logPath(QStringLiteral("velmo_1.1.5.1_20001_2026-01-02.0.log"))));

    // The next run sends the same files again and renames them then.
    Singleton<LogUploadMgr>::instance()->startUploading();
    const QStringList zips = logFiles(QStringLiteral("di_*.zip"));
    // Only one archive is on disk, and it holds the dump that the failed run did not rename.
    QCOMPARE(zips.size(), 1);
    QVERIFY(zipEntries(logPath(zips.first())).contains(m_dump));
    QTRY_COMPARE(uploads().size(), 2);
    // The dump is renamed once the second upload succeeds.
    QTRY_VERIFY(!QFile::exists(logPath(m_dump)));
}

void TestLogUploadMgr::secondTriggerAbortsTheFirstUpload()
{
    writeCandidates();
    // The service holds the first upload request for 3000 ms, which is long enough for the second
    // trigger to arrive before it is answered.
    QVERIFY(m_service.setFault(QStringLiteral("/QXV1/Public/pcLogUpload"), QStringLiteral("delay"),
                               { { QStringLiteral("delay_ms"), 3000 }, { QStringLiteral("times"), 1 } }));
    SignalQueueMgr::instance()->signalOnLoginOk();
    // Waits until the service has the first request, so the second trigger comes while that
    // request is still pending.
    QTRY_COMPARE(uploads().size(), 1);
    writeFile(logPath(QStringLiteral("velmo_new.log")), "written between the two\n");
    SignalQueueMgr::instance()->signalClassroomClose();

    const QStringList zips = logFiles(QStringLiteral("di_*.zip"));
    // A single archive is on disk. It holds both the first run's files, none of them renamed, and
    // the file written in between.
    QCOMPARE(zips.size(), 1);
    const QStringList entries = zipEntries(logPath(zips.first()));
    QVERIFY(entries.contains(m_dump));
    QVERIFY(entries.contains(QStringLiteral("velmo_new.log")));
    QTRY_VERIFY(QFile::exists(logPath(QStringLiteral("velmo_new.uploaded.log"))));
    // The dump is renamed by the second run's success.
    QVERIFY(QFile::exists(logPath(QStringLiteral("velmo_crash_1.1.5.1_20001_1700000000_2023-11-14-19-13-20_321_654.uploaded.dmp"))));
}

// A dump left empty (written on a full disk by an older client) is not
// packed: it is removed, and the other files go as before.
void TestLogUploadMgr::emptyDumpIsNeverUploaded()
{
    const QString empty = QStringLiteral("velmo_frozen_1.1.5.1_20001_1700000001_2023-11-14-19-13-21_321_654.dmp");
    // A dump of zero bytes.
    writeFile(logPath(empty), QByteArray());
    writeFile(logPath(QStringLiteral("velmo_1.1.5.1_20001_2026-01-05.0.log")), "day log\n");
    SignalQueueMgr::instance()->signalOnLoginOk();
    QTRY_COMPARE(uploads().size(), 1);
    const QStringList zips = logFiles(QStringLiteral("di_*.zip"));
    QCOMPARE(zips.size(), 1);
    const QStringList entries = zipEntries(logPath(zips.first()));
    QVERIFY(entries.contains(QStringLiteral("velmo_1.1.5.1_20001_2026-01-05.0.log")));
    QVERIFY(!entries.contains(empty));
    // The empty dump is removed from the folder, not just left out of the zip.
    QVERIFY(!QFileInfo::exists(logPath(empty)));
    // The day log is sent and renamed as usual.
    QTRY_VERIFY(QFile::exists(logPath(QStringLiteral("velmo_1.1.5.1_20001_2026-01-05.0.uploaded.log"))));
}

LESSONRY_TEST_GUILESS_MAIN(TestLogUploadMgr)
#include "tst_loguploadmgr.moc"
