/*
 * Plays an audio file through a GStreamer pipeline that decodes it to 48 kHz mono 16-bit samples
 * and splits them with a tee. One branch goes to the chosen speaker, or to a clock-paced fakesink
 * when none opens; unless loopback is set, the other hands pieces to the sample callback. start
 * builds and runs the pipeline, and its bus's end-of-stream and errors come back as queued calls
 * where endOfPass repeats the file or emits finished. setPaused and the destructor act on whatever
 * pipeline start left.
 */
#include "rtcfileplayout.h"

#include "rtcgstpipeline.h"

#include "rtcdevice.h"
#include "rtcdevicelist.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

// A cycle of 0 means one pass; a negative count is never brought down by endOfPass, so that file
// repeats until stopped.
RtcFilePlayout::RtcFilePlayout(const QString &filePath, bool loopback, int cycle, const QByteArray &speaker,
                               const SampleSink &sink, QObject *parent)
    : QObject(parent)
    , m_filePath(filePath)
    , m_loopback(loopback)
    , m_cyclesLeft(cycle == 0 ? 1 : cycle)
    , m_speaker(speaker)
    , m_sink(sink)
{
}

RtcFilePlayout::~RtcFilePlayout()
{
    // A pipeline kept after a failed state change in start is still stopped and released here.
    if (!m_pipeline)
        return;
    RtcGstPipeline::stop(m_pipeline);
    gst_object_unref(m_pipeline);
}

bool RtcFilePlayout::start(QString *why)
{
    const QFileInfo info(m_filePath);
    if (!info.isFile() || !info.isReadable()) {
        *why = QStringLiteral("the file cannot be read");
        return false;
    }
    // An empty speaker id asks for no device, and so does one openElement cannot open: both end in
    // the fakesink.
    GstElement *speaker = m_speaker.isEmpty() ? nullptr
                                              : RtcDeviceList::openElement(agora::rtc::AUDIO_PLAYOUT_DEVICE, m_speaker);
    QByteArray description = "filesrc name=file ! decodebin ! audioconvert ! audioresample "
                             "! audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1 ! tee name=t "
                             "t. ! queue name=tospeaker";
    // The synced fakesink keeps playback at the file's real pace without a device; each appsink
    // piece of 10 ms is 480 samples, 960 bytes.
    if (!speaker)
        description += " ! fakesink sync=true";
    // 10 ms pieces, as our sound passes the mixer.
    if (!m_loopback)
        description += " t. ! queue ! audiobuffersplit output-buffer-duration=1/100 "
                       "! appsink name=class emit-signals=true sync=true max-buffers=50";
    GError *error = nullptr;
    m_pipeline = gst_parse_launch(description.constData(), &error);
    if (!m_pipeline || error) {
        *why = QString::fromUtf8(error ? error->message : "no pipeline");
        g_clear_error(&error);
        if (m_pipeline) {
            gst_object_unref(m_pipeline);
            m_pipeline = nullptr;
        }
        if (speaker)
            gst_object_unref(speaker);
        return false;
    }
    // Takes the floating reference, so the destructor's unref balances it.
    gst_object_ref_sink(m_pipeline);
    // The system's clock, as the sound it is mixed into: a speaker's clock
    // stands while a pause corks its stream, and the class would wait on it.
    GstClock *clock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(m_pipeline), clock);
    gst_object_unref(clock);
    if (speaker) {
        GstElement *queue = gst_bin_get_by_name(GST_BIN(m_pipeline), "tospeaker");
        gst_bin_add(GST_BIN(m_pipeline), speaker);
        // The device element is not written into the parsed text, so the queue is linked to it
        // here; the bin keeps it once our reference is dropped.
        gst_element_link(queue, speaker);
        gst_object_unref(queue);
        gst_object_unref(speaker);
    }
    GstElement *file = gst_bin_get_by_name(GST_BIN(m_pipeline), "file");
    g_object_set(file, "location", QFile::encodeName(m_filePath).constData(), nullptr);
    gst_object_unref(file);
    if (GstElement *sink = gst_bin_get_by_name(GST_BIN(m_pipeline), "class")) {
        // The signal is raised on GStreamer's streaming thread, so m_sink runs there.
        g_signal_connect(sink, "new-sample", G_CALLBACK(&RtcFilePlayout::onNewSample), this);
        gst_object_unref(sink);
    }
    RtcGstPipeline::watch(m_pipeline, nullptr, [this](GstMessage *message) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
            // Queued so endOfPass and the signals run on this object's thread, not in the bus
            // callback.
            QMetaObject::invokeMethod(this, [this] { endOfPass(); }, Qt::QueuedConnection);
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError *error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            const QString why = QString::fromUtf8(error ? error->message : "");
            g_clear_error(&error);
            QMetaObject::invokeMethod(this, [this, why] { emit failed(why); }, Qt::QueuedConnection);
        }
    });
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        *why = QStringLiteral("the file cannot be played");
        return false;
    }
    return true;
}

void RtcFilePlayout::setPaused(bool paused)
{
    if (!m_pipeline || paused == m_paused)
        return;
    m_paused = paused;
    gst_element_set_state(m_pipeline, paused ? GST_STATE_PAUSED : GST_STATE_PLAYING);
}

void RtcFilePlayout::endOfPass()
{
    // With cycle 3: after pass one 2 are left and it seeks, after pass two 1, after pass three 0
    // and finished.
    if (m_cyclesLeft > 0)
        --m_cyclesLeft;
    if (m_cyclesLeft == 0) {
        emit finished();
        return;
    }
    // The flushing seek to zero drops what is queued and starts the next pass.
    gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
}

int RtcFilePlayout::onNewSample(GstElement *sink, void *self)
{
    const QByteArray samples = RtcGstPipeline::pullBytes(sink);
    auto *playout = static_cast<RtcFilePlayout *>(self);
    if (!samples.isEmpty() && playout->m_sink)
        playout->m_sink(samples);
    return GST_FLOW_OK;
}
