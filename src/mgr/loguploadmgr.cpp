/*
 * Gathers the program's log and dump files into one zip in the log directory and sends it through
 * the student API after each login and each time the classroom closes. startUploading reopens the
 * logs, flushes the action log, deletes zips left by earlier runs, then zips the velmo_* files not
 * yet marked uploaded, leaving out the live message log and empty dumps. upload() sends the zip,
 * and m_files holds the list of fully packed files until the reply arrives. On success each of
 * those files is renamed with ".uploaded." before its suffix, so later runs skip it; on failure
 * the list is dropped and the files are sent again next time. A new upload aborts any reply still
 * running.
 */
#include "loguploadmgr.h"

#include "biz/httpapi/studentapis.h"
#include "mgr/http/apireply.h"
#include "mgr/http/entitynetworkreplyholder.h"
#include "mgr/logmgr.h"
#include "mgr/signalqueuemgr.h"
#include "mgr/singleton.h"
#include "platform/filesearch.h"
#include "utility/actionlog.h"
#include "utility/appdirs.h"
#include "utility/compressutil.h"
#include "utility/globalconstants.h"
#include "utility/possibleidutil.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

LogUploadMgr::LogUploadMgr(QObject *parent)
    : SingletonMgrBase(parent)
{
}

LogUploadMgr::~LogUploadMgr() = default;

LogUploadMgr *LogUploadMgr::instance()
{
    return Singleton<LogUploadMgr>::instance();
}

void LogUploadMgr::init()
{
    SignalQueueMgr *bus = SignalQueueMgr::instance();
    // Qt::UniqueConnection keeps a second init() from connecting the same slot twice, which would
    // start two uploads for one signal.
    connect(bus, &SignalQueueMgr::signal_on_login_ok, this, &LogUploadMgr::slot_on_login_ok, Qt::UniqueConnection);
    connect(bus, &SignalQueueMgr::signal_classroom_close, this, &LogUploadMgr::slot_classroom_closed,
            Qt::UniqueConnection);
}

void LogUploadMgr::slot_on_login_ok()
{
    qInfo("slot_on_login_ok");
    startUploading();
}

void LogUploadMgr::slot_classroom_closed()
{
    qInfo("slot_class_widget_closed");
    startUploading();
}

