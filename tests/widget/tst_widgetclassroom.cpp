// The student's classroom window: the roster it builds, the class state it
// keeps, following the teacher's mode without answering, the leave
// question and the review before leaving a long uncommented class.

#include "classroomtestsupport.h"
#include "coursedialogsrecorder.h"
#include "messagecatcher.h"
#include "scopedtimescale.h"
#include "testmain.h"
#include "testutil.h"

#include "biz/im/agora/agoraloginmgr.h"
#include "biz/im/agora/videosdk.h"
#include "mgr/appcontext.h"
#include "mgr/apprestart.h"
#include "mgr/message/classordergate.h"
#include "mgr/signalqueuemgr.h"
#include "utility/durations.h"
#include "utility/noticeboxpacer.h"
#include "utility/timeutility.h"
#include "utility/translatelanguage.h"
#include "utility/userinfo.h"
#include "widget/classwidget.h"
#include "widget/networkdisconnect.h"
#include "widget/student/prizemodelwidgetstu.h"
#include "widget/student/studentclasswidget.h"
#include "widget/student/widgetreview.h"
#include "widget/widgetclassroom.h"
#include "widget/widgetmessage.h"
#include "widget/widgetwhiteboard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace ClassroomTestSupport;

namespace {

QString translated(const char *key)
{
    return Translatelanguage::instance()->getText(QString::fromLatin1(key));
}

// Keeps the states a window changes to, in order.
class StateRecorder : public QObject
{
public:
    explicit StateRecorder(QVector<Qt::WindowStates> *states)
        : m_states(states)
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowStateChange)
            m_states->append(static_cast<QWidget *>(watched)->windowState());
        return false;
    }

private:
    QVector<Qt::WindowStates> *m_states;
};

} // namespace

class TestWidgetClassRoom : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void buildsTheStudentsPages();
    void pagesAreBuiltInTurns();
    void pagesAskedForAreBuiltAtOnce();
    void closedWindowBuildsNoMore_data();
    void closedWindowBuildsNoMore();
    void startKeepsTheClass();
    void videoProfileFromTheClassInfo_data();
    void videoProfileFromTheClassInfo();
    void signedInStudentStandsAfterTheTeacher();
    void followsTheTeachersMode();
    void noticesShowOneBoxAtATime();
    void noticeBoxesWaitForTheEventLoop();
    void leaving_data();
    void leaving();
    void networkBanner_data();
    void networkBanner();
    void noConnectByNameWarnings();
    void shiftCutMinimisesTheClassroom_data();
    void shiftCutMinimisesTheClassroom();

private:
    ScopedTimeScale m_fast{ 0.02 };
};

void TestWidgetClassRoom::initTestCase()
{
    signInStudent();
}

void TestWidgetClassRoom::buildsTheStudentsPages()
{
    QScopedPointer<WidgetClassRoom> room(new WidgetClassRoom);
    QVERIFY(qobject_cast<StudentClassWidget *>(room->classWidget()));
    QVERIFY(qobject_cast<PrizemodelwidgetStu *>(room->modes().at(1)));
    QCOMPARE(room->currentMode(), room->classWidget());
}

void TestWidgetClassRoom::pagesAreBuiltInTurns()
{
    // The window that opens the class stays live while its pages are
    // built: a steady timer runs between the steps (one to make the class
    // page, one per stage of it, one for the rest, one for the style).
    const int steps = ClassWidget::kInitStages + 3;
    WidgetClassRoom *building = nullptr;
    int ticksWhileBuilding = 0;
    QTimer tick;
    tick.setInterval(1);
    connect(&tick, &QTimer::timeout, this, [&] {
        if (building && !building->isBuilt())
            ++ticksWhileBuilding;
    });
    tick.start();
    MessageCatcher log;
    QScopedPointer<WidgetClassRoom> room(new WidgetClassRoom);
    building = room.data();
    QVERIFY(!room->isBuilt());
    QVERIFY(!log.has(QtInfoMsg, QStringLiteral("<classroom> create ClassWidget instance.")));
    int started = 0;
    room->whenBuilt(this, [&started] { ++started; });
    QCOMPARE(started, 0);
    QTRY_VERIFY_WITH_TIMEOUT(room->isBuilt(), 20000);
    QVERIFY2(ticksWhileBuilding >= steps - 1, qPrintable(QString::number(ticksWhileBuilding)));
    QTRY_COMPARE(started, 1);
    QVERIFY(qobject_cast<StudentClassWidget *>(room->classWidget()));
    QCOMPARE(room->currentMode(), room->classWidget());
    QVERIFY(log.has(QtInfoMsg, QStringLiteral("<classroom> create ClassWidget instance.")));
    // Asked for once built: at once, and once only.
    room->whenBuilt(this, [&started] { ++started; });
    QCOMPARE(started, 2);
    QCoreApplication::processEvents();
    QCOMPARE(started, 2);
}

