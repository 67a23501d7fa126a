/*
 * Drives the RTC engine for a class: it creates the engine from the lazily loaded library, either
 * at once or after a worker has opened it, configures it mostly through JSON parameters, joins and
 * leaves the channel, binds local and remote views, mutes, captures the screen, sends data-stream
 * messages and names the engine's log file. The same object acts as the engine's event handler and
 * as its video render factory. Callbacks come in on engine threads and leave as Qt signals, log
 * lines and action-log entries. The own uid and the log file names are read across threads under
 * mutexes. init() or initInBackground() must finish before joinChannel, and without an engine the
 * calls return false, -1 or kNoEngine.
 */
#include "videosdk.h"

#include "videorender.h"

#include "biz/av/agora/agoraaudiomgr.h"
#include "biz/im/agora/agoraimsdk.h"
#include "biz/im/agora/rtcenginelibrary.h"
#include "mgr/globalcurrentuser.h"
#include "mgr/message/sendandreceivemsg.h"
#include "mgr/signalqueuemgr.h"
#include "mgr/singleton.h"
#include "platform/opensslexit.h"
#include "utility/actionlog.h"
#include "utility/appdirs.h"
#include "utility/durations.h"
#include "utility/laterturn.h"
#include "utility/serverconfig.h"
#include "utility/stringutility.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QRect>
#include <QScreen>
#include <QSet>
#include <QWindow>

