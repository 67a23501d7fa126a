/*
 * Guards the layering of the build in two ways. includeCheck writes a small src/ tree for each row
 * into a temporary folder, runs the check-layers.cmake script on it in CMake script mode through
 * runCheck, and expects either a pass or a failure whose output names the file and the include it
 * refuses. librariesNeedOnlyLowerLayers reads the dynamic section of each built shared library
 * with readelf and fails if a NEEDED entry names a forbidden library. The rows imply the order
 * platform, core, ui, app, with QtGui allowed from core up and QtWidgets only from ui up.
 */
#include "testmessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// The build's guard of the layers: the include check refuses an include
// that goes up a layer (run here on small source trees of its own), and
// the built libraries need only the layers below them.
class TestLayerCheck : public QObject
{
    Q_OBJECT

private slots:
    void includeCheck_data();
    void includeCheck();
    void librariesNeedOnlyLowerLayers_data();
    void librariesNeedOnlyLowerLayers();

private:
    // Runs the check on a tree of files (path relative to src/ -> text).
    bool runCheck(const QMap<QString, QString> &files, QString *output);
};

// Returns true only when the script reached a normal exit with code 0; a setup failure, a timeout
// or a crash also returns false, and output is set only once the script finishes.
bool TestLayerCheck::runCheck(const QMap<QString, QString> &files, QString *output)
{
    // The folder and everything written into it are removed when dir goes out of scope at return.
    QTemporaryDir dir;
    if (!dir.isValid())
        return false;
    const QString src = dir.filePath(QStringLiteral("src"));
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = src + QLatin1Char('/') + it.key();
        // Parent folders are created first, since keys such as platform/pdf/document.h sit several
        // levels deep.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // An empty text gives an empty file, which is enough for a header that is only included.
        file.write(it.value().toUtf8());
    }
    QProcess cmake;
    // The channels are merged so that the script's refusal text reaches output whichever channel
    // it is printed on.
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    // The command, the Qt include folder and the source folder are compile-time string literals,
    // joined to their prefixes by adjacent-literal concatenation; -P runs the script without
    // configuring a project.
    cmake.start(QStringLiteral(LESSONRY_CMAKE_COMMAND),
                { QStringLiteral("-DSOURCE_DIR=") + src, QStringLiteral("-DQT_INCLUDE_DIR=" LESSONRY_QT_INCLUDE_DIR),
                  QStringLiteral("-P"), QStringLiteral(LESSONRY_SOURCE_DIR "/cmake/check-layers.cmake") });
    // After 60 seconds the check counts as failed and output stays empty.
    if (!cmake.waitForFinished(60000))
        return false;
    *output = QString::fromLocal8Bit(cmake.readAll());
    return cmake.exitStatus() == QProcess::NormalExit && cmake.exitCode() == 0;
}

void TestLayerCheck::includeCheck_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    // Empty when the tree passes, else the file and include named.
    QTest::addColumn<QString>("refused");

    // Headers every case may include; the case adds one file.
    QTest::newRow("core uses platform") << "utility/helper.cpp" << "#include \"platform/guard.h\"\n#include <QImage>\n" << "";
    QTest::newRow("ui uses core, forms and widgets")
        << "widget/window.cpp" << "#include \"utility/helper.h\"\n#include \"ui_window.h\"\n#include <QWidget>\n" << "";
    QTest::newRow("app uses ui") << "mgr/baseapplication.cpp" << "#include \"widget/window.h\"\n" << "";
    QTest::newRow("vendor stand-in uses platform") << "platform/pdf/document.cpp" << "#include \"platform/guard.h\"\n" << "";
    QTest::newRow("core uses a vendor stand-in") << "biz/pdfdoc.cpp" << "#include \"platform/pdf/document.h\"\n" << "";
    QTest::newRow("header next to the file") << "mgr/http/holder.cpp" << "#include \"holder.h\"\n" << "";

    // utility/widget/ belongs to the ui layer even though it sits under a core folder.
    QTest::newRow("core includes ui") << "utility/helper.cpp" << "#include \"utility/widget/imageutil.h\"\n"
                                      << "src/utility/helper.cpp: #include \"utility/widget/imageutil.h\"";
    // The layer comes from the folder: mgr/record.h counts as core and widget/newwindow.h as ui.
    QTest::newRow("new file of a ui folder") << "mgr/record.h" << "#include \"widget/newwindow.h\"\n"
                                             << "src/mgr/record.h: #include \"widget/newwindow.h\"";
    QTest::newRow("ui includes an application object") << "widget/window.cpp" << "#include \"mgr/baseapplication.h\"\n"
                                                       << "src/widget/window.cpp: #include \"mgr/baseapplication.h\"";
    // mgr/http/networkimagereplyholder.h counts as ui, while mgr/logmgr.cpp in the same top folder
    // is core.
    QTest::newRow("core includes a widget file of mgr/") << "mgr/logmgr.cpp" << "#include \"mgr/http/networkimagereplyholder.h\"\n"
                                                         << "src/mgr/logmgr.cpp: #include \"mgr/http/networkimagereplyholder.h\"";
    QTest::newRow("platform includes core") << "platform/guard.cpp" << "#include \"utility/helper.h\"\n"
                                            << "src/platform/guard.cpp: #include \"utility/helper.h\"";
    QTest::newRow("core uses QtWidgets") << "biz/service.cpp" << "#include <QLabel>\n" << "src/biz/service.cpp: #include <QLabel>";
    QTest::newRow("core uses QtWidgets by module") << "biz/service.cpp" << "#include <QtWidgets/QLabel>\n"
                                                   << "src/biz/service.cpp: #include <QtWidgets/QLabel>";
    QTest::newRow("platform uses QtGui") << "platform/guard.cpp" << "#include <QImage>\n"
                                         << "src/platform/guard.cpp: #include <QImage>";
    // Subfolders of platform/ may use platform/ but not one another.
    QTest::newRow("vendor stand-ins include each other") << "platform/pdf/document.cpp" << "#include \"platform/rtc/engine.h\"\n"
                                                         << "src/platform/pdf/document.cpp: #include \"platform/rtc/engine.h\"";
}

