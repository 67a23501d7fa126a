/*
 * Runs lessonry-mqttsub as a child that prints each message as a topic, a space and the payload on
 * one line. readLines turns that output into Message records, which waitFor, on and messages read.
 * start confirms the subscription by publishing markers through publish on a ready topic until one
 * comes back. publish and publishAll are static and run one mosquitto_pub per call.
 */
#include "topicwatcher.h"

#include "testutil.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUuid>

namespace {

// A helper's start is a marker: on a machine loaded far beyond its cores
// the fork and exec of one took more than 5 s.
const int kStartMs = 30000;

} // namespace

TopicWatcher::TopicWatcher(QObject *parent)
    : QObject(parent)
{
}

TopicWatcher::~TopicWatcher()
{
    stop();
}

bool TopicWatcher::start(quint16 port, const QString &filter)
{
    // A second start first ends the earlier subscriber.
    stop();
    m_port = port;
    m_process.reset(new QProcess);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Output is parsed as the event loop delivers it, and during waitFor.
    connect(m_process.data(), &QProcess::readyReadStandardOutput, this, &TopicWatcher::readLines);
    const QString readyTopic = QStringLiteral("tp/velmo/watcher-ready");
    // The ready topic is subscribed beside filter, so markers come back even when filter does not
    // cover it.
    m_process->start(QStringLiteral(LESSONRY_BIN_DIR "/lessonry-mqttsub"),
                     { QStringLiteral("-p"), QString::number(port), QStringLiteral("-q"), QStringLiteral("1"),
                       QStringLiteral("-t"), filter, QStringLiteral("-t"), readyTopic });
    if (!m_process->waitForStarted(kStartMs)) {
        qWarning("cannot start lessonry-mqttsub");
        return false;
    }
    // The subscriber says nothing when its subscription is in force: send
    // markers until one comes back.
    const QString marker = QUuid::createUuid().toString();
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        // Each try publishes at QoS 0 and waits 200 ms, over about 10 s in all.
        publish(port, readyTopic, marker, 0);
        if (waitFor([&marker](const Message &m) { return m.payload == marker; }, 200)) {
            // Once ready, the markers and anything heard earlier are dropped.
            clear();
            return true;
        }
    }
    qWarning("lessonry-mqttsub did not get ready");
    return false;
}

void TopicWatcher::stop()
{
    if (!m_process)
        return;
    // Disconnected so no readLines runs while the process is being stopped.
    m_process->disconnect(this);
    TestUtil::stopHelper(*m_process, QStringLiteral("lessonry-mqttsub"));
    m_process.reset();
}

QVector<TopicWatcher::Message> TopicWatcher::on(const QString &topic) const
{
    QVector<Message> result;
    for (const Message &message : m_messages) {
        if (message.topic == topic)
            result.append(message);
    }
    return result;
}

bool TopicWatcher::waitFor(const std::function<bool(const Message &)> &match, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // checked skips messages already tested; only ones newly added by readLines are matched on the
    // next round.
    int checked = 0;
    while (true) {
        for (; checked < m_messages.size(); ++checked) {
            if (match(m_messages.at(checked)))
                return true;
        }
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        // Wakes at least every 20 ms, or sooner when output arrives through the connection below,
        // which ends with loop.
        QTimer::singleShot(qMax<qint64>(1, qMin<qint64>(20, deadline.remainingTime())), &loop, &QEventLoop::quit);
        connect(m_process.data(), &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
        loop.exec();
        readLines();
    }
}

void TopicWatcher::readLines()
{
    if (!m_process)
        return;
    m_pending += m_process->readAllStandardOutput();
    int end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        // A line without its newline yet stays in m_pending until the rest arrives.
        const QString line = QString::fromUtf8(m_pending.left(end));
        m_pending.remove(0, end + 1);
        const int space = line.indexOf(QLatin1Char(' '));
        Message message;
        // Only the first space splits, so payloads keep their spaces; a line without one is a
        // topic with an empty payload.
        message.topic = space < 0 ? line : line.left(space);
        message.payload = space < 0 ? QString() : line.mid(space + 1);
        m_messages.append(message);
    }
}

bool TopicWatcher::publishAll(quint16 port, const QString &topic, const QStringList &payloads, int qos)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("mosquitto_pub"),
                  { QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
                    QStringLiteral("-q"), QString::number(qos), QStringLiteral("-t"), topic, QStringLiteral("-l") });
    if (!process.waitForStarted(kStartMs))
        return false;
    // -l sends each input line as one message, and the trailing newline makes the last payload go
    // too.
    process.write((payloads.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    process.closeWriteChannel();
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool TopicWatcher::publish(quint16 port, const QString &topic, const QString &payload, int qos)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("mosquitto_pub"),
                  { QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
                    QStringLiteral("-q"), QString::number(qos), QStringLiteral("-t"), topic, QStringLiteral("-m"), payload });
    // There is no separate start wait: waitForFinished also returns false when mosquitto_pub never
    // started.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
