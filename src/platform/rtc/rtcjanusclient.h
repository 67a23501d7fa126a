#ifndef RTCJANUSCLIENT_H
#define RTCJANUSCLIENT_H

#include "rtcbase.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class RtcEngineLog;

// One participant's session on a Janus server over its HTTP API (long
// poll): the VideoRoom room of the channel (created when missing), our
// publisher in it and one subscriber handle per other publisher. Speaks
// SDP only; the media are someone else's. Everything Janus answers is
// bounded before it is parsed: a reply over kMaxReplyBytes, a text that is
// not a JSON object, an SDP over kMaxSdpBytes or a feed that does not name
// a uid is refused with a log line and changes nothing. Each answer must
// carry the transaction of its request, and an event that names one must
// come from the handle that asked; the session is kept alive explicitly
// (kKeepAliveMs), and a server that does not answer that within
// kKeepAliveTimeoutMs counts as gone. A subscription's failure is its
// own (feedFailed), as is our feed's (publisherFailed).
class RtcJanusClient : public QObject
{
    Q_OBJECT

public:
    static const int kMaxReplyBytes = 1024 * 1024;
    static const int kMaxSdpBytes = 64 * 1024;
    static const int kMaxFeedIdBytes = 128;
    static const int kKeepAliveMs = 1000;
    static const int kKeepAliveTimeoutMs = 3000;
    // A server that cannot be reached is told within this.
    static const int kCreateTimeoutMs = 4000;

    struct Feed
    {
        QString id;
        agora::rtc::uid_t uid = 0;
    };

    RtcJanusClient(RtcEngineLog *log, QObject *parent = nullptr);
    ~RtcJanusClient() override;

    // base: "http://host:port/janus". Reports joined() or failed().
    void start(const QUrl &base, const QString &room, agora::rtc::uid_t uid, const QString &feedId);
    // The room's pin for the next start(): given when the room is made and
    // at every join; empty for an open room.
    void setRoomPin(const QString &pin) { m_pin = pin; }
    // Ends the session on the server (without waiting) and forgets it.
    void stop();
    bool isActive() const { return m_session != 0; }

    void publish(const QString &offerSdp);
    // Takes our feed off the room (so that it can be published anew);
    // unpublished() follows whatever the server answers.
    void unpublish();
    void subscribe(const Feed &feed);
    void startSubscription(const QString &feedId, const QString &answerSdp);
    void unsubscribe(const QString &feedId);
    // Whether the server relays the pictures of a received feed to us (it
    // does until told otherwise); relaying them again, it asks their
    // sender for a key frame. Told once the subscription has started;
    // nothing for a feed without pictures.
    void setVideoSent(const QString &feedId, bool sent);

    // Parses a feed's entry of a publishers list; false (with why) for one
    // that is not ours to subscribe to.
    static bool readFeed(const QJsonValue &entry, Feed *feed, QString *why);
    // An SDP text from Janus's "jsep"; empty (with why) when refused.
    static QString readSdp(const QJsonObject &message, const QString &type, QString *why);

signals:
    void joined();
    void publisherAnswer(const QString &sdp);
    void feedsAppeared(const QList<RtcJanusClient::Feed> &feeds);
    // The publisher left the room.
    void feedGone(const QString &feedId);
    // Our subscription of a feed ended (refused, hung up, a request of it
    // failed): its handle is detached; the publisher may still be there.
    void feedFailed(const QString &feedId, const QString &why);
    // The server hung up our feed or gave an answer we cannot use; the
    // session stays.
    void publisherFailed(const QString &why);
    void unpublished();
    void subscriberOffer(const QString &feedId, const QString &sdp);
    // The room is gone (destroyed, or not there at our join): told just
    // before failed(); whoever made it has to make it again.
    void roomGone();
    // The session is over (the server is gone or refused us); the owner
    // starts again when it wants.
    void failed(const QString &why);

private:
    typedef std::function<void(const QJsonObject &)> Handler;
    typedef std::function<void(const QString &)> ErrorHandler;
    // A request whose outcome comes as an event with its transaction.
    struct Awaited
    {
        quint64 handle = 0;
        Handler onEvent; // none: the event takes the usual way
    };

    // onError empty: a failure ends the session. awaitEvent: the request's
    // outcome comes later as an event of that handle.
    // The request's transaction.
    QString post(const QString &path, QJsonObject body, const Handler &onReply, const ErrorHandler &onError = {},
                 int timeoutMs = 0, const Awaited *awaitEvent = nullptr);
    void postWithSdp(quint64 handle, const QString &request, const QString &type, const QString &sdp,
                     const ErrorHandler &onError = {}, const Handler &onEvent = {});
    QString postMessage(quint64 handle, const QJsonObject &body, const ErrorHandler &onError, const Handler &onEvent = {});
    void keepAlive();
    void detach(quint64 handle);
    void subscriptionFailed(const QString &feedId, const QString &why);
    // Asks the server to relay a feed's pictures or not, as last set.
    void configureVideo(const QString &feedId);
    // Whether a publisher of the room is one we take up.
    bool wantsFeed(const Feed &feed) const;
    void poll();
    void handleEvent(const QJsonObject &event);
    void handlePublisherEvent(const QJsonObject &event, const QJsonObject &data);
    void handleSubscriberEvent(const QString &feedId, const QJsonObject &event, const QJsonObject &data);
    void attach(const Handler &onAttached, const ErrorHandler &onError = {});
    void ensureRoom();
    void joinRoom();
    void addFeeds(const QJsonValue &publishers);
    void fail(const QString &why);
    // The session is over as the room is gone: roomGone(), then failed().
    void roomLost(const QString &why);
    // The JSON object of a finished reply; an empty one (logged) when refused.
    QJsonObject readReply(QNetworkReply *reply, QString *why);
    QString handlePath(quint64 handle) const;
    void watchSize(QNetworkReply *reply);

    RtcEngineLog *m_log;
    QNetworkAccessManager *m_network;
    QUrl m_base;
    QString m_room;
    QString m_pin;
    agora::rtc::uid_t m_uid = 0;
    QString m_feedId;
    quint64 m_session = 0;
    quint64 m_publisher = 0;
    QHash<quint64, QString> m_subscribers; // handle -> feed id
    QHash<QString, quint64> m_feedHandles;  // feed id -> handle (0 while attaching)
    QHash<QString, quint64> m_attaching;    // feed id -> the attach under way
    QHash<QString, QString> m_videoMids;    // feed id -> the mid of its pictures in our subscription
    QSet<QString> m_started;                // feed ids whose subscription the server started
    QSet<QString> m_videoHeld;              // feed ids whose pictures are not to be relayed
    QSet<QString> m_videoSwitching;         // feed ids with a switch of their pictures under way
    QHash<QString, bool> m_videoRelayed;    // feed id -> whether the server relays its pictures, once switched
    quint64 m_attachCount = 0;
    QHash<QString, Awaited> m_awaited;      // transaction ->
    QNetworkReply *m_poll = nullptr;
    // Requests under way, ended with the session: a server that stopped
    // answering would otherwise hold the connections the next session needs.
    QList<QNetworkReply *> m_requests;
    QTimer *m_keepAlive;
    bool m_keepAliveOut = false;
    int m_generation = 0;
    quint64 m_transaction = 0;
};

Q_DECLARE_METATYPE(RtcJanusClient::Feed)

#endif // RTCJANUSCLIENT_H
