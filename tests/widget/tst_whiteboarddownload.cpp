// The courseware download of the whiteboard against the stand-in lesson
// service: progress and opening, a file already on disk, the https and
// proxy retries, the stall watchdog, the end of the attempts, and a file
// that downloads but is no courseware.

#include "actionlogreader.h"
#include "testmain.h"

#include "utility/actionlog.h"
#include "lessonservice.h"
#include "messagecatcher.h"
#include "testutil.h"

#include "mgr/appcontext.h"
#include "mgr/http/networkdownloadreplyholder.h"
#include "mgr/singleton.h"
#include "utility/appdirs.h"
#include "utility/translatelanguage.h"
#include "utility/widget/loadingwidget.h"
#include "widget/widgetwhiteboard.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QLabel>
#include <QTest>

#include <cmath>

#include <memory>

namespace {

// The path the lesson service serves the courseware at. A proxied request's path ends with it too,
// so requestsFor(kCoursewarePath) counts plain, https and proxy requests together.
const QString kCoursewarePath = QStringLiteral("/files/courseware.pdf");

// A PDF that opens and claims one page, but whose page tree is a cycle:
// the page tree root's only kid has the root as its only kid. The cross
// reference table is exact, so nothing needs repairing.
QByteArray cyclicPageTreePdf()
{
    // Object 1 is the catalog, object 2 the root Pages node whose only kid is 3, and object 3 a
    // Pages node whose only kid is 2 again. Both nodes claim a count of one page, so the cycle
    // only shows when the tree is walked.
    const QByteArray objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    // The table has one subsection, "0 4", for objects 0 to 3, and it starts with the free entry
    // of object 0.
    QByteArray xref = "xref\n0 4\n0000000000 65535 f \n";
    int number = 0;
    for (const QByteArray &object : objects) {
        // The offset is taken before the object is appended, so it is where the object begins. The
        // first is 9, the length of the header line, written "0000000009 00000 n ".
        xref += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        pdf += QByteArray::number(++number) + " 0 obj\n" + object + "\nendobj\n";
    }
    // startxref must give the byte where the table begins, so the offset is read only after every
    // object has been written.
    const int xrefOffset = pdf.size();
    pdf += xref + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xrefOffset) + "\n%%EOF\n";
    return pdf;
}

// The text the loading panel should show for a file that downloaded but cannot be read. Tests
// check that it is not empty first, so comparing against it proves something.
QString unreadableText()
{
    return Translatelanguage::instance()->getText(QStringLiteral("coursewareunreadable"));
}

// Relative luminance from 0 (black) to 1 (white). Each channel is linearised (small values divided
// by 12.92, the rest raised to the power 2.4) and then weighted, with green weighted most.
double luminance(const QColor &color)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// The contrast of a label's text against the board's dark grey, which the
// loading panel lets through (1 to 21; 4.5 reads well).
double contrastOnTheBoard(QLabel *label)
{
    // Polishing first applies the style, so the palette read next holds the colour the label
    // really draws with.
    label->ensurePolished();
    const double text = luminance(label->palette().color(label->foregroundRole()));
    // For this grey the result is about 0.0585. White text then gives (1 + 0.05) / (0.0585 + 0.05)
    // ≈ 9.7, and black text only about 2.2.
    const double board = luminance(QColor(70, 68, 68));
    // The lighter luminance goes on top, so the ratio is the same whichever of the two is the
    // text.
    return (qMax(text, board) + 0.05) / (qMin(text, board) + 0.05);
}

} // namespace

// Each slot starts from init(): the lesson service is reset, the download folder is emptied, a new
// action log file is used, and the timeout and proxy are set to their defaults.
class TestWhiteboardDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void downloadsOpensAndReuses();
    void httpsThenProxyAfterFailures();
    void attemptsEndInTheFailureState();
    void stallTurnsToTheProxy();
    void stallOnTheProxyEnds();
    void downloadedFileThatIsNoCourseware();
    void damagedCachedFileIsFetchedAgain();
    void unreadableFirstPageIsNotOpened_data();
    void unreadableFirstPageIsNotOpened();
    void downloadedFileWithUnreadableFirstPage();
    void cachedFileWithUnreadableFirstPageIsFetchedAgain();
    void emptyAddress();
    void proxyAddress_data();
    void proxyAddress();

