/*
 * Creates Janus video rooms for classes over the Janus HTTP API, and reads the admin key that
 * authorises this from a protected file. Each ensure call opens a fresh Janus session, attaches
 * the videoroom plugin, sends one create request, then destroys the session, so no connection or
 * room state outlives the call. The pin and secret of a room are derived from the admin key and
 * the class id, so every run produces the same values. Failures travel as text in a why string
 * that post fills and ensure prints.
 */
#include "mediarooms.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As the clients ask for rooms they make themselves.
const int kRoomPublishers = 64;
// Janus: the room is there already.
const int kErrorRoomExists = 427;
// Bounds each connect and each read to Janus, so ensure gives up within seconds instead of
// blocking its caller on an unreachable server.
const time_t kTimeoutSeconds = 5;
// An answer body above 64 KiB is refused like a failed answer, before any of it is parsed.
const size_t kMaxAnswerBytes = 64 * 1024;

// Sends body as compact JSON and returns the answer object. An empty object comes back, with a
// reason in why, when nothing answers, the status is not 200 or the body is too large; a body that
// is not a JSON object also gives an empty object but leaves why as it was.
QJsonObject post(httplib::Client &client, const std::string &path, const QJsonObject &body, QString *why)
{
    const QByteArray text = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const httplib::Result result = client.Post(path, text.constData(), size_t(text.size()), "application/json");
    if (!result) {
        *why = QStringLiteral("no answer from %1").arg(QString::fromStdString(path));
        return QJsonObject();
    }
    if (result->status != 200 || result->body.size() > kMaxAnswerBytes) {
        *why = QStringLiteral("HTTP %1 from %2").arg(result->status).arg(QString::fromStdString(path));
        return QJsonObject();
    }
    const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object();
    // A Janus-level error is still returned in full, with its reason copied into why, so the
    // caller can both see the failure and read the rest of the answer.
    if (answer.value(QStringLiteral("janus")).toString() == QLatin1String("error"))
        *why = answer.value(QStringLiteral("error")).toObject().value(QStringLiteral("reason")).toString();
    return answer;
}

} // namespace

MediaRooms::MediaRooms(const QUrl &janus, const QString &adminKey)
    : m_janus(janus)
    , m_adminKey(adminKey)
{
}

bool MediaRooms::readAdminKey(const QString &path, QString *key, QString *why)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, and
    // O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        *why = QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat status = {};
    // One byte more than the limit is read, so a read that returns kMaxKeyBytes + 1 bytes (1025)
    // proves the file too long.
    QByteArray text(kMaxKeyBytes + 1, Qt::Uninitialized);
    ssize_t length = -1;
    // fstat works on the descriptor already opened, so the type, owner and mode checks apply to
    // the very file that is then read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        *why = QStringLiteral("%1 is no plain file").arg(path);
    else if (status.st_uid != ::geteuid() || (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        *why = QStringLiteral("%1 may be read or changed by other users (it must be the user's own, mode 0600)").arg(path);
    else
        length = ::read(fd, text.data(), size_t(text.size()));
    ::close(fd);
    // why is expected to be empty on entry: any text in it, from the checks above or left by the
    // caller, ends the call with false.
    if (!why->isEmpty())
        return false;
    if (length < 0 || length > kMaxKeyBytes) {
        *why = QStringLiteral("%1 cannot be read or holds more than %2 bytes").arg(path).arg(kMaxKeyBytes);
        return false;
    }
    text.truncate(int(length));
    *key = QString::fromUtf8(text.trimmed());
    if (key->isEmpty() || key->contains(QLatin1Char('\n'))) {
        *why = QStringLiteral("%1 holds no key of one line").arg(path);
        return false;
    }
    return true;
}

QString MediaRooms::derive(const char *purpose, const QString &classId) const
{
    // The parts are joined with newlines and hashed with SHA-256; the first 32 hex characters (128
    // bits) are kept. The same key, purpose and class always give the same text, while "pin" and
    // "secret" give unrelated values for one class.
    const QByteArray seed = m_adminKey.toUtf8() + '\n' + purpose + '\n' + classId.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toHex().left(32));
}

QString MediaRooms::pin(const QString &classId) const
{
    return derive("pin", classId);
}

