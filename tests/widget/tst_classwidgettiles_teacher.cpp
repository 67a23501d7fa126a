// The tiles on the teacher's class page kept in step with the channel and
// the teacher's actions: joins and leaves, camera off (and pictures that
// still come after it, which are shown), one student in the
// big video, a lesson video that takes the selection away, the audio
// buttons, the praise count with its effect, the own tile's tool bar
// beside the camera picture's captions, and an own camera that fails or
// is missing, also when told before the join.

#include "messagecatcher.h"
#include "scopedtimescale.h"
#include "scripteddeviceprovider.h"
#include "testmain.h"
#include "videotilestestsupport.h"

#include "biz/im/agora/videosdk.h"
#include "mgr/singleton.h"
#include "mgr/teachercurrentuser.h"
#include "platform/rtc/rtcdevice.h"
#include "platform/rtc/rtcdevicelist.h"
#include "platform/rtc/rtcengine.h"
#include "platform/rtc/rtctesthooks.h"
#include "utility/appdirs.h"
#include "utility/durations.h"
#include "utility/translatelanguage.h"
#include "utility/widget/promptmessagewidget.h"
#include "mgr/signalqueuemgr.h"
#include "widget/praiseeffectswidget.h"
#include "widget/teacherclasswidget.h"
#include "widget/widgetbigvideo.h"
#include "widget/widgetvideo.h"
#include "widget/widgetvideoitemlist.h"
#include "widget/widgetvideoitems.h"
#include "widget/widgetvideotoolstudentrole.h"

#include <QFile>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

using namespace VideoTilesTestSupport;

namespace {

// The teacher's page on a roster of its own, without a classroom window.
class Page : public TeacherClassWidget
{
public:
    explicit Page(QWidget *room) : TeacherClassWidget(room) {}
    void setUp(UserList *roster)
    {
        userList = roster;
        classId = QStringLiteral("10001");
        init();
        CreateVideo(*roster);
    }
    WidgetBigVideo *big() const { return bigVideo; }
    WidgetVideoItem *selected() const { return lastClickedVideoItem; }
    WidgetVideoItem *tile(const QString &uid) const { return videoItemList->findWidgetByUid(uid); }
};

QPushButton *button(WidgetVideoItem *tile, const char *name)
{
    return tile->findChild<QPushButton *>(QLatin1String(name));
}

// The white caption text of the synthetic camera's picture as a tile shows
// it: white pixels in rows of the dark band under the colour bars.
QVector<QPoint> captionPixels(const QImage &image)
{
    const auto isBand = [](QRgb c) { return qAbs(qRed(c) - 32) < 12 && qAbs(qGreen(c) - 34) < 12 && qAbs(qBlue(c) - 48) < 12; };
    const auto isWhite = [](QRgb c) { return qRed(c) > 190 && qGreen(c) > 190 && qBlue(c) > 190; };
    QVector<QPoint> text;
    for (int y = 0; y < image.height(); ++y) {
        int band = 0;
        for (int x = 0; x < image.width(); ++x)
            band += isBand(image.pixel(x, y));
        // Most of a band row is band; a row of the bars has none of it.
        if (band < image.width() / 3)
            continue;
        for (int x = 0; x < image.width(); ++x) {
            if (isWhite(image.pixel(x, y)))
                text.append(QPoint(x, y));
        }
    }
    return text;
}

} // namespace

class TestClassWidgetTilesTeacher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void joinAndLeave();
    void cameraOff();
    void picturesThatStillComeAreShown();
    void selectingAStudent();
    void selectingNobodyElse();
    void lessonVideoTakesTheSelection();
    void leaveClearsTheAudioBits();
    void praiseCountsAndShowsOneEffect();
    void pageClosedDuringTheEffect();
    void ownToolBarLeavesTheCameraCaptionsVisible();
    void ownCameraThatFailsIsToldAndShowsNothing_data();
    void ownCameraThatFailsIsToldAndShowsNothing();
    void ownCameraToldBeforeTheJoinIsOffFromTheJoin_data();
    void ownCameraToldBeforeTheJoinIsOffFromTheJoin();

private:
    // The texts of the toasts over the page now.
    QStringList toasts() const;
    // The teacher's own tile in the channel, shown and bound to the local
    // camera; null when it could not be.
    WidgetVideoItem *showOwnTile();
    // The praise effect's seconds in a few milliseconds.
    ScopedTimeScale m_fast{ 0.01 };
    UserList m_roster;
    QWidget *m_room = nullptr;
    Page *m_page = nullptr;
};

