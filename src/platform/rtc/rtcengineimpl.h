#ifndef RTCENGINEIMPL_H
#define RTCENGINEIMPL_H

#include "mediaengine.h"
#include "rtcengine.h"
#include "rtcenginelog.h"
#include "rtclatestframes.h"
#include "rtcmediaoutlet.h"
#include "rtcvideoframe.h"
#include "rtcvideosource.h"

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;
class RtcChannel;
class RtcMediaSession;
class RtcRelayClient;
class RtcUrgentCalls;
class RtcVideoFrame;
class RtcVideoHub;
struct RtcDeviceChange;

// The engine: the operations run on the caller's thread and hand the
// channel work to the callback thread and the video work to the video
// thread, both owned here and stopped by release().
class RtcEngineImpl : public agora::rtc::IRtcEngine
{
public:
    RtcEngineImpl();

    void release(bool sync) override;
    const char *getVersion(int *build) override;
    int initialize(const agora::rtc::RtcEngineContext &context) override;
    int setChannelProfile(int profile) override;
    int queryInterface(int iid, void **inter) override;
    int enableVideo() override;
    int startPreview() override;
    int stopPreview() override;
    int setVideoProfile(int profile, bool swapWidthAndHeight) override;
    int setupLocalVideo(const agora::rtc::VideoCanvas &canvas) override;
    int setupRemoteVideo(const agora::rtc::VideoCanvas &canvas) override;
    int joinChannel(const char *channelKey, const char *channelName, const char *info, agora::rtc::uid_t uid) override;
    int leaveChannel() override;
    int createDataStream(int *streamId, bool reliable, bool ordered) override;
    int sendStreamMessage(int streamId, const char *data, size_t length) override;

    // Behind the parameter interface.
    int setParameter(const QString &key, const QJsonValue &value);
    int setParameters(const char *json);
    QJsonValue parameter(const QString &key) const;
    // The option text the parameter interface was last given for key, as
    // given (for tests: what a program really handed the engine).
    void noteOptionText(const QString &key, const QByteArray &text);
    QByteArray optionText(const QString &key) const;
    // Behind the media engine interface.
    int registerVideoRenderFactory(agora::media::IExternalVideoRenderFactory *factory);
    // Behind the device managers; kinds are MEDIA_DEVICE_TYPE values.
    QByteArray currentDevice(int kind) const;
    // The device of that kind in use: as currentDevice, but the speaker
    // the received feeds are left on where the sound server keeps moving
    // them off the chosen one.
    QByteArray deviceInUse(int kind) const;
    int setCurrentDevice(int kind, const QByteArray &id);
    int startPlaybackTest(const QString &filePath);
    int stopPlaybackTest();
    int setRecordingTest(int intervalMs);
    int setCameraTestView(void *view, bool start);
    // A device came or went, or the system's default one moved
    // (RtcDeviceChange::kDefaultMoved: followed, not told to the handler):
    // from the test hooks and from the watch on the machine's devices.
    bool notifyDeviceState(int kind, const QByteArray &id, int state);
    // Reports what came and went to every engine.
    static void machineDevicesChanged(const QList<RtcDeviceChange> &changes);
    QString playbackTestFileForTests() const;
    // The passes of the playback test played to the end; -1 for a
    // stopped engine.
    int playbackTestPassesForTests(bool *silent);

    // For the test hooks: run on the callback or the video thread.
    bool runOnCallbackThread(const std::function<void(agora::rtc::IRtcEngineEventHandler &)> &call);
    bool deliverVideoFrame(agora::rtc::uid_t uid, int width, int height, const QByteArray &argb, int rotation, bool mirrored);
    bool deliverVideoFrame(agora::rtc::uid_t uid, const RtcVideoFrame &frame, int rotation, bool mirrored);
    bool setConnectionLostTimeout(int ms);
    void receiveRelayMessage(const QByteArray &topic, const QByteArray &payload);
    void deliverDecodedFrame(agora::rtc::uid_t uid, const QImage &image) { deliverRemoteFrame(uid, RtcVideoFrame(image)); }
    bool hasRender(agora::rtc::uid_t uid);
    bool hasCameraTestView();
    // The pictures of uid decoded in its feed now received; -1 for a
    // stopped engine.
    qint64 framesDecodedForTests(agora::rtc::uid_t uid);
    qint64 longestSoundGapForTests(agora::rtc::uid_t uid);
    // RtcMediaSession::holdAnswersForTests: 1 held, 0 not; -1 once released.
    int holdAnswersForTests(bool hold);
    // On the callback thread, waited for; -1 once released.
    qint64 askMediaForTests(const std::function<qint64(RtcMediaSession *)> &ask);

