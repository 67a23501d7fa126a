#include "ownedthreads.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace {

bool anyRunning(QObject *owner)
{
    for (QThread *thread : owner->findChildren<QThread *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (thread->isRunning())
            return true;
    }
    return false;
}

} // namespace

bool OwnedThreads::waitUntilIdle(QObject *owner, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        for (QThread *thread : owner->findChildren<QThread *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!thread->wait(deadline))
                return false;
        }
        // A thread counts as not running only after its finished signal
        // went out, so the calls it queued are posted by now.
        QCoreApplication::sendPostedEvents();
        if (!anyRunning(owner))
            return true;
    }
}
