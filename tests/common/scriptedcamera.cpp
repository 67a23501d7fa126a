/*
 * Makes a GStreamer device whose element is a live test picture, with a probe that holds pictures
 * back on the test's command. ScriptedCamera and every element opened from its device share one
 * Control through shared_ptr. The test's setters write it while the probe reads it on GStreamer's
 * streaming threads, so its fields are atomic. The GstDevice keeps a heap-allocated shared_ptr,
 * freed in finalizeCamera, so Control lasts as long as any holder.
 */
#include "scriptedcamera.h"

#include "platform/rtc/rtcgstpipeline.h"

#include <QElapsedTimer>

#include <gst/gst.h>

#include <atomic>

struct ScriptedCamera::Control
{
    // Read once per opening, so a change holds only for openings after it.
    std::atomic<qint64> firstPictureDelayMs { 0 };
    // Read for every picture, so a change acts on open cameras at once.
    std::atomic<bool> stalled { false };
    std::atomic<int> openings { 0 };
};

namespace {

using Control = ScriptedCamera::Control;

struct ScriptedCameraDevice
{
    // The parent instance must come first for GObject's casts to work.
    GstDevice parent;
    // A plain pointer, because GObject allocates the instance without running C++ constructors, so
    // a shared_ptr member would never be built.
    std::shared_ptr<Control> *control;
};
struct ScriptedCameraDeviceClass
{
    GstDeviceClass parent;
};
G_DEFINE_TYPE(ScriptedCameraDevice, scripted_camera_device, GST_TYPE_DEVICE)

// What one opening lets through: nothing while the camera stalls, nothing
// before its first picture is due.
struct Opening
{
    std::shared_ptr<Control> control;
    qint64 delayMs;
    QElapsedTimer sinceFirstBuffer;
};

GstPadProbeReturn holdBack(GstPad *, GstPadProbeInfo *, gpointer data)
{
    auto *opening = static_cast<Opening *>(data);
    // The delay counts from the first picture to reach the pad, not from the opening: with 500 ms,
    // every picture in the first 500 ms after it is dropped.
    if (!opening->sinceFirstBuffer.isValid())
        opening->sinceFirstBuffer.start();
    if (opening->control->stalled.load() || opening->sinceFirstBuffer.elapsed() < opening->delayMs)
        return GST_PAD_PROBE_DROP;
    return GST_PAD_PROBE_OK;
}

GstElement *createCamera(GstDevice *device, const gchar *name)
{
    const std::shared_ptr<Control> control = *reinterpret_cast<ScriptedCameraDevice *>(device)->control;
    // TRUE gives the bin a ghost "src" pad for its unlinked source pad; the probe below goes on
    // that pad.
    GstElement *bin = gst_parse_bin_from_description("videotestsrc is-live=true pattern=ball", TRUE, nullptr);
    if (!bin)
        return nullptr;
    if (name)
        gst_object_set_name(GST_OBJECT(bin), name);
    // Counted only once the bin exists.
    ++control->openings;
    GstPad *pad = gst_element_get_static_pad(bin, "src");
    // The probe owns the Opening; its destroy callback deletes it when the probe or the pad goes
    // away.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &holdBack,
                      new Opening { control, control->firstPictureDelayMs.load(), {} },
                      [](gpointer data) { delete static_cast<Opening *>(data); });
    gst_object_unref(pad);
    return bin;
}

void finalizeCamera(GObject *object)
{
    delete reinterpret_cast<ScriptedCameraDevice *>(object)->control;
    G_OBJECT_CLASS(scripted_camera_device_parent_class)->finalize(object);
}

void scripted_camera_device_class_init(ScriptedCameraDeviceClass *klass)
{
    GST_DEVICE_CLASS(klass)->create_element = &createCamera;
    G_OBJECT_CLASS(klass)->finalize = &finalizeCamera;
}

void scripted_camera_device_init(ScriptedCameraDevice *device)
{
    device->control = nullptr;
}

} // namespace

ScriptedCamera::ScriptedCamera(const QByteArray &id, const QByteArray &name)
    : m_control(std::make_shared<Control>())
{
    RtcGstPipeline::start();
    auto *object = static_cast<ScriptedCameraDevice *>(
        g_object_new(scripted_camera_device_get_type(), "display-name", name.constData(), "device-class", "Video/Source", nullptr));
    object->control = new std::shared_ptr<Control>(m_control);
    m_device.id = id;
    m_device.name = name;
    // g_object_ref_sink takes over the floating reference, so the deleter's unref is the last one
    // and finalizeCamera runs then.
    m_device.source = std::shared_ptr<GstDevice>(GST_DEVICE(g_object_ref_sink(object)),
                                                 [](GstDevice *device) { gst_object_unref(device); });
}

RtcDevice ScriptedCamera::device() const
{
    return m_device;
}

void ScriptedCamera::setFirstPictureDelayMs(qint64 ms)
{
    m_control->firstPictureDelayMs = ms;
}

void ScriptedCamera::setStalled(bool stalled)
{
    m_control->stalled = stalled;
}

int ScriptedCamera::openings() const
{
    return m_control->openings.load();
}
