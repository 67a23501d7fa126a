// The teacher's video list and lesson-plan window against the stand-in
// lesson service: download tiles and play tiles, the sound and video files
// of a download, the warning before every play, playing again while the
// player is open, and the lesson plan's link.

#include "coursedialogsrecorder.h"
#include "fakeplayerbackend.h"
#include "lessonservice.h"
#include "messagecatcher.h"
#include "testmain.h"

#include "mgr/http/networkdownloadreplyholder.h"
#include "platform/player/avplayer.h"
#include "platform/player/videooutput.h"
#include "utility/appdirs.h"
#include "utility/webpage.h"
#include "utility/widget/loadingwidget.h"
#include "widget/listitemteachervideo.h"
#include "widget/listitemteachervideonotdownloaded.h"
#include "widget/teacherteachingplanwidget.h"
#include "widget/teachervideolistwidget.h"
#include "widget/teachervideoplayerwidget.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Class id behind classInfo and behind the download folder, so every test's files live under
// getDownloadResourceDir of this id.
const QString kClass = QStringLiteral("10001");

// Returns the tile widget of a list row cast to T, or null when the row holds the other tile type.
// Tests use it both to fetch a tile and to check which type a row shows.
template<typename T>
T *rowWidget(TeacherVideoListWidget &list, int row)
{
    return qobject_cast<T *>(list.listWidget()->itemWidget(list.listWidget()->item(row)));
}

} // namespace

class TestTeacherVideoListWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void noVideoSaysSo();
    void tilesFollowTheVideoFile();
    void downloadFetchesSoundThenVideo_data();
    void downloadFetchesSoundThenVideo();
    void failedDownloadOffersTheButtonAgain();
    void playWarnsAndOpensThePlayer();
    void planLinkOpensTheKeptAddress();
    void planAddressIsCheckedAndEscaped_data();
    void planAddressIsCheckedAndEscaped();

private:
    VideoMaterial video(const QString &id, const QString &file, const QString &sound) const;
    ClassInfoEntity classInfo() const;

    // One service for the whole class: started in initTestCase and reset before each test.
    LessonService m_service;
    // Download folder for kClass, emptied and made again by init.
    QString m_folder;
};

void TestTeacherVideoListWidget::initTestCase()
{
    QVERIFY(m_service.start());
    // The folder depends only on kClass, so it is worked out once.
    m_folder = getDownloadResourceDir(kClass);
}

void TestTeacherVideoListWidget::init()
{
    m_service.reset();
    // Removing and recreating the folder makes every test start with nothing downloaded. Tests
    // that need a ready video copy it in themselves.
    QDir(m_folder).removeRecursively();
    QDir().mkpath(m_folder);
}

// Builds a material whose files the service serves. An empty sound name leaves voice empty, which
// the download test below treats as a video with no separate sound.
VideoMaterial TestTeacherVideoListWidget::video(const QString &id, const QString &file, const QString &sound) const
{
    VideoMaterial material;
    material.id = id;
    material.video = m_service.fixtureUrl(file);
    material.voice = sound.isEmpty() ? QString() : m_service.fixtureUrl(sound);
    material.name = QStringLiteral("Video ") + id;
    return material;
}

ClassInfoEntity TestTeacherVideoListWidget::classInfo() const
{
    ClassInfoEntity info;
    // Only class_id and the material mid are set; class_id matches the folder the tests prepare.
    info.class_id = kClass;
    info.material.mid = QStringLiteral("m-7");
    return info;
}

void TestTeacherVideoListWidget::noVideoSaysSo()
{
    TeacherVideoListWidget list;
    // An empty list switches the loading widget to its no-data state.
    list.setVideoMaterials(classInfo(), {});
    QCOMPARE(list.loadingWidget()->getLoadingState(), int(LoadingWidget::StateNoData));
    // Every label of the loading widget is searched, since this test does not fix which one holds
    // the text.
    bool found = false;
    for (QLabel *label : list.loadingWidget()->findChildren<QLabel *>())
        found = found || label->text() == QLatin1String("no video");
    QVERIFY(found);
    // Videos given later are listed in its place.
    list.setVideoMaterials(classInfo(), { video(QStringLiteral("V-1"), QStringLiteral("clip.mp4"), QString()) });
    QCOMPARE(list.loadingWidget()->getLoadingState(), int(LoadingWidget::StateContent));
    QCOMPARE(list.listWidget()->count(), 1);
}

