// The PDF layer against real files: the stand-in service's courseware, a
// damaged copy, one whose page tree is gone, a password-protected one, an
// empty and a non-PDF file.
#include "platform/pdf/pdfdocument.h"
#include "testmessages.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Every test opening this file expects 4 pages of 595 by 420 each and a teal band over white
// paper, so the checks below depend on its content staying as it is.
const QString kCourseware = QStringLiteral(LESSONRY_SOURCE_DIR "/tools/lessonservice/fixtures/courseware.pdf");

// Joins a fixture name onto the pdf folder of the test data directory, e.g. "locked.pdf" becomes
// LESSONRY_TEST_DATA_DIR "/pdf/locked.pdf".
QString pdfFixture(const char *name)
{
    return QStringLiteral(LESSONRY_TEST_DATA_DIR "/pdf/") + QLatin1String(name);
}

// Lets unique_ptr hand the instance back through the library's own destroy call instead of delete,
// so it is released even when a QVERIFY returns from the test early.
struct InstanceDeleter
{
    void operator()(PdfDocument *instance) const { DestoryPdfInstance(instance); }
};
using Instance = std::unique_ptr<PdfDocument, InstanceDeleter>;

// Passes the path as UTF-16 code units, which stay valid for the duration of the call because path
// outlives it; callers without a password get the default.
bool openPath(PdfDocument *doc, const QString &path, const char *password = "")
{
    return doc->open(reinterpret_cast<const char16_t *>(path.utf16()), password);
}

// A render record that frees its pixels.
struct Rendered
{
    // Filled in by renderPage; the refusal tests read its pixels and width afterwards to see that
    // nothing was left behind.
    PdfRenderRecord record;
    // Runs even when a QVERIFY returns early; FreePdfPixels(nullptr) is exercised in
    // nullArgumentsAreHarmless, so a record from a refused render goes through the same call.
    ~Rendered() { FreePdfPixels(record.pixels); }
    QImage image() const
    {
        // QImage wraps the pixel buffer without copying it, so the image must not outlive this
        // Rendered; bytesPerLine tells QImage where each row starts.
        return QImage(record.pixels, record.width, record.height, record.bytesPerLine, QImage::Format_ARGB32);
    }
};

} // namespace

class TestPdfDocument : public QObject
{
    Q_OBJECT

private slots:
    void opensCoursewareWithPagesAndSizes();
    void rendersAtScales_data();
    void rendersAtScales();
    void refusesBadScales_data();
    void refusesBadScales();
    void refusesPagesOutOfRange_data();
    void refusesPagesOutOfRange();
    void refusesFilesItCannotRead_data();
    void refusesFilesItCannotRead();
    void opensLockedFileWithItsPassword();
    void failedOpenLeavesNothingOpen();
    void opensNonAsciiPath();
    void closedDocumentRendersNothing();
    void nullArgumentsAreHarmless();
};

void TestPdfDocument::opensCoursewareWithPagesAndSizes()
{
    Instance doc(GetPdfInstance());
    QVERIFY(doc);
    // A fresh instance holds no document, so it reports 0 pages before any open.
    QCOMPARE(doc->pageCount(), 0);
    QVERIFY(openPath(doc.get(), kCourseware));
    // After a successful open the error text must be empty, not left over from an earlier call.
    QCOMPARE(QString::fromUtf8(doc->lastError()), QString());
    QCOMPARE(doc->pageCount(), 4);
    for (int page = 0; page < 4; ++page) {
        // Seeded with -1 so the comparisons prove that pageSize wrote both entries.
        float size[2] = { -1, -1 };
        doc->pageSize(page, size);
        QCOMPARE(size[0], 595.0f);
        QCOMPARE(size[1], 420.0f);
    }
}

void TestPdfDocument::rendersAtScales_data()
{
    QTest::addColumn<float>("scale");
    // The scale is a percentage: 100 gives one pixel per page unit, so page 1 comes out at about
    // 595 by 420.
    QTest::newRow("natural size") << 100.0f;
    QTest::newRow("half") << 50.0f;
    QTest::newRow("double") << 200.0f;
    QTest::newRow("odd zoom") << 37.5f;
    // At 1% the page is 595 * 0.01 = 5.95 by 420 * 0.01 = 4.2, about 6 by 4 pixels, which still
    // has to be rendered rather than refused.
    QTest::newRow("tiny") << 1.0f;
}

