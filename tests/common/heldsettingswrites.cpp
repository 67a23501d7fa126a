/*
 * Takes the settings file's QLockFile at construction without waiting. While it is held, a
 * fallback thread waits up to 20 s on m_released and then unlocks by itself. m_mutex guards m_held
 * between the two threads, and release() unlocks, wakes the fallback and joins it.
 */
#include "heldsettingswrites.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>

HeldSettingsWrites::HeldSettingsWrites(const QString &file)
    : m_lock(file + QStringLiteral(".lock"))
{
    QDir().mkpath(QFileInfo(file).path());
    // When another process already holds the lock, m_held stays false and no fallback thread
    // starts.
    m_held = m_lock.tryLock(0);
    if (m_held)
        m_fallback = std::thread([this] {
            std::unique_lock<std::mutex> locker(m_mutex);
            if (!m_released.wait_for(locker, std::chrono::seconds(20), [this] { return !m_held; }))
                releaseLocked();
        });
}

HeldSettingsWrites::~HeldSettingsWrites()
{
    release();
}

bool HeldSettingsWrites::isHeld() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_held;
}

void HeldSettingsWrites::release()
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        releaseLocked();
    }
    m_released.notify_all();
    if (m_fallback.joinable())
        m_fallback.join();
}

void HeldSettingsWrites::releaseLocked()
{
    if (m_held)
        m_lock.unlock();
    m_held = false;
}