private:
    std::unique_ptr<WidgetWhiteBoard> board(const QString &url);
    int requestsFor(const QString &pathPart);
    void configure(const QString &timeout, const QString &proxy);

    // Records each request it receives; setFault makes chosen paths fail, stall, redirect or
    // answer with another body.
    LessonService m_service;
    QTemporaryDir m_dir;
    // Reads back the action log entries by name, so tests can count the start, finish and fail
    // events.
    ActionLogReader m_log;
};

// The temporary folder and the service are created once and shared by all tests. Per-test state is
// cleared in init() instead.
void TestWhiteboardDownload::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_service.start());
}

void TestWhiteboardDownload::init()
{
    // The counter gives each test its own log file (action1.log, action2.log and so on), so
    // named() sees only that test's entries.
    static int run = 0;
    QVERIFY(m_service.reset());
    QVERIFY(ActionLog::instance()->init(m_log.use(m_dir.filePath(QStringLiteral("action%1.log").arg(++run)))));
    // Every test starts without a cached courseware.
    QDir(getResourceDownloadPath()).removeRecursively();
    QDir().mkpath(getResourceDownloadPath());
    // A 15 second stall timeout and a proxy under the service's own /proxy/cdn/, so proxied
    // requests reach the same service. The stall tests lower the timeout to 1.
    configure(QStringLiteral("15"), m_service.baseUrl() + QStringLiteral("/proxy/cdn/"));
}

void TestWhiteboardDownload::configure(const QString &timeout, const QString &proxy)
{
    // A freshly built config, so any field not set here keeps its default, and nothing from an
    // earlier configure() call carries over.
    AppConfigData config;
    config.materialStagnateTimeout = timeout;
    config.materialProxyServer = proxy;
    Singleton<AppContext>::instance()->setAppConfig(config);
}

std::unique_ptr<WidgetWhiteBoard> TestWhiteboardDownload::board(const QString &url)
{
    auto board = std::make_unique<WidgetWhiteBoard>();
    board->setPrerenderEnabled(false);
    board->resize(1190, 840);
    board->show();
    // The board gets the material id "m1" and this address. downloadPdf() later fetches from the
    // address.
    board->setMaterialInfo(QStringLiteral("m1"), url, QString());
    return board;
}

int TestWhiteboardDownload::requestsFor(const QString &pathPart)
{
    int count = 0;
    // contains() returns a bool, which adds 0 or 1, so the total is the number of recorded request
    // paths that hold the substring.
    for (const QJsonValue &request : m_service.requests())
        count += request.toObject().value("path").toString().contains(pathPart);
    return count;
}

void TestWhiteboardDownload::downloadsOpensAndReuses()
{
    const QString url = m_service.fixtureUrl("courseware.pdf");
    auto first = board(url);
    QSignalSpy pages(first.get(), &WidgetWhiteBoard::returnPageNum);
    first->downloadPdf();
    QTRY_VERIFY(first->isDocumentOpen());
    QCOMPARE(first->pageCount(), 4);
    QCOMPARE(pages.size(), 1);
    QCOMPARE(first->loadingPanel()->getLoadingState(), int(LoadingWidget::StateHidden));
    // A single attempt was enough; the counter only grows when a retry is made.
    QCOMPARE(first->getDownloadTimes(), 1);
    // The start event's info wraps the requested address as {url:...}.
    QCOMPARE(m_log.named("class_download_pdf_start").first().info, "{url:" + url + "}");
    QCOMPARE(m_log.named("class_download_pdf_finish").size(), 1);

    // A second board finds the file on disk and asks the service nothing.
    const int before = requestsFor(kCoursewarePath);
    auto second = board(url);
    QSignalSpy opened(second.get(), &WidgetWhiteBoard::signal_documentOpened);
    second->downloadPdf();
    // Opened on the render thread, not in the call.
    QVERIFY(!second->isDocumentOpen());
    QVERIFY(opened.wait());
    QCOMPARE(opened.first().first().toBool(), true);
    QVERIFY(second->isDocumentOpen());
    QCOMPARE(second->loadingPanel()->getLoadingState(), int(LoadingWidget::StateHidden));
    // No request was added, so the second board took the cached file.
    QCOMPARE(requestsFor(kCoursewarePath), before);
    // The https form of the address counts as the same file too.
    QString https = url;
    https.replace("http://", "https://");
    // The cached file is moved to the name getFilePath() gives for the https form of the address.
    // isAlreadyDownloaded() must then find it there and report that path.
    QVERIFY(QFile::rename(NetWorkDownloadReplyHolder::getFilePath(url, getResourceDownloadPath()),
                          NetWorkDownloadReplyHolder::getFilePath(https, getResourceDownloadPath())));
    QString found;
    QVERIFY(second->isAlreadyDownloaded(found));
    QCOMPARE(found, NetWorkDownloadReplyHolder::getFilePath(https, getResourceDownloadPath()));
}

