// The student's award page and the prize layer: the flight's path and
// timing driven through the animation's own clock, stars and ribbon, a
// layer whose picture does not load, the teacher's award message on the
// page (with its bounds), last awards put back without flight, and the
// award tile that a student cannot select; the crown resting clear of the
// tiles' captions, a name longer than its bar cut with an ellipsis, and
// the synthetic camera's captions whole in an award tile's crop.
#include "awardtilelayout.h"
#include "scopedtimescale.h"
#include "testmain.h"
#include "videotilestestsupport.h"

#include "mgr/message/classordergate.h"
#include "mgr/message/classroompayloads.h"
#include "mgr/message/immsgtype.h"
#include "mgr/message/sendandreceivemsg.h"
#include "platform/rtc/rtcvideosource.h"
#include "utility/appdirs.h"
#include "utility/userinfo.h"
#include "widget/modelwidgetvideo.h"
#include "widget/prizemodelanimation.h"
#include "widget/student/prizemodelwidgetstu.h"
#include "widget/widgetvideo.h"
#include "widget/widgetvideoitem.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Fixed ids: the page's class is "10001", and `ClassOrderGate` is given the same teacher and
// class.
const QString kTeacher = QStringLiteral("30001");
const QString kLily = QStringLiteral("20001");
const QString kTom = QStringLiteral("20002");

// `likeNum` 2 is the source of the "x2" praise text in `studentCannotSelectATile`.
UserInfo user(const QString &uid, const QString &name, int type, const QString &lastAward = QString())
{
    UserInfo info;
    info.uid = uid;
    info.userName = name;
    info.userType = type;
    info.likeNum = 2;
    // A stored last award, which the page may put back without a flight.
    info.lastAwardInfo.award_id = lastAward;
    return info;
}

// A roster of teacher, Lily and Tom, viewed as Lily. The page is resized but not shown; each test
// shows it when it needs to, and `lightTurnsOnlyWhileShown` relies on it starting hidden.
struct StudentPage
{
    explicit StudentPage(const QString &lilyAward = QString(), const QString &tomAward = QString())
    {
        roster.addUser(user(kTeacher, QStringLiteral("Ms. Green"), 2));
        roster.addUser(user(kLily, QStringLiteral("Lily"), 1, lilyAward));
        roster.addUser(user(kTom, QStringLiteral("Tom"), 1, tomAward));
        roster.setTeacherIdx(0);
        // Index 1 is Lily, because the teacher was added first.
        roster.setCurUserIdx(1);
        page.setClassInfo(&roster, QStringLiteral("10001"));
        for (const QString &uid : { kLily, kTom })
            page.addStudentTile(VideoTilesTestSupport::rosterTile(roster, uid));
        page.resize(1024, 694);
    }

    // An award from the teacher for class "10001". Tests change `classid` or `sids` on the result
    // to probe what the page drops.
    PrizeModelAwardControl award(const QVector<QString> &sids, int prize) const
    {
        PrizeModelAwardControl control;
        control.classid = QStringLiteral("10001");
        control.tid = kTeacher;
        control.sids = sids;
        control.awardid = prize;
        return control;
    }

    QString lastAward(const QString &uid) const
    {
        UserInfo info;
        roster.getUserInfoByUid(uid, info);
        return info.lastAwardInfo.award_id;
    }

    UserList roster;
    PrizemodelwidgetStu page;
};

QString resource(const char *name)
{
    // Absolute path of a file in the resources folder.
    return getAbsoluteFilePath(getResourcesDir(), QString::fromLatin1(name));
}

} // namespace

