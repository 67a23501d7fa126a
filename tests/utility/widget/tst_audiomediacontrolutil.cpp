// The audio rows' control without a row: the whole time from the media
// storage's answer, positions on the slider and label, a reset that never
// started the engine, a start the engine refuses, and the state machine's
// clicks with a file the real engine plays.

#include "messagecatcher.h"
#include "mixingcalls.h"
#include "testmain.h"

#include "biz/im/agora/videosdk.h"
#include "platform/player/avplayer.h"
#include "utility/widget/audiomediawithagoramixingcontrolutil.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

class TestAudioMediaControlUtil : public QObject
{
    Q_OBJECT

private slots:
    void wholeTimeFromTheStorage();
    void positionsMoveSliderAndLabel_data();
    void positionsMoveSliderAndLabel();
    void resetWithoutMixingStopsNoEngine();
    // Its first case runs before the engine is made.
    void refusedStartLeavesItIdle_data();
    void refusedStartLeavesItIdle();
    void clicksDriveEngineAndButton();
};

void TestAudioMediaControlUtil::wholeTimeFromTheStorage()
{
    QSlider slider;
    QLabel current;
    QLabel total;
    AudioMediaWithAgoraMixingControlUtil control;
    // The player and button are null. init sets the slider's minimum to 1.
    control.init(nullptr, nullptr, &slider, &current, &total);
    QCOMPARE(slider.minimum(), 1);
    // The storage answer gives the duration as a text of seconds. 75.5 s becomes 75500 ms, which
    // is also the slider's maximum, and the label shows 01:15 because 75 s is 1 min 15 s.
    control.slot_onSuccess_getAvInfoFromQiNiu(QStringLiteral(R"({"format":{"duration":"75.5"}})"));
    QCOMPARE(control.wholeDuration(), 75500);
    QCOMPARE(slider.maximum(), 75500);
    QCOMPARE(total.text(), QStringLiteral("01:15"));
    // A number where a text belongs is refused and changes nothing.
    MessageCatcher catcher;
    control.slot_onSuccess_getAvInfoFromQiNiu(QStringLiteral(R"({"format":{"duration":12}})"));
    QVERIFY(catcher.has(QtCriticalMsg, QStringLiteral("duration is wrong")));
    QCOMPARE(control.wholeDuration(), 75500);
}

void TestAudioMediaControlUtil::positionsMoveSliderAndLabel_data()
{
    QTest::addColumn<qlonglong>("position");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("value");
    // Positions are in milliseconds. Zero and negative positions leave the label at 00:00 and the
    // slider at the value 1 set before. Past an hour the label gains an hour field: 3723000 ms is
    // 1 h 2 min 3 s, shown as 01:02:03.
    QTest::newRow("zero changes nothing") << 0LL << "00:00" << 1;
    QTest::newRow("negative changes nothing") << -5LL << "00:00" << 1;
    QTest::newRow("two seconds") << 2000LL << "00:02" << 2000;
    QTest::newRow("an hour on") << 3723000LL << "01:02:03" << 3723000;
}

void TestAudioMediaControlUtil::positionsMoveSliderAndLabel()
{
    QFETCH(qlonglong, position);
    QFETCH(QString, label);
    QFETCH(int, value);
    QSlider slider;
    // The maximum is set well above the largest row, so no value is clamped.
    slider.setMaximum(4000000);
    QLabel current(QStringLiteral("00:00"));
    AudioMediaWithAgoraMixingControlUtil control;
    control.init(nullptr, nullptr, &slider, &current, nullptr);
    slider.setValue(1);
    control.slot_positionChanged(position);
    QCOMPARE(current.text(), label);
    QCOMPARE(slider.value(), value);
    // Only a positive position adds the colour #ff8278 to the slider's style sheet.
    QCOMPARE(slider.styleSheet().contains(QLatin1String("#ff8278")), position > 0);
    // The time alone goes back to the start; the slider stays.
    control.resetCurTime();
    QCOMPARE(current.text(), QStringLiteral("00:00"));
    QCOMPARE(slider.value(), value);
}

void TestAudioMediaControlUtil::resetWithoutMixingStopsNoEngine()
{
    MessageCatcher catcher;
    QtAV::AVPlayer player;
    AudioMediaWithAgoraMixingControlUtil control;
    control.init(&player, nullptr, nullptr, nullptr, nullptr);
    QSignalSpy finished(&control, &AudioMediaControlUtil::signal_onFinished);
    // Mixing never started, so reset still emits signal_onFinished once and logs a warning, but
    // records no mixing call.
    control.reset();
    QCOMPARE(finished.size(), 1);
    QVERIFY(catcher.has(QtWarningMsg, QStringLiteral("bStartAudioMixing is not started")));
    QVERIFY(mixingCalls().isEmpty());
}

