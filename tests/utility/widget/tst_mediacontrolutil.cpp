// The video players' control: the play/pause state machine over a player
// whose backend the test drives, the time texts, the slider and labels,
// the media storage's duration answer (asked by the audio rows' control
// too), end of media and the RTC mixing of the separate sound file, with a
// sound file the real RTC engine refuses or cannot play.
#include "fakeplayerbackend.h"
#include "lessonservice.h"
#include "messagecatcher.h"
#include "mixingcalls.h"
#include "testmain.h"
#include "testutil.h"

#include "biz/im/agora/videosdk.h"
#include "utility/widget/audiomediawithagoramixingcontrolutil.h"
#include "utility/widget/mediawithagoramixingcontrolutil.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

// Slots run in their declared order within one process. The RTC engine made by
// VideoSDK::instance()->initVideoEngine() therefore stays in place for every slot after the first
// one that makes it. Everything else (player, backend, control, widgets, spies) is built on the
// stack inside each slot and is gone at its end.
class TestMediaControlUtil : public QObject
{
    Q_OBJECT

private slots:
    void formatsDurations_data();
    void formatsDurations();
    void readsAvInfo_data();
    void readsAvInfo();
    void clicksDriveThePlayer();
    void positionsMoveLabelAndSlider();
    void endOfMediaWhilePausedResets();
    void resetWithoutPlayerDoesNothing();
    void mediumThatCannotBePlayedEndsThePlay_data();
    void mediumThatCannotBePlayedEndsThePlay();
    void resetWithoutMixingStopsNoEngine();
    void durationFromMediaStorage_data();
    void durationFromMediaStorage();
    // Its first case runs before the engine is made.
    void soundTheEngineCannotPlayIsTold_data();
    void soundTheEngineCannotPlayIsTold();
    void failureOfASoundNoLongerPlayedIsIgnored();

private:
    // One temporary directory serves every row and slot, so each file written into it gets its own
    // name. A name that no row writes, such as missing.mp3, stays absent for the whole run.
    QTemporaryDir m_dir;
};

// Minutes and seconds are shown until a whole hour is reached, and then hours come first.
// Milliseconds are cut off, not rounded: 59999 ms shows 00:59, 75500 ms is 75 s, or 1 min 15 s,
// and shows 01:15, and 3723000 ms is 1 h 2 min 3 s and shows 01:02:03.
void TestMediaControlUtil::formatsDurations_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "00:00";
    QTest::newRow("just under a minute") << 59999 << "00:59";
    QTest::newRow("75.5 s") << 75500 << "01:15";
    QTest::newRow("one hour") << 3600000 << "01:00:00";
    QTest::newRow("1:02:03") << 3723000 << "01:02:03";
}

void TestMediaControlUtil::formatsDurations()
{
    QFETCH(int, ms);
    QFETCH(QString, text);
    QCOMPARE(MediaControlUtil::formatAudioDuration(ms), text);
}

// Each answer is read as JSON whose format object carries duration as a text of seconds, turned
// into whole milliseconds: "75.5" gives 75500. The log column is part of the message expected, at
// info level on success or critical level on refusal. A duration of -1 means the answer must
// change nothing.
void TestMediaControlUtil::readsAvInfo_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("duration"); // -1: refused
    QTest::addColumn<QString>("log");
    QTest::newRow("text of seconds") << R"({"format":{"duration":"75.5"}})" << 75500 << "duration:75500";
    // A JSON number where text is expected is refused just like an unreadable text, so the value's
    // type is checked as well as its content.
    QTest::newRow("number") << R"({"format":{"duration":75.5}})" << -1 << "duration is wrong";
    QTest::newRow("not json") << "<html>" << -1 << "parse json error";
    QTest::newRow("empty root") << "{}" << -1 << "root is empty";
    QTest::newRow("format not object") << R"({"format":"x"})" << -1 << "error formatJsonValue";
    QTest::newRow("empty format") << R"({"format":{}})" << -1 << "formatObj is empty";
    QTest::newRow("not a number") << R"({"format":{"duration":"abc"}})" << -1 << "duration is wrong";
    QTest::newRow("negative") << R"({"format":{"duration":"-3"}})" << -1 << "duration is wrong";
    // Texts that parse as numbers are still refused when they are negative, infinite or as large
    // as 1e12 seconds.
    QTest::newRow("beyond a day") << R"({"format":{"duration":"1e12"}})" << -1 << "duration is wrong";
    QTest::newRow("infinite") << R"({"format":{"duration":"inf"}})" << -1 << "duration is wrong";
    // The padding alone is kMaxAvInfoLength characters, so the whole answer exceeds the limit even
    // though it holds a valid duration of "1". The expected message shows that the length is
    // judged before the content is used.
    QTest::newRow("too long an answer") << QStringLiteral("{\"format\":{\"duration\":\"1\",\"x\":\"%1\"}}")
                                                .arg(QString(MediaControlUtil::kMaxAvInfoLength, QLatin1Char('a')))
                                        << -1 << "avinfo answer too long";
}

