/*
 * Tests the settings window: the manual update check and which window its notice goes to, page
 * switching and the version label, the device names on the Device page, clearing the download
 * folder, and opening it in the file manager. initTestCase builds the video engine, lesson
 * service, HTTP and upgrade managers once, and routes every LoginActions notice into m_notices.
 * Each case can then read how many notices were shown, to which parent, and with what text. init
 * empties that list before every case, and cleanup waits for device-detection jobs so one case's
 * threads never overlap the next. The clear cases create files under getDownloadResourceDir and
 * check afterwards which ones remain.
 */
#include "lessonservice.h"
#include "ownedthreads.h"
#include "scopedtimescale.h"
#include "testmain.h"
#include "threadsignalspy.h"

#include "biz/device/agora/agoradevicedetecting.h"
#include "biz/im/agora/videosdk.h"
#include "platform/rtc/rtcdevice.h"
#include "platform/rtc/rtctesthooks.h"
#include "mgr/http/httpmgr.h"
#include "mgr/singleton.h"
#include "mgr/upgrademgr.h"
#include "utility/translatelanguage.h"
#include "widget/loginactions.h"
#include "widget/settingwidget.h"
#include "widget/upgradedialogs.h"

#include "utility/appdirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>

#include <unistd.h>
#include <QTest>
#include <QWidget>

#include <memory>

// The settings window's check for updates.
class TestSettingWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void manualCheckSaysLatestVersion();
    void checkOfAnotherWindowShowsNothingHere();
    void pagesAndTheVersion();
    void devicePageShowsTheDevicesInUse();
    void clearDeletesEveryFileKeepsFoldersAndFollowsNoLink();
    void clearKeepsHiddenFiles();
    void clearThatFailsSaysSo();
    void openHandsTheFolderToTheFileManager();

private:
    // One notice handed to the handler: the widget it was parented to, plus its title and text.
    struct Notice
    {
        QWidget *parent = nullptr;
        QString title;
        QString text;
    };

    // Started once in initTestCase; the upgrade check and the device service run against it.
    LessonService m_service;
    // Notices in the order shown since the last init, so each case counts from zero.
    QList<Notice> m_notices;
};

void TestSettingWidget::initTestCase()
{
    // Before the device service is first made: it takes the engine then.
    VideoSDK::instance()->initVideoEngine();
    QVERIFY(VideoSDK::instance()->getRtcEngine());
    // Setup stops here if the service cannot start, since later cases depend on it.
    QVERIFY(m_service.start());
    Singleton<HttpMgr>::instance()->init();
    // The manager takes ownership of the dialogs through the unique_ptr.
    Singleton<UpgradeMgr>::instance()->setUi(std::make_unique<UpgradeDialogs>());
    // The handler captures this, so it has to be removed in cleanupTestCase before the test object
    // goes away.
    LoginActions::setNoticeHandler([this](QWidget *parent, const QString &title, const QString &text) {
        m_notices.append({ parent, title, text });
    });
}

void TestSettingWidget::cleanupTestCase()
{
    LoginActions::setNoticeHandler(nullptr);
}

void TestSettingWidget::init()
{
    m_notices.clear();
}

void TestSettingWidget::cleanup()
{
    // Device jobs a case started end before the next case (see OwnedThreads).
    if (Singleton<AgoraDeviceDetecting>::isCreated())
        QVERIFY(OwnedThreads::waitUntilIdle(Singleton<AgoraDeviceDetecting>::instance()));
}

void TestSettingWidget::manualCheckSaysLatestVersion()
{
    SettingWidget settings;
    UpgradeMgr *upgrade = Singleton<UpgradeMgr>::instance();
    QSignalSpy noNew(upgrade, &UpgradeMgr::signal_on_no_new_version);
    // The slot is called directly instead of through a click, because no page switch is needed
    // first.
    settings.on_pushButtonChecChecUpgrade_clicked();
    // Starting the check makes this window the place where the result is prompted.
    QCOMPARE(upgrade->promptWidget(), &settings);
    QVERIFY(noNew.wait());
    // Exactly one notice: a single check gives a single "latest version" message, parented to the
    // window that asked.
    QCOMPARE(m_notices.size(), 1);
    QCOMPARE(m_notices.first().parent, &settings);
    QCOMPARE(m_notices.first().title, Translatelanguage::instance()->getText(QStringLiteral("velmo")));
    QCOMPARE(m_notices.first().text, Translatelanguage::instance()->getText(QStringLiteral("alreadylatestversion")));
    // Guards against the comparison passing only because both translation lookups returned empty
    // text.
    QVERIFY(!m_notices.first().text.isEmpty());
}

