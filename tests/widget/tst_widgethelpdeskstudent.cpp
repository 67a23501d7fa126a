// The student's problem report over a real broker: the ticked problems as
// one description with their tags once each, "其他" with its text, the
// toasts of a missing choice and of a refused publish, results of other
// publishes ignored, and the tags handed on after delivery.
#include "actionlogreader.h"
#include "helpdeskcolours.h"
#include "mosquittobroker.h"
#include "testmain.h"
#include "toasttext.h"
#include "topicwatcher.h"

#include "biz/im/mqtt/mqttimsdk.h"
#include "mgr/singleton.h"
#include "mgr/studentcurrentuser.h"
#include "utility/actionlog.h"
#include "widget/student/studentclasswidget.h"
#include "widget/student/widgethelpdeskstudent.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <memory>

namespace {

// Used both as the logged-in uid and as the only uid expected in each report's users array.
const QString kOwnUid = QStringLiteral("20001");
// The watcher listens on this topic, and each delivered report must appear here exactly once.
const QString kServerTopic = QStringLiteral("tp/velmo/signal/server");

} // namespace

// One broker and one IM login serve the whole run; the watcher is restarted for each test, so each
// test sees only its own messages.
class TestWidgetHelpdeskStudent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void contentIsWhiteOnTheClassPage();

    void reportCarriesTextsAndTagsOnce_data();
    void reportCarriesTextsAndTagsOnce();
    void missingChoicesToast();
    void untickedOtherHidesAndDropsItsText();
    void refusedPublishKeepsTheForm();
    void otherPublishResultsAreIgnored();

private:
    std::unique_ptr<WidgetHelpdeskStudent> openReport();
    QCheckBox *box(WidgetHelpdeskStudent *report, const QString &text);

    MosquittoBroker m_broker;
    TopicWatcher m_watcher;
    QTemporaryDir m_dir;
};

// The broker must be up and written into servers.ini before the IM SDK logs in; the current user
// is set first, and the login is waited for up to 10 seconds, because every test assumes a
// connected session.
void TestWidgetHelpdeskStudent::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_broker.startWithServersIni(m_dir.filePath(QStringLiteral("servers.ini"))));
    StudentLoginDataEntity user;
    user.id = kOwnUid;
    Singleton<StudentCurrentUser>::instance()->setUserInfo(user);
    MqttImSdk *mqtt = MqttImSdk::instance();
    mqtt->init(kOwnUid);
    QSignalSpy loggedIn(mqtt, &MqttImSdk::signal_loginSuccess);
    // The class id passed here is the one openReport gives the form and the one expected as
    // classid in the envelope.
    mqtt->login(QStringLiteral("10001"), kOwnUid, QStringLiteral("session"));
    QVERIFY(loggedIn.wait(10000));
}

// The watcher starts before each test and stops after it, so on(kServerTopic) holds only the
// running test's messages; both reports.size() == 1 and isEmpty() depend on this.
void TestWidgetHelpdeskStudent::init()
{
    QVERIFY(m_watcher.start(m_broker.port(), kServerTopic));
}

void TestWidgetHelpdeskStudent::cleanup()
{
    m_watcher.stop();
}

// The form is parentless and owned by the returned unique_ptr, so it is deleted at the end of each
// test; its class id must match the login's.
std::unique_ptr<WidgetHelpdeskStudent> TestWidgetHelpdeskStudent::openReport()
{
    auto report = std::make_unique<WidgetHelpdeskStudent>(nullptr);
    report->setClassId(QStringLiteral("10001"));
    report->show();
    return report;
}

// Finds a problem box by its exact label and returns null when none matches; callers use the
// result directly, so every label in the test data must match a box's text exactly.
QCheckBox *TestWidgetHelpdeskStudent::box(WidgetHelpdeskStudent *report, const QString &text)
{
    for (QCheckBox *problem : report->problemBoxes()) {
        if (problem->text() == text)
            return problem;
    }
    return nullptr;
}

// The description joins the ticked labels with ";" in the form's own order, whatever order they
// were ticked in; e.g. the table order row ticks three boxes and expects them reversed with tags
// 2, 4, 3. Two audio problems share tag 1, which is sent once, and "其他" adds ":" plus its text and
// tag 6.
void TestWidgetHelpdeskStudent::reportCarriesTextsAndTagsOnce_data()
{
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QVector<int>>("tags");
    QTest::newRow("two audio problems, one tag") << QStringList { "听不见老师声音", "老师听不见我的声音" } << QString()
                                                 << "听不见老师声音;老师听不见我的声音" << QVector<int> { 1 };
    QTest::newRow("other with its text") << QStringList { "听不见老师声音", "其他" } << "麦克风坏了"
                                         << "听不见老师声音;其他:麦克风坏了" << QVector<int> { 1, 6 };
    QTest::newRow("only other") << QStringList { "其他" } << "tablet" << "其他:tablet" << QVector<int> { 6 };
    QTest::newRow("table order") << QStringList { "视频/声音卡顿", "上课看不到教材", "看不到自己头像" } << QString()
                                 << "看不到自己头像;上课看不到教材;视频/声音卡顿" << QVector<int> { 2, 4, 3 };
}