void TestWhiteboardDownload::httpsThenProxyAfterFailures()
{
    // The plain address answers 500 once and is served normally afterwards.
    QVERIFY(m_service.setFault(kCoursewarePath, "status", { { "status", 500 }, { "times", 1 } }));
    auto b = board(m_service.fixtureUrl("courseware.pdf"));
    b->downloadPdf();
    // plain (500), https (no TLS on the stand-in), then the proxy.
    QTRY_VERIFY_WITH_TIMEOUT(b->isDocumentOpen(), 15000);
    // Three attempts: plain, then https, then the proxy. Only the proxy one succeeds.
    QCOMPARE(b->getDownloadTimes(), 3);
    QCOMPARE(requestsFor("/proxy/cdn/"), 1);
    // Two fail events, one for each attempt that failed before the proxy attempt opened the
    // document.
    QCOMPARE(m_log.named("class_download_pdf_fail").size(), 2);
    // Once the document is open, the board no longer reports using the proxy.
    QVERIFY(!b->isUsingProxy());
}

// The holder reports finish right after failure: the finish of the failed
// transfer must not clear the proxy flag of the transfer started in its
// place, or the proxy would be tried again and again.
void TestWhiteboardDownload::attemptsEndInTheFailureState()
{
    // Each fault lasts 100 requests, far more than the attempts made, so no attempt can succeed.
    QVERIFY(m_service.setFault(kCoursewarePath, "status", { { "status", 500 }, { "times", 100 } }));
    QVERIFY(m_service.setFault("/proxy/cdn/files/courseware.pdf", "status", { { "status", 404 }, { "times", 100 } }));
    MessageCatcher log;
    auto b = board(m_service.fixtureUrl("courseware.pdf"));
    b->downloadPdf();
    QTRY_COMPARE_WITH_TIMEOUT(b->loadingPanel()->getLoadingState(), int(LoadingWidget::StateNetworkFailure), 15000);
    // Pending events are handled before the counts are checked, so a fourth attempt started from
    // the event loop would show up in them.
    TestUtil::drainEvents(); // nothing more may start by itself
    QCOMPARE(b->loadingPanel()->stateText(LoadingWidget::StateNetworkFailure), QStringLiteral("The network is busy"));
    QCOMPARE(b->getDownloadTimes(), 3);
    // The logged proxy flag of 1 shows that the last failure came from the proxy attempt.
    QVERIFY(log.contains(QStringLiteral("<MaterialDownload> download pdf file through proxy is error! bUseProxy:1")));
    QCOMPARE(requestsFor("/proxy/cdn/"), 1);
    QCOMPARE(m_log.named("class_download_pdf_fail").size(), 3);

    // The panel's reload starts again at the plain address.
    QVERIFY(m_service.reset());
    // After the service is reset, a reload counts its attempts from 1 again and succeeds on the
    // plain address.
    b->slot_reDownload();
    QTRY_VERIFY_WITH_TIMEOUT(b->isDocumentOpen(), 15000);
    QCOMPARE(b->getDownloadTimes(), 1);
}

