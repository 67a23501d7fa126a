#include "turnmailbox.h"

#include <QElapsedTimer>
#include <QMutexLocker>

TurnMailbox::TurnMailbox(int callsPerTurn, int budgetMs, QObject *parent)
    : QObject(parent)
    , m_callsPerTurn(qMax(1, callsPerTurn))
    , m_budgetMs(budgetMs)
{
}

TurnMailbox::~TurnMailbox() = default;

void TurnMailbox::post(std::function<void()> call, Lane lane)
{
    bool wake = false;
    {
        QMutexLocker lock(&m_mutex);
        (lane == Urgent ? m_urgent : m_bulk).push_back(std::move(call));
        wake = !m_drainQueued;
        m_drainQueued = true;
    }
    if (wake)
        QMetaObject::invokeMethod(this, &TurnMailbox::drain, Qt::QueuedConnection);
}

int TurnMailbox::pending() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_urgent.size() + m_bulk.size());
}

void TurnMailbox::drain()
{
    {
        // What comes from now on wakes a drain of its own: a call run here
        // may start a nested event loop.
        QMutexLocker lock(&m_mutex);
        m_drainQueued = false;
    }
    QElapsedTimer spent;
    spent.start();
    for (int taken = 0;; ++taken) {
        std::function<void()> call;
        {
            QMutexLocker lock(&m_mutex);
            if (m_urgent.empty() && m_bulk.empty())
                return;
            // The budget is judged after a call, never before the first:
            // a thread that waited for a core still gets something done.
            if (taken > 0 && (taken >= m_callsPerTurn || spent.elapsed() >= m_budgetMs)) {
                // The rest in a later turn, after whatever else waits for
                // the thread (a drain posted now runs in the next one).
                if (!m_drainQueued) {
                    m_drainQueued = true;
                    lock.unlock();
                    QMetaObject::invokeMethod(this, &TurnMailbox::drain, Qt::QueuedConnection);
                }
                return;
            }
            std::deque<std::function<void()>> &lane = m_urgent.empty() ? m_bulk : m_urgent;
            call = std::move(lane.front());
            lane.pop_front();
        }
        call();
    }
}