namespace {

// Minimum gap between two logged onRtcStats reports.
const int kStatsLogIntervalMs = 10000;
// Throttle for the volume log: the report that finds the counter at 16 logs it and resets the
// counter, so one report in 17 is logged.
const int kVolumeRecordEvery = 16;
// Frame rate passed as captureFreq in every screen-capture request.
const int kCaptureFrequency = 30;
// Returned by setParameters, setObject, setBool and setAgoraLogFilePath(path) when no parameter
// interface exists, which is the case before an engine has been made.
const int kNoEngine = -7;

// Set only through setWidgetLocator. While it is null, startScreenCapture rejects any object that
// is not a QWindow.
VideoSDK::WidgetLocator g_widgetLocator = nullptr;

const char *boolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace

VideoSDK::VideoSDK(QObject *parent)
    : QObject(parent)
{
    // Needed because these types travel in signals that can be queued from engine threads to
    // receivers on other threads.
    qRegisterMetaType<uint32_t>("uint32_t");
    qRegisterMetaType<ReceivedEnvelope>("ReceivedEnvelope");
    // The volume reports need the own uid on the engine threads; they
    // read this copy, never the current-user records of the GUI thread.
    connect(SignalQueueMgr::instance(), &SignalQueueMgr::signal_on_login_ok, this, &VideoSDK::rememberOwnUid);
}

// The media engine came from the RTC engine's queryInterface, so it is dropped before the engine
// that handed it out is released.
VideoSDK::~VideoSDK()
{
    m_pMediaEngine.reset();
    if (m_pRtcEngine) {
        // No callback may reach this object once its members start to go.
        m_pRtcEngine->release(true);
        m_pRtcEngine = nullptr;
    }
}

VideoSDK *VideoSDK::instance()
{
    return Singleton<VideoSDK>::instance();
}

void VideoSDK::stopEngine()
{
    // Acts on the loaded library as a whole, not on this object's engine; it does nothing when the
    // library was never loaded.
    RtcEngineLibrary::stopEngines();
}

// Order: engine first, then the audio manager and the log path, then the volume indication.
// Without an engine the parameter calls return kNoEngine and change nothing.
void VideoSDK::init()
{
    initVideoEngine();
    AgoraAudioMgr::instance();
    setAgoraLogFilePath();
    setObject("che.audio.volume_indication", QStringLiteral("{\"interval\":200,\"smooth\":1}"));
}

void VideoSDK::initInBackground()
{
    // A second call while loading, or once an engine exists, starts nothing.
    if (m_pRtcEngine || m_initialising)
        return;
    m_initialising = true;
    // The callback runs on this object's thread. The flag is cleared and the signal emitted even
    // when init() made no engine, so a later call may try again.
    RtcEngineLibrary::loadInBackground(this, [this] {
        init();
        m_initialising = false;
        emit signal_initialised();
    });
}

void VideoSDK::whenInitialised(QObject *context, std::function<void()> then)
{
    // Also taken when initInBackground was never called: then continues without waiting.
    if (!m_initialising) {
        LaterTurn::run(context, std::move(then));
        return;
    }
    // Not in the turn that made the engine.
    LaterTurn::afterSignal(this, &VideoSDK::signal_initialised, context, std::move(then));
}

void VideoSDK::initVideoEngine()
{
    // Makes the engine at most once per object, so init() may be called more than once.
    if (m_pRtcEngine) {
        qInfo("videoRtcEngine is already inited");
        return;
    }
    // Before the engine's DTLS loads OpenSSL.
    OpenSslExit::keepThroughExit();
    m_pRtcEngine = RtcEngineLibrary::createEngine();
    if (!m_pRtcEngine) {
        qCritical("no rtc engine: sound and video stay off");
        return;
    }
    int build = 0;
    const char *version = m_pRtcEngine->getVersion(&build);
    qInfo().noquote() << QStringLiteral("Agora Native SDK version:%1, verionNum:%2").arg(QString::fromUtf8(version)).arg(build);

    const QByteArray appId = AgoraIMSdk::getAppId().toUtf8();
    // appId's bytes outlive initialize(), because the context only points at them. This object
    // receives every engine callback.
    agora::rtc::RtcEngineContext context { static_cast<agora::rtc::IRtcEngineEventHandler *>(this), appId.constData() };
    if (m_pRtcEngine->initialize(context) != 0) {
        qCritical().nospace() << "initialize failed! this:" << static_cast<void *>(this)
                              << " eventHandler:" << static_cast<void *>(context.eventHandler)
                              << " appId:" << appId.constData();
        return;
    }
    if (m_pRtcEngine->setChannelProfile(0) != 0) {
        qCritical("setChannelProfile failed!");
        return;
    }
    // The media engine is optional. Only when it exists is this object registered as the render
    // factory, which leads the engine to call createRenderInstance for each view it draws into.
    void *mediaEngine = nullptr;
    m_pRtcEngine->queryInterface(agora::rtc::AGORA_IID_MEDIA_ENGINE, &mediaEngine);
    m_pMediaEngine.reset(static_cast<agora::media::IMediaEngine *>(mediaEngine));
    if (m_pMediaEngine)
        m_pMediaEngine->registerVideoRenderFactory(static_cast<agora::media::IExternalVideoRenderFactory *>(this));
    // Video failing to enable is logged but not treated as failure: sound can still work.
    if (m_pRtcEngine->enableVideo() != 0)
        qCritical("enableVideo failed");
    qInfo("initVideoEngine OK");
}

// Order: local view, preview, stream parameter, relay, media server, join, data stream, and only
// then the message connection. Any failure up to the data stream returns false and leaves the
// later steps undone.
bool VideoSDK::joinChannel(QString channel, void *view, uint uid, QString channelKey)
{
    qInfo("joinChannel: channel:%s, uid:%u", qUtf8Printable(channel), uid);
    ActionLog::instance()->NormalInfo(QStringLiteral("rtc_joinchannel"), QStringLiteral("{channelId:%1}").arg(channel));
    if (channel.isEmpty()) {
        qWarning("channel is empty!");
        return false;
    }
    if (!m_pRtcEngine) {
        qWarning("videoRtcEngine is NULL!");
        return false;
    }
    if (!view)
        qWarning("video widget is NULL, are you sure you only want to audio communication?");
    // Refreshed here as well as at login, so the engine has the account name even if the login
    // signal came before the engine existed.
    rememberOwnUid();

    if (!setupLocalVideo(view, uid)) {
        qCritical("setupLocalVideo failed");
        return false;
    }
    qDebug().noquote() << "channelKey:" << channelKey;
    if (m_pRtcEngine->startPreview() != 0) {
        qCritical("startPreview failed");
        return false;
    }
    setParameters(QStringLiteral("{\"che.video.setstream\":{\"uid\":100,\"stream\":0}}"));

    // Where our engine meets the other participants: the servers file's
    // relay, read at each join so a changed file is followed.
    const ServerConfig::MqttBroker relay = ServerConfig::current().rtcServer();
    // Built by plain formatting, so the host is placed into the JSON unescaped. A failure is only
    // logged, and the join goes on.
    if (setObject("rtc.relay_server", QStringLiteral("{\"host\":\"%1\",\"port\":%2}").arg(relay.host).arg(relay.port)) != 0)
        qCritical("no usable RTC relay in the servers file (%s:%u)", qUtf8Printable(relay.host), unsigned(relay.port));
    const QString media = ServerConfig::current().rtcMediaServer();
    // QJsonDocument escapes the URL; this yields {"url":"..."} in compact form.
    const QString mediaJson = QString::fromUtf8(
        QJsonDocument(QJsonObject { { QStringLiteral("url"), media } }).toJson(QJsonDocument::Compact));
    // A missing media server does not stop the join: the UI is told that media is off, and the
    // channel is still joined.
    if (media.isEmpty() || setObject("rtc.media_server", mediaJson) != 0) {
        qCritical("no usable media server in the servers file: no sound or video in class");
        emit signal_mediaConnectionChanged(false);
    }

    // Both byte arrays live until joinChannel returns, because the engine gets raw pointers into
    // them.
    const QByteArray key = channelKey.toUtf8();
    const QByteArray name = channel.toUtf8();
    const int ret = m_pRtcEngine->joinChannel(key.constData(), name.constData(), nullptr, uid);
    if (ret != 0) {
        qCritical("joinChannel failed");
        ActionLog::instance()->ErrorInfo(QStringLiteral("rtc_joinchannel_failure"),
                                         QStringLiteral("{channelId:%1,code:%2}").arg(channel).arg(ret));
        return false;
    }
    if (!createDataStream())
        return false;
    // Once, however often the class is joined: a second connection would
    // hand every received message to the message layer twice. Taken on the
    // engine's thread into the layer's turns.
    connect(this, &VideoSDK::signal_receiveDataStreamEnvelope, SendAndReceiveMsg::instance(),
            &SendAndReceiveMsg::slot_receiveReadEnvelope, Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
    qInfo("joinChannel OK");
    return true;
}

// Each uid becomes a JSON number (a double holds any 32-bit uid exactly), so members 7 and 9 give
// {"uids":[7,9]}. The result is kNoEngine while no engine exists.
int VideoSDK::setChannelMembers(const QList<uint> &uids)
{
    QJsonArray list;
    for (uint uid : uids)
        list.append(double(uid));
    const QString json = QString::fromUtf8(
        QJsonDocument(QJsonObject { { QStringLiteral("uids"), list } }).toJson(QJsonDocument::Compact));
    const int ret = setObject("rtc.channel_members", json);
    qInfo("setChannelMembers: %d members, ret:%d", int(uids.size()), ret);
    return ret;
}

bool VideoSDK::leaveChannel()
{
    qInfo("leaveChannel");
    if (!m_pRtcEngine) {
        qCritical("videoRtcEngine is null");
        return false;
    }
    // Leaves before stopping the preview, undoing joinChannel's startPreview in reverse order.
    const int ret = m_pRtcEngine->leaveChannel();
    if (ret != 0) {
        qCritical("leaveChannel failed:ret:%d", ret);
        return false;
    }
    if (m_pRtcEngine->stopPreview() != 0) {
        qCritical("stopPreview failed");
        return false;
    }
    return true;
}

bool VideoSDK::setupLocalVideo(void *view, uint uid)
{
    qInfo("crash:setupLocalVideo widget:%llx, uid:%u", static_cast<unsigned long long>(quintptr(view)), uid);
    if (!m_pRtcEngine)
        return false;
    // HIDDEN mode; a null view is accepted and passed on as is.
    const agora::rtc::VideoCanvas canvas { view, agora::rtc::RENDER_MODE_HIDDEN, uid, nullptr };
    return m_pRtcEngine->setupLocalVideo(canvas) == 0;
}

bool VideoSDK::setupRemoteVideo(void *view, uint uid)
{
    qInfo("crash:setupRemoteVideo widget:%llx, uid:%u", static_cast<unsigned long long>(quintptr(view)), uid);
    if (!m_pRtcEngine)
        return false;
    const agora::rtc::VideoCanvas canvas { view, agora::rtc::RENDER_MODE_HIDDEN, uid, nullptr };
    return m_pRtcEngine->setupRemoteVideo(canvas) == 0;
}

bool VideoSDK::someoneJoinChannel(void *widget, uint uid)
{
    if (!widget || !m_pRtcEngine)
        return false;
    return setupRemoteVideo(widget, uid);
}

bool VideoSDK::someoneLeaveChannel(uint uid)
{
    if (!m_pRtcEngine)
        return false;
    // A null view unbinds whatever view showed this uid.
    return setupRemoteVideo(nullptr, uid);
}

int VideoSDK::muteLocalAudio(bool mute)
{
    // While the microphone is held off, unmuting is refused: muted stays true and is what gets
    // applied and logged.
    const bool muted = mute || m_microphoneHeldOff;
    return applyMute(QStringLiteral("{\"rtc.audio.mute_me\":%1,\"che.audio.mute_me\":%2}")
                         .arg(QLatin1String(boolText(muted)), QLatin1String(boolText(muted))),
                     QStringLiteral("rtc_audio_muted"), QStringLiteral("mute audio is failed, isMute:%1  errCode:%2"), muted);
}

int VideoSDK::muteLocalVideo(bool mute)
{
    // The two keys are opposites: muting sets mute_me to true and local.send to false.
    return applyMute(QStringLiteral("{\"rtc.video.mute_me\":%1,\"che.video.local.send\":%2}")
                         .arg(QLatin1String(boolText(mute)), QLatin1String(boolText(!mute))),
                     QStringLiteral("rtc_video_muted"), QStringLiteral("mute video is failed, isMute:%1  errCode:%2"), mute);
}

int VideoSDK::applyMute(const QString &parameters, const QString &action, const QString &failure, bool muted)
{
    const int ret = setParameters(parameters);
    // The flag says whether anything is sent.
    ActionLog::instance()->NormalInfo(action, QStringLiteral("flag:%1").arg(muted ? 0 : 1));
    if (ret != 0)
        qCritical().noquote() << failure.arg(muted ? 1 : 0).arg(ret);
    return ret;
}

int VideoSDK::setVideoProfile(int profile)
{
    qInfo("enter setVideoProfile, profile:%d", profile);
    // Negative profiles and a missing engine give -1 without any call to the engine.
    if (!m_pRtcEngine || profile < 0)
        return -1;
    qInfo("setVideoProfile, profile:%d", profile);
    const int ret = m_pRtcEngine->setVideoProfile(profile, false);
    qInfo("ret:%d", ret);
    // Remembered whatever the engine returned.
    m_videoProfile = profile;
    return ret;
}

bool VideoSDK::createDataStream()
{
    // The new stream's id goes into slot 0, the only slot sendStreamMessage reads.
    if (!m_pRtcEngine || m_pRtcEngine->createDataStream(&m_dataStreamIds[0], true, true) != 0) {
        qCritical("createDataStream error.");
        return false;
    }
    return true;
}

int VideoSDK::sendStreamMessage(const QString &message)
{
    const int streamId = m_dataStreamIds[0];
    // Stays -1 without an engine, so the send counts as failed and is logged.
    int ret = -1;
    if (m_pRtcEngine) {
        const QByteArray bytes = message.toUtf8();
        ret = m_pRtcEngine->sendStreamMessage(streamId, bytes.constData(), size_t(bytes.size()));
    }
    // One line serves both outcomes; the message part is shortened by cutForLog.
    const QString line = QStringLiteral("sendStreamMessage error: errCode:%1, streaId:%2 sendMsg:%3").arg(ret).arg(streamId).arg(StringUtility::cutForLog(message));
    if (ret != 0) {
        qCritical().noquote() << line;
        ActionLog::instance()->ErrorInfo(QStringLiteral("rtc_message_send_failure"),
                                         QStringLiteral("{dataStreamId:%1,code:%2}").arg(streamId).arg(ret));
        return ret;
    }
    qInfo().noquote() << line;
    ActionLog::instance()->NormalInfo(QStringLiteral("rtc_message_send_success"), QStringLiteral("{dataStreamId:%1}").arg(streamId));
    return 0;
}

void VideoSDK::setWidgetLocator(WidgetLocator locator)
{
    g_widgetLocator = locator;
}

int VideoSDK::startScreenCapture(QObject *window, const agora::rtc::Rect *rect)
{
    // The engine reads windows of the windowing system by their native id.
    // A widget inside a window has no id of its own: its part of the
    // window it sits in is captured instead.
    quintptr windowId = 0;
    QRect part; // in the native window; empty: all of it
    if (auto *nativeWindow = qobject_cast<QWindow *>(window)) {
        // A QWindow supplies its own native id. For any other non-null object the locator must
        // supply the enclosing window's id and the object's rectangle within it. A null window
        // leaves id 0 and no part.
        windowId = quintptr(nativeWindow->winId());
    } else if (window && !(g_widgetLocator && g_widgetLocator(window, &windowId, &part))) {
        qCritical("startScreenCapture: %s is neither a window nor a widget", window->metaObject()->className());
        return -agora::rtc::ERR_INVALID_ARGUMENT;
    }
    agora::rtc::Rect area {};
    bool hasArea = rect != nullptr;
    if (rect)
        area = *rect;
    if (!part.isEmpty()) {
        if (!rect)
            area = { 0, 0, part.height(), part.width() };
        // Moves the area into the native window's coordinates. For a part at left 100, top 50 of
        // size 640x480 with no rect, {0,0,480,640} becomes top 50, left 100, bottom 530, right
        // 740.
        area = { area.top + part.top(), area.left + part.left(), area.bottom + part.top(), area.right + part.left() };
        hasArea = true;
    }
    qInfo("startScreenCapture windowId:%llx", static_cast<unsigned long long>(windowId));
    // The native id is cut to 32 bits to match the JSON field.
    const uint id = uint(windowId);
    QString json;
    if (hasArea) {
        json = QStringLiteral("{\"id\":%1,\"captureFreq\":%2,\"top\":%3,\"left\":%4,\"bottom\":%5,\"right\":%6}")
                   .arg(id).arg(kCaptureFrequency).arg(area.top).arg(area.left).arg(area.bottom).arg(area.right);
    } else {
        json = QStringLiteral("{\"id\":%1,\"captureFreq\":%2}").arg(id).arg(kCaptureFrequency);
    }
    const int ret = setObject("che.video.start_screen_capture", json);
    if (ret != 0)
        return ret;
    // The size emitted is the rect's own size, or else the window's width and height properties,
    // or else the primary screen's virtual size when no window is given.
    QSize size;
    if (rect) {
        size = QSize(rect->right - rect->left, rect->bottom - rect->top);
    } else if (window) {
        size = QSize(window->property("width").toInt(), window->property("height").toInt());
    } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
        size = screen->virtualSize();
    }
    // Emitted only after the engine accepted the request.
    emit signal_startScreenCapture(size);
    return ret;
}

int VideoSDK::startScreenCapture()
{
    qInfo("startScreenCapture");
    return startScreenCapture(nullptr, nullptr);
}

int VideoSDK::stopScreenCapture()
{
    qInfo("stopScreenCapture");
    const int ret = setBool("che.video.stop_screen_capture", true);
    // Receivers hear of the stop only when the engine accepted it.
    if (ret == 0)
        emit signal_stopScreenCapture();
    return ret;
}

int VideoSDK::setAgoraLogFilePath()
{
    qInfo("setAgoraLogFilePath");
    // The millisecond count keeps two starts on the same day from sharing one file.
    const QString name = QStringLiteral("agora_%1_%2.log")
                             .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))
                             .arg(QDateTime::currentMSecsSinceEpoch());
    const QString path = getAbsoluteFilePath(getLogDir(), name);
    {
        QMutexLocker lock(&m_logFileMutex);
        m_agoraLogFileName = name;
        m_agoraLogFilePath = path;
    }
    return setAgoraLogFilePath(path);
}

