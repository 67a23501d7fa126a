// One classroom participant in a process of its own, for tests. It signs in
// as the given uid and joins the class on all three transports as the class
// page does: the signalling service (login, then the channel), MQTT (login,
// then the class topics) and the RTC channel with its data stream. The page
// logs in again after a failed login or a lost connection (its durations
// run at --time-scale, 1 by default).
//
//   lessonry-classroom-peer-<role> --uid <uid> --class <classId>
//                                  [--time-scale <factor>] [--log] [--chat]
//                                  [--sign-in]
//
// (--log: the message and action logs are kept in the data folder, as the
// client keeps them.) With --chat the page has its chat panel, driven by
// "chat <command>" lines (see chatdriver.h). With --sign-in the role's
// fixture account signs in on the lesson service first.
//
// Commands, one per line on standard input:
//   send <type> <peerUid or -> <payload JSON>   send a classroom message
//   server <payload JSON>                      a help-desk report to the server
//   capability <value>                         setVideoLocalPlayCapability
//   stamp                                      a chat line whose content is the
//                                              wall-clock time of the send in µs,
//                                              then "sent <that time>"
//   stamp order <uid>                          the teacher's microphone order (402,
//                                              off and on in turns) to uid, then
//                                              "sent order <wall-clock µs>"
//   cut sig                                    the signalling network drops and
//                                              cannot come back (session ends)
//   fail sig <count>                           the next count signalling sends fail
//   hold sig logins | release sig logins       signalling logins wait unanswered
//                                              until released
//   leave                                      leave the class as the page does
//   video <on|off>                             send the synthetic camera or not
//   flood <count> <length> [<tag>]             count chat texts of length characters
//                                              at once, the tag their nickname
//                                              ("flood" without), then "flooded <count>"
//   texts <tag>                                with --brief: "texts <tag> <handed>
//                                              <newest> <sig> <mqtt> <rtc>": the texts
//                                              of that nickname the message layer
//                                              handed on, the number in the newest
//                                              one's "flood <n> " (-1 without), and
//                                              the copies of texts (markers aside)
//                                              each transport brought so far
//   refused                                    "refused <sig> <mqtt> <rtc>": the copies of
//                                              this participant's messages each
//                                              transport refused or failed so far
//   hold <copies>                              the GUI thread stops, as one that fell
//                                              behind would, until an order (402) has
//                                              come over signalling after that many
//                                              copies of texts did ("holding", then
//                                              "backlog <copies>" from the signalling
//                                              thread once they are in; "held" or,
//                                              after 5 min, "hold timed out")
//   stall                                      the GUI thread's longest stall so far
//   memory                                     what the allocator holds
//   trim                                       hand the allocator's free pages back
//                                              (malloc_trim), then "memory"
//   quit
// Events, one per line on standard output:
//   recv <signal> <sender> <payload JSON>      a typed signal of the message layer
//   got stamp <sender> <µs>                    a stamp's typed signal, at its
//                                              wall-clock time (before its recv)
//   got order <sender> <µs>                    the same for a microphone order
//                                              (after its recv)
//   order behind <copies>                      after it, during a hold: the copies
//                                              of texts the message layer took
//                                              since the hold began
//   capability <sender>                        signal_receiveVideoLocalCapability
//   via <sig|rtc|mqtt> <sender> <type> <uuid>  a copy that arrived on a transport
//   via <sig|rtc|mqtt> stamp <µs>              with --brief, a stamp's copy instead
//   repeat <uuid>                              a copy dropped as already received
//   send failed <code>                         a signalling send reported failed
//   sig|mqtt login ok | sig|mqtt login failed <code>
//   sig lost <code> | sig reconnecting <n> | sig reconnected | mqtt lost <cause>
//   sig|mqtt|rtc inchannel                     that transport is in the class (again)
//   rtc lost | rtc back                        the RTC connection's state
//   sig|mqtt|rtc joined <uid> | ... left <uid> presence on that transport
//   inchannel                                  all three are in (again)
//   sent <type> <uuid>                         the envelope just sent
//   stall <ms> <p99 ms> <ticks> <cpu ms>       the longest time the GUI thread
//                                              handled nothing else, and the most
//                                              CPU it spent in one such gap
//   memory <rss> <in use> <free> <mapped>      kB: resident, the allocator's blocks
//                                              in use and free in its arenas, and
//                                              its blocks mapped on their own

#include "chatdriver.h"
#include "guithreadstall.h"
#include "peercommandline.h"
#include "peercommandloop.h"
#include "servicesignin.h"

