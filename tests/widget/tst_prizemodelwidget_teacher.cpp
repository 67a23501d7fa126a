// The teacher's award page: every student selected at the start, a prize
// recorded on the service with "sid" as uids each followed by "|" and sent
// to the class at once, a second prize refused for students whose flight
// still runs, nothing sent with nobody selected, and the selection kept
// the same on the tiles and in the rank list; the crown rests clear of the
// tiles' captions.
#include "actionlogreader.h"
#include "awardtilelayout.h"
#include "lessonservice.h"
#include "testmain.h"
#include "testutil.h"
#include "videotilestestsupport.h"

#include "mgr/http/httpmgr.h"
#include "mgr/singleton.h"
#include "utility/actionlog.h"
#include "utility/appdirs.h"
#include "utility/backgroundqueue.h"
#include "utility/downloadutil.h"
#include "utility/userinfo.h"
#include "widget/modelwidgetvideo.h"
#include "widget/prizemodelanimation.h"
#include "widget/teacher/prizemodelwidget.h"
#include "widget/teacher/studentinfowidget.h"
#include "widget/widgetvideoitem.h"

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QJsonObject>
#include <QListWidget>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Requests recorded on this path are the only ones `recordCount` and `recordForm` look at, and
// `failedRecordKeepsTheAward` puts its fault on it.
const QString kRecordPath = QStringLiteral("/QXV1/Awards/saveAwardRecord");
// The uids come from the service's own constants, so the ids the page posts are the ones the
// service expects.
const QString kTeacher = QString::fromLatin1(LessonService::kTeacherId);
const QString kLily = QString::fromLatin1(LessonService::kStudentId);
const QString kTom = QString::fromLatin1(LessonService::kClassmateId);
// `rankItem(uid)->background()` is compared against these two colours to tell a selected row
// (grey) from an unselected one (white).
const QColor kSelectedRow(229, 233, 232);
const QColor kUnselectedRow(255, 255, 255);

// Builds a fresh roster and award page for each test, so no selection or running animation carries
// from one test into the next.
struct TeacherPage
{
    // lilyPicture: the picture the roster names for Lily.
    explicit TeacherPage(const QString &lilyPicture = QString())
    {
        // Each pair holds a uid and a `userType`: 2 for the teacher, 1 for the students. `likeNum`
        // is 1 for everyone, which is why a rank row's praise reads "1" at the start.
        for (const auto &entry : { std::make_pair(kTeacher, 2), std::make_pair(kLily, 1), std::make_pair(kTom, 1) }) {
            UserInfo info;
            info.uid = entry.first;
            // Only Lily's entry is named "Lily"; every other entry, the teacher's included, is
            // named "Tom".
            info.userName = entry.first == kLily ? QStringLiteral("Lily") : QStringLiteral("Tom");
            info.userType = entry.second;
            info.likeNum = 1;
            // Only Lily gets the picture, so `rankPicturesAreBounded` can read it from her rank
            // row alone.
            if (entry.first == kLily)
                info.pic = lilyPicture;
            roster.addUser(info);
        }
        // The teacher was added first, so index 0 marks the teacher.
        roster.setTeacherIdx(0);
        page.setClassInfo(&roster, QString::fromLatin1(LessonService::kClassId));
        // Each student gets one tile and one rank row built from that same tile. The loop order,
        // Lily then Tom, is the order expected in "sids" and in the "sid" form field.
        for (const QString &uid : { kLily, kTom }) {
            WidgetVideoItem *tile = VideoTilesTestSupport::rosterTile(roster, uid);
            page.addStudentTile(tile);
            page.addRankRow(tile);
        }
        // The page is shown so that its layout has real geometry. `failedRecordKeepsTheAward` also
        // checks that it is still visible after a failed record.
        page.resize(1026, 695);
        page.show();
    }

    // Reads the award back from the roster rather than from the page, so it shows what the page
    // wrote into `UserList`. It is empty for a student who never got a prize.
    QString lastAward(const QString &uid) const
    {
        UserInfo info;
        roster.getUserInfoByUid(uid, info);
        return info.lastAwardInfo.award_id;
    }