void TestWidgetClassRoom::pagesAskedForAreBuiltAtOnce()
{
    // Whatever needs a page before the build has ended finishes it: the
    // class started right after the window was made has every page.
    QScopedPointer<WidgetClassRoom> room(new WidgetClassRoom);
    int started = 0;
    room->whenBuilt(this, [&started] { ++started; });
    room->startClass(classInfo(90));
    QVERIFY(room->isBuilt());
    QTRY_COMPARE(started, 1);
    QCOMPARE(room->modes().size(), 2);
    QVERIFY(room->classWidget()->isAncestorOf(room->classWidget()->findChild<WidgetWhiteBoard *>()));
    // The steps still queued find nothing left to do.
    TestUtil::drainEvents();
    QCOMPARE(started, 1);
    QCOMPARE(room->modes().size(), 2);
}

void TestWidgetClassRoom::closedWindowBuildsNoMore_data()
{
    // What reaches the window after it was closed, before it is deleted.
    QTest::addColumn<QString>("event");
    QTest::newRow("nothing") << QString();
    QTest::newRow("a join") << QStringLiteral("join");
    QTest::newRow("a leave") << QStringLiteral("leave");
    QTest::newRow("the teacher's mode order") << QStringLiteral("order");
    QTest::newRow("a switch of mode") << QStringLiteral("switch");
}

// A window closed while it builds builds no more, whatever reaches it
// before it is deleted. Another window made right after it and left open
// shows when its steps would have ended.
void TestWidgetClassRoom::closedWindowBuildsNoMore()
{
    QFETCH(QString, event);
    QPointer<WidgetClassRoom> closing(new WidgetClassRoom);
    closing->setAttribute(Qt::WA_DeleteOnClose, false);
    QScopedPointer<WidgetClassRoom> open(new WidgetClassRoom);
    closing->close();
    if (event == QLatin1String("join")) {
        emit VideoSDK::instance()->signal_UserJoined(QStringLiteral("30001"));
    } else if (event == QLatin1String("leave")) {
        emit VideoSDK::instance()->signal_UserLeft(QStringLiteral("30001"), false);
    } else if (event == QLatin1String("order")) {
        ClassModelControl control;
        control.type = WidgetClassMode::PrizeMode;
        emit ClassOrderGate::instance()->signal_receiveClassModelControl(ImMsgInfo(), control);
    } else if (event == QLatin1String("switch")) {
        emit SignalQueueMgr::instance()->signal_switchClassMode(WidgetClassMode::PrizeMode);
    }
    QTRY_VERIFY_WITH_TIMEOUT(open->isBuilt(), 20000);
    TestUtil::drainEvents();
    QVERIFY(closing);
    QVERIFY(!closing->isBuilt());
    QVERIFY(!closing->findChild<ClassWidget *>());
    delete closing;
}

void TestWidgetClassRoom::startKeepsTheClass()
{
    QScopedPointer<WidgetClassRoom> room(new WidgetClassRoom);
    const ClassInfoEntity info = classInfo(90);
    room->startClass(info);
    const AppContext *context = Singleton<AppContext>::instance();
    QCOMPARE(room->getClassId(), QString::fromLatin1(kClassId));
    QCOMPARE(context->getClassId(), QString::fromLatin1(kClassId));
    QCOMPARE(context->getClassBeginTime(), info.begin_time.toUInt());
    QCOMPARE(context->getClassLength(), 1500);
    QVERIFY(context->isInClass());
    QCOMPARE(Singleton<AppRestart>::instance()->getCurClassId(), QString::fromLatin1(kClassId));
    // A student's classroom always opens maximised.
    QVERIFY(room->isMaximized() || room->windowState().testFlag(Qt::WindowMaximized));
}

void TestWidgetClassRoom::videoProfileFromTheClassInfo_data()
{
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("profile");
    QTest::newRow("fps 20") << 20 << 20;
    QTest::newRow("fps 0") << 0 << 0;
    QTest::newRow("fps -1 gives profile 40") << -1 << 40;
}

