/*
 * Runs the lesson service binary as a child process and, during start(), reads the lines it prints
 * on stdout (its tokens, seal key and port), then writes a servers.ini pointing at it and exports
 * that file's path through LESSONRY_SERVERS_INI. control() speaks raw HTTP/1.1 over a blocking
 * QTcpSocket, and the reset, fault, request-log, sign-in and class helpers all go through it; it
 * adds the control token to /__control/ paths. Control calls need start() first, as they return
 * status 0 while m_port is 0. stop() restores the environment variable before ending the process.
 * startMakingRoomsOn() starts a JanusServer with a fresh admin key, then calls setJanus() and
 * start().
 */
#include "lessonservice.h"

#include "janusprobe.h"
#include "janusserver.h"
#include "testutil.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>
#include <QtGlobal>

namespace {

// Bounds both waitForStarted() and the whole wait for the listening line.
const int kStartTimeoutMs = 10000;
const int kStopTimeoutMs = 30000;
const int kControlTimeoutMs = 5000;
// Its value before start() is kept in m_previousServersIni so stop() can put it back.
const char kServersIniVariable[] = "LESSONRY_SERVERS_INI";

} // namespace

LessonService::LessonService() = default;

LessonService::~LessonService()
{
    // stop() skips whatever was never set up, so a service that never started only drops its ini
    // folder and port.
    stop();
}

bool LessonService::start()
{
    // A running service is kept as it is, with the same port and tokens.
    if (isRunning())
        return true;

    const QString program = TestUtil::binDir() + QStringLiteral("/lessonry-lesson-service");
    m_process.reset(new QProcess);
    // The service's own complaints belong in the test output.
    m_process->setProcessChannelMode(m_verbose ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    // Each run starts a fresh log, so verboseLog() only shows this run's stderr.
    m_verboseLog.clear();
    // It also serves the media files the build made for the player tests.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LESSONRY_LESSON_MEDIA_DIR"), QStringLiteral(LESSONRY_TEST_MEDIA_DIR));
    m_process->setProcessEnvironment(environment);
    // The service ends with this process, even when a test crashes.
    QStringList arguments { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--parent-pid"),
                            QString::number(QCoreApplication::applicationPid()) };
    if (m_testControl)
        arguments.append(QStringLiteral("--test-control"));
    if (m_verbose)
        arguments.append(QStringLiteral("--verbose"));
    // The Janus arguments are passed only after setJanus() or startMakingRoomsOn() has given a
    // URL.
    if (!m_janusUrl.isEmpty()) {
        // The key goes in a file of this user's alone, as the demo hands it.
        const QString keyFile = m_keyDir.filePath(QStringLiteral("janus-admin.key"));
        QFile key(keyFile);
        // Fails if the temporary folder is missing or the open, permission change or write fails;
        // the owner-only mode is set before the key is written.
        if (!m_keyDir.isValid() || !key.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || !key.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || key.write(m_janusAdminKey.toUtf8()) < 0) {
            qWarning("cannot write the Janus admin key for the lesson service");
            m_process.reset();
            return false;
        }
        // Closing flushes the key to disk before the child can read it.
        key.close();
        arguments << QStringLiteral("--janus") << m_janusUrl << QStringLiteral("--janus-admin-key-file") << keyFile;
    }
    // The keep-alive arguments are empty unless setKeepAliveSeconds() was called.
    m_process->start(program, arguments + m_keepAliveArguments);
    // At this point the environment has not been touched, so resetting the process is enough.
    if (!m_process->waitForStarted(kStartTimeoutMs)) {
        qWarning("cannot start %s: %s", qPrintable(program), qPrintable(m_process->errorString()));
        m_process.reset();
        return false;
    }

    // Port 0 lets the service pick; it reports the port it got, which
    // leaves no window for another process to take it. Before that it
    // tells this run's observer token, the key of its log's seals and its
    // control token.
    static const QRegularExpression listening(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)\\s*$"));
    static const QRegularExpression told(QStringLiteral("^(observer token|log key|control token): ([0-9a-f]+)\\s*$"));
    // Cleared so that the check after the loop sees only what this run reported.
    m_observerToken.clear();
    m_sealKey.clear();
    m_controlToken.clear();
    QDeadlineTimer deadline(kStartTimeoutMs);
    quint16 port = 0;
    // Reads one line at a time until the listening line gives the port. For example, "log key:
    // 0a1b" matches told with a first capture that is neither of the other two names, so m_sealKey
    // becomes the two bytes 0x0a 0x1b.
    while (port == 0) {
        while (!m_process->canReadLine()) {
            // Gives up when the process ended, the deadline passed or no more output came, unless
            // a whole line is buffered by then. qMax keeps the wait at least 1 ms.
            if (m_process->state() != QProcess::Running || deadline.hasExpired()
                || !m_process->waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())))) {
                if (!m_process->canReadLine()) {
                    qWarning("%s did not report that it listens", qPrintable(program));
                    stop();
                    return false;
                }
            }
        }
        const QString line = QString::fromUtf8(m_process->readLine());
        const QRegularExpressionMatch said = told.match(line);
        const QRegularExpressionMatch match = listening.match(line);
        if (said.hasMatch() && said.captured(1) == QLatin1String("observer token")) {
            m_observerToken = said.captured(2);
        } else if (said.hasMatch() && said.captured(1) == QLatin1String("control token")) {
            m_controlToken = said.captured(2).toLatin1();
        } else if (said.hasMatch()) {
            m_sealKey = QByteArray::fromHex(said.captured(2).toLatin1());
        } else if (match.hasMatch()) {
            port = static_cast<quint16>(match.captured(1).toUInt());
        } else {
            qWarning("unexpected line of %s: %s", qPrintable(program), qPrintable(line));
            stop();
            return false;
        }
    }
    // The observer token is always required. The seal key and control token must be present
    // exactly when test control is on, so a service that prints a control token while
    // m_testControl is false also fails.
    if (m_observerToken.isEmpty() || m_sealKey.isEmpty() != !m_testControl || m_controlToken.isEmpty() != !m_testControl) {
        qWarning("%s did not tell its observer token, its log key or its control token", qPrintable(program));
        stop();
        return false;
    }
    // Set only after the checks, so isRunning() stays false until the service has reported
    // everything.
    m_port = port;

    if (!writeServersIni()) {
        stop();
        return false;
    }
    // Saved before overwriting, for stop() to restore.
    m_previousServersIni = qgetenv(kServersIniVariable);
    qputenv(kServersIniVariable, QFile::encodeName(serversIniPath()));
    m_ownsEnvironment = true;
    return true;
}

