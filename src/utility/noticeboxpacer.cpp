/*
 * Keeps notices in m_waiting until no box is open and the pause has run out. It then moves them
 * all to m_shown and asks for a single box. answered() clears m_shown and starts the pause, and
 * the pause's timeout calls openNext again.
 */
#include "noticeboxpacer.h"

#include "utility/durations.h"

#include <QTimer>

NoticeBoxPacer::NoticeBoxPacer(QObject *parent)
    : QObject(parent)
    , m_pause(new QTimer(this))
{
    m_pause->setSingleShot(true);
    connect(m_pause, &QTimer::timeout, this, &NoticeBoxPacer::openNext);
}

void NoticeBoxPacer::add(const QString &notice)
{
    qInfo("back-end notice: %s%s", qUtf8Printable(notice.left(kMaxLoggedChars)),
          notice.size() > kMaxLoggedChars ? "..." : "");
    // A repeat of what shows or waits adds nothing.
    if (m_shown.contains(notice) || m_waiting.contains(notice))
        return;
    // For example, if four different notices come while a box is open, the fourth pushes out the
    // first.
    if (m_waiting.size() >= kMaxWaiting) {
        qWarning("notice box busy: the oldest waiting notice is left to the log");
        m_waiting.removeFirst();
    }
    m_waiting.append(notice);
    openNext();
}

void NoticeBoxPacer::answered()
{
    if (!m_boxOpen)
        return;
    m_boxOpen = false;
    m_shown.clear();
    if (!m_waiting.isEmpty())
        qInfo("notice box answered: %d waiting notices open in %d ms", int(m_waiting.size()), Durations::ms(kPauseMs));
    m_pause->start(Durations::ms(kPauseMs));
}

void NoticeBoxPacer::openNext()
{
    if (m_boxOpen || m_pause->isActive() || m_waiting.isEmpty())
        return;
    m_boxOpen = true;
    m_shown = m_waiting;
    m_waiting.clear();
    emit openBox(m_shown.join(QLatin1Char('\n')));
}
