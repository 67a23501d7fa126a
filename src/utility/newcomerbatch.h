#ifndef NEWCOMERBATCH_H
#define NEWCOMERBATCH_H

#include <QObject>
#include <QStringList>

class QTimer;

// Gathers the uids the RTC channel reports joined and hands them on
// together: on the next turn, and after that at most once every kGatherMs,
// so what the classroom tells its newcomers (that this user is here, the
// class mode to those off the roster) costs a message or two a batch, not
// one a uid. The engine reports up to 256 records under made-up uids at
// once: two messages each on every transport queued hundreds ahead of the
// class's own orders (and of a channel subscription asked for after them).
class NewcomerBatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int kGatherMs = 500;

    explicit NewcomerBatch(QObject *parent = nullptr);

    // A uid that waits already is taken once.
    void add(const QString &uid);
    // Drops what waits (the class is left).
    void clear();

    QStringList waiting() const { return m_waiting; }

signals:
    // In the order they joined.
    void arrived(const QStringList &uids);

private:
    void handOn();

    QTimer *m_gather;
    bool m_turnQueued = false;
    QStringList m_waiting;
};

#endif // NEWCOMERBATCH_H