void TestClassWidgetTilesTeacher::initTestCase()
{
    VideoSDK::instance()->initVideoEngine();
    QVERIFY(VideoSDK::instance()->getRtcEngine());
}

void TestClassWidgetTilesTeacher::init()
{
    fillClass(m_roster, 0);
    m_room = new QWidget;
    m_room->resize(1028, 652);
    m_page = new Page(m_room);
    m_page->resize(1028, 652);
    m_page->setUp(&m_roster);
}

void TestClassWidgetTilesTeacher::cleanup()
{
    // Deleted while the engine may still be binding its views.
    delete m_room;
    m_room = nullptr;
    m_page = nullptr;
}

WidgetVideoItem *TestClassWidgetTilesTeacher::showOwnTile()
{
    TeacherLoginDataEntity me;
    me.id = QStringLiteral("900");
    Singleton<TeacherCurrentUser>::instance()->setUserInfo(me);
    WidgetVideoItem *own = m_page->tile(QStringLiteral("900"));
    own->setStateFlag(true);
    own->muteVideo(false);
    m_room->show();
    if (!QTest::qWaitForWindowExposed(m_room) || !own->restoreVideoView())
        return nullptr;
    return own;
}

void TestClassWidgetTilesTeacher::joinAndLeave()
{
    WidgetVideoItem *ann = m_page->tile(QStringLiteral("1234"));
    QVERIFY(ann->isVideoMuted());
    m_page->slot_onChannelUserJoined(QStringLiteral("1234"));
    QVERIFY(ann->stateFlag());
    QVERIFY(!ann->isVideoMuted());
    QCOMPARE(ann->alertText(), QString());

    m_page->slot_onChannelUserLeaved(QStringLiteral("1234"));
    QVERIFY(!ann->stateFlag());
    QVERIFY(ann->isVideoMuted());
    QCOMPARE(ann->alertText(), QStringLiteral("Ann has left the classroom"));

    // A uid without a tile changes nothing.
    m_page->slot_onChannelUserJoined(QStringLiteral("4444"));
    m_page->slot_onChannelUserLeaved(QStringLiteral("4444"));
}

void TestClassWidgetTilesTeacher::cameraOff()
{
    WidgetVideoItem *ann = m_page->tile(QStringLiteral("1234"));
    m_page->slot_onChannelUserJoined(QStringLiteral("1234"));
    m_page->slot_UserMuteVideo(QStringLiteral("1234"), true);
    QVERIFY(ann->isVideoMuted());
    QCOMPARE(ann->alertText(), QStringLiteral("The camera is not open"));
    m_page->slot_UserMuteVideo(QStringLiteral("1234"), false);
    QVERIFY(!ann->isVideoMuted());
    QCOMPARE(ann->alertText(), QString());
}

// A record that says the camera is off may be somebody else's under the
// student's uid: pictures of the student that still come after the moment
// a sender's last ones take are shown, and the notice goes.
void TestClassWidgetTilesTeacher::picturesThatStillComeAreShown()
{
    ScopedTimeScale faster(0.1);
    agora::rtc::IRtcEngine *engine = VideoSDK::instance()->getRtcEngine();
    WidgetVideoItem *ann = m_page->tile(QStringLiteral("1234"));
    m_page->slot_onChannelUserJoined(QStringLiteral("1234"));
    QTRY_VERIFY(RtcTestHooks::hasVideoBinding(engine, 1234));
    m_page->slot_UserMuteVideo(QStringLiteral("1234"), true);
    QCOMPARE(ann->alertText(), QStringLiteral("The camera is not open"));
    const QByteArray green = QByteArray(8 * 8, char(0)).replace(QByteArray(1, char(0)), QByteArray("\0\xff\0\xff", 4));
    const auto deliver = [engine, &green] { return RtcTestHooks::deliverVideoFrame(engine, 1234, 8, 8, green); };
    QTRY_VERIFY_WITH_TIMEOUT((deliver(), !ann->isVideoMuted()), 10000);
    QCOMPARE(ann->alertText(), QString());

    // Off by the page's own hand: pictures long after that do not undo it.
    ann->muteVideo(true);
    QSignalSpy seen(qobject_cast<WidgetVideo *>(ann->getVideoWidget()), &WidgetVideo::pictureWhileMuted);
    QElapsedTimer since;
    since.start();
    QTRY_VERIFY_WITH_TIMEOUT((deliver(), seen.count() >= 2 && since.elapsed() > Durations::ms(2000)), 10000);
    QVERIFY(ann->isVideoMuted());
}