void TestWhiteboardDownload::stallTurnsToTheProxy()
{
    // A one second timeout, so the stalled request is given up quickly.
    configure(QStringLiteral("1"), m_service.baseUrl() + QStringLiteral("/proxy/cdn/"));
    QVERIFY(m_service.setFault(kCoursewarePath, "stall"));
    auto b = board(m_service.fixtureUrl("courseware.pdf"));
    b->downloadPdf();
    QTRY_VERIFY_WITH_TIMEOUT(b->isDocumentOpen(), 15000);
    // Two attempts: the stalled plain request, then the proxy. No https attempt comes between them
    // after a stall.
    QCOMPARE(b->getDownloadTimes(), 2);
    QCOMPARE(requestsFor("/proxy/cdn/"), 1);
    QCOMPARE(b->loadingPanel()->getLoadingState(), int(LoadingWidget::StateHidden));
}

void TestWhiteboardDownload::stallOnTheProxyEnds()
{
    configure(QStringLiteral("1"), m_service.baseUrl() + QStringLiteral("/proxy/cdn/"));
    QVERIFY(m_service.setFault(kCoursewarePath, "stall"));
    QVERIFY(m_service.setFault("/proxy/cdn/files/courseware.pdf", "stall"));
    auto b = board(m_service.fixtureUrl("courseware.pdf"));
    b->downloadPdf();
    QTRY_COMPARE_WITH_TIMEOUT(b->loadingPanel()->getLoadingState(), int(LoadingWidget::StateNetworkFailure), 15000);
    QVERIFY(!b->isDocumentOpen());
    // Once the proxy also stalls there is no third attempt, and the panel shows the failure state.
    QCOMPARE(b->getDownloadTimes(), 2);
}

// A complete download that is no PDF: reported as a file that cannot be
// read (not as a busy network), and not offered again from the cache. A
// reload that then fails on the network says so again.
void TestWhiteboardDownload::downloadedFileThatIsNoCourseware()
{
    // The courseware address redirects once to an image. The transfer completes, but what arrives
    // is no PDF.
    QVERIFY(m_service.setFault(kCoursewarePath, "redirect", { { "location", "/files/cover.png" }, { "times", 1 } }));
    const QString url = m_service.fixtureUrl("courseware.pdf");
    auto b = board(url);
    // The network text is read before the download, so the last comparison shows the panel has
    // switched back to it.
    const QString networkText = b->loadingPanel()->stateText(LoadingWidget::StateNetworkFailure);
    QCOMPARE(networkText, QStringLiteral("The network is busy"));
    QVERIFY(!unreadableText().isEmpty());
    b->downloadPdf();
    QTRY_COMPARE_WITH_TIMEOUT(b->loadingPanel()->getLoadingState(), int(LoadingWidget::StateNetworkFailure), 15000);
    QVERIFY(!b->isDocumentOpen());
    QCOMPARE(b->loadingPanel()->stateText(LoadingWidget::StateNetworkFailure), unreadableText());
    // Each failure label must reach a contrast of at least 4.5 against the board's grey. A failing
    // case reports the label's name and its ratio.
    for (const char *name : { "labelLoadingFailure", "labelLoadingNum", "labelLoadingNoData" }) {
        const double contrast = contrastOnTheBoard(b->loadingPanel()->findChild<QLabel *>(QLatin1String(name)));
        QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name)).arg(contrast)));
    }
    // The file that was no courseware was not left in the download folder, so the next start
    // cannot offer it again.
    QVERIFY(!QFile::exists(NetWorkDownloadReplyHolder::getFilePath(url, getResourceDownloadPath())));
    QCOMPARE(m_log.named("class_download_pdf_finish").size(), 0);

    QVERIFY(m_service.setFault(kCoursewarePath, "status", { { "status", 500 }, { "times", 100 } }));
    QVERIFY(m_service.setFault("/proxy/cdn/files/courseware.pdf", "status", { { "status", 404 }, { "times", 100 } }));
    b->slot_reDownload();
    QTRY_COMPARE_WITH_TIMEOUT(b->loadingPanel()->getLoadingState(), int(LoadingWidget::StateLoading), 15000);
    // Waiting for the loading state first proves the reload really began. Without that, the
    // earlier failure state would satisfy the next wait at once.
    QTRY_COMPARE_WITH_TIMEOUT(b->loadingPanel()->getLoadingState(), int(LoadingWidget::StateNetworkFailure), 15000);
    QCOMPARE(b->loadingPanel()->stateText(LoadingWidget::StateNetworkFailure), networkText);

    QVERIFY(m_service.reset());
    b->slot_reDownload();
    QTRY_VERIFY_WITH_TIMEOUT(b->isDocumentOpen(), 15000);
}

