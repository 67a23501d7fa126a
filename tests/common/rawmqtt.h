#ifndef RAWMQTT_H
#define RAWMQTT_H

#include <QByteArray>
#include <QPair>
#include <QVector>

// A few MQTT 3.1.1 packets over one plain connection to a test broker on
// 127.0.0.1, for what mosquitto_pub and lessonry-mqttsub cannot do: many
// retained messages on as many topics at once (a participant filling a
// topic tree before a lesson), and a retained payload read byte for byte
// (a binary frame). Each call blocks until the broker has confirmed all
// of it, or fails after timeoutMs.
namespace RawMqtt {

using Message = QPair<QByteArray, QByteArray>; // topic, payload

// Publishes every message retained with QoS 1 and waits for every PUBACK.
bool publishRetained(quint16 port, const QVector<Message> &messages, int timeoutMs = 30000);

// The payload the broker keeps retained on topic; a null array when there
// is none or the broker cannot be read.
QByteArray retainedPayload(quint16 port, const QByteArray &topic, int timeoutMs = 10000);

} // namespace RawMqtt

#endif // RAWMQTT_H