int VideoSDK::setAgoraLogFilePath(const QString &path)
{
    qInfo("setLogFilePath:%s", qUtf8Printable(path));
    agora::util::AutoPtr<agora::rtc::IRtcEngineParameter> parameters = getRtcEngineParameters();
    if (!parameters)
        return kNoEngine;
    // A null path becomes an empty string rather than a null pointer.
    const QByteArray given = path.isNull() ? QByteArray("") : path.toUtf8();
    std::string converted;
    // When the engine cannot convert the path, the raw UTF-8 form is used.
    if (parameters->convertPath(given.constData(), converted) != 0)
        converted = given.toStdString();
    return parameters->setString("rtc.log_file", converted.c_str());
}

void VideoSDK::renameAgoraLogFileForUploading()
{
    QString source;
    QString name;
    {
        QMutexLocker lock(&m_logFileMutex);
        source = m_agoraLogFilePath;
        name = m_agoraLogFileName;
    }
    // Same directory, with "velmo_" placed before the engine's file name.
    const QString target = getAbsoluteFilePath(getLogDir(), QStringLiteral("velmo_") + name);
    qInfo("agoraLogFilePath:%s, newLogFilePath:%s", qUtf8Printable(source), qUtf8Printable(target));
    // A copy: the engine goes on writing its file.
    const bool copied = QFile::copy(source, target);
    qInfo("rename ret:%d", copied ? 1 : 0);
}

