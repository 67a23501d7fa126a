/*
 * Holds free functions that test code calls against an engine. Most cast the engine to
 * RtcEngineImpl and then either forward to its members or run a handler callback on the engine's
 * callback thread. They return false, -1 or an empty value when the engine is not an
 * RtcEngineImpl. The rest need no engine: they reach the process-wide device list, the WebRTC peer
 * settings, the sync marks and the GStreamer start hook. mediaMessagesKept reads GStreamer's leaks
 * tracer to count objects left behind between calls.
 */
#include "rtctesthooks.h"

#include "rtcdevice.h"
#include "rtcdevicelist.h"
#include "rtcengineimpl.h"
#include "rtcgstpipeline.h"
#include "rtcsyncmarks.h"
#include "rtcwebrtcpeer.h"

#include <gst/gst.h>

#include <atomic>

namespace RtcTestHooks {

namespace {

RtcEngineImpl *impl(agora::rtc::IRtcEngine *engine)
{
    // dynamic_cast gives null for a null engine or any other implementation, which every caller
    // below turns into its failure value.
    return dynamic_cast<RtcEngineImpl *>(engine);
}

// A text the callback may read while it runs, and no longer: it is
// overwritten and freed right after, as a service's buffer would be.
bool withText(agora::rtc::IRtcEngine *engine, const char *text,
              std::function<void(agora::rtc::IRtcEngineEventHandler &, const char *)> call)
{
    // Kept apart because the copy turns a null text into an empty one.
    const bool isNull = text == nullptr;
    const QByteArray copy(text ? text : "");
    // The lambda holds its own copy, so the text stays alive until the callback thread runs it,
    // even after this function has returned.
    return runOnCallbackThread(engine, [isNull, copy, call](agora::rtc::IRtcEngineEventHandler &handler) {
        // A fresh copy on each run, so filling it after the call leaves the captured text intact.
        QByteArray buffer = copy;
        call(handler, isNull ? nullptr : buffer.data());
        buffer.fill('#');
    });
}

} // namespace

bool runOnCallbackThread(agora::rtc::IRtcEngine *engine, std::function<void(agora::rtc::IRtcEngineEventHandler &)> call)
{
    RtcEngineImpl *e = impl(engine);
    return e && e->runOnCallbackThread(call);
}

bool triggerConnectionInterrupted(agora::rtc::IRtcEngine *engine)
{
    return runOnCallbackThread(engine, [](agora::rtc::IRtcEngineEventHandler &h) { h.onConnectionInterrupted(); });
}

bool triggerConnectionLost(agora::rtc::IRtcEngine *engine)
{
    return runOnCallbackThread(engine, [](agora::rtc::IRtcEngineEventHandler &h) { h.onConnectionLost(); });
}

bool triggerRejoinChannelSuccess(agora::rtc::IRtcEngine *engine, const QByteArray &channel, agora::rtc::uid_t uid)
{
    return withText(engine, channel.constData(), [uid](agora::rtc::IRtcEngineEventHandler &h, const char *text) {
        h.onRejoinChannelSuccess(text, uid, 0);
    });
}

bool triggerRequestChannelKey(agora::rtc::IRtcEngine *engine)
{
    return runOnCallbackThread(engine, [](agora::rtc::IRtcEngineEventHandler &h) { h.onRequestChannelKey(); });
}

bool triggerStreamMessageError(agora::rtc::IRtcEngine *engine, agora::rtc::uid_t uid, int streamId, int code, int missed,
                               int cached)
{
    return runOnCallbackThread(engine, [=](agora::rtc::IRtcEngineEventHandler &h) {
        h.onStreamMessageError(uid, streamId, code, missed, cached);
    });
}

bool triggerWarning(agora::rtc::IRtcEngine *engine, int code, const char *message)
{
    return withText(engine, message, [code](agora::rtc::IRtcEngineEventHandler &h, const char *text) { h.onWarning(code, text); });
}

bool triggerError(agora::rtc::IRtcEngine *engine, int code, const char *message)
{
    return withText(engine, message, [code](agora::rtc::IRtcEngineEventHandler &h, const char *text) { h.onError(code, text); });
}

bool deliverDecodedFrame(agora::rtc::IRtcEngine *engine, agora::rtc::uid_t uid, const QImage &image)
{
    RtcEngineImpl *e = impl(engine);
    if (!e)
        return false;
    // deliverDecodedFrame returns nothing, so success here only means the engine was an
    // RtcEngineImpl.
    e->deliverDecodedFrame(uid, image);
    return true;
}

bool deliverVideoFrame(agora::rtc::IRtcEngine *engine, agora::rtc::uid_t uid, int width, int height, const QByteArray &argb,
                       int rotation, bool mirrored)
{
    RtcEngineImpl *e = impl(engine);
    return e && e->deliverVideoFrame(uid, width, height, argb, rotation, mirrored);
}

bool hasVideoBinding(agora::rtc::IRtcEngine *engine, agora::rtc::uid_t uid)
{
    RtcEngineImpl *e = impl(engine);
    return e && e->hasRender(uid);
}

qint64 framesDecoded(agora::rtc::IRtcEngine *engine, agora::rtc::uid_t uid)
{
    RtcEngineImpl *e = impl(engine);
    return e ? e->framesDecodedForTests(uid) : -1;
}

qint64 longestSoundGapMs(agora::rtc::IRtcEngine *engine, agora::rtc::uid_t uid)
{
    RtcEngineImpl *e = impl(engine);
    return e ? e->longestSoundGapForTests(uid) : -1;
}

int holdPublisherAnswers(agora::rtc::IRtcEngine *engine, bool hold)
{
    RtcEngineImpl *e = impl(engine);
    return e ? e->holdAnswersForTests(hold) : -1;
}

bool cameraTestRunning(agora::rtc::IRtcEngine *engine)
{
    RtcEngineImpl *e = impl(engine);
    return e && e->hasCameraTestView();
}

bool receiveRelayMessage(agora::rtc::IRtcEngine *engine, const QByteArray &topic, const QByteArray &payload)
{
    RtcEngineImpl *e = impl(engine);
    // True whenever the engine is an RtcEngineImpl, whatever the message did.
    if (e)
        e->receiveRelayMessage(topic, payload);
    return e != nullptr;
}

bool setConnectionLostTimeout(agora::rtc::IRtcEngine *engine, int ms)
{
    RtcEngineImpl *e = impl(engine);
    return e && e->setConnectionLostTimeout(ms);
}

void setDevices(int kind, const QList<TestDevice> &devices)
{
    QList<RtcDevice> list;
    for (const TestDevice &device : devices)
        list.append(RtcDevice { device.id, device.name, {}, {} });
    RtcDeviceList::setDevices(kind, list);
}

bool plugDevice(agora::rtc::IRtcEngine *engine, int kind, const TestDevice &device)
{
    RtcEngineImpl *e = impl(engine);
    // The device is added to the list even when the engine is not an RtcEngineImpl, in which case
    // false comes back with the list already changed.
    RtcDeviceList::plug(kind, { device.id, device.name, {}, {} });
    return e && e->notifyDeviceState(kind, device.id, agora::rtc::MEDIA_DEVICE_STATE_ACTIVE);
}

bool unplugDevice(agora::rtc::IRtcEngine *engine, int kind, const QByteArray &id)
{
    RtcEngineImpl *e = impl(engine);
    // An id not in the list changes nothing and notifies no one.
    if (!RtcDeviceList::unplug(kind, id))
        return false;
    return e && e->notifyDeviceState(kind, id, agora::rtc::MEDIA_DEVICE_STATE_UNPLUGGED);
}

void resetDevices()
{
    RtcDeviceList::reset();
}

void useDeviceProvider(std::unique_ptr<RtcDeviceProvider> provider)
{
    RtcDeviceList::setProvider(std::move(provider));
}

void setDeviceStartWaitMs(int ms)
{
    RtcDeviceList::setStartWaitMs(ms);
}

QString playbackTestFile(agora::rtc::IRtcEngine *engine)
{
    RtcEngineImpl *e = impl(engine);
    return e ? e->playbackTestFileForTests() : QString();
}

int playbackTestPasses(agora::rtc::IRtcEngine *engine, bool *silent)
{
    RtcEngineImpl *e = impl(engine);
    return e ? e->playbackTestPassesForTests(silent) : -1;
}

QJsonValue parameter(agora::rtc::IRtcEngine *engine, const QString &key)
{
    RtcEngineImpl *e = impl(engine);
    return e ? e->parameter(key) : QJsonValue(QJsonValue::Undefined);
}

bool setToneFrequency(agora::rtc::IRtcEngine *engine, int hz)
{
    RtcEngineImpl *e = impl(engine);
    // Accepts 1 to 20000 Hz; 0 or 25000, for example, is rejected without touching the engine.
    if (!e || hz <= 0 || hz > 20000)
        return false;
    e->setToneFrequency(hz);
    return true;
}

bool setEchoCancelling(agora::rtc::IRtcEngine *engine, bool on)
{
    RtcEngineImpl *e = impl(engine);
    if (!e)
        return false;
    e->setEchoCancelling(on);
    return true;
}

QByteArray optionText(agora::rtc::IRtcEngine *engine, const QString &key)
{
    RtcEngineImpl *e = impl(engine);
    return e ? e->optionText(key) : QByteArray();
}

int mediaMessagesKept()
{
    // Process-wide: once tracking has started it stays started for every later call.
    static std::atomic<bool> tracking { false };
    int count = -1;
    GList *tracers = gst_tracing_get_active_tracers();
    for (GList *item = tracers; item; item = item->next) {
        GObject *tracer = G_OBJECT(item->data);
        // Only the first active leaks tracer is read; with none, the result stays -1.
        if (count >= 0 || qstrcmp(G_OBJECT_TYPE_NAME(tracer), "GstLeaksTracer") != 0)
            continue;
        // The first call only starts tracking and reports 0; later calls read a checkpoint.
        if (!tracking.exchange(true)) {
            g_signal_emit_by_name(tracer, "activity-start-tracking");
            count = 0;
            continue;
        }
        GstStructure *checkpoint = nullptr;
        g_signal_emit_by_name(tracer, "activity-get-checkpoint", &checkpoint);
        // Made in the time and freed in it, or before it: what is left
        // of the time's own.
        const GValue *made = checkpoint ? gst_structure_get_value(checkpoint, "objects-created-list") : nullptr;
        const GValue *freed = checkpoint ? gst_structure_get_value(checkpoint, "objects-removed-list") : nullptr;
        // Example: 12 objects made and 9 freed give 3. Made 2 and freed 5 gives 0, because qMax
        // keeps the count from going below zero.
        count = qMax(0, (made ? int(gst_value_list_get_size(made)) : 0) - (freed ? int(gst_value_list_get_size(freed)) : 0));
        if (checkpoint)
            gst_structure_free(checkpoint);
    }
    // The list holds a reference to each tracer, released here.
    g_list_free_full(tracers, gst_object_unref);
    return count;
}

void setKeyFrameDistance(int frames)
{
    RtcWebrtcPeer::setKeyFrameDistanceForTests(frames);
}

void setToneProcessed(bool on)
{
    RtcWebrtcPeer::setToneProcessedForTests(on);
}

void setSyncMarks(bool on)
{
    RtcSyncMarks::setEnabled(on);
}

void requestSyncMark(bool light)
{
    RtcSyncMarks::request(light);
}

QList<SyncMark> syncMarks()
{
    QList<SyncMark> marks;
    // Copied field by field into the hook's own struct, so callers need no RtcSyncMarks type.
    for (const RtcSyncMarks::Mark &mark : RtcSyncMarks::marks())
        marks.append(SyncMark { mark.light, mark.pictureNs, mark.soundNs });
    return marks;
}

void setGstreamerStartHook(std::function<void()> hook)
{
    RtcGstPipeline::setStartHook(hook);
}

bool gstreamerStarted()
{
    return RtcGstPipeline::isStarted();
}

} // namespace RtcTestHooks
