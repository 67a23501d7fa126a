/*
 * Runs a private pulseaudio daemon for tests, confined to a temporary folder, and works with it
 * through pactl and parec. start() launches the daemon with a null sink and a native socket at
 * serverAddress(). It waits for the ready notice in the merged output kept in m_log and checks the
 * sink with pactl. pactl() runs one process per command unless runPactlOutside() has started a
 * long-lived shell; after that, commands go through pactlInShell. startListening() records a null
 * source with parec into m_heard, which heard(), toneShare() and waitForTone() consume. stop()
 * ends the listener, the shell and the daemon, in that order.
 */
#include "pulseaudioserver.h"

#include "testutil.h"
#include "tonedetector.h"

#include <QDeadlineTimer>
#include <QDir>

#include <signal.h>

namespace {

// Generous: a loaded machine may take seconds to start a process.
const int kStartTimeoutMs = 30000;
const int kStopTimeoutMs = 30000;
const int kPactlTimeoutMs = 30000;

// Written once the daemon has run its start-up modules and serves clients.
const char kReadyNotice[] = "Daemon startup complete.";

// A module argument whose value holds blanks: the whole value in double
// quotes, the property's value in single ones.
QString nullSinkArguments(const QString &name, const QString &description)
{
    // For name "a" and description "Test Sink" the result is sink_name=a
    // sink_properties="device.description='Test Sink'".
    return QStringLiteral("sink_name=%1 sink_properties=\"device.description='%2'\"").arg(name, description);
}

} // namespace

PulseAudioServer::PulseAudioServer() = default;

PulseAudioServer::~PulseAudioServer()
{
    // Stopping here ends the listener, the shell and the daemon together with the object.
    stop();
}

