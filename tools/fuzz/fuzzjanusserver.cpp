/*
 * Imitates a Janus HTTP gateway on a loopback port so a client can be driven with chosen replies.
 * Each connection feeds readRequest, which gathers bytes per socket until headers and body are
 * complete. It then holds a GET as the single pending long poll and passes a POST to answerPost.
 * answerPost sorts the request by its "janus" verb, checks the session id in the path, updates
 * session, handle and message counters, and sends either the body set by plantAnswer or a default
 * success or ack. Every reply closes its connection; answerPoll releases the held poll and
 * newSession aborts it.
 */
#include "fuzzjanusserver.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

namespace {

// A request larger than any the client sends is not ours: dropped.
const int kMaxRequestBytes = 1024 * 1024;
// Partial requests are stored on the socket as a dynamic property between readyRead calls, so no
// per-socket map is needed.
const char kBufferProperty[] = "fuzzRequestBuffer";
const char kNoSuchSession[] = R"({"janus":"error","error":{"code":458,"reason":"No such session"}})";

} // namespace

FuzzJanusServer::FuzzJanusServer(QObject *parent)
    : QObject(parent)
{
    // One newConnection signal can stand for several sockets, so all pending ones are drained.
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool FuzzJanusServer::listen()
{
    // Port 0 lets the system pick a free port, which baseUrl reads back.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString FuzzJanusServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/janus").arg(m_server.serverPort());
}

void FuzzJanusServer::plantAnswer(Request request, const QByteArray &body)
{
    // Only one planted answer is kept, and a later call replaces it; the next request of that kind
    // consumes it.
    m_planted = request;
    m_plantedBody = body;
}

void FuzzJanusServer::newSession()
{
    m_messages = 0;
    m_publisherHandle = 0;
    if (!m_poll.isNull())
        m_poll->abort();
    m_poll.clear();
}

bool FuzzJanusServer::answerPoll(const QByteArray &body)
{
    if (m_poll.isNull())
        return false;
    // Returns false when no poll is waiting, and the held poll is released before replying.
    QTcpSocket *poll = m_poll;
    m_poll.clear();
    reply(poll, body);
    return true;
}

void FuzzJanusServer::readRequest(QTcpSocket *socket)
{
    // The first read finds no property and starts from an empty buffer.
    QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
    if (buffer.size() > kMaxRequestBytes) {
        socket->abort();
        return;
    }
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        socket->setProperty(kBufferProperty, buffer);
        return;
    }
    // A missing or unparsable Content-Length counts as 0, and if the header appears twice the last
    // one wins.
    int contentLength = 0;
    for (const QByteArray &line : buffer.left(headerEnd).split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.toLower().startsWith("content-length:"))
            contentLength = trimmed.mid(int(sizeof("content-length:")) - 1).trimmed().toInt();
    }
    // Headers ending at 100 with a 42-byte body need at least 146 buffered bytes.
    if (buffer.size() < headerEnd + 4 + contentLength) {
        socket->setProperty(kBufferProperty, buffer);
        return;
    }
    socket->setProperty(kBufferProperty, QByteArray());
    // "POST /janus/7 HTTP/1.1" yields "/janus/7", and a missing field yields an empty path.
    const QByteArray path = buffer.left(buffer.indexOf("\r\n")).split(' ').value(1);
    if (buffer.startsWith("GET ")) {
        // The query string is dropped, so "/janus/7?rid=1" is checked as "/janus/7".
        if (!isCurrent(path.left(path.indexOf('?')))) {
            reply(socket, kNoSuchSession);
            return;
        }
        // One long poll at a time, as the client keeps it.
        if (!m_poll.isNull())
            reply(m_poll, "[]");
        // The socket stays open until answerPoll, newSession or a newer poll answers it; a newer
        // poll sends the older one an empty event list.
        m_poll = socket;
        emit pollArrived();
        return;
    }
    answerPost(socket, path, buffer.mid(headerEnd + 4, contentLength));
}

void FuzzJanusServer::answerPost(QTcpSocket *socket, const QByteArray &path, const QByteArray &body)
{
    const QJsonObject request = QJsonDocument::fromJson(body).object();
    const QString verb = request.value(QStringLiteral("janus")).toString();
    Request kind = Other;
    if (verb == QLatin1String("create"))
        kind = Create;
    else if (verb == QLatin1String("attach"))
        kind = Attach;
    else if (verb == QLatin1String("message"))
        kind = Message;

    // Create is accepted on any path, since it is what names the session.
    if (kind != Create && !isCurrent(path)) {
        reply(socket, kNoSuchSession);
        return;
    }
    if (kind == Create) {
        // Handle numbering restarts, so the first default attach gets id 2.
        m_nextId = 1;
        m_publisherHandle = 0;
        m_attached = false;
        m_messages = 0;
    } else if (kind == Message) {
        ++m_messages;
    }
    if (m_planted == kind) {
        m_planted = -1;
        // The session is the one the answer names, if any.
        if (kind == Create)
            m_session = quint64(QJsonDocument::fromJson(m_plantedBody).object().value(QStringLiteral("data")).toObject()
                                    .value(QStringLiteral("id")).toDouble());
        // Answers name their request's transaction (the client refuses
        // others): given to a planted object that names none.
        QJsonObject planted = QJsonDocument::fromJson(m_plantedBody).object();
        // A non-object or invalid body parses as empty and is sent verbatim, unchanged.
        if (!planted.isEmpty() && !planted.contains(QStringLiteral("transaction"))) {
            planted.insert(QStringLiteral("transaction"), request.value(QStringLiteral("transaction")));
            reply(socket, QJsonDocument(planted).toJson(QJsonDocument::Compact));
        } else {
            reply(socket, m_plantedBody);
        }
        emit requestAnswered(kind);
        return;
    }
    QJsonObject answer;
    answer.insert(QStringLiteral("transaction"), request.value(QStringLiteral("transaction")));
    if (kind == Create) {
        answer.insert(QStringLiteral("janus"), QStringLiteral("success"));
        // Default ids follow the current session: after a planted 7, the next default create
        // answers 8.
        answer.insert(QStringLiteral("data"), QJsonObject{ { QStringLiteral("id"), double(++m_session) } });
    } else if (kind == Attach) {
        answer.insert(QStringLiteral("janus"), QStringLiteral("success"));
        answer.insert(QStringLiteral("data"), QJsonObject{ { QStringLiteral("id"), double(++m_nextId) } });
        // Only the first attach after a create becomes the publisher handle.
        if (kind == Attach && !m_attached) {
            m_attached = true;
            m_publisherHandle = m_nextId;
        }
    } else if (kind == Message) {
        // A message gets just an ack; events must come through answerPoll.
        answer.insert(QStringLiteral("janus"), QStringLiteral("ack"));
    } else {
        answer.insert(QStringLiteral("janus"), QStringLiteral("success"));
    }
    reply(socket, QJsonDocument(answer).toJson(QJsonDocument::Compact));
    emit requestAnswered(kind);
}

bool FuzzJanusServer::isCurrent(const QByteArray &path) const
{
    const QList<QByteArray> levels = path.split('/');
    // "/janus/42/3" splits into "", "janus", "42", "3", and index 2 gives 42; a non-number gives
    // 0.
    return levels.size() > 2 && levels.at(2).toULongLong() == m_session;
}

void FuzzJanusServer::reply(QTcpSocket *socket, const QByteArray &body)
{
    // Closing after every reply means each request uses its own connection.
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    socket->disconnectFromHost();
}