void TestPdfDocument::rendersAtScales()
{
    QFETCH(float, scale);
    Instance doc(GetPdfInstance());
    QVERIFY(openPath(doc.get(), kCourseware));

    Rendered out;
    // Page indices start at 0, so 1 is the second of the four pages.
    QVERIFY2(doc->renderPage(1, &out.record, scale), doc->lastError());
    // Page size and image size are in one unit, scaled by scale / 100.
    QVERIFY(std::abs(out.record.width - 595 * scale / 100) <= 1);
    QVERIFY(std::abs(out.record.height - 420 * scale / 100) <= 1);
    // Four bytes per pixel and no padding at the end of a row.
    QCOMPARE(out.record.bytesPerLine, out.record.width * 4);
    QVERIFY(out.record.pixels);

    // White paper under a teal title band (red 0x2e, green 0xc4, blue 0xb6
    // in the page): the channels land where ARGB32 expects them.
    const QImage image = out.image();
    // The bottom-right corner must be plain paper: 0xFFFFFFFF is alpha 255 and white in every
    // channel.
    QCOMPARE(image.pixel(image.width() - 1, image.height() - 1), 0xFFFFFFFFu);
    // The band colour at pixel (1, 1) is only checked at 50% and above, each channel within 2 of
    // the page's value; smaller renders skip it.
    if (scale >= 50) {
        const QRgb band = image.pixel(1, 1);
        QVERIFY2(std::abs(qRed(band) - 0x2e) <= 2 && std::abs(qGreen(band) - 0xc4) <= 2
                     && std::abs(qBlue(band) - 0xb6) <= 2,
                 qPrintable(QString::number(band, 16)));
    }
    // Every pixel must be fully opaque and at least one must differ from white, so a blank or a
    // transparent render fails.
    bool opaque = true;
    bool inked = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            opaque = opaque && qAlpha(pixel) == 255;
            // Masking off the alpha byte lets only the colour decide whether a pixel carries ink.
            inked = inked || (pixel & 0xFFFFFF) != 0xFFFFFF;
        }
    }
    QVERIFY(opaque);
    QVERIFY(inked);
}

void TestPdfDocument::refusesBadScales_data()
{
    QTest::addColumn<float>("scale");
    // Each row must be refused: zero or negative, not finite, or so large the image would be too
    // big; 1.0e6 percent would make page 0 595 * 1.0e6 / 100 = 5.95 million pixels wide.
    QTest::newRow("zero") << 0.0f;
    QTest::newRow("negative") << -100.0f;
    QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("infinite") << std::numeric_limits<float>::infinity();
    QTest::newRow("minus infinite") << -std::numeric_limits<float>::infinity();
    QTest::newRow("too large an image") << 1.0e6f;
    QTest::newRow("largest float") << std::numeric_limits<float>::max();
}

void TestPdfDocument::refusesBadScales()
{
    QFETCH(float, scale);
    Instance doc(GetPdfInstance());
    QVERIFY(openPath(doc.get(), kCourseware));
    Rendered out;
    // Page 0 exists, so only the scale can be the reason for the refusal.
    QVERIFY(!doc->renderPage(0, &out.record, scale));
    QVERIFY(!out.record.pixels);
    QCOMPARE(out.record.width, 0);
    // lastError is a C string; reading its first character checks that the refusal left a
    // non-empty message.
    QVERIFY(*doc->lastError());
    // The document is still usable.
    QVERIFY(doc->renderPage(0, &out.record, 10));
}

void TestPdfDocument::refusesPagesOutOfRange_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("-1") << -1;
    // 4 equals the page count, one past the last valid index 3.
    QTest::newRow("page count") << 4;
    // INT_MAX and INT_MIN must be refused just like -1, so the range check has to hold at both
    // ends of int.
    QTest::newRow("INT_MAX") << std::numeric_limits<int>::max();
    QTest::newRow("INT_MIN") << std::numeric_limits<int>::min();
}

void TestPdfDocument::refusesPagesOutOfRange()
{
    QFETCH(int, page);
    Instance doc(GetPdfInstance());
    QVERIFY(openPath(doc.get(), kCourseware));
    Rendered out;
    QVERIFY(!doc->renderPage(page, &out.record, 100));
    QVERIFY(!out.record.pixels);
    QVERIFY(QByteArray(doc->lastError()).contains("out of range"));
    // Seeded with -1 so the check proves pageSize writes zeros for a page it refuses rather than
    // leaving the array alone.
    float size[2] = { -1, -1 };
    doc->pageSize(page, size);
    QCOMPARE(size[0], 0.0f);
    QCOMPARE(size[1], 0.0f);
}

void TestPdfDocument::refusesFilesItCannotRead_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("reason");
    // Columns: the file, the password to open it with, and text the error message must contain.
    QTest::newRow("damaged") << pdfFixture("damaged.pdf") << QByteArray() << QByteArray("cannot open");
    QTest::newRow("page tree gone") << pdfFixture("nopages.pdf") << QByteArray() << QByteArray("no pages");
    QTest::newRow("locked, no password") << pdfFixture("locked.pdf") << QByteArray() << QByteArray("password");
    QTest::newRow("locked, wrong password") << pdfFixture("locked.pdf") << QByteArray("guess") << QByteArray("password");
    QTest::newRow("missing") << QStringLiteral("/nonexistent/courseware.pdf") << QByteArray() << QByteArray("cannot open");
    // Bare names are keys into the table of files the test writes itself; the test swaps each for
    // a full path in a temporary directory.
    QTest::newRow("empty") << QStringLiteral("empty.pdf") << QByteArray() << QByteArray("cannot open");
    QTest::newRow("not a PDF") << QStringLiteral("text.pdf") << QByteArray() << QByteArray("cannot open");
    // Only the PDF signature: the file starts like a PDF and holds nothing after it.
    QTest::newRow("signature only") << QStringLiteral("signature.pdf") << QByteArray() << QByteArray("cannot open");
}

