// The teacher's audio panel against the stand-in lesson service and the
// real (muted) player on generated sound files: download rows and player
// rows, play, pause, resume and the end of the file, one row at a time,
// closing the panel, and the engine's mixing calls in order. The files are
// mixed by the real RTC engine (outside a channel, on no speaker), so a
// file it cannot play fails as it would in a lesson.

#include "lessonservice.h"
#include "messagecatcher.h"
#include "mixingcalls.h"
#include "testmain.h"

#include "biz/im/agora/videosdk.h"
#include "mgr/http/networkdownloadreplyholder.h"
#include "platform/player/audiooutput.h"
#include "platform/player/avplayer.h"
#include "utility/appdirs.h"
#include "utility/widget/promptmessagewidget.h"
#include "utility/widget/loadingwidget.h"
#include "widget/listitemteacheraudio.h"
#include "widget/listitemteacheraudionotdownloaded.h"
#include "widget/teacheraudiolistwidget.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

namespace {

// Drives the teacher's audio panel through its public calls and by clicking row buttons, then
// reads the rows' labels, sliders and style sheets, and the engine's recorded mixing calls.
// initTestCase starts the lesson service and the video engine once for all tests. init then gives
// each test a reset service and an emptied download folder for class 10001. Files are put where
// NetWorkDownloadReplyHolder::getFilePath says a download lands, so the panel picks a download row
// or a player row from what is on disk. Tests that leave a row playing end with control()->reset()
// so mixing does not run into the next test.
const QString kClass = QStringLiteral("10001");

// Joins the build-time media folder with a file name, e.g. media("tone.mp3") gives that folder
// followed by "/tone.mp3".
QString media(const char *name)
{
    return QStringLiteral(LESSONRY_TEST_MEDIA_DIR "/") + QLatin1String(name);
}

// Finds the panel's list by its object name "listWidget" and casts the widget placed on the given
// row. The cast gives null when the row holds the other row type, which is how the tests tell
// download rows from player rows.
template<typename T>
T *rowWidget(TeacherAudioListWidget &panel, int row)
{
    auto *list = panel.findChild<QListWidget *>(QStringLiteral("listWidget"));
    return qobject_cast<T *>(list->itemWidget(list->item(row)));
}

// Looks up a descendant by object name; null when no child of that name and type exists.
template<typename T>
T *child(QWidget *widget, const char *name)
{
    return widget->findChild<T *>(QLatin1String(name));
}

// Tells a playing row from an idle one by whether the name label's style sheet contains the given
// colour text, e.g. kPlayingNameColor or kNameColor.
bool nameColoured(ListItemTeacherAudio *row, const char *color)
{
    return child<QLabel>(row, "labelName")->styleSheet().contains(QLatin1String(color));
}

} // namespace

// QTest runs the private slots in declaration order and calls init before each one; m_service and
// m_folder are shared by all of them.
class TestTeacherAudioListWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void noAudioSaysSo();
    void rowsFollowTheDisk();
    void downloadRowBecomesAPlayerRow();
    void failedDownloadOffersTheButtonAgain();
    void playPauseResumeToTheEnd();
    void anotherRowStopsThePlayingOne();
    void closingThePanelStopsIt();
    // Feeds three cases of a file that is listed as downloaded but cannot be mixed: non-audio
    // text, an empty file, and a file removed after listing.
    void fileTheEngineCannotPlayStopsTheRow_data();
    void fileTheEngineCannotPlayStopsTheRow();

private:
    // The material's id is the file name, which showDownloaded reuses to find the media file to
    // copy; the url points at the service's file of that name.
    VoiceMaterial voice(const QString &file, const QString &name = QString()) const;
    // Writes a material's file at the path the panel will look up; an empty source makes a
    // zero-byte file.
    void putOnDisk(const VoiceMaterial &voice, const QString &source);
    // Places each material's media on disk, shows the panel, lists the materials and returns row 0
    // as a player row (null if it came out as a download row).
    ListItemTeacherAudio *showDownloaded(TeacherAudioListWidget &panel, const QVector<VoiceMaterial> &materials);

    // Started once in initTestCase and reset before each test.
    LessonService m_service;
    // Download folder of kClass; emptied and recreated before each test.
    QString m_folder;
};

void TestTeacherAudioListWidget::initTestCase()
{
    // Failing here stops the whole run early, since every test needs the service.
    QVERIFY(m_service.start());
    m_folder = getDownloadResourceDir(kClass);
    VideoSDK::instance()->initVideoEngine();
    // Mixing tests need a live engine; checking once here keeps them from failing one by one.
    QVERIFY(VideoSDK::instance()->getRtcEngine());
}

