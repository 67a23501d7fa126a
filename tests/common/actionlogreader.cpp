#include "actionlogreader.h"

#include "utility/actionlog.h"

#include <QFile>

QString ActionLogReader::use(const QString &path)
{
    m_path = path;
    QFile::remove(path);
    return path;
}

QVector<ActionLogReader::Record> ActionLogReader::records() const
{
    QVector<Record> result;
    const QStringList lines = text(m_path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        // kind,1,version,time,name,info...
        const QStringList fields = line.split(QLatin1Char(','));
        if (fields.size() < 6)
            continue;
        Record record;
        record.kind = fields.at(0);
        record.atMs = fields.at(3).toLongLong();
        record.name = fields.at(4);
        record.info = fields.mid(5).join(QLatin1Char(','));
        result.append(record);
    }
    return result;
}

QString ActionLogReader::text(const QString &path)
{
    // This process's records are written by the log's own thread: those
    // logged so far go to the file first. Another program's log is read as
    // it left it.
    ActionLog::instance()->flush();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.readAll());
}

QVector<ActionLogReader::Record> ActionLogReader::named(const QString &name) const
{
    QVector<Record> result;
    for (const Record &record : records()) {
        if (record.name == name)
            result.append(record);
    }
    return result;
}
