/*
 * Client of Janus's videoroom plugin over its HTTP API, driven from one Qt thread. start() creates
 * a session, attaches a publisher handle, creates the room where it may and joins it; from then on
 * one long poll at a time delivers events, and a timer sends keep-alives. post() sends every
 * tracked request: it numbers a transaction and checks that the answer echoes it. A request whose
 * outcome arrives later as an event registers an Awaited entry, which handleEvent() matches by
 * transaction and sending handle. Each wanted feed gets its own subscriber handle. stop() bumps
 * m_generation, so every callback of an older session returns without acting, and it clears all
 * per-session state.
 */
#include "rtcjanusclient.h"

#include "rtcenginelog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

namespace {

const char kPlugin[] = "janus.plugin.videoroom";
// Enough for a class and its observers; Janus's default is 3.
const int kRoomPublishers = 64;
// addFeeds() refuses a whole publishers list longer than this rather than trimming it.
const int kMaxFeedsListed = 256;
// Events fetched by one long poll.
const int kEventsPerPoll = 8;
// Transfer timeout used by post() when timeoutMs is zero or less, and by detach().
const int kRequestTimeoutMs = 10000;
// Janus answers a long poll after 30 s without events.
const int kPollTimeoutMs = 40000;
// Janus: the room is not there (destroyed, or lost with a restart).
const int kErrorNoSuchRoom = 426;
// Janus: the room exists already (another participant made it first).
const int kErrorRoomExists = 427;
// Janus: only the service may make rooms there (it holds the admin key).
const int kErrorNoAdminKey = 429;
// ensureRoom() treats this refusal like kErrorRoomExists and kErrorNoAdminKey and goes on to the
// join.
const int kErrorUnauthorized = 433;

// The request's path and Qt's error text, used as the failure reason.
QString describeReply(QNetworkReply *reply)
{
    return QStringLiteral("%1 %2").arg(reply->request().url().path(), reply->errorString());
}

} // namespace

RtcJanusClient::RtcJanusClient(RtcEngineLog *log, QObject *parent)
    : QObject(parent)
    , m_log(log)
    , m_network(new QNetworkAccessManager(this))
    , m_keepAlive(new QTimer(this))
{
    // Registered so Feed values and lists of them can be passed through queued signal connections.
    qRegisterMetaType<RtcJanusClient::Feed>();
    qRegisterMetaType<QList<RtcJanusClient::Feed>>();
    // The timer is started only once a session exists, and stop() stops it again.
    m_keepAlive->setInterval(kKeepAliveMs);
    connect(m_keepAlive, &QTimer::timeout, this, &RtcJanusClient::keepAlive);
}

RtcJanusClient::~RtcJanusClient()
{
    stop();
}

// stop() runs first, so a second start drops the old session; the generation is read after stop()
// has bumped it, so only answers to this start act.
void RtcJanusClient::start(const QUrl &base, const QString &room, agora::rtc::uid_t uid, const QString &feedId)
{
    stop();
    m_base = base;
    m_room = room;
    m_uid = uid;
    m_feedId = feedId;
    const int generation = m_generation;
    QJsonObject create;
    create.insert(QStringLiteral("janus"), QStringLiteral("create"));
    post(QString(), create, [this, generation](const QJsonObject &reply) {
        if (generation != m_generation)
            return;
        // JSON numbers arrive as doubles; a missing id reads as 0, and anything below 1 counts as
        // no session.
        const double id = reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")).toDouble();
        if (reply.value(QStringLiteral("janus")).toString() != QLatin1String("success") || id < 1) {
            fail(QStringLiteral("the server made no session"));
            return;
        }
        m_session = quint64(id);
        // The poll begins before the attach, so the events that follow the join already have a
        // reader.
        m_keepAlive->start();
        poll();
        attach([this](const QJsonObject &attached) {
            m_publisher = quint64(attached.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")).toDouble());
            ensureRoom();
        });
    }, {}, kCreateTimeoutMs);
}

void RtcJanusClient::stop()
{
    // Every callback that captured the old value now returns without acting.
    ++m_generation;
    m_keepAlive->stop();
    m_keepAliveOut = false;
    // m_poll is cleared before the abort because abort() emits finished at once, and that handler
    // must find the poll no longer current.
    if (m_poll) {
        QNetworkReply *poll = m_poll;
        m_poll = nullptr;
        poll->abort();
    }
    // A copy is aborted because each abort emits finished, whose handler removes the reply from
    // m_requests.
    const QList<QNetworkReply *> requests = m_requests;
    m_requests.clear();
    for (QNetworkReply *request : requests)
        request->abort();
    // Sent outside post(): it is neither tracked, size-watched nor generation-checked, and its
    // reply is only deleted.
    if (m_session != 0) {
        // Tells the server at once that we are gone; the answer does not matter.
        QJsonObject destroy;
        destroy.insert(QStringLiteral("janus"), QStringLiteral("destroy"));
        destroy.insert(QStringLiteral("transaction"), QStringLiteral("bye"));
        QUrl url = m_base;
        url.setPath(m_base.path() + QLatin1Char('/') + QString::number(m_session));
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply *reply = m_network->post(request, QJsonDocument(destroy).toJson(QJsonDocument::Compact));
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }
    // Zero marks "no session" for keepAlive(), poll(), subscribe() and the destroy above.
    m_session = 0;
    m_publisher = 0;
    m_subscribers.clear();
    m_feedHandles.clear();
    m_attaching.clear();
    m_videoMids.clear();
    m_started.clear();
    m_videoHeld.clear();
    m_videoSwitching.clear();
    m_videoRelayed.clear();
    m_awaited.clear();
}

void RtcJanusClient::fail(const QString &why)
{
    m_log->write(QStringLiteral("media server: %1").arg(why));
    // Stops before emitting, so slots of failed see a stopped client and may call start() again.
    stop();
    emit failed(why);
}

void RtcJanusClient::roomLost(const QString &why)
{
    // roomGone comes before failed, so listeners learn that the room itself went before the
    // session ends.
    emit roomGone();
    fail(why);
}

QString RtcJanusClient::handlePath(quint64 handle) const
{
    // Relative to the base URL's path; for session 5 and handle 9 it is "/5/9".
    return QLatin1Char('/') + QString::number(m_session) + QLatin1Char('/') + QString::number(handle);
}

void RtcJanusClient::watchSize(QNetworkReply *reply)
{
    // Refused before it is read whole: a reply larger than any answer
    // Janus gives is not kept in memory.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // Either the bytes received so far or the announced total can trip the limit. The property
        // lets readReply() report the size instead of the abort's own error.
        if (received > kMaxReplyBytes || total > kMaxReplyBytes) {
            reply->setProperty("lessonryOversized", true);
            reply->abort();
        }
    });
}