void TestWhiteboardDownload::damagedCachedFileIsFetchedAgain()
{
    const QString url = m_service.fixtureUrl("courseware.pdf");
    // A cached file that has only a PDF header is not opened. The board fetches the courseware
    // instead, with exactly one request.
    QVERIFY(TestUtil::writeFile(NetWorkDownloadReplyHolder::getFilePath(url, getResourceDownloadPath()), "%PDF-1.4 but nothing else"));
    auto b = board(url);
    b->downloadPdf();
    QTRY_VERIFY_WITH_TIMEOUT(b->isDocumentOpen(), 15000);
    QCOMPARE(requestsFor(kCoursewarePath), 1);
}

void TestWhiteboardDownload::unreadableFirstPageIsNotOpened_data()
{
    QTest::addColumn<QSize>("view");
    // Both rows run the same checks; only the size of the view differs.
    QTest::newRow("sized view") << QSize(1190, 840);
    QTest::newRow("view of no size yet") << QSize(0, 0);
}

void TestWhiteboardDownload::unreadableFirstPageIsNotOpened()
{
    QFETCH(QSize, view);
    const QString cyclic = m_dir.filePath("cyclic.pdf");
    QVERIFY(TestUtil::writeFile(cyclic, cyclicPageTreePdf()));

    WidgetWhiteBoard b;
    b.setPrerenderEnabled(false);
    b.setAttribute(Qt::WA_DontShowOnScreen);
    // With a minimum size of zero, resize(0, 0) really leaves the board without a size.
    b.setMinimumSize(0, 0);
    b.resize(view);
    // A shown window gets the size of its form: the empty view is not shown.
    if (!view.isEmpty())
        b.show();
    QSignalSpy pages(&b, &WidgetWhiteBoard::returnPageNum);
    // The cyclic file is refused, and the board reports no open document and no pages.
    QVERIFY(!b.openPdf(cyclic));
    QVERIFY(!b.isDocumentOpen());
    QCOMPARE(b.pageCount(), 0);
    // After a good document too: the bad one replaces it and is refused.
    QVERIFY(b.openPdf(QStringLiteral(LESSONRY_SOURCE_DIR "/tools/lessonservice/fixtures/courseware.pdf")));
    QVERIFY(!b.openPdf(cyclic));
    QVERIFY(!b.isDocumentOpen());
    // After the refusal the good document's page size is gone too, so nothing of it is kept.
    QVERIFY(b.pageImageSize().isEmpty());
    b.resize(1000, 700);
    // A later resize does not bring either document back.
    QVERIFY(!b.isDocumentOpen());
    // returnPageNum comes once, for the good document, and only in the shown view. The cyclic file
    // never emits it.
    QCOMPARE(pages.size(), view.isEmpty() ? 0 : 1);
}

