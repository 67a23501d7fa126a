#ifndef ENGINESTARTBENCH_H
#define ENGINESTARTBENCH_H

#include "../widget/coursewindowtestsupport.h"
#include "mosquittobroker.h"
#include "testutil.h"

#include "biz/im/agora/videosdk.h"
#include "mgr/frozendetectormgr.h"
#include "mgr/minidumpmgr.h"
#include "mgr/studentapplication.h"
#include "platform/rtc/rtctesthooks.h"
#include "utility/appdirs.h"
#include "widget/student/coursemainwidget.h"
#include "widget/student/studentloginwidget.h"

#include <QDir>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

// What the tests of the engine's start share: the student client from its
// login window to the classroom against the stand-in lesson service, the
// RTC relay on a real broker, the freeze watchdog writing its dumps, and
// GStreamer started cold (a plugin registry file that does not exist yet)
// and held at its start by a hook until the test releases it. While it is
// held, every thread that needs GStreamer waits: the GUI thread must not be
// one of them.
class EngineStartBench : public LoginTest::LoginWindowBench<studentloginwidget>
{
public:
    static constexpr char kClassId[] = "10001";
    static constexpr int kHoldLimitMs = 90000;

    EngineStartBench()
        : LoginWindowBench(QStringLiteral("/QXV1/PcStudents/login"))
    {
    }

protected:
    // Held across the process: the hook may still run when a test failed.
    struct Hold
    {
        QSemaphore release;
        std::atomic<bool> entered { false };
        std::atomic<bool> onGuiThread { false };
    };

    void startEngineBench()
    {
        startBench();
        QVERIFY(m_registry.isValid());
        // Cold: GStreamer scans every plugin and writes the registry anew.
        const QString registry = QDir(m_registry.path()).filePath(QStringLiteral("registry.bin"));
        QVERIFY(!QFile::exists(registry));
        qputenv("GST_REGISTRY", registry.toUtf8());
        qunsetenv("GST_REGISTRY_UPDATE");
        const std::shared_ptr<Hold> hold = m_hold;
        QThread *gui = QThread::currentThread();
        RtcTestHooks::setGstreamerStartHook([hold, gui] {
            hold->entered = true;
            // Held there, the GUI thread would only end at the time limit:
            // told instead.
            if (QThread::currentThread() == gui) {
                hold->onGuiThread = true;
                return;
            }
            // Bounded, so a GUI thread that waits for this anyway is
            // freed to fail the test rather than its time limit.
            hold->release.tryAcquire(1, kHoldLimitMs);
        });
        // The device list's wait for the monitor's first answer is the one
        // bounded wait on GStreamer's start: as long as the hold, a GUI
        // thread that waits there does not get past the hold either.
        RtcTestHooks::setDeviceStartWaitMs(kHoldLimitMs);
        QVERIFY(m_broker.start());
        QVERIFY(m_broker.useInServersIni(m_service.serversIniPath()));
        Singleton<MiniDumpMgr>::instance()->init();
        Singleton<FrozenDetectorMgr>::instance()->init();
        QVERIFY(FrozenDetectorMgr::instance()->isWatching());
        resetBench();
        m_joinedSpy.reset(new QSignalSpy(VideoSDK::instance(), &VideoSDK::signal_joinVideoChannelSuccess));
    }

    void releaseGstreamer()
    {
        if (!m_released) {
            m_released = true;
            m_hold->release.release();
        }
    }

    void endEngineBench()
    {
        releaseGstreamer();
        LoginTest::closeAllWindows();
    }

    // The client's own start with these arguments after the program name.
    void startClient(const QStringList &arguments)
    {
        m_arguments = { QByteArray("lessonry-student") };
        for (const QString &argument : arguments)
            m_arguments << argument.toLocal8Bit();
        m_argv.clear();
        for (QByteArray &argument : m_arguments)
            m_argv << argument.data();
        m_argv << nullptr;
        m_application.showLoginWidget(int(m_arguments.size()), m_argv.data());
    }

    // The classroom is open, and has joined the class's channel, while
    // GStreamer's start is still held (on an engine thread); the engine's
    // calls made meanwhile are answered at once and carried out, in order,
    // once it is released; the watchdog saw no freeze and wrote no dump.
    void checkClassroomWhileHeld()
    {
        VideoSDK *video = VideoSDK::instance();
        QTRY_VERIFY_WITH_TIMEOUT(CourseTest::openClassroom(), 60000);
        QCOMPARE(CourseTest::openClassroom()->getClassId(), QString::fromLatin1(kClassId));
        agora::rtc::IRtcEngine *engine = video->getRtcEngine();
        QVERIFY(engine);
        QTRY_VERIFY(m_hold->entered);
        QVERIFY(!m_hold->onGuiThread);
        // The class page's own join (its relay is set just before it).
        QTRY_VERIFY_WITH_TIMEOUT(RtcTestHooks::parameter(engine, QStringLiteral("rtc.relay_server")).isObject(), 60000);
        // More, as the class page makes them: each answered at once.
        QCOMPARE(video->setVideoProfile(20), 0);
        QCOMPARE(video->muteLocalAudio(true), 0);
        QCOMPARE(video->muteLocalAudio(false), 0);
        QCOMPARE(video->sendStreamMessage(QStringLiteral("{\"hello\":1}")), 0);
        TestUtil::drainEvents();
        QVERIFY(!RtcTestHooks::gstreamerStarted());
        QCOMPARE(m_joinedSpy->count(), 0);
        QCOMPARE(FrozenDetectorMgr::instance()->frozenPeriods(), 0);

        releaseGstreamer();
        QTRY_VERIFY_WITH_TIMEOUT(RtcTestHooks::gstreamerStarted(), 120000);
        // The join reached the handler set before it: nothing was dropped
        // or reordered behind the start.
        QTRY_VERIFY_WITH_TIMEOUT(!m_joinedSpy->isEmpty(), 60000);
        QCOMPARE(m_joinedSpy->first().at(0).toString(), QString::fromLatin1(kClassId));
        QCOMPARE(m_joinedSpy->first().at(1).toString(), QStringLiteral("20001"));
        QCOMPARE(RtcTestHooks::parameter(engine, QStringLiteral("rtc.audio.mute_me")).toBool(true), false);
        TestUtil::drainEvents();
        QCOMPARE(FrozenDetectorMgr::instance()->frozenPeriods(), 0);
        const QStringList dumps = QDir(getLogDir()).entryList({ QStringLiteral("*frozen*") }, QDir::Files | QDir::Hidden);
        QVERIFY2(dumps.isEmpty(), qPrintable(dumps.join(QLatin1Char(' '))));
    }

    MosquittoBroker m_broker;
    std::unique_ptr<QSignalSpy> m_joinedSpy;
    QTemporaryDir m_registry;
    StudentApplication m_application;
    std::shared_ptr<Hold> m_hold = std::make_shared<Hold>();
    bool m_released = false;
    QList<QByteArray> m_arguments;
    QVector<char *> m_argv;
};

#endif // ENGINESTARTBENCH_H