QString VideoSDK::agoraLogFilePath() const
{
    QMutexLocker lock(&m_logFileMutex);
    return m_agoraLogFilePath;
}

agora::util::AutoPtr<agora::rtc::IRtcEngineParameter> VideoSDK::getRtcEngineParameters() const
{
    void *parameters = nullptr;
    // Without an engine this stays null, and the returned AutoPtr is empty; every setter checks
    // for that.
    if (m_pRtcEngine)
        m_pRtcEngine->queryInterface(agora::rtc::AGORA_IID_RTC_ENGINE_PARAMETER, &parameters);
    return agora::util::AutoPtr<agora::rtc::IRtcEngineParameter>(static_cast<agora::rtc::IRtcEngineParameter *>(parameters));
}

void VideoSDK::logRtcStats(const QString &tag, const agora::rtc::RtcStats &stats)
{
    qInfo().noquote().nospace() << tag << " duration " << stats.duration << " stat.cpuAppUsage: " << stats.cpuAppUsage
                                << " stat.cpuTotalUsage: " << stats.cpuTotalUsage << " rxAudioKBitRate " << stats.rxAudioKBitRate
                                << " txAudioKBitRate " << stats.txAudioKBitRate << " rxVideoKBitRate " << stats.rxVideoKBitRate
                                << " txVideoKBitRate " << stats.txVideoKBitRate << " rxKBitRate " << stats.rxKBitRate
                                << " txKBitRate " << stats.txKBitRate;
}