void TestClassWidgetTilesTeacher::selectingAStudent()
{
    WidgetVideoItem *ann = m_page->tile(QStringLiteral("1234"));
    WidgetVideoItem *bob = m_page->tile(QStringLiteral("1235"));
    m_page->slot_onChannelUserJoined(QStringLiteral("1234"));
    m_page->slot_onChannelUserJoined(QStringLiteral("1235"));

    m_page->slot_switchBigVideo(ann);
    QCOMPARE(m_page->big()->getShowType(), 1);
    QCOMPARE(m_page->big()->getUserInfo().uid, QStringLiteral("1234"));
    QCOMPARE(m_page->big()->size(), QSize(300, 225));
    QCOMPARE(m_page->selected(), ann);
    QCOMPARE(ann->alertText(), QStringLiteral("Ann is on the big screen"));
    QVERIFY(ann->isVideoMuted());
    // Everyone listens to Ann: the others' buttons show them off, and
    // nobody's can be pressed meanwhile.
    QVERIFY(!button(ann, "btnAudio")->isChecked());
    QVERIFY(button(bob, "btnAudio")->isChecked());
    QVERIFY(!button(bob, "btnAudio")->isEnabled());

    // A second selection switches: Ann is back in her tile.
    m_page->slot_switchBigVideo(bob);
    QCOMPARE(m_page->big()->getUserInfo().uid, QStringLiteral("1235"));
    QCOMPARE(m_page->selected(), bob);
    QCOMPARE(ann->alertText(), QString());
    QVERIFY(!ann->isVideoMuted());
    QVERIFY(button(ann, "btnAudio")->isChecked());

    // Hiding another tile than the selected one changes nothing.
    m_page->hideSelectVideo(ann);
    QCOMPARE(m_page->selected(), bob);
    m_page->slot_switchSmallVideo(bob);
    QVERIFY(!m_page->selected());
    QCOMPARE(m_page->big()->getShowType(), 0);
    QVERIFY(button(ann, "btnAudio")->isEnabled());
    QVERIFY(!button(ann, "btnAudio")->isChecked());
}

void TestClassWidgetTilesTeacher::selectingNobodyElse()
{
    MessageCatcher log;
    m_page->slot_onChannelUserJoined(QStringLiteral("900"));
    m_page->slot_switchBigVideo(m_page->tile(QStringLiteral("900")));
    QVERIFY(log.has(QtWarningMsg, QStringLiteral("cannot select teacher, only can select student. teacherId:900")));
    // Bob is not in the channel.
    m_page->slot_switchBigVideo(m_page->tile(QStringLiteral("1235")));
    QVERIFY(log.has(QtCriticalMsg, QStringLiteral("widget is NULL, or is not joined channel.")));
    m_page->slot_switchBigVideo(nullptr);
    QVERIFY(!m_page->selected());
    QCOMPARE(m_page->big()->getShowType(), 0);
}

void TestClassWidgetTilesTeacher::lessonVideoTakesTheSelection()
{
    MessageCatcher log;
    WidgetVideoItem *ann = m_page->tile(QStringLiteral("1234"));
    m_page->slot_onChannelUserJoined(QStringLiteral("1234"));
    m_page->slot_switchBigVideo(ann);
    QCOMPARE(m_page->selected(), ann);

    SignalQueueMgr::instance()->signalplayingVideo(true);
    QVERIFY(!m_page->selected());
    QCOMPARE(m_page->big()->getShowType(), 0);
    QVERIFY(!button(ann, "btnZoom")->isEnabled());
    QVERIFY(!button(ann, "btnAudio")->isEnabled());
    // While it plays the page refuses to select.
    m_page->slot_switchBigVideo(ann);
    QVERIFY(!m_page->selected());
    QVERIFY(log.has(QtWarningMsg, QStringLiteral("is playing video, can not select some one. inPlayingVideo:1")));

    SignalQueueMgr::instance()->signalplayingVideo(false);
    QVERIFY(button(ann, "btnZoom")->isEnabled());
    QVERIFY(button(ann, "btnAudio")->isEnabled());
}

