#include "agoraaudiomgr.h"

#include "biz/im/agora/videosdk.h"
#include "mgr/singleton.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>

namespace {

const int kNoEngine = -7;
const int kPathRefused = -2;
const int kOtherFile = -1;
const int kTooLong = -3;
// The engine takes option texts of at most this many bytes.
const int kMaxOptionBytes = 511;
const int kFirstGeneration = 100000;
const int kLastGeneration = 999999;

agora::util::AutoPtr<agora::rtc::IRtcEngineParameter> parameters()
{
    return VideoSDK::instance()->getRtcEngineParameters();
}

int setPause(bool pause)
{
    auto handle = parameters();
    if (!handle)
        return kNoEngine;
    return handle->setBool("che.audio.pause_file_as_playout", pause);
}

int stopPlayout()
{
    auto handle = parameters();
    if (!handle)
        return kNoEngine;
    return handle->setBool("che.audio.stop_file_as_playout", true);
}

} // namespace

AgoraAudioMgr::AgoraAudioMgr(QObject *parent)
    : SingletonMgrBase(parent)
{
    connect(VideoSDK::instance(), &VideoSDK::signal_audioMixingFailed, this, &AgoraAudioMgr::engineFailedToPlay);
}

AgoraAudioMgr::~AgoraAudioMgr() = default;

AgoraAudioMgr *AgoraAudioMgr::instance()
{
    return Singleton<AgoraAudioMgr>::instance();
}

int AgoraAudioMgr::startAudioMixing(const QString &filePath, bool loopback, bool keepMicrophone, int cycle)
{
    emit signal_onStartAudioMixing();
    qInfo("startAudioMixing filePath:%s", qUtf8Printable(filePath));
    m_mixingFilePath = filePath;
    m_engineGeneration = 0;
    auto handle = parameters();
    if (!handle)
        return kNoEngine;
    std::string converted;
    if (handle->convertPath(filePath.toUtf8().constData(), converted) != 0)
        return kPathRefused;
    // Written by the JSON writer, so quotes and backslashes in the path
    // stay part of the path; a text the engine cannot take whole is
    // refused rather than cut.
    QJsonObject option;
    option.insert(QStringLiteral("filePath"), QString::fromStdString(converted));
    option.insert(QStringLiteral("loopback"), loopback);
    option.insert(QStringLiteral("replace"), !keepMicrophone);
    option.insert(QStringLiteral("cycle"), cycle);
    // Always six digits, so the longest path the engine takes does not
    // change with the count; wraps long after any failure it could be
    // mistaken for has arrived.
    m_generation = m_generation >= kLastGeneration || m_generation < kFirstGeneration ? kFirstGeneration : m_generation + 1;
    option.insert(QStringLiteral("generation"), m_generation);
    const QByteArray json = QJsonDocument(option).toJson(QJsonDocument::Compact);
    if (json.size() > kMaxOptionBytes) {
        qCritical("startAudioMixing: the file path is too long for the engine (%d bytes)", json.size());
        return kTooLong;
    }
    m_engineGeneration = m_generation;
    return handle->setObject("che.audio.start_file_as_playout", json.constData());
}

int AgoraAudioMgr::stopEngineMixing()
{
    // What the engine still says of the stopped file is not the user's
    // concern.
    m_engineGeneration = 0;
    return stopPlayout();
}

void AgoraAudioMgr::engineFailedToPlay(const QString &enginePath, int generation, const QString &why)
{
    // A failure of a start stopped since, or made before the last one
    // (which stopped it), is over, whatever its file.
    if (m_engineGeneration == 0 || generation != m_engineGeneration) {
        qInfo("a file no longer mixed failed: %s: %s", qUtf8Printable(enginePath), qUtf8Printable(why));
        return;
    }
    qCritical("the engine cannot play %s: %s", qUtf8Printable(m_mixingFilePath), qUtf8Printable(why));
    emit signal_audioMixingFailed(m_mixingFilePath, why);
}

int AgoraAudioMgr::stopAudioMixing(const QString &filePath)
{
    qInfo("stopAudioMixing filePath:%s", qUtf8Printable(filePath));
    if (filePath != m_mixingFilePath) {
        qCritical("different file, return");
        return kOtherFile;
    }
    return stopEngineMixing();
}

int AgoraAudioMgr::stopAudioMixing()
{
    qInfo("stopAudioMixing");
    return stopEngineMixing();
}

int AgoraAudioMgr::pauseAudioMixing()
{
    return setPause(true);
}

int AgoraAudioMgr::resumeAudioMixing()
{
    return setPause(false);
}
