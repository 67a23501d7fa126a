/*
 * Collects calls from any thread under a mutex and runs them on the watched object's thread,
 * either through the filter before each of its events or from a high-priority wake-up it posts to
 * itself.
 */
#include "rtcurgentcalls.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutexLocker>

namespace {

QEvent::Type wakeUpType()
{
    // Registered once per process, so event() can tell its own wake-ups from other events.
    static const QEvent::Type registered = QEvent::Type(QEvent::registerEventType());
    return registered;
}

} // namespace

RtcUrgentCalls::RtcUrgentCalls(QObject *watched)
    : QObject(watched)
{
    watched->installEventFilter(this);
}

void RtcUrgentCalls::post(std::function<void()> call)
{
    {
        QMutexLocker lock(&m_mutex);
        m_waiting.append(std::move(call));
        m_any.storeRelease(1);
    }
    // For a thread that has nothing else for the watched object: high
    // priority goes before what is posted after its current pass began.
    QCoreApplication::postEvent(this, new QEvent(wakeUpType()), Qt::HighEventPriority);
}

bool RtcUrgentCalls::event(QEvent *event)
{
    if (event->type() != wakeUpType())
        return QObject::event(event);
    runWaiting();
    return true;
}

bool RtcUrgentCalls::eventFilter(QObject *watched, QEvent *event)
{
    runWaiting();
    return QObject::eventFilter(watched, event);
}

void RtcUrgentCalls::runWaiting()
{
    if (!m_any.loadAcquire())
        return;
    QList<std::function<void()>> calls;
    {
        QMutexLocker lock(&m_mutex);
        // Calls run outside the lock, so a call may post again; whatever it posts runs on a later
        // pass.
        calls.swap(m_waiting);
        m_any.storeRelease(0);
    }
    for (const auto &call : qAsConst(calls))
        call();
}