void TestMediaControlUtil::readsAvInfo()
{
    QFETCH(QString, answer);
    QFETCH(int, duration);
    QFETCH(QString, log);
    MessageCatcher catcher;
    QSlider slider;
    QLabel total;
    MediaWithAgoraMixingControlUtil control;
    // The five arguments are the player, play button, slider, current-time label and total-time
    // label, and any of them may be null. Here only the slider and the total label take part,
    // since an answer touches nothing else.
    control.init(nullptr, nullptr, &slider, nullptr, &total);
    // Kept so the test can show that a refused answer leaves the slider's range untouched.
    const int maximumBefore = slider.maximum();
    control.slot_onSuccess_getAvInfoFromQiNiu(answer);
    // Both levels are summed because success logs at info and refusals log at critical.
    QVERIFY2(catcher.count(QtInfoMsg, log) + catcher.count(QtCriticalMsg, log) > 0, qPrintable(log));
    if (duration < 0) {
        // A refused answer leaves the whole duration at 1, the value a control holds before any
        // answer, and leaves the total label empty.
        QCOMPARE(control.wholeDuration(), 1);
        QCOMPARE(slider.maximum(), maximumBefore);
        QVERIFY(total.text().isEmpty());
    } else {
        QCOMPARE(control.wholeDuration(), duration);
        QCOMPARE(slider.maximum(), duration);
        QCOMPARE(total.text(), MediaControlUtil::formatAudioDuration(duration));
    }
}

void TestMediaControlUtil::clicksDriveThePlayer()
{
    // Created before the player, as in every test here, so that install.last() gives the backend
    // of the player built next. That backend records each call as text in calls and lets the test
    // report positions and statuses.
    FakePlayerBackend::Install install;
    MessageCatcher catcher;
    QtAV::AVPlayer player;
    player.setFile(QStringLiteral("/tmp/clip.mp4"));
    FakePlayerBackend *backend = install.last();
    QPushButton button;
    MediaWithAgoraMixingControlUtil control;
    control.init(&player, &button, nullptr, nullptr, nullptr);
    // The first argument is the address asked for the duration (empty here, so nothing is asked).
    // The second is the local sound file the engine mixes alongside the video.
    control.setAudioFile(QString(), QStringLiteral("/tmp/clip-sound.mp3"));
    QSignalSpy plays(&control, &MediaPlayPauseControlUtil::signal_onPlay);
    QSignalSpy pauses(&control, &MediaPlayPauseControlUtil::signal_onPause);
    QSignalSpy resumes(&control, &MediaPlayPauseControlUtil::signal_onResume);

    // Three clicks walk through play, pause and resume. getIsPlaying stays true while paused, so
    // only getIsPaused tells the two apart, and the button's style sheet swaps between the pause
    // and play icons.
    control.onPlayButtonClicked();
    QVERIFY(control.getIsPlaying() && !control.getIsPaused());
    QVERIFY(button.styleSheet().contains(QLatin1String("icon_audio_pause.png")));
    control.onPlayButtonClicked();
    QVERIFY(control.getIsPlaying() && control.getIsPaused());
    QVERIFY(button.styleSheet().contains(QLatin1String("icon_audio_play.png")));
    control.onPlayButtonClicked();
    QVERIFY(control.getIsPlaying() && !control.getIsPaused());
    // Each click emits exactly one of the three signals.
    QCOMPARE(plays.size(), 1);
    QCOMPARE(pauses.size(), 1);
    QCOMPARE(resumes.size(), 1);
    // The first recorded backend call comes before the clicks and is left out; a resume reaches
    // the backend as a second play.
    QCOMPARE(backend->calls.mid(1), (QStringList{ "play", "pause", "play" }));
    QVERIFY(control.isAudioMixingStarted());
    // The separate sound follows in the engine, in the same order.
    const QStringList mixing = mixingCalls();
    QCOMPARE(mixing.size(), 3);
    // Only the start of each engine call's text is compared, since the text goes on after the
    // path.
    QVERIFY(mixing.at(0).startsWith(QLatin1String("startAudioMixing filePath:/tmp/clip-sound.mp3")));
    QVERIFY(mixing.at(1).startsWith(QLatin1String("pauseAudioMixing")));
    QVERIFY(mixing.at(2).startsWith(QLatin1String("resumeAudioMixing")));
    // A video player's control stops only its own file.
    control.onFinished();
    // value(3) gives an empty string when no fourth call was recorded, so a missing stop fails the
    // compare instead of reading past the end.
    QVERIFY(!control.isAudioMixingStarted());
    QCOMPARE(mixingCalls().value(3), QStringLiteral("stopAudioMixing filePath:/tmp/clip-sound.mp3"));
}

