#ifndef RTCENGINELIBRARY_H
#define RTCENGINELIBRARY_H

#include "platform/rtc/rtcengine.h"

#include <functional>

class QObject;

// The RTC engine's library with GStreamer and the media libraries under
// it (a score of shared objects) is loaded when the first engine is made,
// not with the program: the login and course windows never need it.
namespace RtcEngineLibrary {

// A new engine; null, logged, when the library cannot be loaded.
agora::rtc::IRtcEngine *createEngine();
// Opens the library on a worker thread (its loading and relocating takes a
// good part of a turn, more on a busy machine); loaded then runs on
// context's thread from its event loop, unless context is gone, whether or
// not the library could be opened. An engine made after that is made at
// once.
void loadInBackground(QObject *context, std::function<void()> loaded);
// Stops the engines still running; nothing when the library was never
// loaded.
void stopEngines();
// Whether the library is in the process (for tests and start-up figures).
bool isLoaded();

} // namespace RtcEngineLibrary

#endif // RTCENGINELIBRARY_H
