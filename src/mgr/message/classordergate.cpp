/*
 * Filters the classroom orders coming from SendAndReceiveMsg and re-emits only the admitted ones
 * as its own signals of the same names. A teacher order passes only while a class is set by
 * setClass, its sender is that class's teacher, and its class id matches. A back-end order passes
 * only from a sender not on the roster. If it is addressed to this user, it must also get past
 * per-type rate limiters, one per sender and one over all senders, timed by m_clock's elapsed
 * milliseconds. A restart order also needs RestartAllowance. connectLayer, run from the
 * constructor, wires every order, and each dropped order is logged with its reason.
 */
#include "classordergate.h"

#include "mgr/globalcurrentuser.h"
#include "mgr/message/immsgtype.h"
#include "mgr/message/restartallowance.h"
#include "mgr/message/sendandreceivemsg.h"
#include "mgr/singleton.h"
#include "utility/actionlog.h"

#include <QDateTime>
#include <QDebug>

namespace {

QString ownUid()
{
    // This uid is compared with an order's addressee to decide whether the rate limits and the
    // restart allowance apply.
    return Singleton<GlobalCurrentUser>::instance()->getUid();
}

// The type of a re-entry order (602) that restarts the program.
const int kRestartType = 3;

// Senders and class ids come from others: only so much of them is logged.
QString logged(const QString &text)
{
    // At most the first 64 characters are logged; shorter text is logged whole.
    return text.left(64);
}

} // namespace

ClassOrderGate::ClassOrderGate(QObject *parent)
    : QObject(parent)
{
    // Started once, so every limiter reads the same monotonic milliseconds counted from
    // construction.
    m_clock.start();
    connectLayer();
}

ClassOrderGate::~ClassOrderGate() = default;

ClassOrderGate *ClassOrderGate::instance()
{
    return Singleton<ClassOrderGate>::instance();
}

ClassOrderGate::Limit ClassOrderGate::limitOf(int type)
{
    // Each pair is {burst, intervalMs}, handed to the OrderRateLimiter instances that limitersOf
    // builds for the type.
    switch (type) {
    case IM_SendSysMsg:
        return { 3, 1000 };
    case IM_RefreshApp:
        // A re-entry or a restart takes the student out of class for a while.
        return { 1, 60000 };
    case IM_RequestDeivceInfo:
        return { 1, 1000 };
    case IM_SwitchDevice:
        // Speaker, microphone and camera may be switched in one go.
        return { 3, 1000 };
    case IM_SetVideoProfile:
        return { 2, 1000 };
    // Any type not listed, including types never seen before, gets {1, 1000}.
    default:
        return { 1, 1000 };
    }
}

void ClassOrderGate::setClass(const QString &classId, const QString &teacherUid, const QStringList &rosterUids)
{
    m_classId = classId;
    m_teacherUid = teacherUid;
    // The teacher is added to the roster, so the teacher also cannot pass as the back end.
    m_roster = QSet<QString>(rosterUids.cbegin(), rosterUids.cend());
    // An empty teacher uid is left out, and an empty m_teacherUid makes admitTeacherOrder drop
    // every teacher order as "no class".
    if (!teacherUid.isEmpty())
        m_roster.insert(teacherUid);
    qInfo("class order gate: class %s, teacher %s, %d on the roster", qUtf8Printable(logged(classId)),
          qUtf8Printable(logged(teacherUid)), int(m_roster.size()));
}

void ClassOrderGate::clearClass()
{
    // After this call every teacher order is dropped, and an empty roster no longer blocks any
    // back-end sender.
    m_classId.clear();
    m_teacherUid.clear();
    m_roster.clear();
}

void ClassOrderGate::drop(int type, const QString &sender, const char *reason)
{
    qWarning("class order dropped: type %d from %s: %s", type, qUtf8Printable(logged(sender)), reason);
    // The action log records the type, the clipped sender and the reason of each dropped order.
    ActionLog::instance()->ErrorInfo(QStringLiteral("im_order_dropped"),
                                     QStringLiteral("{type:%1,sender:%2,reason:%3}")
                                         .arg(type)
                                         .arg(logged(sender), QLatin1String(reason)));
}

bool ClassOrderGate::admitTeacherOrder(int type, const QString &sender, const QString &classId)
{
    // The checks run in this order, and only the first failing reason is logged.
    if (m_teacherUid.isEmpty()) {
        drop(type, sender, "no class");
        return false;
    }
    if (sender != m_teacherUid) {
        drop(type, sender, "not the teacher");
        return false;
    }
    if (classId != m_classId) {
        drop(type, sender, "another class");
        return false;
    }
    return true;
}

ClassOrderGate::Limiters &ClassOrderGate::limitersOf(int type)
{
    // operator[] makes an empty entry on the first order of a type. Its limiters are built once
    // from limitOf and reused after that.
    Limiters &limiters = m_limiters[type];
    if (!limiters.perSender) {
        const Limit limit = limitOf(type);
        limiters.perSender = std::make_shared<OrderRateLimiter>(limit.burst, limit.intervalMs, kMaxSenders);
        // The all-senders limiter allows factor times the burst in an interval divided by the
        // factor, never below 1 ms: with a factor of 4, {3, 1000} would become {12, 250}.
        limiters.allSenders = std::make_shared<OrderRateLimiter>(limit.burst * kAllSendersFactor,
                                                                 qMax(1, limit.intervalMs / kAllSendersFactor), 1);
    }
    return limiters;
}