QString LogUploadMgr::zipFileName(qint64 secondsSinceEpoch)
{
    // The seconds appear twice, once as a number and once as local time in yyyy-MM-dd-hh-mm-ss.
    // The "di_" prefix is what deletePreviousUploadedZipFiles matches, so each zip is removed by
    // the next run.
    return QStringLiteral("di_%1_%2_%3_%4.zip")
        .arg(QLatin1String(g_clientVersion), PossibleIdUtil::toFileNamePart(PossibleIdUtil::getPossibleId()),
             QString::number(secondsSinceEpoch),
             QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss")));
}

void LogUploadMgr::startUploading()
{
    qInfo("startUploading");
    LogMgr *logMgr = Singleton<LogMgr>::instance();
    logMgr->openLogFiles();
    // The action log's thread may still hold records of the file just
    // reopened: they are in it before it is sized and packed.
    ActionLog::instance()->flush();
    // Zips from earlier runs go whether or not their upload succeeded. Files whose upload failed
    // were never renamed, so they are packed again below.
    deletePreviousUploadedZipFiles();

    const QString logDir = getLogDir();
    const QString pattern = QDir(logDir).filePath(QStringLiteral("velmo_*"));
    qInfo("filePathPattern:%s", qUtf8Printable(pattern));
    const QFileInfoList found = findFilesByPattern(pattern);
    if (found.isEmpty()) {
        qWarning("no log files");
        return;
    }

    const QString currentLogName = QFileInfo(logMgr->logFilePath()).fileName();
    const QString currentActionLogName = QFileInfo(ActionLog::instance()->filePath()).fileName();
    QStringList files;
    QStringList keepNames;
    for (const QFileInfo &entry : found) {
        const QString name = entry.fileName();
        // Any name containing "uploaded" is skipped, which covers every file renamed by
        // generateUploadedFilePathName after a successful upload.
        if (name.contains(QLatin1String("uploaded")))
            continue;
        // A dump with nothing in it tells nothing: it is not sent.
        if (entry.size() == 0 && entry.suffix() == QLatin1String("dmp")) {
            qWarning("empty dump not uploaded, removed:%s", qUtf8Printable(name));
            QFile::remove(entry.absoluteFilePath());
            continue;
        }
        qInfo("push fileName:%s", qUtf8Printable(name));
        // The message log that LogMgr is writing to now is never packed or renamed.
        if (name == currentLogName) {
            qInfo("exclude currentLogFileName:%s", qUtf8Printable(name));
            continue;
        }
        // The action logger holds its file open: send what it holds so
        // far, but keep the file, or later records would land in a file
        // that is never sent. Just reopened, it is usually still empty.
        if (name == currentActionLogName) {
            qInfo("keep currentActionLogFileName:%s", qUtf8Printable(name));
            if (entry.size() == 0)
                continue;
            // The action log is zipped but remembered here, so it is taken out of the renamed list
            // below and keeps its name.
            keepNames << entry.absoluteFilePath();
        }
        files.append(entry.absoluteFilePath());
    }
    if (files.isEmpty()) {
        qInfo("no files to upload");
        return;
    }

    // Milliseconds are cut to whole seconds: 1700000000123 gives 1700000000.
    const QString zipPath = QDir(logDir).filePath(zipFileName(QDateTime::currentMSecsSinceEpoch() / 1000));
    qInfo("zipFilePath:%s", qUtf8Printable(zipPath));
    QStringList packed;
    // packed, filled by zipFiles, is the list that is later renamed. If zipping fails, nothing is
    // sent and no file is renamed.
    if (!CompressUtil::zipFiles(files, zipPath, &packed)) {
        qCritical("zipFiles failed");
        return;
    }
    // Only files sent in full get the uploaded name; the rest go again.
    for (const QString &keep : qAsConst(keepNames))
        packed.removeAll(keep);
    upload(zipPath);
    // The list is set after upload() because upload() clears m_files.
    m_files = packed;
}

// Matches only names starting with "di_" and ending in ".zip" in the log directory.
void LogUploadMgr::deletePreviousUploadedZipFiles()
{
    qInfo("deletePreviousUploadedZipFiles");
    const QString pattern = QDir(getLogDir()).filePath(QStringLiteral("di_*.zip"));
    qInfo("filePathPattern:%s", qUtf8Printable(pattern));
    const QFileInfoList found = findFilesByPattern(pattern);
    if (found.isEmpty()) {
        qWarning("no files");
        return;
    }
    for (const QFileInfo &entry : found) {
        if (!QFile::remove(entry.absoluteFilePath()))
            qCritical("remove file:%s failed", qUtf8Printable(entry.absoluteFilePath()));
    }
}

QString LogUploadMgr::generateUploadedFilePathName(const QString &filePath)
{
    const QFileInfo info(filePath);
    const QString fileName = info.fileName();
    const QString suffix = info.suffix();
    const QString baseName = info.completeBaseName();
    // completeBaseName keeps every dot but the last: "velmo_a.b.log" gives
    // "velmo_a.b.uploaded.log". A name without a suffix, such as "velmo_x", gives
    // "velmo_x.uploaded.".
    const QString newFileName = baseName + QStringLiteral(".uploaded.") + suffix;
    qInfo("fileName:%s, suffix:%s, baseName:%s, newFileName:%s", qUtf8Printable(fileName), qUtf8Printable(suffix),
          qUtf8Printable(baseName), qUtf8Printable(newFileName));
    return QFileInfo(QDir(getLogDir()), newFileName).absoluteFilePath();
}

void LogUploadMgr::upload(const QString &zipFilePath)
{
    qInfo("upload zipFilePath:%s", qUtf8Printable(zipFilePath));
    // Only one upload runs at a time. A reply still running is aborted before the new request is
    // made.
    if (m_reply) {
        m_reply->abort();
        m_reply = nullptr;
    }
    // Clearing the list here keeps a previous list from being renamed by this reply;
    // startUploading sets the new list right after this call returns.
    m_files.clear();
    m_reply = bindApiReply<void>(StudentApis::pcLogUpload(this, zipFilePath), this)
                  .onSuccess([this](const QString &) { slot_on_upload_ok(); })
                  .onFailure([this](const BaseEntity &) { slot_on_upload_failure(); });
    // The reply deletes itself, which is why both handlers only null m_reply.
    m_reply->setAutoDelete(true);
}

void LogUploadMgr::slot_on_upload_ok()
{
    qInfo("slot_on_upload_ok");
    m_reply = nullptr;
    // The list is copied and cleared before renaming, so the renames act only on the list taken
    // when the reply arrived.
    const QStringList files = m_files;
    m_files.clear();
    for (const QString &filePath : files) {
        const QString uploadedFilePath = generateUploadedFilePathName(filePath);
        qInfo("filePath:%s, uploadedFilePath:%s", qUtf8Printable(filePath), qUtf8Printable(uploadedFilePath));
        // A failed rename is only logged. The file keeps its name and is packed again on the next
        // upload.
        if (!QFile::rename(filePath, uploadedFilePath))
            qCritical("rename filePath:%s to uploadedFilePath:%s failed", qUtf8Printable(filePath),
                      qUtf8Printable(uploadedFilePath));
    }
}

void LogUploadMgr::slot_on_upload_failure()
{
    qInfo("slot_on_upload_failure");
    m_reply = nullptr;
    m_files.clear();
}
