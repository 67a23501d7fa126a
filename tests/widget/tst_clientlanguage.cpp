// The student client speaks Chinese throughout, whatever the machine's
// locale (the tests run in the C locale): its own texts, the day names of
// its dates, and Qt's own texts on its questions and its file dialog,
// whose sizes and dates are Chinese too and not cut off.

#include "mgr/languageinternationalization.h"
#include "testmain.h"
#include "utility/translatelanguage.h"
#include "utility/widget/filedialogs.h"
#include "widget/coursedialogs.h"
#include "widget/student/timetableitem.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

// Each slot checks one kind of text in the C locale that initTestCase confirms. The modal cases
// arm whenShown before the blocking call, because that call does not return until its window is
// closed.
class TestClientLanguage : public QObject
{
    Q_OBJECT

private slots:
    // Fails the whole run at once if the machine's locale is not C, since a Chinese result could
    // otherwise come from the system and not from the client. It then loads the translators that
    // every later case relies on.
    void initTestCase();
    void todayNamesItsDayInChinese();
    void questionsHaveChineseButtons();
    void pictureDialogIsChinese();
    void pictureDialogDatesAreChineseAndFit();

private:
    // Calls look at the first visible top-level widget of type T from the
    // event loop of the modal window that the test opens next, then lets
    // close end that window.
    template<typename T>
    void whenShown(std::function<void(T *)> look, std::function<void(T *)> close);

    // Holds the loaded translators for the whole run. init() is called once in initTestCase, where
    // a null translator() or qtTranslator() fails the run.
    LanguageInternationalization m_language;
};

void TestClientLanguage::initTestCase()
{
    QCOMPARE(QLocale::system().language(), QLocale::C);
    m_language.init();
    QVERIFY(m_language.translator());
    QVERIFY2(m_language.qtTranslator(), "Qt's own Chinese texts (qttranslations5-l10n) did not load");
}

// The timer is created before the modal call because that call runs its own event loop and blocks
// the test, yet the timer still fires inside that loop. Polling every 10 ms copes with a window
// that becomes visible only some turns after the call starts. The lambda takes look and close by
// value since it outlives this function.
template<typename T>
void TestClientLanguage::whenShown(std::function<void(T *)> look, std::function<void(T *)> close)
{
    auto *poll = new QTimer(this);
    poll->setInterval(10);
    connect(poll, &QTimer::timeout, this, [poll, look, close]() {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<T *>(top);
            if (!window || !window->isVisible())
                continue;
            // The timer is stopped and scheduled for deletion before look runs, so no later tick
            // can hand the same window over again while look spins the event loop, as qWaitFor
            // does in the date case.
            poll->stop();
            poll->deleteLater();
            look(window);
            // close runs last because rejecting or clicking ends the modal loop, and the caller's
            // blocking call then returns.
            close(window);
            return;
        }
    });
    poll->start();
}

void TestClientLanguage::todayNamesItsDayInChinese()
{
    TimetableItem row;
    const QDateTime now = QDateTime::currentDateTime();
    // The entry is built from a timestamp taken now, so the item treats it as today; the seconds
    // are cast to int for the entity's field.
    row.setClassInfo(BriefBookedClassEntity{ static_cast<int>(now.toSecsSinceEpoch()), 1 });
    // An explicit Chinese locale builds the expected name, so the check does not depend on the C
    // locale. Qt numbers Monday 1 through Sunday 7, and dayOfWeek passes that number straight to
    // dayName.
    const QString day = QLocale(QLocale::Chinese, QLocale::China).dayName(now.date().dayOfWeek());
    QCOMPARE(row.findChild<QLabel *>(QStringLiteral("labelDay"))->text(), QStringLiteral("今天(") + day + QLatin1Char(')'));
}

void TestClientLanguage::questionsHaveChineseButtons()
{
    QStringList buttons;
    // Armed before ask(), which blocks in the message box's own loop. look collects every button's
    // text, and close clicks No so that the returned answer can be checked.
    whenShown<QMessageBox>(
        [&buttons](QMessageBox *box) {
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
        },
        [](QMessageBox *box) { box->button(QMessageBox::No)->click(); });
    Translatelanguage *texts = Translatelanguage::instance();
    const QMessageBox::StandardButton answer
        = CourseDialogs::ask(CourseDialogs::Warning, nullptr, texts->getText(QStringLiteral("velmo")),
                             texts->getText(QStringLiteral("suretoleaveclassroom")), QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::Yes);
    // The No click made by close must be what ask() returns, which ties the clicked button to
    // QMessageBox::No.
    QCOMPARE(answer, QMessageBox::No);
    // Sorting removes the platform's button order from the comparison; the expected list is
    // already sorted and keeps the mnemonic markers from Qt's translation.
    buttons.sort();
    QCOMPARE(buttons, QStringList({ QStringLiteral("否(&N)"), QStringLiteral("是(&Y)") }));
}

