#ifndef TURNMAILBOX_H
#define TURNMAILBOX_H

#include <QMutex>
#include <QObject>

#include <deque>
#include <functional>

// Calls handed over from any thread, run on the mailbox's thread from its
// event loop in turns of at most a few calls and about a few milliseconds
// each, so that a flood never holds that thread. Every turn runs at least
// one call, whatever a busy machine made of the clock. Two lanes: what
// waits in the urgent one (the teacher's orders, the transport's own
// answers) runs before anything of the bulk one (chat and presence), each
// lane in the order it was posted.
class TurnMailbox : public QObject
{
    Q_OBJECT

public:
    enum Lane {
        Urgent,
        Bulk,
    };

    TurnMailbox(int callsPerTurn, int budgetMs, QObject *parent = nullptr);
    ~TurnMailbox() override;

    // Any thread.
    void post(std::function<void()> call, Lane lane = Urgent);
    // Calls waiting in both lanes; any thread.
    int pending() const;

private:
    void drain();

    const int m_callsPerTurn;
    const int m_budgetMs;
    mutable QMutex m_mutex;
    std::deque<std::function<void()>> m_urgent;
    std::deque<std::function<void()>> m_bulk;
    // A drain is queued on the event loop.
    bool m_drainQueued = false;
};

#endif // TURNMAILBOX_H