// Returns an empty object with why set on any failure. A body of {} also comes back empty and is
// taken as a failure by every caller.
QJsonObject RtcJanusClient::readReply(QNetworkReply *reply, QString *why)
{
    if (reply->property("lessonryOversized").toBool()) {
        *why = QStringLiteral("an answer of more than %1 bytes was refused").arg(kMaxReplyBytes);
        return QJsonObject();
    }
    if (reply->error() != QNetworkReply::NoError) {
        *why = describeReply(reply);
        return QJsonObject();
    }
    // Reading one byte past the limit is what shows a body that is too long.
    const QByteArray body = reply->read(kMaxReplyBytes + 1);
    if (body.size() > kMaxReplyBytes) {
        *why = QStringLiteral("an answer of more than %1 bytes was refused").arg(kMaxReplyBytes);
        return QJsonObject();
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        *why = QStringLiteral("an answer that is not JSON was refused (%1)").arg(error.errorString());
        return QJsonObject();
    }
    // Only a long poll answers with an array; it is wrapped under "events", where poll() looks for
    // it.
    if (document.isArray()) {
        // A long poll's events, handed back one by one by the caller.
        QJsonObject wrapped;
        wrapped.insert(QStringLiteral("events"), document.array());
        return wrapped;
    }
    if (!document.isObject()) {
        *why = QStringLiteral("an answer that is not a JSON object was refused");
        return QJsonObject();
    }
    return document.object();
}

QString RtcJanusClient::post(const QString &path, QJsonObject body, const Handler &onReply, const ErrorHandler &onError,
                             int timeoutMs, const Awaited *awaitEvent)
{
    // Transaction numbers keep rising across stop() and start(), so an answer is never matched to
    // an earlier session's request.
    const QString transaction = QString::number(++m_transaction);
    body.insert(QStringLiteral("transaction"), transaction);
    // Registered before sending, so an event arriving through the poll ahead of this reply still
    // finds its entry.
    if (awaitEvent)
        m_awaited.insert(transaction, *awaitEvent);
    QUrl url = m_base;
    url.setPath(m_base.path() + path);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // For example, keepAlive() passes kKeepAliveTimeoutMs, while 0 falls back to
    // kRequestTimeoutMs.
    request.setTransferTimeout(timeoutMs > 0 ? timeoutMs : kRequestTimeoutMs);
    QNetworkReply *reply = m_network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    watchSize(reply);
    m_requests.append(reply);
    const int generation = m_generation;
    // Deletion and removal from m_requests happen before the generation check, so stale replies
    // are still cleaned up.
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation, transaction, onReply, onError] {
        reply->deleteLater();
        m_requests.removeOne(reply);
        if (generation != m_generation)
            return;
        // Drops the awaited entry so no later event is taken for this request. Without onError the
        // whole session fails.
        const auto failure = [&](const QString &why) {
            m_awaited.remove(transaction);
            if (onError)
                onError(why);
            else
                fail(why);
        };
        QString why;
        const QJsonObject answer = readReply(reply, &why);
        if (answer.isEmpty()) {
            failure(why);
            return;
        }
        // An answer that does not echo the transaction is refused as belonging to another request.
        if (answer.value(QStringLiteral("transaction")).toString() != transaction) {
            failure(QStringLiteral("an answer to another request was refused"));
            return;
        }
        // Janus's error code and reason, the reason cut to 200 characters; a refusal is routed
        // like a transport error.
        if (answer.value(QStringLiteral("janus")).toString() == QLatin1String("error")) {
            const QJsonObject error = answer.value(QStringLiteral("error")).toObject();
            failure(QStringLiteral("refused: %1 %2").arg(error.value(QStringLiteral("code")).toInt())
                        .arg(error.value(QStringLiteral("reason")).toString().left(200)));
            return;
        }
        // Reached only with a parsed object that echoes the transaction and is not an error; for a
        // plugin message this is the acknowledgement.
        onReply(answer);
    });
    return transaction;
}