void TestAudioMediaControlUtil::refusedStartLeavesItIdle_data()
{
    QTest::addColumn<bool>("withEngine");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("why"); // logged critical
    // Each row names the critical text expected. With no engine, the start returns -7. An empty
    // path is refused with its own message. A path with a 600-character name makes the start
    // return -3.
    QTest::newRow("no engine") << false << QStringLiteral(LESSONRY_TEST_MEDIA_DIR "/tone.mp3")
                               << QStringLiteral("startAudioMixing failed, ret:-7");
    QTest::newRow("no file") << true << QString() << QStringLiteral("audioFilePath is empty");
    QTest::newRow("a path too long for the engine")
        << true << QStringLiteral("/lessons/") + QString(600, QLatin1Char('a')) + QStringLiteral(".mp3")
        << QStringLiteral("startAudioMixing failed, ret:-3");
}

void TestAudioMediaControlUtil::refusedStartLeavesItIdle()
{
    QFETCH(bool, withEngine);
    QFETCH(QString, file);
    QFETCH(QString, why);
    if (withEngine)
        VideoSDK::instance()->initVideoEngine();
    QCOMPARE(VideoSDK::instance()->getRtcEngine() != nullptr, withEngine);
    MessageCatcher catcher;
    QPushButton button;
    QSlider slider;
    QtAV::AVPlayer player;
    AudioMediaWithAgoraMixingControlUtil control;
    control.init(&player, &button, &slider, nullptr, nullptr);
    control.setAudioFile(QString(), file);
    QSignalSpy failed(&control, &AudioMediaWithAgoraMixingControlUtil::signal_onMixingFailed);
    // Every refused start emits signal_onMixingFailed once. It leaves playing and mixing off, the
    // player stopped and the button on its play icon.
    control.onPlayButtonClicked();
    QCOMPARE(failed.size(), 1);
    QVERIFY(catcher.has(QtCriticalMsg, why));
    QVERIFY(!control.getIsPlaying());
    QVERIFY(!control.isAudioMixingStarted());
    QVERIFY(!player.isPlaying());
    QVERIFY(button.styleSheet().contains(QLatin1String("icon_audio_play.png")));
    // The next click tries again.
    control.onPlayButtonClicked();
    // The count reaches 2, so a refusal leaves no state that blocks the next attempt.
    QCOMPARE(failed.size(), 2);
    QVERIFY(!control.getIsPlaying());
}

void TestAudioMediaControlUtil::clicksDriveEngineAndButton()
{
    VideoSDK::instance()->initVideoEngine();
    const QString file = QStringLiteral(LESSONRY_TEST_MEDIA_DIR "/tone.mp3");
    MessageCatcher catcher;
    QPushButton button;
    AudioMediaWithAgoraMixingControlUtil control;
    QSignalSpy failed(&control, &AudioMediaWithAgoraMixingControlUtil::signal_onMixingFailed);
    // Only a button is passed. The player, slider and both labels are null.
    control.init(nullptr, &button, nullptr, nullptr, nullptr);
    control.setAudioFile(QString(), file);
    // Three clicks run the state machine: start, which shows the pause icon, then pause, which
    // shows the play icon, then resume. onFinished then ends playing.
    control.onPlayButtonClicked();
    QVERIFY(control.getIsPlaying());
    QVERIFY(button.styleSheet().contains(QLatin1String("icon_audio_pause.png")));
    control.onPlayButtonClicked();
    QVERIFY(control.getIsPaused());
    QVERIFY(button.styleSheet().contains(QLatin1String("icon_audio_play.png")));
    control.onPlayButtonClicked();
    QVERIFY(!control.getIsPaused());
    control.onFinished();
    QVERIFY(!control.getIsPlaying());
    const QStringList calls = mixingCalls();
    // The four recorded engine calls follow the clicks in order, and pause and resume both report
    // 0.
    QCOMPARE(calls.size(), 4);
    QVERIFY(calls.at(0).startsWith(QLatin1String("startAudioMixing filePath:") + file));
    QVERIFY(calls.at(1).startsWith(QLatin1String("pauseAudioMixing ret:0")));
    QVERIFY(calls.at(2).startsWith(QLatin1String("resumeAudioMixing ret:0")));
    // The audio rows stop whatever the engine plays.
    QCOMPARE(calls.at(3), QStringLiteral("stopAudioMixing"));
    // No step of the sequence reports a mixing failure.
    QCOMPARE(failed.size(), 0);
}

LESSONRY_TEST_MAIN(TestAudioMediaControlUtil)
#include "tst_audiomediacontrolutil.moc"
