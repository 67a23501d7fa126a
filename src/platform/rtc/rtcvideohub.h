#ifndef RTCVIDEOHUB_H
#define RTCVIDEOHUB_H

#include "mediaengine.h"
#include "rtcbase.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>

#include <functional>

class QTimer;
class RtcEngineLog;
class RtcRenderCallback;
class RtcVideoCapture;
class RtcVideoFrame;

// What the capture should do now; the engine sets it whenever it changes.
struct RtcCaptureState
{
    bool preview = false; // show the picture in the local view
    bool send = false;    // hand the pictures to the sender
    QString userId;
    QByteArray cameraId; // the chosen camera (the synthetic one is drawn); empty: none
    // The camera list is the device monitor's answer: without it, no
    // camera is not yet a machine without one.
    bool camerasKnown = true;
    QString cameraName;
    QSize videoSize { 640, 480 }; // of the video profile
    int framesPerSecond = 15;
    bool screen = false; // the screen instead of the camera
    quintptr windowId = 0; // 0: the whole desktop
    QRect rect;            // empty: all of it
};

// The engine's video thread: one external render per bound view, made by
// the program's render factory, fed with frames and released here; and
// our own pictures: the chosen camera or, while it is shared, the screen.
// Without pictures from the camera (none, failed, still opening) nothing
// is shown or sent in their place; the synthetic picture is drawn only for
// the synthetic camera while it is listed, which only the test setting
// does. A machine without a camera is told as a camera that fails. A
// camera that failed (or that opened and gave no picture within
// kCameraFirstPictureMs, or gave none for that long after pictures: one
// that stalls without an error would otherwise send its last picture
// over and over) is tried again every kCameraRetryMs until it
// gives pictures, so one that comes back (plugged in again, freed by
// another program) is used again by itself; each try of one that gave no
// picture in time waits twice as long for it, up to
// kCameraFirstPictureMaxMs, so a slow camera is used in the end (each
// wait with an eighth more for a picture on its way as it ends); one that
// keeps failing soon after its first picture waits twice as long each
// time, up to kCameraRetryMaxMs (each such turn tells the others of the
// camera off and on again). Every public
// operation is called on the video thread. Pictures are made and handed on
// only while the application lives: once its destructor runs the hub shows
// and sends nothing more, and its bindings can still be released.
class RtcVideoHub : public QObject
{
    Q_OBJECT

public:
    static const int kCameraRetryMs = 2000;
    static const int kCameraRetryMaxMs = 64000;
    // A camera that fails within this long of its first picture flaps.
    static const int kCameraSteadyMs = 10000;
    // A camera that opened but has given no picture this long after, or
    // no new one this long after the last, fails as one that reports an
    // error does (a driver that hangs, a device that gives nothing).
    static const int kCameraFirstPictureMs = 6000;
    // Each later try of a camera that gave none in time waits twice as
    // long, up to this.
    static const int kCameraFirstPictureMaxMs = 48000;

    // How long the camera's waits are; the constants above unless a test
    // sets others.
    struct CameraTimes
    {
        int retryMs = kCameraRetryMs;
        int retryMaxMs = kCameraRetryMaxMs;
        int steadyMs = kCameraSteadyMs;
        int firstPictureMs = kCameraFirstPictureMs;
        int firstPictureMaxMs = kCameraFirstPictureMaxMs;
    };

    explicit RtcVideoHub(QObject *parent = nullptr);
    ~RtcVideoHub() override;

    void setCameraTimes(const CameraTimes &times) { m_times = times; }
    void setFactory(agora::media::IExternalVideoRenderFactory *factory);
    void setLog(RtcEngineLog *log) { m_log = log; }
    // Binds view to the video of uid (0: the local user); a null view, or
    // a view that another binding already uses, ends that binding first.
    void bind(agora::rtc::uid_t uid, void *view, int renderMode);
    void deliverFrame(agora::rtc::uid_t uid, const RtcVideoFrame &frame, int rotation, bool mirrored);
    void viewDestroyed(void *view);
    void releaseAll();