bool LessonService::startMakingRoomsOn(JanusServer &janus)
{
    // Four random 32-bit words become 16 bytes, which give a 32-character hex key.
    quint32 words[4];
    QRandomGenerator::global()->fillRange(words);
    const QString key = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex());
    // The key is set before janus.start() because JanusServer writes it into the VideoRoom
    // configuration.
    janus.setAdminKey(key);
    if (!janus.start()) {
        qWarning("no Janus for the lesson service's rooms");
        return false;
    }
    // setJanus() comes before start() so that the service gets the --janus arguments.
    setJanus(janus.url(), key);
    return start();
}

bool LessonService::destroyRoom(const QString &classId)
{
    // SHA-256 over the admin key, "\nsecret\n" and the class id, in hex, cut to its first 32
    // characters; it must match how the service derives a room's secret.
    const QByteArray secret = QCryptographicHash::hash(m_janusAdminKey.toUtf8() + "\nsecret\n" + classId.toUtf8(),
                                                       QCryptographicHash::Sha256).toHex().left(32);
    JanusProbe probe(m_janusUrl);
    // True only when the probe opens and Janus's answer names the room "destroyed".
    return probe.open()
        && probe.request({ { QStringLiteral("request"), QStringLiteral("destroy") }, { QStringLiteral("room"), classId },
                           { QStringLiteral("secret"), QString::fromLatin1(secret) } })
                   .value(QStringLiteral("videoroom")).toString() == QLatin1String("destroyed");
}

void LessonService::stop()
{
    // Only the variable this object set is touched.
    if (m_ownsEnvironment) {
        // Only when no one pointed it elsewhere in the meantime.
        if (qgetenv(kServersIniVariable) == QFile::encodeName(serversIniPath())) {
            // A variable that was empty or unset before start() is removed rather than set to an
            // empty value.
            if (m_previousServersIni.isEmpty())
                qunsetenv(kServersIniVariable);
            else
                qputenv(kServersIniVariable, m_previousServersIni);
        }
        m_ownsEnvironment = false;
    }
    if (m_process) {
        // Killed after kStopTimeoutMs; anything but status 0 fails the test.
        TestUtil::stopHelper(*m_process, QStringLiteral("the lesson service"), kStopTimeoutMs);
        // An abnormal exit is recorded as -1 whatever its exit code.
        m_lastExitCode = m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
        // Called before the reset, so the ended process's remaining stderr stays in m_verboseLog.
        verboseLog();
        m_process.reset();
    }
    // Deletes the folder and its servers.ini; serversIniPath() returns an empty string from here
    // on.
    m_iniDir.reset();
    m_port = 0;
}

