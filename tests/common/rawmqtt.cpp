/*
 * Speaks just enough MQTT 3.1.1 over a blocking QTcpSocket to publish retained messages and to
 * read one retained payload. Each public call builds its own Connection: open() sends CONNECT and
 * checks CONNACK, the call sends its packets and reads replies through read(), which rebuilds
 * whole packets from a byte buffer, and close() sends DISCONNECT. One QDeadlineTimer set in open()
 * bounds every wait on that connection, so timeoutMs covers connecting, sending and waiting
 * together.
 */
#include "rawmqtt.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QSet>
#include <QTcpSocket>
#include <QUuid>

namespace {

// MQTT's string form: a two-byte length, high byte first, then the bytes.
QByteArray lengthPrefixed(const QByteArray &text)
{
    QByteArray out;
    out.append(char(text.size() >> 8)).append(char(text.size() & 0xff));
    return out + text;
}

// The fixed header byte, then the remaining length in base-128 digits, lowest first, with 0x80 set
// on every digit but the last: a 321-byte body gives 0xC1 0x02 (321 = 65 + 2 × 128).
QByteArray packet(quint8 header, const QByteArray &body)
{
    QByteArray out(1, char(header));
    int length = body.size();
    do {
        quint8 digit = length % 128;
        length /= 128;
        if (length > 0)
            digit |= 0x80;
        out.append(char(digit));
    } while (length > 0);
    return out + body;
}

class Connection
{
public:
    bool open(quint16 port, int timeoutMs)
    {
        m_deadline = QDeadlineTimer(timeoutMs);
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        if (!m_socket.waitForConnected(remaining()))
            return false;
        const QByteArray clientId = "raw-" + QUuid::createUuid().toByteArray(QUuid::Id128).left(16);
        // Protocol level 4, a clean session, 60 s keep-alive.
        send(packet(0x10, lengthPrefixed("MQTT") + QByteArray("\x04\x02\x00\x3c", 4) + lengthPrefixed(clientId)));
        quint8 type = 0;
        QByteArray body;
        // CONNACK is type 0x20 with a two-byte body whose second byte, the return code, is 0 when
        // the broker accepts.
        return read(&type, &body) && type == 0x20 && body.size() == 2 && body.at(1) == 0;
    }

    void send(const QByteArray &bytes) { m_socket.write(bytes); }

    // The next whole packet: its first byte and its body.
    bool read(quint8 *type, QByteArray *body)
    {
        for (;;) {
            int length = 0;
            int multiplier = 1;
            int used = 1;
            bool whole = false;
            // Byte 0 is the header, so the length digits start at index 1, four at most. Once a
            // digit has no 0x80, used is that digit's index and the body starts at used + 1: for
            // 0x20 0x02 0x00 0x00, used is 1, length 2, and the body is bytes 2 and 3.
            for (; used < m_buffer.size() && used <= 4; ++used) {
                const quint8 digit = quint8(m_buffer.at(used));
                length += (digit & 0x7f) * multiplier;
                multiplier *= 128;
                if (!(digit & 0x80)) {
                    whole = true;
                    break;
                }
            }
            if (whole && m_buffer.size() >= used + 1 + length) {
                *type = quint8(m_buffer.at(0));
                *body = m_buffer.mid(used + 1, length);
                m_buffer.remove(0, used + 1 + length);
                return true;
            }
            // A packet not yet whole waits for more bytes; bytes after a packet stay buffered for
            // the next call.
            if (m_deadline.hasExpired() || !m_socket.waitForReadyRead(remaining()))
                return false;
            m_buffer += m_socket.readAll();
        }
    }

    void close()
    {
        send(packet(0xe0, QByteArray()));
        m_socket.waitForBytesWritten(remaining());
        m_socket.disconnectFromHost();
    }

private:
    // At least 1 ms, so a spent deadline still gives a short wait and never the -1 that Qt's
    // waitFor calls take as no limit.
    int remaining() const { return int(qMax<qint64>(1, m_deadline.remainingTime())); }

    QTcpSocket m_socket;
    QByteArray m_buffer;
    QDeadlineTimer m_deadline;
};

QByteArray packetId(int id)
{
    QByteArray out;
    return out.append(char((id >> 8) & 0xff)).append(char(id & 0xff));
}

} // namespace

namespace RawMqtt {

bool publishRetained(quint16 port, const QVector<Message> &messages, int timeoutMs)
{
    Connection connection;
    if (!connection.open(port, timeoutMs))
        return false;
    QSet<int> waiting;
    for (int i = 0; i < messages.size(); ++i) {
        // Ids run from 1 to 65535, as 0 is no valid MQTT packet id. Every PUBLISH goes out before
        // any PUBACK is awaited.
        const int id = i % 65535 + 1;
        waiting.insert(id);
        // PUBLISH, QoS 1, retained.
        connection.send(packet(0x33, lengthPrefixed(messages.at(i).first) + packetId(id) + messages.at(i).second));
    }
    while (!waiting.isEmpty()) {
        quint8 type = 0;
        QByteArray body;
        if (!connection.read(&type, &body))
            return false;
        // Only PUBACK (0x40) clears an id; other packets are read and dropped.
        if (type == 0x40 && body.size() == 2)
            waiting.remove((quint8(body.at(0)) << 8) | quint8(body.at(1)));
    }
    connection.close();
    return true;
}

QByteArray retainedPayload(quint16 port, const QByteArray &topic, int timeoutMs)
{
    Connection connection;
    if (!connection.open(port, timeoutMs))
        return QByteArray();
    // SUBSCRIBE with QoS 0: the retained message comes as a plain PUBLISH.
    connection.send(packet(0x82, packetId(1) + lengthPrefixed(topic) + QByteArray(1, '\0')));
    for (;;) {
        quint8 type = 0;
        QByteArray body;
        if (!connection.read(&type, &body))
            return QByteArray();
        // Skips SUBACK and publishes on other topics. When nothing is retained, no PUBLISH comes
        // and the deadline ends the call with a null array.
        if ((type & 0xf0) != 0x30 || body.size() < 2)
            continue;
        const int topicLength = (quint8(body.at(0)) << 8) | quint8(body.at(1));
        if (body.mid(2, topicLength) != topic)
            continue;
        // The payload follows the topic and, when the QoS bits (0x06) are set, a two-byte packet
        // id.
        const int skip = 2 + topicLength + ((type & 0x06) ? 2 : 0);
        connection.close();
        // An empty payload comes back empty but not null, so callers can tell it from a failure.
        return body.mid(skip).isNull() ? QByteArray("") : body.mid(skip);
    }
}

} // namespace RawMqtt