void TestPdfDocument::refusesFilesItCannotRead()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, reason);
    QTemporaryDir dir;
    // Contents for the bare names above; empty.pdf gets zero bytes, the other two a few bytes that
    // are not a readable PDF.
    const QHash<QString, QByteArray> made {
        { QStringLiteral("empty.pdf"), QByteArray() },
        { QStringLiteral("text.pdf"), QByteArray("Lesson notes, not a PDF at all.\n") },
        { QStringLiteral("signature.pdf"), QByteArray("%PDF-") },
    };
    if (made.contains(path)) {
        // The QFile goes out of scope when this block ends, which flushes and closes it before the
        // library opens the path.
        QFile file(dir.filePath(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(made.value(path));
        path = file.fileName();
    }

    Instance doc(GetPdfInstance());
    // constData() of a null QByteArray still points at an empty string, so rows without a password
    // pass an empty password, not null.
    QVERIFY(!openPath(doc.get(), path, password.constData()));
    QVERIFY2(QByteArray(doc->lastError()).contains(reason), doc->lastError());
    // After any failed open nothing counts as open: no pages, and rendering page 0 is refused.
    QCOMPARE(doc->pageCount(), 0);
    Rendered out;
    QVERIFY(!doc->renderPage(0, &out.record, 100));
}

void TestPdfDocument::opensLockedFileWithItsPassword()
{
    Instance doc(GetPdfInstance());
    // With its right password the locked copy opens and holds the same four pages as the
    // courseware.
    QVERIFY2(openPath(doc.get(), pdfFixture("locked.pdf"), "lesson-user"), doc->lastError());
    QCOMPARE(doc->pageCount(), 4);
    Rendered out;
    // Page 3 is the last page of the four.
    QVERIFY(doc->renderPage(3, &out.record, 50));
}

void TestPdfDocument::failedOpenLeavesNothingOpen()
{
    Instance doc(GetPdfInstance());
    QVERIFY(openPath(doc.get(), kCourseware));
    // A failed open does not keep the document that was open before it.
    QVERIFY(!openPath(doc.get(), pdfFixture("damaged.pdf")));
    QCOMPARE(doc->pageCount(), 0);
    Rendered out;
    QVERIFY(!doc->renderPage(0, &out.record, 100));
    // The same instance opens again after the failure.
    QVERIFY(openPath(doc.get(), kCourseware));
    QCOMPARE(doc->pageCount(), 4);
}

void TestPdfDocument::opensNonAsciiPath()
{
    QTemporaryDir dir;
    // Non-ASCII characters and a space in the file name: the path must reach the library intact
    // through UTF-16.
    const QString path = dir.filePath(QStringLiteral("课件 Übung.pdf"));
    QVERIFY(QFile::copy(kCourseware, path));
    Instance doc(GetPdfInstance());
    QVERIFY2(openPath(doc.get(), path), doc->lastError());
    QCOMPARE(doc->pageCount(), 4);
}

void TestPdfDocument::closedDocumentRendersNothing()
{
    Instance doc(GetPdfInstance());
    QVERIFY(openPath(doc.get(), kCourseware));
    doc->close();
    // A second close on an already closed document must do no harm.
    doc->close();
    QCOMPARE(doc->pageCount(), 0);
    Rendered out;
    QVERIFY(!doc->renderPage(0, &out.record, 100));
    float size[2] = { -1, -1 };
    doc->pageSize(0, size);
    // A closed document reports size 0 for a page it held before.
    QCOMPARE(size[0], 0.0f);
}

void TestPdfDocument::nullArgumentsAreHarmless()
{
    Instance doc(GetPdfInstance());
    // A null path and a null password make open fail.
    QVERIFY(!doc->open(nullptr, nullptr));
    // A null password on a file without one is accepted like an empty one.
    QVERIFY(openPath(doc.get(), kCourseware, nullptr));
    QVERIFY(!doc->renderPage(0, nullptr, 100));
    // A null size array is ignored.
    doc->pageSize(0, nullptr);
    FreePdfPixels(nullptr);
    // Destroying null does nothing; the test's own instance is still destroyed by its Instance at
    // the end of scope.
    DestoryPdfInstance(nullptr);
}

TEST_MESSAGES_GUILESS_MAIN(TestPdfDocument)
#include "tst_pdfdocument.moc"
