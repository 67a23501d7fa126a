// A media library that cannot be used: missing, not a library, or without
// its factory. Each case runs in a process of its own (the library is
// opened once per process); there the failure is logged with its reason,
// and players, pictures and sounds fail soft: the medium is reported
// unplayable, no widget, no sound, no crash.

#include "platform/player/avplayer.h"
#include "platform/player/medialibrary.h"
#include "platform/player/videooutput.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <cstdio>

namespace {

// Passing this flag makes main run the helper instead of the tests. The test starts its own
// executable with the flag and a library path, so each row gets a fresh process.
const char kHelperArgument[] = "--use-library";

// Message handler used in the helper. It prints each Qt message as "log <type number> <text>" and
// flushes, so the parent can find critical messages in standard output.
void printLog(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    std::printf("log %d %s\n", int(type), qPrintable(text));
    std::fflush(stdout);
}

// The helper: uses the library file given as a player, a picture and a
// sound would, and prints what each got.
int useLibrary(const char *file)
{
    // Set before any player, output or sound is made in this process.
    QtAV::MediaLibrary::setFileForTests(file);
    qInstallMessageHandler(printLog);
    QtAV::AVPlayer player;
    int error = QtAV::AVError::NoError;
    int status = -1;
    QObject::connect(&player, &QtAV::AVPlayer::error, [&error](const QtAV::AVError &e) { error = e.error(); });
    QObject::connect(&player, &QtAV::AVPlayer::mediaStatusChanged, [&status](QtAV::MediaStatus s) { status = s; });
    player.setFile(QStringLiteral(LESSONRY_TEST_MEDIA_DIR "/clip.mp4"));
    player.play();
    QElapsedTimer timer;
    timer.start();
    // Waits up to 30 s for InvalidMedia, processing events so the player's signals reach the
    // lambdas. error and status keep the last values reported.
    while (status != QtAV::InvalidMedia && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    QtAV::VideoOutput output(QStringLiteral("Widget"));
    // Next the helper tries the other users of the library: a widget output, a sound and the
    // backend preparation. Waiting for the global thread pool lets pooled work end before the
    // result lines are printed.
    const bool sound = bool(QtAV::MediaLibrary::createSound(QStringLiteral(LESSONRY_TEST_MEDIA_DIR "/tone.mp3")));
    QtAV::AVPlayer::prepareBackend();
    QThreadPool::globalInstance()->waitForDone();
    std::printf("error %d\nstatus %d\nplaying %d\nwidget %d\nsound %d\nloaded %d\n", error, status,
                int(player.isPlaying()), int(output.widget() != nullptr), int(sound),
                int(QtAV::MediaLibrary::isLoaded()));
    return 0;
}

} // namespace

class TestMediaLibrary : public QObject
{
    Q_OBJECT

private slots:
    void unusableLibraryFailsSoft_data();
    void unusableLibraryFailsSoft();
};

// Each row pairs a file with text the single critical line must contain. The missing path expects
// the system's error text, the relative "text.so" expects its own name, and the platform library
// expects the note that it has no media factory.
void TestMediaLibrary::unusableLibraryFailsSoft_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << QStringLiteral("/nonexistent/liblessonry_player_multimedia.so")
                             << QStringLiteral("No such file or directory");
    QTest::newRow("not a library") << QStringLiteral("text.so") << QStringLiteral("text.so");
    QTest::newRow("without the factory") << QStringLiteral(LESSONRY_BIN_DIR "/liblessonry_platform.so")
                                         << QStringLiteral("has no media factory");
}

void TestMediaLibrary::unusableLibraryFailsSoft()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A relative name means a file to create: a plain text file is written into the temporary
    // folder, and the row then uses its absolute path.
    if (!file.startsWith(QLatin1Char('/'))) {
        QFile text(folder.filePath(file));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a shared object\n");
        file = text.fileName();
    }
    QProcess helper;
    // Runs this same executable with the helper flag and allows up to 120 s. On failure, both
    // output streams are shown.
    helper.start(QCoreApplication::applicationFilePath(), { QLatin1String(kHelperArgument), file });
    QVERIFY(helper.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(helper.readAllStandardOutput());
    QVERIFY2(helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0,
             qPrintable(output + QString::fromLocal8Bit(helper.readAllStandardError())));
    const QStringList lines = output.split(QLatin1Char('\n'));
    // Said once, with why, as an error.
    const QString critical = QStringLiteral("log %1 ").arg(int(QtCriticalMsg));
    // Only lines that begin with the critical type's number are counted. There must be exactly
    // one, naming the media library and the row's reason.
    const QStringList errors = lines.filter(QRegularExpression(QStringLiteral("^") + critical));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QLatin1String("media library")) && errors.first().contains(reason),
             qPrintable(errors.first()));
    // Each result line must match exactly as the helper printed it: ServiceMissingError,
    // InvalidMedia, not playing, no widget, no sound, library not loaded.
    for (const QString &expected : { QStringLiteral("error %1").arg(int(QtAV::AVError::ServiceMissingError)),
                                     QStringLiteral("status %1").arg(int(QtAV::InvalidMedia)),
                                     QStringLiteral("playing 0"), QStringLiteral("widget 0"), QStringLiteral("sound 0"),
                                     QStringLiteral("loaded 0") })
        QVERIFY2(lines.contains(expected), qPrintable(expected + QLatin1String(" not in:\n") + output));
}

int main(int argc, char *argv[])
{
    // Widgets need a QApplication. With exactly two arguments and the helper flag first, the
    // process runs as the helper; otherwise it runs a normal QTest.
    QApplication application(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], kHelperArgument) == 0)
        return useLibrary(argv[2]);
    TestMediaLibrary test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_medialibrary.moc"