    // Jumps the flight to its last millisecond so the layer goes idle and can take a new prize.
    // `prizeAnimation(uid)` and its `flight()` must already exist, so call this only after a prize
    // has started for `uid`.
    void land(const QString &uid)
    {
        page.prizeAnimation(uid)->flight()->setCurrentTime(PrizeModelAnimation::kFlightMs);
    }

    // `roster` is declared before `page`, so it is built first and destroyed after `page`, which
    // keeps `&roster` from `setClassInfo`.
    UserList roster;
    PrizeModelWidget page;
};

} // namespace

class TestPrizeModelWidgetTeacher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void everyStudentStartsSelected();
    void prizeIsRecordedAndSentAtOnce_data();
    void prizeIsRecordedAndSentAtOnce();
    void oneStudentStillEndsTheSidWithABar();
    void nobodySelectedSendsNothing();
    void secondPressSkipsTheStudentsStillFlying();
    void failedRecordKeepsTheAward_data();
    void failedRecordKeepsTheAward();
    void rankPicturesAreBounded_data();
    void rankPicturesAreBounded();
    void tileAndRankRowShareTheSelection();
    void awardComesBackAfterAResize();
    void crownRestsClearOfTheCaptions();

private:
    QJsonObject recordForm();
    int recordCount();
    QVector<QJsonObject> sentAwards();

    // Started once in `initTestCase` and reset before every test, so the request counts belong to
    // the current test.
    LessonService m_service;
    QTemporaryDir m_dir;
    ActionLogReader m_log;
};

void TestPrizeModelWidgetTeacher::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_service.start());
    // `HttpMgr` is set up once, after the service has started, for the whole test case.
    Singleton<HttpMgr>::instance()->init();
}

void TestPrizeModelWidgetTeacher::init()
{
    // The static counter names a new log file for each test (action1.log, action2.log, …). The
    // reader follows that file, so `sentAwards` sees only the messages of the current test.
    static int run = 0;
    QVERIFY(m_service.reset());
    QVERIFY(ActionLog::instance()->init(m_log.use(m_dir.filePath(QStringLiteral("action%1.log").arg(++run)))));
}

QJsonObject TestPrizeModelWidgetTeacher::recordForm()
{
    // Takes the "form" object from the latest request on `kRecordPath`. With no such request, the
    // lookup yields an empty object.
    return m_service.lastRequest(kRecordPath).value(QStringLiteral("form")).toObject();
}

int TestPrizeModelWidgetTeacher::recordCount()
{
    int count = 0;
    // The comparison is a bool, so each matching request adds 1 to the count.
    for (const QJsonValue &request : m_service.requests())
        count += request.toObject().value(QStringLiteral("path")).toString() == kRecordPath;
    return count;
}

// The award messages sent, as the action log holds their envelopes.
QVector<QJsonObject> TestPrizeModelWidgetTeacher::sentAwards()
{
    QVector<QJsonObject> awards;
    for (const ActionLogReader::Record &record : m_log.named(QStringLiteral("im_send_Prize"))) {
        const QString info = record.info;
        // The record's info text carries some text before a JSON envelope, so parsing starts at
        // the first '{'. Each "im_send_Prize" record gives one envelope.
        const QJsonObject envelope = QJsonDocument::fromJson(info.mid(info.indexOf(QLatin1Char('{'))).toUtf8()).object();
        awards << envelope;
    }
    return awards;
}