class TestPrizeModelWidgetStu : public QObject
{
    Q_OBJECT

private slots:
    void crownFlightEndsOnTheTileThenStars();
    void medalHasItsRibbonBeneath();
    void placedAtOnceWithoutFlight();
    void secondAnimationWhileFlyingOnlyLogs();
    void missingPictureLeavesTheLayerIdle();
    void prizePicturesShipBesideTheProgram();
    void messageFliesOntoTheAwardedTiles();
    void awardMessagesOutsideTheBoundsAreDropped_data();
    void awardMessagesOutsideTheBoundsAreDropped();
    void onlyTheTeachersAwardsOfThisClassCount_data();
    void onlyTheTeachersAwardsOfThisClassCount();
    void stillFlyingStudentKeepsTheOldRecord();
    void lastAwardsComeBackWithoutFlight_data();
    void lastAwardsComeBackWithoutFlight();
    void studentCannotSelectATile();
    void lightTurnsOnlyWhileShown();
    void lightStaysInTheSquareItRepaints();
    void crownRestsClearOfTheCaptions_data();
    void crownRestsClearOfTheCaptions();
    void longNameEndsInAnEllipsis();
    void cameraCaptionsSurviveTheAwardTilesCrop();
};

void TestPrizeModelWidgetStu::crownRestsClearOfTheCaptions_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("pageSize");
    // Captions of different lengths, one long enough to wrap to two lines, and a second, larger
    // page size.
    QTest::newRow("classmate on the way") << QStringLiteral("小伙伴正在赶来...") << QSize(1024, 694);
    QTest::newRow("not coming yet") << QStringLiteral("not coming yet...") << QSize(1024, 694);
    QTest::newRow("left, two lines") << QStringLiteral("Christopher Alexander Long已离开教室") << QSize(1024, 694);
    QTest::newRow("larger page") << QStringLiteral("还没来...") << QSize(1280, 800);
}

void TestPrizeModelWidgetStu::crownRestsClearOfTheCaptions()
{
    // The crown used to rest over the top of the tile, on the caption of a
    // classmate who is not there yet.
    QFETCH(QString, caption);
    QFETCH(QSize, pageSize);
    // Lily's stored crown ("1") is put back without a flight; Tom's crown comes by a message
    // below.
    StudentPage student(QStringLiteral("1"));
    for (ModelWidgetVideo *tile : student.page.awardTiles()) {
        // As the page lays its tiles out: no top bar, the caption on top.
        auto *video = tile->findChild<WidgetVideoItem *>();
        video->hideTopBar();
        video->setAlertText(caption);
    }
    student.page.show();
    // The resize happens while the page is shown, so Lily's crown is placed by the resize path.
    student.page.resize(pageSize);
    QVERIFY(QTest::qWaitForWindowExposed(&student.page));
    // The crown flown by a message and the one put back after a resize.
    student.page.slot_PrizePresentation({}, student.award({ kTom }, 1));
    // Tom's flight is ended at once, and his three decorations are added directly.
    student.page.prizeAnimation(kTom)->flight()->setCurrentTime(PrizeModelAnimation::kFlightMs);
    student.page.prizeAnimation(kTom)->slot_showSpecialEffects();

    QWidget *area = student.page.findChild<QWidget *>(QStringLiteral("widget_main"));
    for (const QString &uid : { kLily, kTom }) {
        ModelWidgetVideo *tile = student.page.awardTile(uid);
        PrizeModelAnimation *layer = student.page.prizeAnimation(uid);
        QVERIFY(layer);
        // Waits because the decorations of a crown placed without flight appear later (see
        // `placedAtOnceWithoutFlight`).
        QTRY_COMPARE(layer->decorations().size(), 3);
        const QRect text = AwardTileLayout::captionRect(tile, area);
        QVERIFY(!text.isEmpty());
        // The crown must also keep clear of the name bar, not only the caption.
        const QRect bar = AwardTileLayout::nameBarRect(tile, area);
        const QList<QRect> drawn = AwardTileLayout::prizeRects(layer, area);
        QCOMPARE(drawn.size(), 4);
        for (const QRect &rect : drawn) {
            QVERIFY2(!rect.intersects(text), qPrintable(QStringLiteral("%1: the crown covers its caption").arg(uid)));
            QVERIFY(!rect.intersects(bar));
            // Over the page, not cut off at its top.
            QVERIFY(area->rect().contains(rect));
        }
        // Still the tile's crown: right above it.
        const QRect tileRect(tile->mapTo(area, QPoint(0, 0)), tile->size());
        QVERIFY(drawn.first().bottom() < tileRect.top());
        // Less than 20 pixels above the tile's top, so the crown still reads as this tile's.
        QVERIFY(drawn.first().bottom() > tileRect.top() - 20);
        // The first rectangle stays within the tile's left and right edges.
        QVERIFY(drawn.first().left() >= tileRect.left() && drawn.first().right() <= tileRect.right());
    }
}