int VideoSDK::setParameters(const QString &json)
{
    agora::util::AutoPtr<agora::rtc::IRtcEngineParameter> parameters = getRtcEngineParameters();
    if (!parameters)
        return kNoEngine;
    return parameters->setParameters(json.toUtf8().constData());
}

int VideoSDK::setObject(const char *key, const QString &json)
{
    agora::util::AutoPtr<agora::rtc::IRtcEngineParameter> parameters = getRtcEngineParameters();
    if (!parameters)
        return kNoEngine;
    return parameters->setObject(key, json.toUtf8().constData());
}

int VideoSDK::setBool(const char *key, bool value)
{
    agora::util::AutoPtr<agora::rtc::IRtcEngineParameter> parameters = getRtcEngineParameters();
    if (!parameters)
        return kNoEngine;
    return parameters->setBool(key, value);
}

void VideoSDK::rememberOwnUid()
{
    // Read on the GUI thread, where this runs, whether from the login signal or from joinChannel.
    const QString uid = Singleton<GlobalCurrentUser>::instance()->getUid();
    {
        QMutexLocker lock(&m_uidMutex);
        m_ownUid = uid;
    }
    // The engine shows it in the synthetic camera's picture, also before a join.
    if (auto parameters = getRtcEngineParameters())
        parameters->setString("rtc.user_account", uid.toUtf8().constData());
}

