// The RTC channel's bounds, with the class's roster given: made-up uids
// fill the bound on members, never at the roster's expense, and leave room
// for others again when they go; the ends of the roster's chains outlast
// the outsiders'; and what comes before a join completes is kept by sender
// and kind, so a flood under one uid pushes out nobody's records.

#include "platform/rtc/rtcchannel.h"
#include "platform/rtc/rtcearlymessages.h"
#include "platform/rtc/rtcenginelog.h"
#include "platform/rtc/rtcmediaoutlet.h"
#include "testmessages.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

const agora::rtc::uid_t kTeacher = 30001;
const agora::rtc::uid_t kStudent = 20001;

// The joins and leaves the channel tells.
class Told : public agora::rtc::IRtcEngineEventHandler
{
public:
    void onUserJoined(agora::rtc::uid_t uid, int) override { joined.append(uid); }
    void onUserOffline(agora::rtc::uid_t uid, agora::rtc::USER_OFFLINE_REASON_TYPE) override { left.append(uid); }
    QList<agora::rtc::uid_t> joined;
    QList<agora::rtc::uid_t> left;
};

// One session's records: joined with the chain's first link, left with its
// secret.
struct Session
{
    agora::rtc::uid_t uid;
    QByteArray id;

    QByteArray secret() const { return QCryptographicHash::hash(QByteArray::number(uid) + id, QCryptographicHash::Sha256); }
    QByteArray joined() const
    {
        QByteArray link = secret();
        for (int i = 0; i < 1024; ++i)
            link = QCryptographicHash::hash(link, QCryptographicHash::Sha256);
        return record({ { "state", "joined" }, { "step", 0 }, { "key", QString::fromLatin1(link.toHex()) } });
    }
    QByteArray left() const { return record({ { "state", "left" }, { "proof", QString::fromLatin1(secret().toHex()) } }); }
    QByteArray topic() const { return "member/" + QByteArray::number(uid); }

private:
    QByteArray record(QJsonObject fields) const
    {
        fields.insert("uid", double(uid));
        fields.insert("session", QString::fromLatin1(id));
        fields.insert("videoMuted", false);
        return QJsonDocument(fields).toJson(QJsonDocument::Compact);
    }
};

} // namespace

class TestRtcChannelBounds : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void madeUpUidsFillTheBoundButNotTheRosters();
    void endsOfTheRostersChainsOutlastTheOutsiders();
    void earlyMessagesAreKeptBySenderAndKind_data();
    void earlyMessagesAreKeptBySenderAndKind();

private:
    void receive(const Session &session, bool joined)
    {
        m_channel->receiveForTests(session.topic(), joined ? session.joined() : session.left());
    }

    RtcEngineLog m_log;
    std::atomic<quint64> m_sent{ 0 };
    std::unique_ptr<RtcChannel> m_channel;
    Told m_told;
};

void TestRtcChannelBounds::init()
{
    m_told = Told();
    m_channel = std::make_unique<RtcChannel>(&m_log, &m_sent, std::make_shared<RtcMediaOutlet>());
    m_channel->setHandler(&m_told);
    m_channel->setRoster({ kTeacher, kStudent });
}

void TestRtcChannelBounds::cleanup()
{
    m_channel.reset();
}

void TestRtcChannelBounds::madeUpUidsFillTheBoundButNotTheRosters()
{
    for (agora::rtc::uid_t uid = 40001; uid <= 40300; ++uid)
        receive({ uid, "fake" }, true);
    QCOMPARE(m_told.joined.size(), 256);
    // The class comes after them: held.
    receive({ kTeacher, "t1" }, true);
    receive({ kStudent, "s1" }, true);
    QCOMPARE(m_told.joined.mid(256), (QList<agora::rtc::uid_t>{ kTeacher, kStudent }));
    // Another made-up uid is not; one that leaves makes room for the next.
    receive({ 40301, "fake" }, true);
    QCOMPARE(m_told.joined.size(), 258);
    receive({ 40001, "fake" }, false);
    QCOMPARE(m_told.left, QList<agora::rtc::uid_t>{ 40001 });
    receive({ 40301, "fake" }, true);
    QCOMPARE(m_told.joined.last(), agora::rtc::uid_t(40301));
}

