#include "rtcurgentcalls.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

class UrgentCallEvent : public QEvent
{
public:
    explicit UrgentCallEvent(std::function<void()> call) : QEvent(type()), m_call(std::move(call)) {}

    static QEvent::Type type()
    {
        static const QEvent::Type registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }

    void run() const { m_call(); }

private:
    std::function<void()> m_call;
};

} // namespace

void RtcUrgentCalls::post(std::function<void()> call)
{
    QCoreApplication::postEvent(this, new UrgentCallEvent(std::move(call)), Qt::HighEventPriority);
}

bool RtcUrgentCalls::event(QEvent *event)
{
    if (event->type() != UrgentCallEvent::type())
        return QObject::event(event);
    static_cast<UrgentCallEvent *>(event)->run();
    return true;
}
