#ifndef RTCSPEAKERREOPEN_H
#define RTCSPEAKERREOPEN_H

#include <QByteArray>

typedef struct _GstElement GstElement;

// Opens a speaker's stream anew, on the sink it is to play on, between two
// of the buffers it is fed: nothing upstream sees it stop. A stream the
// sound server moves to another sink loses as much as that sink had
// buffered ahead (seconds on one idle or just plugged in), and what the
// speaker writes next lands behind what is played: silence for seconds,
// where a stream opened anew plays at once.
class RtcSpeakerReopen
{
public:
    // Opens speaker (an audio sink in a pipeline) anew on sink, or where it
    // is where sink is empty. The sink is given to it only while it is
    // closed: the stream never moves live. Asked again before an earlier
    // reopening has settled, the later sink wins. Not done once its
    // pipeline is being stopped.
    static void reopen(GstElement *speaker, const QByteArray &sink);
};

#endif // RTCSPEAKERREOPEN_H