bool PulseAudioServer::start()
{
    if (isRunning())
        return true;
    if (!m_dir.isValid()) {
        qWarning("cannot create a folder for the sound server");
        return false;
    }
    const QDir folder(m_dir.path());
    // mkpath also creates the "runtime" folder above "pulse", which is made private below.
    for (const char *sub : { "runtime/pulse", "home", "config" }) {
        if (!folder.mkpath(QString::fromLatin1(sub))) {
            qWarning("cannot create %s for the sound server", sub);
            return false;
        }
    }
    // The runtime folder must be private, or the server refuses it.
    QFile::setPermissions(folder.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Runtime, home and config point into the temporary folder, and inherited variables that name
    // an outside server, display or session bus are dropped, so the daemon does not use the user's
    // own session.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
    environment.remove(QStringLiteral("PULSE_SERVER"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

    // m_log holds only this start's output. The socket path given below is the same one
    // serverAddress() reports.
    m_process.reset(new QProcess);
    m_log.clear();
    m_process->setProcessEnvironment(environment);
    // With merged channels, readLog collects the daemon's stderr log together with any stdout.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // -n: no default script, only the modules named here. As root the
    // server warns that it is meant for a user session and goes on; it
    // must not daemonize (the test waits for it) nor exit while idle.
    m_process->start(QStringLiteral("pulseaudio"),
                     { QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"),
                       QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=false"),
                       QStringLiteral("--disallow-exit=true"), QStringLiteral("--log-level=info"),
                       QStringLiteral("--log-target=stderr"),
                       QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=")
                           + folder.filePath(QStringLiteral("runtime/pulse/native")),
                       QStringLiteral("--load=module-null-sink ") + nullSinkArguments(nullSinkName(), nullSinkDescription()) });
    if (!m_process->waitForStarted(kStartTimeoutMs)) {
        qWarning("cannot start pulseaudio: %s", qPrintable(m_process->errorString()));
        m_process.reset();
        return false;
    }
    QDeadlineTimer deadline(kStartTimeoutMs);
    // The notice is searched in all output so far, so it is still found when it arrives split
    // across two reads.
    while (!m_log.contains(kReadyNotice)) {
        // On exit or timeout, the remaining output is read and printed in full before stopping.
        if (m_process->state() != QProcess::Running || deadline.hasExpired()) {
            readLog();
            qWarning("pulseaudio did not start:\n%s", m_log.constData());
            stop();
            return false;
        }
        m_process->waitForReadyRead(50);
        readLog();
    }
    // A start-up module that fails is only logged: check the sink is there.
    QByteArray sinks;
    // The name is searched anywhere in pactl's output, as a substring.
    if (!pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks") }, &sinks)
        || !sinks.contains(nullSinkName().toUtf8())) {
        qWarning("pulseaudio has no null sink:\n%s", m_log.constData());
        stop();
        return false;
    }
    return true;
}

// Ends the listener first and the pactl shell next, both clients of the daemon, and then the
// daemon. Returns true only when the daemon ended cleanly and any shell ended with status 0.
// Without a daemon it returns false, after still ending the others.
bool PulseAudioServer::stop()
{
    if (m_listener) {
        TestUtil::stopHelper(*m_listener, QStringLiteral("the pulseaudio listener"));
        m_listener.reset();
    }
    bool shellEnded = true;
    if (m_pactlShell) {
        // Its input closed, the shell ends by itself.
        m_pactlShell->closeWriteChannel();
        if (!m_pactlShell->waitForFinished(kStopTimeoutMs)) {
            m_pactlShell->kill();
            m_pactlShell->waitForFinished(kStopTimeoutMs);
        }
        // The shell counts as ended well only on a normal exit with status 0; otherwise its stderr
        // is included in a warning.
        shellEnded = m_pactlShell->exitStatus() == QProcess::NormalExit && m_pactlShell->exitCode() == 0;
        if (!shellEnded)
            qWarning("the pactl shell did not end well: %s", m_pactlShell->readAllStandardError().constData());
        m_pactlShell.reset();
    }
    if (!m_process)
        return false;
    bool clean = false;
    // A daemon that has already ended leaves clean false and is reported, so a crash during a test
    // shows up at stop.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        // SIGTERM comes first. Only a normal exit with code 0 within the timeout counts as clean;
        // otherwise SIGKILL follows.
        if (m_process->waitForFinished(kStopTimeoutMs)) {
            clean = m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
        } else {
            m_process->kill();
            m_process->waitForFinished(kStopTimeoutMs);
        }
    }
    readLog();
    if (!clean)
        qWarning("pulseaudio did not end cleanly:\n%s", m_log.constData());
    m_process.reset();
    return clean && shellEnded;
}

bool PulseAudioServer::setFrozen(bool frozen)
{
    // SIGSTOP suspends the daemon and SIGCONT resumes it; false when it is not running or the
    // signal could not be sent.
    return isRunning() && ::kill(pid_t(m_process->processId()), frozen ? SIGSTOP : SIGCONT) == 0;
}

bool PulseAudioServer::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QString PulseAudioServer::serverAddress() const
{
    // The same socket path that start() passes to module-native-protocol-unix.
    return QStringLiteral("unix:") + QDir(m_dir.path()).filePath(QStringLiteral("runtime/pulse/native"));
}

void PulseAudioServer::useForThisProcess() const
{
    // Changes only this process's environment.
    qputenv("PULSE_SERVER", serverAddress().toUtf8());
}

QProcessEnvironment PulseAudioServer::clientEnvironment(QProcessEnvironment base) const
{
    // base is taken by value, so the caller's environment stays unchanged.
    base.insert(QStringLiteral("PULSE_SERVER"), serverAddress());
    return base;
}

QList<QByteArray> PulseAudioServer::streamsOn(const char *kind, const QString &device) const
{
    const QString devices = QLatin1String(kind) + QLatin1Char('s');
    // "sink" gives sinks and sink-inputs, and "source" gives sources and source-outputs, since
    // qstrcmp returns zero only for "sink".
    const QString streams = QLatin1String(kind) + QLatin1String(qstrcmp(kind, "sink") ? "-outputs" : "-inputs");
    QByteArray listed;
    QByteArray streamList;
    if (!pactl({ QStringLiteral("list"), QStringLiteral("short"), devices }, &listed)
        || !pactl({ QStringLiteral("list"), QStringLiteral("short"), streams }, &streamList))
        return {};
    // In pactl's short lists, fields are tab-separated with the index first. A device line has its
    // name second; a stream line has the index of its device second. If several devices share the
    // name, the last one listed wins.
    QByteArray index;
    for (const QByteArray &line : listed.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() > 1 && fields.at(1) == device.toUtf8())
            index = fields.at(0);
    }
    QList<QByteArray> found;
    for (const QByteArray &line : streamList.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        // When no device matched, index stays empty and so does the result.
        if (!index.isEmpty() && fields.size() > 1 && fields.at(1) == index)
            found.append(fields.at(0));
    }
    return found;
}

bool PulseAudioServer::runPactlOutside()
{
    // Already started: the existing shell is kept.
    if (m_pactlShell)
        return true;
    m_pactlShell.reset(new QProcess);
    // The shell gets the client environment, so every pactl it runs reaches this daemon.
    m_pactlShell->setProcessEnvironment(clientEnvironment());
    m_pactlShell->start(QStringLiteral("sh"), QStringList());
    if (m_pactlShell->waitForStarted(kPactlTimeoutMs))
        return true;
    qWarning("the pactl shell did not start: %s", qPrintable(m_pactlShell->errorString()));
    m_pactlShell.reset();
    return false;
}

bool PulseAudioServer::pactlInShell(const QStringList &arguments, QByteArray *output) const
{
    // Each argument quoted for the shell; the end of the answer is marked
    // with pactl's status on a line of its own.
    static const QByteArray kDone = "\nlessonry-pactl-done ";
    // Each argument is single-quoted, with an embedded quote written as '\'': it's becomes
    // 'it'\''s'.
    QByteArray command = "pactl";
    for (const QString &argument : arguments)
        command += " '" + argument.toUtf8().replace('\'', "'\\''") + '\'';
    // printf then writes a newline, the marker and pactl's status, e.g. "\nlessonry-pactl-done
    // 1\n" after a failure.
    command += "; printf '\\n%s %d\\n' lessonry-pactl-done \"$?\"\n";
    // Earlier stderr is discarded, so a failure report shows only this command's output.
    m_pactlShell->readAllStandardError();
    m_pactlShell->write(command);
    QByteArray answer;
    QDeadlineTimer deadline(kPactlTimeoutMs);
    int at = -1;
    // Done only when the marker has arrived and the answer ends with a newline, so the status
    // after the marker is complete.
    while ((at = answer.indexOf(kDone)) < 0 || !answer.endsWith('\n')) {
        if (deadline.hasExpired() || m_pactlShell->state() != QProcess::Running) {
            readLog();
            qWarning("pactl %s did not end in its shell (server %s); it said: %s\nserver log:\n%s",
                     qPrintable(arguments.join(QLatin1Char(' '))), isRunning() ? "running" : "not running",
                     (answer + m_pactlShell->readAllStandardError()).constData(), m_log.right(4096).constData());
            return false;
        }
        // Each wait is capped at 100 ms, so the shell's state and the deadline are checked often.
        m_pactlShell->waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 100)));
        answer += m_pactlShell->readAllStandardOutput();
    }
    // The status follows the marker. Truncating at the marker also drops the newline printf put
    // before it, which leaves just pactl's output.
    const int status = answer.mid(at + kDone.size()).trimmed().toInt();
    answer.truncate(at);
    // output is filled even when pactl failed.
    if (output)
        *output = answer;
    if (status != 0) {
        qWarning("pactl %s failed: %s", qPrintable(arguments.join(QLatin1Char(' '))),
                 m_pactlShell->readAllStandardError().constData());
        return false;
    }
    return true;
}