QByteArray LessonService::verboseLog()
{
    // Appends on each call. Without setVerbose, stderr is forwarded to the test output and nothing
    // is collected here.
    if (m_verbose && m_process)
        m_verboseLog += m_process->readAllStandardError();
    return m_verboseLog;
}

bool LessonService::isRunning() const
{
    // m_port is set only at the end of a successful start() and cleared by stop().
    return m_process && m_process->state() == QProcess::Running && m_port != 0;
}

int LessonService::lastExitCode() const
{
    return m_lastExitCode;
}

quint16 LessonService::port() const
{
    return m_port;
}

QString LessonService::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString LessonService::serversIniPath() const
{
    return m_iniDir ? m_iniDir->filePath(QStringLiteral("servers.ini")) : QString();
}

QString LessonService::sealed(const QString &secret) const
{
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(secret.toUtf8(), m_sealKey, QCryptographicHash::Sha256).toHex());
}

QString LessonService::asLogged(const QString &name, const QString &value) const
{
    // A name counts as secret if it contains "password" in any case or is exactly "token":
    // "Password" is sealed, "observer_token" is not.
    const bool secret = name.contains(QLatin1String("password"), Qt::CaseInsensitive) || name == QLatin1String("token");
    return secret ? sealed(value) : value;
}

QString LessonService::fixtureUrl(const QString &fileName) const
{
    return baseUrl() + QStringLiteral("/files/") + fileName;
}

bool LessonService::reset()
{
    return control("POST", "/__control/reset").status == 200;
}

bool LessonService::setUpgradeAnswer(const QJsonObject &description)
{
    return control("POST", "/__control/upgrade", QJsonDocument(description).toJson(QJsonDocument::Compact)).status == 200;
}

bool LessonService::setFault(const QString &path, const QString &mode, const QJsonObject &extra)
{
    QJsonObject description = extra;
    description.insert(QStringLiteral("path"), path);
    description.insert(QStringLiteral("mode"), mode);
    // The path and mode arguments replace any "path" or "mode" keys in extra.
    const ControlReply reply = control("POST", "/__control/fault", QJsonDocument(description).toJson(QJsonDocument::Compact));
    if (reply.status != 200)
        qWarning("fault %s on %s refused: %s", qPrintable(mode), qPrintable(path), reply.body.constData());
    return reply.status == 200;
}

QJsonArray LessonService::requests()
{
    const ControlReply reply = control("GET", "/__control/requests");
    // A missing or non-array answer gives an empty array.
    return QJsonDocument::fromJson(reply.body).array();
}

QJsonObject LessonService::lastRequest(const QString &path)
{
    const QJsonArray all = requests();
    // Requests come oldest first, so walking back finds the newest match first.
    for (int i = all.size() - 1; i >= 0; --i) {
        const QJsonObject entry = all.at(i).toObject();
        if (entry.value(QStringLiteral("path")).toString() == path)
            return entry;
    }
    return QJsonObject();
}

