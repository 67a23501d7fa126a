#ifndef RTCSYNCMARKS_H
#define RTCSYNCMARKS_H

#include <QList>

#include <QtGlobal>

typedef struct _GstElement GstElement;

// For tests: marks in our feed that show whether a receiver keeps its
// pictures in step with its sound. Where they are on, every picture we
// send is dark and our sound is silence, until a mark asked for turns the
// picture white and lets the sound through (or back): the picture changes
// with the first frame after the request, and the sound with the first
// sample of that frame's time on the feed's clock, so a receiver in step
// shows the one as it plays the other. Process-wide, as the device lists
// are; every feed made while they are on carries them.
class RtcSyncMarks
{
public:
    struct Mark
    {
        bool light = false;
        // The moment, on our feed's clock (the machine's monotonic one),
        // of the first frame and the first sample that changed; -1 while
        // the sound has not yet.
        qint64 pictureNs = -1;
        qint64 soundNs = -1;
    };

    static void setEnabled(bool on);
    static bool enabled();
    // Our feed's pipeline: its pictures ("video", an appsrc) and its sound
    // before the mute ("microphone", 16-bit mono at rate) are marked.
    static void attach(GstElement *pipeline, int rate);
    // The picture and sound turn light (or dark again) from the next frame on.
    static void request(bool light);
    // Every mark whose picture and sound have both changed, oldest first.
    static QList<Mark> marks();
};

#endif // RTCSYNCMARKS_H
