/*
 * Runs each video source in a GStreamer pipeline of its own: the source feeds videorate,
 * videoconvert, videoscale and a caps filter into an appsink that keeps only the newest buffer.
 * Each sample reaches onNewSample on a streaming thread and becomes a QImage. That image replaces
 * the stored picture under the mutex and restarts the stall clock, and latest() and
 * msSinceLatest() read both from the owner's thread. An error or end of stream on the bus records
 * the first reason and emits failed() queued to the object's thread.
 */
#include "rtcvideocapture.h"

#include "rtcgstpipeline.h"

#include <QMetaObject>
#include <QMutexLocker>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

namespace {

// The largest picture taken from a source; anything claiming more is
// refused rather than allocated.
const int kMaxSourceSide = 8192;

void ensureCaptureGstreamer()
{
    RtcGstPipeline::start();
}

} // namespace

RtcVideoCapture *RtcVideoCapture::create(GstElement *source, const Format &format, QString *why)
{
    ensureCaptureGstreamer();
    if (!source) {
        *why = QStringLiteral("the source element was not made");
        return nullptr;
    }
    // When start fails, deleting the object lets the destructor stop and unref whatever pipeline
    // start already made.
    auto *capture = new RtcVideoCapture;
    if (!capture->start(source, format, why)) {
        delete capture;
        return nullptr;
    }
    return capture;
}

RtcVideoCapture *RtcVideoCapture::createScreen(const QByteArray &display, quintptr windowId, const QRect &rect,
                                               const Format &format, QString *why)
{
    ensureCaptureGstreamer();
    GstElement *source = gst_element_factory_make("ximagesrc", nullptr);
    if (!source) {
        *why = QStringLiteral("GStreamer has no ximagesrc");
        return nullptr;
    }
    // Damage events only help a remote display; every picture is taken whole.
    g_object_set(source, "use-damage", FALSE, nullptr);
    if (!display.isEmpty())
        g_object_set(source, "display-name", display.constData(), nullptr);
    if (windowId)
        g_object_set(source, "xid", gulong(windowId), nullptr);
    // For a rect at (10,20) of size 100x50, right() is 109 and bottom() is 69, so startx 10
    // through endx 109 covers exactly 100 columns.
    if (!rect.isEmpty()) {
        // The corners are inclusive.
        g_object_set(source, "startx", guint(qMax(0, rect.left())), "starty", guint(qMax(0, rect.top())), "endx",
                     guint(qMax(0, rect.right())), "endy", guint(qMax(0, rect.bottom())), nullptr);
    }
    return create(source, format, why);
}

RtcVideoCapture::~RtcVideoCapture()
{
    if (!m_pipeline)
        return;
    RtcGstPipeline::stop(m_pipeline);
    gst_object_unref(m_pipeline);
}