void RtcJanusClient::keepAlive()
{
    // One at a time: a server that does not answer one in time is gone
    // (stopped, or unreachable), whatever the long poll still waits for.
    if (m_session == 0 || m_keepAliveOut)
        return;
    // Cleared by the answer; a failed or timed-out keep-alive ends the session through fail().
    m_keepAliveOut = true;
    QJsonObject body;
    body.insert(QStringLiteral("janus"), QStringLiteral("keepalive"));
    post(QLatin1Char('/') + QString::number(m_session), body, [this](const QJsonObject &) { m_keepAliveOut = false; },
         [this](const QString &why) { fail(QStringLiteral("the server does not answer (%1)").arg(why)); },
         kKeepAliveTimeoutMs);
}

// Bypasses post(): no tracking, no generation check, the answer is ignored, yet it still uses up a
// transaction number.
void RtcJanusClient::detach(quint64 handle)
{
    // A failed detach of a handle we no longer use ends nothing.
    QJsonObject body;
    body.insert(QStringLiteral("janus"), QStringLiteral("detach"));
    body.insert(QStringLiteral("transaction"), QString::number(++m_transaction));
    QUrl url = m_base;
    url.setPath(m_base.path() + handlePath(handle));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(kRequestTimeoutMs);
    QNetworkReply *reply = m_network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

// Every attach loads the videoroom plugin; a handle id below 1 counts as a failure, given to
// onError when there is one and to fail() otherwise.
void RtcJanusClient::attach(const Handler &onAttached, const ErrorHandler &onError)
{
    QJsonObject attach;
    attach.insert(QStringLiteral("janus"), QStringLiteral("attach"));
    attach.insert(QStringLiteral("plugin"), QLatin1String(kPlugin));
    post(QLatin1Char('/') + QString::number(m_session), attach, [this, onAttached, onError](const QJsonObject &reply) {
        if (reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")).toDouble() < 1) {
            const QString why = QStringLiteral("the server attached no handle");
            if (onError)
                onError(why);
            else
                fail(why);
            return;
        }
        onAttached(reply);
    }, onError);
}

void RtcJanusClient::ensureRoom()
{
    QJsonObject body;
    body.insert(QStringLiteral("request"), QStringLiteral("create"));
    body.insert(QStringLiteral("room"), m_room);
    body.insert(QStringLiteral("publishers"), kRoomPublishers);
    body.insert(QStringLiteral("audiocodec"), QStringLiteral("opus"));
    body.insert(QStringLiteral("videocodec"), QStringLiteral("vp8"));
    // Each create also carries the pin when one is set, so a room made here needs it from others.
    body.insert(QStringLiteral("notify_joining"), false);
    if (!m_pin.isEmpty())
        body.insert(QStringLiteral("pin"), m_pin);
    QJsonObject message;
    message.insert(QStringLiteral("janus"), QStringLiteral("message"));
    message.insert(QStringLiteral("body"), body);
    post(handlePath(m_publisher), message, [this](const QJsonObject &reply) {
        const QJsonObject data = reply.value(QStringLiteral("plugindata")).toObject().value(QStringLiteral("data")).toObject();
        // A reply without error_code reads as 0, so the room was made; the joinRoom() event
        // reports whether the room is actually usable.
        const int code = data.value(QStringLiteral("error_code")).toInt();
        // Made now, by the first participant or by the lesson's service: the join tells.
        if (code != 0 && code != kErrorRoomExists && code != kErrorNoAdminKey && code != kErrorUnauthorized) {
            fail(QStringLiteral("the room was not made: %1").arg(data.value(QStringLiteral("error")).toString().left(200)));
            return;
        }
        joinRoom();
    });
}

void RtcJanusClient::joinRoom()
{
    QJsonObject body;
    body.insert(QStringLiteral("request"), QStringLiteral("join"));
    body.insert(QStringLiteral("ptype"), QStringLiteral("publisher"));
    body.insert(QStringLiteral("room"), m_room);
    body.insert(QStringLiteral("id"), m_feedId);
    // The uid as decimal text, the form readFeed() demands of other feeds; uid 42 gives "42".
    body.insert(QStringLiteral("display"), QString::number(m_uid));
    if (!m_pin.isEmpty())
        body.insert(QStringLiteral("pin"), m_pin);
    // Acknowledged here; "joined" comes as an event.
    postMessage(m_publisher, body, {});
}

QString RtcJanusClient::postMessage(quint64 handle, const QJsonObject &body, const ErrorHandler &onError, const Handler &onEvent)
{
    QJsonObject message;
    message.insert(QStringLiteral("janus"), QStringLiteral("message"));
    message.insert(QStringLiteral("body"), body);
    // An Awaited with an empty onEvent still claims the event's transaction, after which
    // handleEvent() routes the event as it would any other.
    const Awaited awaited { handle, onEvent };
    return post(handlePath(handle), message, [](const QJsonObject &) {}, onError, 0, &awaited);
}

void RtcJanusClient::postWithSdp(quint64 handle, const QString &request, const QString &type, const QString &sdp,
                                 const ErrorHandler &onError, const Handler &onEvent)
{
    QJsonObject body;
    body.insert(QStringLiteral("request"), request);
    QJsonObject jsep;
    jsep.insert(QStringLiteral("type"), type);
    jsep.insert(QStringLiteral("sdp"), sdp);
    QJsonObject message;
    message.insert(QStringLiteral("janus"), QStringLiteral("message"));
    message.insert(QStringLiteral("body"), body);
    message.insert(QStringLiteral("jsep"), jsep);
    // Acknowledged here; the outcome comes as an event.
    const Awaited awaited { handle, onEvent };
    post(handlePath(handle), message, [](const QJsonObject &) {}, onError, 0, &awaited);
}

void RtcJanusClient::publish(const QString &offerSdp)
{
    if (m_publisher == 0)
        return;
    // A refusal is our feed's alone; the session and the feeds received stay.
    const auto refused = [this](const QString &why) { emit publisherFailed(QStringLiteral("publishing was refused: %1").arg(why)); };
    // The refusal handler serves both a failed request and an error in its event; a good event
    // goes on to handlePublisherEvent(), where the answer SDP is read.
    postWithSdp(m_publisher, QStringLiteral("publish"), QStringLiteral("offer"), offerSdp, refused,
                [this, refused](const QJsonObject &event) {
        const QJsonObject data = event.value(QStringLiteral("plugindata")).toObject().value(QStringLiteral("data")).toObject();
        if (data.contains(QStringLiteral("error_code")))
            refused(data.value(QStringLiteral("error")).toString().left(200));
        else
            handlePublisherEvent(event, data);
    });
}

void RtcJanusClient::unpublish()
{
    if (m_publisher == 0)
        return;
    QJsonObject body;
    body.insert(QStringLiteral("request"), QStringLiteral("unpublish"));
    // Taken off, or not published any more (hung up): either way it can
    // be published anew.
    const auto done = [this](const auto &) { emit unpublished(); };
    // done serves as both the error handler and the event handler, so a refused request and any
    // outcome event alike emit unpublished.
    const QString transaction = postMessage(m_publisher, body, done, done);
    // A server that acknowledges it and never says more is not serving us.
    const int generation = m_generation;
    // Either outcome removes the awaited entry, so this fires only when the server acknowledged
    // the request and sent no event within kRequestTimeoutMs.
    QTimer::singleShot(kRequestTimeoutMs, this, [this, generation, transaction] {
        if (generation == m_generation && m_awaited.contains(transaction))
            fail(QStringLiteral("the server did not take our feed off"));
    });
}

bool RtcJanusClient::wantsFeed(const Feed &feed) const
{
    // A feed under our own uid is left to the feed policy, which logs it.
    return feed.id != m_feedId && !m_feedHandles.contains(feed.id);
}

void RtcJanusClient::subscribe(const Feed &feed)
{
    if (m_session == 0 || m_feedHandles.contains(feed.id))
        return;
    // A 0 handle marks the subscription as under way, so wantsFeed() and a second subscribe() skip
    // the feed.
    m_feedHandles.insert(feed.id, 0);
    // The attempt number tells this attach apart from a later one for the same feed after an
    // unsubscribe in between.
    const quint64 attempt = ++m_attachCount;
    m_attaching.insert(feed.id, attempt);
    const auto failed = [this, feedId = feed.id, attempt](const QString &why) {
        if (m_attaching.value(feedId) == attempt)
            subscriptionFailed(feedId, why);
    };
    attach([this, feed, attempt](const QJsonObject &attached) {
        const quint64 handle = quint64(attached.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")).toDouble());
        // A differing attempt means the feed was dropped, and perhaps asked for again, so the
        // freshly made handle is let go.
        if (m_attaching.value(feed.id) != attempt) {
            // The feed left (or was asked for anew) while this was made.
            detach(handle);
            return;
        }
        // From here the handle maps both ways: m_feedHandles by feed id, m_subscribers by handle
        // for events.
        m_attaching.remove(feed.id);
        m_feedHandles.insert(feed.id, handle);
        m_subscribers.insert(handle, feed.id);
        QJsonObject stream;
        stream.insert(QStringLiteral("feed"), feed.id);
        QJsonObject body;
        body.insert(QStringLiteral("request"), QStringLiteral("join"));
        body.insert(QStringLiteral("ptype"), QStringLiteral("subscriber"));
        body.insert(QStringLiteral("room"), m_room);
        body.insert(QStringLiteral("streams"), QJsonArray { stream });
        if (!m_pin.isEmpty())
            body.insert(QStringLiteral("pin"), m_pin);
        // An error counts only while the handle is still this feed's; after an unsubscribe it is
        // ignored.
        postMessage(handle, body, [this, handle](const QString &why) {
            if (m_subscribers.contains(handle))
                subscriptionFailed(m_subscribers.value(handle), why);
        });
    }, failed);
}

void RtcJanusClient::startSubscription(const QString &feedId, const QString &answerSdp)
{
    // Gives 0 for a feed not subscribed or still attaching, and then nothing is sent.
    const quint64 handle = m_feedHandles.value(feedId);
    if (handle == 0)
        return;
    postWithSdp(handle, QStringLiteral("start"), QStringLiteral("answer"), answerSdp, [this, handle](const QString &why) {
        if (m_subscribers.contains(handle))
            subscriptionFailed(m_subscribers.value(handle), why);
    }, [this, handle, feedId](const QJsonObject &event) {
        // An event for a handle the feed no longer uses is ignored.
        if (m_feedHandles.value(feedId) != handle)
            return;
        const QJsonObject data = event.value(QStringLiteral("plugindata")).toObject().value(QStringLiteral("data")).toObject();
        if (data.contains(QStringLiteral("error_code"))) {
            subscriptionFailed(feedId, QStringLiteral("refused: %1").arg(data.value(QStringLiteral("error")).toString().left(200)));
            return;
        }
        // Once started, configureVideo() applies any hold asked for before the start.
        m_started.insert(feedId);
        configureVideo(feedId);
    });
}

void RtcJanusClient::setVideoSent(const QString &feedId, bool sent)
{
    // A request that matches the current state returns: sent true for a feed not held changes
    // nothing.
    if (sent == !m_videoHeld.contains(feedId))
        return;
    if (sent)
        m_videoHeld.remove(feedId);
    else
        m_videoHeld.insert(feedId);
    // Before the start the server has no say about it yet: it relays
    // everything at first, and hears of this once started.
    if (m_started.contains(feedId))
        configureVideo(feedId);
}

void RtcJanusClient::configureVideo(const QString &feedId)
{
    // One switch of a feed at a time: two under way at once may be served
    // in either order (requests go over several connections), and a view
    // moved from one place to another turns the pictures off and on again
    // within milliseconds; the last one asked must be the one that stands.
    if (m_videoSwitching.contains(feedId))
        return;
    // Worked case: a held feed gives sent false; the default relayed is true, so a configure goes
    // out. After the acknowledgement relayed becomes false, and if the feed was released
    // meanwhile, the recursive call sends send true.
    const bool sent = !m_videoHeld.contains(feedId);
    // The server relays everything until told otherwise.
    if (m_videoRelayed.value(feedId, true) == sent)
        return;
    const quint64 handle = m_feedHandles.value(feedId);
    const QString mid = m_videoMids.value(feedId);
    // No handle yet, or an offer without a video mid, leaves nothing to switch.
    if (handle == 0 || mid.isEmpty())
        return;
    QJsonObject stream;
    stream.insert(QStringLiteral("mid"), mid);
    stream.insert(QStringLiteral("send"), sent);
    QJsonObject body;
    body.insert(QStringLiteral("request"), QStringLiteral("configure"));
    body.insert(QStringLiteral("streams"), QJsonArray { stream });
    QJsonObject message;
    message.insert(QStringLiteral("janus"), QStringLiteral("message"));
    message.insert(QStringLiteral("body"), body);
    // Set before posting and cleared only on acknowledgement or failure, so at most one switch per
    // feed is in flight.
    m_videoSwitching.insert(feedId);
    // Acknowledged, the request is in the handle's queue at the server,
    // which serves it in order: the next one may go.
    const auto acknowledged = [this, feedId, handle, sent](const QJsonObject &) {
        // An acknowledgement for a handle the feed no longer uses changes nothing.
        if (m_feedHandles.value(feedId) != handle)
            return;
        m_videoSwitching.remove(feedId);
        m_videoRelayed.insert(feedId, sent);
        // Asked otherwise meanwhile.
        configureVideo(feedId);
    };
    // Refused, the pictures keep coming as they did: the feed stays.
    const auto refused = [this, feedId](const QString &why) {
        m_log->write(QStringLiteral("media server: the pictures of feed %1 were not switched: %2").arg(feedId.left(64), why));
    };
    // m_videoRelayed is left as it was, so the next configureVideo() call tries the switch again.
    const auto failed = [this, feedId, handle, refused](const QString &why) {
        if (m_feedHandles.value(feedId) == handle)
            m_videoSwitching.remove(feedId);
        refused(why);
    };
    // The outcome event only logs a refusal; m_videoRelayed was already updated on the
    // acknowledgement.
    const Awaited outcome { handle, [refused](const QJsonObject &event) {
        const QJsonObject data = event.value(QStringLiteral("plugindata")).toObject().value(QStringLiteral("data")).toObject();
        if (data.contains(QStringLiteral("error_code")))
            refused(data.value(QStringLiteral("error")).toString().left(200));
    } };
    post(handlePath(handle), message, acknowledged, failed, 0, &outcome);
}

void RtcJanusClient::subscriptionFailed(const QString &feedId, const QString &why)
{
    // Logged and unsubscribed before the signal, so slots see the feed as wanted again and may
    // subscribe anew.
    m_log->write(QStringLiteral("media server: our subscription of feed %1 ended: %2").arg(feedId.left(64), why));
    unsubscribe(feedId);
    emit feedFailed(feedId, why);
}

void RtcJanusClient::unsubscribe(const QString &feedId)
{
    // An attach still under way is detached when it comes.
    m_attaching.remove(feedId);
    // Cleared even when no handle exists yet, so a later subscription starts from the defaults.
    m_videoMids.remove(feedId);
    m_started.remove(feedId);
    m_videoHeld.remove(feedId);
    m_videoSwitching.remove(feedId);
    m_videoRelayed.remove(feedId);
    // take() removes the entry, including the 0 placeholder of an attach under way.
    const quint64 handle = m_feedHandles.take(feedId);
    if (handle == 0)
        return;
    m_subscribers.remove(handle);
    // Events still awaited on this handle are forgotten, so late ones are dropped as requests we
    // did not make.
    for (auto it = m_awaited.begin(); it != m_awaited.end();) {
        if (it->handle == handle)
            it = m_awaited.erase(it);
        else
            ++it;
    }
    detach(handle);
}

void RtcJanusClient::poll()
{
    // At most one long poll runs, and none without a session.
    if (m_session == 0 || m_poll)
        return;
    QUrl url = m_base;
    url.setPath(m_base.path() + QLatin1Char('/') + QString::number(m_session));
    QUrlQuery query;
    // Janus hands back at most this many events per answer.
    query.addQueryItem(QStringLiteral("maxev"), QString::number(kEventsPerPoll));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setTransferTimeout(kPollTimeoutMs);
    m_poll = m_network->get(request);
    watchSize(m_poll);
    QNetworkReply *reply = m_poll;
    const int generation = m_generation;
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation] {
        reply->deleteLater();
        // A poll that is no longer current, whether from before a stop() or an aborted one, does
        // nothing.
        if (generation != m_generation || reply != m_poll)
            return;
        m_poll = nullptr;
        QString why;
        const QJsonObject answer = readReply(reply, &why);
        if (answer.isEmpty()) {
            fail(why);
            return;
        }
        // A single event object becomes a one-element list.
        const QJsonArray events = answer.contains(QStringLiteral("events"))
            ? answer.value(QStringLiteral("events")).toArray() : QJsonArray { answer };
        for (const QJsonValue &event : events) {
            // handleEvent() may call fail(), which bumps the generation; the rest of the batch is
            // then skipped.
            if (generation != m_generation)
                return;
            if (!event.isObject()) {
                m_log->write(QStringLiteral("media server: an event that is not an object was dropped"));
                continue;
            }
            handleEvent(event.toObject());
        }
        // The next poll starts only while the same session lives.
        if (generation == m_generation)
            poll();
    });
}