void TestTeacherAudioListWidget::init()
{
    // The reset comes first, so faults set by an earlier test do not reach the next one.
    m_service.reset();
    // Removing and then recreating the folder means no file from an earlier test turns a row into
    // a player row.
    QDir(m_folder).removeRecursively();
    QDir().mkpath(m_folder);
}

VoiceMaterial TestTeacherAudioListWidget::voice(const QString &file, const QString &name) const
{
    VoiceMaterial material;
    material.id = file;
    material.voice = m_service.fixtureUrl(file);
    // An empty name falls back to the file name; rowsFollowTheDisk passes a markup name instead.
    material.name = name.isEmpty() ? file : name;
    return material;
}

void TestTeacherAudioListWidget::putOnDisk(const VoiceMaterial &material, const QString &source)
{
    // The target comes from the material's url, not its id, so it matches the panel's own check
    // for a downloaded file.
    const QString target = NetWorkDownloadReplyHolder::getFilePath(material.voice, m_folder);
    if (source.isEmpty()) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        // QFile::copy does not overwrite an existing file, so this relies on init having emptied
        // the folder.
        QVERIFY(QFile::copy(source, target));
    }
}

// The panel shown on materials whose files (the test media of their names)
// are downloaded; its first row.
ListItemTeacherAudio *TestTeacherAudioListWidget::showDownloaded(TeacherAudioListWidget &panel,
                                                                 const QVector<VoiceMaterial> &materials)
{
    // Uses material.id as the media file name, as voice() sets it.
    for (const VoiceMaterial &material : materials)
        putOnDisk(material, QStringLiteral(LESSONRY_TEST_MEDIA_DIR "/") + material.id);
    panel.show();
    panel.setAudioMaterials(kClass, materials);
    // A null result here means the panel did not see the copied file.
    return rowWidget<ListItemTeacherAudio>(panel, 0);
}

void TestTeacherAudioListWidget::noAudioSaysSo()
{
    TeacherAudioListWidget panel;
    // An empty list must switch the loading widget to its no-data state.
    panel.setAudioMaterials(kClass, {});
    QCOMPARE(panel.loadingWidget()->getLoadingState(), int(LoadingWidget::StateNoData));
    // An empty name matches any QLabel child, so this only checks that the state has some label.
    QVERIFY(panel.loadingWidget()->findChild<QLabel *>(QString())); // the state text is shown
    bool found = false;
    // The loop succeeds if any label of the loading widget reads "no audio".
    for (QLabel *label : panel.loadingWidget()->findChildren<QLabel *>())
        found = found || label->text() == QLatin1String("no audio");
    QVERIFY(found);
    // Materials given later are listed in its place.
    panel.setAudioMaterials(kClass, { voice(QStringLiteral("lesson-audio.mp3")) });
    QCOMPARE(panel.loadingWidget()->getLoadingState(), int(LoadingWidget::StateContent));
    QVERIFY(rowWidget<ListItemTeacherAudioNotDownloaded>(panel, 0));
}

void TestTeacherAudioListWidget::rowsFollowTheDisk()
{
    // The markup name checks that labels show server text literally.
    const VoiceMaterial present = voice(QStringLiteral("tone.mp3"), QStringLiteral("<b>Song</b>"));
    const VoiceMaterial empty = voice(QStringLiteral("clip-sound.mp3"));
    const VoiceMaterial absent = voice(QStringLiteral("lesson-audio.mp3"));
    putOnDisk(present, media("tone.mp3"));
    // A zero-byte file still counts as downloaded, so row 1 is a player row.
    putOnDisk(empty, QString()); // there, if empty: being there is enough
    TeacherAudioListWidget panel;
    // Rows follow the material order: present, empty, absent.
    panel.setAudioMaterials(kClass, { present, empty, absent });
    QVERIFY(rowWidget<ListItemTeacherAudio>(panel, 0));
    QVERIFY(rowWidget<ListItemTeacherAudio>(panel, 1));
    QVERIFY(rowWidget<ListItemTeacherAudioNotDownloaded>(panel, 2));
    // A name from the server is text, never markup.
    QLabel *name = child<QLabel>(rowWidget<ListItemTeacherAudio>(panel, 0), "labelName");
    QCOMPARE(name->text(), QStringLiteral("<b>Song</b>"));
    QCOMPARE(name->textFormat(), Qt::PlainText);
    QCOMPARE(child<QLabel>(rowWidget<ListItemTeacherAudioNotDownloaded>(panel, 2), "labelAudioName")->textFormat(),
             Qt::PlainText);
    // The whole time comes from the media storage.
    QTRY_COMPARE(child<QLabel>(rowWidget<ListItemTeacherAudio>(panel, 0), "labelWholeTime")->text(),
                 QStringLiteral("00:03"));
    // The slider stays disabled while the row is idle.
    QVERIFY(!child<QSlider>(rowWidget<ListItemTeacherAudio>(panel, 0), "sliderMedia")->isEnabled());
}

