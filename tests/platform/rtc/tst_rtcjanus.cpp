/*
 * Runs the rtc peer engine against a fake media server over plain HTTP and feeds it one bad answer
 * per data row. FakeJanus rebuilds each request from a buffer kept per socket. It answers the
 * session, attach and videoroom requests, then hands the row's answer to the first long poll after
 * the join. Each row gets its own FakeJanus and log file; only the broker is shared. After the
 * expected log line appears, the test reads FakeJanus's counters of sessions, unpublishes and
 * polls to see what the engine made again.
 */
#include "mosquittobroker.h"
#include "rtcpeerprocess.h"
#include "testmessages.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// What the engine does with a media server that answers badly or with
// hostile content: each answer is refused with a clear line in the
// engine's log, and the engine carries on (the channel stays joined, the
// session is made again after a fatal answer, our feed alone after an
// answer for it we cannot use, the next events are still fetched after a
// dropped one).
class TestRtcJanus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hostileAnswersAreRefused_data();
    void hostileAnswersAreRefused();

private:
    MosquittoBroker m_broker;
    QTemporaryDir m_dir;
};

namespace {

// A stand-in for Janus's HTTP API that plays along up to the join and
// then hands out one chosen answer to the first long poll.
class FakeJanus : public QObject
{
public:
    // Listens on loopback at a port the system picks, which url() reads back. Each socket is
    // deleted once it disconnects, so a reply sent later has to check whether its socket still
    // exists.
    explicit FakeJanus(const QByteArray &hostile) : m_hostile(hostile)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/janus").arg(m_server.serverPort()); }
    int sessionsMade() const { return m_sessions; }
    int unpublishes() const { return m_unpublishes; }
    // Polls after the one that had the chosen answer.
    int pollsAfter() const { return m_delivered ? m_polls - m_pollsAtDelivery : 0; }

private:
    // Bytes build up in the socket's buffer until the blank line after the headers and then the
    // whole body are in; until then it returns and waits for the next readyRead. For example,
    // headers ending at index 100 with Content-Length 20 need at least 124 bytes, and those 124
    // are then cut from the front of the buffer.
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QByteArray head = buffer.left(headerEnd);
        int length = 0;
        for (const QByteArray &line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toInt();
        }
        if (buffer.size() < headerEnd + 4 + length)
            return;
        const QByteArray body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        // The request line, such as "POST /janus/1 HTTP/1.1", splits on spaces into method and
        // path. A GET has no body, so its request object is empty.
        const QList<QByteArray> requestLine = head.left(head.indexOf('\r')).split(' ');
        answer(socket, requestLine.value(0), requestLine.value(1), QJsonDocument::fromJson(body).object());
    }

    // A GET is a long poll: the reply comes now only when it is the row's answer. Any other
    // request is a POST, answered by its "janus" kind or its videoroom "request" field.
    void answer(QTcpSocket *socket, const QByteArray &method, const QByteArray &path, const QJsonObject &request)
    {
        QByteArray reply;
        if (method == "GET") {
            ++m_polls;
            // Only one poll ever carries the row's answer, and only after the join has been
            // acknowledged. Before that, the engine is still setting up and would not treat it as
            // an event of the joined room.
            if (m_joined && !m_delivered) {
                m_delivered = true;
                // Keeps the poll count at delivery so that pollsAfter() counts only the polls that
                // follow. For example, delivery on poll 3 and a later poll 4 give 1.
                m_pollsAtDelivery = m_polls;
                reply = m_hostile;
            } else {
                // Later polls find nothing new for a moment.
                QPointer<QTcpSocket> later = socket;
                // The QPointer turns null if the socket was deleted during the 200 ms, so no
                // keepalive goes to a socket that no longer exists.
                QTimer::singleShot(200, this, [later] {
                    if (later)
                        send(later, R"({"janus":"keepalive"})");
                });
                return;
            }
        } else {
            const QString kind = request.value(QStringLiteral("janus")).toString();
            const QString request_ = request.value(QStringLiteral("body")).toObject().value(QStringLiteral("request")).toString();
            if (kind == QLatin1String("create")) {
                // A new session resets the attach count, so the first attach in every session gets
                // handle 2 again. That is the sender the row answers carry.
                ++m_sessions;
                m_attaches = 0;
                reply = R"({"janus":"success","data":{"id":1}})";
            } else if (kind == QLatin1String("attach")) {
                // Our feed's handle; a subscription's is refused.
                reply = m_attaches++ > 0 ? R"({"janus":"error","error":{"code":490,"reason":"busy"}})"
                                         : R"({"janus":"success","data":{"id":2}})";
            } else if (request_ == QLatin1String("create")) {
                // The room is reported as created so the engine goes on to join it.
                reply = R"({"janus":"success","plugindata":{"plugin":"janus.plugin.videoroom","data":{"videoroom":"created"}}})";
            } else {
                // The join opens the way for the row's answer; unpublishes are counted for the
                // rows where our feed must be made again.
                if (request_ == QLatin1String("join"))
                    m_joined = true;
                if (request_ == QLatin1String("unpublish"))
                    ++m_unpublishes;
                reply = R"({"janus":"ack"})";
            }
            // As Janus does: each answer names its request's transaction.
            QJsonObject answer = QJsonDocument::fromJson(reply).object();
            // Without the matching transaction, the engine could not pair this answer with the
            // request it sent.
            answer.insert(QStringLiteral("transaction"), request.value(QStringLiteral("transaction")));
            reply = QJsonDocument(answer).toJson(QJsonDocument::Compact);
        }
        Q_UNUSED(path)
        send(socket, reply);
    }

