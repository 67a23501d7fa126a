#ifndef RTCMICROPHONEINPUT_H
#define RTCMICROPHONEINPUT_H

#include <QByteArray>
#include <QString>

#include <atomic>

typedef struct _GstElement GstElement;
typedef struct _GstObject GstObject;

// Where the sound of our feed starts, inside the feed's pipeline: the
// chosen microphone opened through its device's own element, the
// synthetic tone where that is the chosen microphone, silence where there
// is none. A microphone that cannot be opened, posts an error or stops
// delivering is replaced by silence in place: the feed goes on, and the
// class never hears a stand-in tone. Used on the feed's own Qt thread;
// owns() and the delivery count are read on streaming threads.
class RtcMicrophoneInput
{
public:
    // A machine microphone that delivers nothing for this long has stopped.
    static const int kStallMs = 3000;

    // target: the element the source links to (it takes raw sound).
    RtcMicrophoneInput(GstElement *pipeline, GstElement *target);
    ~RtcMicrophoneInput();

    RtcMicrophoneInput(const RtcMicrophoneInput &) = delete;
    RtcMicrophoneInput &operator=(const RtcMicrophoneInput &) = delete;

    // Opens the microphone of that id (the synthetic one plays toneHz);
    // false, with why, when it cannot: silence is linked instead. An empty
    // id links silence and is no failure.
    bool open(const QByteArray &deviceId, int toneHz, QString *why);
    // The microphone failed after it was opened: silence from now on.
    void useSilence();

    // The name of our source that object is or is inside (its errors are
    // the microphone's, not the feed's); empty for none.
    static QByteArray ownerOf(GstObject *object);
    // The name of the source linked now.
    QByteArray sourceName() const { return m_sourceName; }
    // A machine microphone is in use and has delivered nothing for kStallMs.
    bool stalled() const;
    // Counts the time without sound from now on.
    void rearm() { m_lastDelivery = currentMicroseconds(); }
    static qint64 currentMicroseconds();
    // The device opened last (empty: silence from the start).
    QByteArray deviceId() const { return m_deviceId; }
    bool silent() const { return m_silent; }
    bool synthetic() const { return m_synthetic; }

private:
    bool link(GstElement *source, QString *why);
    void dropSource();

    GstElement *m_pipeline;
    GstElement *m_target;
    GstElement *m_source = nullptr;
    QByteArray m_sourceName;
    QByteArray m_deviceId;
    bool m_silent = true;
    bool m_synthetic = false;
    std::atomic<qint64> m_lastDelivery { 0 }; // monotonic µs
};

#endif // RTCMICROPHONEINPUT_H
