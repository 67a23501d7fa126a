/*
 * Exercises the upgrade manager against the local lesson service: version comparison, the update
 * check, and the download, MD5 check and launch of the installer. Every dialog goes through a
 * scripted UI that answers questions from a list and records what it shows, so tests assert the
 * sequence of prompts instead of driving windows; the last test swaps in the real dialogs. init
 * builds a fresh manager and hands it the UI as a unique_ptr, keeping a borrowed pointer.
 * Installer runs are read back from a file whose path initTestCase places in an environment
 * variable.
 */
#include "lessonservice.h"
#include "mgr/http/httpmgr.h"
#include "mgr/singleton.h"
#include "mgr/upgrademgr.h"
#include "mgr/upgradeui.h"
#include "testmain.h"
#include "utility/appdirs.h"
#include "utility/hashutility.h"
#include "utility/translatelanguage.h"
#include "widget/upgradedialogs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

// The dialogs of the upgrade, scripted: questions are answered from a list
// (No once it is used up) and everything shown is recorded.
class ScriptedUpgradeUi : public UpgradeUi
{
public:
    // Consumed front first; once the list is empty, every question is answered No.
    QStringList answers; // "yes" / "no", one per question
    QStringList shown;   // "ask:<text>", "critical:<text>", "toast:<text>", "progress", "close", "quit:<code>"
    // Each value passed to setProgress, in order.
    QList<int> progress;
    // The callback from the latest openProgress; closeProgress clears it when it reports the
    // cancel.
    std::function<void()> cancel;
    QWidget *widget = nullptr;

    void setPromptWidget(QWidget *w) override { widget = w; }
    QWidget *promptWidget() const override { return widget; }

    // Records the text and takes the next answer; only an exact "yes" gives true, and the default
    // argument is ignored.
    bool askYesNo(const QString &, const QString &text, bool) override
    {
        shown << QStringLiteral("ask:") + text;
        return !answers.isEmpty() && answers.takeFirst() == QLatin1String("yes");
    }
    void showCritical(const QString &, const QString &text) override { shown << QStringLiteral("critical:") + text; }
    void showToast(const QString &text) override { shown << QStringLiteral("toast:") + text; }
    void openProgress(const QString &, const QString &, const QString &, const std::function<void()> &onCanceled) override
    {
        shown << QStringLiteral("progress");
        cancel = onCanceled;
    }
    void setProgress(int percent) override { progress << percent; }
    // Copying and clearing cancel before calling it means a report that comes back into
    // closeProgress cannot fire a second time.
    void closeProgress() override
    {
        shown << QStringLiteral("close");
        // Like QProgressDialog: closing reports a cancel.
        if (cancel) {
            const std::function<void()> report = cancel;
            cancel = nullptr;
            report();
        }
    }
    // Records the exit code instead of exiting, so the test can keep checking after the manager
    // has asked to quit.
    void quit(int exitCode) override { shown << QStringLiteral("quit:%1").arg(exitCode); }

    // Counts entries starting with the prefix: "ask:" counts every question, while "ask:" plus a
    // text counts one particular question.
    int count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &entry : shown)
            n += entry.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

// Looks up the translated string for a key, so expected texts match what the manager passes to the
// UI.
QString text(const char *key)
{
    return Translatelanguage::instance()->getText(QLatin1String(key));
}

} // namespace

class TestUpgradeMgr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void versionComparison_data();
    void versionComparison();

    void noNewerVersionOffersNothing();
    void failedCheckOffersNothing_data();
    void failedCheckOffersNothing();
    void secondCheckReplacesTheFirst();
    void declinedOfferDownloadsNothing();
    void acceptedOfferInstallsAndQuits();
    void wrongMd5DeletesFileAndKeepsRunning();
    void unreachableMainUrlAsksToRetryTheSameUrl();
    void cancelAbortsWithoutRetryQuestion();
    void installerThatCannotStartKeepsRunning();
    void installerOutsideTheWebIsNeitherCopiedNorRun_data();
    void installerOutsideTheWebIsNeitherCopiedNorRun();
    void progressDialogClosedAfterFinishDoesNotAbort();