void TestTeacherAudioListWidget::downloadRowBecomesAPlayerRow()
{
    TeacherAudioListWidget panel;
    // The size is fixed so the row and its download button are laid out before the click.
    panel.resize(400, 420);
    panel.show();
    const VoiceMaterial material = voice(QStringLiteral("tone.mp3"));
    panel.setAudioMaterials(kClass, { material });
    // QPointer turns null when the download row is destroyed, which the last check waits for.
    QPointer<ListItemTeacherAudioNotDownloaded> row = rowWidget<ListItemTeacherAudioNotDownloaded>(panel, 0);
    QVERIFY(row);
    QTest::mouseClick(child<QPushButton>(row, "btnDownload"), Qt::LeftButton);
    // The download has up to 20 s before the row must have turned into a player row.
    QTRY_VERIFY_WITH_TIMEOUT(rowWidget<ListItemTeacherAudio>(panel, 0), 20000);
    QVERIFY(NetWorkDownloadReplyHolder::isFileAlreadyDownloaded(material.voice, m_folder));
    // QTRY leaves room for the old row to be deleted after the new one is placed.
    QTRY_VERIFY(!row);
}

void TestTeacherAudioListWidget::failedDownloadOffersTheButtonAgain()
{
    // The file request now answers with status 404, so the download fails.
    QVERIFY(m_service.setFault(QStringLiteral("/files/tone.mp3"), QStringLiteral("status"),
                               { { QStringLiteral("status"), 404 } }));
    MessageCatcher catcher;
    TeacherAudioListWidget panel;
    panel.show();
    panel.setAudioMaterials(kClass, { voice(QStringLiteral("tone.mp3")) });
    auto *row = rowWidget<ListItemTeacherAudioNotDownloaded>(panel, 0);
    auto *button = child<QPushButton>(row, "btnDownload");
    QTest::mouseClick(button, Qt::LeftButton);
    // The button hides while the download runs.
    QVERIFY(!button->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(button->isVisible(), 20000);
    // The failure is logged at critical level.
    QVERIFY(catcher.has(QtCriticalMsg, QStringLiteral("download failed. errorCode:")));
    // The same row object stays in place rather than being replaced.
    QCOMPARE(rowWidget<ListItemTeacherAudioNotDownloaded>(panel, 0), row);
}

void TestTeacherAudioListWidget::playPauseResumeToTheEnd()
{
    const VoiceMaterial material = voice(QStringLiteral("tone.mp3"));
    MessageCatcher catcher;
    TeacherAudioListWidget panel;
    ListItemTeacherAudio *row = showDownloaded(panel, { material });
    auto *button = child<QPushButton>(row, "btnPlay");
    auto *slider = child<QSlider>(row, "sliderMedia");
    auto *elapsed = child<QLabel>(row, "labelCurTime");
    // The player is muted, so the test makes no sound.
    QVERIFY(row->player()->audio()->isMute());

    // First click: start playing.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(row->control()->getIsPlaying());
    QVERIFY(nameColoured(row, ListItemTeacherAudio::kPlayingNameColor));
    QVERIFY(button->styleSheet().contains(QLatin1String("icon_audio_pause.png")));
    // The current row is marked.
    QVERIFY(child<QWidget>(row, "widgetRoot")->styleSheet().contains(QLatin1String(ListItemTeacherAudio::kCurrentBackground)));
    // The slider rests at 1 and must move beyond it while playing.
    QTRY_VERIFY_WITH_TIMEOUT(slider->value() > 1, 10000);
    QVERIFY(elapsed->text().startsWith(QLatin1String("00:0")));

    // Second click: pause; the name keeps its playing colour.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(row->control()->getIsPaused());
    QVERIFY(nameColoured(row, ListItemTeacherAudio::kPlayingNameColor));
    QVERIFY(button->styleSheet().contains(QLatin1String("icon_audio_play.png")));
    // Third click: resume.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!row->control()->getIsPaused());

    QSignalSpy finished(row->control(), &AudioMediaControlUtil::signal_onFinished);
    // tone.mp3 is about three seconds long (00:03 in rowsFollowTheDisk), well within the 20 s
    // wait.
    QVERIFY(finished.wait(20000));
    QVERIFY(!row->control()->getIsPlaying());
    QVERIFY(nameColoured(row, ListItemTeacherAudio::kNameColor));
    // At the end the row goes back to 00:00 and the slider to 1.
    QCOMPARE(elapsed->text(), QStringLiteral("00:00"));
    QCOMPARE(slider->value(), 1);
    const QStringList calls = mixingCalls();
    // Four calls in order: start, pause, resume, stop.
    QCOMPARE(calls.size(), 4);
    QVERIFY(calls.at(0).startsWith(QLatin1String("startAudioMixing filePath:")
                                   + NetWorkDownloadReplyHolder::getFilePath(material.voice, m_folder)));
    QVERIFY(calls.at(1).startsWith(QLatin1String("pauseAudioMixing")));
    QVERIFY(calls.at(2).startsWith(QLatin1String("resumeAudioMixing")));
    QCOMPARE(calls.at(3), QStringLiteral("stopAudioMixing"));

    // Played again after its end: its own new start does not stop it.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(row->control()->getIsPlaying());
    // The new start is call five, with no stop logged before it.
    QCOMPARE(mixingCalls().size(), 5);
    // Stops this row's mixing so it does not run into the next test.
    row->control()->reset();
}

void TestTeacherAudioListWidget::anotherRowStopsThePlayingOne()
{
    const VoiceMaterial first = voice(QStringLiteral("tone.mp3"));
    const VoiceMaterial second = voice(QStringLiteral("clip-sound.mp3"));
    MessageCatcher catcher;
    TeacherAudioListWidget panel;
    // a is row 0 (tone.mp3); b is row 1 (clip-sound.mp3).
    ListItemTeacherAudio *a = showDownloaded(panel, { first, second });
    ListItemTeacherAudio *b = rowWidget<ListItemTeacherAudio>(panel, 1);
    QTest::mouseClick(child<QPushButton>(a, "btnPlay"), Qt::LeftButton);
    // Playing b must stop a first.
    QTest::mouseClick(child<QPushButton>(b, "btnPlay"), Qt::LeftButton);
    QVERIFY(!a->control()->getIsPlaying());
    QVERIFY(b->control()->getIsPlaying());
    QVERIFY(nameColoured(a, ListItemTeacherAudio::kNameColor));
    QVERIFY(nameColoured(b, ListItemTeacherAudio::kPlayingNameColor));
    QCOMPARE(child<QSlider>(a, "sliderMedia")->value(), 1);
    // a loses the current-row background.
    QVERIFY(child<QWidget>(a, "widgetRoot")->styleSheet().contains(QLatin1String(ListItemTeacherAudio::kBackground)));
    // A's file is stopped before B's starts.
    const QStringList calls = mixingCalls();
    // start a, stop, start b: three calls.
    QCOMPARE(calls.size(), 3);
    QVERIFY(calls.at(0).contains(NetWorkDownloadReplyHolder::getFilePath(first.voice, m_folder)));
    QCOMPARE(calls.at(1), QStringLiteral("stopAudioMixing"));
    QVERIFY(calls.at(2).contains(NetWorkDownloadReplyHolder::getFilePath(second.voice, m_folder)));
    // b is still playing, so it is stopped here.
    b->control()->reset();
}

void TestTeacherAudioListWidget::closingThePanelStopsIt()
{
    const VoiceMaterial material = voice(QStringLiteral("tone.mp3"));
    MessageCatcher catcher;
    TeacherAudioListWidget panel;
    ListItemTeacherAudio *row = showDownloaded(panel, { material });
    QTest::mouseClick(child<QPushButton>(row, "btnPlay"), Qt::LeftButton);
    QVERIFY(row->control()->getIsPlaying());
    // The spy counts how many times the panel emits signal_close.
    QSignalSpy closed(&panel, &BaseMainWidget::signal_close);
    // The close button must both emit the signal once and stop the playing row.
    QTest::mouseClick(child<QPushButton>(&panel, "closePushButton"), Qt::LeftButton);
    QCOMPARE(closed.size(), 1);
    QVERIFY(!row->control()->getIsPlaying());
    QVERIFY(!row->player()->isPlaying());
    // The last mixing call is a stop.
    QCOMPARE(mixingCalls().last(), QStringLiteral("stopAudioMixing"));
}

void TestTeacherAudioListWidget::fileTheEngineCannotPlayStopsTheRow_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("goneSinceListed");
    // 48 bytes of text repeated 200 times gives a 9600-byte file with no sound in it.
    QTest::newRow("not sound") << QByteArray("Lesson 3: read the dialogue aloud, then answer.\n").repeated(200) << false;
    QTest::newRow("empty, as an interrupted download leaves it") << QByteArray() << false;
    // One byte is written; the file is removed after the panel lists it.
    QTest::newRow("deleted after the panel listed it") << QByteArray("x") << true;
}

