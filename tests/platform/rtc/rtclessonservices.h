#ifndef RTCLESSONSERVICES_H
#define RTCLESSONSERVICES_H

#include "janusserver.h"
#include "mosquittobroker.h"
#include "pulseaudioserver.h"

#include <QList>
#include <QtGlobal>

// Who the media tests' lessons have: the teacher and the student, each
// sending a tone of its own, their roster as the engine takes it, and the
// tones of those who do not belong.
const int kTeacherTone = 440;
const int kStudentTone = 660;
const int kStrangerTone = 880;
const int kImpostorTone = 1000;
const uint kTeacher = 30001;
const uint kStudent = 20001;
const char kRoster[] = "{\"uids\":[30001,20001]}";

// What the media tests' lessons run on: a broker, Janus, and a sound server
// for each participant; the ones listed in listened are recorded from the
// start. False, with a warning naming it, when one did not start.
inline bool startLessonServices(MosquittoBroker &broker, JanusServer &janus, const QList<PulseAudioServer *> &sounds,
                                const QList<PulseAudioServer *> &listened)
{
    if (!broker.start() || !janus.start()) {
        qWarning("the broker or Janus did not start");
        return false;
    }
    for (PulseAudioServer *sound : sounds) {
        if (!sound->start()) {
            qWarning("a sound server did not start");
            return false;
        }
    }
    for (PulseAudioServer *sound : listened) {
        if (!sound->startListening()) {
            qWarning("a sound server cannot be listened to");
            return false;
        }
    }
    return true;
}

// Each sound server and its listener end by their SIGTERM handlers; false
// when one did not.
inline bool stopLessonServices(MosquittoBroker &broker, JanusServer &janus, const QList<PulseAudioServer *> &sounds)
{
    bool stopped = true;
    for (PulseAudioServer *sound : sounds)
        stopped = sound->stop() && stopped;
    janus.stop();
    broker.stop();
    return stopped;
}

#endif // RTCLESSONSERVICES_H
