/*
 * Listens to a test's PulseAudio sink and measures one tone's share through ToneDetector, polling
 * until that share rises above kPresent or falls below kAbsent.
 */
#include "tonelistener.h"

#include "pulseaudioserver.h"
#include "tonedetector.h"

#include <QDeadlineTimer>

double ToneListener::listen(PulseAudioServer &pulse, double hz, int ms)
{
    return ToneDetector::share(pulse.heard(ms), PulseAudioServer::kRecordRate, hz);
}

bool ToneListener::waitForTone(PulseAudioServer &pulse, double hz, bool present, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const double share = listen(pulse, hz);
        // A share between kAbsent and kPresent satisfies neither wait.
        if (present ? share > kPresent : share < kAbsent)
            return true;
    }
    return false;
}