private:
    int requestsFor(const QString &path);
    QStringList installerRuns();

    LessonService m_service;
    QTemporaryDir m_recordDir;
    QString m_record;
    UpgradeMgr *m_upgrade = nullptr;
    // Borrowed from the UI moved into m_upgrade; only valid while that UI is installed.
    ScriptedUpgradeUi *m_ui = nullptr;
};

void TestUpgradeMgr::initTestCase()
{
    QVERIFY(m_service.start());
    // The HTTP singleton is initialised once, before any check is made.
    Singleton<HttpMgr>::instance()->init();
    m_record = m_recordDir.filePath(QStringLiteral("installer-runs.txt"));
    // Each run of the installer fixture appends a line to this file, which installerRuns reads.
    qputenv("LESSONRY_INSTALLER_RECORD", QFile::encodeName(m_record));
}

void TestUpgradeMgr::init()
{
    // Each test starts with a clean service, no run record and no downloaded installer, so an
    // earlier download does not count as present.
    QVERIFY(m_service.reset());
    QFile::remove(m_record);
    QDir(getDownloadInstallerDir()).removeRecursively();
    m_upgrade = new UpgradeMgr;
    auto ui = std::make_unique<ScriptedUpgradeUi>();
    m_ui = ui.get();
    m_upgrade->setUi(std::move(ui));
}

void TestUpgradeMgr::cleanup()
{
    // m_ui points into the UI handed to the manager, so it is cleared along with it.
    delete m_upgrade;
    m_upgrade = nullptr;
    m_ui = nullptr;
}

int TestUpgradeMgr::requestsFor(const QString &path)
{
    int n = 0;
    for (const QJsonValue &request : m_service.requests())
        n += request.toObject().value(QStringLiteral("path")).toString() == path ? 1 : 0;
    return n;
}

QStringList TestUpgradeMgr::installerRuns()
{
    QFile file(m_record);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Each non-empty line is one installer run; a missing file means none.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestUpgradeMgr::versionComparison_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("newer");
    QTest::newRow("last part, compared as numbers") << "1.1.5.10" << true;
    QTest::newRow("next build") << "1.1.5.2" << true;
    QTest::newRow("next minor") << "1.2.0.0" << true;
    QTest::newRow("next major") << "2.0.0.0" << true;
    QTest::newRow("same") << "1.1.5.1" << false;
    QTest::newRow("older") << "1.1.4.9" << false;
    QTest::newRow("older major, newer rest") << "0.9.9.9" << false;
    QTest::newRow("two parts") << "2.0" << false;
    QTest::newRow("three parts") << "1.1.6" << false;
    QTest::newRow("five parts") << "1.1.5.1.1" << false;
    QTest::newRow("empty part") << "1.1..9" << false;
    QTest::newRow("text part counts as 0") << "1.1.5.x" << false;
    QTest::newRow("text part, newer before it") << "1.1.6.x" << true;
    QTest::newRow("empty") << "" << false;
}

void TestUpgradeMgr::versionComparison()
{
    QFETCH(QString, version);
    QFETCH(bool, newer);
    QCOMPARE(m_upgrade->hasNewVersion(version), newer);
}

void TestUpgradeMgr::noNewerVersionOffersNothing()
{
    // With the default answer there is no newer version: no dialog is shown, and the check is a
    // GET with source=12.
    QSignalSpy noNew(m_upgrade, &UpgradeMgr::signal_on_no_new_version);
    m_upgrade->goCheck();
    QVERIFY(noNew.wait());
    QVERIFY(m_ui->shown.isEmpty());
    const QJsonObject request = m_service.lastRequest(QStringLiteral("/QXV1/Public/pcNewUpdate"));
    QCOMPARE(request.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
    QCOMPARE(request.value(QStringLiteral("query")).toObject().value(QStringLiteral("source")).toString(), QStringLiteral("12"));
}

void TestUpgradeMgr::failedCheckOffersNothing_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QJsonObject>("upgrade");
    // A server error, a body that is not JSON, and a newest version with two parts all end in
    // exactly one no-new-version signal and no dialog.
    QTest::newRow("server error") << "status" << QJsonObject();
    QTest::newRow("not JSON") << "nonjson" << QJsonObject();
    QTest::newRow("newest version in two parts") << "" << QJsonObject{ { "LatestVer", "2.0" } };
}

