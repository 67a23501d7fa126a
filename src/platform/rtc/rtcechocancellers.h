#ifndef RTCECHOCANCELLERS_H
#define RTCECHOCANCELLERS_H

#include <QByteArray>
#include <QString>
#include <QVector>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
class RtcEngineLog;

// Our microphone's echo cancellers in our feed's pipeline: one webrtcdsp
// per echo probe of what we play (RtcEchoReference), in a row. The one of
// the first probe comes last and also controls gain and suppresses noise;
// each other cancels echo alone, ahead of it: a gain that changes ahead of
// a canceller would be part of the echo path it has to learn. A canceller
// whose probe plays nothing lets the sound pass as it is. A probe made
// while the feed is sent gets a canceller put at the head of the row as
// the sound flows. Lives on its pipeline owner's thread.
class RtcEchoCancellers
{
public:
    // The row in a pipeline description, each element followed by "! ".
    // Without cancelling: the first's gain control and noise suppression
    // alone. Nothing without probes.
    static QByteArray description(const QVector<QByteArray> &probes, bool cancelling);

    // The row of description(probes, true), made in pipeline already.
    RtcEchoCancellers(GstElement *pipeline, const QVector<QByteArray> &probes, RtcEngineLog *log);
    ~RtcEchoCancellers();

    RtcEchoCancellers(const RtcEchoCancellers &) = delete;
    RtcEchoCancellers &operator=(const RtcEchoCancellers &) = delete;

    bool isValid() const { return m_ahead != nullptr; }
    bool cancels(const QByteArray &probe) const { return m_probes.contains(probe); }
    int count() const { return m_probes.size(); }
    // A canceller of probe's echo at the head of the row: started here,
    // then linked in between two buffers (the sound waits only for the
    // relinking), which is logged. False, with why, when it cannot be
    // started; the row stays as it was.
    bool add(const QByteArray &probe, QString *why);

private:
    GstElement *m_pipeline; // the owner's
    GstPad *m_ahead = nullptr; // what feeds the row
    RtcEngineLog *m_log;
    QVector<QByteArray> m_probes;
};

#endif // RTCECHOCANCELLERS_H
