/*
 * Runs the DownloadUtil entry points against a local LessonService that is started once, with the
 * HttpMgr singleton initialised and two generated pictures for the loading and failure states.
 * Before each test, init resets the service, so requestCount() counts only that test's requests.
 * Picture tests use a QLabel as the target and read its style sheet for the cropped path ImageUtil
 * derives from a picture and the label size. Download tests record each holder's signal order with
 * HolderRecorder and compare the saved file with the folder expected for its kind. trimFolder is
 * tested on files whose age is set through modification times.
 */
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include "../mgr/http/holderrecorder.h"
#include "lessonservice.h"
#include "mgr/http/httpmgr.h"
#include "mgr/http/networkdownloadreplyholder.h"
#include "mgr/http/networkimagereplyholder.h"
#include "mgr/http/networkreplyholder.h"
#include "mgr/singleton.h"
#include "testmain.h"
#include "testutil.h"
#include "utility/appdirs.h"
#include "utility/downloadutil.h"
#include "utility/widget/imageutil.h"

namespace {

// Fixture served by the service under /files/; tests append different queries to get distinct
// URLs.
const char kPicture[] = "cover.png";

// Writes a 40×30 picture in one colour; the result of save is not checked.
QString writePicture(const QString &path, const QColor &color)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(color);
    image.save(path, "PNG");
    return path;
}

} // namespace

// The download entry points: which folder each kind of file goes to, the
// picture shown in a widget while and after it downloads, and sub-paths
// that must stay inside the resource folder.
class TestDownloadUtil : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void localPictureIsShownWithoutDownload_data();
    void localPictureIsShownWithoutDownload();
    void otherAddressesKeepDefaultPicture_data();
    void otherAddressesKeepDefaultPicture();
    void pictureDownloadShowsLoadingThenPicture();
    void pictureFailureShowsFailureImage();
    void pictureForClosedWidgetIsNotShown();
    void foldersPerKind_data();
    void foldersPerKind();
    void resourceSubPath_data();
    void resourceSubPath();
    void folderBoundDropsOldestFirst();
    void pictureFolderIsTrimmedAfterADownload();

private:
    // Requests the service recorded since the last reset in init.
    int requestCount() { return m_service.requests().size(); }

    LessonService m_service;
    // Holds the loading and failure pictures plus pictures outside the download folders, for the
    // whole test case.
    QTemporaryDir m_pictures;
    QString m_loadingImage;
    QString m_failureImage;
};

void TestDownloadUtil::initTestCase()
{
    QVERIFY(m_service.start());
    // The singleton must be initialised before any download call.
    Singleton<HttpMgr>::instance()->init();
    m_loadingImage = writePicture(m_pictures.filePath(QStringLiteral("loading.png")), Qt::gray);
    m_failureImage = writePicture(m_pictures.filePath(QStringLiteral("failed.png")), Qt::red);
}

void TestDownloadUtil::init()
{
    // Clears the recorded requests and faults such as the 404 set in
    // pictureFailureShowsFailureImage.
    m_service.reset();
}

void TestDownloadUtil::localPictureIsShownWithoutDownload_data()
{
    QTest::addColumn<bool>("asBackground");
    QTest::addColumn<QString>("property");
    QTest::newRow("border image") << false << "border-image";
    QTest::newRow("background image") << true << "background-image";
}

// A picture already in the download folder (a saved login's picture from
// an earlier download) is shown without a request.
void TestDownloadUtil::localPictureIsShownWithoutDownload()
{
    QFETCH(bool, asBackground);
    QFETCH(QString, property);
    const QString local = writePicture(QDir(getDownloadImageDir()).filePath(QStringLiteral("local.png")), Qt::blue);
    QLabel label;
    label.resize(20, 20);

    // A null holder means no download was started.
    QCOMPARE(DownloadUtil::downloadImage(&label, local, &label, QStringLiteral("QLabel"),
                                         asBackground, m_failureImage, m_loadingImage),
             static_cast<NetworkImageReplyHolder *>(nullptr));
    // Decoded off the GUI thread.
    QTRY_VERIFY(label.styleSheet().contains(property));
    // The style sheet references the picture cropped to the label's 20×20 size.
    QVERIFY(label.styleSheet().contains(ImageUtil::croppedImageFilePath(local, 20, 20)));
    // Draining events first means any queued request would already show in the count.
    TestUtil::drainEvents();
    QCOMPARE(requestCount(), 0);
}