void TestUpgradeMgr::failedCheckOffersNothing()
{
    QFETCH(QString, mode);
    QFETCH(QJsonObject, upgrade);
    if (!mode.isEmpty())
        QVERIFY(m_service.setFault(QStringLiteral("/QXV1/Public/pcNewUpdate"), mode));
    if (!upgrade.isEmpty())
        QVERIFY(m_service.setUpgradeAnswer(upgrade));
    QSignalSpy noNew(m_upgrade, &UpgradeMgr::signal_on_no_new_version);
    m_upgrade->goCheck();
    QVERIFY(noNew.wait());
    QCOMPARE(noNew.size(), 1);
    QVERIFY(m_ui->shown.isEmpty());
}

void TestUpgradeMgr::secondCheckReplacesTheFirst()
{
    // Only the first request is held back, by 500 ms; the second check's answer arrives first.
    QVERIFY(m_service.setFault(QStringLiteral("/QXV1/Public/pcNewUpdate"), QStringLiteral("delay"),
                               { { QStringLiteral("delay_ms"), 500 }, { QStringLiteral("times"), 1 } }));
    QSignalSpy noNew(m_upgrade, &UpgradeMgr::signal_on_no_new_version);
    m_upgrade->goCheck();
    m_upgrade->goCheck();
    QVERIFY(noNew.wait());
    // The first answer, had it come, would be a second signal.
    QTest::qWait(800);
    QCOMPARE(noNew.size(), 1);
}

void TestUpgradeMgr::declinedOfferDownloadsNothing()
{
    QVERIFY(m_service.setUpgradeAnswer({ { "offer", "installer" } }));
    m_ui->answers = QStringList{ QStringLiteral("no") };
    m_upgrade->goCheck();
    QTRY_COMPARE(m_ui->count(QStringLiteral("ask:")), 1);
    const QString offer = m_ui->shown.first();
    // The offer question carries the new version and its notes from the service's answer.
    QVERIFY(offer.contains(QLatin1String("1.1.5.10")));
    QVERIFY(offer.contains(QLatin1String("Smoother whiteboard.")));
    // Gives a late download time to start; none does, and no progress dialog opens.
    QTest::qWait(100);
    QCOMPARE(requestsFor(QStringLiteral("/files/lessonry-setup.sh")), 0);
    QCOMPARE(m_ui->count(QStringLiteral("progress")), 0);
}

void TestUpgradeMgr::acceptedOfferInstallsAndQuits()
{
    // The service sends the MD5 in capitals; the file's is in small letters.
    QVERIFY(m_service.setUpgradeAnswer({ { "offer", "installer" } }));
    m_ui->answers = QStringList{ QStringLiteral("yes") };
    m_upgrade->goCheck();
    QTRY_VERIFY(m_ui->shown.contains(QStringLiteral("quit:124")));

    // The order is offer, progress, toast, quit 124, then close; the close after quit triggers the
    // cancel report, which adds no retry question.
    QCOMPARE(m_ui->shown, QStringList({ m_ui->shown.first(), QStringLiteral("progress"),
                                        QStringLiteral("toast:") + text("downloadedtoinstall"),
                                        QStringLiteral("quit:124"), QStringLiteral("close") }));
    QVERIFY(!m_ui->progress.isEmpty());
    QCOMPARE(m_ui->progress.last(), 100);
    // Only the main address is fetched; the backup address is never touched.
    QCOMPARE(requestsFor(QStringLiteral("/files/lessonry-setup.sh")), 1);
    QCOMPARE(requestsFor(QStringLiteral("/proxy/backup/lessonry-setup.sh")), 0);

    // The installer got its execute permission and ran as a process of its own.
    const QStringList installers = QDir(getDownloadInstallerDir()).entryList({ QStringLiteral("*.sh") }, QDir::Files);
    QCOMPARE(installers.size(), 1);
    // The downloaded script is executable, and its run record names that file.
    QVERIFY(QFileInfo(QDir(getDownloadInstallerDir()).filePath(installers.first())).isExecutable());
    QTRY_COMPARE(installerRuns().size(), 1);
    QVERIFY(installerRuns().first().contains(installers.first()));
}