void TestClassWidgetTilesTeacher::leaveClearsTheAudioBits()
{
    for (const QString &uid : { QStringLiteral("1234"), QStringLiteral("1235") }) {
        m_page->slot_onChannelUserJoined(uid);
        m_page->slot_setEnableAudio(uid, false);
        m_page->tile(uid)->setAudioChecked(true);
    }
    m_page->slot_setEnableDraw(QStringLiteral("1234"), false);
    UserInfo ann;
    QVERIFY(m_roster.getUserInfoByUid(QStringLiteral("1234"), ann));
    QCOMPARE(ann.controlFlags, ControlTypAudio | ControlTypDraw);

    m_page->slot_onChannelUserLeaved(QStringLiteral("1235"));
    QVERIFY(m_roster.getUserInfoByUid(QStringLiteral("1234"), ann));
    // The audio bit goes for everyone, the drawing bit stays.
    QCOMPARE(ann.controlFlags, int(ControlTypDraw));
    QVERIFY(!button(m_page->tile(QStringLiteral("1234")), "btnAudio")->isChecked());
    QVERIFY(!button(m_page->tile(QStringLiteral("1235")), "btnAudio")->isChecked());

    m_page->slot_setEnableDraw(QStringLiteral("1234"), true);
    QVERIFY(m_roster.getUserInfoByUid(QStringLiteral("1234"), ann));
    QCOMPARE(ann.controlFlags, 0);
}

void TestClassWidgetTilesTeacher::praiseCountsAndShowsOneEffect()
{
    UserInfo ann;
    QVERIFY(m_roster.getUserInfoByUid(QStringLiteral("1234"), ann));
    m_page->slot_clickePraise(ann);
    QVERIFY(m_page->isPraiseShowing());
    QCOMPARE(m_page->tile(QStringLiteral("1234"))->praiseText(), QStringLiteral("x1"));
    QCOMPARE(m_room->findChildren<PraiseEffectsWidget *>().size(), 1);
    // A praise while the effect shows only counts.
    m_page->slot_clickePraise(ann);
    QCOMPARE(m_page->tile(QStringLiteral("1234"))->praiseText(), QStringLiteral("x2"));
    QCOMPARE(m_room->findChildren<PraiseEffectsWidget *>().size(), 1);
    QVERIFY(m_roster.getUserInfoByUid(QStringLiteral("1234"), ann));
    QCOMPARE(ann.likeNum, 2);
    QTRY_VERIFY(!m_page->isPraiseShowing());
    QTRY_COMPARE(m_room->findChildren<PraiseEffectsWidget *>().size(), 0);
}

void TestClassWidgetTilesTeacher::pageClosedDuringTheEffect()
{
    UserInfo ann;
    QVERIFY(m_roster.getUserInfoByUid(QStringLiteral("1234"), ann));
    m_page->slot_clickePraise(ann);
    QPointer<PraiseEffectsWidget> effect = m_room->findChild<PraiseEffectsWidget *>();
    QVERIFY(effect);
    // The call came back at once; the page and then its window go while
    // the effect is on screen, and nothing waits for it.
    delete m_page;
    m_page = nullptr;
    delete m_room;
    m_room = nullptr;
    QVERIFY(!effect);
    // Nothing of the effect is left to run.
    QCoreApplication::processEvents();
}

// The machine's camera cannot be opened (a V4L2 device that is not
// there): the teacher is told in a toast over the page, and the own tile
// shows the camera off, no test card. A camera plugged in (the broken one
// unplugged) is used by itself, and the own tile shows it.
void TestClassWidgetTilesTeacher::ownCameraThatFailsIsToldAndShowsNothing_data()
{
    QTest::addColumn<QString>("notOpenMeanwhile"); // the language's text for the camera off, changed meanwhile; empty: kept
    QTest::newRow("one language") << QString();
    QTest::newRow("the language's texts replaced meanwhile") << QStringLiteral("The camera is off");
}