void TestPrizeModelWidgetTeacher::everyStudentStartsSelected()
{
    TeacherPage teacher;
    // Both students' tiles exist and start selected, without any click.
    QCOMPARE(teacher.page.awardTiles().size(), 2);
    for (ModelWidgetVideo *tile : teacher.page.awardTiles())
        QVERIFY(tile->isSelected());
    auto *list = teacher.page.findChild<QListWidget *>(QStringLiteral("listWidget"));
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->selectionMode(), QAbstractItemView::MultiSelection);
    for (const QString &uid : { kLily, kTom }) {
        QCOMPARE(teacher.page.rankItem(uid)->background().color(), kSelectedRow);
        // `Qt::NoItemFlags` keeps the list from selecting rows by itself; selection changes go
        // through `slot_itemClicked` instead.
        QCOMPARE(teacher.page.rankItem(uid)->flags(), Qt::NoItemFlags);
        QCOMPARE(teacher.page.rankItem(uid)->sizeHint(), QSize(270, 60));
        QVERIFY(teacher.page.rankRow(uid)->isMarked());
        // The rank row shows the bare count, while the tile shows it with an "x" in front (see
        // "x7" and "7" in `tileAndRankRowShareTheSelection`).
        QCOMPARE(teacher.page.rankRow(uid)->praiseText(), QStringLiteral("1"));
    }
}

void TestPrizeModelWidgetTeacher::prizeIsRecordedAndSentAtOnce_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("prize");
    // Buttons map to award ids 1 to 6 in the order crown, medal, flower, doll, car, ball. The
    // other tests rely on this mapping: flower 3, car 5, ball 6.
    QTest::newRow("crown") << "pushButton_crown" << 1;
    QTest::newRow("medal") << "pushButton_medal" << 2;
    QTest::newRow("flower") << "pushButton_flower" << 3;
    QTest::newRow("doll") << "pushButton_doll" << 4;
    QTest::newRow("car") << "pushButton_car" << 5;
    QTest::newRow("ball") << "pushButton_ball" << 6;
}

void TestPrizeModelWidgetTeacher::prizeIsRecordedAndSentAtOnce()
{
    QFETCH(QString, button);
    QFETCH(int, prize);
    TeacherPage teacher;
    QTest::mouseClick(teacher.page.findChild<QPushButton *>(button), Qt::LeftButton);
    // Sent at once, before the service answers.
    const QVector<QJsonObject> sent = sentAwards();
    QCOMPARE(sent.size(), 1);
    const QJsonObject data = sent.first().value(QStringLiteral("data")).toObject();
    // `QJsonObject::keys()` comes back sorted, so this pins the exact set of four keys.
    QCOMPARE(data.keys(), (QStringList { "awardid", "classid", "sids", "tid" }));
    QCOMPARE(data.value(QStringLiteral("classid")).toString(), QString::fromLatin1(LessonService::kClassId));
    QCOMPARE(data.value(QStringLiteral("tid")).toString(), kTeacher);
    QCOMPARE(data.value(QStringLiteral("sids")).toArray(), QJsonArray({ kLily, kTom }));
    // In the message, the award id is a JSON number. In the form below, it is a string.
    QVERIFY(data.value(QStringLiteral("awardid")).isDouble());
    QCOMPARE(data.value(QStringLiteral("awardid")).toInt(), prize);
    QCOMPARE(sent.first().value(QStringLiteral("sender")).toString(), kTeacher);
    // `QTRY_COMPARE` waits because the record request goes out asynchronously, after the message.
    QTRY_COMPARE(recordCount(), 1);
    const QJsonObject form = recordForm();
    // Every uid, the last one included, is followed by "|". For uids "a" and "b", the field reads
    // "a|b|".
    QCOMPARE(form.value(QStringLiteral("sid")).toString(), kLily + "|" + kTom + "|");
    QCOMPARE(form.value(QStringLiteral("tid")).toString(), kTeacher);
    QCOMPARE(form.value(QStringLiteral("award_id")).toString(), QString::number(prize));
    QCOMPARE(form.value(QStringLiteral("class_id")).toString(), QString::fromLatin1(LessonService::kClassId));
    for (const QString &uid : { kLily, kTom }) {
        QCOMPARE(teacher.lastAward(uid), QString::number(prize));
        // Each awarded student gets a layer whose flight is still running right after the press.
        QVERIFY(!teacher.page.prizeAnimation(uid)->isIdle());
    }
}

