/*
 * Tests the line-choice dialog NetLinkSetting against three local lesson services and one dead
 * address. A temporary servers.ini maps each of the four lines to its own base URL. initTestCase
 * starts the services, opens the action log and sends one warm-up request. init resets every
 * service before each test, and cleanup puts the process back on the main line. The tests find the
 * radio buttons and signal labels by object name, and read the dialog's choices and measurements
 * back from the action log.
 */
#include "actionlogreader.h"
#include "biz/httpapi/baseapis.h"
#include "biz/httpapi/studentapis.h"
#include "lessonservice.h"
#include "mgr/http/entitynetworkreplyholder.h"
#include "scopedtimescale.h"
#include "testenvironment.h"
#include "testmain.h"
#include "testutil.h"
#include "utility/actionlog.h"
#include "utility/networkingtestthread.h"
#include "widget/netlinksetting.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The comparisons below are exact, so each text must match what the dialog sets character for
// character, including the semicolon that ends kNoSignal and none of the other three.
const char kNoSignal[] = "border-image: url(:/image/login/noSignal.png);";
const char kStrong[] = "border-image: url(:/image/login/signalStrong.png)";
const char kWeak[] = "border-image: url(:/image/login/signalWeak.png)";
const char kBad[] = "border-image: url(:/image/login/signalBad.png)";

QString styleOf(const NetLinkSetting &dialog, int line)
{
    const QLabel *label = dialog.findChild<QLabel *>(QStringLiteral("labelSignal_%1").arg(line + 1));
    return label ? label->styleSheet() : QStringLiteral("<no label>");
}

// Same numbering as styleOf; gives null when no button has that name, and the callers use the
// result unchecked.
QRadioButton *radio(const NetLinkSetting &dialog, int line)
{
    return dialog.findChild<QRadioButton *>(QStringLiteral("radioButton_%1").arg(line + 1));
}

} // namespace

// The four lines are four stand-ins (the last one dead), each with its own
// delay, so the dialog measures real answers.
class TestNetLinkSetting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void opensOnCurrentLine_data();
    void opensOnCurrentLine();
    void measuresEveryLine();
    void okSwitchesHostOfLaterRequests();
    void okWithoutChoiceKeepsLineAndRecordsIt();
    void cancelAndCloseKeepLine_data();
    void cancelAndCloseKeepLine();
    void measurementChangesOnlyItsLine();
    void closedWhileTestingThenDestroyed();

private:
    QStringList actionRecords(const QString &name);

    std::unique_ptr<LessonService> m_services[3];
    QString m_bases[4];
    QTemporaryDir m_dir;
    QString m_actionLog;
};

void TestNetLinkSetting::initTestCase()
{
    for (auto &service : m_services) {
        service.reset(new LessonService);
        QVERIFY(service->start());
    }
    for (int i = 0; i < 3; ++i)
        m_bases[i] = m_services[i]->baseUrl();
    m_bases[3] = TestEnvironment::deadBaseUrl();

    const QString ini = m_dir.filePath(QStringLiteral("servers.ini"));
    TestUtil::ServerAddresses addresses;
    addresses.main = m_bases[0];
    addresses.us = m_bases[1];
    addresses.europe = m_bases[2];
    addresses.singapore = m_bases[3];
    QVERIFY(TestUtil::useServersIni(ini, addresses));

    m_actionLog = m_dir.filePath(QStringLiteral("test.action.log"));
    // actionRecords reads this file back, so the log must be open before any dialog writes a
    // record.
    QVERIFY(ActionLog::instance()->init(m_actionLog));

    // The first request of a process sets up the network stack; it must not
    // be counted as the delay of a line.
    QObject owner;
    // The holder belongs to owner and goes with it when this function returns; the wait only lets
    // the request finish.
    EntityNetworkReplyHolder *warmUp = StudentApis::test(&owner, NETLINK_MAIN, 10000);
    QSignalSpy warmedUp(warmUp, &EntityNetworkReplyHolder::signal_onFinish);
    QVERIFY(warmedUp.wait(10000));
}

void TestNetLinkSetting::cleanupTestCase()
{
    ActionLog::instance()->close();
}

void TestNetLinkSetting::init()
{
    // A fresh start per test lets measuresEveryLine expect exactly one request per service, and
    // okSwitchesHostOfLaterRequests expect none on the other two.
    for (auto &service : m_services)
        service->reset();
}

void TestNetLinkSetting::cleanup()
{
    // Several tests change the process-wide line; putting it back on main keeps the next test's
    // dialog from opening on that line.
    BaseApis::setNetLinkType(NETLINK_MAIN);
}

QStringList TestNetLinkSetting::actionRecords(const QString &name)
{
    QStringList found;
    // Each log line is split on commas. Field 4 (zero-based) names the record, and everything from
    // field 5 on is its text, commas included. For example, a line with fields
    // a,b,c,d,current_networking_link,{URL:u, delay:0ms} yields {URL:u, delay:0ms}.
    for (const QString &line : ActionLogReader::text(m_actionLog).split(QLatin1Char('\n'))) {
        if (line.section(QLatin1Char(','), 4, 4) == name)
            found << line.section(QLatin1Char(','), 5);
    }
    return found;
}