    // No "Connection: close" is sent, so the client may send its next request over the same
    // socket.
    static void send(QTcpSocket *socket, const QByteArray &body)
    {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\n\r\n" + body);
    }

    QTcpServer m_server;
    // Holds each socket's bytes not yet parsed; its entry can hold a second request that arrived
    // in the same read.
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QByteArray m_hostile;
    bool m_joined = false;
    bool m_delivered = false;
    int m_pollsAtDelivery = 0;
    int m_sessions = 0;
    int m_unpublishes = 0;
    // Counts attaches in the current session: the first gives handle 2, every later one (a
    // subscription) gets error 490.
    int m_attaches = 0;
    int m_polls = 0;
};

// The publishers text is spliced into the event unchanged, so a row can put a non-list or a
// malformed list there. Sender 2 is the handle our feed was given.
QByteArray joinedWith(const QByteArray &publishers)
{
    return R"({"janus":"event","sender":2,"plugindata":{"plugin":"janus.plugin.videoroom","data":{"videoroom":"joined","room":"hostile","id":"x","publishers":)"
        + publishers + "}}}";
}

// An event of the long poll that comes after our join.
QByteArray afterJoin(const QByteArray &event)
{
    // Sent as an array of two events: a clean join with no publishers comes first, so the second
    // event lands on a feed that has already joined.
    return "[" + joinedWith("[]") + "," + event + "]";
}

} // namespace

void TestRtcJanus::initTestCase()
{
    // One broker serves every row; each row starts its own peer against it.
    QVERIFY(m_broker.start());
}

void TestRtcJanus::hostileAnswersAreRefused_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("logged");
    // What is made again: "session", "our feed", "the subscription" (and
    // nothing else), or nothing.
    QTest::addColumn<QString>("remade");

    // Two MiB of spaces before a small object passes the 1048576-byte limit named in the expected
    // line.
    QTest::newRow("oversized") << QByteArray(2 * 1024 * 1024, ' ') + "{}"
                               << QStringLiteral("an answer of more than 1048576 bytes was refused") << QStringLiteral("session");
    QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << QStringLiteral("an answer that is not JSON was refused")
                              << QStringLiteral("session");
    // "42" parses as JSON but is neither an object nor a list, and it is expected to get the same
    // refusal as text that is not JSON.
    QTest::newRow("not an object") << QByteArray("42") << QStringLiteral("an answer that is not JSON was refused") << QStringLiteral("session");
    // A list is accepted as a batch of events; only its non-object entry is dropped, so nothing is
    // made again and polling goes on.
    QTest::newRow("event not an object") << QByteArray("[1]") << QStringLiteral("an event that is not an object was dropped")
                                         << QString();
    QTest::newRow("publishers not a list") << joinedWith("\"all\"")
                                           << QStringLiteral("a publishers list that is not a list was dropped") << QString();
    QTest::newRow("publisher without a uid") << joinedWith(R"([{"id":"a","display":"Ms. Green"}])")
                                             << QStringLiteral("a publisher was dropped: its display name is not a uid") << QString();
    QTest::newRow("publisher id not a text") << joinedWith(R"([{"id":7,"display":"30001"}])")
                                             << QStringLiteral("a publisher was dropped: its id is not a text") << QString();
    QTest::newRow("publisher id too long") << joinedWith(R"([{"id":")" + QByteArray(200, 'a') + R"(","display":"30001"}])")
                                           << QStringLiteral("a publisher was dropped: its id is not a text") << QString();
    // 300 copies of "{}," plus a final "{}" give the 301 entries in the expected line.
    QTest::newRow("too many publishers") << joinedWith("[" + QByteArray("{},").repeated(300) + "{}]")
                                         << QStringLiteral("a list of 301 publishers was refused") << QString();
    // Sender 99 matches no handle the fake gave out; it only ever gives 1 and 2.
    QTest::newRow("unknown handle") << QByteArray(R"({"janus":"event","sender":99,"plugindata":{"data":{"videoroom":"attached"}}})")
                                    << QStringLiteral("an event for an unknown handle was dropped") << QString();
    QTest::newRow("answer not SDP") << afterJoin(QByteArray(R"({"janus":"event","sender":2,"plugindata":{"data":{"videoroom":"event"}},"jsep":{"type":"answer","sdp":"hello"}})"))
                                    << QStringLiteral("our feed's answer was refused: not an SDP text") << QStringLiteral("our feed");
    // "v=0" followed by 70000 characters passes the 65536-byte SDP limit named in the expected
    // line.
    QTest::newRow("answer SDP oversized") << afterJoin(QByteArray(R"({"janus":"event","sender":2,"plugindata":{"data":{"videoroom":"event"}},"jsep":{"type":"answer","sdp":"v=0)"
                                                        + QByteArray(70000, 'x') + "\"}}"))
                                          << QStringLiteral("our feed's answer was refused: an SDP of more than 65536 bytes")
                                          << QStringLiteral("our feed");
    QTest::newRow("answer mistyped") << afterJoin(QByteArray(R"({"janus":"event","sender":2,"plugindata":{"data":{"videoroom":"event"}},"jsep":{"type":"answer","sdp":5}})"))
                                     << QStringLiteral("our feed's answer was refused: no SDP text") << QStringLiteral("our feed");
    QTest::newRow("our feed hung up") << afterJoin(R"({"janus":"hangup","sender":2,"reason":"DTLS alert"})")
                                      << QStringLiteral("our feed failed (the server hung up our feed)") << QStringLiteral("our feed");
    // The publisher with display 30001 makes the engine attach a subscription, which the fake
    // refuses as the session's second attach.
    QTest::newRow("subscription refused") << joinedWith(R"([{"id":"t1","display":"30001"}])")
                                          << QStringLiteral("our subscription of feed t1 ended: refused: 490 busy")
                                          << QStringLiteral("the subscription");
    // Transaction "x7" belongs to no request the engine made, so its error must not be applied to
    // our feed.
    QTest::newRow("event of another request") << afterJoin(R"({"janus":"event","sender":2,"transaction":"x7","plugindata":{"data":{"videoroom":"event","error_code":432,"error":"full"}}})")
                                              << QStringLiteral("an event for a request we did not make was dropped") << QString();
}

