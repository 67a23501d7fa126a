/*
 * Checks findFilesByPattern against a temporary folder of empty files: the pattern is a path whose
 * last part holds the wildcard, matching ignores case, a question mark stands for one character,
 * brackets are plain characters, and the whole name must match. A missing folder, or a path with
 * no name part, gives nothing. Results are compared as sorted file names, so the order of the
 * search does not matter.
 */
#include "platform/filesearch.h"
#include "testmessages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestFileSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void findsByWildcard_data();
    void findsByWildcard();
    void missingFolderGivesNothing();

private:
    QTemporaryDir m_dir;
};

void TestFileSearch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Upper and lower case, a bracketed name and a neighbouring day give each data row names to
    // take and names to leave.
    const QStringList files = {"velmo_1.1.5.1_1234_2017-11-15.0.log",
                               "velmo_1.1.5.1_1234_2017-11-15.0.action.log",
                               "VELMO_1.1.5.1_99_2017-11-15.1.LOG",
                               "velmo_1.1.5.1_1234_2017-11-14.0.log",
                               "other.txt",
                               "a[1].log",
                               "ab.log"};
    for (const QString &name : files) {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // A folder whose name fits the day's pattern; it is listed among the expected names, so
    // folders are found as well as files.
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("velmo_folder_2017-11-15.log")));
}

void TestFileSearch::findsByWildcard_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("day's logs, case ignored")
        << "velmo_*2017-11-15*.log"
        << QStringList{"VELMO_1.1.5.1_99_2017-11-15.1.LOG", "velmo_1.1.5.1_1234_2017-11-15.0.action.log",
                       "velmo_1.1.5.1_1234_2017-11-15.0.log", "velmo_folder_2017-11-15.log"};
    QTest::newRow("question mark is one character") << "a?.log" << QStringList{"ab.log"};
    QTest::newRow("brackets are plain characters") << "a[1].log" << QStringList{"a[1].log"};
    // "other" does not match "other.txt": no extension is added.
    QTest::newRow("whole name must match") << "other" << QStringList();
    QTest::newRow("nothing matches") << "*.zip" << QStringList();
}

void TestFileSearch::findsByWildcard()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, names);
    QStringList found;
    for (const QFileInfo &entry : findFilesByPattern(m_dir.filePath(pattern)))
        found << entry.fileName();
    // Both lists are sorted the same way before comparing.
    found.sort(Qt::CaseSensitive);
    names.sort(Qt::CaseSensitive);
    QCOMPARE(found, names);
}

void TestFileSearch::missingFolderGivesNothing()
{
    QVERIFY(findFilesByPattern(m_dir.filePath(QStringLiteral("missing/*.log"))).isEmpty());
    // A path that ends in a slash has an empty name part.
    QVERIFY(findFilesByPattern(m_dir.path() + QLatin1Char('/')).isEmpty());
}

TEST_MESSAGES_GUILESS_MAIN(TestFileSearch)

#include "tst_filesearch.moc"