void TestTeacherVideoListWidget::tilesFollowTheVideoFile()
{
    const VideoMaterial present = video(QStringLiteral("V-1"), QStringLiteral("clip-silent.mp4"),
                                        QStringLiteral("clip-sound.mp3"));
    const VideoMaterial absent = video(QStringLiteral("V-2"), QStringLiteral("clip.mp4"), QString());
    // The video alone is there: enough for a play tile.
    QVERIFY(QFile::copy(QStringLiteral(LESSONRY_TEST_MEDIA_DIR "/clip-silent.mp4"),
                        NetWorkDownloadReplyHolder::getFilePath(present.video, m_folder)));
    TeacherVideoListWidget list;
    list.setVideoMaterials(classInfo(), { present, absent });
    // Row 0 gets a play tile because its video file exists. Row 1 has no file and gets a download
    // tile.
    auto *play = rowWidget<ListItemTeacherVideo>(list, 0);
    QVERIFY(play);
    QCOMPARE(play->videoFilePath(), NetWorkDownloadReplyHolder::getFilePath(present.video, m_folder));
    // The missing sound's path is passed on all the same.
    QCOMPARE(play->audioFilePath(), NetWorkDownloadReplyHolder::getFilePath(present.voice, m_folder));
    QVERIFY(!QFile::exists(play->audioFilePath()));
    QVERIFY(rowWidget<ListItemTeacherVideoNotDownloaded>(list, 1));
    // The name label is plain text, so a name containing markup shows as typed.
    QCOMPARE(play->findChild<QLabel *>(QStringLiteral("labelName"))->textFormat(), Qt::PlainText);
}

void TestTeacherVideoListWidget::downloadFetchesSoundThenVideo_data()
{
    QTest::addColumn<QString>("sound");
    QTest::addColumn<QStringList>("fetched");
    // Each row lists the media paths the service must see, in order: the sound first, then the
    // video, or only the video when there is no sound.
    QTest::newRow("with its sound") << "clip-sound.mp3"
                                    << QStringList{ "/files/clip-sound.mp3", "/files/clip-silent.mp4" };
    QTest::newRow("without sound") << "" << QStringList{ "/files/clip-silent.mp4" };
}

void TestTeacherVideoListWidget::downloadFetchesSoundThenVideo()
{
    QFETCH(QString, sound);
    QFETCH(QStringList, fetched);
    const VideoMaterial material = video(QStringLiteral("V-1"), QStringLiteral("clip-silent.mp4"), sound);
    TeacherVideoListWidget list;
    list.show();
    list.setVideoMaterials(classInfo(), { material });
    auto *row = rowWidget<ListItemTeacherVideoNotDownloaded>(list, 0);
    QTest::mouseClick(row->findChild<QPushButton *>(QStringLiteral("btnDownload")), Qt::LeftButton);
    // When the downloads finish, the row's download tile is replaced by a play tile. The long
    // timeout covers the real HTTP transfers.
    QTRY_VERIFY_WITH_TIMEOUT(rowWidget<ListItemTeacherVideo>(list, 0), 20000);
    QStringList paths;
    // Other requests the service saw are dropped by keeping only .mp4 and .mp3 paths.
    for (const QJsonValue &request : m_service.requests()) {
        const QString path = request.toObject().value(QStringLiteral("path")).toString();
        if (path.endsWith(QLatin1String(".mp4")) || path.endsWith(QLatin1String(".mp3")))
            paths << path;
    }
    QCOMPARE(paths, fetched);
}

void TestTeacherVideoListWidget::failedDownloadOffersTheButtonAgain()
{
    // Only the video fails, with status 404; the sound is still served.
    QVERIFY(m_service.setFault(QStringLiteral("/files/clip-silent.mp4"), QStringLiteral("status"),
                               { { QStringLiteral("status"), 404 } }));
    TeacherVideoListWidget list;
    list.show();
    list.setVideoMaterials(classInfo(), { video(QStringLiteral("V-1"), QStringLiteral("clip-silent.mp4"),
                                                QStringLiteral("clip-sound.mp3")) });
    auto *row = rowWidget<ListItemTeacherVideoNotDownloaded>(list, 0);
    auto *button = row->findChild<QPushButton *>(QStringLiteral("btnDownload"));
    QTest::mouseClick(button, Qt::LeftButton);
    // The button hides as soon as the download starts.
    QVERIFY(!button->isVisible());
    // It comes back after the failure on the same tile, and no play tile replaces the row.
    QTRY_VERIFY_WITH_TIMEOUT(button->isVisible(), 20000);
    QCOMPARE(rowWidget<ListItemTeacherVideoNotDownloaded>(list, 0), row);
}

