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

// Takes the group's and others' rights off what is there when it is a
// folder (or file) of this user's; the user's own stay as they are (a
// folder the user made read-only stays so).
bool narrow(const QByteArray &path, bool folder)
{
    struct stat status;
    if (::lstat(path.constData(), &status) != 0)
        return false;
    if ((folder ? !S_ISDIR(status.st_mode) : !S_ISREG(status.st_mode)) || status.st_uid != ::geteuid())
        return false;
    if ((status.st_mode & 07077) == 0)
        return true;
    return ::chmod(path.constData(), status.st_mode & 0700) == 0;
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
        // mkdir takes the umask off the mode: a folder made here gets all of
        // it whatever the umask.
        const QByteArray native = nativePath(level);
        if (::mkdir(native.constData(), kFolderMode) == 0)
            ::chmod(native.constData(), kFolderMode);
        else if (errno != EEXIST)
            return false;
    }
    for (QString level = target;; level = QFileInfo(level).path()) {
        narrow(nativePath(level), true);
        if (level == upper || level == QFileInfo(level).path())
            break;
    }
    return QFileInfo(target).isDir();
}

bool PrivateFiles::narrowFile(const QString &path)
{
    return narrow(nativePath(path), false);
}

bool PrivateFiles::prepareFile(const QString &path, const QString &top)
{
    if (!makeFolder(QFileInfo(path).absolutePath(), top))
        return false;
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, kFileMode);
    if (fd < 0)
        return false;
    ::close(fd);
    return narrowFile(path);
}
