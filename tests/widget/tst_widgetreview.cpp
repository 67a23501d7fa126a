// The after-class review: stars chosen by a left click only, the save call
// with its three fields, one save at a time, and the toasts of a refusal
// by error code.
#include "lessonservice.h"
#include "servicesignin.h"
#include "testmain.h"

#include "mgr/http/httpmgr.h"
#include "mgr/singleton.h"
#include "utility/widget/promptmessagewidget.h"
#include "widget/student/widgetreview.h"

#include <QApplication>
#include <QJsonDocument>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <memory>

namespace {

// Path of the save call as the test service records it; saveCount and lastRequest both match
// requests against it, so it must equal the path the review posts to.
const QString kSavePath = QStringLiteral("/QXV1/PcClass/saveComment");
// Expected toast texts: kNetworkText for error codes 7, 8, 99 and -7, kRefusedText for any other
// code, an HTTP error status or a body that is not JSON.
const QString kNetworkText = QStringLiteral("网络错误，请检查网络!");
const QString kRefusedText = QStringLiteral("评论发送失败，请重新提交！");

// Collects the text of each visible top-level promptMessageWidget, so a test sees which toasts are
// on screen; hidden ones are left out.
QStringList toastTexts()
{
    QStringList texts;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *toast = qobject_cast<promptMessageWidget *>(widget)) {
            if (toast->isVisible())
                texts << toast->shownText();
        }
    }
    return texts;
}

// Deletes every top-level toast, visible or not, so one test's toast never shows up in the next
// test's toastTexts.
void closeToasts()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<promptMessageWidget *>(widget))
            delete widget;
    }
}

// One checked state per star, in stars() order, so a score of 2 reads as true, true, false, false,
// false.
QVector<bool> starStates(const WidgetReview &review)
{
    QVector<bool> states;
    for (QPushButton *star : review.stars())
        states << star->isChecked();
    return states;
}

} // namespace

class TestWidgetReview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void starsFollowTheLeftClickOnly();
    void submitWithoutStarsSendsNothing();
    void savesScoreAndComment_data();
    void savesScoreAndComment();
    void refusalToastsByCode_data();
    void refusalToastsByCode();
    void secondSubmitWhileSavingIsIgnored();
    void unansweredSaveKeepsTheWindow();
    void closeDiscardsTheReview();

private:
    int saveCount();
    std::unique_ptr<WidgetReview> openReview();

    // Started and signed in once for all tests, then reset before each one.
    LessonService m_service;
};

void TestWidgetReview::initTestCase()
{
    QVERIFY(m_service.start());
    Singleton<HttpMgr>::instance()->init();
    // The service takes writes from a signed-in session alone.
    QVERIFY(signInOnService(false));
}

void TestWidgetReview::init()
{
    // Clears recorded requests and any fault set by the previous test, so counts and answers start
    // fresh.
    QVERIFY(m_service.reset());
}

void TestWidgetReview::cleanup()
{
    closeToasts();
}

int TestWidgetReview::saveCount()
{
    int count = 0;
    // Each recorded request is a JSON object; only those whose "path" equals kSavePath are
    // counted.
    for (const QJsonValue &request : m_service.requests()) {
        if (request.toObject().value(QStringLiteral("path")).toString() == kSavePath)
            ++count;
    }
    return count;
}

std::unique_ptr<WidgetReview> TestWidgetReview::openReview()
{
    auto review = std::make_unique<WidgetReview>();
    // The unique_ptr owns the review, so delete-on-close is turned off; otherwise closing would
    // delete it and the unique_ptr would delete it a second time.
    review->setAttribute(Qt::WA_DeleteOnClose, false);
    // The same class id is compared against the saved form's class_id in savesScoreAndComment.
    review->setClassId(QString::fromLatin1(LessonService::kClassId));
    review->show();
    return review;
}

