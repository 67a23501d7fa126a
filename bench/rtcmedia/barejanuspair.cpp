// The floor of mouth to ear through Janus: a bare pair of webrtcbin
// pipelines in one process, with our engine's sound settings (a 10 ms tone
// at half scale, Opus at 48 kbit/s in 10 ms frames, the received side's
// 40 ms jitter buffer and a PulseAudio sink of 40/10 ms), one publishing
// into a Janus room, the other subscribed to it and playing on the sink
// named by --speaker. Nothing else: no mixer, no echo processing, no
// pictures, no level meters. Signalling through the engine's own Janus
// client (it carries SDP only).
//
//   bench_rtcmedia_barepair --janus <url> --room <name> --tone <Hz> --speaker <sink>
//
// Prints "ready" once the received sound plays; on standard input
// "mute 0|1" mutes the tone (answers "mute-result 0"), "quit" ends with 0.

#include "platform/rtc/rtcenginelog.h"
#include "platform/rtc/rtcjanusclient.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

// Flushes after each line so that a process reading this one's output through a pipe sees "ready"
// or "mute-result 0" at once, not when a buffer fills.
void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Returns the argument after name, or an empty string when name is absent or is the last argument:
// for "--room bench-bare" it gives "bench-bare", and for a trailing "--room" it gives an empty
// string.
QString option(const QStringList &arguments, const QString &name)
{
    const int index = arguments.indexOf(name);
    return index >= 0 && index + 1 < arguments.size() ? arguments.at(index + 1) : QString();
}

// One webrtcbin pipeline; its local description goes to ready once ICE
// gathering is complete (Janus takes no trickle from us).
struct Peer
{
    // Owned here; main sets it to NULL and unrefs it at the end.
    GstElement *pipeline = nullptr;
    // Holds the reference that gst_bin_get_by_name gives.
    GstElement *webrtc = nullptr;
    // Receives the complete local SDP, with all candidates in it, once.
    std::function<void(const QString &)> ready;
    // Makes ready run once, although maybeSend is reached from both the gathering notification and
    // setLocal.
    bool sent = false;