void TestPrizeModelWidgetStu::longNameEndsInAnEllipsis()
{
    StudentPage student;
    student.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&student.page));
    // Lily's tile is first. Her short name is shown whole, and the tooltip matches it.
    ModelWidgetVideo *tile = student.page.awardTiles().first();
    QCOMPARE(tile->shownName(), QStringLiteral("Lily"));
    QCOMPARE(tile->nameToolTip(), QStringLiteral("Lily"));

    const QString longName = QStringLiteral("Christopher Alexander Long");
    tile->setName(longName);
    auto *name = tile->findChild<QLabel *>(QStringLiteral("label_nickname"));
    // Waits because the shortened text is set after the label has its width.
    QTRY_VERIFY(tile->shownName() != longName);
    // U+2026 is the single-character ellipsis; the shortened name must end with it and still fit
    // the label.
    QVERIFY2(tile->shownName().endsWith(QChar(0x2026)), qPrintable(tile->shownName()));
    QVERIFY(name->fontMetrics().horizontalAdvance(tile->shownName()) <= name->width());
    // Only the shown text is cut; `nameText` and the tooltip keep the full name.
    QCOMPARE(tile->nameText(), longName);
    QCOMPARE(tile->nameToolTip(), longName);
    // The praise count beside it stays whole.
    auto *count = tile->findChild<QLabel *>(QStringLiteral("label_likenum"));
    // The praise label gets at least its preferred width, and the name ends left of it.
    QVERIFY(count->width() >= count->sizeHint().width());
    QVERIFY(name->geometry().right() < count->geometry().left());
}

namespace {

// White caption pixels in the rows of the synthetic camera's dark band.
int captionPixels(const QImage &image)
{
    // A pixel belongs to the band when each channel lies within 11 of (32, 34, 48). It counts as
    // white when every channel is above 190.
    const auto isBand = [](QRgb c) { return qAbs(qRed(c) - 32) < 12 && qAbs(qGreen(c) - 34) < 12 && qAbs(qBlue(c) - 48) < 12; };
    const auto isWhite = [](QRgb c) { return qRed(c) > 190 && qGreen(c) > 190 && qBlue(c) > 190; };
    int text = 0;
    for (int y = 0; y < image.height(); ++y) {
        int band = 0;
        int white = 0;
        for (int x = 0; x < image.width(); ++x) {
            band += isBand(image.pixel(x, y));
            white += isWhite(image.pixel(x, y));
        }
        // Only rows where at least a third of the pixels are band-coloured count. For a 640-wide
        // frame that is 213 pixels, so white pixels outside the band are ignored.
        if (band >= image.width() / 3)
            text += white;
    }
    return text;
}

} // namespace

void TestPrizeModelWidgetStu::cameraCaptionsSurviveTheAwardTilesCrop()
{
    // An award tile is narrower than the camera's picture is high: its
    // centre crop used to cut the user id, the time and the camera's name
    // in half.
    StudentPage student;
    student.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&student.page));
    auto *view = student.page.awardTiles().first()->findChild<WidgetVideo *>();
    // A crop-to-fit view that is taller than it is wide, which forces a crop from the sides of a
    // wider frame.
    QVERIFY(view && view->isCropToFit());
    QVERIFY(view->width() < view->height());

    // The frame is converted to ARGB32 so that `constBits` holds 4 bytes per pixel, the same
    // layout used below to wrap the cropped result.
    const QImage frame = RtcVideoSource::syntheticFrame(1, QStringLiteral("20001"), QStringLiteral("Lessonry Test Camera"))
                             .convertToFormat(QImage::Format_ARGB32);
    const int whole = captionPixels(frame);
    // Over 500 white pixels in the band makes sure the captions are really there before the crop
    // is judged.
    QVERIFY(whole > 500);
    int width = 0;
    int height = 0;
    // `cropToFit` writes the cropped size to `width` and `height`.
    std::unique_ptr<unsigned char[]> cropped(
        WidgetVideo::cropToFit(frame.constBits(), frame.width(), frame.height(), view->width(), view->height(), &width, &height));
    QVERIFY(cropped);
    QVERIFY(width < frame.width());
    // A stride of `width * 4` treats the cropped buffer as tightly packed ARGB32 rows.
    const QImage shown(cropped.get(), width, height, width * 4, QImage::Format_ARGB32);
    // Equal counts mean no caption pixel was lost to the crop.
    QCOMPARE(captionPixels(shown), whole);
}