void TestWidgetClassRoom::videoProfileFromTheClassInfo()
{
    // The class information's "fps" is the video profile the window asks
    // of the engine; a negative one means the default profile, 40.
    QFETCH(int, fps);
    QFETCH(int, profile);
    QScopedPointer<WidgetClassRoom> room(new WidgetClassRoom);
    ClassInfoEntity info = classInfo();
    info.app_config.fps = fps;
    MessageCatcher log;
    room->startClass(info);
    const QString asked = QStringLiteral("enter setVideoProfile, profile:");
    QCOMPARE(log.count(QtInfoMsg, asked), 1);
    QVERIFY(log.has(QtInfoMsg, asked + QString::number(profile)));
}

void TestWidgetClassRoom::signedInStudentStandsAfterTheTeacher()
{
    QScopedPointer<WidgetClassRoom> room(new WidgetClassRoom);
    room->startClass(classInfo());
    const UserList *roster = room->getUserList();
    QCOMPARE(roster->getUserCount(), 3);
    QCOMPARE(roster->getUserInfoByIdx(0).uid, QString::fromLatin1(kTeacherId));
    QCOMPARE(roster->getUserInfoByIdx(0).userType, 2);
    QCOMPARE(roster->getUserInfoByIdx(1).uid, QString::fromLatin1(kStudentId));
    QCOMPARE(roster->getUserInfoByIdx(1).likeNum, 7);
    QCOMPARE(roster->getUserInfoByIdx(2).uid, QString::fromLatin1(kClassmateId));
    QCOMPARE(roster->getTeacherIdx(), 0);
    QCOMPARE(roster->getCurUserIdx(), 1);
}

void TestWidgetClassRoom::followsTheTeachersMode()
{
    QScopedPointer<WidgetClassRoom> room(new WidgetClassRoom);
    room->startClass(classInfo());
    MessageCatcher log;
    ClassModelControl control;
    control.type = WidgetClassMode::PrizeMode;
    control.classid = QString::fromLatin1(kClassId);
    room->slot_receiveSwitchClassModel(ImMsgInfo{ QString(), QString::fromLatin1(kTeacherId) }, control);
    QCOMPARE(room->currentMode()->getClassMode(), int(WidgetClassMode::PrizeMode));
    // A student never sends the mode.
    QCOMPARE(log.count(QtInfoMsg, QStringLiteral("\"type\":410")), 0);
    room->slot_videoChannelSomeOneJoined(QString::fromLatin1(kTeacherId));
    // Its enter message on a later turn.
    QTRY_COMPARE(log.count(QtInfoMsg, QStringLiteral("\"source\":\"12\"")), 1);
    QCOMPARE(log.count(QtInfoMsg, QStringLiteral("\"type\":410")), 0);
}

namespace {

QList<QMessageBox *> visibleBoxes()
{
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            boxes << box;
    }
    return boxes;
}

SendSysMsg notice(const QString &content)
{
    SendSysMsg msg;
    msg.classid = QString::fromLatin1(kClassId);
    msg.uid = QString::fromLatin1(kStudentId);
    msg.level = 1;
    msg.content = content;
    return msg;
}

} // namespace

