/*
 * Holds one audio file for mixing into the call. setFile records its URL and local path and starts
 * an HTTP GET of the URL with ?avinfo appended. start hands the local path to the Agora audio
 * manager, and pause, resume and stop forward to it. m_started is set once start reaches the
 * manager and cleared by stop, and stop does nothing while it is unset.
 */
#include "audiomixingtrack.h"

#include "biz/av/agora/agoraaudiomgr.h"
#include "mgr/http/httpmgr.h"
#include "mgr/http/networkreplyholder.h"
#include "mgr/singleton.h"

#include <QDebug>

AudioMixingTrack::~AudioMixingTrack()
{
    if (m_durationReply) {
        qInfo("delete reply");
        delete m_durationReply.data();
    }
}

NetWorkReplyHolder *AudioMixingTrack::setFile(const QString &url, const QString &filePath)
{
    qInfo("setAudioFile audioUrl:%s, audioFilePath:%s", qUtf8Printable(url), qUtf8Printable(filePath));
    m_url = url;
    m_filePath = filePath;
    // The previous reply is deleted before a new request, so a pointer returned by an earlier call
    // must not be kept.
    delete m_durationReply.data();
    m_durationReply = nullptr;
    if (url.isEmpty())
        return nullptr;
    m_durationReply = Singleton<HttpMgr>::instance()->get(url + QStringLiteral("?avinfo"), {}, -1);
    return m_durationReply;
}

bool AudioMixingTrack::start(bool loopback)
{
    if (m_filePath.isEmpty()) {
        qCritical("audioFilePath is empty");
        return false;
    }
    const int ret = AgoraAudioMgr::instance()->startAudioMixing(m_filePath, loopback, true, 1);
    if (ret != 0)
        qCritical("startAudioMixing failed, ret:%d", ret);
    m_started = true;
    return ret == 0;
}

void AudioMixingTrack::pause()
{
    if (!m_filePath.isEmpty())
        qInfo("pauseAudioMixing ret:%d", AgoraAudioMgr::instance()->pauseAudioMixing());
    else
        qCritical("audioFilePath is empty");
}

void AudioMixingTrack::resume()
{
    if (!m_filePath.isEmpty())
        qInfo("resumeAudioMixing ret:%d", AgoraAudioMgr::instance()->resumeAudioMixing());
    else
        qCritical("audioFilePath is empty");
}

void AudioMixingTrack::stop(StopScope scope)
{
    if (!m_started) {
        qWarning("bStartAudioMixing is not started");
        return;
    }
    if (scope == StopThisFile)
        AgoraAudioMgr::instance()->stopAudioMixing(m_filePath);
    else
        AgoraAudioMgr::instance()->stopAudioMixing();
    m_started = false;
}
