/*
 * Appends timestamped lines to one log file, each call under a mutex so any thread may use it;
 * setPath closes the old file and opens the new one for appending, and write drops lines while no
 * file is open.
 */
#include "rtcenginelog.h"

#include <QDateTime>
#include <QMutexLocker>

bool RtcEngineLog::setPath(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_file.close();
    m_file.setFileName(path);
    // An empty path or a failed open leaves the file closed, so every later write is dropped until
    // setPath succeeds.
    if (path.isEmpty() || !m_file.open(QIODevice::Append | QIODevice::Text))
        return false;
    // In the user's private log folder, and as private as the other logs.
    m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

QString RtcEngineLog::path() const
{
    QMutexLocker lock(&m_mutex);
    return m_file.fileName();
}

void RtcEngineLog::write(const QString &line)
{
    QMutexLocker lock(&m_mutex);
    if (!m_file.isOpen())
        return;
    m_file.write(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")).toUtf8());
    m_file.write(line.toUtf8());
    m_file.write("\n");
    // Flushing each line keeps the file current even if the process ends without closing it.
    m_file.flush();
}
