#ifndef SETTINGSSTORE_H
#define SETTINGSSTORE_H

#include <QHash>
#include <QMutex>
#include <QString>
#include <QSet>
#include <QVariant>

// The settings store's values, kept in memory for the process: each store
// (an application name under the organisation "velmo", or an INI file of
// the program's own named through useIniFile(), such as the saved device
// choices) is read from disk once, then served from memory, and every
// change is written behind on the files queue's thread
// (BackgroundQueue::files()), in the order it was made. A caller never waits for the sync to disk (a save file and an
// fdatasync each, which took a second on a loaded machine); the queue ends
// with the application and waits for what it holds, so what was set is on
// disk when the process ends, and before a restart starts the next copy.
//
// Only this process writes its store while it runs (the single-instance
// lock sees to that), so memory does not go stale.
class SettingsStore
{
public:
    static SettingsStore &instance();

    QVariant value(const QString &application, const QString &key, const QVariant &defaultValue = QVariant());
    void setValue(const QString &application, const QString &key, const QVariant &value);
    void remove(const QString &application, const QString &key);

    // The store of that name is the INI file at path (an absolute path of
    // the program's own, such as the saved device choices) instead of an
    // application's settings under the organisation. Named before its first
    // use; the client's own store names look like paths too, so a name is
    // never taken for a file by its form.
    void useIniFile(const QString &path);

    // Waits until every change made so far is on disk (or has failed, which
    // is logged).
    void flush();
    // For tests that change a store's file themselves: once what was
    // queued is on disk, the store is read from its file anew at its next
    // use.
    void forget(const QString &application);

    // Off: each change is written and synced on the caller's thread before
    // it returns (the benchmark's peer, to show what that costs).
    void setWriteBehind(bool on);

private:
    SettingsStore() = default;

    // The store's values, read from disk on first use. Called with m_mutex held.
    QHash<QString, QVariant> &loadedLocked(const QString &application);
    void change(const QString &application, const QString &key, const QVariant &value, bool removed);

    QMutex m_mutex;
    QHash<QString, QHash<QString, QVariant>> m_stores;
    QSet<QString> m_iniFiles;
    bool m_writeBehind = true;
};

#endif // SETTINGSSTORE_H
