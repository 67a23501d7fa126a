/*
 * Measures a microphone's loudness by running its own source element into a pipeline that converts
 * the sound to 16 kHz mono 16-bit samples for an appsink. Each buffer reaches onNewSample on a
 * streaming thread, which raises the atomic peak and stamps the delivery time, while takeLevel,
 * called by the owner, reads and resets that peak. The two sides share only atomics, plus
 * m_failure under m_mutex, which the bus watch fills with the first pipeline error. takeLevel
 * gives no level after an error, after a move to another source, or after kGraceMs without a
 * buffer.
 */
#include "rtcmicrophonemeter.h"

#include "rtcdevice.h"
#include "rtcdevicelist.h"
#include "rtcgstpipeline.h"
#include "rtcmicrophoneinput.h"

#include <QMutexLocker>
#include <QtEndian>

#include <gst/gst.h>

#include <cstdlib>

RtcMicrophoneMeter::RtcMicrophoneMeter(QObject *parent)
    : QObject(parent)
{
}

RtcMicrophoneMeter::~RtcMicrophoneMeter()
{
    stop();
}

bool RtcMicrophoneMeter::start(const QByteArray &deviceId, QString *why)
{
    // Any earlier pipeline is torn down and its failure cleared first. m_deviceId is set before
    // any check, so deviceId() names the microphone that was tried even when start fails; why is
    // written on every failure, so it must not be null.
    stop();
    m_deviceId = deviceId;
    if (deviceId.isEmpty()) {
        *why = QStringLiteral("no microphone is listed");
        return false;
    }
    GstElement *source = RtcDeviceList::openElement(agora::rtc::AUDIO_RECORDING_DEVICE, deviceId);
    if (!source) {
        *why = QStringLiteral("the microphone %1 cannot be opened").arg(QString::fromUtf8(deviceId));
        return false;
    }
    GError *error = nullptr;
    GstElement *rest = gst_parse_bin_from_description(
        "audioconvert ! audioresample ! audio/x-raw,format=S16LE,layout=interleaved,rate=16000,channels=1 "
        "! appsink name=samples emit-signals=true sync=false max-buffers=8 drop=true",
        TRUE, &error);
    // The source is not in a bin yet, so on this failure it is stopped and released here.
    if (!rest || error) {
        g_clear_error(&error);
        gst_element_set_state(source, GST_STATE_NULL);
        gst_object_unref(source);
        *why = QStringLiteral("the level cannot be measured");
        return false;
    }
    m_pipeline = gst_pipeline_new(nullptr);
    // The sunk reference is the one stop() gives back with gst_object_unref; m_source borrows the
    // pipeline's hold on the source and is valid only until stop().
    gst_object_ref_sink(m_pipeline);
    gst_bin_add_many(GST_BIN(m_pipeline), source, rest, nullptr);
    gst_object_unref(source);
    m_source = source;
    m_changed = false;
    m_chosenSource = RtcMicrophoneInput::chosenSourceOf(source);
    // A change of device is watched only when a chosen source is known. The handler only sets the
    // flag, because it may run on another thread; takeLevel does the checking.
    if (!m_chosenSource.isEmpty()) {
        g_signal_connect(source, "notify::current-device", G_CALLBACK(+[](GObject *, GParamSpec *, gpointer changed) {
            static_cast<std::atomic<bool> *>(changed)->store(true);
        }), &m_changed);
    }
    gst_element_link(source, rest);
    GstElement *sink = gst_bin_get_by_name(GST_BIN(rest), "samples");
    g_signal_connect(sink, "new-sample", G_CALLBACK(&RtcMicrophoneMeter::onNewSample), this);
    gst_object_unref(sink);
    // Only the first error is kept, so a later one does not overwrite the cause that takeLevel
    // reports.
    RtcGstPipeline::watch(m_pipeline, nullptr, [this](GstMessage *message) {
        if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR)
            return;
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        QMutexLocker lock(&m_mutex);
        if (m_failure.isEmpty())
            m_failure = QString::fromUtf8(error ? error->message : "the microphone failed");
        g_clear_error(&error);
    });
    m_peak = -1;
    // The grace period counts from now, so a microphone that never delivers is reported kGraceMs
    // after start.
    m_lastDelivery = g_get_monotonic_time();
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // stop() frees the half-built pipeline, so a failed start leaves m_pipeline null.
        stop();
        *why = QStringLiteral("the microphone %1 cannot be opened").arg(QString::fromUtf8(deviceId));
        return false;
    }
    return true;
}