void TestNetLinkSetting::opensOnCurrentLine_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("checked");
    QTest::newRow("line 1") << 0 << 0;
    QTest::newRow("line 2") << 1 << 1;
    QTest::newRow("line 3") << 2 << 2;
    QTest::newRow("line 4") << 3 << 3;
    // A line number outside 0 to 3 opens with the first radio button checked.
    QTest::newRow("unknown") << 7 << 0;
}

void TestNetLinkSetting::opensOnCurrentLine()
{
    QFETCH(int, current);
    QFETCH(int, checked);

    BaseApis::setNetLinkType(static_cast<NETLINK_TYPE>(current));
    NetLinkSetting dialog;
    // Constructing the dialog measures nothing: every label shows no signal, and no test thread
    // exists until slot_updateNetSignalStrength runs.
    for (int line = 0; line < 4; ++line) {
        QCOMPARE(radio(dialog, line)->isChecked(), line == checked);
        QCOMPARE(styleOf(dialog, line), QString::fromLatin1(kNoSignal));
        QVERIFY(!dialog.testThread(line));
    }
    QCOMPARE(dialog.windowFlags() & (Qt::Tool | Qt::FramelessWindowHint), Qt::Tool | Qt::FramelessWindowHint);
    QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(dialog.size(), QSize(402, 302));
}

void TestNetLinkSetting::measuresEveryLine()
{
    // Main answers at once, United States in the weak band, Europe in the
    // bad band; Singapore has no server at all. The bands are four times
    // their width here (1200 ms), so a loaded machine may add up to 1200 ms
    // to the line that answers at once and 600 ms to the weak one without
    // moving either to the next band.
    ScopedTimeScale wide(4);
    // With the scale of 4 this is 1200 ms. The United States line therefore waits 1800 ms, the
    // middle of the weak band from 1200 to 2400 ms, and Europe waits 2400 ms, the first value of
    // the bad band.
    const int band = Durations::ms(NetworkingTestThread::kBandMilliseconds);
    m_services[1]->setFault(QStringLiteral("/QXV1/Public/test"), QStringLiteral("delay"), { { "delay_ms", band * 3 / 2 } });
    m_services[2]->setFault(QStringLiteral("/QXV1/Public/test"), QStringLiteral("delay"), { { "delay_ms", band * 2 } });

    NetLinkSetting dialog;
    dialog.show();
    // Called directly to start the measurement; it creates one thread per line, each a child of
    // the dialog.
    dialog.slot_updateNetSignalStrength();
    for (int line = 0; line < 4; ++line) {
        QVERIFY(dialog.testThread(line));
        QCOMPARE(dialog.testThread(line)->parent(), &dialog);
    }
    for (int line = 0; line < 4; ++line)
        QTRY_VERIFY_WITH_TIMEOUT(dialog.testThread(line)->isFinished(), 40000);

    QCOMPARE(styleOf(dialog, 0), QString::fromLatin1(kStrong));
    QCOMPARE(styleOf(dialog, 1), QString::fromLatin1(kWeak));
    QCOMPARE(styleOf(dialog, 2), QString::fromLatin1(kBad));
    QCOMPARE(styleOf(dialog, 3), QString::fromLatin1(kNoSignal));
    // The dead line ends after three retries and keeps its no-signal label.
    QCOMPARE(dialog.testThread(3)->retryCount(), 3);

    // Each record states the lower bound of its band.
    const QStringList records = actionRecords(QStringLiteral("current_networking_link"));
    // The records keep the unscaled bounds 0, 300 and 600 ms, although the bands themselves were
    // 1200 ms wide here.
    QVERIFY(records.contains(QStringLiteral("{URL:%1, delay:0ms}").arg(m_bases[0])));
    QVERIFY(records.contains(QStringLiteral("{URL:%1, delay:300ms}").arg(m_bases[1])));
    QVERIFY(records.contains(QStringLiteral("{URL:%1, delay:600ms}").arg(m_bases[2])));
    // Each live line is asked once, with no retry.
    for (LessonService *service : { m_services[0].get(), m_services[1].get(), m_services[2].get() })
        QCOMPARE(service->requests().size(), 1);
}