QString VideoSDK::ownUid() const
{
    QMutexLocker lock(&m_uidMutex);
    return m_ownUid;
}

const char *VideoSDK::keepText(const char *text)
{
    // Null stays null, and receivers get no pointer.
    if (!text)
        return nullptr;
    // Device ids are few; each is kept once.
    static QMutex mutex;
    static QSet<QByteArray> texts;
    QMutexLocker lock(&mutex);
    // An id already seen returns the copy stored earlier. The set is never cleared, so every
    // returned pointer stays valid for later readers.
    return texts.insert(QByteArray(text))->constData();
}

// Engine callbacks: engine threads from here on.

void VideoSDK::onJoinChannelSuccess(const char *channel, agora::rtc::uid_t uid, int elapsed)
{
    Q_UNUSED(elapsed)
    m_channelName = QString::fromUtf8(channel ? channel : "");
    qInfo().noquote().nospace() << "onJoinChannelSuccess" << " channel: " << m_channelName << " uid: " << uid;
    ActionLog::instance()->NormalInfo(QStringLiteral("rtc_joinchannel_success"), QStringLiteral("{channelId:%1}").arg(m_channelName));
    emit signal_joinVideoChannelSuccess(m_channelName, QString::number(uid));
    // A successful join also counts as the network coming back.
    emit signal_networkStatusChanged(true);
}

void VideoSDK::onRejoinChannelSuccess(const char *channel, agora::rtc::uid_t uid, int elapsed)
{
    Q_UNUSED(elapsed)
    const QString name = QString::fromUtf8(channel ? channel : "");
    ActionLog::instance()->NormalInfo(QStringLiteral("rtc_rejoinchannel"), QStringLiteral("{uid:%1,channel:%2}").arg(uid).arg(name));
    qInfo().noquote().nospace() << "onRejoinChannelSuccess" << " channel: " << name << " uid: " << uid;
    emit signal_networkStatusChanged(true);
}

void VideoSDK::onWarning(int warn, const char *msg)
{
    // Warnings with no message are dropped, neither logged nor recorded.
    if (!msg)
        return;
    ActionLog::instance()->NormalInfo(QStringLiteral("rtc_occur_warning"), QStringLiteral("{code:%1}").arg(warn));
    qWarning("agora onWarning:warn:%d, msg:%s", warn, msg);
    // The camera's, the microphone's and the mixing's failures are told by
    // their own callbacks, which name the device and the start.
}

void VideoSDK::onLocalCameraFailed(const char *deviceId, const char *message)
{
    emit signal_cameraFailed(QString::fromUtf8(deviceId ? deviceId : ""), QString::fromUtf8(message ? message : ""));
}

void VideoSDK::onLocalMicrophoneFailed(const char *deviceId, const char *message)
{
    emit signal_microphoneFailed(QString::fromUtf8(deviceId ? deviceId : ""), QString::fromUtf8(message ? message : ""));
}

void VideoSDK::onPlaybackDeviceNotKept(const char *deviceId)
{
    const QString id = QString::fromUtf8(deviceId ? deviceId : "");
    qInfo() << "onPlaybackDeviceNotKept deviceId:" << id;
    emit signal_playbackDeviceNotKept(id);
}

void VideoSDK::onAudioMixingFailed(const char *filePath, int generation, const char *why)
{
    emit signal_audioMixingFailed(QString::fromUtf8(filePath ? filePath : ""), generation, QString::fromUtf8(why ? why : ""));
}

void VideoSDK::onError(int err, const char *msg)
{
    const QString message = QString::fromUtf8(msg ? msg : "");
    qCritical().noquote().nospace() << "err:" << err << " msg: " << message;
    ActionLog::instance()->ErrorInfo(QStringLiteral("rtc_occur_error"), QStringLiteral("{code:%1}").arg(err));
    emit signal_Error(QString::number(err), message);
    // The channel cannot be reached at the join (the engine keeps trying):
    // as lost as a connection that dropped.
    if (err == agora::rtc::ERR_RELAY_UNREACHABLE)
        emit signal_networkStatusChanged(false);
}

void VideoSDK::onAudioQuality(agora::rtc::uid_t uid, int quality, unsigned short delay, unsigned short lost)
{
    // Only quality 3 and up is recorded; lower values are skipped.
    if (quality < 3)
        return;
    ActionLog::instance()->NormalInfo(QStringLiteral("rtc_audio_quality"),
                                      QStringLiteral("{uid:%1,quality:%2,delay:%3,lost:%4}").arg(uid).arg(quality).arg(delay).arg(lost));
}