void TestPrizeModelWidgetStu::crownFlightEndsOnTheTileThenStars()
{
    QWidget area;
    area.resize(740, 604);
    auto *layer = new PrizeModelAnimation(&area);
    // The layer takes its parent's full size and lets mouse clicks pass through it.
    QCOMPARE(layer->size(), QSize(740, 604));
    QVERIFY(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QPoint from(290, 200);
    const QPoint to(40, 120);
    layer->showAnimation(resource("crown_big.png"), from, to, 1, true);
    QVERIFY(!layer->isIdle());
    QPropertyAnimation *flight = layer->flight();
    QVERIFY(flight);
    QCOMPARE(flight->duration(), PrizeModelAnimation::kFlightMs);
    flight->setCurrentTime(0);
    // At time 0 the picture sits at `from` in a 160×160 box.
    QCOMPARE(layer->prizeLabel()->geometry(), QRect(from, QSize(160, 160)));
    // The student's program rises to 150 above the start.
    flight->setCurrentTime(750);
    // At 750 ms it stands 150 higher, at (290, 50).
    QCOMPARE(layer->prizeLabel()->geometry(), QRect(from.x(), from.y() - 150, 160, 160));
    // Half way the crown is on the tile and rests there.
    flight->setCurrentTime(1250);
    // From 1250 ms to the end it rests at (57, 120): 17 right of the target's x, at the target's
    // y.
    QCOMPARE(layer->prizeLabel()->pos(), QPoint(to.x() + 17, to.y()));
    flight->setCurrentTime(2000);
    QCOMPARE(layer->prizeLabel()->pos(), QPoint(to.x() + 17, to.y()));
    QVERIFY(!layer->isIdle());
    // Even at 2000 ms there are no decorations yet; they come only from `slot_showSpecialEffects`.
    QVERIFY(layer->decorations().isEmpty());
    flight->setCurrentTime(PrizeModelAnimation::kFlightMs);
    QVERIFY(layer->isIdle());
    layer->slot_showSpecialEffects();
    const QList<QLabel *> stars = layer->decorations();
    QCOMPARE(stars.size(), 3);
    // The stars sit at fixed offsets from the target: (95, 75), (50, 105), (115, 100). The first
    // is at (135, 195).
    QCOMPARE(stars.at(0)->pos(), QPoint(to.x() + 95, to.y() + 75));
    QCOMPARE(stars.at(1)->pos(), QPoint(to.x() + 50, to.y() + 105));
    QCOMPARE(stars.at(2)->pos(), QPoint(to.x() + 115, to.y() + 100));
    // The page's resize puts the crown and its stars at the tile's new place.
    layer->relayout(800, 620, QPoint(60, 150));
    QCOMPARE(layer->size(), QSize(800, 620));
    // After `relayout(800, 620, (60, 150))`, the same offsets apply from (60, 150): the crown
    // moves to (77, 150) and the first star to (155, 225).
    QCOMPARE(layer->prizeLabel()->pos(), QPoint(60 + 17, 300 - 150));
    QCOMPARE(stars.at(0)->pos(), QPoint(60 + 95, 300 - 75));
}

void TestPrizeModelWidgetStu::medalHasItsRibbonBeneath()
{
    QWidget area;
    area.resize(740, 604);
    auto *layer = new PrizeModelAnimation(&area);
    const QPoint to(40, 120);
    layer->showAnimation(resource("medal_big.png"), QPoint(290, 200), to, 2, true);
    // A medal comes down onto the tile from 80 above it.
    layer->flight()->setCurrentTime(1000);
    // At 1000 ms the medal is 80 above its rest point, at (57, 40). It reaches (57, 120) at 1250
    // ms and stays there.
    QCOMPARE(layer->prizeLabel()->pos(), QPoint(to.x() + 17, to.y() - 80));
    layer->flight()->setCurrentTime(1250);
    QCOMPARE(layer->prizeLabel()->pos(), QPoint(to.x() + 17, to.y()));
    layer->flight()->setCurrentTime(PrizeModelAnimation::kFlightMs);
    QCOMPARE(layer->prizeLabel()->pos(), QPoint(to.x() + 17, to.y()));
    layer->slot_showSpecialEffects();
    const QList<QLabel *> shown = layer->decorations();
    QCOMPARE(shown.size(), 3);
    QLabel *rope = shown.last();
    // The rope sits at (37, 60): 3 left of the target and 60 above it.
    QCOMPARE(rope->pos(), QPoint(to.x() - 3, to.y() - 60));
    // As the first child, the rope is painted below its later siblings.
    QCOMPARE(layer->children().indexOf(rope), 0); // beneath the other labels
}

void TestPrizeModelWidgetStu::placedAtOnceWithoutFlight()
{
    QWidget area;
    area.resize(740, 604);
    auto *layer = new PrizeModelAnimation(&area);
    layer->showAnimation(resource("crown_big.png"), QPoint(290, 200), QPoint(40, 120), 1, false);
    // Without a flight, the layer is idle at once and the prize is already in its rest place, (57,
    // 120).
    QVERIFY(layer->isIdle());
    QVERIFY(!layer->flight());
    QCOMPARE(layer->prizeLabel()->pos(), QPoint(57, 120));
    // Even without a flight, the crown's three decorations arrive after the call returns.
    QTRY_COMPARE(layer->decorations().size(), 3);
    // Other prizes have no decorations.
    auto *ball = new PrizeModelAnimation(&area);
    // The ball (6) gets no decorations, even when they are asked for directly.
    ball->showAnimation(resource("ball_big.png"), QPoint(290, 200), QPoint(40, 120), 6, false);
    ball->slot_showSpecialEffects();
    QVERIFY(ball->decorations().isEmpty());
}

void TestPrizeModelWidgetStu::secondAnimationWhileFlyingOnlyLogs()
{
    QWidget area;
    area.resize(740, 604);
    auto *layer = new PrizeModelAnimation(&area);
    layer->showAnimation(resource("crown_big.png"), QPoint(290, 200), QPoint(40, 120), 1, true);
    QPropertyAnimation *flight = layer->flight();
    flight->setCurrentTime(500);
    const QRect before = layer->prizeLabel()->geometry();
    // A second call during a flight leaves the same flight object, the same geometry and a busy
    // layer: the call changes nothing.
    layer->showAnimation(resource("car_big.png"), QPoint(0, 0), QPoint(300, 300), 5, false);
    QCOMPARE(layer->flight(), flight);
    QCOMPARE(layer->prizeLabel()->geometry(), before);
    QVERIFY(!layer->isIdle());
}

void TestPrizeModelWidgetStu::missingPictureLeavesTheLayerIdle()
{
    QWidget area;
    area.resize(740, 604);
    auto *layer = new PrizeModelAnimation(&area);
    layer->showAnimation(resource("no_such_prize.png"), QPoint(290, 200), QPoint(40, 120), 1, true);
    // An unreadable picture leaves no prize label and the layer idle.
    QVERIFY(layer->isIdle());
    QVERIFY(!layer->prizeLabel());
    // `relayout` still resizes an empty layer, and leaves it with at most one child.
    layer->relayout(700, 500, QPoint(10, 10));
    QCOMPARE(layer->size(), QSize(700, 500));
    QVERIFY(layer->children().size() <= 1); // nothing but the flower scatter

    // The next prize on the same layer is not refused.
    layer->showAnimation(resource("car_big.png"), QPoint(290, 200), QPoint(40, 120), 5, true);
    // A failed picture does not block the layer; a later prize with a valid picture starts
    // normally.
    QVERIFY(!layer->isIdle());
    QVERIFY(layer->prizeLabel());
}

void TestPrizeModelWidgetStu::prizePicturesShipBesideTheProgram()
{
    for (int prize = 1; prize <= 6; ++prize) {
        // Ids 1 to 6 each map to a loadable picture in the resources folder. Ids 0 and 7 map to an
        // empty path.
        QVERIFY(PrizeModel::prizePicture(prize).startsWith(getResourcesDir() + QLatin1Char('/')));
        QVERIFY2(!QPixmap(PrizeModel::prizePicture(prize)).isNull(), qPrintable(PrizeModel::prizePicture(prize)));
    }
    for (const char *name : { "star1.png", "star2.png", "rope.png" })
        QVERIFY2(!QPixmap(resource(name)).isNull(), name);
    QVERIFY(PrizeModel::prizePicture(0).isEmpty());
    QVERIFY(PrizeModel::prizePicture(7).isEmpty());
    // Pins the rest offsets for ids 2 to 6, so any change to them shows up here. Id 1 is not
    // checked.
    QCOMPARE(QVector<int>({ PrizeModel::prizeRestOffset(2), PrizeModel::prizeRestOffset(3), PrizeModel::prizeRestOffset(4),
                            PrizeModel::prizeRestOffset(5), PrizeModel::prizeRestOffset(6) }),
             QVector<int>({ 110, 100, 90, 100, 100 }));
}

void TestPrizeModelWidgetStu::messageFliesOntoTheAwardedTiles()
{
    StudentPage student;
    student.page.show();
    QCOMPARE(student.page.awardTiles().size(), 2);
    // One message with the car (5) for both students.
    student.page.slot_PrizePresentation({}, student.award({ kLily, kTom }, 5));
    for (const QString &uid : { kLily, kTom }) {
        PrizeModelAnimation *layer = student.page.prizeAnimation(uid);
        QVERIFY(layer);
        QVERIFY(!layer->isIdle());
        QCOMPARE(student.lastAward(uid), QStringLiteral("5"));
        // The flight starts 60 above the tile's mapped point and ends on it.
        layer->flight()->setCurrentTime(PrizeModelAnimation::kFlightMs);
        ModelWidgetVideo *tile = student.page.awardTile(uid);
        // `mapped` maps the tile's own `pos()` from the tile's coordinates, and the expected y is
        // 100 below it.
        const QPoint mapped = tile->mapTo(&student.page, tile->pos());
        QCOMPARE(layer->prizeLabel()->pos(), QPoint(tile->x() + 17, mapped.y() + 100));
        QVERIFY(layer->isIdle());
    }
    // After a resize both show the car at once, without flight.
    student.page.resize(1200, 760);
    for (const QString &uid : { kLily, kTom }) {
        PrizeModelAnimation *layer = student.page.prizeAnimation(uid);
        QVERIFY(layer->isIdle());
        QVERIFY(!layer->flight());
        QVERIFY(layer->prizeLabel()->isVisibleTo(&student.page));
    }
}

void TestPrizeModelWidgetStu::awardMessagesOutsideTheBoundsAreDropped_data()
{
    QTest::addColumn<int>("prize");
    QTest::addColumn<int>("extraUids");
    QTest::newRow("prize 0") << 0 << 0;
    // Ids 0, 7 and -1 fall outside 1 to 6. The last row has a valid id, but Lily plus
    // `kMaxAwardedStudents` extra uids is one more than the maximum.
    QTest::newRow("prize 7") << 7 << 0;
    QTest::newRow("negative prize") << -1 << 0;
    QTest::newRow("more students than a class has") << 3 << PrizeModel::kMaxAwardedStudents;
}

void TestPrizeModelWidgetStu::awardMessagesOutsideTheBoundsAreDropped()
{
    QFETCH(int, prize);
    QFETCH(int, extraUids);
    StudentPage student;
    QVector<QString> sids { kLily };
    for (int i = 0; i < extraUids; ++i)
        sids << QStringLiteral("9%1").arg(i);
    student.page.slot_PrizePresentation({}, student.award(sids, prize));
    // A dropped message creates no layer and leaves the roster untouched.
    QVERIFY(!student.page.prizeAnimation(kLily));
    QCOMPARE(student.lastAward(kLily), QString());
    // The largest class still gets its prize.
    sids.resize(PrizeModel::kMaxAwardedStudents);
    student.page.slot_PrizePresentation({}, student.award(sids, 3));
    QVERIFY(student.page.prizeAnimation(kLily));
    QCOMPARE(student.lastAward(kLily), QStringLiteral("3"));
}

void TestPrizeModelWidgetStu::onlyTheTeachersAwardsOfThisClassCount_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("classId");
    QTest::addColumn<bool>("kept");
    // Only the teacher's award for this class ("10001") changes Lily's record.
    QTest::newRow("teacher") << kTeacher << "10001" << true;
    QTest::newRow("teacher, another class") << kTeacher << "10002" << false;
    QTest::newRow("classmate") << kTom << "10001" << false;
    QTest::newRow("stranger") << "77777" << "10001" << false;
    QTest::newRow("no sender") << QString() << "10001" << false;
}