void RtcJanusClient::handleEvent(const QJsonObject &event)
{
    const QString kind = event.value(QStringLiteral("janus")).toString();
    // Acks and transport notices carry nothing this client acts on.
    if (kind == QLatin1String("keepalive") || kind == QLatin1String("ack") || kind == QLatin1String("webrtcup")
        || kind == QLatin1String("media") || kind == QLatin1String("slowlink"))
        return;
    if (kind == QLatin1String("error")) {
        // The session is gone (the server restarted, or timed us out).
        fail(QStringLiteral("refused: %1").arg(event.value(QStringLiteral("error")).toObject()
                                                  .value(QStringLiteral("reason")).toString().left(200)));
        return;
    }
    // A missing sender reads as 0, which matches no publisher or subscriber handle once these are
    // set.
    const quint64 sender = quint64(event.value(QStringLiteral("sender")).toDouble());
    // The outcome of a request of ours names its transaction; one that
    // names another, or comes from another handle, is no answer of ours.
    const QJsonValue transaction = event.value(QStringLiteral("transaction"));
    // An event naming a transaction must name a string we await, sent from the handle that request
    // used, or it is dropped.
    if (!transaction.isUndefined()) {
        const auto awaited = m_awaited.constFind(transaction.toString());
        if (!transaction.isString() || awaited == m_awaited.cend() || awaited->handle != sender) {
            m_log->write(QStringLiteral("media server: an event for a request we did not make was dropped"));
            return;
        }
        // Copied before erase() invalidates the entry; each awaited event is consumed once.
        const Handler onEvent = awaited->onEvent;
        m_awaited.erase(awaited);
        // Without an onEvent the event falls through to the routing below; the join's "joined"
        // reaches handlePublisherEvent() this way.
        if (onEvent) {
            onEvent(event);
            return;
        }
    }
    // On the publisher handle a hangup fails only our feed, while a detach ends the whole session.
    if (kind == QLatin1String("hangup") || kind == QLatin1String("detached")) {
        if (sender == m_publisher) {
            if (kind == QLatin1String("hangup"))
                emit publisherFailed(QStringLiteral("the server hung up our feed"));
            else
                fail(QStringLiteral("the server detached our feed"));
            return;
        }
        // An empty name means the handle is none of ours, and the event is dropped.
        const QString feed = m_subscribers.value(sender);
        if (!feed.isEmpty())
            subscriptionFailed(feed, QStringLiteral("the server hung up"));
        return;
    }
    if (kind != QLatin1String("event"))
        return;
    const QJsonObject data = event.value(QStringLiteral("plugindata")).toObject().value(QStringLiteral("data")).toObject();
    // Plugin events are routed by sender; any other kind was already handled or is ignored.
    if (sender == m_publisher)
        handlePublisherEvent(event, data);
    else if (m_subscribers.contains(sender))
        handleSubscriberEvent(m_subscribers.value(sender), event, data);
    else
        m_log->write(QStringLiteral("media server: an event for an unknown handle was dropped"));
}