void TestTeacherVideoListWidget::playWarnsAndOpensThePlayer()
{
    // Install keeps its player back end in place for this scope, and dialogs records the boxes
    // shown while it lives.
    FakePlayerBackend::Install install;
    CourseDialogsRecorder dialogs;
    const VideoMaterial material = video(QStringLiteral("V-1"), QStringLiteral("clip-silent.mp4"),
                                         QStringLiteral("clip-sound.mp3"));
    // Only the video is copied in, so the sound stays missing, as in tilesFollowTheVideoFile.
    QVERIFY(QFile::copy(QStringLiteral(LESSONRY_TEST_MEDIA_DIR "/clip-silent.mp4"),
                        NetWorkDownloadReplyHolder::getFilePath(material.video, m_folder)));
    TeacherVideoListWidget list;
    list.setVideoMaterials(classInfo(), { material });
    auto *row = rowWidget<ListItemTeacherVideo>(list, 0);
    auto *button = row->findChild<QPushButton *>(QStringLiteral("btnPlay"));
    QTest::mouseClick(button, Qt::LeftButton);
    // Each press shows the warning before playing, so the count rises by one per press.
    QCOMPARE(dialogs.boxes.size(), 1);
    QVERIFY(dialogs.boxes.first().contains(
        QLatin1String("students will be unable to hear your voice when playing the video, vice versa .\n"
                      "Pausing the video will make both sides be able to hear the other side again")));
    QPointer<TeacherVideoPlayerWidget> first = row->player();
    QVERIFY(first);
    QVERIFY(first->isMaximized());
    // Delete-on-close is why first and second are QPointers: they turn null once their window is
    // gone.
    QVERIFY(first->testAttribute(Qt::WA_DeleteOnClose));
    // The player draws into the video widget, first in the window.
    QVERIFY(first->videoWidget());
    QCOMPARE(first->player()->renderer()->widget(), first->videoWidget());
    QCOMPARE(first->findChild<QVBoxLayout *>(QStringLiteral("verticalLayout"))->indexOf(first->videoWidget()), 0);
    // FFmpeg is the only decoder in the priority list.
    QCOMPARE(first->player()->videoDecoderPriority(), QStringList{ QStringLiteral("FFmpeg") });

    // Again while it is open: the open one closes and the video plays anew.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(dialogs.boxes.size(), 2);
    // The row must hold a new player, and the old one must be deleted, not just hidden.
    QTRY_VERIFY(row->player() && row->player() != first);
    QTRY_VERIFY(!first);
    QPointer<TeacherVideoPlayerWidget> second = row->player();
    second->close();
    QTRY_VERIFY(!second);
    // Closing the player clears the row's reference too.
    QVERIFY(!row->player());
}

void TestTeacherVideoListWidget::planLinkOpensTheKeptAddress()
{
    QStringList opened;
    // The opener records each URL and returns true instead of opening it. It is cleared at the end
    // so later tests do not write into this local list.
    WebPage::setOpener([&opened](const QUrl &url) {
        opened << url.toString();
        return true;
    });
    TeacherTeachingPlanWidget plan;
    plan.show();
    const QString address = QStringLiteral("https://plans.example/lesson?id=7&view=1");
    plan.setTeachingPlanUrl(address);
    QSignalSpy closed(&plan, &BaseMainWidget::signal_close);
    // The address passed in is ignored: the one kept by setTeachingPlanUrl opens, and signal_close
    // fires once.
    plan.slot_linkActivated(QStringLiteral("https://elsewhere.example/"));
    QCOMPARE(opened, QStringList{ address });
    QCOMPARE(closed.size(), 1);
    WebPage::setOpener({});
}

void TestTeacherVideoListWidget::planAddressIsCheckedAndEscaped_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("shown");
    // Web addresses become a rich-text link, with &, quotes and angle brackets escaped so they
    // cannot end the href early. Other schemes and an empty address show "No lesson plan" as plain
    // text.
    QTest::newRow("web page") << "https://plans.example/a?b=1&c=2" << true
                              << "<a href=\"https://plans.example/a?b=1&amp;c=2\">Access Lesson Plan";
    QTest::newRow("quote in the address") << "http://plans.example/\"><b>x</b>" << true
                                          << "<a href=\"http://plans.example/&quot;&gt;&lt;b&gt;x&lt;/b&gt;\">"
                                             "Access Lesson Plan";
    QTest::newRow("local file") << "file:///etc/passwd" << false << "No lesson plan";
    QTest::newRow("script") << "javascript:alert(1)" << false << "No lesson plan";
    QTest::newRow("empty") << "" << false << "No lesson plan";
}

void TestTeacherVideoListWidget::planAddressIsCheckedAndEscaped()
{
    QFETCH(QString, address);
    QFETCH(bool, offered);
    QFETCH(QString, shown);
    QStringList opened;
    WebPage::setOpener([&opened](const QUrl &url) {
        opened << url.toString();
        return true;
    });
    TeacherTeachingPlanWidget plan;
    plan.setTeachingPlanUrl(address);
    auto *label = plan.findChild<QLabel *>(QStringLiteral("labelAccess"));
    QCOMPARE(label->text(), shown);
    QCOMPARE(label->textFormat(), offered ? Qt::RichText : Qt::PlainText);
    // Activating a rejected address must not open it either.
    plan.slot_linkActivated(address);
    QCOMPARE(opened.size(), offered ? 1 : 0);
    WebPage::setOpener({});
}

LESSONRY_TEST_MAIN(TestTeacherVideoListWidget)
#include "tst_teachervideolistwidget_teacher.moc"