void TestWidgetClassRoom::noticesShowOneBoxAtATime()
{
    // Real boxes: no handler answers them. The pause after an answer is
    // 5 s, 100 ms here.
    ScopedTimeScale fast(0.02);
    MessageCatcher log;
    QScopedPointer<WidgetClassRoom> room(new WidgetClassRoom);
    room->startClass(classInfo());
    room->show();
    // A flood of notices from many senders, each a box before: every one
    // of them opened inside the one before and 5000 of them ran the stack
    // out; later, each answer opened the next at once.
    for (int i = 0; i < 5000; ++i) {
        const ImMsgInfo backEnd{ QString(), QString::number(90000 + i % 240) };
        room->slot_receiveSendSysMsg(backEnd, notice(QStringLiteral("notice %1").arg(i)));
    }
    QTRY_COMPARE(visibleBoxes().size(), 1);
    QCOMPARE(visibleBoxes().first()->text(), QStringLiteral("notice 0"));
    // Each is in the log, also those no box shows.
    QCOMPARE(log.count(QtInfoMsg, QStringLiteral("back-end notice: notice ")), 5000);

    // Answered, no box for the pause; then one for the newest waiting.
    visibleBoxes().first()->accept();
    QElapsedTimer answered;
    answered.start();
    TestUtil::drainEvents();
    // None within the pause (a loaded machine's drain may outlast it).
    QVERIFY2(visibleBoxes().isEmpty() || answered.elapsed() >= Durations::ms(NoticeBoxPacer::kPauseMs),
             qPrintable(QString::number(answered.elapsed())));
    QTRY_COMPARE(visibleBoxes().size(), 1);
    QVERIFY2(answered.elapsed() >= Durations::ms(NoticeBoxPacer::kPauseMs), qPrintable(QString::number(answered.elapsed())));
    QCOMPARE(visibleBoxes().first()->text(), QStringLiteral("notice 4997\nnotice 4998\nnotice 4999"));
    visibleBoxes().first()->accept();
    TestUtil::drainEvents();
    QVERIFY(visibleBoxes().isEmpty());

    // A repeat adds nothing to what waits.
    room->slot_receiveSendSysMsg(ImMsgInfo{ QString(), QStringLiteral("90001") }, notice(QStringLiteral("again")));
    room->slot_receiveSendSysMsg(ImMsgInfo{ QString(), QStringLiteral("90002") }, notice(QStringLiteral("again")));
    QTRY_COMPARE(visibleBoxes().size(), 1);
    QCOMPARE(visibleBoxes().first()->text(), QStringLiteral("again"));
    visibleBoxes().first()->accept();
    TestUtil::drainEvents();
    QVERIFY(visibleBoxes().isEmpty());
}

void TestWidgetClassRoom::noticeBoxesWaitForTheEventLoop()
{
    CourseDialogsRecorder dialogs;
    QScopedPointer<WidgetClassRoom> room(new WidgetClassRoom);
    room->startClass(classInfo());
    room->slot_receiveSendSysMsg(ImMsgInfo{ QString(), QStringLiteral("90001") }, notice(QStringLiteral("later")));
    // Nothing is shown from inside the message's slot.
    QVERIFY(dialogs.boxes.isEmpty());
    QTRY_COMPARE(dialogs.boxes.size(), 1);
    QVERIFY(dialogs.boxes.first().endsWith(QStringLiteral("|later")));
}

void TestWidgetClassRoom::leaving_data()
{
    // The client's clock stands still at begin + clientMs; the server's
    // runs serverOffsetMs ahead of it. Whole seconds by the server's clock
    // count: a review comes only after more than 1200 of them.
    QTest::addColumn<qint64>("clientMs");
    QTest::addColumn<qint64>("serverOffsetMs");
    QTest::addColumn<bool>("commented");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("review");
    QTest::addColumn<bool>("closed");
    QTest::newRow("no") << qint64(1500000) << qint64(0) << false << int(QMessageBox::No) << false << false;
    QTest::newRow("1199 s") << qint64(1199000) << qint64(0) << false << int(QMessageBox::Yes) << false << true;
    QTest::newRow("1200 s and 999 ms") << qint64(1200999) << qint64(0) << false << int(QMessageBox::Yes) << false
                                       << true;
    QTest::newRow("1201 s") << qint64(1201000) << qint64(0) << false << int(QMessageBox::Yes) << true << false;
    QTest::newRow("1201 s, server 60 s ahead")
        << qint64(1141000) << qint64(60000) << false << int(QMessageBox::Yes) << true << false;
    QTest::newRow("1200 s, server 60 s behind")
        << qint64(1260999) << qint64(-60000) << false << int(QMessageBox::Yes) << false << true;
    QTest::newRow("commented, 1201 s") << qint64(1201000) << qint64(0) << true << int(QMessageBox::Yes) << false
                                       << true;
    QTest::newRow("commented, 1 h") << qint64(3600000) << qint64(0) << true << int(QMessageBox::Yes) << false
                                    << true;
}