void TestPrizeModelWidgetStu::onlyTheTeachersAwardsOfThisClassCount()
{
    // Through the message layer and the gate, as an award arrives: anybody's
    // award used to replace a student's crown.
    QFETCH(QString, sender);
    QFETCH(QString, classId);
    QFETCH(bool, kept);
    StudentPage student;
    // The gate is given this class, its teacher and its members before the message arrives, and is
    // cleared at the end so later tests start without it.
    ClassOrderGate::instance()->setClass(QStringLiteral("10001"), kTeacher, { kTeacher, kLily, kTom });
    PrizeModelAwardControl control = student.award({ kLily }, 2);
    control.classid = classId;
    SendAndReceiveMsg *layer = SendAndReceiveMsg::instance();
    // Builds the message text as if `sender` had sent it, then feeds it in as a received message.
    layer->receiveMsg(layer->buildMsgText(control, IM_Prize, sender));
    QCOMPARE(student.lastAward(kLily), kept ? QStringLiteral("2") : QString());
    ClassOrderGate::instance()->clearClass();
}

void TestPrizeModelWidgetStu::stillFlyingStudentKeepsTheOldRecord()
{
    StudentPage student;
    student.page.slot_PrizePresentation({}, student.award({ kLily }, 1));
    // A second prize while the crown flies: Lily is left out, Tom gets it;
    // unknown uids and a repeated uid change nothing.
    student.page.slot_PrizePresentation({}, student.award({ kLily, QStringLiteral("77"), kTom, kTom }, 4));
    QCOMPARE(student.lastAward(kLily), QStringLiteral("1"));
    QCOMPARE(student.lastAward(kTom), QStringLiteral("4"));
}

