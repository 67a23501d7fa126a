/*
 * Collects uids in m_waiting and emits them as one arrived batch, either on the next turn queued
 * by add or when the gather timer runs out.
 */
#include "newcomerbatch.h"

#include "utility/durations.h"
#include "utility/laterturn.h"

#include <QTimer>

NewcomerBatch::NewcomerBatch(QObject *parent)
    : QObject(parent)
    , m_gather(new QTimer(this))
{
    m_gather->setSingleShot(true);
    connect(m_gather, &QTimer::timeout, this, &NewcomerBatch::handOn);
}

void NewcomerBatch::add(const QString &uid)
{
    if (!m_waiting.contains(uid))
        m_waiting.append(uid);
    // A batch went out lately: this one waits for the gathering to end.
    if (m_gather->isActive() || m_turnQueued)
        return;
    // A second add in the same turn finds this flag set and queues nothing more.
    m_turnQueued = true;
    LaterTurn::run(this, [this] {
        m_turnQueued = false;
        handOn();
    });
}

void NewcomerBatch::clear()
{
    m_waiting.clear();
    m_gather->stop();
}

void NewcomerBatch::handOn()
{
    if (m_waiting.isEmpty())
        return;
    const QStringList uids = m_waiting;
    m_waiting.clear();
    // The timer starts before the emit, so any add made by a receiver of arrived waits for the
    // gathering to end.
    m_gather->start(Durations::ms(kGatherMs));
    emit arrived(uids);
}
