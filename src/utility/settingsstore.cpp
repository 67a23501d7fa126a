#include "settingsstore.h"

#include "utility/backgroundqueue.h"
#include "utility/privatefiles.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

namespace {

const char kOrganisation[] = "velmo";

std::unique_ptr<QSettings> openStore(const QString &application, bool iniFile)
{
    if (iniFile)
        return std::make_unique<QSettings>(application, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QLatin1String(kOrganisation),
                                       application);
}

// The store keeps the saved sign-in and the device choices: the folders
// and files it writes are the user's alone.
void makePrivate(const QString &application, bool iniFile, const QSettings &settings)
{
    const QString top = iniFile
        ? QFileInfo(application).absolutePath()
        : QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
            + QLatin1String(kOrganisation);
    PrivateFiles::prepareFile(settings.fileName(), top);
}

void writeNow(const QString &application, bool iniFile, const QString &key, const QVariant &value, bool removed)
{
    const std::unique_ptr<QSettings> settings = openStore(application, iniFile);
    makePrivate(application, iniFile, *settings);
    if (removed)
        settings->remove(key);
    else
        settings->setValue(key, value);
    settings->sync();
    if (settings->status() != QSettings::NoError)
        qCritical("settings store: %s not written to %s (status %d); kept for this run only", qUtf8Printable(key),
                  qUtf8Printable(settings->fileName()), int(settings->status()));
}

} // namespace

SettingsStore &SettingsStore::instance()
{
    static SettingsStore store;
    return store;
}

QHash<QString, QVariant> &SettingsStore::loadedLocked(const QString &application)
{
    auto found = m_stores.find(application);
    if (found != m_stores.end())
        return *found;
    // Read before any change of this store is queued, so no write of ours
    // is under way in the file while it is read.
    QHash<QString, QVariant> values;
    const std::unique_ptr<QSettings> settings = openStore(application, m_iniFiles.contains(application));
    const QStringList keys = settings->allKeys();
    for (const QString &key : keys)
        values.insert(key, settings->value(key));
    return *m_stores.insert(application, values);
}

QVariant SettingsStore::value(const QString &application, const QString &key, const QVariant &defaultValue)
{
    QMutexLocker locker(&m_mutex);
    const QHash<QString, QVariant> &values = loadedLocked(application);
    const auto found = values.constFind(key);
    return found == values.constEnd() ? defaultValue : *found;
}

void SettingsStore::setValue(const QString &application, const QString &key, const QVariant &value)
{
    change(application, key, value, false);
}

void SettingsStore::remove(const QString &application, const QString &key)
{
    change(application, key, QVariant(), true);
}

void SettingsStore::change(const QString &application, const QString &key, const QVariant &value, bool removed)
{
    // Memory and queue change under one lock: changes made on two threads
    // at once reach the disk in the order memory took them.
    QMutexLocker locker(&m_mutex);
    QHash<QString, QVariant> &values = loadedLocked(application);
    if (removed)
        values.remove(key);
    else
        values.insert(key, value);
    // Without an application there is no queue that would be waited for
    // at the end: written at once.
    const bool iniFile = m_iniFiles.contains(application);
    if (!m_writeBehind || !QCoreApplication::instance()) {
        writeNow(application, iniFile, key, value, removed);
        return;
    }
    // One thread: the changes reach the disk in the order they were made.
    BackgroundQueue::files()->run(
        [application, iniFile, key, value, removed] { writeNow(application, iniFile, key, value, removed); });
}

void SettingsStore::flush()
{
    if (QCoreApplication::instance())
        BackgroundQueue::files()->waitForDone();
}

void SettingsStore::useIniFile(const QString &path)
{
    QMutexLocker locker(&m_mutex);
    m_iniFiles.insert(path);
}

void SettingsStore::forget(const QString &application)
{
    flush();
    QMutexLocker locker(&m_mutex);
    m_stores.remove(application);
}

void SettingsStore::setWriteBehind(bool on)
{
    QMutexLocker locker(&m_mutex);
    m_writeBehind = on;
}