void RtcJanusClient::handlePublisherEvent(const QJsonObject &event, const QJsonObject &data)
{
    // The checks run in order: room lost, other refusals, the join, an SDP answer, new publishers,
    // and feeds that left.
    const QString what = data.value(QStringLiteral("videoroom")).toString();
    // Whoever holds the room's secret destroyed it under us, or we joined
    // after it was lost: only whoever hands out the pin can make it again.
    if (what == QLatin1String("destroyed") || data.value(QStringLiteral("error_code")).toInt() == kErrorNoSuchRoom) {
        // The destroyed notice and error 426 both end the session through roomLost().
        roomLost(what == QLatin1String("destroyed") ? QStringLiteral("the room was destroyed")
                                                    : QStringLiteral("the room is not there"));
        return;
    }
    if (data.contains(QStringLiteral("error_code"))) {
        fail(QStringLiteral("the room refused us: %1").arg(data.value(QStringLiteral("error")).toString().left(200)));
        return;
    }
    // The join's own event lists the publishers already in the room.
    if (what == QLatin1String("joined")) {
        emit joined();
        addFeeds(data.value(QStringLiteral("publishers")));
        return;
    }
    // An event with a jsep must carry a valid answer; a bad one fails only our feed.
    if (event.contains(QStringLiteral("jsep"))) {
        QString why;
        const QString sdp = readSdp(event, QStringLiteral("answer"), &why);
        if (sdp.isEmpty()) {
            const QString failure = QStringLiteral("our feed's answer was refused: %1").arg(why);
            m_log->write(QStringLiteral("media server: %1").arg(failure));
            emit publisherFailed(failure);
            return;
        }
        emit publisherAnswer(sdp);
    }
    // Publishers arriving later come in the same key as in the join.
    if (data.contains(QStringLiteral("publishers")))
        addFeeds(data.value(QStringLiteral("publishers")));
    // Either key names a feed that left; our own feed is skipped so leaving does not unsubscribe
    // us from ourselves.
    for (const char *key : { "unpublished", "leaving" }) {
        const QJsonValue gone = data.value(QLatin1String(key));
        if (!gone.isString())
            continue;
        const QString feed = gone.toString();
        if (feed == m_feedId)
            continue;
        // Also a feed whose subscription is being made again.
        unsubscribe(feed);
        emit feedGone(feed);
    }
}