void TestMediaControlUtil::positionsMoveLabelAndSlider()
{
    FakePlayerBackend::Install install;
    QtAV::AVPlayer player;
    QSlider slider(Qt::Horizontal);
    // Large enough that 61500 is not clamped by the slider's range.
    slider.setMaximum(100000);
    QLabel current;
    current.setText(QStringLiteral("00:00"));
    MediaControlUtil control;
    control.init(&player, nullptr, &slider, &current, nullptr);
    // init sets the slider's minimum to 1, so a position of 0 shows 00:00 on the label but leaves
    // the slider at 1. A position of 61500 ms shows 01:01 and moves the slider to 61500.
    QCOMPARE(slider.minimum(), 1);
    install.last()->reportPosition(0);
    QCOMPARE(current.text(), QStringLiteral("00:00"));
    QCOMPARE(slider.value(), 1);
    install.last()->reportPosition(61500);
    QCOMPARE(current.text(), QStringLiteral("01:01"));
    QCOMPARE(slider.value(), 61500);
    // The slider's style sheet carries this colour once a position has been reported.
    QVERIFY(slider.styleSheet().contains(QLatin1String("#ff8278")));
    // The time alone goes back to the start; the slider stays.
    control.resetCurTime();
    QCOMPARE(current.text(), QStringLiteral("00:00"));
    QCOMPARE(slider.value(), 61500);
}

// Order of events: play, a position of 2000 ms, pause, then the end of media arrives while paused.
// The end must clear both flags, set the label to 00:00 and the slider to its minimum of 1,
// restore the play icon, stop the mixing and leave stop as the backend's last call.
void TestMediaControlUtil::endOfMediaWhilePausedResets()
{
    FakePlayerBackend::Install install;
    MessageCatcher catcher;
    QtAV::AVPlayer player;
    player.setFile(QStringLiteral("/tmp/clip.mp4"));
    QPushButton button;
    QSlider slider(Qt::Horizontal);
    // The position of 2000 ms must lie inside the range, so that the slider's move back to 1 can
    // be seen.
    slider.setMaximum(10000);
    QLabel current;
    MediaWithAgoraMixingControlUtil control;
    control.init(&player, &button, &slider, &current, nullptr);
    control.setAudioFile(QString(), QStringLiteral("/tmp/clip-sound.mp3"));
    QSignalSpy finished(&control, &MediaControlUtil::signal_onFinished);
    control.onPlayButtonClicked();
    install.last()->reportPosition(2000);
    control.onPlayButtonClicked();
    install.last()->reportStatus(QtAV::EndOfMedia);
    QCOMPARE(finished.size(), 1);
    QVERIFY(!control.getIsPlaying() && !control.getIsPaused());
    QCOMPARE(current.text(), QStringLiteral("00:00"));
    QCOMPARE(slider.value(), 1);
    QVERIFY(button.styleSheet().contains(QLatin1String("icon_audio_play.png")));
    QVERIFY(!control.isAudioMixingStarted());
    QVERIFY(mixingCalls().last().startsWith(QLatin1String("stopAudioMixing filePath:/tmp/clip-sound.mp3")));
    QVERIFY(install.last()->calls.endsWith(QStringLiteral("stop")));
    // The player is forgotten: a second reset and later reports do nothing.
    QVERIFY(!control.player());
    control.reset();
    install.last()->reportStatus(QtAV::EndOfMedia);
    QCOMPARE(finished.size(), 1);
}