void TestWidgetHelpdeskStudent::reportCarriesTextsAndTagsOnce()
{
    QFETCH(QStringList, ticked);
    QFETCH(QString, other);
    QFETCH(QString, description);
    QFETCH(QVector<int>, tags);
    auto report = openReport();
    // The form offers eight problem boxes.
    QCOMPARE(report->problemBoxes().size(), 8);
    for (const QString &text : ticked)
        box(report.get(), text)->setChecked(true);
    // The text is set on every row, empty where "其他" is not ticked.
    report->findChild<QTextEdit *>(QStringLiteral("textEdit"))->setPlainText(other);
    QSignalSpy sent(report.get(), &WidgetHelpdeskStudent::signal_sentHelpdeskMsg);
    // The action log is pointed at a fresh file just for this click and closed right after, so
    // exactly one submit record can be read back.
    ActionLogReader actions;
    QVERIFY(ActionLog::instance()->init(actions.use(m_dir.filePath(QStringLiteral("actions.log")))));
    report->on_btnSubmit_clicked();
    ActionLog::instance()->close();
    const QVector<ActionLogReader::Record> clicks = actions.named(QStringLiteral("click_helpdesk_submit"));
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(clicks.first().info, QStringLiteral("{description:%1}").arg(description));
    // The signal comes after delivery and carries the tag vector, which must match the tags in the
    // envelope.
    QVERIFY(sent.wait(10000));
    QCOMPARE(sent.first().at(0).value<QVector<int>>(), tags);
    QVERIFY(report->isHidden());
    // Waits until a server-topic message arrives, then requires that there is only one.
    QVERIFY(m_watcher.waitFor([](const TopicWatcher::Message &m) { return m.topic == kServerTopic; }));
    const QVector<TopicWatcher::Message> reports = m_watcher.on(kServerTopic);
    QCOMPARE(reports.size(), 1);
    const QJsonObject envelope = QJsonDocument::fromJson(reports.first().payload.toUtf8()).object();
    // The envelope type must be 610.
    QCOMPARE(envelope.value(QStringLiteral("type")).toInt(), 610);
    const QJsonObject data = envelope.value(QStringLiteral("data")).toObject();
    QCOMPARE(data.value(QStringLiteral("classid")).toString(), QStringLiteral("10001"));
    QCOMPARE(data.value(QStringLiteral("description")).toString(), description);
    QJsonArray expectedTags;
    for (int tag : tags)
        expectedTags.append(tag);
    QCOMPARE(data.value(QStringLiteral("issueTags")).toArray(), expectedTags);
    // The users array holds only the reporting student, with userType 1.
    QCOMPARE(data.value(QStringLiteral("users")).toArray(), QJsonArray({ QJsonObject { { "uid", kOwnUid }, { "userType", 1 } } }));
    // The student's report carries an empty image list.
    QCOMPARE(data.value(QStringLiteral("descriptionImages")).toArray(), QJsonArray());
    // Delivered: the form is empty again and the text box hidden.
    for (QCheckBox *problem : report->problemBoxes())
        QVERIFY(!problem->isChecked());
    QVERIFY(report->findChild<QTextEdit *>(QStringLiteral("textEdit"))->isHidden());
}

// Submitting with nothing ticked gives the first toast; ticking "其他" with no text gives the
// second. submitToken stays -1 and the topic stays empty, so nothing was published.
void TestWidgetHelpdeskStudent::missingChoicesToast()
{
    auto report = openReport();
    report->on_btnSubmit_clicked();
    QCOMPARE(lastToastText(report.get(), QStringLiteral("请选择问题类型!")), QStringLiteral("请选择问题类型!"));
    box(report.get(), QStringLiteral("其他"))->setChecked(true);
    report->on_btnSubmit_clicked();
    QCOMPARE(lastToastText(report.get(), QStringLiteral("请输入问题描述!")), QStringLiteral("请输入问题描述!"));
    QCOMPARE(report->submitToken(), -1);
    QVERIFY(m_watcher.on(kServerTopic).isEmpty());
}