void TestPrizeModelWidgetStu::lastAwardsComeBackWithoutFlight_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("shown");
    // "2" and "6" are valid stored ids. "0", the empty string and text are not, so no layer is
    // made.
    QTest::newRow("medal") << "2" << true;
    QTest::newRow("ball") << "6" << true;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("text") << "crown" << false;
}

void TestPrizeModelWidgetStu::lastAwardsComeBackWithoutFlight()
{
    QFETCH(QString, stored);
    QFETCH(bool, shown);
    // Only Lily has a stored award, so Tom never gets a layer.
    StudentPage student(stored);
    student.page.show();
    PrizeModelAnimation *layer = student.page.prizeAnimation(kLily);
    QCOMPARE(layer != nullptr, shown);
    QVERIFY(!student.page.prizeAnimation(kTom));
    if (!shown)
        return;
    QVERIFY(layer->isIdle());
    QVERIFY(!layer->flight());
    QVERIFY(layer->prizeLabel());
}

void TestPrizeModelWidgetStu::studentCannotSelectATile()
{
    StudentPage student;
    student.page.show();
    ModelWidgetVideo *tile = student.page.awardTiles().first();
    QCOMPARE(tile->nameText(), QStringLiteral("Lily"));
    QCOMPARE(tile->praiseText(), QStringLiteral("x2"));
    const QString styleBefore = tile->findChild<QWidget *>(QStringLiteral("widget_data"))->styleSheet();
    QTest::mouseClick(tile, Qt::LeftButton);
    // The click leaves the tile selected and its style unchanged: a student cannot toggle it.
    QVERIFY(tile->isSelected());
    QCOMPARE(tile->findChild<QWidget *>(QStringLiteral("widget_data"))->styleSheet(), styleBefore);
    // The page refreshes the praise count from the roster.
    UserInfo lily;
    student.roster.getUserInfoByUid(kLily, lily);
    lily.likeNum = 9;
    student.roster.setUserInfoByUid(lily);
    // `updateUserTile` reads `likeNum` from the roster again, so "x2" becomes "x9".
    student.page.updateUserTile(kLily);
    QCOMPARE(tile->praiseText(), QStringLiteral("x9"));
}