bool ClassOrderGate::admitBackEndOrder(int type, const QString &sender, const QString &addressee)
{
    // The roster check applies to every order, whoever it is addressed to.
    if (m_roster.contains(sender)) {
        drop(type, sender, "a participant is not the back end");
        return false;
    }
    // Orders addressed to another uid pass without going through either limiter.
    if (addressee != ownUid())
        return true;
    Limiters &limiters = limitersOf(type);
    const qint64 now = m_clock.elapsed();
    // The per-sender limiter is asked first. When it refuses, the all-senders limiter is not asked
    // about this order.
    if (!limiters.perSender->admit(sender, now)) {
        drop(type, sender, "too often from this sender, or from too many senders");
        return false;
    }
    // The empty string is the one key shared by every sender.
    if (!limiters.allSenders->admit(QString(), now)) {
        drop(type, sender, "too often");
        return false;
    }
    return true;
}

template<typename T>
void ClassOrderGate::relayTeacherOrder(int type, void (SendAndReceiveMsg::*received)(ImMsgInfo, T),
                                       void (ClassOrderGate::*admitted)(ImMsgInfo, T))
{
    connect(SendAndReceiveMsg::instance(), received, this, [this, type, admitted](ImMsgInfo info, T data) {
        // The order's classid field is checked against the class set by setClass; the gate then
        // emits the same info and data unchanged.
        if (admitTeacherOrder(type, info.uid, data.classid))
            emit(this->*admitted)(info, data);
    });
}

template<typename T>
void ClassOrderGate::relayBackEndOrder(int type, void (SendAndReceiveMsg::*received)(ImMsgInfo, T),
                                       void (ClassOrderGate::*admitted)(ImMsgInfo, T))
{
    connect(SendAndReceiveMsg::instance(), received, this, [this, type, admitted](ImMsgInfo info, T data) {
        // The order's uid field is taken as its addressee.
        if (admitBackEndOrder(type, info.uid, data.uid))
            emit(this->*admitted)(info, data);
    });
}

void ClassOrderGate::connectLayer()
{
    using Layer = SendAndReceiveMsg;
    relayTeacherOrder(IM_ShareingDesktop, &Layer::signal_receiveSharingDesktopMsg, &ClassOrderGate::signal_receiveSharingDesktopMsg);
    relayTeacherOrder(IM_FunctionControl, &Layer::signal_receiveFunctionControl, &ClassOrderGate::signal_receiveFunctionControl);
    relayTeacherOrder(IM_Encourage, &Layer::signal_receiveEncourageMsg, &ClassOrderGate::signal_receiveEncourageMsg);
    relayTeacherOrder(IM_HighlightPerson, &Layer::signal_receiveHighlightPerson, &ClassOrderGate::signal_receiveHighlightPerson);
    relayTeacherOrder(IM_Prize, &Layer::signal_receiveAwardControl, &ClassOrderGate::signal_receiveAwardControl);
    relayTeacherOrder(IM_ClassMode, &Layer::signal_receiveClassModelControl, &ClassOrderGate::signal_receiveClassModelControl);
    connect(SendAndReceiveMsg::instance(), &Layer::signal_receiveVideoControl, this, [this](ImMsgInfo info, ProtocolVideoControl data) {
        // A student's readiness is no order: the teacher's player takes it
        // from the layer.
        if (data.type == 6)
            return;
        // Types 1 to 5 go on to the teacher checks, type 6 is ignored without a log entry, and
        // every other type is dropped.
        if (data.type < 1 || data.type > 5) {
            drop(IM_VideoControl, info.uid, "no video control type");
            return;
        }
        if (admitTeacherOrder(IM_VideoControl, info.uid, data.classid))
            emit signal_receiveVideoControl(info, data);
    });
    relayBackEndOrder(IM_SendSysMsg, &Layer::signal_receiveSendSysMsg, &ClassOrderGate::signal_receiveSendSysMsg);
    connect(SendAndReceiveMsg::instance(), &Layer::signal_receiveRefreshApp, this, [this](ImMsgInfo info, RefreshApp data) {
        if (!admitBackEndOrder(IM_RefreshApp, info.uid, data.uid))
            return;
        // A restart ends the process and the allowances above with it.
        if (data.type == kRestartType && data.uid == ownUid()
            && !RestartAllowance::admit(QDateTime::currentMSecsSinceEpoch())) {
            drop(IM_RefreshApp, info.uid, "a restart was ordered less than 10 minutes ago");
            return;
        }
        emit signal_receiveRefreshApp(info, data);
    });
    relayBackEndOrder(IM_RequestDeivceInfo, &Layer::signal_receiveRequestDeivceInfo, &ClassOrderGate::signal_receiveRequestDeivceInfo);
    relayBackEndOrder(IM_SwitchDevice, &Layer::signal_receiveSwitchDevice, &ClassOrderGate::signal_receiveSwitchDevice);
    relayBackEndOrder(IM_SetVideoProfile, &Layer::signal_receiveSetVideoProfileMsg, &ClassOrderGate::signal_receiveSetVideoProfileMsg);
}