    // The gathering notification comes on a GStreamer thread, so maybeSend is queued onto the Qt
    // main thread, where ready and the Janus client calls run.
    void make(const QByteArray &description)
    {
        pipeline = gst_parse_launch(description.constData(), nullptr);
        if (!GST_IS_PIPELINE(pipeline)) {
            // A description of one element is that element.
            GstElement *only = pipeline;
            pipeline = gst_pipeline_new(nullptr);
            gst_bin_add(GST_BIN(pipeline), only);
        }
        webrtc = gst_bin_get_by_name(GST_BIN(pipeline), "webrtc");
        g_signal_connect(webrtc, "notify::ice-gathering-state", G_CALLBACK(+[](GstElement *, GParamSpec *, gpointer self) {
            auto *peer = static_cast<Peer *>(self);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [peer] { peer->maybeSend(); }, Qt::QueuedConnection);
        }), this);
    }
    // Sends only when a local description exists and gathering is complete, whichever of the two
    // paths sees that first; the description fetched from webrtcbin is freed on every path.
    void maybeSend()
    {
        GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
        g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
        GstWebRTCSessionDescription *local = nullptr;
        g_object_get(webrtc, "local-description", &local, nullptr);
        if (!local || sent || state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) {
            if (local)
                gst_webrtc_session_description_free(local);
            return;
        }
        sent = true;
        gchar *text = gst_sdp_message_as_text(local->sdp);
        const QString sdp = QString::fromUtf8(text);
        g_free(text);
        gst_webrtc_session_description_free(local);
        ready(sdp);
    }
    // Takes ownership of promise; field is "offer" or "answer", as named in the reply structure.
    void setLocal(GstPromise *promise, const char *field)
    {
        const GstStructure *reply = gst_promise_get_reply(promise);
        GstWebRTCSessionDescription *description = nullptr;
        gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
        gst_promise_unref(promise);
        g_signal_emit_by_name(webrtc, "set-local-description", description, nullptr);
        gst_webrtc_session_description_free(description);
        // Checks again after the description is set, because gathering may already have completed
        // with no further notification to come.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { maybeSend(); }, Qt::QueuedConnection);
    }
    // promise may be null, as for the publisher's answer, or a promise whose change function
    // creates the subscriber's answer.
    void setRemote(GstWebRTCSDPType type, const QString &sdp, GstPromise *promise)
    {
        GstSDPMessage *message = nullptr;
        gst_sdp_message_new_from_text(sdp.toUtf8().constData(), &message);
        GstWebRTCSessionDescription *description = gst_webrtc_session_description_new(type, message);
        g_signal_emit_by_name(webrtc, "set-remote-description", description, promise);
        gst_webrtc_session_description_free(description);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Both Qt and GStreamer get the command line; any GStreamer options are read here.
    gst_init(&argc, &argv);
    const QStringList arguments = app.arguments();
    const QUrl janus(option(arguments, QStringLiteral("--janus")));
    const QString room = option(arguments, QStringLiteral("--room"));
    const QByteArray tone = option(arguments, QStringLiteral("--tone")).toLatin1();
    const QByteArray speaker = option(arguments, QStringLiteral("--speaker")).toUtf8();
    RtcEngineLog log;
    // A random hex suffix per run, so that the two clients of this and any other run get different
    // names in the room.
    const QString suffix = QString::number(QRandomGenerator::global()->generate(), 16);
    RtcJanusClient sender(&log);
    RtcJanusClient receiver(&log);

    // bounded excludes its upper limit, so the SSRC lies in 1 to 0x7ffffffe; the same value goes
    // to the payloader and to the caps webrtcbin negotiates from.
    const QByteArray ssrc = QByteArray::number(QRandomGenerator::global()->bounded(1u, 0x7fffffffu));
    Peer publisher;
    // 480 samples at 48000 Hz make 10 ms buffers; the volume element starts muted, so the tone is
    // silent until "mute 0" arrives.
    publisher.make("webrtcbin name=webrtc bundle-policy=max-bundle "
                   "audiotestsrc is-live=true samplesperbuffer=480 wave=sine volume=0.5 freq=" + tone +
                   " ! audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=1 ! volume name=mute mute=true "
                   "! opusenc bitrate=48000 frame-size=10 ! rtpopuspay pt=111 ssrc=" + ssrc +
                   " ! application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,encoding-params=(string)2,payload=111,ssrc=(uint)"
                   + ssrc + " ! webrtc.");
    // Kept for the stdin handler and unreffed at the end.
    GstElement *mute = gst_bin_get_by_name(GST_BIN(publisher.pipeline), "mute");
    publisher.ready = [&sender](const QString &sdp) { sender.publish(sdp); };
    Peer subscriber;
    // A single element, so make wraps it in a pipeline; latency=40 is the 40 ms jitter buffer of
    // the received side.
    subscriber.make("webrtcbin name=webrtc bundle-policy=max-bundle latency=40");
    QString subscribedFeed;
    // subscribedFeed is captured by reference; it is filled by feedsAppeared before Janus sends
    // the offer whose answer reaches this.
    subscriber.ready = [&receiver, &subscribedFeed](const QString &sdp) { receiver.startSubscription(subscribedFeed, sdp); };
    // Runs on a streaming thread for each new pad; only source pads carry received media, and each
    // one gets its own decode and playback branch.
    g_signal_connect(subscriber.webrtc, "pad-added", G_CALLBACK(+[](GstElement *, GstPad *pad, gpointer data) {
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
            return;
        auto *peer = static_cast<Peer *>(data);
        // Read from an application property set before the pipelines play, so it is in place
        // before any pad appears.
        const QByteArray sink = QCoreApplication::instance()->property("speaker").toByteArray();
        GstElement *branch = gst_parse_bin_from_description(
            ("queue ! rtpopusdepay ! opusdec plc=true ! audioconvert ! audioresample "
             "! pulsesink buffer-time=40000 latency-time=10000 device=" + sink).constData(), TRUE, nullptr);
        gst_bin_add(GST_BIN(peer->pipeline), branch);
        // A bin added to a pipeline that is already playing stays in NULL unless it is synced.
        gst_element_sync_state_with_parent(branch);
        GstPad *sinkPad = gst_element_get_static_pad(branch, "sink");
        gst_pad_link(pad, sinkPad);
        gst_object_unref(sinkPad);
        // Queued to the main thread, as printing is done there.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { say("ready"); }, Qt::QueuedConnection);
    }), &subscriber);
    app.setProperty("speaker", speaker);
    gst_element_set_state(publisher.pipeline, GST_STATE_PLAYING);
    gst_element_set_state(subscriber.pipeline, GST_STATE_PLAYING);

    // Once the sender is in the room, the publisher makes its offer; the reply arrives on a
    // GStreamer thread and goes to setLocal.
    QObject::connect(&sender, &RtcJanusClient::joined, [&publisher] {
        GstPromise *promise = gst_promise_new_with_change_func(
            [](GstPromise *p, gpointer self) { static_cast<Peer *>(self)->setLocal(p, "offer"); }, &publisher, nullptr);
        g_signal_emit_by_name(publisher.webrtc, "create-offer", nullptr, promise);
    });
    QObject::connect(&sender, &RtcJanusClient::publisherAnswer, [&publisher](const QString &sdp) {
        publisher.setRemote(GST_WEBRTC_SDP_TYPE_ANSWER, sdp, nullptr);
        // Only once published does the receiver join, and find this feed.
    });
    // A second handler of the same signal, so the receiver starts only after the publisher has its
    // answer.
    QObject::connect(&sender, &RtcJanusClient::publisherAnswer, [&receiver, &janus, &room, &suffix] {
        receiver.start(janus, room, 2, QStringLiteral("2-") + suffix);
    });
    // Only the first feed is taken, and only once; later feeds are ignored.
    QObject::connect(&receiver, &RtcJanusClient::feedsAppeared, [&receiver, &subscribedFeed](const QList<RtcJanusClient::Feed> &feeds) {
        if (subscribedFeed.isEmpty() && !feeds.isEmpty()) {
            subscribedFeed = feeds.first().id;
            receiver.subscribe(feeds.first());
        }
    });
    // The change function runs once the remote offer is set, and only then asks for the answer,
    // which setLocal applies and maybeSend passes to startSubscription.
    QObject::connect(&receiver, &RtcJanusClient::subscriberOffer, [&subscriber](const QString &, const QString &sdp) {
        GstPromise *promise = gst_promise_new_with_change_func([](GstPromise *p, gpointer self) {
            gst_promise_unref(p);
            auto *peer = static_cast<Peer *>(self);
            GstPromise *answer = gst_promise_new_with_change_func(
                [](GstPromise *a, gpointer s) { static_cast<Peer *>(s)->setLocal(a, "answer"); }, peer, nullptr);
            g_signal_emit_by_name(peer->webrtc, "create-answer", nullptr, answer);
        }, &subscriber, nullptr);
        subscriber.setRemote(GST_WEBRTC_SDP_TYPE_OFFER, sdp, promise);
    });
    // A failure of either client ends the event loop with status 1.
    for (RtcJanusClient *client : { &sender, &receiver })
        QObject::connect(client, &RtcJanusClient::failed, [](const QString &why) {
            std::fprintf(stderr, "bare pair: %s\n", qPrintable(why));
            QCoreApplication::exit(1);
        });
    // Starts the chain: joined, offer, answer, receiver start, feed, subscription.
    sender.start(janus, room, 1, QStringLiteral("1-") + suffix);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input, mute] {
        // One byte is kept back so the line stays zero-terminated for the comparisons.
        char line[64] = {};
        const ssize_t n = read(STDIN_FILENO, line, sizeof line - 1);
        // End of input or a read error quits just as "quit" does; the notifier is disabled so that
        // a closed input does not fire it again.
        if (n <= 0 || !qstrncmp(line, "quit", 4)) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        if (!qstrncmp(line, "mute ", 5)) {
            // Only a '1' after "mute " mutes; any other character unmutes. The answer is the same
            // either way.
            g_object_set(mute, "mute", gboolean(line[5] == '1'), nullptr);
            say("mute-result 0");
        }
    });
    const int status = app.exec();
    // The Janus clients are stopped before the pipelines are set to NULL and released.
    sender.stop();
    receiver.stop();
    for (GstElement *pipeline : { publisher.pipeline, subscriber.pipeline }) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
    gst_object_unref(mute);
    return status;
}
