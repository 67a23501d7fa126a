#ifndef LESSONSERVICE_H
#define LESSONSERVICE_H

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QScopedPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class JanusServer;

// Runs the stand-in lesson service (lessonry-lesson-service) for one test:
// starts it on a free port with its control calls, points a servers.ini at
// it through LESSONRY_SERVERS_INI, and drives those calls (faults, reset,
// the request log) with the run's control token. The control calls block briefly on their own socket and
// never run an event loop, so they cannot deliver the test's own replies
// early.
class LessonService
{
public:
    // The fixture accounts and classes the service knows.
    static constexpr const char *kStudentPhone = "13800000001";
    static constexpr const char *kStudentPassword = "student123";
    static constexpr const char *kStudentId = "20001";
    static constexpr const char *kClassmateId = "20002"; // in the class roster, cannot sign in
    static constexpr const char *kTeacherEmail = "teacher@example.com";
    static constexpr const char *kTeacherPassword = "teacher123";
    static constexpr const char *kTeacherId = "30001";
    static constexpr const char *kClassId = "10001";      // begins the minute the service started
    static constexpr const char *kLaterClassId = "10002"; // two hours later
    static constexpr const char *kFinishedClassId = "10010"; // the teacher's, earlier today, status 3
    static constexpr const char *kMeetingClassId = "10011";  // the teacher's, on the meeting service (use_tool 1)
    static constexpr const char *kTrialClassId = "10003";    // tomorrow, a trial class (free_try 100)

    LessonService();
    ~LessonService();

    LessonService(const LessonService &) = delete;
    LessonService &operator=(const LessonService &) = delete;

    // Before start(): the classes' rooms are made on that Janus (run with
    // that admin key, handed over in a file only this user reads), and
    // their pins handed out as the media keys.
    void setJanus(const QString &url, const QString &adminKey)
    {
        m_janusUrl = url;
        m_janusAdminKey = adminKey;
    }
    // Starts janus (with an admin key made here) and then the service,
    // which makes the classes' rooms there; false (with a warning) when
    // either did not start.
    bool startMakingRoomsOn(JanusServer &janus);
    // Destroys the class's room on that Janus as whoever holds its secret
    // (which follows from the admin key as the service derives it); false
    // when Janus did not.
    bool destroyRoom(const QString &classId);
    // Before start(): false starts the service as the demo runs it, without
    // the control calls.
    void setTestControl(bool on) { m_testControl = on; }
    // Before start(): the service logs every request on its stderr, which
    // verboseLog() reads instead of the test's output.
    void setVerbose(bool on) { m_verbose = on; }
    // What the service has written on stderr so far (with setVerbose).
    QByteArray verboseLog();
    // Before start(): a kept connection is closed after this long without
    // a request (the service's default is 5 s).
    void setKeepAliveSeconds(int seconds)
    {
        m_keepAliveArguments = QStringList { QStringLiteral("--keep-alive"), QString::number(seconds) };
    }
    // Starts the service and waits until it listens; false (with a warning
    // saying why) when it could not be started. The service ends with the
    // thread that starts it, so call this from the test's main thread.
    bool start();
    // Ends the service and points LESSONRY_SERVERS_INI back where it was
    // before start() (in a test process: the dead address's servers file).
    void stop();
    bool isRunning() const;
    // Exit code of the last run, once stopped; -1 when it crashed or was killed.
    int lastExitCode() const;

    quint16 port() const;
    // The token that lets a signed-in session observe any class; made anew
    // by every start.
    QString observerToken() const { return m_observerToken; }
    // What admits a control call (the X-Lessonry-Control header's value);
    // made anew by every start.
    QByteArray controlToken() const { return m_controlToken; }
    // How the request log shows a password, the observer token or a
    // cookie's value: sealed under this run's key.
    QString sealed(const QString &secret) const;
    // How the log shows a parameter: sealed when it signs in or lets a
    // session observe (a password or the token), else as sent.
    QString asLogged(const QString &name, const QString &value) const;
    QString baseUrl() const;
    QString serversIniPath() const;
    QString fixtureUrl(const QString &fileName) const;

    // Forgets recorded requests, faults and what the calls changed.
    bool reset();
    // Spoils the answers of one exact path, e.g. "/QXV1/PcStudents/login";
    // mode is delay, hang, nonjson, status, truncate, stall, gzip, chunked,
    // redirect or body, and extra may hold "delay_ms", "status", "times",
    // for a redirect "location" (a path on the service) and for body "body"
    // (the whole answer text, sent with HTTP 200). A stall sends half the
    // body, then nothing until a reset.
    bool setFault(const QString &path, const QString &mode, const QJsonObject &extra = QJsonObject());
    // Changes the upgrade check's answer until the next reset: "offer"
    // ("installer" or "broken") offers version 1.1.5.10 with that installer
    // (the working one records that it ran in $LESSONRY_INSTALLER_RECORD),
    // its MD5 in capitals and a second address; any answer key given
    // ("FileMd5", "DownLoadMainUrl", ...) replaces that value.
    bool setUpgradeAnswer(const QJsonObject &description);
    // Every request since the last reset, oldest first.
    QJsonArray requests();
    // The newest request for a path; empty when there was none.
    QJsonObject lastRequest(const QString &path);

    struct ControlReply
    {
        int status = 0; // 0: no answer
        QByteArray body;
        QByteArray headers; // the answer's header lines, as sent
    };
    // One request on a connection of its own. A body goes as JSON unless
    // headers (whole lines without the line end) give its Content-Type; a
    // control call carries the run's token unless headers give that one.
    ControlReply control(const QByteArray &method, const QByteArray &path, const QByteArray &body = QByteArray(),
                         const QList<QByteArray> &headers = {});
    // The "data" of the class information of classId as the fixture
    // student (or teacher) reads it, signed in with a session of its own;
    // empty when the service refuses it.
    QJsonObject classInfoAs(bool teacher, const QByteArray &classId);
    // The "data" of a renewal of classId's keys (updateSdkSig), as the
    // client asks for it when its channel key no longer opens the room;
    // empty when the service refuses it.
    QJsonObject keysRenewedAs(bool teacher, const QByteArray &classId);

private:
    bool writeServersIni();
    // A new session's cookie value of the fixture student (or teacher);
    // empty when the sign-in was refused.
    QByteArray signIn(bool teacher);
    // The "data" of an API answer with errorCode 200, else empty.
    static QJsonObject dataOf(const ControlReply &reply);

    QScopedPointer<QProcess> m_process;
    QString m_janusUrl;
    QString m_janusAdminKey;
    QTemporaryDir m_keyDir;
    QStringList m_keepAliveArguments;
    bool m_testControl = true;
    bool m_verbose = false;
    QByteArray m_verboseLog;
    QString m_observerToken;
    QByteArray m_sealKey;
    QByteArray m_controlToken;
    QScopedPointer<QTemporaryDir> m_iniDir;
    quint16 m_port = 0;
    int m_lastExitCode = -1;
    bool m_ownsEnvironment = false;
    QByteArray m_previousServersIni;
};

#endif // LESSONSERVICE_H