void TestNetLinkSetting::okSwitchesHostOfLaterRequests()
{
    NetLinkSetting dialog;
    QSignalSpy closed(&dialog, &NetLinkSetting::signal_close);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(radio(dialog, 2), Qt::LeftButton);
    QCOMPARE(dialog.chosenNetLink(), 2);
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("pushButton")), Qt::LeftButton);

    QCOMPARE(closed.count(), 1);
    QCOMPARE(BaseApis::getNetLinkType(), NETLINK_EUROPE);
    QCOMPARE(actionRecords(QStringLiteral("current_choose_networking_link")).constLast(),
             QStringLiteral("{URL:%1}").arg(m_bases[2]));

    // A later request from any API now reaches Europe's service alone. The other two were reset in
    // init and see nothing, which also shows that showing the dialog sent no measurement here.
    QObject owner;
    EntityNetworkReplyHolder *holder = StudentApis::getAppConfig(&owner);
    QSignalSpy finished(holder, &EntityNetworkReplyHolder::signal_onFinish);
    QVERIFY(finished.wait(10000));
    QCOMPARE(m_services[2]->lastRequest("/QXV1/Config/getAll").value("method").toString(), QStringLiteral("GET"));
    QVERIFY(m_services[0]->requests().isEmpty());
    QVERIFY(m_services[1]->requests().isEmpty());
}

void TestNetLinkSetting::okWithoutChoiceKeepsLineAndRecordsIt()
{
    BaseApis::setNetLinkType(NETLINK_EUROPE);
    const int before = actionRecords(QStringLiteral("current_choose_networking_link")).size();
    NetLinkSetting dialog;
    // Pressing OK without touching a radio button keeps the line the dialog opened on, yet still
    // adds one choice record naming that line's URL.
    dialog.on_pushButton_clicked();
    QCOMPARE(BaseApis::getNetLinkType(), NETLINK_EUROPE);
    const QStringList records = actionRecords(QStringLiteral("current_choose_networking_link"));
    QCOMPARE(records.size(), before + 1);
    QCOMPARE(records.constLast(), QStringLiteral("{URL:%1}").arg(m_bases[2]));
}

void TestNetLinkSetting::cancelAndCloseKeepLine_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("cancel") << QStringLiteral("pushButtonCancel");
    QTest::newRow("close") << QStringLiteral("closePushButton");
}

void TestNetLinkSetting::cancelAndCloseKeepLine()
{
    QFETCH(QString, button);

    BaseApis::setNetLinkType(NETLINK_UNITED_STATES);
    NetLinkSetting dialog;
    QSignalSpy closed(&dialog, &NetLinkSetting::signal_close);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Measuring first lets the test check that cancel and close also leave all four threads
    // finished.
    dialog.slot_updateNetSignalStrength();
    QTest::mouseClick(radio(dialog, 3), Qt::LeftButton);
    QCOMPARE(dialog.chosenNetLink(), 3);
    QTest::mouseClick(dialog.findChild<QPushButton *>(button), Qt::LeftButton);

    QCOMPARE(closed.count(), 1);
    QCOMPARE(BaseApis::getNetLinkType(), NETLINK_UNITED_STATES);
    for (int line = 0; line < 4; ++line)
        QVERIFY(dialog.testThread(line)->isFinished());
}

void TestNetLinkSetting::measurementChangesOnlyItsLine()
{
    NetLinkSetting dialog;
    dialog.slot_currentNetworkDelay(NETLINK_UNITED_STATES, 2);
    QCOMPARE(styleOf(dialog, 1), QString::fromLatin1(kBad));
    for (int line : { 0, 2, 3 })
        QCOMPARE(styleOf(dialog, line), QString::fromLatin1(kNoSignal));

    // A line value outside 0 to 3 changes no label, yet its record names the main URL with band
    // 0's bound, as checked below.
    dialog.slot_currentNetworkDelay(static_cast<NETLINK_TYPE>(5), 0);
    for (int line : { 0, 2, 3 })
        QCOMPARE(styleOf(dialog, line), QString::fromLatin1(kNoSignal));
    QCOMPARE(actionRecords(QStringLiteral("current_networking_link")).constLast(),
             QStringLiteral("{URL:%1, delay:0ms}").arg(m_bases[0]));
}

void TestNetLinkSetting::closedWhileTestingThenDestroyed()
{
    // An unscaled 400 ms delay on every live service keeps the requests open when cancel comes.
    for (auto &service : m_services)
        service->setFault(QStringLiteral("/QXV1/Public/test"), QStringLiteral("delay"), { { "delay_ms", 400 } });

    auto *dialog = new NetLinkSetting;
    dialog->show();
    dialog->slot_updateNetSignalStrength();
    // QPointer turns null when its thread is deleted, which the last check relies on.
    QPointer<NetworkingTestThread> threads[4];
    for (int line = 0; line < 4; ++line) {
        threads[line] = dialog->testThread(line);
        // Waits until each thread has started; one that already ended also counts.
        QTRY_VERIFY(threads[line]->isRunning() || threads[line]->isFinished());
    }
    dialog->on_pushButtonCancel_clicked();
    // Answers that would have come after the close are not shown: their
    // requests went with the stop.
    TestUtil::drainEvents();
    for (int line = 0; line < 4; ++line)
        QCOMPARE(styleOf(*dialog, line), QString::fromLatin1(kNoSignal));

    // The opener destroys the window right after it closed; the threads go
    // with it without taking the process down.
    delete dialog;
    for (const auto &thread : threads)
        QVERIFY(thread.isNull());
}

LESSONRY_TEST_MAIN(TestNetLinkSetting)
#include "tst_netlinksetting.moc"