void RtcMicrophoneMeter::stop()
{
    if (m_pipeline) {
        RtcGstPipeline::stop(m_pipeline);
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
        m_source = nullptr;
    }
    QMutexLocker lock(&m_mutex);
    m_failure.clear();
}

int RtcMicrophoneMeter::onNewSample(GstElement *sink, void *self)
{
    const QByteArray samples = RtcGstPipeline::pullBytes(sink);
    // An empty pull neither counts as a delivery nor touches the peak.
    if (samples.isEmpty())
        return GST_FLOW_OK;
    auto *meter = static_cast<RtcMicrophoneMeter *>(self);
    meter->m_lastDelivery = g_get_monotonic_time();
    // While a change is unconfirmed, buffers still refresh the delivery time (no "no sound"
    // report) but their level is ignored, since they may come from another source.
    if (meter->m_changed.load())
        return GST_FLOW_OK;
    const int level = levelOf(samples);
    int peak = meter->m_peak.load();
    // compare_exchange_weak reloads peak when it fails. For example, level 120 against peak 80
    // stores 120, but if another buffer stored 150 meanwhile, the loop ends without lowering it.
    while (level > peak && !meter->m_peak.compare_exchange_weak(peak, level)) {
    }
    return GST_FLOW_OK;
}

int RtcMicrophoneMeter::takeLevel(QString *why)
{
    // With no pipeline, -1 is returned and why is left untouched.
    if (!m_pipeline)
        return -1;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_failure.isEmpty()) {
            *why = QStringLiteral("the microphone %1 failed: %2").arg(QString::fromUtf8(m_deviceId), m_failure);
            return -1;
        }
    }
    if (m_changed.load()) {
        const QByteArray now = RtcMicrophoneInput::currentSourceOf(m_source);
        // A mismatch is stored as the failure, so every later call reports it too. A match clears
        // the flag, and levels count again.
        if (now != m_chosenSource) {
            QMutexLocker lock(&m_mutex);
            m_failure = QStringLiteral("the sound server moved it to %1").arg(QString::fromUtf8(now.isEmpty() ? "?" : now));
            *why = QStringLiteral("the microphone %1 failed: %2").arg(QString::fromUtf8(m_deviceId), m_failure);
            return -1;
        }
        m_changed = false;
    }
    // kGraceMs 2000 means 2,000,000 µs since the last buffer.
    if (g_get_monotonic_time() - m_lastDelivery.load() > qint64(kGraceMs) * 1000) {
        *why = QStringLiteral("the microphone %1 delivers no sound").arg(QString::fromUtf8(m_deviceId));
        return -1;
    }
    // A result of -1 means no buffer was counted since the last call; the peak starts over at -1.
    return m_peak.exchange(-1);
}

int RtcMicrophoneMeter::levelOf(const QByteArray &samples)
{
    int peak = 0;
    const uchar *p = reinterpret_cast<const uchar *>(samples.constData());
    // Byte pairs are read little-endian, and an odd trailing byte is ignored. An empty array gives
    // 0.
    for (int i = 0; i + 1 < samples.size(); i += 2)
        peak = qMax(peak, std::abs(int(qFromLittleEndian<qint16>(p + i))));
    // For example, 16384 gives 16384 * 255 / 32767 = 127, and -32768 gives abs 32768, which scales
    // to 255.
    return qMin(255, peak * 255 / 32767);
}