void TestSettingWidget::checkOfAnotherWindowShowsNothingHere()
{
    SettingWidget settings;
    QWidget course;
    UpgradeMgr *upgrade = Singleton<UpgradeMgr>::instance();
    // Another window owns the prompt, so the result of this check belongs there and not to
    // settings.
    upgrade->setPromptWidget(&course);
    QSignalSpy noNew(upgrade, &UpgradeMgr::signal_on_no_new_version);
    upgrade->goCheck();
    QVERIFY(noNew.wait());
    QVERIFY(m_notices.isEmpty());
    // Cleared before course goes out of scope, so the singleton is not left holding the local
    // widget.
    upgrade->clearPromptWidget(&course);
}

void TestSettingWidget::pagesAndTheVersion()
{
    SettingWidget settings;
    auto *tabs = settings.findChild<QTabWidget *>("tabWidget");
    auto *version = settings.findChild<QLabel *>("labelVersion");
    // The window opens on page 0, where the label reads "version:1.0.0"; the About page shows a
    // different version in the same label.
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(version->text(), QStringLiteral("version:1.0.0"));
    settings.findChild<QPushButton *>("pushButtonAbout")->click();
    QCOMPARE(tabs->currentIndex(), 2);
    QCOMPARE(version->text(), QStringLiteral("version:1.1.5.1"));
    // Switching pages through About leaves the Device button unchecked.
    QVERIFY(!settings.findChild<QPushButton *>("pushButtonDevice")->isChecked());
    settings.findChild<QPushButton *>("pushButtonFile")->click();
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(settings.findChild<QLineEdit *>("lineEditFileName")->text(), getDownloadResourceDir());
    QVERIFY(QFileInfo(getDownloadResourceDir()).isDir());
}

