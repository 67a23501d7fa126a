#ifndef JANUSSERVER_H
#define JANUSSERVER_H

#include <QProcess>
#include <QScopedPointer>
#include <QString>
#include <QTemporaryDir>

// A real Janus WebRTC server on 127.0.0.1 for one test, as a lesson's
// media server: a private configuration folder (the user's alone, files
// too: they hold the admin key and the rooms' pins) with only the
// VideoRoom plugin (string room ids) and the HTTP transport, ICE on the
// loopback interface only, its log in a file of its own. Like MosquittoBroker it
// can be stopped and started again on the same port, to play a media
// server that goes away mid-class.
class JanusServer
{
public:
    JanusServer();
    ~JanusServer();

    JanusServer(const JanusServer &) = delete;
    JanusServer &operator=(const JanusServer &) = delete;

    // Before the first start(): only a holder of key may make rooms (the
    // lesson service); the rooms it makes permanent are kept over a stop
    // and start.
    void setAdminKey(const QString &key) { m_adminKey = key; }
    // Starts the server and waits until its API answers; false, with a
    // warning saying why, when it could not be started.
    bool start();
    // Picks the port a later start() takes, without starting the server:
    // until then nobody listens there. (A Janus stopped just after it
    // started sometimes never ends.)
    bool choosePort();
    // Ends the server (SIGTERM, then SIGKILL); the port stays its own.
    void stop();
    // While stopped: the next start() has none of the rooms made so far,
    // as a media server that lost them.
    bool forgetRooms();
    bool isRunning() const;
    // Freezes the server (SIGSTOP) and lets it go on (SIGCONT): it holds
    // its port and sessions, and answers nothing meanwhile.
    bool pause();
    bool resume();

    quint16 port() const { return m_port; }
    QString configurationFolder() const { return m_dir.path(); }
    // "http://127.0.0.1:<port>/janus"
    QString url() const;
    QString logPath() const;
    // Points the servers file's [rtc] janus entry at this server.
    bool useInServersIni(const QString &serversIniPath) const;

private:
    bool writeConfiguration(quint16 port);
    bool startOn(quint16 port);
    bool answers(quint16 port, int timeoutMs);
    bool threadsRun(qint64 logStart, int timeoutMs);

    QScopedPointer<QProcess> m_process;
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    QString m_adminKey;
};

#endif // JANUSSERVER_H