void RtcJanusClient::handleSubscriberEvent(const QString &feedId, const QJsonObject &event, const QJsonObject &data)
{
    // 426 on a subscriber handle means the room itself went, not just this feed.
    if (data.value(QStringLiteral("error_code")).toInt() == kErrorNoSuchRoom) {
        roomLost(QStringLiteral("the room is not there"));
        return;
    }
    if (data.contains(QStringLiteral("error_code"))) {
        subscriptionFailed(feedId, QStringLiteral("refused: %1").arg(data.value(QStringLiteral("error")).toString().left(200)));
        return;
    }
    // Only "attached" carries the offer; other subscriber events are ignored here.
    if (data.value(QStringLiteral("videoroom")).toString() != QLatin1String("attached"))
        return;
    QString why;
    const QString sdp = readSdp(event, QStringLiteral("offer"), &why);
    if (sdp.isEmpty()) {
        subscriptionFailed(feedId, QStringLiteral("its offer was refused: %1").arg(why));
        return;
    }
    // The pictures' mid, for switching them on and off: the first video
    // section's.
    bool video = false;
    // Tracks whether the current m= section is video; the first a=mid: inside one is kept, at most
    // 64 characters. "m=video 9 ..." followed by "a=mid:1" gives "1". trimmed() strips the \r of
    // CRLF lines.
    for (const QStringRef &line : sdp.splitRef(QLatin1Char('\n'))) {
        const QStringRef text = line.trimmed();
        if (text.startsWith(QLatin1String("m=")))
            video = text.startsWith(QLatin1String("m=video "));
        else if (video && text.startsWith(QLatin1String("a=mid:"))) {
            m_videoMids.insert(feedId, text.mid(6, 64).toString());
            break;
        }
    }
    emit subscriberOffer(feedId, sdp);
}