void TestUpgradeMgr::wrongMd5DeletesFileAndKeepsRunning()
{
    // The announced MD5 does not match the installer's.
    QVERIFY(m_service.setUpgradeAnswer({ { "offer", "installer" }, { "FileMd5", "00000000000000000000000000000000" } }));
    m_ui->answers = QStringList{ QStringLiteral("yes") };
    m_upgrade->goCheck();
    // A mismatch shows "filedamaged", closes the progress dialog and never quits.
    QTRY_VERIFY(m_ui->shown.contains(QStringLiteral("critical:") + text("filedamaged")));
    QTRY_VERIFY(m_ui->shown.contains(QStringLiteral("close")));
    QVERIFY(!m_ui->shown.contains(QStringLiteral("quit:124")));
    // The damaged file is gone, so the next attempt downloads it again.
    QVERIFY(QDir(getDownloadInstallerDir()).entryList(QDir::Files).isEmpty());
    QTest::qWait(200);
    QVERIFY(installerRuns().isEmpty());

    // A second accepted offer downloads again because the damaged file was deleted: two requests,
    // two critical messages.
    m_ui->answers = QStringList{ QStringLiteral("yes") };
    m_upgrade->goCheck();
    QTRY_COMPARE(m_ui->count(QStringLiteral("critical:")), 2);
    QCOMPARE(requestsFor(QStringLiteral("/files/lessonry-setup.sh")), 2);
}

void TestUpgradeMgr::unreachableMainUrlAsksToRetryTheSameUrl()
{
    // The main address fails, the second one would work: only the main
    // address is ever tried, once more after the user asks for it.
    QVERIFY(m_service.setUpgradeAnswer({ { "offer", "installer" }, { "DownLoadMainUrl", m_service.baseUrl() + "/files/no-such-setup.sh" } }));
    // Yes to the offer, yes to the first retry question, no to the second: three questions in all,
    // two of them retry questions, and the main address is requested twice.
    m_ui->answers = QStringList{ QStringLiteral("yes"), QStringLiteral("yes"), QStringLiteral("no") };
    m_upgrade->goCheck();
    QTRY_COMPARE(m_ui->count(QStringLiteral("ask:")), 3);
    QCOMPARE(m_ui->count(QStringLiteral("ask:") + text("downloadingfailedtoretry")), 2);
    QTRY_COMPARE(requestsFor(QStringLiteral("/files/no-such-setup.sh")), 2);
    QCOMPARE(requestsFor(QStringLiteral("/proxy/backup/lessonry-setup.sh")), 0);
    QVERIFY(!m_ui->shown.contains(QStringLiteral("quit:124")));
}

void TestUpgradeMgr::cancelAbortsWithoutRetryQuestion()
{
    // The download stalls half-way, and the user cancels the dialog.
    QVERIFY(m_service.setUpgradeAnswer({ { "offer", "installer" } }));
    // The "stall" fault holds the installer download half-way, so the progress dialog stays open.
    QVERIFY(m_service.setFault(QStringLiteral("/files/lessonry-setup.sh"), QStringLiteral("stall")));
    m_ui->answers = QStringList{ QStringLiteral("yes") };
    m_upgrade->goCheck();
    QTRY_VERIFY(m_ui->shown.contains(QStringLiteral("progress")));
    QVERIFY(m_ui->cancel);
    // Calls the cancel callback as the dialog would; this aborts quietly, with no retry question
    // and no script left behind.
    m_ui->cancel();
    QTest::qWait(200);
    QCOMPARE(m_ui->count(QStringLiteral("ask:")), 1);
    QVERIFY(!m_ui->shown.contains(QStringLiteral("quit:124")));
    QVERIFY(QDir(getDownloadInstallerDir()).entryList({ QStringLiteral("*.sh") }, QDir::Files).isEmpty());
    QVERIFY(m_service.reset());
}

void TestUpgradeMgr::installerThatCannotStartKeepsRunning()
{
    // The "broken" offer downloads an installer that cannot start, which shows "upgradingerror"
    // and keeps the application running.
    QVERIFY(m_service.setUpgradeAnswer({ { "offer", "broken" } }));
    m_ui->answers = QStringList{ QStringLiteral("yes") };
    m_upgrade->goCheck();
    QTRY_VERIFY(m_ui->shown.contains(QStringLiteral("critical:") + text("upgradingerror")));
    QVERIFY(!m_ui->shown.contains(QStringLiteral("quit:124")));
}

