#ifndef RTCURGENTCALLS_H
#define RTCURGENTCALLS_H

#include <QAtomicInt>
#include <QList>
#include <QMutex>
#include <QObject>

#include <functional>

// Runs calls on the thread of a busy object ahead of the work already
// queued for it: news that others must have at once (a camera that stopped
// giving pictures) does not wait behind the thread's backlog. What waits
// runs before the object's next event, or at the latest as the thread
// next takes its posted events. Calls keep their order among themselves;
// those still waiting when the object goes are dropped. post() may be
// called from any thread.
class RtcUrgentCalls : public QObject
{
public:
    // A child of watched, whose events it watches.
    explicit RtcUrgentCalls(QObject *watched);

    void post(std::function<void()> call);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runWaiting();

    QAtomicInt m_any; // m_waiting is not empty: the watched object's
                      // events need not lock to see there is nothing
    QMutex m_mutex;
    QList<std::function<void()>> m_waiting;
};

#endif // RTCURGENTCALLS_H
