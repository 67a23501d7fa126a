#ifndef HELDSETTINGSWRITES_H
#define HELDSETTINGSWRITES_H

#include <QLockFile>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

// Holds the lock QSettings takes to write a settings file: a write cannot
// end while it is held, so whoever writes is held up, as by a disk that
// takes its time. A caller that writes on its own thread would wait for it
// without end: the lock is let go by itself after a long while, so that
// such a caller fails (isHeld() is false by then) rather than hangs.
//
// Ask QSettings for the file's name before the lock is held: a QSettings
// made while a sync of the same file is under way waits for that sync.
class HeldSettingsWrites
{
public:
    explicit HeldSettingsWrites(const QString &file);
    ~HeldSettingsWrites();

    bool isHeld() const;
    void release();

private:
    void releaseLocked();

    QLockFile m_lock;
    bool m_held = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::thread m_fallback;
};

#endif // HELDSETTINGSWRITES_H