void TestWidgetClassRoom::leaving()
{
    QFETCH(qint64, clientMs);
    QFETCH(qint64, serverOffsetMs);
    QFETCH(bool, commented);
    QFETCH(int, answer);
    QFETCH(bool, review);
    QFETCH(bool, closed);
    const qint64 begin = 1709521200;
    TimeUtility::setClockForTests([=]() { return begin * 1000 + clientMs; });
    CourseDialogsRecorder dialogs;
    dialogs.answers << answer;
    QPointer<WidgetClassRoom> room = new WidgetClassRoom;
    ClassInfoEntity info = classInfo();
    info.begin_time = QString::number(begin);
    info.is_commented = commented;
    room->startClass(info);
    Singleton<AppContext>::instance()->setServerTimeOffset(serverOffsetMs);
    room->show();
    QSignalSpy confirmed(room.data(), &WidgetClassRoom::signal_close);
    QSignalSpy classroomClosed(SignalQueueMgr::instance(), &SignalQueueMgr::signal_classroom_close);
    room->slot_closeWidget();
    QCOMPARE(dialogs.boxes.size(), 1);
    QCOMPARE(confirmed.count(), answer == QMessageBox::Yes ? 1 : 0);
    QCOMPARE(classroomClosed.count(), closed ? 1 : 0);
    QCOMPARE(room->reviewWidget() != nullptr, review);
    if (review) {
        QVERIFY(room->reviewWidget()->isVisible());
        // The classroom stays open until the review closes.
        QVERIFY(room->isVisible());
        room->reviewWidget()->close();
        QCOMPARE(classroomClosed.count(), 1);
    }
    if (closed || review)
        QTRY_VERIFY(room.isNull());
    else
        delete room;
}

void TestWidgetClassRoom::cleanup()
{
    TimeUtility::setClockForTests(nullptr);
    Singleton<AppContext>::instance()->resetClassInfo();
}

void TestWidgetClassRoom::networkBanner_data()
{
    // Reports in order: 'r'/'R' the RTC engine lost/connected, 's'/'S' the
    // signalling service lost/connected, 'q'/'Q' MQTT lost/connected,
    // 'm'/'M' the sound and pictures lost/connected. What the banner says: "" hidden, "unreachable" the
    // class never connected, "lost" the network lost, "media" the sound
    // and pictures away, "back" them back.
    QTest::addColumn<QString>("reports");
    QTest::addColumn<QString>("says");
    QTest::newRow("nothing reported") << QString() << "";
    QTest::newRow("rtc lost at once") << QStringLiteral("r") << "unreachable";
    QTest::newRow("signalling lost at once") << QStringLiteral("s") << "unreachable";
    QTest::newRow("rtc lost, signalling connected") << QStringLiteral("rS") << "lost";
    QTest::newRow("signalling lost, rtc connected") << QStringLiteral("sR") << "lost";
    QTest::newRow("mqtt lost at once") << QStringLiteral("q") << "unreachable";
    // Each service away alone shows the loss, and the loss stays until
    // the last of them is back, whichever it is.
    QTest::newRow("all connected") << QStringLiteral("RSQ") << "";
    QTest::newRow("rtc away alone") << QStringLiteral("RSQr") << "lost";
    QTest::newRow("signalling away alone") << QStringLiteral("RSQs") << "lost";
    QTest::newRow("mqtt away alone") << QStringLiteral("RSQq") << "lost";
    QTest::newRow("all away, rtc still") << QStringLiteral("RSQrsqSQ") << "lost";
    QTest::newRow("all away, signalling still") << QStringLiteral("RSQrsqRQ") << "lost";
    QTest::newRow("all away, mqtt still") << QStringLiteral("RSQrsqRS") << "lost";
    QTest::newRow("all away, rtc last back") << QStringLiteral("RSQrsqSQR") << "";
    QTest::newRow("all away, signalling last back") << QStringLiteral("RSQrsqRQS") << "";
    QTest::newRow("all away, mqtt last back") << QStringLiteral("RSQrsqRSQ") << "";
    QTest::newRow("lost twice") << QStringLiteral("rr") << "unreachable";
    QTest::newRow("connected, then lost") << QStringLiteral("Rr") << "lost";
    QTest::newRow("lost, back, lost") << QStringLiteral("rRs") << "lost";
    QTest::newRow("media away") << QStringLiteral("Sm") << "media";
    QTest::newRow("media away before anything connected") << QStringLiteral("m") << "media";
    QTest::newRow("media back") << QStringLiteral("SmM") << "back";
    QTest::newRow("media connected, never away") << QStringLiteral("SM") << "";
    // The engine tells its interruption before the media server's loss,
    // and its rejoin before the media server's return.
    QTest::newRow("rtc interrupted by the media server") << QStringLiteral("SRrm") << "media";
    QTest::newRow("rtc interrupted, media still there") << QStringLiteral("SRr") << "lost";
    QTest::newRow("rtc interrupted, media away before") << QStringLiteral("SRmr") << "lost";
    QTest::newRow("media away, then signalling lost") << QStringLiteral("SRrms") << "lost";
    QTest::newRow("media back, rtc still interrupted") << QStringLiteral("SRrmM") << "lost";
    QTest::newRow("media and rtc back") << QStringLiteral("SRrmRM") << "back";
    QTest::newRow("media away, network lost and back") << QStringLiteral("SmsS") << "media";
}

