/*
 * Tests the envelope parser, fromJson into BaseEntity and HttpEntity, and the signals
 * EntityNetworkReplyHolder emits for each outcome of a login against the lesson service. The
 * envelope checks run without the network. The holder tests post through HttpMgr, wrap the reply,
 * and let HolderRecorder note each signal as a string such as "raw" or "failure:410". Faults set
 * on the service's login path produce the non-JSON, HTTP 500, hanging and delayed answers, and
 * init clears them before each test. A refused login must also write its failure to the action log
 * that initTestCase opened.
 */
#include "actionlogreader.h"
#include "testmain.h"
#include <QFile>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include "holderrecorder.h"
#include "lessonservice.h"
#include "mgr/http/entitynetworkreplyholder.h"
#include "mgr/http/httpentity.h"
#include "mgr/http/httpmgr.h"
#include "mgr/singleton.h"
#include "testutil.h"
#include "utility/actionlog.h"
#include "utility/hashutility.h"

namespace {

// A payload record as the API entities are written.
struct Lesson
{
    // Defaults that are not empty, so a key missing from the answer shows up in the comparisons.
    int id = -1;
    QString name = QStringLiteral("unset");
};

} // namespace

// readJsonInt accepts the id as text: the answer "7" in recordPayload is read as 7.
void readJson(const QJsonValue &value, Lesson &out)
{
    const QJsonObject object = value.toObject();
    readJsonInt(object.value(QLatin1String("id")), out.id);
    readJsonString(object.value(QLatin1String("name")), out.name);
}

// The envelope parser and the entity holder's contract: which answers count
// as success, and the signal sequence for every outcome.
class TestEntityNetworkReplyHolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void envelope_data();
    void envelope();
    void recordPayload();
    void listPayload_data();
    void listPayload();

    void successfulAnswer();
    void refusedAnswerIsFailureWithEnvelope();
    void nonJsonAnswerIsNeverSuccess();
    void transportFailureCarriesFailed();
    void timeoutGivesFailureThenAbort();
    void abortGivesOnlyAbort();
    void deletedHolderSaysNothing();
    void nullInnerHolderNeverEmits();
    void autoDeleteAfterFinish();
    void holderDeletedInItsOwnSlot_data();
    void holderDeletedInItsOwnSlot();

private:
    EntityNetworkReplyHolder *login(const QString &password, int timeout = 15000);

    LessonService m_service;
    QTemporaryDir m_logDir;
};

void TestEntityNetworkReplyHolder::initTestCase()
{
    QVERIFY(m_service.start());
    Singleton<HttpMgr>::instance()->init();
    QVERIFY(ActionLog::instance()->init(m_logDir.filePath(QStringLiteral("test.action.log"))));
}

void TestEntityNetworkReplyHolder::cleanupTestCase()
{
    ActionLog::instance()->close();
}

void TestEntityNetworkReplyHolder::init()
{
    m_service.reset();
}

// Adds version and sdk_type to the student login form. The holder is owned by the test object, and
// timeout is the request's limit in ms.
EntityNetworkReplyHolder *TestEntityNetworkReplyHolder::login(const QString &password, int timeout)
{
    QMap<QString, QString> params;
    params.insert(QStringLiteral("username"), QStringLiteral("13800000001"));
    params.insert(QStringLiteral("password"), HashUtility::stringToMd5(password));
    params.insert(QStringLiteral("source"), QStringLiteral("12"));
    params.insert(QStringLiteral("version"), QStringLiteral("1.1.5.1"));
    params.insert(QStringLiteral("sdk_type"), QStringLiteral("2"));
    NetWorkReplyHolder *inner = Singleton<HttpMgr>::instance()->post(
        m_service.baseUrl() + QStringLiteral("/QXV1/PcStudents/login"), params, timeout);
    return new EntityNetworkReplyHolder(this, inner);
}