void VideoSDK::onAudioVolumeIndication(const agora::rtc::AudioVolumeInfo *speakers, unsigned int speakerNumber, int totalVolume)
{
    // Nothing is emitted for an empty report, because speakers[0] is read below.
    if (!speakers || speakerNumber == 0)
        return;
    const QString self = ownUid();
    for (unsigned int i = 0; i < speakerNumber; ++i) {
        // 0 stands for the local user.
        const QString uid = speakers[i].uid == 0 ? self : QString::number(speakers[i].uid);
        emit signal_audioVolumeChange(uid, int(speakers[i].volume));
    }
    // Unlike the per-speaker signal, this passes the first speaker's raw uid, so the local user
    // shows up here as 0.
    emit signal_currentAudioVolume(speakers[0].uid, uint(totalVolume));
    // fetch_add returns the old value, so the check and the increment are a single step even when
    // reports overlap.
    if (m_volumeReportCounter.fetch_add(1) >= kVolumeRecordEvery) {
        m_volumeReportCounter = 0;
        ActionLog::instance()->NormalInfo(QStringLiteral("rtc_audio_volume_indication_speakers"),
                                          QStringLiteral("{count:%1, volume:%2}").arg(speakerNumber).arg(totalVolume));
        qInfo().nospace() << "onAudioVolumeIndication volume:" << speakers[0].uid << " " << speakers[0].volume << " " << totalVolume;
    }
}

void VideoSDK::onLocalMicrophoneLevel(const char *deviceId, int volume)
{
    // Clamped to 0..255: 300 is sent as 255 and -4 as 0.
    emit signal_microphoneLevel(QString::fromUtf8(deviceId ? deviceId : ""), uint(qBound(0, volume, 255)));
}

void VideoSDK::onLeaveChannel(const agora::rtc::RtcStats &stats)
{
    logRtcStats(QStringLiteral("onLeaveChannel"), stats);
    ActionLog::instance()->NormalInfo(QStringLiteral("rtc_exitchannel"), QStringLiteral("{channelId:%1}").arg(m_channelName));
    emit signal_LeaveChannel();
}

void VideoSDK::onRtcStats(const agora::rtc::RtcStats &stats)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Logs at most once per kStatsLogIntervalMs; reports in between are dropped.
    if (now - m_lastStatsTime.load() < Durations::ms(kStatsLogIntervalMs))
        return;
    logRtcStats(QStringLiteral("onRtcStats"), stats);
    m_lastStatsTime = now;
}

void VideoSDK::onAudioDeviceStateChanged(const char *deviceId, int deviceType, int deviceState)
{
    qInfo().nospace() << "onAudioDeviceStateChanged deviceId:" << (deviceId ? deviceId : "") << " " << deviceType;
    // The receivers read the id later, on their own thread: they get a
    // copy that outlives the engine's buffer.
    const char *id = keepText(deviceId);
    emit signal_AudioDeviceStateChanged(id, deviceType, deviceState);
    ActionLog::instance()->NormalInfo(QStringLiteral("audio_device_state_changed"),
                                      QStringLiteral("{deviceId:%1}").arg(QString::fromUtf8(id ? id : "")));
}

void VideoSDK::onVideoDeviceStateChanged(const char *deviceId, int deviceType, int deviceState)
{
    qInfo().nospace() << "onVideoDeviceStateChanged deviceId:" << (deviceId ? deviceId : "") << " " << deviceType;
    const char *id = keepText(deviceId);
    emit signal_VideoDeviceStateChanged(id, deviceType, deviceState);
    ActionLog::instance()->NormalInfo(QStringLiteral("video_device_state_changed"),
                                      QStringLiteral("{deviceId:%1}").arg(QString::fromUtf8(id ? id : "")));
}

void VideoSDK::onNetworkQuality(agora::rtc::uid_t uid, int txQuality, int rxQuality)
{
    // Logged when either direction reaches 2 or more; 1 and 1 is skipped.
    if (txQuality < 2 && rxQuality < 2)
        return;
    ActionLog::instance()->NormalInfo(QStringLiteral("rtc_network_quality"),
                                      QStringLiteral("{uid:%1,txQuality:%2,rxQuality:%3}").arg(uid).arg(txQuality).arg(rxQuality));
    qInfo().noquote() << QStringLiteral("onNetworkQuality::uid:%1, txQuality:%2, rxQuality:%3").arg(uid).arg(txQuality).arg(rxQuality);
}

void VideoSDK::onFirstLocalVideoFrame(int width, int height, int elapsed)
{
    ActionLog::instance()->NormalInfo(QStringLiteral("rtc_video_local_video_first"),
                                      QStringLiteral("{width:%1,height:%2,elapsed:%3}").arg(width).arg(height).arg(elapsed));
}

void VideoSDK::onFirstRemoteVideoDecoded(agora::rtc::uid_t uid, int width, int height, int elapsed)
{
    ActionLog::instance()->NormalInfo(QStringLiteral("rtc_video_remote_video_decode_first"),
                                      QStringLiteral("{uid:%1,width:%2,height:%3,elapsed:%4}").arg(uid).arg(width).arg(height).arg(elapsed));
}

void VideoSDK::onUserJoined(agora::rtc::uid_t uid, int elapsed)
{
    Q_UNUSED(elapsed)
    qInfo().nospace() << "<userJoinLeave> onUserJoined" << " uid: " << uid;
    emit signal_UserJoined(QString::number(uid));
}