bool MediaRooms::ensure(const QString &classId)
{
    // Asked of Janus each time, never remembered: the room may have been
    // destroyed since, or Janus restarted without it. A room that is there
    // is told apart by Janus's answer to its making.
    QString why;
    // why starts empty here, which create relies on when it reads an empty why as no error so far.
    if (!create(classId, &why)) {
        std::fprintf(stderr, "lessonry-lesson-service: the media room of class %s was not made: %s\n",
                     qPrintable(classId), qPrintable(why));
        return false;
    }
    return true;
}

bool MediaRooms::create(const QString &classId, QString *why) const
{
    // port(80) applies when the URL names no port. A new client is built on every call.
    httplib::Client client(m_janus.host().toStdString(), m_janus.port(80));
    client.set_connection_timeout(kTimeoutSeconds);
    client.set_read_timeout(kTimeoutSeconds);
    const std::string base = m_janus.path().toStdString();
    // The transaction labels are fixed strings; each request waits for its own answer and the code
    // never compares the label that comes back.
    const QJsonObject session = post(client, base, { { QStringLiteral("janus"), QStringLiteral("create") },
                                                     { QStringLiteral("transaction"), QStringLiteral("s") } }, why);
    // A missing or non-numeric data.id reads as 0 and stops here. With base "/janus", session 12
    // and handle 34, the later paths are "/janus/12" and "/janus/12/34".
    const qint64 sessionId = qint64(session.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")).toDouble());
    if (sessionId <= 0)
        return false;
    const std::string sessionPath = base + '/' + std::to_string(sessionId);
    const QJsonObject handle = post(client, sessionPath, { { QStringLiteral("janus"), QStringLiteral("attach") },
                                                           { QStringLiteral("plugin"), QStringLiteral("janus.plugin.videoroom") },
                                                           { QStringLiteral("transaction"), QStringLiteral("a") } }, why);
    const qint64 handleId = qint64(handle.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")).toDouble());
    bool made = false;
    if (handleId > 0) {
        // The room number is the class id, so one class always maps to one room; pin and secret
        // come from derive and match those of a room made in an earlier run.
        const QJsonObject body {
            { QStringLiteral("request"), QStringLiteral("create") },
            { QStringLiteral("room"), classId },
            { QStringLiteral("admin_key"), m_adminKey },
            { QStringLiteral("pin"), pin(classId) },
            { QStringLiteral("secret"), derive("secret", classId) },
            { QStringLiteral("publishers"), kRoomPublishers },
            { QStringLiteral("audiocodec"), QStringLiteral("opus") },
            { QStringLiteral("videocodec"), QStringLiteral("vp8") },
            { QStringLiteral("notify_joining"), false },
            // Kept by Janus over its restarts: the class's participants
            // find it again without asking the service.
            { QStringLiteral("permanent"), true },
        };
        const QJsonObject answer = post(client, sessionPath + '/' + std::to_string(handleId),
                                        { { QStringLiteral("janus"), QStringLiteral("message") },
                                          { QStringLiteral("body"), body },
                                          { QStringLiteral("transaction"), QStringLiteral("c") } }, why);
        const QJsonObject data = answer.value(QStringLiteral("plugindata")).toObject().value(QStringLiteral("data")).toObject();
        // A missing error_code reads as 0, so a plain success answer counts as made; 427 means the
        // room already exists, which is also success, so repeated ensure calls for a class all
        // return true.
        const int code = data.value(QStringLiteral("error_code")).toInt();
        made = !answer.isEmpty() && why->isEmpty() && (code == 0 || code == kErrorRoomExists);
        // Only when no transport or Janus reason was given is the plugin's own error text used,
        // cut to 200 characters.
        if (!made && why->isEmpty())
            *why = data.value(QStringLiteral("error")).toString().left(200);
    }
    QString ignored;
    // The session is destroyed whether or not attach or create succeeded; its outcome goes to a
    // throwaway string so it cannot overwrite the reason already in why.
    post(client, sessionPath, { { QStringLiteral("janus"), QStringLiteral("destroy") },
                                { QStringLiteral("transaction"), QStringLiteral("d") } }, &ignored);
    return made;
}
