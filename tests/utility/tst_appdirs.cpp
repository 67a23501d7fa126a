/*
 * Tests the app folder helpers against a new, empty temporary XDG data home for each test. init
 * points XDG_DATA_HOME at a fresh QTemporaryDir and cleanup deletes it, so dataRoot() is valid
 * only inside a test. The tests check which getters create folders and which only compute paths.
 * They also cover paths under the installation folder, getAbsoluteFilePath's resolution, and that
 * makePathIfMissing leaves existing contents alone.
 */
#include "testmain.h"
#include "utility/appdirs.h"

#include "testutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Each test gets a fresh, empty XDG data home, so "first start" is real.
class TestAppDirs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dataRootIsUnderXdgDataHome();
    void dataRootIsNotCreated();
    void firstLogDirCreatesRootAndFolder();
    void folderFunctions_data();
    void folderFunctions();
    void fileFunctionsCreateNothing();
    void deviceConfigCreatesFolderOnly();
    void fileAtFolderPathCountsAsExisting();
    void downloadResourceDirIgnoresItem();
    void installationFolderPaths();
    void absoluteFilePath_data();
    void absoluteFilePath();
    void makePathLeavesExistingAlone();

private:
    QString dataRoot() const;

    // Owned by the test object: created in init, deleted and nulled in cleanup.
    QTemporaryDir *m_xdg = nullptr;
};

void TestAppDirs::init()
{
    m_xdg = new QTemporaryDir();
    QVERIFY(m_xdg->isValid());
    // This must run before any getter, so every path in the test resolves under the new temporary
    // folder.
    qputenv("XDG_DATA_HOME", m_xdg->path().toUtf8());
}

void TestAppDirs::cleanup()
{
    // Deleting the QTemporaryDir removes the folder and everything a test created in it.
    delete m_xdg;
    m_xdg = nullptr;
}

QString TestAppDirs::dataRoot() const
{
    // Expected root, for example "<temp>/<application name>", with no trailing slash.
    return m_xdg->path() + QLatin1Char('/') + QCoreApplication::applicationName();
}

void TestAppDirs::dataRootIsUnderXdgDataHome()
{
    QCOMPARE(getAppDataDir(), dataRoot());
}

void TestAppDirs::dataRootIsNotCreated()
{
    // The result is ignored; the test only checks that computing the root creates nothing on disk.
    getAppDataDir();
    QVERIFY(!QFileInfo::exists(dataRoot()));
}

void TestAppDirs::firstLogDirCreatesRootAndFolder()
{
    // The root must be absent first, so this one call has to create both the root and its log
    // folder.
    QVERIFY(!QFileInfo::exists(dataRoot()));
    const QString log = getLogDir();
    QCOMPARE(log, dataRoot() + "/log");
    QVERIFY(QFileInfo(log).isDir());
    QCOMPARE(getLogPath(), log);
}

void TestAppDirs::folderFunctions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("relative");

    QTest::newRow("config") << "config" << "config";
    QTest::newRow("cutImage") << "cutImage" << "cutImage";
    QTest::newRow("log") << "log" << "log";
    // Download folders sit one level deeper, under "download/".
    QTest::newRow("download image") << "image" << "download/image";
    QTest::newRow("download installer") << "installer" << "download/installer";
    QTest::newRow("download resource") << "resource" << "download/resource";
    // A second getter that must resolve to the same folder as "download resource".
    QTest::newRow("resource download path") << "resourcePath" << "download/resource";
}

void TestAppDirs::folderFunctions()
{
    QFETCH(QString, name);
    QFETCH(QString, relative);

    // The static_cast picks the no-argument overload of getDownloadResourceDir, which also takes
    // an item argument.
    const QHash<QString, QString (*)()> functions = {
        { "config", &getConfigDir },
        { "cutImage", &getCutImageDir },
        { "log", &getLogDir },
        { "image", &getDownloadImageDir },
        { "installer", &getDownloadInstallerDir },
        { "resource", static_cast<QString (*)()>(&getDownloadResourceDir) },
        { "resourcePath", &getResourceDownloadPath },
    };
    // Every row name must be a key here, because value() gives a null function pointer for a
    // missing key.
    const QString path = functions.value(name)();
    QCOMPARE(path, dataRoot() + QLatin1Char('/') + relative);
    QVERIFY(QFileInfo(path).isAbsolute());
    QVERIFY(QFileInfo(path).isDir());
    // A second call finds it and returns the same text.
    QCOMPARE(functions.value(name)(), path);
}