    void setCapture(const RtcCaptureState &state);
    // The camera test's view: shows the camera's picture whatever else
    // the capture does; null ends the test.
    void setTestView(void *view);
    // Receives each picture to send while state.send is on.
    void setSender(const std::function<void(const QImage &)> &sender);
    // Told when the chosen camera cannot be used, or there is none
    // (nothing is sent in its place; camera is then empty): once until a
    // camera gives pictures, and again when the camera test starts while
    // the chosen one still fails. camera is the chosen camera's id.
    void setWarningSink(const std::function<void(const QByteArray &camera, const QString &why)> &sink);
    // Told when the camera gives its first picture after it was opened,
    // and again (again true) when the camera test starts while it gives
    // pictures.
    void setReadySink(const std::function<void(const QByteArray &camera, bool again)> &sink);
    // Told whenever we come to have no camera pictures to send (none
    // chosen, or the chosen one failed: true) or have them again (false).
    // A camera that is still opening is not dark: it has sent nothing yet.
    // Not dark while the screen is shared.
    void setDarkSink(const std::function<void(bool)> &sink);
    // Told whenever a remote uid's video starts or stops being shown (a
    // render of a view bound to it), on the video thread.
    void setShownSink(const std::function<void(agora::rtc::uid_t, bool)> &sink);
    // A grab of the screen, handed over from the GUI thread.
    void setScreenImage(const QImage &image);

    bool hasRender(agora::rtc::uid_t uid) const { return m_renders.contains(uid); }
    bool hasTestView() const { return m_test.view != nullptr; }

private:
    struct Binding
    {
        void *view = nullptr;
        agora::media::IExternalVideoRender *render = nullptr;
        RtcRenderCallback *callback = nullptr;
    };

    void unbind(agora::rtc::uid_t uid);
    // Tells the shown sink of each remote uid shown or no longer shown
    // since the last call.
    void reportShown();
    Binding makeBinding(void *view, int renderMode);
    static void releaseBinding(const Binding &binding);
    void updateTimer();
    void captureTick();
    void requestScreenGrab();
    // Opens or closes the camera and the screen source as the state asks.
    void updateSources();
    void closeCamera(bool fromItsSignal = false);
    void closeScreen(bool fromItsSignal = false);
    void cameraFailed(const QString &why);
    // Fails a camera that gave pictures and then no new one for as long
    // as a first one may take.
    void failStalledCamera();
    // A failure of the chosen camera: told once a streak, tried again later.
    void cameraDown(const QByteArray &camera, const QString &why);
    void warnCamera(const QByteArray &camera, const QString &why);
    void retryCamera();
    // Forgets the failures of a camera: another one chosen, or the capture
    // stopped.
    void resetCameraFailures();
    // The camera gives pictures: no longer down (its flaps are kept).
    void endCameraStreak();
    void cameraGivesPictures(const QByteArray &camera);
    bool dark() const;
    void reportDark();

    RtcEngineLog *m_log = nullptr;
    agora::media::IExternalVideoRenderFactory *m_factory = nullptr;
    QHash<agora::rtc::uid_t, Binding> m_renders;
    Binding m_test;
    RtcCaptureState m_capture;
    std::function<void(const QImage &)> m_sender;
    std::function<void(const QByteArray &, const QString &)> m_warningSink;
    std::function<void(const QByteArray &, bool)> m_readySink;
    std::function<void(bool)> m_darkSink;
    bool m_reportedDark = false;
    std::function<void(agora::rtc::uid_t, bool)> m_shownSink;
    QSet<agora::rtc::uid_t> m_reportedShown;
    RtcVideoCapture *m_camera = nullptr;
    QByteArray m_cameraOpen;   // the id m_camera captures
    bool m_cameraSeen = false; // m_camera gave a picture
    QElapsedTimer m_cameraSeenSince;
    int m_cameraFlaps = 0; // failures in a row soon after a first picture
    int m_cameraLate = 0;  // tries in a row that gave no picture in time
    // The chosen camera failed and has given no picture since; the retry
    // timer runs while it is not tried.
    bool m_cameraDown = false;
    QString m_cameraWhy; // why it failed last
    QTimer *m_cameraRetry;
    QTimer *m_cameraFirstPicture; // runs while m_camera has given none
    int m_cameraFirstPictureLimitMs = 0; // what the running wait allows
    bool m_syntheticSeen = false;
    bool m_syntheticListed = false; // the chosen synthetic camera is listed
    CameraTimes m_times;
    QSize m_cameraSize;        // the format m_camera gives
    int m_cameraRate = 0;
    RtcVideoCapture *m_screenCapture = nullptr;
    bool m_screenFailed = false; // the Qt grab takes over
    QTimer *m_captureTimer;
    quint64 m_frameNumber = 0;
    QImage m_screen;
    bool m_grabPending = false;
};

#endif // RTCVIDEOHUB_H