// Saved logins and servers hand us the address: anything that is neither
// http(s) nor one of our own downloads is not read, not cropped beside the
// file, not requested, and the widget keeps its default picture.
void TestDownloadUtil::otherAddressesKeepDefaultPicture_data()
{
    QTest::addColumn<QString>("address"); // %1: a picture outside our folders, %2: the download folder
    QTest::newRow("path elsewhere") << "%1";
    QTest::newRow("file address elsewhere") << "file://%1";
    // Resolves to the outside picture even though the text begins with the download folder.
    QTest::newRow("climbing out of the download folder") << "%2/../../../../../../../..%1";
    // A symlink inside the download folder that points at the outside picture.
    QTest::newRow("link in the download folder") << "%2/link.png";
    QTest::newRow("ftp address") << "ftp://127.0.0.1/cover.png";
    QTest::newRow("http without a host") << "http:cover.png";
    QTest::newRow("scheme only begins with http") << "httpx://127.0.0.1/cover.png";
    QTest::newRow("file in download folder missing") << "%2/absent.png";
}

void TestDownloadUtil::otherAddressesKeepDefaultPicture()
{
    QFETCH(QString, address);
    const QString outside = writePicture(m_pictures.filePath(QStringLiteral("elsewhere.png")), Qt::green);
    const QString link = QDir(getDownloadImageDir()).filePath(QStringLiteral("link.png"));
    // Any link left by an earlier row is removed first, so QFile::link can create it again.
    QFile::remove(link);
    QVERIFY(QFile::link(outside, link));
    // Rows without markers pass through as written.
    address = address.arg(outside, getDownloadImageDir());

    QLabel label;
    // A default sheet is set so the test can prove it stays exactly as it was.
    label.setStyleSheet(QStringLiteral("QLabel { border-image: url(:/default.png); }"));
    label.resize(20, 20);
    const QString before = label.styleSheet();
    QCOMPARE(DownloadUtil::downloadImage(&label, address, &label, QStringLiteral("QLabel"), false,
                                         m_failureImage, m_loadingImage),
             static_cast<NetworkImageReplyHolder *>(nullptr));
    QCOMPARE(label.styleSheet(), before);
    // No cropped copy may appear beside the outside file or beside the link.
    QVERIFY(!QFileInfo::exists(ImageUtil::croppedImageFilePath(outside, 20, 20)));
    QVERIFY(!QFileInfo::exists(ImageUtil::croppedImageFilePath(link, 20, 20)));
    TestUtil::drainEvents();
    QCOMPARE(requestCount(), 0);
}

void TestDownloadUtil::pictureDownloadShowsLoadingThenPicture()
{
    QLabel label;
    label.resize(24, 24);
    // The scheme in capitals is still a download.
    QString url = m_service.fixtureUrl(QLatin1String(kPicture));
    // Replaces the leading "http" with "HTTP".
    url.replace(0, 4, QStringLiteral("HTTP"));

    NetworkImageReplyHolder *holder = DownloadUtil::downloadImage(
        &label, url, &label, QStringLiteral("QLabel"), false, m_failureImage, m_loadingImage);
    QVERIFY(holder);
    QString sheetAtStart;
    // Connected only after downloadImage returns, so the start signal must come later for the
    // loading picture to be captured.
    connect(holder, &NetworkImageReplyHolder::signal_onStart, this,
            [&] { sheetAtStart = label.styleSheet(); });
    QSignalSpy success(holder, &NetworkImageReplyHolder::signal_onSuccess);
    QSignalSpy finished(holder, &NetworkImageReplyHolder::signal_onFinish);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(success.count(), 1);

    // The first argument of success is the saved file, named by getImageFilePath and placed in the
    // download image folder.
    const QString filePath = success.first().at(0).toString();
    QCOMPARE(filePath, DownloadUtil::getImageFilePath(url));
    QCOMPARE(QFileInfo(filePath).absolutePath(), getDownloadImageDir());
    QVERIFY(sheetAtStart.contains(ImageUtil::croppedImageFilePath(m_loadingImage, 24, 24)));
    QVERIFY(label.styleSheet().contains(ImageUtil::croppedImageFilePath(filePath, 24, 24)));
}