void TestPrizeModelWidgetTeacher::oneStudentStillEndsTheSidWithABar()
{
    TeacherPage teacher;
    // Tiles start selected, so this click deselects Tom.
    QTest::mouseClick(teacher.page.awardTile(kTom), Qt::LeftButton);
    // The slot is called directly, as the button's click would call it.
    teacher.page.on_pushButton_flower_clicked();
    QTRY_COMPARE(recordCount(), 1);
    QCOMPARE(recordForm().value(QStringLiteral("sid")).toString(), kLily + "|");
    QCOMPARE(teacher.lastAward(kLily), QStringLiteral("3"));
    QCOMPARE(teacher.lastAward(kTom), QString());
}

void TestPrizeModelWidgetTeacher::nobodySelectedSendsNothing()
{
    TeacherPage teacher;
    QTest::mouseClick(teacher.page.awardTile(kLily), Qt::LeftButton);
    QTest::mouseClick(teacher.page.awardTile(kTom), Qt::LeftButton);
    // Both tiles were clicked once and are now deselected, so nobody is selected when the crown is
    // pressed.
    teacher.page.on_pushButton_crown_clicked();
    QVERIFY(sentAwards().isEmpty());
    // No prize layer is even created for a student left out.
    QVERIFY(!teacher.page.prizeAnimation(kLily));
    // The answer to a request would come by now; none was made.
    QCOMPARE(recordCount(), 0);
}

void TestPrizeModelWidgetTeacher::secondPressSkipsTheStudentsStillFlying()
{
    TeacherPage teacher;
    // Tom is not selected for the first prize.
    QTest::mouseClick(teacher.page.awardTile(kTom), Qt::LeftButton);
    teacher.page.on_pushButton_crown_clicked();
    // A second click selects Tom again. Lily is still selected but her crown is in flight, so the
    // medal's "sids" holds Tom alone.
    QTest::mouseClick(teacher.page.awardTile(kTom), Qt::LeftButton);
    teacher.page.on_pushButton_medal_clicked();
    QVector<QJsonObject> sent = sentAwards();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(1).value(QStringLiteral("data")).toObject().value(QStringLiteral("sids")).toArray(), QJsonArray({ kTom }));
    QCOMPARE(teacher.lastAward(kLily), QStringLiteral("1"));
    QCOMPARE(teacher.lastAward(kTom), QStringLiteral("2"));
    // Once the crown has landed, Lily takes the next prize.
    teacher.land(kLily);
    // Tom's medal must land too, or he would be left out of the ball like Lily was of the medal.
    teacher.land(kTom);
    teacher.page.on_pushButton_ball_clicked();
    sent = sentAwards();
    QCOMPARE(sent.size(), 3);
    QCOMPARE(sent.at(2).value(QStringLiteral("data")).toObject().value(QStringLiteral("sids")).toArray(), QJsonArray({ kLily, kTom }));
    QCOMPARE(teacher.lastAward(kLily), QStringLiteral("6"));
    // Three presses make three record requests, each answered asynchronously.
    QTRY_COMPARE(recordCount(), 3);
}

void TestPrizeModelWidgetTeacher::failedRecordKeepsTheAward_data()
{
    QTest::addColumn<QString>("mode");
    // Each mode names a fault for `setFault`: a 403 error body, an HTTP error status, or a reply
    // that is not JSON.
    QTest::newRow("refused") << "body";
    QTest::newRow("HTTP error") << "status";
    QTest::newRow("not JSON") << "nonjson";
}

void TestPrizeModelWidgetTeacher::failedRecordKeepsTheAward()
{
    QFETCH(QString, mode);
    QJsonObject extra;
    if (mode == QLatin1String("body"))
        extra.insert(QStringLiteral("body"), QStringLiteral(R"({"errorCode":403,"errorMsg":"no","data":{}})"));
    // The fault is set before the page exists, so the very first record request fails.
    QVERIFY(m_service.setFault(kRecordPath, mode, extra));
    TeacherPage teacher;
    teacher.page.on_pushButton_car_clicked();
    QTRY_COMPARE(recordCount(), 1);
    // After the failure, the message stays sent once, the roster keeps award 5 and the page stays
    // open: a failed record undoes nothing.
    QCOMPARE(sentAwards().size(), 1);
    QCOMPARE(teacher.lastAward(kLily), QStringLiteral("5"));
    QVERIFY(teacher.page.isVisible());
}