// Both the number 200 and the text "200" give 200, while null and 200.5 give 0. A missing code, or
// an array at the top, still parses but gives -333. Text that is not JSON, including an empty
// body, fails to parse and also leaves -333. errorMsg is copied whenever the answer has one.
void TestEntityNetworkReplyHolder::envelope_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("number 200") << R"({"errorCode":200,"errorMsg":"ok","data":{}})" << true << 200 << "ok";
    QTest::newRow("text 200") << R"({"errorCode":"200","errorMsg":"ok"})" << true << 200 << "ok";
    QTest::newRow("refusal") << R"({"errorCode":410,"errorMsg":"expired"})" << true << 410 << "expired";
    QTest::newRow("null code") << R"({"errorCode":null})" << true << 0 << "";
    QTest::newRow("fraction") << R"({"errorCode":200.5})" << true << 0 << "";
    QTest::newRow("no code") << R"({"errorMsg":"x"})" << true << -333 << "x";
    QTest::newRow("top-level array") << R"([{"errorCode":200}])" << true << -333 << "";
    QTest::newRow("not json") << "<html>Bad Gateway</html>" << false << -333 << "";
    QTest::newRow("empty") << "" << false << -333 << "";
}

void TestEntityNetworkReplyHolder::envelope()
{
    QFETCH(QString, json);
    QFETCH(bool, parsed);
    QFETCH(int, code);
    QFETCH(QString, message);
    BaseEntity entity;
    QCOMPARE(fromJson(json, entity), parsed);
    QCOMPARE(entity.errorCode, code);
    QCOMPARE(entity.errorMsg, message);
}

void TestEntityNetworkReplyHolder::recordPayload()
{
    HttpEntity<Lesson> entity;
    QVERIFY(fromJson(QStringLiteral(R"({"errorCode":200,"errorMsg":"ok","data":{"id":"7"}})"),
                     entity));
    QCOMPARE(entity.errorCode, 200);
    QCOMPARE(entity.data.id, 7);
    // A key the answer lacks keeps the record's default.
    QCOMPARE(entity.data.name, QStringLiteral("unset"));
    // toString prints the code and then the message, in the form "errorCode:410,
    // errorMsg:expired".
    QCOMPARE(BaseEntity(410, QStringLiteral("expired")).toString(),
             QStringLiteral("errorCode:410, errorMsg:expired"));
}

void TestEntityNetworkReplyHolder::listPayload_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QStringList>("names");
    // The data vector starts with one lesson named "kept". An array replaces it, and the second
    // element keeps the default name. A null or object data empties the vector, and an answer
    // without data leaves it as it was.
    QTest::newRow("array") << R"({"errorCode":200,"data":[{"id":1,"name":"a"},{"id":2}]})"
                           << QStringList{"a", "unset"};
    QTest::newRow("null data") << R"({"errorCode":200,"data":null})" << QStringList{};
    QTest::newRow("object data") << R"({"errorCode":200,"data":{"id":1}})" << QStringList{};
    QTest::newRow("no data") << R"({"errorCode":200})" << QStringList{"kept"};
}

void TestEntityNetworkReplyHolder::listPayload()
{
    QFETCH(QString, json);
    QFETCH(QStringList, names);
    HttpEntity<QVector<Lesson>> entity;
    Lesson kept;
    kept.name = QStringLiteral("kept");
    entity.data.append(kept);
    QVERIFY(fromJson(json, entity));
    QStringList read;
    for (const Lesson &lesson : qAsConst(entity.data))
        read.append(lesson.name);
    QCOMPARE(read, names);
}

// A good answer emits raw and then success between start and finish, and the body handed to
// success is the raw body unchanged.
void TestEntityNetworkReplyHolder::successfulAnswer()
{
    EntityNetworkReplyHolder *holder = login(QStringLiteral("student123"));
    HolderRecorder recorder(holder);
    QTRY_VERIFY(recorder.ended());
    QCOMPARE(recorder.events, (QStringList{"start", "raw", "success", "finish"}));
    QCOMPARE(recorder.body, recorder.rawBody);
    HttpEntity<Lesson> entity;
    QVERIFY(fromJson(recorder.body, entity));
    QCOMPARE(entity.errorCode, 200);
    delete holder;
}