void TestMediaControlUtil::mediumThatCannotBePlayedEndsThePlay_data()
{
    QTest::addColumn<bool>("playing");
    QTest::newRow("before the play") << false;
    QTest::newRow("while it plays") << true;
}

// Runs once with the medium failing before any click and once after a play has begun. In both
// cases an InvalidMedia status emits signal_onFailed and signal_onFinished once each, clears the
// playing flag, stops the mixing and logs the file's path at critical level.
void TestMediaControlUtil::mediumThatCannotBePlayedEndsThePlay()
{
    // A broken lesson video used to announce its play all the same: the
    // players sent "Play" and kept the microphones off until closed.
    QFETCH(bool, playing);
    FakePlayerBackend::Install install;
    MessageCatcher catcher;
    QtAV::AVPlayer player;
    player.setFile(QStringLiteral("/tmp/broken.mp4"));
    MediaWithAgoraMixingControlUtil control;
    control.init(&player, nullptr, nullptr, nullptr, nullptr);
    control.setAudioFile(QString(), QStringLiteral("/tmp/broken-sound.mp3"));
    QSignalSpy played(&control, &MediaPlayPauseControlUtil::signal_onPlay);
    QSignalSpy failed(&control, &MediaControlUtil::signal_onFailed);
    QSignalSpy finished(&control, &MediaControlUtil::signal_onFinished);
    if (playing)
        control.onPlayButtonClicked();
    install.last()->reportStatus(QtAV::InvalidMedia);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(finished.size(), 1);
    QVERIFY(!control.getIsPlaying());
    QVERIFY(!control.isAudioMixingStarted());
    QVERIFY(catcher.has(QtCriticalMsg, QStringLiteral("the medium cannot be played: /tmp/broken.mp4")));
    // Asked to play after that: nothing starts and nobody is told it plays.
    const int playsBefore = played.size();
    control.onPlayButtonClicked();
    QCOMPARE(played.size(), playsBefore);
    QVERIFY(!control.isAudioMixingStarted());
    QVERIFY(catcher.has(QtCriticalMsg, QStringLiteral("no medium to play")));
}

// A control that never received a player only warns on reset and emits no finished signal.
void TestMediaControlUtil::resetWithoutPlayerDoesNothing()
{
    MessageCatcher catcher;
    MediaControlUtil control;
    QSignalSpy finished(&control, &MediaControlUtil::signal_onFinished);
    control.reset();
    QVERIFY(catcher.has(QtWarningMsg, QStringLiteral("mediaPlayer is null")));
    QVERIFY(finished.isEmpty());
}

// Without setAudioFile, the missing path is logged at critical level, but no mixing failure is
// signalled. The later reset only warns, and no call reaches the engine.
void TestMediaControlUtil::resetWithoutMixingStopsNoEngine()
{
    FakePlayerBackend::Install install;
    MessageCatcher catcher;
    QtAV::AVPlayer player;
    MediaWithAgoraMixingControlUtil control;
    control.init(&player, nullptr, nullptr, nullptr, nullptr);
    QSignalSpy failed(&control, &MediaWithAgoraMixingControlUtil::signal_onMixingFailed);
    control.onPlayButtonClicked(); // no sound file: nothing mixed
    QVERIFY(catcher.has(QtCriticalMsg, QStringLiteral("audioFilePath is empty")));
    // The video's own sound plays: no failure of a sound file.
    QVERIFY(control.getIsPlaying());
    QVERIFY(failed.isEmpty());
    control.reset();
    QVERIFY(catcher.has(QtWarningMsg, QStringLiteral("bStartAudioMixing is not started")));
    QVERIFY(mixingCalls().isEmpty());
}

namespace {

// The whole time a control shows from the stand-in storage's answer.
template<typename Control>
void takesDurationFromStorage()
{
    // The service must be running before fixtureUrl is asked. It records the control's request,
    // which lastRequest reads back at the end.
    LessonService service;
    QVERIFY(service.start());
    QLabel total;
    QSlider slider;
    Control control;
    control.init(nullptr, nullptr, &slider, nullptr, &total);
    // The local path is kept as given even though no such file exists; only the address is asked
    // for the duration.
    control.setAudioFile(service.fixtureUrl(QStringLiteral("clip-sound.mp3")), QStringLiteral("/tmp/x.mp3"));
    QCOMPARE(control.getAudioFilePath(), QStringLiteral("/tmp/x.mp3"));
    // The answer arrives asynchronously, so QTRY_COMPARE spins the event loop until the label
    // reads 00:03 or the timeout passes.
    QTRY_COMPARE(total.text(), QStringLiteral("00:03"));
    // Together with the label check, this pins the duration to 3000 up to 3099 ms. The label drops
    // the fraction, so it reads 00:03 only from 3000 ms on, and this check rejects anything from
    // 3100 up.
    QVERIFY(qAbs(control.wholeDuration() - 3000) < 100);
    QCOMPARE(slider.maximum(), control.wholeDuration());
    // The request for the file carried avinfo in its query.
    QVERIFY(service.lastRequest(QStringLiteral("/files/clip-sound.mp3"))
                .value(QStringLiteral("query")).toObject().contains(QStringLiteral("avinfo")));
}

} // namespace