void TestUpgradeMgr::installerOutsideTheWebIsNeitherCopiedNorRun_data()
{
    // A working installer whose MD5 matches, offered at an address that is
    // not on the web.
    QFile installer(QStringLiteral(LESSONRY_SOURCE_DIR "/tools/lessonservice/fixtures/lessonry-setup.sh"));
    QVERIFY(installer.open(QIODevice::ReadOnly));
    const QByteArray content = installer.readAll();
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("md5");
    // Upper-case hex, matching how the service sends the MD5, so only the address's scheme can
    // cause the refusal.
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex().toUpper());
    // A file URL and a data URL carrying the same installer bytes.
    QTest::newRow("file") << QUrl::fromLocalFile(installer.fileName()).toString() << md5;
    QTest::newRow("data") << QStringLiteral("data:application/x-sh;base64,") + QString::fromLatin1(content.toBase64()) << md5;
}

void TestUpgradeMgr::installerOutsideTheWebIsNeitherCopiedNorRun()
{
    QFETCH(QString, address);
    QFETCH(QString, md5);
    QVERIFY(m_service.setUpgradeAnswer({ { "offer", "installer" }, { "DownLoadMainUrl", address }, { "FileMd5", md5 } }));
    // Yes to the offer, no to the retry question that follows the refusal.
    m_ui->answers = QStringList { QStringLiteral("yes"), QStringLiteral("no") };
    m_upgrade->goCheck();
    // Refused as a failed download: the user may retry, nothing is installed.
    QTRY_COMPARE(m_ui->count(QStringLiteral("ask:") + text("downloadingfailedtoretry")), 1);
    QVERIFY(!m_ui->shown.contains(QStringLiteral("quit:124")));
    QVERIFY(QDir(getDownloadInstallerDir()).entryList(QDir::Files).isEmpty());
    // Nothing goes to the service's own installer path either.
    QCOMPARE(requestsFor(QStringLiteral("/files/lessonry-setup.sh")), 0);
    QTest::qWait(200);
    QVERIFY(installerRuns().isEmpty());
}

void TestUpgradeMgr::progressDialogClosedAfterFinishDoesNotAbort()
{
    // The real dialog reports a cancel when it is closed; after a finished
    // download that cancel finds no dialog held and aborts nothing.
    auto dialogs = std::make_unique<UpgradeDialogs>();
    UpgradeDialogs *real = dialogs.get();
    m_upgrade->setUi(std::move(dialogs));
    m_ui = nullptr;
    // The download slots are driven directly, with no check or network.
    m_upgrade->slot_onStart_download();
    QPointer<QProgressDialog> dialog = real->progressDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QCOMPARE(dialog->maximum(), 100);
    // The percentage is truncated for the dialog: 42.9 becomes 42.
    m_upgrade->slot_downloadProgress_download(42.9, 429, 1000);
    QCOMPARE(dialog->value(), 42);

    // Finishing closes the dialog, which reports a cancel; this message is the expected trace of
    // that report, and nothing is aborted.
    QTest::ignoreMessage(QtInfoMsg, "cancelled by failure");
    m_upgrade->slot_onFinish_download();
    // The manager releases the dialog right away, and the dialog itself is deleted later from the
    // event loop.
    QVERIFY(!real->progressDialog());
    QTRY_VERIFY(dialog.isNull());

    // The user's cancel closes the dialog for good, not only hides it.
    m_upgrade->slot_onStart_download();
    dialog = real->progressDialog();
    QVERIFY(dialog);
    // The dialog's only button is Cancel; clicking it releases the dialog and deletes it rather
    // than just hiding it.
    QPushButton *cancel = dialog->findChild<QPushButton *>();
    QVERIFY(cancel);
    cancel->click();
    QVERIFY(!real->progressDialog());
    QTRY_VERIFY(dialog.isNull());
}

LESSONRY_TEST_MAIN(TestUpgradeMgr)
#include "tst_upgrademgr.moc"
