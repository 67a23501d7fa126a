#ifndef JANUSPROBE_H
#define JANUSPROBE_H

#include <QJsonObject>
#include <QString>

// A Janus session of the test's own with one VideoRoom handle, spoken to
// over plain blocking HTTP (no event loop runs): what a stranger to the
// class can ask of the media server directly, and the room's list.
class JanusProbe
{
public:
    // url: "http://127.0.0.1:<port>/janus"
    explicit JanusProbe(const QString &url);
    ~JanusProbe();

    JanusProbe(const JanusProbe &) = delete;
    JanusProbe &operator=(const JanusProbe &) = delete;

    // Makes the session and attaches the handle; false when Janus did not.
    bool open();
    // Attaches another handle to the session, which the requests from now
    // on go to (one more participant of the same session); the earlier
    // ones stay until the session ends. False when Janus did not.
    bool attachAnother();
    // A request Janus answers at once ("create", "listparticipants"): its
    // plugin data; empty when there was no such answer.
    QJsonObject request(const QJsonObject &body);
    // A request answered by an event ("join"): the event's plugin data;
    // empty when none came within timeoutMs.
    QJsonObject requestEvent(const QJsonObject &body, int timeoutMs = 10000);
    // A request with an SDP ("publish" with an offer): Janus's whole
    // answer ("ack", "error"); empty when there was none within timeoutMs.
    QJsonObject requestWithSdp(const QJsonObject &body, const QString &type, const QString &sdp, int timeoutMs = 10000);
    // The ids of the room's publishers whose display is display.
    QStringList feedsOf(const QString &room, const QString &display);

private:
    QJsonObject post(const QString &path, QJsonObject body, int timeoutMs = 10000);
    QJsonObject exchange(const QByteArray &method, const QString &path, const QByteArray &body, int timeoutMs);

    QString m_url;
    quint16 m_port = 0;
    QString m_basePath;
    qint64 m_session = 0;
    qint64 m_handle = 0;
    int m_transaction = 0;
};

#endif // JANUSPROBE_H
