// Which feeds of a room a participant receives: the members, one feed
// each, never our own uid, and a bounded memory of the rest.

#include "platform/rtc/rtcfeedpolicy.h"
#include "testmessages.h"

#include <QTest>

// Which feeds of a room are received, told as a script of the room's news:
//   "+id:uid"  the room lists a feed     "-id"  the feed ended
//   "m:a,b"    the member list is a, b   "m:*"  everyone is received
//   "!id"      the received feed failed (a feed that failed before is
//              not taken in its place)
// after which the received feeds must be exactly the expected ones.
class TestRtcFeedPolicy : public QObject
{
    Q_OBJECT

private slots:
    void received_data();
    void received();
    void tooManyFeedsAreForgotten();
};

namespace {

// Our own uid for every policy below; the rows that list a feed of uid 20001 check that it is
// never received.
const agora::rtc::uid_t kOwn = 20001;

} // namespace

void TestRtcFeedPolicy::received_data()
{
    // Each step is one line of the script language described above the class.
    QTest::addColumn<QStringList>("script");
    // Ids of the feeds received at the end, in sorted order, because they are compared with the
    // model's set after sorting it.
    QTest::addColumn<QStringList>("expected");

    // No member list is given, so every uid counts; a and b are taken and c, which carries our own
    // uid, is refused.
    QTest::newRow("everyone but us by default") << QStringList { "+a:30001", "+b:40001", "+c:20001" }
                                                << QStringList { "a", "b" };
    QTest::newRow("a stranger is left out") << QStringList { "m:30001,20001", "+a:30001", "+b:40001" }
                                            << QStringList { "a" };
    QTest::newRow("one feed per uid, the first") << QStringList { "m:30001", "+a:30001", "+b:30001" }
                                                 << QStringList { "a" };
    QTest::newRow("a second feed takes over when the first ends")
        << QStringList { "m:30001", "+a:30001", "+b:30001", "-a" } << QStringList { "b" };
    QTest::newRow("a stranger that left is forgotten") << QStringList { "m:30001", "+b:40001", "-b", "m:30001,40001" }
                                                       << QStringList {};
    QTest::newRow("a waiting feed that left takes no place")
        << QStringList { "m:30001", "+a:30001", "+b:30001", "-b", "-a" } << QStringList {};
    QTest::newRow("members given later drop and take")
        << QStringList { "+a:30001", "+b:40001", "m:40001" } << QStringList { "b" };
    QTest::newRow("everyone again takes the strangers") << QStringList { "m:30001", "+a:30001", "+b:40001", "m:*" }
                                                        << QStringList { "a", "b" };
    QTest::newRow("our own uid is never received, even as a member")
        << QStringList { "m:20001,30001", "+c:20001" } << QStringList {};
    QTest::newRow("a feed listed twice is one feed") << QStringList { "+a:30001", "+a:30001", "-a" } << QStringList {};
    QTest::newRow("an empty member list receives nobody") << QStringList { "m:", "+a:30001" } << QStringList {};
    QTest::newRow("a failed feed gives way to another of its uid")
        << QStringList { "m:30001", "+a:30001", "+b:30001", "!a" } << QStringList { "b" };
    // When a fails it passes to b, the only other feed of its uid. When b then fails, every feed
    // of 30001 has failed, so a is taken back.
    QTest::newRow("two feeds that both failed take turns")
        << QStringList { "m:30001", "+a:30001", "+b:30001", "!a", "!b" } << QStringList { "a" };
    // Trace: a fails and b takes over; b fails and c, which never failed, takes over; d then
    // waits. When c fails, d is chosen because a and b have both failed.
    QTest::newRow("a feed that never failed goes before those that did")
        << QStringList { "+a:30001", "+b:30001", "+c:30001", "!a", "!b", "+d:30001", "!c" } << QStringList { "d" };
    // After a, b and c have all failed, the pick is a, the feed that waited longest.
    QTest::newRow("every feed failed: the one that waited longest")
        << QStringList { "+a:30001", "+b:30001", "+c:30001", "!a", "!b", "!c" } << QStringList { "a" };
    QTest::newRow("a failed feed waits behind the others of its uid")
        << QStringList { "+a:30001", "+b:30001", "+c:30001", "!a", "!b" } << QStringList { "c" };
    QTest::newRow("a failed feed alone keeps its place") << QStringList { "m:30001", "+a:30001", "+c:40001", "!a" }
                                                         << QStringList { "a" };
    // b was never received because a holds its uid, so its failure changes nothing and a stays.
    QTest::newRow("a feed not received gives nothing") << QStringList { "+a:30001", "+b:30001", "!b" }
                                                       << QStringList { "a" };
    QTest::newRow("a failed feed that left takes no place again")
        << QStringList { "m:30001", "+a:30001", "+b:30001", "!a", "-a", "!b" } << QStringList { "b" };
    QTest::newRow("the feed that gave way is taken when the new one ends")
        << QStringList { "m:30001", "+a:30001", "+b:30001", "!a", "-b" } << QStringList { "a" };
}