void TestAppDirs::fileFunctionsCreateNothing()
{
    // File-path getters only compute the path, so the root is checked again after each call.
    QCOMPARE(getResourceConfigFilePath(), dataRoot() + "/resourceConfig.ini");
    QVERIFY(!QFileInfo::exists(dataRoot()));
    // This path lies under the installation folder, but the call still must not create the data
    // root.
    getLanguageDocPath();
    QVERIFY(!QFileInfo::exists(dataRoot()));
}

void TestAppDirs::deviceConfigCreatesFolderOnly()
{
    const QString file = getDeviceConfigFilePath();
    QCOMPARE(file, dataRoot() + "/config/newDeviceConfig.ini");
    QVERIFY(QFileInfo(dataRoot() + "/config").isDir());
    // The parent config folder is created, but the ini file itself is not.
    QVERIFY(!QFileInfo::exists(file));
}

void TestAppDirs::fileAtFolderPathCountsAsExisting()
{
    // A regular one-byte file now stands where the cutImage folder belongs.
    QVERIFY(QDir().mkpath(dataRoot()));
    QFile blocker(dataRoot() + "/cutImage");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.write("x");
    blocker.close();

    // The getter returns the folder path and leaves the file in place with its content.
    QCOMPARE(getCutImageDir(), dataRoot() + "/cutImage");
    QVERIFY(QFileInfo(blocker.fileName()).isFile());
    QCOMPARE(blocker.size(), qint64(1));
}

void TestAppDirs::downloadResourceDirIgnoresItem()
{
    const QString plain = getDownloadResourceDir();
    // The item argument never changes the result, even for a "../" item or an empty one.
    QCOMPARE(getDownloadResourceDir(QStringLiteral("lesson-42")), plain);
    QCOMPARE(getDownloadResourceDir(QStringLiteral("../escape")), plain);
    QCOMPARE(getDownloadResourceDir(QString()), plain);
}

void TestAppDirs::installationFolderPaths()
{
    // Canonical paths on both sides keep symlinks and spelling differences from failing the
    // comparison.
    const QString bin = QDir(TestUtil::binDir()).canonicalPath();
    QCOMPARE(QDir(getAppDirPath()).canonicalPath(), bin);
    QCOMPARE(getLanguageDocPath(), getAppDirPath() + "/language/languagesdoc.xml");
    // The built test needs language/languagesdoc.xml next to its binary.
    QVERIFY(QFileInfo::exists(getLanguageDocPath()));
    const QString resources = getResourcesDir();
    QCOMPARE(resources, getAppDirPath() + "/resources");
    QVERIFY(QFileInfo(resources).isDir());
}

void TestAppDirs::absoluteFilePath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "/a/b" << "c" << "/a/b/c";
    QTest::newRow("nested") << "/a" << "b/c" << "/a/b/c";
    // ".." is resolved: "/a/b" + "../c" gives "/a/c".
    QTest::newRow("dot dot") << "/a/b" << "../c" << "/a/c";
    // An absolute name replaces the folder entirely.
    QTest::newRow("absolute name") << "/a" << "/x/y" << "/x/y";
}

void TestAppDirs::absoluteFilePath()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(getAbsoluteFilePath(folder, name), expected);
}

void TestAppDirs::makePathLeavesExistingAlone()
{
    // Three missing levels are created in one call.
    const QString deep = m_xdg->path() + "/one/two/three";
    makePathIfMissing(deep);
    QVERIFY(QFileInfo(deep).isDir());

    QFile marker(deep + "/keep.txt");
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    // The second call on an existing path must keep the marker file.
    makePathIfMissing(deep);
    QVERIFY(QFileInfo::exists(marker.fileName()));
}

LESSONRY_TEST_GUILESS_MAIN(TestAppDirs)
#include "tst_appdirs.moc"
