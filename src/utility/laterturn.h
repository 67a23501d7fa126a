#ifndef LATERTURN_H
#define LATERTURN_H

#include <QObject>

#include <functional>
#include <memory>

// Runs a piece of work on a later turn of the event loop, after the timers
// that come due before the current turn ends and the input waiting then. A
// call queued as a posted event would not do: the event loop runs posted
// events ahead of the timers, so a chain of them holds every timer
// (animations, the freeze watchdog's ping) until its end.
class LaterTurn
{
public:
    // call runs once, on context's thread, unless context is gone first.
    static void run(QObject *context, std::function<void()> call);
    // run(context, call) once sender's signal next comes, unless context is
    // gone by then.
    template<typename Sender, typename Signal>
    static void afterSignal(Sender *sender, Signal signal, QObject *context, std::function<void()> call)
    {
        // Deleted later only: until then a second emission in the same
        // turn, or one queued before the first arrived, still reaches it.
        auto *once = new QObject(context);
        auto fired = std::make_shared<bool>(false);
        QObject::connect(sender, signal, once, [once, context, call, fired] {
            if (*fired)
                return;
            *fired = true;
            once->deleteLater();
            run(context, call);
        });
    }
};

#endif // LATERTURN_H
