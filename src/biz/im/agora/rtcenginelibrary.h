#ifndef RTCENGINELIBRARY_H
#define RTCENGINELIBRARY_H

#include "platform/rtc/rtcengine.h"

// The RTC engine's library with GStreamer and the media libraries under
// it (a score of shared objects) is loaded when the first engine is made,
// not with the program: the login and course windows never need it.
namespace RtcEngineLibrary {

// A new engine; null, logged, when the library cannot be loaded.
agora::rtc::IRtcEngine *createEngine();
// Stops the engines still running; nothing when the library was never
// loaded.
void stopEngines();
// Whether the library is in the process (for tests and start-up figures).
bool isLoaded();

} // namespace RtcEngineLibrary

#endif // RTCENGINELIBRARY_H