void TestMediaControlUtil::durationFromMediaStorage_data()
{
    QTest::addColumn<bool>("audioRow");
    QTest::newRow("video player's control") << false;
    QTest::newRow("audio row's control") << true;
}

// The same checks run on both control classes through the template.
void TestMediaControlUtil::durationFromMediaStorage()
{
    QFETCH(bool, audioRow);
    if (audioRow)
        takesDurationFromStorage<AudioMediaWithAgoraMixingControlUtil>();
    else
        takesDurationFromStorage<MediaWithAgoraMixingControlUtil>();
}

// Two rows are refused by the start itself, with the code the engine returned appearing in the
// logged text. In the other three rows the start is accepted and the engine reports the failure
// later. Those are logged with the text in later followed by the row's full path.
void TestMediaControlUtil::soundTheEngineCannotPlayIsTold_data()
{
    QTest::addColumn<bool>("withEngine");
    QTest::addColumn<QString>("file"); // in m_dir unless absolute
    QTest::addColumn<QByteArray>("content"); // not written when null
    QTest::addColumn<bool>("atOnce"); // refused by the start itself
    QTest::addColumn<QString>("why"); // logged critical
    const QString tone = QStringLiteral(LESSONRY_TEST_MEDIA_DIR "/tone.mp3");
    QTest::newRow("no engine") << false << tone << QByteArray() << true
                               << QStringLiteral("startAudioMixing failed, ret:-7");
    // The path is absolute, so m_dir is not used, and its content is null, so no file is written;
    // in all it is 613 characters long.
    QTest::newRow("a path too long for the engine")
        << true << QStringLiteral("/lessons/") + QString(600, QLatin1Char('a')) + QStringLiteral(".mp3") << QByteArray()
        << true << QStringLiteral("startAudioMixing failed, ret:-3");
    // The trailing ", " marks a message that the test completes with the file's path before
    // searching the log.
    const QString later = QStringLiteral("the sound of the video cannot be played, ");
    QTest::newRow("not sound") << true << QStringLiteral("notes.mp3")
                               << QByteArray("Sing along with the counting song.\n").repeated(300) << false << later;
    // QByteArray("") is empty but not null, so an empty file is written. The missing row's null
    // array writes nothing, leaving no file at all.
    QTest::newRow("empty, as an interrupted download leaves it")
        << true << QStringLiteral("empty.mp3") << QByteArray("") << false << later;
    QTest::newRow("missing") << true << QStringLiteral("missing.mp3") << QByteArray() << false << later;
}