// The Device page names the speaker, microphone and camera in use, as the
// device service last read them, under their captions; a device changed
// while the window is open shows once the next list arrives, and a second
// window shows the same.
void TestSettingWidget::devicePageShowsTheDevicesInUse()
{
    // Time runs scaled by 0.05 while fast lives, which keeps the enumeration waits short.
    ScopedTimeScale fast(0.05);
    // Fake device lists, as id/name pairs, for each of the three kinds; the ids are what the set
    // calls below take.
    RtcTestHooks::setDevices(agora::rtc::AUDIO_PLAYOUT_DEVICE, { { "spk-1", "Speakers" }, { "spk-2", "Headset" } });
    RtcTestHooks::setDevices(agora::rtc::AUDIO_RECORDING_DEVICE, { { "mic-1", "Built-in Mic" }, { "mic-2", "USB Mic" } });
    RtcTestHooks::setDevices(agora::rtc::VIDEO_CAPTURE_DEVICE, { { "cam-1", "Front Camera" }, { "cam-2", "USB Camera" } });
    AgoraDeviceDetecting *service = Singleton<AgoraDeviceDetecting>::instance();
    // The spy is created before enumeration starts so the signal cannot be missed; it is a
    // ThreadSignalSpy because the signal is emitted on another thread. The lambda returns false if
    // nothing arrives within 5000 ms.
    const auto enumerate = [service] {
        ThreadSignalSpy done(service, &AgoraDeviceDetecting::signal_videoDeviceCollection);
        service->startEnumDevices();
        return QTest::qWaitFor([&done] { return done.count() > 0; }, 5000); // emitted on the enumeration thread
    };
    // The devices are listed first, so the set calls below can find their ids.
    QVERIFY(enumerate());
    // Each set returns 0 on success, but the names update asynchronously, so they are polled with
    // QTRY.
    QCOMPARE(service->setPlayoutDevice(QStringLiteral("spk-2")), 0);
    QCOMPARE(service->setRecordingDevice(QStringLiteral("mic-1")), 0);
    QCOMPARE(service->setVideoDevice(QStringLiteral("cam-2")), 0);
    QTRY_COMPARE_WITH_TIMEOUT(service->getAgoraPlaybackDeviceName(), QStringLiteral("Headset"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(service->getAgoraRecordingDeviceName(), QStringLiteral("Built-in Mic"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(service->getAgoraVideoDeviceName(), QStringLiteral("USB Camera"), 5000);

    // One Device-page row: the object name of the caption label, the caption's untranslated text,
    // and the object name of the label showing the device.
    struct Row
    {
        const char *caption;
        const char *captionText;
        const char *name;
    };
    const Row rows[] = { { "labelSpeaker1", "Speaker:", "labelSpeaker" },
                         { "label_8", "Microphone:", "labelMicrophone" },
                         { "label_10", "Camera:", "labelCamera" } };
    // Reads the three device labels in speaker, microphone, camera order.
    const auto shown = [&rows](const SettingWidget &window) {
        QStringList texts;
        for (const Row &row : rows)
            texts << window.findChild<QLabel *>(QLatin1String(row.name))->text();
        return texts;
    };
    SettingWidget settings;
    QCOMPARE(settings.findChild<QTabWidget *>("tabWidget")->currentIndex(), 0);
    for (const Row &row : rows) {
        // Captions are compared through translate in the SettingWidget context, so the check holds
        // whatever translation is loaded.
        QCOMPARE(settings.findChild<QLabel *>(QLatin1String(row.caption))->text(),
                 QCoreApplication::translate("SettingWidget", row.captionText));
    }
    QCOMPARE(settings.findChild<QPushButton *>("pushButtonDeviceDetecting")->text(),
             QCoreApplication::translate("SettingWidget", "Detect"));
    QCOMPARE(shown(settings), (QStringList{ "Headset", "Built-in Mic", "USB Camera" }));

    // Only the microphone changes: the speaker and camera should stay as they are.
    QCOMPARE(service->setRecordingDevice(QStringLiteral("mic-2")), 0);
    QTRY_COMPARE_WITH_TIMEOUT(service->getAgoraRecordingDeviceName(), QStringLiteral("USB Mic"), 5000);
    // The open window picks up the change only when the next device list arrives, hence a new
    // enumeration before polling the labels.
    QVERIFY(enumerate());
    QTRY_COMPARE_WITH_TIMEOUT(shown(settings), (QStringList{ "Headset", "USB Mic", "USB Camera" }), 5000);
    // A window built now has to match the one that was updated while open.
    SettingWidget again;
    QCOMPARE(shown(again), shown(settings));
}

void TestSettingWidget::clearDeletesEveryFileKeepsFoldersAndFollowsNoLink()
{
    const QString root = getDownloadResourceDir();
    QVERIFY(QDir().mkpath(root + "/a/b"));
    // One-byte files at three depths, so clearing must reach nested folders.
    for (const QString &file : { root + "/top.pdf", root + "/a/one.mp4", root + "/a/b/two.mp3" }) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // A link out of the folder: the link goes, what it points at stays.
    QTemporaryDir outside;
    QFile kept(outside.filePath("keep.txt"));
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.close();
    // The link points at a whole folder outside root; following it would delete keep.txt.
    QVERIFY(QFile::link(outside.path(), root + "/linked"));

    SettingWidget settings;
    settings.findChild<QPushButton *>("pushButtonFile")->click();
    settings.findChild<QPushButton *>("pushButtonClear")->click();
    // The notice uses the "allclear" text even though one entry was a link.
    QCOMPARE(m_notices.size(), 1);
    QCOMPARE(m_notices.first().text, Translatelanguage::instance()->getText(QStringLiteral("allclear")));
    // The folder tree stays in place; only its files are gone.
    QVERIFY(QFileInfo(root + "/a/b").isDir());
    QCOMPARE(QDir(root + "/a/b").entryList(QDir::Files).size(), 0);
    QVERIFY(!QFileInfo::exists(root + "/top.pdf"));
    QVERIFY(!QFileInfo(root + "/linked").isSymLink());
    QVERIFY(QFile::exists(outside.filePath("keep.txt")));

    // An empty folder gets the notice too.
    settings.findChild<QPushButton *>("pushButtonClear")->click();
    QCOMPARE(m_notices.size(), 2);
}

void TestSettingWidget::clearKeepsHiddenFiles()
{
    const QString root = getDownloadResourceDir();
    QVERIFY(QDir().mkpath(root + "/a"));
    // A hidden folder: even its non-hidden file inner.pdf must survive the clear.
    QVERIFY(QDir().mkpath(root + "/.cache"));
    const QStringList deleted { root + "/top.pdf", root + "/a/one.mp4" };
    const QStringList kept { root + "/.keep", root + "/a/.hidden.pdf", root + "/.cache/inner.pdf" };
    for (const QString &file : deleted + kept) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    SettingWidget settings;
    settings.findChild<QPushButton *>("pushButtonFile")->click();
    settings.findChild<QPushButton *>("pushButtonClear")->click();
    QCOMPARE(m_notices.size(), 1);
    QCOMPARE(m_notices.first().text, Translatelanguage::instance()->getText(QStringLiteral("allclear")));
    for (const QString &file : deleted)
        QVERIFY2(!QFile::exists(file), qPrintable(file));
    for (const QString &file : kept) {
        QVERIFY2(QFile::exists(file), qPrintable(file));
        // The kept files are removed here so they do not affect later cases.
        QVERIFY(QFile::remove(file));
    }
}

void TestSettingWidget::clearThatFailsSaysSo()
{
    const QString root = getDownloadResourceDir();
    QVERIFY(QDir().mkpath(root + "/locked"));
    const QString file = root + "/locked/file.pdf";
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // A file that cannot be deleted: an immutable one as root (who may
    // delete from a read-only folder), a read-only folder otherwise.
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        // If chattr fails (for example, no immutable-attribute support), the case is skipped
        // instead of failing.
        if (QProcess::execute("chattr", { "+i", file }) != 0)
            QSKIP("no immutable files on this file system");
    } else {
        // Without write permission on its folder, the file inside cannot be removed.
        QFile::setPermissions(root + "/locked", QFile::ReadOwner | QFile::ExeOwner);
    }
    SettingWidget settings;
    settings.findChild<QPushButton *>("pushButtonFile")->click();
    settings.findChild<QPushButton *>("pushButtonClear")->click();
    // The lock is undone before any assertion: a failed QCOMPARE returns early and would leave an
    // undeletable file behind.
    if (asRoot)
        QCOMPARE(QProcess::execute("chattr", { "-i", file }), 0);
    else
        QFile::setPermissions(root + "/locked", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(QFile::exists(file));
    QCOMPARE(m_notices.size(), 1);
    QCOMPARE(m_notices.first().text, Translatelanguage::instance()->getText(QStringLiteral("clearfailed")));
    // Failure text must differ from success text, so the user can tell the two apart.
    QVERIFY(m_notices.first().text != Translatelanguage::instance()->getText(QStringLiteral("allclear")));
    QVERIFY(QFile::remove(file));
}

void TestSettingWidget::openHandsTheFolderToTheFileManager()
{
    QStringList opened;
    // The recorder stands in for the real file manager and reports success.
    SettingWidget::setFolderOpenerForTests([&](const QString &path) {
        opened << path;
        return true;
    });
    SettingWidget settings;
    settings.findChild<QPushButton *>("pushButtonOpenFile")->click(); // no path yet: only a log line
    QVERIFY(opened.isEmpty());
    settings.findChild<QPushButton *>("pushButtonFile")->click();
    settings.findChild<QPushButton *>("pushButtonOpenFile")->click();
    // The real opener is restored before the compare, so a failure cannot leave a callback
    // pointing at the dead local list.
    SettingWidget::setFolderOpenerForTests(nullptr);
    // The path is passed in native separators; exactly one call means the click before the File
    // page opened nothing.
    QCOMPARE(opened, QStringList { QDir::toNativeSeparators(getDownloadResourceDir()) });
}

LESSONRY_TEST_MAIN(TestSettingWidget)
#include "tst_settingwidget.moc"
