// The RTC channel's bound on members, with the class's roster given:
// made-up uids fill it, never at the roster's expense, and leave room for
// others again when they go.

#include "platform/rtc/rtcchannel.h"
#include "platform/rtc/rtcenginelog.h"
#include "platform/rtc/rtcmediaoutlet.h"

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

QTEST_GUILESS_MAIN(TestRtcChannelBounds)
#include "tst_rtcchannelbounds.moc"