void TestDownloadUtil::pictureFailureShowsFailureImage()
{
    // The service answers this path with status 404.
    m_service.setFault(QStringLiteral("/files/") + kPicture, QStringLiteral("status"),
                       QJsonObject{{"status", 404}});
    QLabel label;
    label.resize(16, 16);
    // A URL never fetched before, so nothing is on disk yet.
    const QString url = m_service.fixtureUrl(QLatin1String(kPicture)) + "?v=failure";
    NetworkImageReplyHolder *holder = DownloadUtil::downloadImage(
        &label, url, &label, QStringLiteral("QLabel"), true, m_failureImage, QString());
    QVERIFY(holder);
    QSignalSpy failure(holder, &NetworkImageReplyHolder::signal_onFailure);
    QTRY_COMPARE(failure.count(), 1);
    QCOMPARE(failure.first().at(0).toInt(), -203);
    QVERIFY(label.styleSheet().contains(ImageUtil::croppedImageFilePath(m_failureImage, 16, 16)));
    // A failed download leaves no file at the picture's path.
    QVERIFY(!QFileInfo::exists(DownloadUtil::getImageFilePath(url)));
}

void TestDownloadUtil::pictureForClosedWidgetIsNotShown()
{
    // The owner is separate from the target, so the holder outlives the label.
    QObject owner;
    auto *label = new QLabel;
    label->resize(10, 10);
    const QString url = m_service.fixtureUrl(QLatin1String(kPicture)) + "?v=closed";
    NetworkImageReplyHolder *holder = DownloadUtil::downloadImage(
        &owner, url, label, QStringLiteral("QLabel"), false, QString(), QString());
    QSignalSpy success(holder, &NetworkImageReplyHolder::signal_onSuccess);
    // The label is gone before the answer arrives; the run must still finish and save the file
    // without touching the label.
    delete label;
    QTRY_COMPARE(success.count(), 1);
    QVERIFY(QFileInfo::exists(success.first().at(0).toString()));
}

void TestDownloadUtil::foldersPerKind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("folder");
    // The expected folders: courseware goes to the resource download path, installers to their own
    // folder, and teacher audio to the download resource folder.
    QTest::newRow("courseware") << "pdf" << getResourceDownloadPath();
    QTest::newRow("installer") << "installer" << getDownloadInstallerDir();
    QTest::newRow("teacher audio") << "audio" << getDownloadResourceDir();
}

void TestDownloadUtil::foldersPerKind()
{
    QFETCH(QString, kind);
    QFETCH(QString, folder);
    QObject owner;
    const QString url = m_service.fixtureUrl(QLatin1String(kPicture)) + "?kind=" + kind;
    NetWorkDownloadReplyHolder *holder = nullptr;
    if (kind == QLatin1String("pdf"))
        holder = DownloadUtil::downloadPdf(&owner, url);
    else if (kind == QLatin1String("installer"))
        holder = DownloadUtil::downloadInstaller(&owner, url);
    else
        holder = DownloadUtil::downloadTeacherAudio(&owner, url, QStringLiteral("voice-501"));
    QVERIFY(holder);
    // Parented to the owner, so the holder goes away with the owner at the end of the test.
    QCOMPARE(holder->parent(), &owner);
    HolderRecorder recorder(holder);
    QTRY_VERIFY(recorder.ended());
    QCOMPARE(recorder.events, (QStringList{"start", "success", "finish"}));
    // The expected file comes from getFilePath for this URL and folder.
    QCOMPARE(recorder.filePath, NetWorkDownloadReplyHolder::getFilePath(url, folder));
    QVERIFY(QFileInfo::exists(recorder.filePath));
}

void TestDownloadUtil::resourceSubPath_data()
{
    QTest::addColumn<QString>("subPath");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("nested") << "class-10001/audio" << true;
    // Cleaning gives "b", which is still inside the folder.
    QTest::newRow("dot dot inside") << "a/../b" << true;
    // An empty sub-path means the resource folder itself.
    QTest::newRow("empty") << "" << true;
    QTest::newRow("parent") << "../escaped" << false;
    QTest::newRow("deep parent") << "a/../../escaped" << false;
    QTest::newRow("absolute") << QDir::tempPath() + "/escaped" << false;
    // Resolves to a sibling folder whose path begins with the resource folder's path as text.
    QTest::newRow("sibling prefix") << "../resource-evil" << false;
}