LessonService::ControlReply LessonService::control(const QByteArray &method, const QByteArray &path, const QByteArray &body,
                                                   const QList<QByteArray> &headers)
{
    ControlReply reply;
    // Before start() or after stop() there is nothing to connect to; the reply keeps status 0.
    if (m_port == 0)
        return reply;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    if (!socket.waitForConnected(kControlTimeoutMs)) {
        qWarning("cannot reach the lesson service: %s", qPrintable(socket.errorString()));
        return reply;
    }
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\n"
        + "Host: 127.0.0.1:" + QByteArray::number(m_port) + "\r\n"
        + "Connection: close\r\n";
    bool typed = false;
    bool admitted = false;
    for (const QByteArray &header : headers) {
        request += header + "\r\n";
        // Caller headers are matched case-insensitively by prefix, so a given Content-Type or
        // control header replaces the default.
        typed = typed || header.toLower().startsWith("content-type:");
        admitted = admitted || header.toLower().startsWith("x-lessonry-control:");
    }
    // The token goes only on /__control/ paths, and only when the caller gave none and this run
    // has one.
    if (path.startsWith("/__control/") && !admitted && !m_controlToken.isEmpty())
        request += "X-Lessonry-Control: " + m_controlToken + "\r\n";
    if (!body.isEmpty() && !typed)
        request += "Content-Type: application/json\r\n";
    // POST always gets a Content-Length, "0" for an empty body; other methods get none.
    if (method == "POST")
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "\r\n" + body;
    socket.write(request);

    // The service closes the connection after the answer (Connection: close).
    QByteArray response;
    QDeadlineTimer deadline(kControlTimeoutMs);
    // Reads until the service closes the connection (waitForReadyRead fails) or the deadline
    // passes; the final readAll() collects anything left.
    while (!deadline.hasExpired()) {
        if (!socket.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        response += socket.readAll();
    }
    response += socket.readAll();

    const int headerEnd = response.indexOf("\r\n\r\n");
    // "HTTP/1.1 200 OK" splits into three parts, and the second gives status 200.
    const QList<QByteArray> statusLine = response.left(response.indexOf("\r\n")).split(' ');
    if (headerEnd < 0 || statusLine.size() < 2) {
        qWarning("no answer from the lesson service to %s %s", method.constData(), path.constData());
        return reply;
    }
    reply.status = statusLine.at(1).toInt();
    reply.headers = response.left(headerEnd);
    // The body is taken raw after the blank line; chunked or gzip answers are not decoded.
    reply.body = response.mid(headerEnd + 4);
    return reply;
}

QByteArray LessonService::signIn(bool teacher)
{
    const QByteArray login = teacher ? QByteArray("/QXV1/PcTeacher/login") : QByteArray("/QXV1/PcStudents/login");
    // The form sends the MD5 of the fixture password in hex, not the password itself.
    const QByteArray password = QCryptographicHash::hash(teacher ? kTeacherPassword : kStudentPassword,
                                                         QCryptographicHash::Md5).toHex();
    const QByteArray user = QUrl::toPercentEncoding(QString::fromLatin1(teacher ? kTeacherEmail : kStudentPhone));
    const ControlReply signedIn = control("POST", login, "username=" + user + "&password=" + password,
                                          { "Content-Type: application/x-www-form-urlencoded" });
    // The session id is taken from the PHPSESSID cookie in the answer's headers; only lowercase
    // hex digits are matched.
    const QRegularExpressionMatch session
        = QRegularExpression(QStringLiteral("PHPSESSID=([0-9a-f]+)")).match(QString::fromLatin1(signedIn.headers));
    return session.hasMatch() ? session.captured(1).toLatin1() : QByteArray();
}

QJsonObject LessonService::dataOf(const ControlReply &reply)
{
    const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
    // A missing errorCode reads as 0, so it also gives an empty object.
    if (answer.value(QStringLiteral("errorCode")).toInt() != 200)
        return QJsonObject();
    return answer.value(QStringLiteral("data")).toObject();
}

QJsonObject LessonService::classInfoAs(bool teacher, const QByteArray &classId)
{
    const QByteArray session = signIn(teacher);
    if (session.isEmpty())
        return QJsonObject();
    return dataOf(control("GET", "/QXV1/PcClass/classInfo?cid=" + classId, QByteArray(), { "Cookie: PHPSESSID=" + session }));
}

QJsonObject LessonService::keysRenewedAs(bool teacher, const QByteArray &classId)
{
    const QByteArray session = signIn(teacher);
    if (session.isEmpty())
        return QJsonObject();
    // The teacher is named with tid and the student with sid; source is always 12.
    const QByteArray user = teacher ? "tid=" + QByteArray(kTeacherId) : "sid=" + QByteArray(kStudentId);
    return dataOf(control("POST", "/QXV1/PcClass/updateSdkSig", "class_id=" + classId + '&' + user + "&source=12",
                          { "Content-Type: application/x-www-form-urlencoded", "Cookie: PHPSESSID=" + session }));
}

bool LessonService::writeServersIni()
{
    // Each call makes a new folder, which replaces and deletes the earlier one.
    m_iniDir.reset(new QTemporaryDir);
    if (!m_iniDir->isValid()) {
        qWarning("cannot make a folder for servers.ini: %s", qPrintable(m_iniDir->errorString()));
        return false;
    }
    TestUtil::ServerAddresses addresses;
    // Only the main address is filled in; the other entries are left at their defaults.
    addresses.main = baseUrl();
    return TestUtil::writeServersIni(serversIniPath(), addresses);
}