#include "biz/im/agora/agoraimchannelmgr.h"
#include "biz/im/agora/agoraimsdk.h"
#include "biz/im/agora/agoraloginmgr.h"
#include "biz/im/agora/agoramsgmgr.h"
#include "biz/im/agora/videosdk.h"
#include "biz/im/mqtt/mqttimsdk.h"
#include "buildconstants.h"
#include "mgr/appcontext.h"
#include "mgr/globalcurrentuser.h"
#include "mgr/logmgr.h"
#include "mgr/message/sendandreceivemsg.h"
#include "mgr/singleton.h"
#include "mgr/studentcurrentuser.h"
#include "mgr/teachercurrentuser.h"
#include "platform/signalling/signaltesthooks.h"
#include "utility/durations.h"
#include "widget/classwidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTimer>

#include <QHash>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <cstdio>
#include <type_traits>
#include <vector>

#include <malloc.h>

namespace {

const auto emitLine = &PeerCommandLoop::writeLine;
// The stall timer's interval.
const int kStallTickMs = 10;

// What the allocator holds: live blocks growing is something kept; free
// blocks growing beside a flat live figure is fragmentation.
QString memoryLine()
{
    QFile status(QStringLiteral("/proc/self/status"));
    qint64 residentKb = 0;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                residentKb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    const struct mallinfo2 info = mallinfo2();
    return QStringLiteral("memory %1 %2 %3 %4")
        .arg(residentKb)
        .arg(qint64(info.uordblks / 1024))
        .arg(qint64(info.fordblks / 1024))
        .arg(qint64(info.hblkhd / 1024));
}

// The uuid of the last envelope this participant sent, read from the
// message layer's send log line.
QString &lastSentUuid()
{
    static QString uuid;
    return uuid;
}

qint64 wallMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Set by --brief: no line per transport copy, a line per hundred texts
// received and every other payload cut to its first 200 characters, so
// that the peer's own reports cost its GUI thread next to nothing beside
// what it measures. Stamps are markers: they are reported one by one and
// counted nowhere.
bool g_brief = false;

const QString kStampName = QStringLiteral("stamp");

// With --brief: what the peer counts of floods. The texts the message
// layer handed on and the newest one's number, by nickname (a flood's
// tag); the copies of texts each transport brought; the copies of own
// messages each transport refused or failed (the layer's transport names).
struct FloodCounts
{
    QHash<QString, int> handed;
    QHash<QString, int> newestHanded;
    QHash<QString, int> copies;
    QHash<QString, int> refused;
};

FloodCounts &floodCounts()
{
    static FloodCounts counts;
    return counts;
}

// The copies of texts the message layer took, repeats too, in its order.
qint64 g_textsTaken = 0;

// "hold": the GUI thread waits until the signalling thread has seen the
// backlog and an order behind it.
struct Hold
{
    std::mutex mutex;
    std::condition_variable orderIn;
    bool holding = false;
    int wanted = 0;
    int copies = 0;
    bool ordered = false;
    // g_textsTaken when the hold began; -1 outside one.
    qint64 takenBefore = -1;
};

Hold &hold()
{
    static Hold state;
    return state;
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Payloads that this system only receives have no writer of their own.
QJsonObject describe(const SendSysMsg &m)
{
    return { { "classid", m.classid }, { "uid", m.uid }, { "level", m.level }, { "content", m.content } };
}
QJsonObject describe(const RefreshApp &m)
{
    return { { "classid", m.classid }, { "type", m.type }, { "uid", m.uid }, { "alertMsg", m.alertMsg } };
}
QJsonObject describe(const RequestDeivceInfo &m)
{
    return { { "classid", m.classid }, { "uid", m.uid } };
}
QJsonObject describe(const SwitchDevice &m)
{
    return { { "uid", m.uid },           { "classid", m.classid },       { "deviceType", m.deviceType },
             { "deviceId", m.deviceId }, { "deviceName", m.deviceName }, { "alertMsg", m.alertMsg } };
}
QJsonObject describe(const SetVideoProfileMsg &m)
{
    return { { "classid", m.classid }, { "uid", m.uid }, { "video_profile", m.video_profile } };
}
template<typename T>
QJsonObject describe(const T &payload)
{
    return toJson(payload);
}

template<typename T>
void watch(void (SendAndReceiveMsg::*signal)(ImMsgInfo, T), const char *name)
{
    QObject::connect(SendAndReceiveMsg::instance(), signal, [name](ImMsgInfo info, T payload) {
        // Brief: one line per hundred texts ("recv texts <count>"), the
        // others cut short.
        if constexpr (std::is_same<T, TextMessage>::value) {
            if (g_brief) {
                if (payload.nickname == kStampName)
                    return;
                ++floodCounts().handed[payload.nickname];
                bool numbered = false;
                const int number = payload.content.left(32).section(QLatin1Char(' '), 1, 1).toInt(&numbered);
                floodCounts().newestHanded[payload.nickname] = numbered ? number : -1;
                ++g_textsTaken;
                static int texts = 0;
                if (++texts % 100 == 0)
                    emitLine(QStringLiteral("recv texts %1").arg(texts));
                return;
            }
        }
        const QString described = compact(describe(payload));
        emitLine(QStringLiteral("recv %1 %2 %3").arg(QString::fromLatin1(name), info.uid,
                                                    g_brief ? described.left(200) : described));
    });
}

template<typename T>
void sendTyped(int type, const QString &peer, const QJsonObject &json, const QString &uid)
{
    T payload{};
    readJson(QJsonValue(json), payload);
    SendAndReceiveMsg *layer = SendAndReceiveMsg::instance();
    if (peer == QLatin1String("-"))
        layer->sendMsg(payload, IMMsgType(type), uid);
    else
        layer->sendMsg(payload, IMMsgType(type), uid, peer);
}

// A copy of an envelope as one transport delivered it. Brief: a text's
// copy is counted, a stamp's reported.
void reportCopy(const char *transport, const ReceivedEnvelope &copy)
{
    if (g_brief) {
        if (copy.header().type != IM_Text)
            return;
        // Only a stamp's small payload is read.
        if (!copy.text().contains(QLatin1String("\"nickname\":\"stamp\""))) {
            ++floodCounts().copies[QString::fromLatin1(transport)];
            return;
        }
        TextMessage text;
        copy.payload(text);
        if (text.nickname == kStampName)
            emitLine(QStringLiteral("via %1 stamp %2").arg(QString::fromLatin1(transport), text.content));
        else
            ++floodCounts().copies[QString::fromLatin1(transport)];
        return;
    }
    const QJsonObject envelope = QJsonDocument::fromJson(copy.text().toUtf8()).object();
    emitLine(QStringLiteral("via %1 %2 %3 %4")
                 .arg(QString::fromLatin1(transport), envelope.value(QLatin1String("sender")).toString(),
                      QString::number(envelope.value(QLatin1String("type")).toInt()),
                      envelope.value(QLatin1String("uuid")).toString()));
}

class Peer : public QObject
{
public:
    Peer(const QString &classId, const QString &uid)
        : m_classId(classId)
        , m_uid(uid)
        , m_commands([] { MqttImSdk::instance()->destory(); })
    {
        addCommands();
        Singleton<AppContext>::instance()->setClassId(classId);
        MqttImSdk::instance()->init(uid);
        // Timed first, before any other handler of the signal runs.
        connect(SendAndReceiveMsg::instance(), &SendAndReceiveMsg::signal_receiveTextMsg, this, [](ImMsgInfo info, TextMessage text) {
            if (text.nickname == QLatin1String("stamp"))
                emitLine(QStringLiteral("got stamp %1 %2").arg(info.uid).arg(wallMicros()));
        });
        watchSignals();
        // After its recv line, which follows the capability line.
        connect(SendAndReceiveMsg::instance(), &SendAndReceiveMsg::signal_receiveFunctionControl, this,
                [](ImMsgInfo info, FunctionControl) {
                    emitLine(QStringLiteral("got order %1 %2").arg(info.uid).arg(wallMicros()));
                    if (hold().takenBefore >= 0) {
                        emitLine(QStringLiteral("order behind %1").arg(g_textsTaken - hold().takenBefore));
                        hold().takenBefore = -1;
                    }
                });
        // On the signalling thread, after the message layer has queued the
        // copy (it connected first).
        connect(AgoraIMSdk::instance(), &AgoraIMSdk::signal_onEnvelopeReceive, this, [](const ReceivedEnvelope &envelope) {
            Hold &state = hold();
            std::lock_guard<std::mutex> lock(state.mutex);
            if (!state.holding)
                return;
            if (envelope.header().type == IM_Text && ++state.copies == state.wanted) {
                emitLine(QStringLiteral("backlog %1").arg(state.copies));
            } else if (envelope.header().type == IM_FunctionControl && state.copies >= state.wanted) {
                state.ordered = true;
                state.orderIn.notify_all();
            }
        }, Qt::DirectConnection);
        watchSignalling();
        watchMqtt();
        watchRtc();

        // As the class page starts a class: the messaging logins, then the
        // RTC channel (audio only: no video widget here).
        m_page.loginIM(QStringLiteral("sig-key-") + classId);
        if (!VideoSDK::instance()->joinChannel(classId, nullptr, uid.toUInt(), QString()))
            emitLine(QStringLiteral("error rtc join refused"));
        // After the join, which connects the message layer: each copy is
        // handled there before it is reported here, as on the other two.
        connect(VideoSDK::instance(), &VideoSDK::signal_receiveDataStreamEnvelope, this,
                [](const ReceivedEnvelope &envelope) { reportCopy("rtc", envelope); });
    }

    void enableChat()
    {
        m_chat = std::make_unique<ChatDriver>(&m_page, m_uid, m_classId, emitLine);
        m_commands.addWithArguments(QStringLiteral("chat"), [this](const QString &line) { m_chat->run(line); });
    }

private:
    // A transport is in the class, or out of it; "inchannel" each time the
    // last of the three comes in.
    void setIn(const char *transport, bool in)
    {
        const QString name = QString::fromLatin1(transport);
        if (m_in.value(name) == in)
            return;
        m_in.insert(name, in);
        if (!in)
            return;
        emitLine(name + QStringLiteral(" inchannel"));
        if (m_in.value(QStringLiteral("sig")) && m_in.value(QStringLiteral("mqtt")) && m_in.value(QStringLiteral("rtc")))
            emitLine(QStringLiteral("inchannel"));
    }

    void watchSignalling()
    {
        AgoraLoginMgr *login = AgoraLoginMgr::instance();
        connect(login, &AgoraLoginMgr::signal_onLoginSuccess, this, [] { emitLine(QStringLiteral("sig login ok")); });
        connect(login, &AgoraLoginMgr::signal_onLoginFailed, this, [this](int code) {
            emitLine(QStringLiteral("sig login failed %1").arg(code));
            setIn("sig", false);
        });
        connect(login, &AgoraLoginMgr::signal_onDisconnected, this, [this](int code) {
            emitLine(QStringLiteral("sig lost %1").arg(code));
            setIn("sig", false);
        });
        AgoraIMSdk *sdk = AgoraIMSdk::instance();
        connect(sdk, &AgoraIMSdk::signal_onReconnecting, this, [this](uint32_t retry) {
            emitLine(QStringLiteral("sig reconnecting %1").arg(retry));
            setIn("sig", false);
        });
        connect(sdk, &AgoraIMSdk::signal_onReconnected, this, [this] {
            emitLine(QStringLiteral("sig reconnected"));
            // The library keeps the session's channels through a reconnect.
            if (AgoraIMChannelMgr::instance()->isInChannel())
                setIn("sig", true);
        });
        AgoraIMChannelMgr *channel = AgoraIMChannelMgr::instance();
        connect(channel, &AgoraIMChannelMgr::signal_onChannelJoined, this, [this] { setIn("sig", true); });
        connect(channel, &AgoraIMChannelMgr::signal_onChannelUserJoined, this, [](QString who) { emitLine("sig joined " + who); });
        connect(channel, &AgoraIMChannelMgr::signal_onChannelUserLeaved, this, [](QString who) { emitLine("sig left " + who); });
        AgoraMsgMgr *messages = AgoraMsgMgr::instance();
        // The copies as read, after the message layer (connected first) has
        // taken them.
        connect(messages, &AgoraMsgMgr::signal_onEnvelopeReceive, this,
                [](const ReceivedEnvelope &envelope) { reportCopy("sig", envelope); });
        connect(SendAndReceiveMsg::instance(), &SendAndReceiveMsg::signal_onMessageSendError, this,
                [](QString, int code) { emitLine(QStringLiteral("send failed %1").arg(code)); });
    }

    void watchMqtt()
    {
        MqttImSdk *mqtt = MqttImSdk::instance();
        connect(mqtt, &MqttImSdk::signal_loginSuccess, this, [this] {
            emitLine(QStringLiteral("mqtt login ok"));
            m_mqttTopics = 0;
        });
        connect(mqtt, &MqttImSdk::signal_loginFailure, this, [this](int code, QString) {
            emitLine(QStringLiteral("mqtt login failed %1").arg(code));
            setIn("mqtt", false);
        });
        connect(mqtt, &MqttImSdk::signal_connectionLost, this, [this](QString cause) {
            emitLine(QStringLiteral("mqtt lost %1").arg(cause));
            setIn("mqtt", false);
        });
        connect(mqtt, &MqttImSdk::signal_joinChannelSuccess, this, [this] {
            // Both class topics: the own peer topic and the channel.
            if (++m_mqttTopics == 2)
                setIn("mqtt", true);
        });
        connect(mqtt, &MqttImSdk::signal_channelUserJoined, this, [](QString who) { emitLine("mqtt joined " + who); });
        connect(mqtt, &MqttImSdk::signal_channelUserLeaved, this, [](QString who) { emitLine("mqtt left " + who); });
        connect(mqtt, &MqttImSdk::signal_envelopeArrived, this,
                [](const ReceivedEnvelope &envelope) { reportCopy("mqtt", envelope); });
    }

    void watchRtc()
    {
        // The engine signals on its own threads; these reach the GUI thread
        // queued, as the message layer's own connection does.
        VideoSDK *video = VideoSDK::instance();
        connect(video, &VideoSDK::signal_joinVideoChannelSuccess, this, [this] { setIn("rtc", true); });
        connect(video, &VideoSDK::signal_networkStatusChanged, this, [this](bool connected) {
            if (!connected) {
                emitLine(QStringLiteral("rtc lost"));
                setIn("rtc", false);
            } else if (m_in.contains(QStringLiteral("rtc")) && !m_in.value(QStringLiteral("rtc"))) {
                emitLine(QStringLiteral("rtc back"));
                setIn("rtc", true);
            }
        });
        connect(video, &VideoSDK::signal_UserJoined, this, [](QString who) { emitLine("rtc joined " + who); });
        connect(video, &VideoSDK::signal_UserOffline, this, [](QString who) { emitLine("rtc left " + who); });
    }

    void watchSignals()
    {
        watch(&SendAndReceiveMsg::signal_receiveTextMsg, "signal_receiveTextMsg");
        watch(&SendAndReceiveMsg::signal_receiveImageMsg, "signal_receiveImageMsg");
        watch(&SendAndReceiveMsg::signal_receiveDrawMsg, "signal_receiveDrawMsg");
        watch(&SendAndReceiveMsg::signal_receiveWBTextMsg, "signal_receiveWBTextMsg");
        watch(&SendAndReceiveMsg::signal_receiveErasureMsg, "signal_receiveErasureMsg");
        watch(&SendAndReceiveMsg::signal_receiveTurnToPageMsg, "signal_receiveTurnToPageMsg");
        watch(&SendAndReceiveMsg::signal_receiveSharingDesktopMsg, "signal_receiveSharingDesktopMsg");
        watch(&SendAndReceiveMsg::signal_receiveFunctionControl, "signal_receiveFunctionControl");
        watch(&SendAndReceiveMsg::signal_receiveEncourageMsg, "signal_receiveEncourageMsg");
        watch(&SendAndReceiveMsg::signal_receiveHighlightPerson, "signal_receiveHighlightPerson");
        watch(&SendAndReceiveMsg::signal_receiveVideoControl, "signal_receiveVideoControl");
        watch(&SendAndReceiveMsg::signal_receiveEnterClass, "signal_receiveEnterClass");
        watch(&SendAndReceiveMsg::signal_receiveExitClass, "signal_receiveExitClass");
        watch(&SendAndReceiveMsg::signal_receiveAwardControl, "signal_receiveAwardControl");
        watch(&SendAndReceiveMsg::signal_receiveClassModelControl, "signal_receiveClassModelControl");
        watch(&SendAndReceiveMsg::signal_receiveSendSysMsg, "signal_receiveSendSysMsg");
        watch(&SendAndReceiveMsg::signal_receiveRefreshApp, "signal_receiveRefreshApp");
        watch(&SendAndReceiveMsg::signal_receiveRequestDeivceInfo, "signal_receiveRequestDeivceInfo");
        watch(&SendAndReceiveMsg::signal_receiveResponseDeviceInfo, "signal_receiveResponseDeviceInfo");
        watch(&SendAndReceiveMsg::signal_receiveSwitchDevice, "signal_receiveSwitchDevice");
        watch(&SendAndReceiveMsg::signal_receiveSetVideoProfileMsg, "signal_receiveSetVideoProfileMsg");
        watch(&SendAndReceiveMsg::signal_receiveHelpdeskTeacherMsg, "signal_receiveHelpdeskTeacherMsg");
        connect(SendAndReceiveMsg::instance(), &SendAndReceiveMsg::signal_receiveVideoLocalCapability, this,
                [](ImMsgInfo info) { emitLine("capability " + info.uid); });
    }

    void addCommands()
    {
        const QChar space = QLatin1Char(' ');
        m_commands.addWithArguments(QStringLiteral("send"), [this, space](const QString &arguments) {
            const int type = arguments.section(space, 0, 0).toInt();
            const QString peer = arguments.section(space, 1, 1);
            const QJsonObject json = QJsonDocument::fromJson(arguments.section(space, 2).toUtf8()).object();
            send(type, peer, json);
            emitLine(QStringLiteral("sent %1 %2").arg(type).arg(lastSentUuid()));
        });
        m_commands.addWithArguments(QStringLiteral("server"), [this](const QString &json) {
            HelpdeskTeacherEntiry report;
            readJson(QJsonDocument::fromJson(json.toUtf8()).object(), report);
            SendAndReceiveMsg::instance()->sendToMqttServer(report, IM_Helpdesk, m_uid);
            emitLine(QStringLiteral("sent %1 %2").arg(int(IM_Helpdesk)).arg(lastSentUuid()));
        });
        m_commands.add(QStringLiteral("stamp"), [this] {
            TextMessage text;
            text.nickname = kStampName;
            text.content = QString::number(wallMicros());
            SendAndReceiveMsg::instance()->sendMsg(text, IM_Text, m_uid);
            emitLine(QStringLiteral("sent ") + text.content);
        });
        m_commands.addWithArguments(QStringLiteral("stamp order"), [this, space](const QString &arguments) {
            static int enabled = 0;
            FunctionControl order;
            order.classid = m_classId;
            order.type = 8;
            order.uid = arguments.section(space, 0, 0);
            order.enabled = enabled;
            enabled = 1 - enabled;
            const qint64 at = wallMicros();
            SendAndReceiveMsg::instance()->sendMsg(order, IM_FunctionControl, m_uid, order.uid);
            emitLine(QStringLiteral("sent order %1").arg(at));
        });
        m_commands.addWithArguments(QStringLiteral("capability"), [space](const QString &value) {
            SendAndReceiveMsg::instance()->setVideoLocalPlayCapability(value.section(space, 0, 0).toInt());
        });
        for (const bool hold : { true, false }) {
            m_commands.add(hold ? QStringLiteral("hold sig logins") : QStringLiteral("release sig logins"), [hold] {
                agora_sdk_win::SignalTestHooks::holdLogins(AgoraIMSdk::instance()->getAgoraAPI(), hold);
            });
        }
        m_commands.add(QStringLiteral("cut sig"), [] {
            agora_sdk_win::SignalTestHooks::loseConnection(AgoraIMSdk::instance()->getAgoraAPI(), false);
        });
        m_commands.addWithArguments(QStringLiteral("fail sig"), [space](const QString &count) {
            agora_sdk_win::SignalTestHooks::failNextSends(AgoraIMSdk::instance()->getAgoraAPI(), 1, count.section(space, 0, 0).toInt());
        });
        m_commands.add(QStringLiteral("leave"), [this] { m_page.destoryMode(); });
        m_commands.addWithArguments(QStringLiteral("video"), [space](const QString &state) {
            VideoSDK::instance()->muteLocalVideo(state.section(space, 0, 0) != QLatin1String("on"));
        });
        // "stall <longest ms> <p99 ms> <ticks> <most CPU ms in one turn>
        // <of it in the kernel, ms> <page faults in it>" since the start or
        // the last reset: how late the timer came, and the most work the
        // GUI thread did between two of its turns (a late turn on a loaded
        // machine may be a wait for a core).
        m_stalls.start();
        m_commands.add(QStringLiteral("stall"), [this] {
            const auto late = [](double gapMs) { return qMax<qint64>(0, qRound64(gapMs) - kStallTickMs); };
            emitLine(QStringLiteral("stall %1 %2 %3 %4 %5 %6")
                         .arg(late(m_stalls.longestGapMs()))
                         .arg(late(m_stalls.p99GapMs()))
                         .arg(m_stalls.ticks())
                         .arg(qRound64(m_stalls.longestCpuMs()))
                         .arg(qRound64(m_stalls.longestTurnKernelMs()))
                         .arg(m_stalls.longestTurnPageFaults()));
        });
        m_commands.add(QStringLiteral("stall reset"), [this] {
            m_stalls.start();
            emitLine(QStringLiteral("stall reset"));
        });
        // "flood <count> <length> [<tag>]": count chat texts of length
        // characters sent at once, each also its own marker ("flood <n> ...").
        m_commands.addWithArguments(QStringLiteral("flood"), [this, space](const QString &arguments) {
            const int count = arguments.section(space, 0, 0).toInt();
            const int length = qMax(1, arguments.section(space, 1, 1).toInt());
            const QString tag = arguments.section(space, 2, 2);
            TextMessage text;
            text.nickname = tag.isEmpty() ? QStringLiteral("flood") : tag;
            text.classid = m_classId;
            for (int i = 0; i < count; ++i) {
                const QString head = QStringLiteral("flood %1 ").arg(i);
                text.content = head + QString(qMax(0, length - head.size()), QLatin1Char('x'));
                SendAndReceiveMsg::instance()->sendMsg(text, IM_Text, m_uid);
            }
            emitLine(QStringLiteral("flooded %1").arg(count));
        });
        connect(SendAndReceiveMsg::instance(), &SendAndReceiveMsg::signal_onTransportSendError, this,
                [](QString transport, QString, int) { ++floodCounts().refused[transport]; });
        m_commands.add(QStringLiteral("refused"), [] {
            const QHash<QString, int> &refused = floodCounts().refused;
            emitLine(QStringLiteral("refused %1 %2 %3")
                         .arg(refused.value(QStringLiteral("signalling")))
                         .arg(refused.value(QStringLiteral("mqtt")))
                         .arg(refused.value(QStringLiteral("datastream"))));
        });
        m_commands.addWithArguments(QStringLiteral("hold"), [space](const QString &arguments) {
            Hold &state = hold();
            std::unique_lock<std::mutex> lock(state.mutex);
            state.holding = true;
            state.wanted = qMax(1, arguments.section(space, 0, 0).toInt());
            state.copies = 0;
            state.ordered = false;
            state.takenBefore = g_textsTaken;
            emitLine(QStringLiteral("holding"));
            const bool ordered = state.orderIn.wait_for(lock, std::chrono::minutes(5), [&state] { return state.ordered; });
            state.holding = false;
            lock.unlock();
            emitLine(ordered ? QStringLiteral("held") : QStringLiteral("hold timed out"));
        });
        m_commands.addWithArguments(QStringLiteral("texts"), [space](const QString &arguments) {
            const QString tag = arguments.section(space, 0, 0);
            const QHash<QString, int> &copies = floodCounts().copies;
            emitLine(QStringLiteral("texts %1 %2 %3 %4 %5 %6")
                         .arg(tag)
                         .arg(floodCounts().handed.value(tag))
                         .arg(floodCounts().newestHanded.value(tag, -1))
                         .arg(copies.value(QStringLiteral("sig")))
                         .arg(copies.value(QStringLiteral("mqtt")))
                         .arg(copies.value(QStringLiteral("rtc"))));
        });
        m_commands.add(QStringLiteral("memory"), [] { emitLine(memoryLine()); });
        m_commands.add(QStringLiteral("trim"), [] {
            malloc_trim(0);
            emitLine(memoryLine());
        });
    }

    void send(int type, const QString &peer, const QJsonObject &json)
    {
        switch (type) {
        case IM_Text: sendTyped<TextMessage>(type, peer, json, m_uid); break;
        case IM_Picture: sendTyped<ImageMessage>(type, peer, json, m_uid); break;
        case IM_EnterClass:
        case IM_ExitClass: sendTyped<ProtocolEnterOrLeaveClass>(type, peer, json, m_uid); break;
        case IM_WBDraw: sendTyped<DrawUnitData>(type, peer, json, m_uid); break;
        case IM_WBPage: sendTyped<TurnToPageData>(type, peer, json, m_uid); break;
        case IM_WBErasure: sendTyped<ErasureData>(type, peer, json, m_uid); break;
        case IM_WBText: sendTyped<WBTextData>(type, peer, json, m_uid); break;
        case IM_ShareingDesktop: sendTyped<SharingDesktop>(type, peer, json, m_uid); break;
        case IM_FunctionControl: sendTyped<FunctionControl>(type, peer, json, m_uid); break;
        case IM_Encourage: sendTyped<EncourageMessage>(type, peer, json, m_uid); break;
        case IM_HighlightPerson: sendTyped<HighlightPerson>(type, peer, json, m_uid); break;
        case IM_Prize: sendTyped<PrizeModelAwardControl>(type, peer, json, m_uid); break;
        case IM_ClassMode: sendTyped<ClassModelControl>(type, peer, json, m_uid); break;
        case IM_VideoControl: sendTyped<ProtocolVideoControl>(type, peer, json, m_uid); break;
        case IM_ResponseDeviceInfo: sendTyped<ResponseDeviceInfo>(type, peer, json, m_uid); break;
        default: emitLine(QStringLiteral("error no payload for type %1").arg(type)); break;
        }
    }

    QString m_classId;
    QString m_uid;
    // A 10 ms timer's lateness on the GUI thread, and the thread's work
    // within one late turn.
    GuiThreadStall m_stalls{ kStallTickMs };
    ClassWidget m_page;
    QHash<QString, bool> m_in;
    int m_mqttTopics = 0;
    // The test ended when its input closes: leave as a closing client would.
    PeerCommandLoop m_commands;
    std::unique_ptr<ChatDriver> m_chat;
};

// The envelope text at the end of the message layer's send log line.
void rememberSent(const QString &line)
{
    static const QString markers[] = { QStringLiteral(", msg:"), QStringLiteral("content:") };
    for (const QString &marker : markers) {
        const int at = line.indexOf(QLatin1Char('{'), line.indexOf(marker));
        if (line.indexOf(marker) >= 0 && at >= 0) {
            const QJsonObject envelope = QJsonDocument::fromJson(line.mid(at).trimmed().toUtf8()).object();
            lastSentUuid() = envelope.value(QLatin1String("uuid")).toString();
            return;
        }
    }
}

// Only problems reach standard error; standard output carries the events,
// among them the message layer's word that a copy was a repeat.
void quietLog(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    static const QString repeat = QStringLiteral("already received msg. uuid:");
    if (type == QtInfoMsg && (message.startsWith(QLatin1String("send IM ")) || message.startsWith(QLatin1String("have sent mqtt msg.")))) {
        rememberSent(message);
        return;
    }
    if (type == QtWarningMsg && message.startsWith(repeat)) {
        ++g_textsTaken;
        emitLine(QStringLiteral("repeat ") + message.mid(repeat.size()));
        return;
    }
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        fprintf(stderr, "peer: %s\n", qUtf8Printable(message));
}

} // namespace

int main(int argc, char *argv[])
{
    // The class page is a widget: no display needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(quietLog);
    const QCommandLineOption scaleOption(QStringLiteral("time-scale"), QStringLiteral("Factor for the client's own durations."),
                                         QStringLiteral("factor"), QStringLiteral("1"));
    const QCommandLineOption chatOption(QStringLiteral("chat"), QStringLiteral("Show the chat panel on the page."));
    const QCommandLineOption briefOption(QStringLiteral("brief"),
                                         QStringLiteral("Report no transport copies, and received payloads cut short."));
    const QCommandLineOption signInOption(QStringLiteral("sign-in"),
                                          QStringLiteral("Sign the role's fixture account in on the lesson service first."));
    PeerCommandLine arguments({ scaleOption, chatOption, briefOption, signInOption });
    arguments.process(app);
    g_brief = arguments.parser().isSet(briefOption);
    if (arguments.keepsLogs())
        Singleton<LogMgr>::instance()->init();
    const QString uid = arguments.uid();
    if (uid.isEmpty() || arguments.classId().isEmpty()) {
        fprintf(stderr, "usage: %s --uid <uid> --class <classId>\n", argv[0]);
        return 2;
    }

    if (getClientRole() == 1) {
        StudentLoginDataEntity user;
        user.id = uid;
        Singleton<StudentCurrentUser>::instance()->setUserInfo(user);
    } else {
        TeacherLoginDataEntity user;
        user.id = uid;
        Singleton<TeacherCurrentUser>::instance()->setUserInfo(user);
    }
    // As the login window does: the service takes uploads from a signed-in
    // session alone.
    if (arguments.parser().isSet(signInOption) && !signInOnService(getClientRole() != 1)) {
        fprintf(stderr, "the lesson service did not sign %s in\n", qPrintable(uid));
        return 1;
    }
    // As start-up does: the signalling library and the RTC engine first.
    AgoraIMSdk::instance()->init();
    VideoSDK::instance()->init();
    // Audio only: no camera pictures on the relay beside the messages.
    VideoSDK::instance()->muteLocalVideo(true);
    SendAndReceiveMsg::instance();
    Durations::setScaleForTests(arguments.parser().value(scaleOption).toDouble());
    int code = 0;
    {
        // The page goes before the singletons it uses.
        Peer peer(arguments.classId(), uid);
        if (arguments.parser().isSet(chatOption))
            peer.enableChat();
        code = app.exec();
    }
    releaseSingletons();
    return code;
}