bool PulseAudioServer::pactl(const QStringList &arguments, QByteArray *output) const
{
    // While the shell exists, every command goes through it.
    if (m_pactlShell)
        return pactlInShell(arguments, output);
    QProcess process;
    process.setProcessEnvironment(clientEnvironment());
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(kPactlTimeoutMs)) {
        // Say what both ends were doing: a hang here was seen once on a
        // loaded machine and never reproduced. Why the wait ended is read
        // before the kill, which would make it a crash.
        const QString why = process.errorString();
        process.kill();
        process.waitForFinished();
        // The server's state is read before readLog, for the report.
        const bool serverRuns = isRunning();
        readLog();
        qWarning("pactl %s did not end (server %s): %s\npactl said: %s\nserver log:\n%s",
                 qPrintable(arguments.join(QLatin1Char(' '))), serverRuns ? "running" : "not running",
                 qPrintable(why), (process.readAllStandardOutput() + process.readAllStandardError()).constData(),
                 m_log.right(4096).constData());
        return false;
    }
    // As in the shell path, output is filled before the status is checked.
    if (output)
        *output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("pactl %s failed: %s", qPrintable(arguments.join(QLatin1Char(' '))),
                 process.readAllStandardError().constData());
        return false;
    }
    return true;
}

int PulseAudioServer::loadNullSink(const QString &name, const QString &description) const
{
    QByteArray output;
    // load-module prints the new module's index, which is returned; -1 on a pactl failure or on
    // output that is not a number.
    if (!pactl({ QStringLiteral("load-module"), QStringLiteral("module-null-sink"), nullSinkArguments(name, description) },
               &output))
        return -1;
    bool ok = false;
    const int index = output.trimmed().toInt(&ok);
    return ok ? index : -1;
}

int PulseAudioServer::loadNullSource(const QString &name, const QString &description) const
{
    QByteArray output;
    // Unlike the sink, the description here is a module argument of its own, in double quotes
    // only.
    const QString arguments = QStringLiteral("source_name=%1 description=\"%2\"").arg(name, description);
    if (!pactl({ QStringLiteral("load-module"), QStringLiteral("module-null-source"), arguments }, &output))
        return -1;
    bool ok = false;
    const int index = output.trimmed().toInt(&ok);
    return ok ? index : -1;
}

bool PulseAudioServer::unloadModule(int index) const
{
    // A negative index, as a failed load returns, gives false without running pactl.
    return index >= 0 && pactl({ QStringLiteral("unload-module"), QString::number(index) });
}