// The refusal still goes through raw before its failure. Its code and message are taken from the
// answer's envelope rather than written into the test.
void TestEntityNetworkReplyHolder::refusedAnswerIsFailureWithEnvelope()
{
    EntityNetworkReplyHolder *holder = login(QStringLiteral("wrong-password"));
    HolderRecorder recorder(holder);
    QTRY_VERIFY(recorder.ended());

    BaseEntity envelope;
    QVERIFY(fromJson(recorder.rawBody, envelope));
    QVERIFY(envelope.errorCode != 200);
    QCOMPARE(recorder.events,
             (QStringList{"start", "raw", QStringLiteral("failure:%1").arg(envelope.errorCode),
                          "finish"}));
    QCOMPARE(recorder.failure.errorMsg, envelope.errorMsg);
    QVERIFY(!recorder.failure.errorMsg.isEmpty());

    // One error record holding the whole answer.
    const QString log = ActionLogReader::text(m_logDir.filePath(QStringLiteral("test.action.log")));
    QCOMPARE(log.count(QStringLiteral(",PcStudents_login_failure,") + recorder.rawBody), 1);
    delete holder;
}

// A body that cannot be parsed is still delivered as raw, then fails with -333 and an empty
// message.
void TestEntityNetworkReplyHolder::nonJsonAnswerIsNeverSuccess()
{
    m_service.setFault(QStringLiteral("/QXV1/PcStudents/login"), QStringLiteral("nonjson"));
    EntityNetworkReplyHolder *holder = login(QStringLiteral("student123"));
    HolderRecorder recorder(holder);
    QTRY_VERIFY(recorder.ended());
    QCOMPARE(recorder.events, (QStringList{"start", "raw", "failure:-333", "finish"}));
    QVERIFY(recorder.failure.errorMsg.isEmpty());
    delete holder;
}

// An HTTP 500 never reaches raw. It fails with -401 and the message "failed".
void TestEntityNetworkReplyHolder::transportFailureCarriesFailed()
{
    m_service.setFault(QStringLiteral("/QXV1/PcStudents/login"), QStringLiteral("status"),
                       QJsonObject{{"status", 500}});
    EntityNetworkReplyHolder *holder = login(QStringLiteral("student123"));
    HolderRecorder recorder(holder);
    QTRY_VERIFY(recorder.ended());
    QCOMPARE(recorder.events, (QStringList{"start", "failure:-401", "finish"}));
    QCOMPARE(recorder.failure.errorMsg, QStringLiteral("failed"));
    delete holder;
}

// The hang fault with a 300 ms limit gives failure 4 followed by abort, with no finish.
// drainEvents shows that nothing more arrives after the recorder saw the end.
void TestEntityNetworkReplyHolder::timeoutGivesFailureThenAbort()
{
    m_service.setFault(QStringLiteral("/QXV1/PcStudents/login"), QStringLiteral("hang"));
    EntityNetworkReplyHolder *holder = login(QStringLiteral("student123"), 300);
    HolderRecorder recorder(holder);
    QTRY_VERIFY(recorder.ended());
    TestUtil::drainEvents();
    QCOMPARE(recorder.events, (QStringList{"start", "failure:4", "abort"}));
    QCOMPARE(recorder.failure.errorMsg, QStringLiteral("failed"));
    delete holder;
}

// Aborting before the event loop runs silences even start.
void TestEntityNetworkReplyHolder::abortGivesOnlyAbort()
{
    EntityNetworkReplyHolder *holder = login(QStringLiteral("student123"));
    HolderRecorder recorder(holder);
    holder->abort();
    QTRY_VERIFY(recorder.ended());
    TestUtil::drainEvents();
    QCOMPARE(recorder.events, QStringList{"abort"});
    delete holder;
}