void RtcJanusClient::addFeeds(const QJsonValue &publishers)
{
    // A missing key is silent; any other non-array value is logged.
    if (!publishers.isArray()) {
        if (!publishers.isUndefined())
            m_log->write(QStringLiteral("media server: a publishers list that is not a list was dropped"));
        return;
    }
    const QJsonArray list = publishers.toArray();
    // The whole list is dropped, not its first kMaxFeedsListed entries.
    if (list.size() > kMaxFeedsListed) {
        m_log->write(QStringLiteral("media server: a list of %1 publishers was refused").arg(list.size()));
        return;
    }
    QList<Feed> feeds;
    // Each bad entry is dropped alone, and the rest of the list is still read.
    for (const QJsonValue &entry : list) {
        Feed feed;
        QString why;
        if (!readFeed(entry, &feed, &why)) {
            m_log->write(QStringLiteral("media server: a publisher was dropped: %1").arg(why));
            continue;
        }
        // Our own feed and feeds already held or attaching are skipped.
        if (!wantsFeed(feed))
            continue;
        feeds.append(feed);
    }
    if (!feeds.isEmpty())
        emit feedsAppeared(feeds);
}

bool RtcJanusClient::readFeed(const QJsonValue &entry, Feed *feed, QString *why)
{
    const QJsonObject object = entry.toObject();
    const QJsonValue id = object.value(QStringLiteral("id"));
    // The id must be a non-empty string whose UTF-8 form has at most kMaxFeedIdBytes bytes.
    if (!id.isString() || id.toString().isEmpty() || id.toString().toUtf8().size() > kMaxFeedIdBytes) {
        *why = QStringLiteral("its id is not a text of 1 to %1 bytes").arg(kMaxFeedIdBytes);
        return false;
    }
    bool ok = false;
    const QString display = object.value(QStringLiteral("display")).toString();
    const uint uid = display.toUInt(&ok);
    // The display must be a nonzero uid in canonical decimal: "42" passes, while "042", "+42" and
    // "0" fail.
    if (!ok || uid == 0 || display != QString::number(uid)) {
        *why = QStringLiteral("its display name is not a uid");
        return false;
    }
    feed->id = id.toString();
    feed->uid = uid;
    return true;
}

QString RtcJanusClient::readSdp(const QJsonObject &message, const QString &type, QString *why)
{
    // A missing jsep gives an empty type, which fails the comparison.
    const QJsonObject jsep = message.value(QStringLiteral("jsep")).toObject();
    if (jsep.value(QStringLiteral("type")).toString() != type) {
        *why = QStringLiteral("not an %1").arg(type);
        return QString();
    }
    const QJsonValue sdp = jsep.value(QStringLiteral("sdp"));
    if (!sdp.isString()) {
        *why = QStringLiteral("no SDP text");
        return QString();
    }
    const QString text = sdp.toString();
    // The limit counts UTF-8 bytes, not characters.
    if (text.toUtf8().size() > kMaxSdpBytes) {
        *why = QStringLiteral("an SDP of more than %1 bytes").arg(kMaxSdpBytes);
        return QString();
    }
    // Every SDP begins with its version line, "v=0".
    if (!text.startsWith(QLatin1String("v=0"))) {
        *why = QStringLiteral("not an SDP text");
        return QString();
    }
    return text;
}