// The engine takes the start and then cannot play the file: the row does
// not go on "playing" to a silent class but is idle again, and a toast
// tells the teacher. A good file still plays after it.
void TestTeacherAudioListWidget::fileTheEngineCannotPlayStopsTheRow()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, goneSinceListed);
    const VoiceMaterial broken = voice(QStringLiteral("broken.mp3"));
    // The file is written where the panel expects the download, so its row is a player row.
    const QString path = NetWorkDownloadReplyHolder::getFilePath(broken.voice, m_folder);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Checks that the whole content was written; for the empty case 0 equals 0.
    QCOMPARE(file.write(content), qint64(content.size()));
    file.close();
    // A good second file is on disk for the check after the failure.
    putOnDisk(voice(QStringLiteral("tone.mp3")), media("tone.mp3"));
    MessageCatcher catcher;
    // As in the class: the panel at the side of the class page, not a
    // window of its own.
    QWidget page;
    page.resize(1200, 700);
    // Parented to the page, so the page owns the panel and the toast search over the page covers
    // it.
    auto *holder = new TeacherAudioListWidget(&page);
    TeacherAudioListWidget &panel = *holder;
    panel.move(800, 100);
    page.show();
    // The broken file is row 0 and tone.mp3 is row 1.
    panel.setAudioMaterials(kClass, { broken, voice(QStringLiteral("tone.mp3")) });
    ListItemTeacherAudio *row = rowWidget<ListItemTeacherAudio>(panel, 0);
    QVERIFY(row);
    // Removing after listing keeps row 0 a player row whose file is gone.
    if (goneSinceListed)
        QVERIFY(QFile::remove(path));
    auto *button = child<QPushButton>(row, "btnPlay");
    // The spy lets the test count failures across both clicks.
    QSignalSpy failed(row->control(), &AudioMediaWithAgoraMixingControlUtil::signal_onMixingFailed);
    QTest::mouseClick(button, Qt::LeftButton);
    // The engine reports the failure after the start, so the test waits for the row to go idle.
    QTRY_VERIFY_WITH_TIMEOUT(!row->control()->getIsPlaying(), 10000);
    QCOMPARE(failed.count(), 1);
    QVERIFY(catcher.has(QtCriticalMsg, QStringLiteral("the engine cannot play ") + path));
    // The control must not still count the mixing as started.
    QVERIFY(!row->control()->isAudioMixingStarted());
    QVERIFY(!row->player()->isPlaying());
    QVERIFY(button->styleSheet().contains(QLatin1String("icon_audio_play.png")));
    QVERIFY(nameColoured(row, ListItemTeacherAudio::kNameColor));
    QCOMPARE(child<QSlider>(row, "sliderMedia")->value(), 1);
    QCOMPARE(child<QLabel>(row, "labelCurTime")->text(), QStringLiteral("00:00"));
    // Over the panel where the row was pressed, not over the board.
    const QList<promptMessageWidget *> toasts = page.findChildren<promptMessageWidget *>();
    QCOMPARE(toasts.size(), 1);
    // The toast belongs to the panel, and its centre lies inside the panel.
    QCOMPARE(toasts.first()->parentWidget(), &panel);
    QVERIFY(panel.rect().contains(toasts.first()->geometry().center()));
    // Whole, not cut short by the toast's width.
    QCOMPARE(toasts.first()->shownText(), QStringLiteral("This audio file cannot be played."));

    // The next row's good file plays, and is not taken for the broken one.
    ListItemTeacherAudio *good = rowWidget<ListItemTeacherAudio>(panel, 1);
    // The good row starts playing right after the failure.
    QTest::mouseClick(child<QPushButton>(good, "btnPlay"), Qt::LeftButton);
    QVERIFY(good->control()->getIsPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(child<QSlider>(good, "sliderMedia")->value() > 1, 10000);
    QVERIFY(good->control()->getIsPlaying());
    // The count stays at 1, so the good file is not reported as failed.
    QCOMPARE(failed.count(), 1);
    // Stops the good row's mixing before the test ends.
    good->control()->reset();
}

LESSONRY_TEST_MAIN(TestTeacherAudioListWidget)
#include "tst_teacheraudiolistwidget_teacher.moc"
