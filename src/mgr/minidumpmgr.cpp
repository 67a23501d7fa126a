#include "minidumpmgr.h"

#include "mgr/logmgr.h"
#include "mgr/singleton.h"
#include "platform/crash/crashdumpwriter.h"
#include "utility/actionlog.h"
#include "utility/appdirs.h"
#include "utility/backgroundqueue.h"
#include "utility/durations.h"
#include "utility/globalconstants.h"
#include "utility/possibleidutil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <cstring>

MiniDumpMgr::MiniDumpMgr(QObject *parent)
    : SingletonMgrBase(parent)
{
}

MiniDumpMgr::~MiniDumpMgr() = default;

MiniDumpMgr *MiniDumpMgr::instance()
{
    return Singleton<MiniDumpMgr>::instance();
}

void MiniDumpMgr::init()
{
    qWarning("MiniDumpMgr::init");
    prepareDumpNames();
    CrashDumpWriter::watchCurrentThread();
    if (!CrashDumpWriter::install(&MiniDumpMgr::zumixoUnhandledExceptionFilter))
        qCritical("not every crash handler could be installed");
    // The crash handler cannot copy the engine's log (that needs the heap):
    // the next start does, before any upload after a login.
    const QString folder = getLogDir();
    BackgroundQueue::files()->run([folder] { copyEngineLogsOfCrashes(folder); });
}

QString MiniDumpMgr::dumpTypeText(DumpType type)
{
    return type == frozen ? QStringLiteral("frozen") : QStringLiteral("crash");
}

long MiniDumpMgr::zumixoUnhandledExceptionFilter(CrashSignalContext *context)
{
    // Signal context: only the crash writer's async-signal-safe path. The
    // RTC engine's log is not copied here, as that needs the heap; the next
    // start copies it beside the dump (copyEngineLogsOfCrashes).
    // The message log's queued lines go first: they come before the crash
    // records in the log and reach the disk before the dump.
    LogMgr::writePendingForCrash();
    ActionLog::writePendingForCrash();
    CrashDumpWriter::writeCrashDump(context);
    return 0;
}

void MiniDumpMgr::prepareDumpNames()
{
    CrashDumpWriter::setDumpFolder(QFile::encodeName(getLogDir()).constData());
    CrashDumpWriter::setVersion(g_clientVersion);
    CrashDumpWriter::setPossibleId(
        PossibleIdUtil::toFileNamePart(PossibleIdUtil::getPossibleId()).toUtf8().constData());
    CrashDumpWriter::refreshLocalTimeOffset();
    const QString messageLog = Singleton<LogMgr>::instance()->logFilePath();
    const QString actionLog = ActionLog::instance()->filePath();
    CrashDumpWriter::setLogFiles(QFile::encodeName(messageLog).constData(),
                                 QFile::encodeName(actionLog).constData());
}

int MiniDumpMgr::copyEngineLogsOfCrashes(const QString &folder)
{
    const QDir dir(folder);
    const QStringList dumps = dir.entryList({ QStringLiteral("velmo_crash_*.dmp") }, QDir::Files);
    if (dumps.isEmpty())
        return 0;
    // The engine starts a log "agora_<date>_<ms since the epoch>.log" at
    // start-up and after every classroom; the one started last before a
    // dump is the one it wrote when the crash came.
    QMap<qint64, QString> engineLogs;
    for (const QString &name : dir.entryList({ QStringLiteral("agora_*.log") }, QDir::Files)) {
        bool ok = false;
        const qint64 started = name.section(QLatin1Char('_'), -1).chopped(4).toLongLong(&ok);
        if (ok)
            engineLogs.insert(started, name);
    }
    int copies = 0;
    for (const QString &dump : dumps) {
        if (dump.contains(QLatin1String("uploaded")))
            continue;
        // "..._<seconds>_<local time>_<pid>_<tid>.dmp": counted from the
        // end, as the possible id may hold "_".
        bool ok = false;
        const qint64 seconds = dump.section(QLatin1Char('_'), -4, -4).toLongLong(&ok);
        if (!ok)
            continue;
        auto it = engineLogs.upperBound(seconds * 1000 + 999);
        if (it == engineLogs.begin())
            continue;
        --it;
        const QString source = dir.filePath(it.value());
        const QString target = dir.filePath(QStringLiteral("velmo_") + it.value());
        const QString uploaded = dir.filePath(QStringLiteral("velmo_") + it.value().chopped(4) + QStringLiteral(".uploaded.log"));
        if (QFileInfo::exists(target) || QFileInfo::exists(uploaded))
            continue;
        qInfo("agoraLogFilePath:%s, newLogFilePath:%s", qUtf8Printable(source), qUtf8Printable(target));
        // Copied through a temporary file: the upload never packs half of it.
        const bool copied = QFile::copy(source, target);
        qInfo("rename ret:%d", copied ? 1 : 0);
        if (copied)
            ++copies;
    }
    return copies;
}

QString MiniDumpMgr::dumpFileName(DumpType type, qint64 secondsSinceEpoch, qint64 pid, qint64 tid)
{
    const int localOffset = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).offsetFromUtc();
    char name[CrashDumpWriter::kMaxNamePart * 3];
    const std::size_t length = CrashDumpWriter::formatDumpName(
        name, sizeof(name), dumpTypeText(type).toLatin1().constData(), secondsSinceEpoch, localOffset,
        long(pid), long(tid));
    return QString::fromUtf8(name, int(length));
}

QString MiniDumpMgr::DumpMiniDump(CrashSignalContext *context, DumpType type)
{
    if (type == crash) {
        char path[CrashDumpWriter::kMaxPath * 2];
        const int error = CrashDumpWriter::writeCrashDump(context, path, sizeof(path));
        if (error) {
            qCritical("CreateFile failed.err:%d", error);
            return QString();
        }
        return QFile::decodeName(path);
    }

    // The prepared name parts and folder: reading the settings store or the
    // standard paths here could wait for the stuck GUI thread.
    const QString name = dumpFileName(type, QDateTime::currentMSecsSinceEpoch() / 1000,
                                      QCoreApplication::applicationPid(), CrashDumpWriter::currentThreadId());
    QString folder = QFile::decodeName(CrashDumpWriter::dumpFolder());
    if (folder.isEmpty())
        folder = getLogDir();
    const QString path = QFileInfo(QDir(folder), name).absoluteFilePath();

    // The dump first: the logs below may be unavailable while the GUI
    // thread is stuck holding one of their mutexes.
    const int error = CrashDumpWriter::writeFrozenDump(QFile::encodeName(path).constData(),
                                                       Durations::ms(kStackCaptureTimeoutMs));
    qInfo("dumpFilePath:%s", qUtf8Printable(path));
    if (error) {
        qCritical("CreateFile failed.err:%d", error);
        return QString();
    }
    Singleton<LogMgr>::instance()->flush();
    ActionLog::instance()->ErrorInfo(QStringLiteral("app_frozen"),
                                     QStringLiteral("{dumpFileName:%1}").arg(name));
    // A frozen program is often ended by force next: the record is on
    // disk first (within this thread's lock-wait limit).
    ActionLog::instance()->flush();
    return path;
}