void TestDownloadUtil::resourceSubPath()
{
    QFETCH(QString, subPath);
    QFETCH(bool, allowed);
    QObject owner;
    const QString resourceDir = getDownloadResourceDir();
    // The expected folder is the cleaned join of the resource folder and the sub-path.
    const QString folder = QDir::cleanPath(getAbsoluteFilePath(resourceDir, subPath));
    const QString url = m_service.fixtureUrl(QLatin1String(kPicture)) + "?sub=" + subPath;

    NetWorkDownloadReplyHolder *holder = DownloadUtil::downloadResource(&owner, url, subPath);
    QVERIFY(holder);
    HolderRecorder recorder(holder);
    QTRY_VERIFY(recorder.ended());
    if (allowed) {
        QCOMPARE(recorder.events, (QStringList{"start", "success", "finish"}));
        QCOMPARE(QFileInfo(recorder.filePath).absolutePath(), folder);
    } else {
        // A refused sub-path still gives start, then failure with the refusal code, then finish.
        QCOMPARE(recorder.events,
                 (QStringList{"start",
                              QStringLiteral("failure:%1").arg(REQUEST_REFUSED_ERROR_CODE),
                              "finish"}));
        // No folder is created and no request is sent for a refused sub-path.
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(requestCount(), 0);
    }
}

// Beyond the bound the least recently written files go first, until the
// rest fit; a download still being written is never touched.
void TestDownloadUtil::folderBoundDropsOldestFirst()
{
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTime();
    // Creates a file of the given size whose modification time is ageSeconds in the past.
    const auto write = [&](const QString &name, int bytes, int ageSeconds) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
        // Flushing before setting the time means no write at close can move the time again.
        QVERIFY(file.flush());
        QVERIFY(file.setFileTime(now.addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    };
    write(QStringLiteral("oldest.png"), 400, 400);
    write(QStringLiteral("older.png"), 300, 300);
    // The in-progress download's temp name, 500 bytes and older than every other file.
    write(NetWorkDownloadReplyHolder::getTempFilePath(QStringLiteral("http://h/x.png"), dir.path()).section(QLatin1Char('/'), -1),
          500, 1000);
    write(QStringLiteral("newer.png"), 200, 200);
    write(QStringLiteral("newest.png"), 100, 100);
    // The files total 400+300+500+200+100 = 1500, which fits a bound of 1500, so nothing is
    // removed.
    QCOMPARE(DownloadUtil::trimFolder(dir.path(), 1500), 0);
    // With a bound of 1000, the oldest goes first (1500−400 = 1100), then older (800); the temp
    // file still counts but is skipped.
    QCOMPARE(DownloadUtil::trimFolder(dir.path(), 1000), 2);
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    QCOMPARE(left.size(), 3);
    QVERIFY(left.contains(QStringLiteral("newer.png")));
    QVERIFY(left.contains(QStringLiteral("newest.png")));
    QVERIFY(!left.contains(QStringLiteral("older.png")));
}

// Every downloaded picture keeps the picture folder within its bound.
void TestDownloadUtil::pictureFolderIsTrimmedAfterADownload()
{
    const QString folder = getDownloadImageDir();
    QFile old(QDir(folder).filePath(QStringLiteral("old-filler.bin")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    // The filler alone fills the whole bound and is dated a day back, so any new picture pushes
    // the folder over and the filler is the oldest file.
    QVERIFY(old.resize(DownloadUtil::kMaxImageFolderBytes));
    QVERIFY(old.flush());
    QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
    old.close();
    QLabel label;
    label.resize(12, 12);
    const QString url = m_service.fixtureUrl(QLatin1String(kPicture)) + "?v=trim";
    NetworkImageReplyHolder *holder = DownloadUtil::downloadImage(&label, url, &label, QStringLiteral("QLabel"), false,
                                                                  QString(), QString());
    QSignalSpy success(holder, &NetworkImageReplyHolder::signal_onSuccess);
    QTRY_COMPARE(success.count(), 1);
    // The trim may finish after the success signal, so the test waits for it.
    QTRY_VERIFY(!QFileInfo::exists(old.fileName()));
    QVERIFY(QFileInfo::exists(DownloadUtil::getImageFilePath(url)));
}

LESSONRY_TEST_MAIN(TestDownloadUtil)
#include "tst_downloadutil.moc"
