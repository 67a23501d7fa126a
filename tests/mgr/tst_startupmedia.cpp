// The student client's way to its login window, linked as the client is
// (and with nothing of the test support library, which brings PulseAudio
// of its own): no Qt Multimedia, PulseAudio or libsndfile in the process
// while the login window shows; the first player, picture or sound opens
// the media library, and it plays.

#include "mgr/appmainloop.h"
#include "mgr/studentapplication.h"
#include "platform/player/audiooutput.h"
#include "platform/player/avplayer.h"
#include "platform/player/medialibrary.h"
#include "platform/player/videooutput.h"
#include "testmain.h"
#include "widget/baseloginwidget.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// The media libraries mapped into this process, by file name.
QStringList mappedMediaLibraries()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return { QStringLiteral("/proc/self/maps unreadable") };
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QByteArray name = line.mid(line.lastIndexOf('/') + 1);
        for (const char *media : { "libQt5Multimedia", "libpulse", "libsndfile" }) {
            if (name.startsWith(media) && !found.contains(QString::fromLatin1(name)))
                found << QString::fromLatin1(name);
        }
    }
    return found;
}

bool loginWindowShown()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (qobject_cast<baseloginwidget *>(window) && window->isVisible())
            return true;
    }
    return false;
}

} // namespace

class TestStartupMedia : public QObject
{
    Q_OBJECT

private slots:
    // First: the process has not played anything yet.
    void loginWindowLoadsNoMediaStack();
    void firstPlayerLoadsTheMediaLibraryAndPlays();
    void cleanupTestCase();
};

void TestStartupMedia::loginWindowLoadsNoMediaStack()
{
    QByteArray program("lessonry-student");
    char *argv[] = { program.data(), nullptr };
    StudentApplication application;
    application.start(1, argv);
    QVERIFY(loginWindowShown());
    // Its first frames too.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QCOMPARE(mappedMediaLibraries(), QStringList());
    QVERIFY(!QtAV::MediaLibrary::isLoaded());
}

void TestStartupMedia::firstPlayerLoadsTheMediaLibraryAndPlays()
{
    QtAV::AVPlayer player;
    QVERIFY(QtAV::MediaLibrary::isLoaded());
    const QStringList mapped = mappedMediaLibraries();
    QVERIFY2(!mapped.filter(QRegularExpression(QStringLiteral("^libQt5Multimedia\\.so"))).isEmpty(),
             qPrintable(mapped.join(' ')));
    QtAV::VideoOutput output(QStringLiteral("Widget"));
    QVERIFY(output.widget());
    player.setRenderer(&output);
    player.audio()->setMute(true);
    QSignalSpy statuses(&player, &QtAV::AVPlayer::mediaStatusChanged);
    QSignalSpy errors(&player, &QtAV::AVPlayer::error);
    player.setFile(QStringLiteral(LESSONRY_TEST_MEDIA_DIR "/clip.mp4"));
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(!statuses.isEmpty() && statuses.last().at(0).value<QtAV::MediaStatus>() == QtAV::EndOfMedia,
                             30000);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.isEmpty() ? QString() : errors.first().at(0).value<QtAV::AVError>().string()));
    QVERIFY(player.duration() > 2000);
    // The praise chime, as the award plays it.
    const std::unique_ptr<QtAV::MediaSound> chime =
        QtAV::MediaLibrary::createSound(QStringLiteral(LESSONRY_BIN_DIR "/audioTest/praiseSoundEffect.wav"));
    QVERIFY(chime);
    chime->play();
    chime->stop();
}

void TestStartupMedia::cleanupTestCase()
{
    AppMainLoop::closeRemainingWindows();
}

LESSONRY_TEST_MAIN(TestStartupMedia)
#include "tst_startupmedia.moc"