void TestLayerCheck::includeCheck()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(QString, refused);

    // Empty headers that the includes of every row resolve to; the row's own file is added, and an
    // existing key would be replaced.
    QMap<QString, QString> files = {
        { QStringLiteral("platform/guard.h"), QString() },
        { QStringLiteral("platform/pdf/document.h"), QString() },
        { QStringLiteral("platform/rtc/engine.h"), QString() },
        { QStringLiteral("utility/helper.h"), QString() },
        { QStringLiteral("utility/widget/imageutil.h"), QString() },
        { QStringLiteral("mgr/http/holder.h"), QString() },
        { QStringLiteral("mgr/http/networkimagereplyholder.h"), QString() },
        { QStringLiteral("mgr/baseapplication.h"), QString() },
        { QStringLiteral("widget/window.h"), QString() },
        { QStringLiteral("widget/newwindow.h"), QString() },
    };
    files.insert(file, text);

    QString output;
    const bool passed = runCheck(files, &output);
    if (refused.isEmpty()) {
        QVERIFY2(passed, qPrintable(output));
    } else {
        QVERIFY2(!passed, qPrintable(output));
        QVERIFY2(output.contains(refused), qPrintable(output));
    }
}

void TestLayerCheck::librariesNeedOnlyLowerLayers_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QStringList>("forbidden");

    // platform may need no project library above it, and neither QtGui nor QtWidgets.
    QTest::newRow("platform") << "liblessonry_platform.so"
                              << QStringList{ "liblessonry_core", "liblessonry_ui", "liblessonry_app", "libQt5Gui", "libQt5Widgets" };
    QTest::newRow("core") << "liblessonry_core.so" << QStringList{ "liblessonry_ui", "liblessonry_app", "libQt5Widgets" };
    QTest::newRow("ui") << "liblessonry_ui.so" << QStringList{ "liblessonry_app" };
    // Differs from the platform row only in that libQt5Gui is not forbidden.
    QTest::newRow("pdf stand-in") << "liblessonry_pdf.so"
                                  << QStringList{ "liblessonry_core", "liblessonry_ui", "liblessonry_app", "libQt5Widgets" };
}

void TestLayerCheck::librariesNeedOnlyLowerLayers()
{
    QFETCH(QString, library);
    QFETCH(QStringList, forbidden);

    QProcess readelf;
    // -d prints the library's dynamic section, with one NEEDED line for each library it requires.
    readelf.start(QStringLiteral("readelf"), { QStringLiteral("-d"), QStringLiteral(LESSONRY_BIN_DIR "/") + library });
    QVERIFY(readelf.waitForFinished(30000));
    QCOMPARE(readelf.exitCode(), 0);
    const QString dynamic = QString::fromLocal8Bit(readelf.readAllStandardOutput());
    // Without any NEEDED line, the loop below would pass on empty or unexpected output.
    QVERIFY(dynamic.contains(QStringLiteral("(NEEDED)")));
    for (const QString &name : forbidden)
        QVERIFY2(!dynamic.contains(QLatin1Char('[') + name), qPrintable(library + QStringLiteral(" needs ") + name));
}

TEST_MESSAGES_GUILESS_MAIN(TestLayerCheck)

#include "tst_layercheck.moc"