void TestRtcFeedPolicy::received()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, expected);
    RtcFeedPolicy policy;
    policy.setOwnUid(kOwn);
    QSet<QString> received;
    QSet<QString> failed;
    // Mirrors a Change into the model: each dropped id must already be in the model (the id is
    // shown if it is not), and each taken feed is added.
    const auto apply = [&received](const RtcFeedPolicy::Change &change) {
        for (const QString &id : change.drop)
            QVERIFY2(received.remove(id), qPrintable(id));
        for (const RtcJanusClient::Feed &feed : change.take)
            received.insert(feed.id);
    };
    for (const QString &step : script) {
        if (step.startsWith(QLatin1String("m:"))) {
            if (step == QLatin1String("m:*")) {
                apply(policy.receiveEveryone());
                continue;
            }
            QSet<agora::rtc::uid_t> members;
            // With SkipEmptyParts, "m:" becomes an empty set rather than one uid 0, which is what
            // the "receives nobody" row relies on.
            for (const QString &uid : step.mid(2).split(QLatin1Char(','), Qt::SkipEmptyParts))
                members.insert(uid.toUInt());
            apply(policy.setMembers(members));
        } else if (step.startsWith(QLatin1Char('+'))) {
            RtcJanusClient::Feed feed;
            // For "+a:30001" the id is "a" and the uid is the text after the first colon, 30001.
            feed.id = step.mid(1).section(QLatin1Char(':'), 0, 0);
            feed.uid = step.section(QLatin1Char(':'), 1).toUInt();
            // Only a Receive answer puts the feed into the model; a feed that is already there
            // would be counted twice.
            if (policy.offer(feed) == RtcFeedPolicy::Receive) {
                QVERIFY(!received.contains(feed.id));
                received.insert(feed.id);
            }
        } else if (step.startsWith(QLatin1Char('!'))) {
            const QString id = step.mid(1);
            RtcJanusClient::Feed replacement;
            // The policy sees the ids that failed on earlier steps. This id is added only
            // afterwards, so the current failure is not yet part of the set it decides with.
            const bool passed = policy.passOn(id, failed, &replacement);
            failed.insert(id);
            if (passed) {
                QVERIFY(received.remove(id));
                QVERIFY(!replacement.id.isEmpty());
                received.insert(replacement.id);
            } else {
                QVERIFY(replacement.id.isEmpty());
            }
        } else {
            // Any other step is read as "-id".
            const QString id = step.mid(1);
            RtcJanusClient::Feed replacement;
            // The id leaves the model only when remove reports that it was received. A replacement
            // can still be taken either way.
            if (policy.remove(id, &replacement))
                QVERIFY(received.remove(id));
            if (!replacement.id.isEmpty())
                received.insert(replacement.id);
        }
    }
    QStringList got = received.values();
    got.sort();
    QCOMPARE(got, expected);
    // The policy's own count and uid lookups must agree with the model, not just the Change values
    // it returned.
    QCOMPARE(policy.receivedCount(), expected.size());
    for (const QString &id : expected)
        QVERIFY(policy.receivedUid(id) != 0);
}

// The room's list is bounded by the room, but the policy does not lean on
// it: beyond kMaxFeeds a feed is neither received nor remembered.
void TestRtcFeedPolicy::tooManyFeedsAreForgotten()
{
    RtcFeedPolicy policy;
    policy.setOwnUid(kOwn);
    // kMaxFeeds feeds, each of a distinct uid and none of them ours, so every one is received and
    // the list is full.
    for (int i = 0; i < RtcFeedPolicy::kMaxFeeds; ++i) {
        RtcJanusClient::Feed feed;
        feed.id = QString::number(i);
        feed.uid = agora::rtc::uid_t(50000 + i);
        QCOMPARE(policy.offer(feed), RtcFeedPolicy::Receive);
    }
    RtcJanusClient::Feed extra;
    extra.id = QStringLiteral("extra");
    extra.uid = 30001;
    QCOMPARE(policy.offer(extra), RtcFeedPolicy::TooMany);
    RtcJanusClient::Feed replacement;
    // Removing feed "0" gives no replacement, since no other feed shares its uid, but it frees one
    // place for the extra feed.
    QVERIFY(policy.remove(QStringLiteral("0"), &replacement));
    QVERIFY(replacement.id.isEmpty());
    QCOMPARE(policy.offer(extra), RtcFeedPolicy::Receive);
}

TEST_MESSAGES_GUILESS_MAIN(TestRtcFeedPolicy)
#include "tst_rtcfeedpolicy.moc"