void TestPrizeModelWidgetTeacher::tileAndRankRowShareTheSelection()
{
    TeacherPage teacher;
    // A click on the tile: the rank row follows.
    QTest::mouseClick(teacher.page.awardTile(kLily), Qt::LeftButton);
    QVERIFY(!teacher.page.awardTile(kLily)->isSelected());
    QVERIFY(!teacher.page.rankRow(kLily)->isMarked());
    QCOMPARE(teacher.page.rankItem(kLily)->background().color(), kUnselectedRow);
    // A click on the rank row: the tile follows, back and forth.
    teacher.page.slot_itemClicked(teacher.page.rankItem(kLily));
    QVERIFY(teacher.page.awardTile(kLily)->isSelected());
    QVERIFY(teacher.page.rankRow(kLily)->isMarked());
    QCOMPARE(teacher.page.rankItem(kLily)->background().color(), kSelectedRow);
    teacher.page.slot_itemClicked(teacher.page.rankItem(kTom));
    QVERIFY(!teacher.page.awardTile(kTom)->isSelected());
    QVERIFY(!teacher.page.rankRow(kTom)->isMarked());
    QCOMPARE(teacher.page.rankItem(kTom)->background().color(), kUnselectedRow);
    teacher.page.on_pushButton_doll_clicked();
    // Only Lily is selected, so the doll (4) goes to her alone.
    QCOMPARE(sentAwards().first().value(QStringLiteral("data")).toObject().value(QStringLiteral("sids")).toArray(), QJsonArray({ kLily }));
    // Entering the mode again selects everyone and refreshes the counts.
    UserInfo tom;
    teacher.roster.getUserInfoByUid(kTom, tom);
    tom.likeNum = 7;
    teacher.roster.setUserInfoByUid(tom);
    // Tom's `likeNum` is 7 in the roster, so his tile shows "x7" and his row shows "7".
    teacher.page.updateUserTile(kTom);
    QVERIFY(teacher.page.awardTile(kTom)->isSelected());
    QCOMPARE(teacher.page.awardTile(kTom)->praiseText(), QStringLiteral("x7"));
    QCOMPARE(teacher.page.rankRow(kTom)->praiseText(), QStringLiteral("7"));
    QVERIFY(teacher.page.rankRow(kTom)->isMarked());
}

void TestPrizeModelWidgetTeacher::awardComesBackAfterAResize()
{
    TeacherPage teacher;
    // Flower, then both flights landed, then a resize that moves the tiles.
    teacher.page.on_pushButton_flower_clicked();
    teacher.land(kLily);
    teacher.land(kTom);
    teacher.page.resize(1200, 760);
    for (const QString &uid : { kLily, kTom }) {
        PrizeModelAnimation *layer = teacher.page.prizeAnimation(uid);
        // After the resize, each layer is idle with no flight but still holds its prize picture:
        // the award is put back in place, not flown again.
        QVERIFY(layer->isIdle());
        QVERIFY(!layer->flight());
        QVERIFY(layer->prizeLabel());
    }
    // Putting the award back sends no new message.
    QCOMPARE(sentAwards().size(), 1);
}

void TestPrizeModelWidgetTeacher::rankPicturesAreBounded_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("shown");
    // Columns: the folder the picture is written to, the picture's pixel size, and whether the
    // rank row should show it.
    QTest::newRow("downloaded picture") << "download" << QSize(60, 40) << true;
    QTest::newRow("downloaded, beyond the pixel bound") << "download" << QSize(6000, 5000) << false;
    QTest::newRow("a path outside the download folder") << "elsewhere" << QSize(60, 40) << false;
}