void VideoSDK::onUserOffline(agora::rtc::uid_t uid, agora::rtc::USER_OFFLINE_REASON_TYPE reason)
{
    qInfo().nospace() << "<userJoinLeave> onUserOffline" << " uid: " << uid << " reason: " << int(reason);
    ActionLog::instance()->ErrorInfo(QStringLiteral("rtc_member_offline"), QStringLiteral("{uid:%1, code:%2}").arg(uid).arg(int(reason)));
    emit signal_UserOffline(QString::number(uid));
    // The second argument is true only when the user dropped off, not when they left.
    emit signal_UserLeft(QString::number(uid), reason == agora::rtc::USER_OFFLINE_DROPPED);
}

void VideoSDK::onUserMuteVideo(agora::rtc::uid_t uid, bool muted)
{
    qInfo().noquote() << QStringLiteral("onUserMuteVideo, uid:%1, muted:%2").arg(uid).arg(muted);
    emit signal_UserMuteVideo(QString::number(uid), muted);
}

void VideoSDK::onApiCallExecuted(const char *api, int error)
{
    const QString name = QString::fromUtf8(api ? api : "");
    ActionLog::instance()->NormalInfo(QStringLiteral("rtc_api_call_execute"), QStringLiteral("{code:%1, apiName:%2}").arg(error).arg(name));
    qInfo("onApiCallExecuted api:%s, error:%d", qUtf8Printable(name), error);
}

void VideoSDK::onLocalCameraReady(const char *deviceId)
{
    emit signal_cameraReady(QString::fromUtf8(deviceId ? deviceId : ""));
}

void VideoSDK::onCameraReady()
{
    ActionLog::instance()->NormalInfo(QStringLiteral("rtc_camera_ready"), QStringLiteral("{}"));
}

void VideoSDK::onConnectionLost()
{
    qCritical("onConnectionLost");
    ActionLog::instance()->ErrorInfo(QStringLiteral("rtc_video_connect_losted"), QStringLiteral("{}"));
}

void VideoSDK::onConnectionInterrupted()
{
    qCritical("ConnectionInterrupted");
    ActionLog::instance()->ErrorInfo(QStringLiteral("rtc_video_connect_interrupted"), QStringLiteral("{}"));
    // Unlike onConnectionLost, an interruption also tells the UI that the network is down.
    emit signal_networkStatusChanged(false);
}

void VideoSDK::onMediaConnectionStateChanged(int state, const char *why)
{
    const bool connected = state == agora::rtc::MEDIA_CONNECTION_CONNECTED;
    // Only the first 512 characters of the reason are kept for the log.
    const QString reason = QString::fromUtf8(why ? why : "").left(512);
    if (connected) {
        qInfo("media connected");
        ActionLog::instance()->NormalInfo(QStringLiteral("rtc_media_connected"), QStringLiteral("{}"));
    } else {
        qCritical().noquote() << QStringLiteral("media not connected, state:%1, why:%2").arg(state).arg(reason);
        ActionLog::instance()->ErrorInfo(QStringLiteral("rtc_media_disconnected"), QStringLiteral("{code:%1}").arg(state));
    }
    // Emitted for both outcomes, after the log.
    emit signal_mediaConnectionChanged(connected);
}

void VideoSDK::onRefreshRecordingServiceStatus(int status)
{
    qInfo().nospace() << "onRefreshRecordingServiceStatus status:" << status;
}

void VideoSDK::onStreamMessage(agora::rtc::uid_t uid, int streamId, const char *data, size_t length)
{
    qInfo("onStreamMessage streamId:%s", qPrintable(QString::number(streamId)));
    const QString text = QString::fromUtf8(data, int(length));
    // The raw text goes out for every message; the envelope follows only when it parses.
    emit signal_receiveDataStreamMsg(QString::number(uid), text);
    // Read here, off the GUI thread, as the other transports read theirs.
    ReceivedEnvelope envelope;
    if (ReceivedEnvelope::parseLogged(text, envelope))
        emit signal_receiveDataStreamEnvelope(envelope);
}

void VideoSDK::onStreamMessageError(agora::rtc::uid_t uid, int streamId, int code, int missed, int cached)
{
    ActionLog::instance()->ErrorInfo(QStringLiteral("rtc_message_send_failure"), QStringLiteral("{code:%1}").arg(code));
    qCritical().noquote() << QStringLiteral("onStreamMessageError, uid:%1 streamId:%2 code:%3 missed:%4 cached:%5")
                                 .arg(uid).arg(streamId).arg(code).arg(missed).arg(cached);
}

void VideoSDK::onRequestChannelKey()
{
    qCritical("onRequestChannelKey");
    emit signal_onReuqestChannelKey();
}

agora::media::IExternalVideoRender *VideoSDK::createRenderInstance(const agora::media::ExternalVideoRenerContext &context)
{
    // No render is made without a view. A render that is made is destroyed through its own
    // release() when the engine calls it, not by this object.
    if (!context.view)
        return nullptr;
    return new VideoRender(context);
}
