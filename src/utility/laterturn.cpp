#include "laterturn.h"

#include <QPointer>
#include <QTimer>

void LaterTurn::run(QObject *context, std::function<void()> call)
{
    // The timer starts once this turn is over: started now, it would be due
    // before the timers that come due while the turn goes on, and run
    // ahead of them. A timer of no interval then waits in the timers'
    // queue behind those due.
    const QPointer<QObject> alive(context);
    QMetaObject::invokeMethod(
        context,
        [alive, call = std::move(call)]() mutable {
            if (!alive)
                return;
            auto *timer = new QTimer(alive.data());
            timer->setSingleShot(true);
            timer->setInterval(0);
            QObject::connect(timer, &QTimer::timeout, timer, [timer, call = std::move(call)] {
                timer->deleteLater();
                call();
            });
            timer->start();
        },
        Qt::QueuedConnection);
}