QList<int> PulseAudioServer::plugHeadset(const QString &name, const QString &microphoneMaster) const
{
    // Loads a module that switches to new devices, a null sink called name, and a source called
    // name_mic remapped from microphoneMaster; returns their indexes in load order.
    const QList<QStringList> loads {
        // Loaded first: it acts on the devices put after it.
        { QStringLiteral("module-switch-on-connect"), QStringLiteral("ignore_virtual=no") },
        { QStringLiteral("module-null-sink"), nullSinkArguments(name, name) },
        { QStringLiteral("module-remap-source"), QStringLiteral("master=") + microphoneMaster,
          QStringLiteral("source_name=") + name + QStringLiteral("_mic"),
          QStringLiteral("source_properties=device.description=") + name + QStringLiteral("_mic") },
    };
    QList<int> modules;
    for (const QStringList &load : loads) {
        QByteArray output;
        bool ok = false;
        // ok stays false when pactl fails, so a failure and output that is not a number both lead
        // to the undo below.
        const int index = pactl(QStringList { QStringLiteral("load-module") } + load, &output) ? output.trimmed().toInt(&ok) : -1;
        if (!ok) {
            // The modules loaded so far are unloaded, so nothing is left half-plugged, and an
            // empty list is returned.
            unplugHeadset(modules);
            return QList<int>();
        }
        modules.append(index);
    }
    return modules;
}

bool PulseAudioServer::unplugHeadset(const QList<int> &modules) const
{
    bool all = true;
    // Unloads in reverse load order. unloadModule comes before && so each module is still tried
    // after a failure.
    for (int i = modules.size() - 1; i >= 0; --i)
        all = unloadModule(modules.at(i)) && all;
    return all;
}

QByteArray PulseAudioServer::log()
{
    readLog();
    return m_log;
}

void PulseAudioServer::readLog() const
{
    // Through the merged channel, the daemon's stderr log arrives here.
    if (m_process)
        m_log += m_process->readAll();
}

bool PulseAudioServer::startListening()
{
    // A new listener replaces any earlier one. parec records nullSourceName() as raw signed 16-bit
    // little-endian mono at kRecordRate on its stdout, which heard() reads; its stderr goes to the
    // test output.
    m_listener.reset(new QProcess);
    m_listener->setProcessEnvironment(clientEnvironment());
    m_listener->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_listener->start(QStringLiteral("parec"), { QStringLiteral("-d"), nullSourceName(), QStringLiteral("--raw"),
                                                 QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                                                 QStringLiteral("--rate=") + QString::number(kRecordRate),
                                                 QStringLiteral("--latency-msec=20") });
    return m_listener->waitForStarted(kStartTimeoutMs);
}

void PulseAudioServer::forget()
{
    if (!m_listener)
        return;
    // A pipe holds at most a couple of seconds of it: read until it is dry.
    for (int i = 0; i < 200; ++i) {
        m_listener->readAllStandardOutput();
        if (!m_listener->waitForReadyRead(5))
            break;
    }
    m_listener->readAllStandardOutput();
    m_heard.clear();
}

double PulseAudioServer::toneShare(double hz, int ms)
{
    // The share of the tone at hz in the next ms of recording, as ToneDetector measures it.
    return ToneDetector::share(heard(ms), kRecordRate, hz);
}

bool PulseAudioServer::waitForTone(double hz, bool present, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Each pass records a new slice, so heard() paces the loop. A share between kToneAbsent and
    // kTonePresent matches neither case and keeps the loop waiting.
    while (!deadline.hasExpired()) {
        const double share = toneShare(hz);
        if (present ? share > kTonePresent : share < kToneAbsent)
            return true;
    }
    return false;
}

QVector<qint16> PulseAudioServer::heard(int ms)
{
    // Bytes wanted, two per sample: 100 ms asks for kRecordRate / 10 samples, which is twice that
    // many bytes.
    const int wanted = kRecordRate * ms / 1000 * 2;
    QDeadlineTimer deadline(ms + 10000);
    if (m_listener)
        m_heard += m_listener->readAllStandardOutput();
    // Stops early once ms plus 10 s have passed; fewer samples then come back.
    while (m_listener && m_heard.size() < wanted && !deadline.hasExpired()) {
        m_listener->waitForReadyRead(50);
        m_heard += m_listener->readAllStandardOutput();
    }
    // An odd trailing byte stays in m_heard to pair with the next read. Everything else buffered
    // is returned, which can be more than was asked for.
    const int bytes = m_heard.size() & ~1;
    QVector<qint16> samples(bytes / 2);
    memcpy(samples.data(), m_heard.constData(), size_t(bytes));
    m_heard.remove(0, bytes);
    return samples;
}
