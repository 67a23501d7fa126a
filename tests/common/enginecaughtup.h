#ifndef ENGINECAUGHTUP_H
#define ENGINECAUGHTUP_H

#include "platform/rtc/rtctesthooks.h"

#include <QSemaphore>

#include <memory>

// Returns once the engine's callback thread has run everything handed to it
// so far (each option set, and what it told the program of it), without
// letting the GUI thread take what was told: a test can then act before a
// callback's signal arrives. False when the thread did not get there within
// 10 s.
inline bool engineCaughtUp(agora::rtc::IRtcEngine *engine)
{
    auto done = std::make_shared<QSemaphore>();
    if (!RtcTestHooks::runOnCallbackThread(engine, [done](agora::rtc::IRtcEngineEventHandler &) { done->release(); }))
        return false;
    return done->tryAcquire(1, 10000);
}

#endif // ENGINECAUGHTUP_H
