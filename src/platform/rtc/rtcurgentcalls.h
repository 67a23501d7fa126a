#ifndef RTCURGENTCALLS_H
#define RTCURGENTCALLS_H

#include <QObject>

#include <functional>

// Runs calls on this object's thread ahead of the work already queued
// there: news that others must have at once (a camera that stopped giving
// pictures) does not wait behind a busy thread's backlog. Calls keep their
// order among themselves; those still waiting when the object goes are
// dropped. post() may be called from any thread.
class RtcUrgentCalls : public QObject
{
public:
    explicit RtcUrgentCalls(QObject *parent = nullptr) : QObject(parent) {}

    void post(std::function<void()> call);

protected:
    bool event(QEvent *event) override;
};

#endif // RTCURGENTCALLS_H
