#pragma once

#include <QImage>
#include <QString>

#include <functional>

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;
typedef struct _GstSample GstSample;
class RtcEngineLog;

// What every pipeline of the engine does alike at its ends.
namespace RtcGstPipeline {

// Starts GStreamer for the process, once; every part of the engine calls
// it before its first GStreamer call. The first start reads the plugin
// registry, and with a cold one (a first start, or after a GStreamer
// update) scans every plugin: a second on a quiet machine, far more on a
// busy one. So it runs on the engine's own threads only, never on the
// caller's (the GUI thread). Other callers wait until it is done. False,
// with the reason in why, when GStreamer cannot start.
bool start(QString *why = nullptr);
// Whether start() has finished (successfully or not).
bool isStarted();
// For tests: runs on the thread that starts GStreamer, just before it
// does (a hook that blocks holds every thread that needs GStreamer).
// Set before the first start.
void setStartHook(const std::function<void()> &hook);

// What a pipeline's owner hears of its bus, on the thread that posted the
// message; the message is not the listener's to keep or free.
typedef std::function<void(GstMessage *)> BusListener;

// The one handler of every pipeline's bus: each message is handled where
// it is posted and freed there. Warnings are logged (in log; without one,
// as the program's warnings), a changed latency is worked out again off
// the streaming thread (a branch joining a playing pipeline), and every
// message goes to listener. Set once, before the pipeline starts.
void watch(GstElement *pipeline, RtcEngineLog *log, const BusListener &listener);

// Ends the pipeline's streaming threads and detaches its bus handler: no
// callback of the pipeline's owner runs after it. The caller keeps its
// reference.
void stop(GstElement *pipeline);

// Takes a source out of its running pipeline without waiting for its
// streaming thread, which may be held downstream for as long as the
// pipeline's other end likes (webrtcbin holds what our feed sends until
// the session is negotiated): unlinked and removed at once, stopped on a
// thread of GStreamer's, once that thread lets go. Its own pad probes and
// signal handlers may still run until then.
void removeSource(GstElement *pipeline, GstElement *source);

// How a picture taken from a sample holds its pixels: copied, or reading
// the sample's buffer, held until the last copy of the image goes. Only a
// pool that grows may lend its buffers (a decoder's pictures); a source
// with a few buffers of its own (a camera's) would run out.
enum class Pixels { Copied, Shared };

// A BGRx sample as 32-bit RGB, or a null image when the sample has no
// usable size (none, or a side over maxSide) or too few bytes.
QImage imageFromSample(GstSample *sample, int maxSide, Pixels pixels = Pixels::Copied);

// A copy of the bytes of the next sample of an appsink; empty for none.
QByteArray pullBytes(GstElement *appsink);

// Drops what a sound element (an audio sink or source) holds in its ring
// buffer, the sound server's stream included: a write waiting for room
// returns at once. Nothing for other elements.
void clearSoundBuffer(GstElement *element);

} // namespace RtcGstPipeline