void TestClassWidgetTilesTeacher::ownCameraThatFailsIsToldAndShowsNothing()
{
    QFETCH(QString, notOpenMeanwhile);
    // The toast stays its whole 3 s: a loaded machine may look later than
    // a scaled one's end.
    ScopedTimeScale toastsStay(1.0);
    RtcDeviceList::setDevices(agora::rtc::VIDEO_CAPTURE_DEVICE,
                              { RtcDevice { "v4l2src:/dev/video97", "USB Camera", "v4l2src", { { "device", "/dev/video97" } }, {} } });
    agora::rtc::IRtcEngine *engine = VideoSDK::instance()->getRtcEngine();
    const auto restore = qScopeGuard([engine] {
        engine->stopPreview();
        RtcTestHooks::resetDevices();
    });
    WidgetVideoItem *own = showOwnTile();
    QVERIFY(own);
    QCOMPARE(engine->startPreview(), 0);

    const QString text = Translatelanguage::instance()->getText(QStringLiteral("camerafailed"));
    QVERIFY(!text.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(toasts().contains(text), 10000);
    own->setToolVisible(false);
    // A test card in its place would show within a few of the camera's
    // ticks (15 a second).
    QVERIFY(!QTest::qWaitFor([own] { return !captionPixels(own->grab().toImage()).isEmpty(); }, 2000));
    QVERIFY(own->isVideoMuted());
    QCOMPARE(own->alertText(), QStringLiteral("The camera is not open"));

    // The tile's state is not its caption: another text for it in the
    // language now does not keep the camera off.
    QTemporaryDir dir;
    const auto language = qScopeGuard([] { Translatelanguage::instance()->init(); });
    if (!notOpenMeanwhile.isEmpty()) {
        QFile installed(getLanguageDocPath());
        QVERIFY(installed.open(QIODevice::ReadOnly));
        QFile changed(dir.filePath(QStringLiteral("languages.xml")));
        QVERIFY(changed.open(QIODevice::WriteOnly));
        changed.write(installed.readAll().replace("The camera is not open", notOpenMeanwhile.toUtf8()));
        changed.close();
        QVERIFY(Translatelanguage::instance()->load(changed.fileName()));
        QCOMPARE(Translatelanguage::instance()->getText(QStringLiteral("cameraNotOpen"), Translatelanguage::LanguageEnglish),
                 notOpenMeanwhile);
    }
    QVERIFY(RtcTestHooks::plugDevice(engine, agora::rtc::VIDEO_CAPTURE_DEVICE,
                                     { "lessonry-synthetic-camera", "Lessonry Test Camera" }));
    QVERIFY(RtcTestHooks::unplugDevice(engine, agora::rtc::VIDEO_CAPTURE_DEVICE, "v4l2src:/dev/video97"));
    QTRY_VERIFY_WITH_TIMEOUT(!own->isVideoMuted(), 10000);
    QCOMPARE(own->alertText(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!captionPixels(own->grab().toImage()).isEmpty(), 10000);
}

QStringList TestClassWidgetTilesTeacher::toasts() const
{
    QStringList texts;
    for (const promptMessageWidget *toast : m_page->findChildren<promptMessageWidget *>())
        texts.append(toast->shownText());
    return texts;
}

// The engine tells of the own camera as the preview starts, before the
// join: a machine without any camera (as the real client meets it: the
// device monitor lists none, nothing synthetic without the test setting),
// or one whose camera cannot be opened. The user is told in a toast, and
// from the join on the own tile shows the camera off, as the others see
// it, not an empty picture.
void TestClassWidgetTilesTeacher::ownCameraToldBeforeTheJoinIsOffFromTheJoin_data()
{
    QTest::addColumn<bool>("anyCamera");
    QTest::newRow("no camera at all") << false;
    QTest::newRow("a camera that cannot be opened") << true;
}

void TestClassWidgetTilesTeacher::ownCameraToldBeforeTheJoinIsOffFromTheJoin()
{
    QFETCH(bool, anyCamera);
    ScopedTimeScale toastsStay(1.0);
    const QByteArray synthetic = qgetenv(RtcDeviceList::kSyntheticDevicesVariable);
    if (anyCamera) {
        RtcDeviceList::setDevices(agora::rtc::VIDEO_CAPTURE_DEVICE,
                                  { RtcDevice { "v4l2src:/dev/video97", "USB Camera", "v4l2src", { { "device", "/dev/video97" } }, {} } });
    } else {
        qunsetenv(RtcDeviceList::kSyntheticDevicesVariable);
        RtcTestHooks::useDeviceProvider(std::make_unique<ScriptedDeviceProvider>(std::make_shared<DeviceScript>()));
    }
    agora::rtc::IRtcEngine *engine = VideoSDK::instance()->getRtcEngine();
    const auto restore = qScopeGuard([engine, synthetic] {
        engine->stopPreview();
        qputenv(RtcDeviceList::kSyntheticDevicesVariable, synthetic);
        RtcTestHooks::useDeviceProvider(nullptr);
        RtcTestHooks::resetDevices();
    });
    TeacherLoginDataEntity me;
    me.id = QStringLiteral("900");
    Singleton<TeacherCurrentUser>::instance()->setUserInfo(me);
    WidgetVideoItem *own = m_page->tile(QStringLiteral("900"));
    m_room->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_room));
    QVERIFY(own->restoreVideoView());
    QCOMPARE(engine->startPreview(), 0);

    QTRY_VERIFY_WITH_TIMEOUT(toasts().contains(Translatelanguage::instance()->getText(QStringLiteral("camerafailed"))), 10000);
    QVERIFY(!own->stateFlag());
    m_page->slot_videoChannelJoinedSuccess(QStringLiteral("10001"), QStringLiteral("900"));
    QVERIFY(own->stateFlag());
    QVERIFY(own->isVideoMuted());
    QCOMPARE(own->alertText(), QStringLiteral("The camera is not open"));
}