void TestPrizeModelWidgetStu::lightTurnsOnlyWhileShown()
{
    StudentPage student;
    QVERIFY(!student.page.isLightTurning());
    student.page.show();
    // Turning starts when the page is shown and stops when it is hidden.
    QVERIFY(student.page.isLightTurning());
    const int first = student.page.lightAngle();
    QTRY_VERIFY(student.page.lightAngle() != first);
    // The angle always stays in [0, 360).
    QVERIFY(student.page.lightAngle() >= 0 && student.page.lightAngle() < 360);
    student.page.hide();
    QVERIFY(!student.page.isLightTurning());
}

void TestPrizeModelWidgetStu::lightStaysInTheSquareItRepaints()
{
    // A turn repaints only the light's square: a light drawn past it would
    // leave its old rays behind on the screen.
    StudentPage student;
    // The pictures are read on a worker: the page is made without them.
    QVERIFY(!student.page.hasBackdrop());
    QVERIFY(student.page.lightBounds().isEmpty());
    student.page.show();
    // The worker yields to busier threads: slow on a loaded machine.
    QTRY_VERIFY_WITH_TIMEOUT(student.page.hasBackdrop(), 60000);
    const QRect bounds = student.page.lightBounds();
    QVERIFY(!bounds.isEmpty());
    const QRect area = student.page.findChild<QWidget *>(QStringLiteral("widget_main"))->geometry();
    // The light's square lies inside `widget_main` and is narrower than it.
    QVERIFY(area.contains(bounds));
    QVERIFY(bounds.width() < area.width());

    // What changes between frames at different angles lies in the square.
    QImage first = student.page.grab().toImage();
    // `changed` starts as a null rectangle, so the first union is just the first changed pixel.
    // Every frame is compared with the first grab, not with the frame before it.
    QRect changed;
    for (int frame = 0; frame < 4; ++frame) {
        const int angle = student.page.lightAngle();
        // Each pass waits for a new angle before grabbing, so the four grabs show the light at
        // different angles.
        QTRY_VERIFY(student.page.lightAngle() != angle);
        const QImage next = student.page.grab().toImage();
        QCOMPARE(next.size(), first.size());
        for (int y = 0; y < next.height(); ++y) {
            for (int x = 0; x < next.width(); ++x) {
                if (next.pixel(x, y) != first.pixel(x, y))
                    changed |= QRect(x, y, 1, 1);
            }
        }
    }
    QVERIFY(!changed.isEmpty());
    QVERIFY2(bounds.contains(changed), qPrintable(QStringLiteral("changed %1,%2 %3x%4 outside %5,%6 %7x%8")
                                                      .arg(changed.x()).arg(changed.y()).arg(changed.width())
                                                      .arg(changed.height()).arg(bounds.x()).arg(bounds.y())
                                                      .arg(bounds.width()).arg(bounds.height())));
}

LESSONRY_TEST_MAIN(TestPrizeModelWidgetStu)
#include "tst_prizemodelwidgetstu.moc"