// More ended chains than are remembered, nearly all of made-up uids: the
// roster's ends are kept, so a record of a chain of theirs that ended,
// shown again, still starts nothing.
void TestRtcChannelBounds::endsOfTheRostersChainsOutlastTheOutsiders()
{
    QList<Session> teachers;
    for (int i = 0; i < 8; ++i)
        teachers.append({ kTeacher, "t" + QByteArray::number(i) });
    for (const Session &session : qAsConst(teachers)) {
        receive(session, true);
        receive(session, false);
    }
    // Three times as many as are remembered, one at a time.
    for (agora::rtc::uid_t uid = 40001; uid <= 43000; ++uid) {
        receive({ uid, "fake" }, true);
        receive({ uid, "fake" }, false);
    }
    const int joins = m_told.joined.size();
    for (const Session &session : qAsConst(teachers))
        receive(session, true);
    QCOMPARE(m_told.joined.size(), joins);
}

void TestRtcChannelBounds::earlyMessagesAreKeptBySenderAndKind_data()
{
    // Each sent in turn: kind ("member" or "stream"), the first uid, how
    // many uids from it, and how many messages each.
    QTest::addColumn<QStringList>("sent");
    // The messages kept, by kind and uid ("outsiders": all uids off the
    // roster), in the order they are handed on.
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("a stream flood under the teacher's uid")
        << QStringList{ "stream 30001 1 5000", "member 30001 1 1", "member 20001 1 1" }
        << QStringList{ "stream 30001 64", "member 30001 1", "member 20001 1" };
    QTest::newRow("a record flood under the teacher's uid")
        << QStringList{ "member 30001 1 100", "member 20001 1 1", "stream 30001 1 1" }
        << QStringList{ "member 30001 16", "member 20001 1", "stream 30001 1" };
    QTest::newRow("outsiders fill their bound, the roster comes after")
        << QStringList{ "member 40001 1500 1", "stream 40001 1 5", "member 30001 1 1", "stream 20001 1 2" }
        << QStringList{ "member 30001 1", "stream 20001 2", "outsiders 1024" };
    QTest::newRow("one outsider's flood, another outsider after")
        << QStringList{ "stream 40001 1 5000", "member 40001 1 100", "member 40002 1 1" }
        << QStringList{ "outsiders 81" };
}

void TestRtcChannelBounds::earlyMessagesAreKeptBySenderAndKind()
{
    QFETCH(QStringList, sent);
    QFETCH(QStringList, kept);
    const QSet<agora::rtc::uid_t> roster{ kTeacher, kStudent };
    RtcEarlyMessages early;
    for (const QString &batch : qAsConst(sent)) {
        const QStringList fields = batch.split(' ');
        const bool member = fields.at(0) == QLatin1String("member");
        const agora::rtc::uid_t first = fields.at(1).toUInt();
        for (agora::rtc::uid_t uid = first; uid < first + fields.at(2).toUInt(); ++uid) {
            for (int i = 0; i < fields.at(3).toInt(); ++i) {
                const QByteArray topic = fields.at(0).toLatin1() + '/' + QByteArray::number(uid);
                early.add(member ? RtcEarlyMessages::MemberRecord : RtcEarlyMessages::StreamPacket, uid,
                          roster.contains(uid), topic, QByteArray::number(i));
            }
        }
    }
    // Runs of one topic (the outsiders' as one), each sender's in order.
    QStringList runs;
    QByteArray lastTopic;
    int lastPayload = -1;
    for (const auto &message : early.take()) {
        const agora::rtc::uid_t uid = message.first.mid(message.first.indexOf('/') + 1).toUInt();
        const QString topic = roster.contains(uid) ? QString::fromLatin1(message.first).replace('/', ' ')
                                                   : QStringLiteral("outsiders");
        const int payload = message.second.toInt();
        if (!runs.isEmpty() && runs.last().startsWith(topic + ' ')) {
            if (message.first == lastTopic)
                QVERIFY2(payload == lastPayload + 1, message.first.constData());
            runs.last() = topic + ' ' + QString::number(runs.last().section(' ', -1).toInt() + 1);
        } else {
            runs.append(topic + QStringLiteral(" 1"));
        }
        lastTopic = message.first;
        lastPayload = payload;
    }
    QCOMPARE(runs, kept);
    QVERIFY(early.take().isEmpty());
}

TEST_MESSAGES_GUILESS_MAIN(TestRtcChannelBounds)
#include "tst_rtcchannelbounds.moc"
