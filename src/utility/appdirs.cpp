/*
 * Maps each path the program uses onto two roots. What it writes goes under the first
 * AppDataLocation entry, or the executable's folder when Qt lists none; what ships comes from the
 * executable's folder. Folder getters under the data root go through dataFolder, which creates the
 * folder on every call and restricts access. getResourcesDir only creates its folder, and the file
 * getters only build a path.
 */
#include "appdirs.h"

#include "utility/privatefiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The folders of the data root are the user's alone (see PrivateFiles),
// the root with them; a root that fell back to the installation folder is
// not the user's to narrow.
QString dataFolder(const QString &name)
{
    const QString root = getAppDataDir();
    const QString path = getAbsoluteFilePath(root, name);
    // When the root fell back to the installation folder, the new folder itself is passed instead
    // of the root, so the installation folder is not touched.
    PrivateFiles::makeFolder(path, root == getAppDirPath() ? path : root);
    return path;
}

} // namespace

QString getAppDataDir()
{
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
    if (locations.isEmpty())
        return getAppDirPath();
    return locations.first();
}

QString getAppDirPath()
{
    return QCoreApplication::applicationDirPath();
}

QString getConfigDir()
{
    return dataFolder(QStringLiteral("config"));
}

QString getDeviceConfigFilePath()
{
    return getConfigDir() + QStringLiteral("/newDeviceConfig.ini");
}

QString getResourceConfigFilePath()
{
    // Unlike the config file, this file sits directly in the data root and nothing is created
    // here, so the root may not exist yet.
    return getAppDataDir() + QStringLiteral("/resourceConfig.ini");
}

QString getCutImageDir()
{
    return dataFolder(QStringLiteral("cutImage"));
}

QString getLogDir()
{
    return dataFolder(QStringLiteral("log"));
}

QString getLogPath()
{
    return getLogDir();
}

QString getDownloadImageDir()
{
    return dataFolder(QStringLiteral("download/image"));
}

QString getDownloadInstallerDir()
{
    return dataFolder(QStringLiteral("download/installer"));
}

QString getDownloadResourceDir()
{
    return dataFolder(QStringLiteral("download/resource"));
}

QString getDownloadResourceDir(const QString &item)
{
    Q_UNUSED(item)
    return getDownloadResourceDir();
}

QString getResourceDownloadPath()
{
    return getDownloadResourceDir();
}

QString getResourcesDir()
{
    const QString path = getAbsoluteFilePath(getAppDirPath(), QStringLiteral("resources"));
    makePathIfMissing(path);
    return path;
}

QString getLanguageDocPath()
{
    return getAppDirPath() + QStringLiteral("/language/languagesdoc.xml");
}

QString getAbsoluteFilePath(const QString &folder, const QString &name)
{
    return QFileInfo(QDir(folder), name).absoluteFilePath();
}

void makePathIfMissing(const QString &path)
{
    if (!QFileInfo::exists(path))
        QDir::root().mkpath(path);
}