    // Leaves the channel and stops and joins the engine's threads; no
    // callback comes after it. The operations then fail as uninitialised.
    void stop();
    // Stops every engine still running; at process exit.
    static void stopAll();

private:
    ~RtcEngineImpl() override;

    template<typename F>
    void onCallbackThread(F f, bool wait);
    template<typename F>
    void onVideoThread(F f, bool wait);
    int bindVideo(agora::rtc::uid_t uid, const agora::rtc::VideoCanvas &canvas);
    // The media session takes the sound devices in use now (on the callback
    // thread).
    void applySoundDevices();
    // The sound devices the media use now (empty: the tone, or no speaker).
    void soundDevices(QByteArray *microphone, QByteArray *speaker) const;
    // The user chose a device of that kind, and it is listed.
    bool deviceChosen(int kind) const;
    // The received feeds are no longer left off the chosen speaker.
    void clearSpeakerLeft();
    // Waits until thread has ended; see the definition for the events.
    static void joinThread(QThread *thread);
    // Hands the capture what it should do now; call without m_mutex.
    void updateCapture();
    // Tells the handler of channel where its sound and pictures stand.
    static void reportMediaConnection(RtcChannel *channel);
    // A remote sender's decoded frame, from the channel's thread to the renders.
    void deliverRemoteFrame(agora::rtc::uid_t uid, const RtcVideoFrame &frame);

    QThread *m_callbackThread;
    QThread *m_videoThread;
    RtcChannel *m_channel;
    // On the callback thread, a child of the channel: what must not wait.
    RtcUrgentCalls *m_urgent;
    RtcVideoHub *m_video;
    // Decoded frames wait here as the newest of their sender: a video
    // thread that falls behind (a loaded machine, a slow render) skips
    // frames instead of holding a growing queue of them.
    std::shared_ptr<RtcLatestFrames<RtcVideoFrame>> m_remoteFrames;
    // Our pictures go from the video thread to the feed sent, if any.
    std::shared_ptr<RtcMediaOutlet> m_outlet;
    RtcEngineLog m_log;
    std::atomic<quint64> m_txBytes { 0 };
    std::atomic<quint64> m_bindRequests { 0 };
    std::atomic<quint64> m_latestTestView { 0 };

    mutable QMutex m_mutex; // everything below
    bool m_initialized = false;
    bool m_released = false;
    bool m_inChannel = false;
    bool m_previewing = false;
    bool m_videoEnabled = false;
    int m_videoProfile = RtcVideoSource::kDefaultProfile;
    agora::rtc::uid_t m_uid = 0;
    QByteArray m_appId;
    QHash<QString, QJsonValue> m_parameters;
    QHash<QString, QByteArray> m_optionTexts;
    std::shared_ptr<RtcRelayClient> m_relay;
    QByteArray m_streamTopic;
    quint64 m_session = 0;
    QHash<int, quint64> m_streamSequence; // stream id -> last sent
    int m_nextStreamId = 1;
    QHash<int, QByteArray> m_currentDevices; // kind -> chosen id
    // The speaker the received feeds were left on, the sound server moving
    // them off the chosen one again and again (empty: none, or not listed).
    QByteArray m_speakerLeftOn;
    bool m_speakerLeft = false;
    QHash<agora::rtc::uid_t, quint64> m_latestBind; // uid -> newest binding request
    QString m_playbackTestFile;
    int m_toneHz = 440;
    bool m_echoCancelling = true;
    int m_recordingTestMs = 0; // the recording test's interval while it runs
    std::atomic<quint64> m_playoutRequest { 0 };

public:
    // For tests: the frequency of the synthetic microphone's tone, from
    // the next join on.
    void setToneFrequency(int hz);
    // For tests: the echo canceller of a machine microphone, from the next
    // join on (on unless set); gain control and noise suppression stay.
    void setEchoCancelling(bool on);
};

#endif // RTCENGINEIMPL_H