// The service answers with a PDF whose first page cannot be read: no
// success, and the file is not kept for the next start.
void TestWhiteboardDownload::downloadedFileWithUnreadableFirstPage()
{
    // The body is replaced once by the cyclic PDF. All of its bytes are ASCII, so fromLatin1 keeps
    // them one to one.
    QVERIFY(m_service.setFault(kCoursewarePath, "body",
                               { { "body", QString::fromLatin1(cyclicPageTreePdf()) }, { "times", 1 } }));
    const QString url = m_service.fixtureUrl("courseware.pdf");
    auto b = board(url);
    b->downloadPdf();
    QTRY_COMPARE_WITH_TIMEOUT(b->loadingPanel()->getLoadingState(), int(LoadingWidget::StateNetworkFailure), 15000);
    QVERIFY(!b->isDocumentOpen());
    QCOMPARE(b->loadingPanel()->stateText(LoadingWidget::StateNetworkFailure), unreadableText());
    QCOMPARE(m_log.named("class_download_pdf_finish").size(), 0);
    // One fail event and no finish event: an unreadable first page counts as a failed download.
    QCOMPARE(m_log.named("class_download_pdf_fail").size(), 1);
    QVERIFY(!QFile::exists(NetWorkDownloadReplyHolder::getFilePath(url, getResourceDownloadPath())));
    QString found;
    // Because the file was deleted, the cache offers nothing on the next try.
    QVERIFY(!b->isAlreadyDownloaded(found));

    b->slot_reDownload();
    QTRY_VERIFY_WITH_TIMEOUT(b->isDocumentOpen(), 15000);
    // The reload fetches the real file, so the courseware path has been requested twice in all.
    QCOMPARE(requestsFor(kCoursewarePath), 2);
}

void TestWhiteboardDownload::cachedFileWithUnreadableFirstPageIsFetchedAgain()
{
    const QString url = m_service.fixtureUrl("courseware.pdf");
    // The cached file has the cyclic page tree. The board must fetch the courseware again rather
    // than keep that file.
    QVERIFY(TestUtil::writeFile(NetWorkDownloadReplyHolder::getFilePath(url, getResourceDownloadPath()), cyclicPageTreePdf()));
    auto b = board(url);
    b->downloadPdf();
    QTRY_VERIFY_WITH_TIMEOUT(b->isDocumentOpen(), 15000);
    QCOMPARE(requestsFor(kCoursewarePath), 1);
    // The page count is the fetched file's 4, not the single page the cached file claimed.
    QCOMPARE(b->pageCount(), 4);
}

void TestWhiteboardDownload::emptyAddress()
{
    // An address of only spaces counts as empty. No attempt is made, the panel shows the no-data
    // state, and the fail event's info reads url:empty.
    auto b = board(QStringLiteral("  "));
    b->downloadPdf();
    QCOMPARE(b->loadingPanel()->getLoadingState(), int(LoadingWidget::StateNoData));
    QCOMPARE(m_log.named("<MaterialDownload> class_download_pdf_fail").first().info, QString("url:empty"));
    QCOMPARE(b->getDownloadTimes(), 0);
}

void TestWhiteboardDownload::proxyAddress_data()
{
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    // With no proxy configured the address is returned as given.
    QTest::newRow("no proxy: unchanged") << QString() << "http://cdn.example.com/a/b.pdf" << "http://cdn.example.com/a/b.pdf";
    // The scheme and host are replaced by the proxy base, and the path after the host is appended
    // to it.
    QTest::newRow("host replaced") << "http://proxy.example.com/p/" << "http://cdn.example.com/a/b.pdf"
                                   << "http://proxy.example.com/p/a/b.pdf";
    // An https address is mapped to the proxy's own http base as well.
    QTest::newRow("https host") << "http://proxy.example.com/p/" << "https://cdn.example.com/b.pdf"
                                << "http://proxy.example.com/p/b.pdf";
}

void TestWhiteboardDownload::proxyAddress()
{
    QFETCH(QString, proxy);
    QFETCH(QString, url);
    QFETCH(QString, expected);
    // Each row configures its own proxy before the board is built. getProxyUrl() then works from
    // that config.
    configure(QStringLiteral("15"), proxy);
    WidgetWhiteBoard b;
    QCOMPARE(b.getProxyUrl(url), expected);
}

LESSONRY_TEST_MAIN(TestWhiteboardDownload)
#include "tst_whiteboarddownload.moc"