void TestWidgetReview::starsFollowTheLeftClickOnly()
{
    auto review = openReview();
    QCOMPARE(review->stars().size(), 5);
    QCOMPARE(review->score(), 0);
    // Clicking index 3 gives score 4: the score is the index plus one, and every star up to the
    // clicked one is checked.
    QTest::mouseClick(review->stars().at(3), Qt::LeftButton);
    QCOMPARE(review->score(), 4);
    QCOMPARE(starStates(*review), (QVector<bool> { true, true, true, true, false }));
    // A lower star lowers the score and unchecks the stars above it: index 1 gives 2.
    QTest::mouseClick(review->stars().at(1), Qt::LeftButton);
    QCOMPARE(review->score(), 2);
    QCOMPARE(starStates(*review), (QVector<bool> { true, true, false, false, false }));
    // Neither another button nor the keyboard toggles a star by itself.
    QTest::mouseClick(review->stars().at(4), Qt::RightButton);
    QTest::mouseClick(review->stars().at(4), Qt::MiddleButton);
    review->stars().at(4)->setFocus();
    QTest::keyClick(review->stars().at(4), Qt::Key_Space);
    QCOMPARE(review->score(), 2);
    QCOMPARE(starStates(*review), (QVector<bool> { true, true, false, false, false }));
}

void TestWidgetReview::submitWithoutStarsSendsNothing()
{
    auto review = openReview();
    review->findChild<QTextEdit *>(QStringLiteral("textEdit"))->setPlainText(QStringLiteral("nice"));
    QTest::mouseClick(review->findChild<QPushButton *>(QStringLiteral("btnSubmit")), Qt::LeftButton);
    // A comment without stars is refused before any request, with one toast found as a child of
    // the review.
    QCOMPARE(review->findChildren<promptMessageWidget *>().size(), 1);
    QCOMPARE(review->findChild<promptMessageWidget *>()->shownText(), QStringLiteral("请点击星星进行评分！"));
    QVERIFY(review->isVisible());
    QVERIFY(!review->isSaving());
    QCOMPARE(saveCount(), 0);
}

void TestWidgetReview::savesScoreAndComment_data()
{
    QTest::addColumn<int>("star");
    QTest::addColumn<QString>("comment");
    // An empty comment is still sent, as an empty string.
    QTest::newRow("five stars, no comment") << 5 << QString();
    // Non-Latin text and an ampersand must come back through the form unchanged.
    QTest::newRow("three stars and words") << 3 << QStringLiteral("老师讲得很好 & clear");
}

void TestWidgetReview::savesScoreAndComment()
{
    QFETCH(int, star);
    QFETCH(QString, comment);
    auto review = openReview();
    QSignalSpy closed(review.get(), &WidgetReview::signal_close);
    // The star column runs from 1 to 5, so the clicked index is star - 1.
    QTest::mouseClick(review->stars().at(star - 1), Qt::LeftButton);
    review->findChild<QTextEdit *>(QStringLiteral("textEdit"))->setPlainText(comment);
    review->on_btnSubmit_clicked();
    // A successful save emits signal_close and hides the window, with no toast.
    QVERIFY(closed.wait());
    QVERIFY(!review->isVisible());
    const QJsonObject form = m_service.lastRequest(kSavePath).value(QStringLiteral("form")).toObject();
    QCOMPARE(form.value(QStringLiteral("class_id")).toString(), QString::fromLatin1(LessonService::kClassId));
    // The score travels as text: 3 stars give "3".
    QCOMPARE(form.value(QStringLiteral("score")).toString(), QString::number(star));
    QCOMPARE(form.value(QStringLiteral("comment")).toString(), comment);
    QVERIFY(toastTexts().isEmpty());
}

void TestWidgetReview::refusalToastsByCode_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("toast");
    QTest::newRow("7") << "body" << 7 << kNetworkText;
    QTest::newRow("8") << "body" << 8 << kNetworkText;
    QTest::newRow("99") << "body" << 99 << kNetworkText;
    QTest::newRow("-7 as 7") << "body" << -7 << kNetworkText;
    QTest::newRow("other code") << "body" << 500 << kRefusedText;
    // The "status" and "nonjson" modes take no body, so extra stays empty for them.
    QTest::newRow("HTTP error") << "status" << 0 << kRefusedText;
    QTest::newRow("not JSON") << "nonjson" << 0 << kRefusedText;
}