// The 100 ms delay and the 200 ms limit would both come due after the holder is deleted. Draining
// events shows that neither reaches the recorder.
void TestEntityNetworkReplyHolder::deletedHolderSaysNothing()
{
    m_service.setFault(QStringLiteral("/QXV1/PcStudents/login"), QStringLiteral("delay"),
                       QJsonObject{{"delay_ms", 100}});
    EntityNetworkReplyHolder *holder = login(QStringLiteral("student123"), 200);
    HolderRecorder recorder(holder);
    delete holder;
    // The request and its time-out went with it.
    TestUtil::drainEvents();
    QVERIFY(recorder.events.isEmpty());
}

// A holder with no parent and no request emits nothing, even when it is aborted.
void TestEntityNetworkReplyHolder::nullInnerHolderNeverEmits()
{
    EntityNetworkReplyHolder holder(nullptr, nullptr);
    HolderRecorder recorder(&holder);
    holder.abort();
    TestUtil::drainEvents();
    QVERIFY(recorder.events.isEmpty());
}

// With auto-delete, finish is emitted exactly once before the holder deletes itself.
void TestEntityNetworkReplyHolder::autoDeleteAfterFinish()
{
    QPointer<EntityNetworkReplyHolder> holder = login(QStringLiteral("student123"));
    holder->setAutoDelete(true);
    QSignalSpy finished(holder.data(), &EntityNetworkReplyHolder::signal_onFinish);
    QTRY_VERIFY(holder.isNull());
    QCOMPARE(finished.count(), 1);
}

// Each row deletes the holder in the slot for one event. Only a wrong password reaches the failure
// event, with code 410.
void TestEntityNetworkReplyHolder::holderDeletedInItsOwnSlot_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("event");
    QTest::newRow("start") << "student123" << "start";
    QTest::newRow("raw answer") << "student123" << "raw";
    QTest::newRow("success") << "student123" << "success";
    QTest::newRow("finish") << "student123" << "finish";
    QTest::newRow("refusal") << "wrong-password" << "failure:410";
}

// Callers drop the holder in their own slots: the holder and the request
// inside it must not be touched afterwards.
void TestEntityNetworkReplyHolder::holderDeletedInItsOwnSlot()
{
    // deleteOn compares against the row's event, and it is copied into each slot.
    QFETCH(QString, password);
    QFETCH(QString, event);
    QPointer<EntityNetworkReplyHolder> holder = login(password);
    HolderRecorder recorder(holder);
    auto deleteOn = [&](const QString &seen) {
        if (seen == event)
            delete holder.data();
    };
    connect(holder, &EntityNetworkReplyHolder::signal_onStart, this, [=] { deleteOn("start"); });
    connect(holder, &EntityNetworkReplyHolder::signal_onRawSuccess, this, [=] { deleteOn("raw"); });
    connect(holder, &EntityNetworkReplyHolder::signal_onSuccess, this, [=] { deleteOn("success"); });
    connect(holder, &EntityNetworkReplyHolder::signal_onFailure, this,
            [=](const BaseEntity &entity) { deleteOn(QStringLiteral("failure:%1").arg(entity.errorCode)); });
    connect(holder, &EntityNetworkReplyHolder::signal_onFinish, this, [=] { deleteOn("finish"); });
    // The holder must be gone and the last recorded event must be the deleting one. Nothing may be
    // emitted after the deletion, including the events that would normally follow.
    QTRY_VERIFY(holder.isNull());
    TestUtil::drainEvents();
    QCOMPARE(recorder.events.last(), event);
}

LESSONRY_TEST_GUILESS_MAIN(TestEntityNetworkReplyHolder)
#include "tst_entitynetworkreplyholder.moc"