// Unticking "其他" hides the text box, and the text typed before must not reach the description,
// which holds only the ticked label.
void TestWidgetHelpdeskStudent::untickedOtherHidesAndDropsItsText()
{
    auto report = openReport();
    auto *text = report->findChild<QTextEdit *>(QStringLiteral("textEdit"));
    QVERIFY(text->isHidden());
    QCheckBox *other = box(report.get(), QStringLiteral("其他"));
    other->setChecked(true);
    QVERIFY(report->isOtherChecked());
    QVERIFY(text->isVisible());
    text->setPlainText(QStringLiteral("old words"));
    other->setChecked(false);
    QVERIFY(!report->isOtherChecked());
    QVERIFY(text->isHidden());
    box(report.get(), QStringLiteral("上课有回声/杂音"))->setChecked(true);
    QSignalSpy sent(report.get(), &WidgetHelpdeskStudent::signal_sentHelpdeskMsg);
    report->on_btnSubmit_clicked();
    QVERIFY(sent.wait(10000));
    QVERIFY(m_watcher.waitFor([](const TopicWatcher::Message &m) { return m.topic == kServerTopic; }));
    const QJsonObject data = QJsonDocument::fromJson(m_watcher.on(kServerTopic).first().payload.toUtf8())
                                 .object().value(QStringLiteral("data")).toObject();
    QCOMPARE(data.value(QStringLiteral("description")).toString(), QStringLiteral("上课有回声/杂音"));
}

// Covers both failure paths. While disconnected, the submit is refused at once with the network
// toast and the form stays visible and ticked; after logging in again, a failure reported for the
// report's own token resets the token to -1 and also keeps the form.
void TestWidgetHelpdeskStudent::refusedPublishKeepsTheForm()
{
    auto report = openReport();
    box(report.get(), QStringLiteral("看不到老师头像"))->setChecked(true);
    MqttImSdk::instance()->logout();
    // QTRY_VERIFY polls until the SDK reports that it is disconnected.
    QTRY_VERIFY(!MqttImSdk::instance()->isConnected());
    report->on_btnSubmit_clicked();
    QCOMPARE(lastToastText(report.get(), QStringLiteral("提交失败，请检查网络!")), QStringLiteral("提交失败，请检查网络!"));
    QVERIFY(box(report.get(), QStringLiteral("看不到老师头像"))->isChecked());
    QVERIFY(report->isVisible());
    QSignalSpy loggedIn(MqttImSdk::instance(), &MqttImSdk::signal_loginSuccess);
    // Logging in again is needed both for the second half of this test and for the tests after it,
    // because init here does not reconnect.
    MqttImSdk::instance()->login(QStringLiteral("10001"), kOwnUid, QStringLiteral("session"));
    QVERIFY(loggedIn.wait(10000));
    // A reported failure of the report's own publish: the same toast.
    report->on_btnSubmit_clicked();
    const int token = report->submitToken();
    QVERIFY(token >= 0);
    report->slot_sendMsgFailure(token, -3, QStringLiteral("gone"));
    QCOMPARE(report->submitToken(), -1);
    QVERIFY(box(report.get(), QStringLiteral("看不到老师头像"))->isChecked());
}

// None of these results belong to a publish of this form: no submit happened, and even -1, the
// value submitToken reads when nothing is pending, must not count as a match.
void TestWidgetHelpdeskStudent::otherPublishResultsAreIgnored()
{
    auto report = openReport();
    box(report.get(), QStringLiteral("视频/声音卡顿"))->setChecked(true);
    QSignalSpy sent(report.get(), &WidgetHelpdeskStudent::signal_sentHelpdeskMsg);
    report->slot_sendMsgSuccess(-1);
    report->slot_sendMsgSuccess(4242);
    report->slot_sendMsgFailure(4242, 1, QStringLiteral("x"));
    QCOMPARE(sent.size(), 0);
    QVERIFY(report->isVisible());
    // No toast widget may have been created.
    QVERIFY(report->findChildren<promptMessageWidget *>().isEmpty());
    QVERIFY(box(report.get(), QStringLiteral("视频/声音卡顿"))->isChecked());
}

void TestWidgetHelpdeskStudent::contentIsWhiteOnTheClassPage()
{
    // The class page is built first, so the form is checked in that page's setting.
    StudentClassWidget page;
    checkReportIsWhiteOnTheClassPage<WidgetHelpdeskStudent>(page);
}

LESSONRY_TEST_MAIN(TestWidgetHelpdeskStudent)
#include "tst_widgethelpdeskstudent.moc"
