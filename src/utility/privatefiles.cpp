#include "privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(QDir::cleanPath(path));
}

// Narrows what is there when it is a folder (or file) of this user's.
bool narrow(const QByteArray &path, bool folder, mode_t mode)
{
    struct stat status;
    if (::lstat(path.constData(), &status) != 0)
        return false;
    if ((folder ? !S_ISDIR(status.st_mode) : !S_ISREG(status.st_mode)) || status.st_uid != ::geteuid())
        return false;
    if ((status.st_mode & 07777) == mode)
        return true;
    return ::chmod(path.constData(), mode) == 0;
}

} // namespace

bool PrivateFiles::makeFolder(const QString &path, const QString &top)
{
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString upper = QDir::cleanPath(QFileInfo(top).absoluteFilePath());
    if (target != upper && !target.startsWith(upper + QLatin1Char('/')))
        upper = target;

    // The missing levels, deepest first.
    QStringList missing;
    for (QString level = target; !QFileInfo::exists(level); level = QFileInfo(level).path()) {
        missing.prepend(level);
        if (level == QFileInfo(level).path())
            break;
    }
    for (const QString &level : qAsConst(missing)) {
        // mkdir takes the umask off the mode: narrowed below as well.
        if (::mkdir(nativePath(level).constData(), kFolderMode) != 0 && errno != EEXIST)
            return false;
    }
    for (QString level = target;; level = QFileInfo(level).path()) {
        narrow(nativePath(level), true, kFolderMode);
        if (level == upper || level == QFileInfo(level).path())
            break;
    }
    return QFileInfo(target).isDir();
}

bool PrivateFiles::narrowFile(const QString &path)
{
    return narrow(nativePath(path), false, kFileMode);
}

bool PrivateFiles::prepareFile(const QString &path, const QString &top)
{
    if (!makeFolder(QFileInfo(path).absolutePath(), top))
        return false;
    const int fd = ::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, kFileMode);
    if (fd < 0)
        return false;
    ::close(fd);
    return narrowFile(path);
}