void TestRtcJanus::hostileAnswersAreRefused()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, logged);
    QFETCH(QString, remade);
    FakeJanus janus(answer);
    // Spaces in the row tag become dashes to make the log file name.
    const QString logPath = m_dir.filePath(QStringLiteral("%1.log").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    RtcPeerProcess peer(m_broker.port(), 20001);
    peer.setMedia(janus.url(), 440);
    peer.setLog(logPath);
    QVERIFY(peer.start());
    peer.command(QStringLiteral("join hostile"));
    QCOMPARE(peer.take(QStringLiteral("join-result")), QStringLiteral("join-result 0"));
    const auto log = [&logPath] {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // The whole log goes into the failure message, so a wrong wording can be seen directly.
    QTRY_VERIFY2_WITH_TIMEOUT(log().contains(logged), qPrintable(log()), 15000);
    // The engine carries on: a new session after a fatal answer, our feed
    // or a subscription made again (in the same session), the next events
    // fetched after a dropped one.
    if (remade == QLatin1String("session")) {
        // A second "create" shows that the session was made again after the fatal answer.
        QTRY_VERIFY_WITH_TIMEOUT(janus.sessionsMade() >= 2, 15000);
    } else if (remade == QLatin1String("our feed")) {
        QTRY_VERIFY_WITH_TIMEOUT(janus.unpublishes() >= 1, 15000);
        // Our feed was made again inside the first session, with no new session.
        QCOMPARE(janus.sessionsMade(), 1);
    } else if (remade == QLatin1String("the subscription")) {
        // Asked for again after a back-off; the session and our feed stay.
        QTRY_VERIFY2_WITH_TIMEOUT(log().count(logged) >= 2, qPrintable(log()), 15000);
        QVERIFY2(log().contains(QStringLiteral("the feed of user 30001 failed")), qPrintable(log()));
        QCOMPARE(janus.sessionsMade(), 1);
        QCOMPARE(janus.unpublishes(), 0);
    } else {
        // Rows that drop their answer make nothing again; a later poll shows that event fetching
        // went on.
        QTRY_VERIFY_WITH_TIMEOUT(janus.pollsAfter() >= 1, 15000);
    }
    // The peer's join notice must still be there: no row may end the channel.
    QVERIFY(!peer.take(QStringLiteral("joined hostile")).isEmpty());
    QCOMPARE(peer.finish(), 0);
}

TEST_MESSAGES_GUILESS_MAIN(TestRtcJanus)
#include "tst_rtcjanus.moc"