void TestClassWidgetTilesTeacher::ownToolBarLeavesTheCameraCaptionsVisible()
{
    // The teacher's own tile at its size on the page, showing the engine's
    // synthetic camera; its tool bar must leave the user id and the other
    // captions of the picture readable, at rest and under the mouse, and
    // so must a tile's name and praise badge.
    WidgetVideoItem *own = showOwnTile();
    QVERIFY(own);
    agora::rtc::IRtcEngine *engine = VideoSDK::instance()->getRtcEngine();
    QCOMPARE(engine->startPreview(), 0);
    own->setToolVisible(false);
    QVector<QPoint> captions;
    QTRY_VERIFY((captions = captionPixels(own->grab().toImage())).size() > 50);
    own->setToolVisible(true);
    QStringList covered;
    for (const bool hover : { false, true }) {
        own->showTool(hover);
        QVERIFY(own->tool()->isVisible());
        for (const QWidget *part : own->tool()->findChildren<QWidget *>()) {
            // The buttons and the level behind the microphone, not the
            // transparent boxes that hold them.
            if (!part->isVisibleTo(own) || part->findChildren<QWidget *>().size() > 1)
                continue;
            const QRect area(part->mapTo(own, QPoint(0, 0)), part->size());
            for (const QPoint &pixel : captions) {
                if (area.contains(pixel)) {
                    covered << QStringLiteral("%1 covers (%2, %3)").arg(part->objectName()).arg(pixel.x()).arg(pixel.y());
                    break;
                }
            }
        }
    }
    QVERIFY2(covered.isEmpty(), qPrintable(covered.join(QStringLiteral("; "))));

    // A student's tile, laid out as the own one, carries its praise badge
    // and its red name at the top: neither covers a caption, and the name
    // does not lie on the captions' dark band.
    WidgetVideoItem *ann = m_page->tile(QStringLiteral("1234"));
    QCOMPARE(ann->size(), own->size());
    const QImage picture = own->grab().toImage();
    const auto isBand = [](QRgb c) { return qAbs(qRed(c) - 32) < 12 && qAbs(qGreen(c) - 34) < 12 && qAbs(qBlue(c) - 48) < 12; };
    for (const char *name : { "widgetPraise", "nickName" }) {
        auto *part = ann->findChild<QWidget *>(QLatin1String(name));
        QVERIFY(part);
        const QRect area(part->mapTo(ann, QPoint(0, 0)), part->size());
        for (const QPoint &pixel : captions)
            QVERIFY2(!area.contains(pixel), qPrintable(QStringLiteral("%1 covers (%2, %3)").arg(QLatin1String(name)).arg(pixel.x()).arg(pixel.y())));
        if (qstrcmp(name, "nickName") != 0)
            continue;
        int band = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                band += isBand(picture.pixel(x, y)) ? 1 : 0;
        }
        QVERIFY2(band == 0, qPrintable(QStringLiteral("the name lies on %1 pixels of the dark band").arg(band)));
    }
    QCOMPARE(engine->stopPreview(), 0);
    Singleton<TeacherCurrentUser>::instance()->setUserInfo(TeacherLoginDataEntity());
}

LESSONRY_TEST_MAIN(TestClassWidgetTilesTeacher)
#include "tst_classwidgettiles_teacher.moc"