// The roster's local picture path is shown only when it is one of our own
// downloads and its header announces no more pixels than the bound, like
// every picture from elsewhere; it is decoded at the size of the row.
void TestPrizeModelWidgetTeacher::rankPicturesAreBounded()
{
    QFETCH(QString, where);
    QFETCH(QSize, size);
    QFETCH(bool, shown);
    QTemporaryDir elsewhere;
    const QString folder = where == QLatin1String("download") ? getDownloadImageDir() : elsewhere.path();
    const QString path = QDir(folder).filePath(QStringLiteral("rank-%1x%2.png").arg(size.width()).arg(size.height()));
    // A 1-bit image filled with one colour. The PNG header still states the full size, which is
    // what the pixel bound is checked against.
    QImage image(size, QImage::Format_Mono);
    image.fill(0);
    QVERIFY(image.save(path, "PNG"));

    // Lily's roster entry points at the file just written.
    TeacherPage teacher(path);
    auto *label = teacher.page.rankRow(kLily)->findChild<QLabel *>(QStringLiteral("label_picture"));
    QVERIFY(label);
    // The row's default picture is larger than the label; the roster's is
    // cut to the label.
    if (shown) {
        // Decoded on the picture worker, which yields to busier threads.
        QTRY_COMPARE_WITH_TIMEOUT(label->pixmap(Qt::ReturnByValue).size(), label->size(), 60000);
    } else {
        // Let the picture worker finish and deliver its results, so a late decode would have
        // landed before the pixmap is compared.
        BackgroundQueue::pictures()->waitForDone();
        TestUtil::drainEvents();
        // The row's own default picture, untouched.
        StudentInfoWidget fresh;
        const QImage byDefault = fresh.findChild<QLabel *>(QStringLiteral("label_picture"))->pixmap(Qt::ReturnByValue).toImage();
        QCOMPARE(label->pixmap(Qt::ReturnByValue).toImage(), byDefault);
    }
}

void TestPrizeModelWidgetTeacher::crownRestsClearOfTheCaptions()
{
    TeacherPage teacher;
    for (ModelWidgetVideo *tile : teacher.page.awardTiles()) {
        // As the page lays its tiles out: no top bar, the caption on top.
        auto *video = tile->findChild<WidgetVideoItem *>();
        video->hideTopBar();
        video->setAlertText(QStringLiteral("not here yet..."));
    }
    // Waiting for the window to be exposed gives the tiles and captions their real geometry before
    // anything is measured.
    QVERIFY(QTest::qWaitForWindowExposed(&teacher.page));
    teacher.page.on_pushButton_crown_clicked();
    // All rectangles are mapped into `widget_4` so they can be compared with one another.
    QWidget *area = teacher.page.findChild<QWidget *>(QStringLiteral("widget_4"));
    for (const QString &uid : { kLily, kTom }) {
        teacher.land(uid);
        PrizeModelAnimation *layer = teacher.page.prizeAnimation(uid);
        // Shows the decorations now instead of waiting for them after the landing.
        layer->slot_showSpecialEffects();
        ModelWidgetVideo *tile = teacher.page.awardTile(uid);
        const QRect text = AwardTileLayout::captionRect(tile, area);
        QVERIFY(!text.isEmpty());
        const QList<QRect> drawn = AwardTileLayout::prizeRects(layer, area);
        // Four drawn rectangles per crown. None may cross the caption, all must lie inside the
        // area, and the first must lie wholly above the tile's top edge.
        QCOMPARE(drawn.size(), 4);
        for (const QRect &rect : drawn) {
            QVERIFY2(!rect.intersects(text), qPrintable(QStringLiteral("%1: the crown covers its caption").arg(uid)));
            QVERIFY(area->rect().contains(rect));
        }
        const QRect tileRect(tile->mapTo(area, QPoint(0, 0)), tile->size());
        QVERIFY(drawn.first().bottom() < tileRect.top());
    }
}

LESSONRY_TEST_MAIN(TestPrizeModelWidgetTeacher)
#include "tst_prizemodelwidget_teacher.moc"