void TestWidgetClassRoom::networkBanner()
{
    QFETCH(QString, reports);
    QFETCH(QString, says);
    QScopedPointer<WidgetClassRoom> room(new WidgetClassRoom);
    room->show();
    auto *banner = room->classWidget()->findChild<NetworkDisconnect *>();
    QVERIFY(banner);
    for (const QChar report : reports) {
        const bool connected = report.isUpper();
        switch (report.toLower().unicode()) {
        case 'r': emit VideoSDK::instance()->signal_networkStatusChanged(connected); break;
        case 's': emit AgoraLoginMgr::instance()->signal_networkStatusChanged(connected); break;
        // The page passes MQTT's sign-ins and losses on once it has signed in.
        case 'q': banner->slot_mqttStatusChanged(connected); break;
        default: emit VideoSDK::instance()->signal_mediaConnectionChanged(connected); break;
        }
    }
    const QMap<QString, QString> texts {
        { QString(), QString() },
        { QStringLiteral("unreachable"), translated("classunreachable") },
        { QStringLiteral("lost"), QStringLiteral("Network disconnect!") },
        { QStringLiteral("media"), translated("mediaunreachable") },
        { QStringLiteral("back"), translated("mediaback") },
    };
    QVERIFY(texts.contains(says));
    QCOMPARE(banner->shownText(), texts.value(says));
    QCOMPARE(banner->isVisible(), !says.isEmpty());
    if (!says.isEmpty()) {
        // Over the top of the class page, its full width, and opaque: the
        // board's top bar under it does not show through.
        QCOMPARE(banner->geometry().topLeft(), QPoint(0, 0));
        QCOMPARE(banner->width(), room->classWidget()->width());
        auto *fill = banner->findChild<QWidget *>(QStringLiteral("widget"));
        QVERIFY(fill);
        QCOMPARE(fill->palette().color(fill->backgroundRole()).alpha(), 255);
    }
    // The return of the sound and pictures is said for a moment only.
    if (says == QLatin1String("back"))
        QTRY_VERIFY(!banner->isVisible());
}

void TestWidgetClassRoom::noConnectByNameWarnings()
{
    // Every form of the classroom connects its slots by name; a slot named
    // for a child the form lacks is a button that does nothing.
    MessageCatcher log;
    {
        QScopedPointer<WidgetClassRoom> room(new WidgetClassRoom);
        room->startClass(classInfo());
    }
    QCOMPARE(log.count(QtWarningMsg, QStringLiteral("connectSlotsByName")), 0);
}

void TestWidgetClassRoom::shiftCutMinimisesTheClassroom_data()
{
    QTest::addColumn<bool>("shift");
    QTest::newRow("SHIFT held") << true;
    QTest::newRow("without SHIFT") << false;
}

void TestWidgetClassRoom::shiftCutMinimisesTheClassroom()
{
    // With SHIFT held the chat's screenshot first gets the classroom
    // window out of the way and brings it back, maximised as it was, once
    // the tool has ended (offscreen it ends at once, without a picture).
    QFETCH(bool, shift);
    QScopedPointer<WidgetClassRoom> room(new WidgetClassRoom);
    room->startClass(classInfo());
    room->show();
    QVERIFY(room->isMaximized());
    ClassWidget *page = room->classWidget();
    QVector<Qt::WindowStates> states;
    StateRecorder recorder(&states);
    room->installEventFilter(&recorder);
    if (shift)
        QTest::keyPress(page, Qt::Key_Shift);
    emit page->getMessageWidget()->signal_clickCutImage();
    room->removeEventFilter(&recorder);
    const bool minimised = std::any_of(states.cbegin(), states.cend(),
                                       [](Qt::WindowStates state) { return state.testFlag(Qt::WindowMinimized); });
    QCOMPARE(minimised, shift);
    if (shift)
        QCOMPARE(states.last(), Qt::WindowStates(Qt::WindowMaximized));
    QVERIFY(room->isMaximized());
    QVERIFY(!room->isMinimized());
    QVERIFY(room->isVisible());
    // Nothing of the page's own: the page is no window.
    QVERIFY(!page->isMinimized());
}

LESSONRY_TEST_MAIN(TestWidgetClassRoom)
#include "tst_widgetclassroom.moc"
