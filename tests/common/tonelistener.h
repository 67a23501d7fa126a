#ifndef TONELISTENER_H
#define TONELISTENER_H

class PulseAudioServer;

// What a test's PulseAudio sink plays, heard as tones: present is a clear
// share of the sound, absent next to nothing of it.
namespace ToneListener {

const double kPresent = 0.2;
const double kAbsent = 0.02;

// The share of hz in the next ms of what pulse plays.
double listen(PulseAudioServer &pulse, double hz, int ms = 200);
// Waits until hz is (present) or is not (!present) heard.
bool waitForTone(PulseAudioServer &pulse, double hz, bool present, int timeoutMs = 15000);

} // namespace ToneListener

#endif // TONELISTENER_H