void TestWidgetReview::refusalToastsByCode()
{
    QFETCH(QString, mode);
    QFETCH(int, code);
    QFETCH(QString, toast);
    QJsonObject extra;
    if (mode == QLatin1String("body")) {
        // In "body" mode the service answers with this JSON, and errorCode alone picks the toast.
        const QJsonObject answer { { "errorCode", code }, { "errorMsg", "refused" }, { "data", QJsonObject() } };
        extra.insert(QStringLiteral("body"), QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)));
    }
    QVERIFY(m_service.setFault(kSavePath, mode, extra));
    auto review = openReview();
    QTest::mouseClick(review->stars().at(3), Qt::LeftButton);
    review->on_btnSubmit_clicked();
    // QTRY because the answer arrives asynchronously; exactly one visible toast must appear.
    QTRY_COMPARE(toastTexts(), QStringList { toast });
    // The form stays for another try, and the next press sends again.
    QVERIFY(review->isVisible());
    QVERIFY(!review->isSaving());
    // Index 3 still gives 4 after the refusal.
    QCOMPARE(review->score(), 4);
    // Resetting drops the fault, so a second submit with the same score succeeds and closes.
    QVERIFY(m_service.reset());
    QSignalSpy closed(review.get(), &WidgetReview::signal_close);
    review->on_btnSubmit_clicked();
    QVERIFY(closed.wait());
}

void TestWidgetReview::secondSubmitWhileSavingIsIgnored()
{
    // The 300 ms delay keeps the first save in flight while the extra presses happen.
    QVERIFY(m_service.setFault(kSavePath, QStringLiteral("delay"), { { QStringLiteral("delay_ms"), 300 } }));
    auto review = openReview();
    QSignalSpy closed(review.get(), &WidgetReview::signal_close);
    QTest::mouseClick(review->stars().at(4), Qt::LeftButton);
    review->on_btnSubmit_clicked();
    // Saving starts at the press, before any answer arrives.
    QVERIFY(review->isSaving());
    review->on_btnSubmit_clicked();
    review->on_btnSubmit_clicked();
    QVERIFY(closed.wait());
    // Three presses, one request.
    QCOMPARE(saveCount(), 1);
}

void TestWidgetReview::unansweredSaveKeepsTheWindow()
{
    // The save call has no time-out: a service that never answers leaves
    // the window open and saving; the student can still close it.
    QVERIFY(m_service.setFault(kSavePath, QStringLiteral("hang")));
    auto review = openReview();
    QTest::mouseClick(review->stars().at(0), Qt::LeftButton);
    review->on_btnSubmit_clicked();
    // Waits until the request has reached the service, so the second press happens during the
    // save.
    QTRY_COMPARE(saveCount(), 1);
    review->on_btnSubmit_clicked();
    QVERIFY(review->isSaving());
    QVERIFY(review->isVisible());
    QSignalSpy closed(review.get(), &WidgetReview::signal_close);
    QTest::mouseClick(review->findChild<QPushButton *>(QStringLiteral("btnClose")), Qt::LeftButton);
    // Closing emits signal_close once even while a save is outstanding, and sends nothing more.
    QCOMPARE(closed.size(), 1);
    QCOMPARE(saveCount(), 1);
    QVERIFY(m_service.reset());
}

void TestWidgetReview::closeDiscardsTheReview()
{
    auto review = openReview();
    QSignalSpy closed(review.get(), &WidgetReview::signal_close);
    QTest::mouseClick(review->stars().at(2), Qt::LeftButton);
    // Closing with a star chosen discards the review without a save.
    review->on_btnClose_clicked();
    QCOMPARE(closed.size(), 1);
    QVERIFY(!review->isVisible());
    QCOMPARE(saveCount(), 0);
}

LESSONRY_TEST_MAIN(TestWidgetReview)
#include "tst_widgetreview.moc"
