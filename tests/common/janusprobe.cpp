/*
 * Talks to a Janus HTTP endpoint on localhost with one short blocking connection per call. post
 * adds a running transaction id, and exchange writes the HTTP request and parses the JSON answer.
 * open repeats "create" until a session id comes or 20 s pass, then attaches a videoroom handle.
 * request, requestWithSdp and requestEvent address the last attached handle, and requestEvent
 * long-polls the session for that handle's event. The destructor destroys the session when one was
 * made.
 */
#include "janusprobe.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QTcpSocket>
#include <QUrl>

namespace {

const int kRequestTimeoutMs = 10000;
const int kOpenTimeoutMs = 20000;
// Far more than any answer a probe waits for; a longer one is dropped unread.
const int kMaxResponseBytes = 1024 * 1024;

} // namespace

JanusProbe::JanusProbe(const QString &url)
    : m_url(url)
{
    const QUrl parsed(url);
    m_port = quint16(parsed.port(80));
    m_basePath = parsed.path();
}

JanusProbe::~JanusProbe()
{
    if (m_session != 0)
        post(QStringLiteral("/%1").arg(m_session), { { QStringLiteral("janus"), QStringLiteral("destroy") } });
}

bool JanusProbe::open()
{
    // A server just started may take its first requests slowly on a busy machine.
    QDeadlineTimer deadline(kOpenTimeoutMs);
    while (m_session <= 0 && !deadline.hasExpired()) {
        const QJsonObject session = post(QString(), { { QStringLiteral("janus"), QStringLiteral("create") } });
        // A failed post gives an empty object, so the id reads 0 and the loop tries again at once.
        m_session = qint64(session.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")).toDouble());
    }
    return m_session > 0 && attachAnother();
}

bool JanusProbe::attachAnother()
{
    const QJsonObject handle = post(QStringLiteral("/%1").arg(m_session),
                                    { { QStringLiteral("janus"), QStringLiteral("attach") },
                                      { QStringLiteral("plugin"), QStringLiteral("janus.plugin.videoroom") } });
    // The new id replaces m_handle, so later requests use the new handle.
    m_handle = qint64(handle.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")).toDouble());
    return m_handle > 0;
}

QJsonObject JanusProbe::request(const QJsonObject &body)
{
    const QJsonObject answer = post(QStringLiteral("/%1/%2").arg(m_session).arg(m_handle),
                                    { { QStringLiteral("janus"), QStringLiteral("message") }, { QStringLiteral("body"), body } });
    // Only plugindata.data is returned, so an answer without plugin data gives an empty object.
    return answer.value(QStringLiteral("plugindata")).toObject().value(QStringLiteral("data")).toObject();
}

QJsonObject JanusProbe::requestWithSdp(const QJsonObject &body, const QString &type, const QString &sdp, int timeoutMs)
{
    return post(QStringLiteral("/%1/%2").arg(m_session).arg(m_handle),
                { { QStringLiteral("janus"), QStringLiteral("message") }, { QStringLiteral("body"), body },
                  { QStringLiteral("jsep"), QJsonObject { { QStringLiteral("type"), type }, { QStringLiteral("sdp"), sdp } } } },
                timeoutMs);
}

QJsonObject JanusProbe::requestEvent(const QJsonObject &body, int timeoutMs)
{
    request(body);
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Each poll asks for at most one event and waits no longer than the time left. Events from
        // other handles, and anything that is not an "event", are passed over.
        const QJsonObject event = exchange("GET", QStringLiteral("/%1?maxev=1").arg(m_session), QByteArray(),
                                           int(qMax<qint64>(1, deadline.remainingTime())));
        if (event.value(QStringLiteral("janus")).toString() == QLatin1String("event")
            && qint64(event.value(QStringLiteral("sender")).toDouble()) == m_handle)
            return event.value(QStringLiteral("plugindata")).toObject().value(QStringLiteral("data")).toObject();
    }
    return QJsonObject();
}

QStringList JanusProbe::feedsOf(const QString &room, const QString &display)
{
    const QJsonObject list = request({ { QStringLiteral("request"), QStringLiteral("listparticipants") },
                                       { QStringLiteral("room"), room } });
    QStringList feeds;
    for (const QJsonValue &entry : list.value(QStringLiteral("participants")).toArray()) {
        const QJsonObject participant = entry.toObject();
        // Only publishing participants with an exactly equal display are kept.
        if (participant.value(QStringLiteral("display")).toString() == display
            && participant.value(QStringLiteral("publisher")).toBool())
            feeds.append(participant.value(QStringLiteral("id")).toString());
    }
    return feeds;
}

QJsonObject JanusProbe::post(const QString &path, QJsonObject body, int timeoutMs)
{
    // The transaction ids run "probe-1", "probe-2", and so on, one per post on this probe.
    body.insert(QStringLiteral("transaction"), QStringLiteral("probe-%1").arg(++m_transaction));
    return exchange("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), timeoutMs);
}

QJsonObject JanusProbe::exchange(const QByteArray &method, const QString &path, const QByteArray &body, int timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    if (!socket.waitForConnected(kRequestTimeoutMs))
        return QJsonObject();
    // "Connection: close" makes the server end the connection after its answer, which ends the
    // read loop below. Example: GET "/123?maxev=1" with base "/janus" requests
    // "/janus/123?maxev=1".
    QByteArray request = method + ' ' + (m_basePath + path).toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (method == "POST")
        request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    socket.write(request + "\r\n" + body);
    QByteArray response;
    QDeadlineTimer deadline(timeoutMs);
    // At most kMaxResponseBytes + 1 bytes are read in all, so an oversized answer is caught
    // without reading all of it.
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()
           && response.size() <= kMaxResponseBytes) {
        if (socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            response += socket.read(kMaxResponseBytes + 1 - response.size());
    }
    // Picks up bytes that were already buffered when the connection closed.
    response += socket.read(kMaxResponseBytes + 1 - response.size());
    if (response.size() > kMaxResponseBytes)
        return QJsonObject();
    const int bodyStart = response.indexOf("\r\n\r\n");
    if (bodyStart < 0)
        return QJsonObject();
    QByteArray content = response.mid(bodyStart + 4);
    // Each chunk is a hex size line, the data and CRLF. Decoding stops at a zero size or a
    // malformed line. Example: "5\r\nhello\r\n0\r\n\r\n" gives "hello".
    if (response.left(bodyStart).toLower().contains("transfer-encoding: chunked")) {
        QByteArray joined;
        int at = 0;
        while (at < content.size()) {
            const int lineEnd = content.indexOf("\r\n", at);
            bool ok = false;
            const int size = content.mid(at, lineEnd - at).toInt(&ok, 16);
            if (lineEnd < 0 || !ok || size == 0)
                break;
            joined += content.mid(lineEnd + 2, size);
            at = lineEnd + 2 + size + 2;
        }
        content = joined;
    }
    const QJsonDocument document = QJsonDocument::fromJson(content);
    // A long poll hands back a list of events.
    if (document.isArray())
        return document.array().first().toObject();
    return document.object();
}
