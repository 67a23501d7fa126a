#ifndef RTCMICROPHONEMETER_H
#define RTCMICROPHONEMETER_H

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

typedef struct _GstElement GstElement;

// The level of a microphone for the recording device test, from its
// samples, on the engine's 0-255 volume scale. The microphone is opened
// through its device's own element (any sound system). One that cannot be
// opened, fails, delivers nothing for kGraceMs or is moved by the sound
// server to another source (a speaker's monitor, say) has no level: the
// test says so, and never shows one made up nor another source's.
class RtcMicrophoneMeter : public QObject
{
    Q_OBJECT

public:
    static const int kGraceMs = 2000;

    explicit RtcMicrophoneMeter(QObject *parent = nullptr);
    ~RtcMicrophoneMeter() override;

    // A listed microphone's id; false, with why, when it cannot be opened.
    bool start(const QByteArray &deviceId, QString *why);
    void stop();
    // The microphone the last start() opened (or tried to).
    QByteArray deviceId() const { return m_deviceId; }
    // The loudest sample since the last call, 0-255; -1 when nothing came
    // since, with why once the microphone has failed.
    int takeLevel(QString *why);

    // The peak of 16-bit signed samples, scaled to 0-255.
    static int levelOf(const QByteArray &samples);

private:
    static int onNewSample(GstElement *sink, void *self);

    GstElement *m_pipeline = nullptr;
    GstElement *m_source = nullptr; // the pipeline's
    QByteArray m_deviceId;
    QByteArray m_chosenSource; // see RtcMicrophoneInput::chosenSourceOf
    // The server told the source its stream changed: its samples count
    // for nothing until takeLevel() has looked where it records.
    std::atomic<bool> m_changed { false };
    std::atomic<int> m_peak { -1 };
    std::atomic<qint64> m_lastDelivery { 0 }; // monotonic µs
    QMutex m_mutex;
    QString m_failure; // an error the pipeline posted
};

#endif // RTCMICROPHONEMETER_H