// A sound file the engine refuses, or takes and then cannot play, is told
// once; a window that resets the control on it (as the teacher's does) has
// the video stopped, and a refused one never announced as playing.
void TestMediaControlUtil::soundTheEngineCannotPlayIsTold()
{
    QFETCH(bool, withEngine);
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(bool, atOnce);
    QFETCH(QString, why);
    // The engine is made only for rows that want it, and once made it stays for later rows and
    // slots.
    if (withEngine)
        VideoSDK::instance()->initVideoEngine();
    QCOMPARE(VideoSDK::instance()->getRtcEngine() != nullptr, withEngine);
    // Relative names land in m_dir; an absolute path is used as it stands.
    const QString path = QDir::isAbsolutePath(file) ? file : m_dir.filePath(file);
    if (!content.isNull())
        QVERIFY(TestUtil::writeFile(path, content));
    FakePlayerBackend::Install install;
    MessageCatcher catcher;
    QtAV::AVPlayer player;
    player.setFile(QStringLiteral("/tmp/clip.mp4"));
    QPushButton button;
    MediaWithAgoraMixingControlUtil control;
    control.init(&player, &button, nullptr, nullptr, nullptr);
    control.setAudioFile(QString(), path);
    QSignalSpy failed(&control, &MediaWithAgoraMixingControlUtil::signal_onMixingFailed);
    QSignalSpy played(&control, &MediaPlayPauseControlUtil::signal_onPlay);
    QSignalSpy finished(&control, &MediaControlUtil::signal_onFinished);
    // Resetting on failure, as a window does, is what stops the video, clears the state and
    // restores the play icon checked below.
    connect(&control, &MediaWithAgoraMixingControlUtil::signal_onMixingFailed, &control,
            &MediaControlUtil::reset);
    control.onPlayButtonClicked();
    // A refused start emits the failure before any play is announced and before the backend is
    // told to play. An accepted start announces the play first; the failure arrives later through
    // the event loop and is waited for for up to ten seconds.
    if (atOnce) {
        QCOMPARE(failed.size(), 1);
        QCOMPARE(played.size(), 0);
        QVERIFY(!install.last()->calls.contains(QStringLiteral("play")));
    } else {
        QCOMPARE(played.size(), 1);
        QVERIFY(failed.wait(10000));
    }
    QVERIFY2(catcher.has(QtCriticalMsg, why.endsWith(QLatin1String(", ")) ? why + path : why), qPrintable(why));
    // Either way, the reset leaves one finished signal, no playing flag, no mixing and a backend
    // whose last call is stop.
    QCOMPARE(finished.size(), 1);
    QVERIFY(!control.getIsPlaying());
    QVERIFY(!control.isAudioMixingStarted());
    QVERIFY(install.last()->calls.endsWith(QStringLiteral("stop")));
    QVERIFY(button.styleSheet().contains(QLatin1String("icon_audio_play.png")));
    // Pending events are run so that any second failure report for the file would be counted.
    TestUtil::drainEvents();
    QCOMPARE(failed.size(), 1);
}

// Two windows in turn on the same broken sound file: the engine's failure
// of the second one's play is not the first one's, stopped meanwhile.
void TestMediaControlUtil::failureOfASoundNoLongerPlayedIsIgnored()
{
    // The engine is made here whether or not an earlier slot already made it.
    VideoSDK::instance()->initVideoEngine();
    QVERIFY(VideoSDK::instance()->getRtcEngine());
    const QString path = m_dir.filePath(QStringLiteral("broken-sound.mp3"));
    // 500 copies of a line of text give a file that is not sound; the engine accepts its start and
    // reports the failure only later.
    QVERIFY(TestUtil::writeFile(path, QByteArray("not a sound file\n").repeated(500)));
    FakePlayerBackend::Install install;
    MessageCatcher catcher;
    QtAV::AVPlayer firstPlayer;
    MediaWithAgoraMixingControlUtil first;
    first.init(&firstPlayer, nullptr, nullptr, nullptr, nullptr);
    first.setAudioFile(QString(), path);
    QSignalSpy firstFailed(&first, &MediaWithAgoraMixingControlUtil::signal_onMixingFailed);
    // The first control starts mixing the broken file and is reset at once, before the engine has
    // reported anything.
    first.onPlayButtonClicked();
    QVERIFY(first.getIsPlaying());
    first.reset();

    QtAV::AVPlayer secondPlayer;
    MediaWithAgoraMixingControlUtil second;
    second.init(&secondPlayer, nullptr, nullptr, nullptr, nullptr);
    second.setAudioFile(QString(), path);
    QSignalSpy secondFailed(&second, &MediaWithAgoraMixingControlUtil::signal_onMixingFailed);
    // As a window does: the engine may report the file twice (once for each
    // start it tried), the second window hears of it once.
    connect(&second, &MediaWithAgoraMixingControlUtil::signal_onMixingFailed, &second, &MediaControlUtil::reset);
    second.onPlayButtonClicked();
    QVERIFY(secondFailed.wait(10000));
    TestUtil::drainEvents();
    QCOMPARE(secondFailed.size(), 1);
    // The first control was reset before any report, so it hears nothing. Only one critical line
    // names the sound, so the report about the stopped play is dropped without a log.
    QCOMPARE(firstFailed.size(), 0);
    QCOMPARE(catcher.count(QtCriticalMsg, QStringLiteral("the sound of the video cannot be played")), 1);
    QVERIFY(!second.getIsPlaying());
}

LESSONRY_TEST_MAIN(TestMediaControlUtil)
#include "tst_mediacontrolutil.moc"
