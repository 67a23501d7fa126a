#ifndef PULSEAUDIOSERVER_H
#define PULSEAUDIOSERVER_H

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopedPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

// A private PulseAudio sound server for one test: its own runtime folder and
// socket, no configuration files read, never exits while idle, and one null
// sink ("lessonry_null"), so the machine has a playback device and, in the
// sink's monitor ("lessonry_null.monitor"), a recording device. Nothing of
// the machine's own sound is touched.
//
// Clients find it by PULSE_SERVER: useForThisProcess() sets it for the test
// process (before its first sound client connects), clientEnvironment()
// gives it to a helper process.
class PulseAudioServer
{
public:
    // The rate of what startListening() hears.
    static const int kRecordRate = 16000;

    PulseAudioServer();
    ~PulseAudioServer();

    PulseAudioServer(const PulseAudioServer &) = delete;
    PulseAudioServer &operator=(const PulseAudioServer &) = delete;

    static QString nullSinkName() { return QStringLiteral("lessonry_null"); }
    static QString nullSinkDescription() { return QStringLiteral("Lessonry Null Output"); }
    static QString nullSourceName() { return nullSinkName() + QStringLiteral(".monitor"); }

    // Starts the server and waits until it has made the null sink and
    // accepts clients; false, with a warning saying why, when it could not.
    bool start();
    // Ends the server (SIGTERM; SIGKILL when it does not go); true when it
    // ended by itself with status 0.
    bool stop();
    bool isRunning() const;
    // Stops the server where it stands (it answers nobody, as a hung one)
    // or lets it go on; false when it does not run.
    bool setFrozen(bool frozen);

    // "unix:<socket>", the value for PULSE_SERVER.
    QString serverAddress() const;
    void useForThisProcess() const;
    QProcessEnvironment clientEnvironment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;

    // Runs pactl against this server; true when it ended with status 0.
    bool pactl(const QStringList &arguments, QByteArray *output = nullptr) const;
    // From now on pactl() starts pactl from a small shell started here,
    // not from this process: a test that runs the real client in its own
    // process must not fork it mid-lesson (the copy of a process that
    // holds a lesson's threads stalls them, and the class lost up to a
    // second of the student's sound to each pactl so run on a loaded
    // machine, which no user's sound settings do). Called before the
    // client starts; stop() ends the shell and checks it ended well.
    bool runPactlOutside();
    // The server's indexes of the streams on device, a "sink" or a "source".
    QList<QByteArray> streamsOn(const char *kind, const QString &device) const;
    // Adds another null sink (a device plugged in); the module's index, or
    // -1 on failure.
    int loadNullSink(const QString &name, const QString &description) const;
    // Adds a silent source (a microphone plugged in); the module's index,
    // or -1 on failure.
    int loadNullSource(const QString &name, const QString &description) const;
    // Removes what loadNullSink or loadNullSource added (the device unplugged).
    bool unloadModule(int index) const;
    // A headset plugged in as a desktop's sound server takes one: its
    // speaker (a null sink, name) and its microphone (name + "_mic",
    // recording microphoneMaster, a monitor with a tone of its own, say)
    // become the defaults, and the server itself moves the streams of the
    // old defaults onto them (module-switch-on-connect, which takes these
    // stand-ins as plugged-in devices). The modules loaded, to be unloaded
    // last first (unplugHeadset); empty on failure, with nothing left
    // loaded.
    QList<int> plugHeadset(const QString &name, const QString &microphoneMaster) const;
    bool unplugHeadset(const QList<int> &modules) const;

    // What the server wrote so far.
    QByteArray log();

    // Starts hearing what is played on the null sink (its monitor, as
    // 16-bit mono samples at kRecordRate).
    bool startListening();
    // The samples heard since the last call, waiting until at least ms
    // worth of them came (0: what came so far, at once).
    QVector<qint16> heard(int ms);
    // The share of a tone of hz in the next ms of what is played, and a
    // wait until it is there (present) or not (!present); false when the
    // time ran out first.
    double toneShare(double hz, int ms = 200);
    bool waitForTone(double hz, bool present, int timeoutMs = 15000);
    // A clear share of the sound, and next to nothing of it.
    static constexpr double kTonePresent = 0.2;
    static constexpr double kToneAbsent = 0.02;
    // Drops what was heard and not taken yet (also what waits in the
    // pipe): what heard() gives from now on is played from now on.
    void forget();

private:
    void readLog() const;
    bool pactlInShell(const QStringList &arguments, QByteArray *output) const;

    QTemporaryDir m_dir;
    QScopedPointer<QProcess> m_process;
    QScopedPointer<QProcess> m_listener;
    QScopedPointer<QProcess> m_pactlShell; // see runPactlOutside()
    // Taken from the server's output whenever it is looked at, also by
    // pactl() when it reports a hang.
    mutable QByteArray m_log;
    QByteArray m_heard;
};

#endif // PULSEAUDIOSERVER_H