bool RtcVideoCapture::start(GstElement *source, const Format &format, QString *why)
{
    m_pipeline = gst_pipeline_new(nullptr);
    // Sinking the floating reference leaves one reference owned here, which the destructor's
    // single unref drops.
    gst_object_ref_sink(m_pipeline);
    gst_bin_add(GST_BIN(m_pipeline), source);

    // At 15 fps and 640x480 the caps become
    // video/x-raw,format=BGRx,framerate=15/1,width=640,height=480,pixel-aspect-ratio=1/1; a rate
    // of zero or less becomes 1/1.
    QByteArray caps = "video/x-raw,format=BGRx,framerate=" + QByteArray::number(qMax(1, format.framesPerSecond)) + "/1";
    if (format.size.isValid())
        caps += ",width=" + QByteArray::number(format.size.width()) + ",height=" + QByteArray::number(format.size.height())
            + ",pixel-aspect-ratio=1/1";
    // Paced first, so only the pictures kept are converted and scaled.
    const QByteArray description = "videorate ! videoconvert ! videoscale add-borders=true ! " + caps
        + " ! appsink name=frames emit-signals=true max-buffers=1 drop=true";
    GError *error = nullptr;
    // TRUE gives the bin ghost pads for its unlinked ends, so it links to source as one element.
    // An element returned together with an error is refused too.
    GstElement *rest = gst_parse_bin_from_description(description.constData(), TRUE, &error);
    if (!rest || error) {
        *why = QStringLiteral("the capture pipeline was not made: %1").arg(QString::fromUtf8(error ? error->message : ""));
        g_clear_error(&error);
        if (rest)
            gst_object_unref(rest);
        return false;
    }
    gst_bin_add(GST_BIN(m_pipeline), rest);
    // On a failed link, rest stays inside the pipeline and the destructor frees both.
    if (!gst_element_link(source, rest)) {
        *why = QStringLiteral("the source gives no pictures");
        return false;
    }
    GstElement *sink = gst_bin_get_by_name(GST_BIN(rest), "frames");
    // Because emit-signals is on, new-sample fires on the streaming thread for each buffer, with
    // this as the user data that onNewSample casts back.
    g_signal_connect(sink, "new-sample", G_CALLBACK(&RtcVideoCapture::onNewSample), this);
    gst_object_unref(sink);

    // Messages can arrive on any pipeline thread, which is why onBusMessage takes the mutex before
    // it touches m_firstError.
    RtcGstPipeline::watch(m_pipeline, nullptr, [this](GstMessage *message) { onBusMessage(message); });
    {
        QMutexLocker lock(&m_mutex);
        // Started here, so msSinceLatest also grows for a source that never delivers a picture.
        m_sinceLatest.start();
    }

    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // The error message says why; it came on this thread.
        QMutexLocker lock(&m_mutex);
        *why = m_firstError.isEmpty() ? QStringLiteral("the source cannot be opened") : m_firstError;
        return false;
    }
    return true;
}

void RtcVideoCapture::onBusMessage(GstMessage *message)
{
    // On the pipeline's threads, or on the caller's while it starts. A
    // source that ends (a camera gone) fails as well: its last picture
    // would otherwise stand still for good.
    QString why;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
        why = QStringLiteral("the source ended");
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError *error = nullptr;
        gchar *debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        why = QStringLiteral("%1: %2").arg(QString::fromUtf8(GST_OBJECT_NAME(message->src)),
                                           QString::fromUtf8(error ? error->message : ""));
        g_clear_error(&error);
        g_free(debug);
    } else {
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        if (!m_firstError.isEmpty())
            return; // one failure is told once
        m_firstError = why;
    }
    // Queued so that receivers run on the object's own thread, whichever thread posted the
    // message.
    QMetaObject::invokeMethod(this, [this, why] { emit failed(why); }, Qt::QueuedConnection);
}

int RtcVideoCapture::onNewSample(GstElement *sink, void *self)
{
    GstSample *sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (sample) {
        static_cast<RtcVideoCapture *>(self)->pictureArrived(sample);
        gst_sample_unref(sample);
    }
    // OK is returned even when no sample could be pulled, so streaming goes on.
    return GST_FLOW_OK;
}

void RtcVideoCapture::pictureArrived(void *samplePointer)
{
    const QImage image = RtcGstPipeline::imageFromSample(static_cast<GstSample *>(samplePointer), kMaxSourceSide);
    // A null image is skipped: the previous picture stays and the stall clock keeps running.
    if (image.isNull())
        return;
    QMutexLocker lock(&m_mutex);
    m_latest = image;
    m_sinceLatest.start();
}

QImage RtcVideoCapture::latest() const
{
    QMutexLocker lock(&m_mutex);
    return m_latest;
}

qint64 RtcVideoCapture::msSinceLatest() const
{
    QMutexLocker lock(&m_mutex);
    // Zero only before start has run.
    return m_sinceLatest.isValid() ? m_sinceLatest.elapsed() : 0;
}