void TestClientLanguage::pictureDialogIsChinese()
{
    QString accept;
    QStringList filters;
    whenShown<QFileDialog>(
        [&accept, &filters](QFileDialog *dialog) {
            // If no button box is found, accept stays empty and the later comparison fails.
            if (auto *box = dialog->findChild<QDialogButtonBox *>())
                accept = box->button(QDialogButtonBox::Open)->text();
            filters = dialog->nameFilters();
        },
        [](QFileDialog *dialog) { dialog->reject(); });
    Translatelanguage *texts = Translatelanguage::instance();
    const QStringList chosen = FileDialogs::getOpenFileNames(nullptr, texts->getText(QStringLiteral("choosepicture")),
                                                             QString(), texts->getText(QStringLiteral("Imagestype")));
    // close rejects the dialog, so getOpenFileNames returns an empty list.
    QVERIFY(chosen.isEmpty());
    QCOMPARE(accept, QStringLiteral("打开(&O)"));
    // The dialog must keep the filter text exactly as passed, as its single entry.
    QCOMPARE(filters, QStringList(texts->getText(QStringLiteral("Imagestype"))));
    QVERIFY(filters.first().startsWith(QStringLiteral("图片")));
}

void TestClientLanguage::pictureDialogDatesAreChineseAndFit()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QStringList names = { QStringLiteral("a.png"), QStringLiteral("b.jpg") };
    for (const QString &name : names) {
        // Real 8×8 images are written so that each listed row has a size and a modification time.
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(folder.filePath(name)));
    }

    // Collects, per listed file, what the detail view shows and how wide the date needs to be, so
    // the checks can run after the dialog has closed and the modal call has returned.
    struct Row
    {
        QString name;
        QString size;
        QString date;
        QDateTime modified;
        int dateWidth = 0;
    };
    QList<Row> rows;
    QString dateHeader;
    // Holds the width of the date section in pixels, not a column index.
    int dateColumn = -1;
    whenShown<QFileDialog>(
        [&](QFileDialog *dialog) {
            // Detail mode makes the tree view show its size and date columns.
            dialog->setViewMode(QFileDialog::Detail);
            auto *details = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
            auto *files = dialog->findChild<QFileSystemModel *>();
            // If either lookup fails, look returns without rows and the count check after the call
            // fails.
            if (!details || !files)
                return;
            // The folder's rows come from the model's own thread.
            const bool listed = QTest::qWaitFor([&]() {
                const QModelIndex root = details->rootIndex();
                return details->model()->rowCount(root) == names.size()
                    && !details->model()->index(0, 3, root).data().toString().isEmpty();
            });
            if (!listed)
                return;
            QAbstractItemModel *shown = details->model();
            dateHeader = shown->headerData(3, Qt::Horizontal).toString();
            // Column 3 is the date column, and its section width is the room each date must fit
            // in.
            dateColumn = details->header()->sectionSize(3);
            // The option takes the view's font and style, so the size hint matches what the view
            // would paint.
            QStyleOptionViewItem option;
            option.initFrom(details);
            for (int i = 0; i < shown->rowCount(details->rootIndex()); ++i) {
                const QModelIndex date = shown->index(i, 3, details->rootIndex());
                Row row;
                row.name = shown->index(i, 0, details->rootIndex()).data().toString();
                row.size = shown->index(i, 1, details->rootIndex()).data().toString();
                row.date = date.data().toString();
                // The time is read from disk under the same name, so the expected text is built
                // apart from the model.
                row.modified = QFileInfo(folder.filePath(row.name)).lastModified();
                row.dateWidth = details->itemDelegate(date)->sizeHint(option, date).width();
                rows << row;
            }
        },
        [](QFileDialog *dialog) { dialog->reject(); });
    FileDialogs::getOpenFileNames(nullptr, QStringLiteral("pictures"), folder.path(),
                                  Translatelanguage::instance()->getText(QStringLiteral("Imagestype")));

    // This also fails if look returned early and gathered no rows.
    QCOMPARE(rows.size(), names.size());
    QCOMPARE(dateHeader, QStringLiteral("修改日期"));
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    for (const Row &row : qAsConst(rows)) {
        QVERIFY2(names.contains(row.name), qPrintable(row.name));
        // Written as the client writes dates, not in the machine's locale.
        QCOMPARE(row.date, chinese.toString(row.modified, QLocale::ShortFormat));
        // A row whose size is given in another unit fails here, with that text printed.
        QVERIFY2(row.size.endsWith(QStringLiteral("字节")), qPrintable(row.size));
        // A date wider than its section would be cut off in the view.
        QVERIFY2(row.dateWidth <= dateColumn,
                 qPrintable(QStringLiteral("%1 needs %2 px, the column has %3").arg(row.date).arg(row.dateWidth).arg(dateColumn)));
    }
}

LESSONRY_TEST_MAIN(TestClientLanguage)
#include "tst_clientlanguage.moc"
