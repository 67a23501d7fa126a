/*
 * Answers the lesson service's HTTP calls from fixture data, in the shape a PHP backend gives
 * them. The constructor fills m_calls, a map from request path to the one allowed method and a
 * member handler. answer() looks the path up, checks the method and calls the handler. Each
 * handler reads its parameters through param(), checks them in a fixed order and replies through
 * envelope(), which wraps errorCode, errorMsg and data in a JSON object. Sign-in state lives in
 * FixtureData: the two login handlers store a fresh session id there and set it as the PHPSESSID
 * cookie, and later handlers turn the request's cookie header back into a user id with
 * sessionUser().
 */
#include "catalogue.h"

#include "fixturedata.h"
#include "parsedrequest.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

namespace {

// Codes from here down go into the body's errorCode field, not the HTTP status, which envelope()
// always sets to 200; 410 is used here for a wrong password.
const char kJsonType[] = "application/json; charset=utf-8";
const int kOk = 200;
const int kBadRequest = 400;
const int kNotSignedIn = 401;
const int kForbidden = 403;
const int kNotFound = 404;
const int kWrongPassword = 410;

// PHP reads $_GET for a GET and $_POST for a form or multipart POST.
QString param(const ParsedRequest &request, const QString &name)
{
    // Any method other than POST, HEAD included, reads the query string. Handlers treat a null
    // result as an absent parameter, so a parameter sent with an empty value still counts as
    // present.
    return request.method == QLatin1String("POST") ? request.formValue(name) : request.queryValue(name);
}

Answer missing(const QString &name)
{
    // Like the helpers below, it builds its error through envelope(), so the client gets HTTP 200
    // with the code and message in the body.
    return Catalogue::envelope(kBadRequest, QStringLiteral("missing parameter: %1").arg(name));
}

Answer invalid(const QString &name, const QString &expected)
{
    return Catalogue::envelope(kBadRequest, QStringLiteral("parameter %1 must be %2").arg(name, expected));
}

Answer classNotFound(const QString &classId)
{
    return Catalogue::envelope(kNotFound, QStringLiteral("class %1 not found").arg(classId));
}

Answer notSignedIn()
{
    return Catalogue::envelope(kNotSignedIn, QStringLiteral("not signed in: log in again"));
}

Answer notInClass(const QString &uid, const QString &classId)
{
    return Catalogue::envelope(kForbidden, QStringLiteral("user %1 is not in class %2").arg(uid, classId));
}

Answer signedInAsOther(const QString &user, const QString &uid)
{
    return Catalogue::envelope(kForbidden, QStringLiteral("signed in as user %1, not as %2").arg(user, uid));
}

// A signed decimal whole number, nothing else around it.
bool parseInteger(const QString &text, qint64 *value)
{
    // ok comes back false for empty text or a number beyond the qint64 range. "-5" passes; callers
    // that need a range check it themselves.
    bool ok = false;
    *value = text.toLongLong(&ok, 10);
    // The extra tests turn away any text holding a plus sign or a space, such as "+12" or " 12",
    // whatever the conversion makes of it.
    return ok && !text.contains(QLatin1Char('+')) && !text.contains(QLatin1Char(' '));
}

QString sessionId()
{
    // Four random 32-bit words give 16 bytes, which toHex() turns into 32 lowercase hex
    // characters.
    quint32 words[4];
    QRandomGenerator::global()->fillRange(words);
    QByteArray bytes(reinterpret_cast<const char *>(words), sizeof(words));
    return QString::fromLatin1(bytes.toHex());
}

QJsonValue serverTime()
{
    // Whole seconds since 1970, sent as a JSON number; saveAwardRecord sends its time as text
    // instead.
    return QDateTime::currentSecsSinceEpoch();
}

QString cookieOf(const ParsedRequest &request)
{
    // The whole Cookie header goes to FixtureData unparsed; no PHPSESSID value is picked out here.
    return request.header(QStringLiteral("cookie"));
}

} // namespace

Catalogue::Catalogue(FixtureData &data)
    : m_data(data)
{
    const QString get = QStringLiteral("GET");
    const QString post = QStringLiteral("POST");
    // One method per path; HEAD is also let through on GET paths by answer(), and a path not
    // listed here gets a 404 there.
    m_calls = {
        { QStringLiteral("/QXV1/Public/pcNewUpdate"), { get, &Catalogue::pcNewUpdate } },
        { QStringLiteral("/QXV1/Config/getAll"), { get, &Catalogue::getAll } },
        { QStringLiteral("/QXV1/PcStudents/getBookedClassList"), { get, &Catalogue::getBookedClassList } },
        { QStringLiteral("/QXV1/PcStudents/getBookedClass"), { get, &Catalogue::getBookedClass } },
        { QStringLiteral("/QXV1/PcTeacher/getClassInfo"), { get, &Catalogue::teacherGetClassInfo } },
        { QStringLiteral("/QXV1/PcClass/classInfo"), { get, &Catalogue::classInfo } },
        { QStringLiteral("/QXV1/Public/webUrl"), { get, &Catalogue::webUrl } },
        { QStringLiteral("/QXV1/Public/test"), { get, &Catalogue::test } },
        { QStringLiteral("/QXV1/PcTeacher/getScheduleByDay"), { get, &Catalogue::getScheduleByDay } },
        { QStringLiteral("/QXV1/Supervise/hasPermissionSupervise"), { get, &Catalogue::hasPermissionSupervise } },
        { QStringLiteral("/QXV1/Public/kv"), { post, &Catalogue::kv } },
        { QStringLiteral("/QXV1/PcStudents/login"), { post, &Catalogue::studentLogin } },
        { QStringLiteral("/QXV1/PcTeacher/login"), { post, &Catalogue::teacherLogin } },
        { QStringLiteral("/QXV1/PcClass/clickLike"), { post, &Catalogue::clickLike } },
        { QStringLiteral("/QXV1/PcClass/saveComment"), { post, &Catalogue::saveComment } },
        { QStringLiteral("/QXV1/Public/chatPic"), { post, &Catalogue::chatPic } },
        { QStringLiteral("/QXV1/Public/pcLogUpload"), { post, &Catalogue::pcLogUpload } },
        { QStringLiteral("/QXV1/PcClass/updateSdkSig"), { post, &Catalogue::updateSdkSig } },
        { QStringLiteral("/QXV1/Awards/saveAwardRecord"), { post, &Catalogue::saveAwardRecord } },
    };
}

Answer Catalogue::answer(const ParsedRequest &request)
{
    const auto it = m_calls.constFind(request.path);
    if (it == m_calls.constEnd()) {
        // A missing call and a wrong method are the only answers that override envelope()'s HTTP
        // 200, so the client sees the code in the status line as well as in the body.
        Answer answer = envelope(kNotFound, QStringLiteral("no such call: %1").arg(request.path));
        answer.status = 404;
        return answer;
    }
    // HEAD is taken wherever GET is, and the handler then runs as for a GET, reading the query
    // string.
    const bool methodMatches = request.method == it->method
        || (request.method == QLatin1String("HEAD") && it->method == QLatin1String("GET"));
    if (!methodMatches) {
        Answer answer = envelope(405, QStringLiteral("%1 takes %2, not %3").arg(request.path, it->method, request.method));
        answer.status = 405;
        // The Allow header names the single method this path takes.
        answer.headers.append(qMakePair(QByteArray("Allow"), it->method.toLatin1()));
        return answer;
    }
    // Calls the member handler on this object through its member pointer.
    return (this->*(it->handler))(request);
}

Answer Catalogue::envelope(int errorCode, const QString &message, const QJsonValue &data, const QJsonObject &extra)
{
    // Starting from extra and inserting the three fixed keys afterwards means extra cannot replace
    // errorCode, errorMsg or data.
    QJsonObject root = extra;
    root.insert(QStringLiteral("errorCode"), errorCode);
    root.insert(QStringLiteral("errorMsg"), message);
    // A missing or null data becomes an empty object, so envelope(404, "...") yields "data":{}
    // rather than null.
    root.insert(QStringLiteral("data"), data.isUndefined() || data.isNull() ? QJsonValue(QJsonObject()) : data);
    return json(200, root);
}

Answer Catalogue::json(int status, const QJsonValue &value)
{
    Answer answer;
    answer.status = status;
    answer.contentType = kJsonType;
    // Arrays and objects are written compactly; any other value, such as a bare string, is read by
    // toObject() as an empty object and gives "{}".
    answer.body = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                  : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return answer;
}

Answer Catalogue::pcNewUpdate(const ParsedRequest &request)
{
    // The source text is passed on as received, null when absent.
    return envelope(kOk, QStringLiteral("Get data succeed"), m_data.upgradeInfo(param(request, QStringLiteral("source"))));
}

Answer Catalogue::getAll(const ParsedRequest &)
{
    return envelope(kOk, QStringLiteral("Get data succeed"), m_data.appConfig());
}

Answer Catalogue::getBookedClassList(const ParsedRequest &)
{
    // Uses the fixture's default student, not the user of any session.
    return envelope(kOk, QStringLiteral("Get data succeed"), m_data.bookedClassDays(m_data.defaultStudent()->id));
}

Answer Catalogue::getBookedClass(const ParsedRequest &request)
{
    const QString text = param(request, QStringLiteral("date"));
    if (text.isNull())
        return missing(QStringLiteral("date"));
    qint64 date = 0;
    // Negative dates are accepted here, while getScheduleByDay turns them away.
    if (!parseInteger(text, &date))
        return invalid(QStringLiteral("date"), QStringLiteral("a whole number of seconds"));
    return envelope(kOk, QStringLiteral("Get data succeed"), m_data.bookedClassesOfDay(m_data.defaultStudent()->id, date));
}

Answer Catalogue::teacherGetClassInfo(const ParsedRequest &request)
{
    const QString classId = param(request, QStringLiteral("cid"));
    if (classId.isNull())
        return missing(QStringLiteral("cid"));
    qint64 number = 0;
    // The cid must read as a whole number, but the text itself is what gets looked up, so "007"
    // passes this test and is then looked up as "007", not "7".
    if (!parseInteger(classId, &number))
        return invalid(QStringLiteral("cid"), QStringLiteral("a class number"));
    if (!m_data.hasClass(classId))
        return classNotFound(classId);
    // "time" goes through extra, so it sits beside errorCode at the top level, not inside data.
    return envelope(kOk, QStringLiteral("Get course info success"), m_data.teacherClassDetails(classId),
                    QJsonObject{ { QStringLiteral("time"), serverTime() } });
}

Answer Catalogue::classInfo(const ParsedRequest &request)
{
    // Taken before any checks, so the receive time handed to classInfo lies as close as possible
    // to the request's arrival.
    const qint64 receivedMs = QDateTime::currentMSecsSinceEpoch();
    // The room's pin and the asker's signalling key go to the class's own
    // signed-in users (and its observers) alone.
    const QString cookie = cookieOf(request);
    const QString user = m_data.sessionUser(cookie);
    if (user.isEmpty())
        return notSignedIn();
    const QString classId = param(request, QStringLiteral("cid"));
    if (classId.isNull())
        return missing(QStringLiteral("cid"));
    if (!m_data.hasClass(classId))
        return classNotFound(classId);
    // Checks run signed in, then cid present, then class known, then membership; a user outside
    // the class still passes if hasPermissionSupervise granted it for this cookie and class.
    if (!m_data.isInClass(classId, user) && !m_data.observes(cookie, classId))
        return notInClass(user, classId);
    const QString clientTs = param(request, QStringLiteral("client_local_ts"));
    qint64 clientLocalTs = 0;
    // client_local_ts is optional and stays 0 when absent; when present it must be a whole number.
    if (!clientTs.isNull() && !parseInteger(clientTs, &clientLocalTs))
        return invalid(QStringLiteral("client_local_ts"), QStringLiteral("milliseconds since 1970"));
    QJsonObject info = m_data.classInfo(classId, static_cast<double>(clientLocalTs), receivedMs);
    // The signalling key is the asker's own.
    QJsonObject agora = info.value(QStringLiteral("agorainfo")).toObject();
    // Whatever sig_key the fixture's agorainfo held is replaced by the key for this class and the
    // signed-in user.
    agora.insert(QStringLiteral("sig_key"), m_data.signallingKey(classId, user));
    info.insert(QStringLiteral("agorainfo"), agora);
    return envelope(kOk, QStringLiteral("Get data succeed"), info, QJsonObject{ { QStringLiteral("time"), serverTime() } });
}

Answer Catalogue::webUrl(const ParsedRequest &request)
{
    const QString type = param(request, QStringLiteral("type"));
    if (type.isNull())
        return missing(QStringLiteral("type"));
    const QString base = m_data.baseUrl() + QStringLiteral("/Web/Index/");
    // Type 1 needs no class; for example baseUrl() + "/Web/Index/member".
    if (type == QLatin1String("1"))
        return envelope(kOk, QStringLiteral("Get data succeed"), QJsonObject{ { QStringLiteral("url"), base + QStringLiteral("member") } });
    if (type != QLatin1String("2") && type != QLatin1String("3"))
        return invalid(QStringLiteral("type"), QStringLiteral("1, 2 or 3"));
    const QString classId = param(request, QStringLiteral("class_id"));
    if (classId.isNull())
        return missing(QStringLiteral("class_id"));
    if (!m_data.hasClass(classId))
        return classNotFound(classId);
    // Type 2 gives for example baseUrl() + "/Web/Index/memo?class_id=12", and type 3 the same with
    // material; the class id only has to exist, not read as a number.
    const QString page = type == QLatin1String("2") ? QStringLiteral("memo") : QStringLiteral("material");
    return envelope(kOk, QStringLiteral("Get data succeed"),
                    QJsonObject{ { QStringLiteral("url"), base + page + QStringLiteral("?class_id=") + classId } });
}

Answer Catalogue::test(const ParsedRequest &)
{
    return envelope(kOk, QStringLiteral("ok"), QJsonObject{ { QStringLiteral("time"), serverTime() } });
}

Answer Catalogue::getScheduleByDay(const ParsedRequest &request)
{
    const QString text = param(request, QStringLiteral("date"));
    if (text.isNull())
        return missing(QStringLiteral("date"));
    qint64 date = 0;
    // Unlike getBookedClass, a negative date is answered as invalid.
    if (!parseInteger(text, &date) || date < 0)
        return invalid(QStringLiteral("date"), QStringLiteral("an unsigned whole number of seconds"));
    return envelope(kOk, QStringLiteral("Get data succeed"), m_data.scheduleDays(m_data.defaultTeacher()->id, date),
                    QJsonObject{ { QStringLiteral("time"), serverTime() } });
}

Answer Catalogue::hasPermissionSupervise(const ParsedRequest &request)
{
    const QString token = param(request, QStringLiteral("token"));
    const QString classId = param(request, QStringLiteral("cid"));
    // token is checked before cid and both before the session, so a request lacking both
    // parameters reports only token.
    if (token.isNull())
        return missing(QStringLiteral("token"));
    if (classId.isNull())
        return missing(QStringLiteral("cid"));
    if (m_data.sessionUser(cookieOf(request)).isEmpty())
        return notSignedIn();
    // A wrong token and an unknown class give the same 403.
    if (token != m_data.observerToken() || !m_data.hasClass(classId))
        return envelope(kForbidden, QStringLiteral("no permission to supervise class %1").arg(classId));
    // The signed-in observer may read the class information from now on.
    m_data.grantObserver(cookieOf(request), classId);
    return envelope(kOk, QStringLiteral("ok"));
}

Answer Catalogue::kv(const ParsedRequest &request)
{
    if (m_data.sessionUser(cookieOf(request)).isEmpty())
        return notSignedIn();
    const QString text = param(request, QStringLiteral("json_str"));
    if (text.isNull())
        return missing(QStringLiteral("json_str"));
    // Text that is not JSON yields a null document, which fails the array test below; an empty
    // array passes.
    const QJsonDocument events = QJsonDocument::fromJson(text.toUtf8());
    if (!events.isArray())
        return invalid(QStringLiteral("json_str"), QStringLiteral("a JSON array of events"));
    for (const QJsonValue &event : events.array()) {
        // An element that is not an object becomes an empty object and so fails the string test.
        const QJsonObject record = event.toObject();
        // Each event needs text in all three fields: "value": 3 is turned away. Valid events are
        // only checked, not kept.
        for (const char *key : { "type", "key", "value" }) {
            if (!record.value(QLatin1String(key)).isString())
                return invalid(QStringLiteral("json_str"), QStringLiteral("events with text \"type\", \"key\" and \"value\""));
        }
    }
    return envelope(kOk, QStringLiteral("ok"));
}

Answer Catalogue::studentLogin(const ParsedRequest &request)
{
    // An unknown user name is answered with 404 before the password is looked at.
    const FixturePerson *student = m_data.student(param(request, QStringLiteral("username")));
    if (!student)
        return envelope(kNotFound, QStringLiteral("user does not exist"));
    if (!FixtureData::passwordMatches(*student, param(request, QStringLiteral("password"))))
        return envelope(kWrongPassword, QStringLiteral("wrong password"));
    // A session is stored only after the password matches; each login adds a new session, and none
    // is removed here.
    Answer answer = envelope(kOk, QStringLiteral("Login succeed"), m_data.studentLoginData(*student));
    const QString session = sessionId();
    m_data.addSession(session, student->id);
    // The cookie covers the whole site (path=/) and is marked HttpOnly.
    answer.headers.append(qMakePair(QByteArray("Set-Cookie"), QStringLiteral("PHPSESSID=%1; path=/; HttpOnly").arg(session).toLatin1()));
    return answer;
}

Answer Catalogue::teacherLogin(const ParsedRequest &request)
{
    const FixturePerson *teacher = m_data.teacher(param(request, QStringLiteral("username")));
    if (!teacher)
        return envelope(kNotFound, QStringLiteral("user does not exist"));
    if (!FixtureData::passwordMatches(*teacher, param(request, QStringLiteral("password"))))
        return envelope(kWrongPassword, QStringLiteral("wrong password"));
    Answer answer = envelope(kOk, QStringLiteral("Login succeed"), m_data.teacherLoginData(*teacher));
    const QString session = sessionId();
    m_data.addSession(session, teacher->id);
    answer.headers.append(qMakePair(QByteArray("Set-Cookie"), QStringLiteral("PHPSESSID=%1; path=/; HttpOnly").arg(session).toLatin1()));
    return answer;
}

Answer Catalogue::clickLike(const ParsedRequest &request)
{
    // The praised student posts it, naming the teacher who praised: the
    // praise counts for the student signed in with the request's session.
    const QString student = m_data.sessionUser(cookieOf(request));
    if (student.isEmpty())
        return notSignedIn();
    const QString classId = param(request, QStringLiteral("class_id"));
    const QString teacherId = param(request, QStringLiteral("tid"));
    if (classId.isNull())
        return missing(QStringLiteral("class_id"));
    if (teacherId.isNull())
        return missing(QStringLiteral("tid"));
    if (!m_data.hasClass(classId))
        return classNotFound(classId);
    // The named tid only has to be a member of the class; it is not checked to be its teacher, and
    // a non-member is answered with 404, not 403.
    if (!m_data.isInClass(classId, teacherId))
        return envelope(kNotFound, QStringLiteral("user %1 is not in class %2").arg(teacherId, classId));
    if (!m_data.isInClass(classId, student))
        return notInClass(student, classId);
    // When the signed-in user names itself as tid, the call still answers ok but counts no like.
    if (student != teacherId)
        m_data.addLike(classId, student);
    return envelope(kOk, QStringLiteral("ok"));
}

Answer Catalogue::saveComment(const ParsedRequest &request)
{
    const QString user = m_data.sessionUser(cookieOf(request));
    if (user.isEmpty())
        return notSignedIn();
    const QString classId = param(request, QStringLiteral("class_id"));
    const QString scoreText = param(request, QStringLiteral("score"));
    if (classId.isNull())
        return missing(QStringLiteral("class_id"));
    if (scoreText.isNull())
        return missing(QStringLiteral("score"));
    qint64 score = 0;
    // "0" and "6" fail, as does "3.5". The score is only checked: just the class is marked as
    // commented.
    if (!parseInteger(scoreText, &score) || score < 1 || score > 5)
        return invalid(QStringLiteral("score"), QStringLiteral("a whole number from 1 to 5"));
    if (!m_data.hasClass(classId))
        return classNotFound(classId);
    if (!m_data.isInClass(classId, user))
        return notInClass(user, classId);
    m_data.markCommented(classId);
    return envelope(kOk, QStringLiteral("ok"));
}

Answer Catalogue::chatPic(const ParsedRequest &request)
{
    if (m_data.sessionUser(cookieOf(request)).isEmpty())
        return notSignedIn();
    const UploadedPart *picture = request.file(QStringLiteral("chatPic"));
    // The file has to come as an upload part named chatPic.
    if (!picture)
        return missing(QStringLiteral("chatPic (a file part)"));
    if (picture->data.isEmpty())
        return invalid(QStringLiteral("chatPic"), QStringLiteral("a file that is not empty"));
    // The key is the last path segment of the stored URL, so a URL ending in /abc.png gives the
    // key abc.png.
    const QString url = m_data.storeUpload(*picture);
    return envelope(kOk, QStringLiteral("ok"), QJsonObject{
        { QStringLiteral("key"), url.section(QLatin1Char('/'), -1) },
        { QStringLiteral("url"), url },
    });
}

Answer Catalogue::pcLogUpload(const ParsedRequest &request)
{
    // A user uploads only its own logs.
    const QString user = m_data.sessionUser(cookieOf(request));
    if (user.isEmpty())
        return notSignedIn();
    const QString uid = param(request, QStringLiteral("user_id"));
    if (uid.isNull())
        return missing(QStringLiteral("user_id"));
    // The user_id has to equal the session user exactly.
    if (uid != user)
        return signedInAsOther(user, uid);
    const UploadedPart *log = request.file(QStringLiteral("appLog"));
    if (!log)
        return missing(QStringLiteral("appLog (a file part)"));
    // The log part only has to be present; this handler keeps none of it.
    return envelope(kOk, QStringLiteral("ok"));
}

Answer Catalogue::updateSdkSig(const ParsedRequest &request)
{
    // A user renews only its own keys, of its own classes.
    const QString user = m_data.sessionUser(cookieOf(request));
    if (user.isEmpty())
        return notSignedIn();
    const QString classId = param(request, QStringLiteral("class_id"));
    const QString studentId = param(request, QStringLiteral("sid"));
    const QString teacherId = param(request, QStringLiteral("tid"));
    if (classId.isNull())
        return missing(QStringLiteral("class_id"));
    // Both missing or both present give 400: only one of sid and tid may be sent.
    if (studentId.isNull() == teacherId.isNull())
        return envelope(kBadRequest, QStringLiteral("send exactly one of sid and tid"));
    if (!m_data.hasClass(classId))
        return classNotFound(classId);
    // Whichever of sid and tid was sent is the id that must match the session.
    const QString uid = studentId.isNull() ? teacherId : studentId;
    if (uid != user)
        return signedInAsOther(user, uid);
    if (!m_data.isInClass(classId, uid))
        return notInClass(uid, classId);
    QJsonObject renewed = m_data.renewAgoraInfo(classId);
    // The renewed room data gets the signing user's own signalling key, as in classInfo.
    renewed.insert(QStringLiteral("sig_key"), m_data.signallingKey(classId, uid));
    return envelope(kOk, QStringLiteral("Get data succeed"), renewed);
}

Answer Catalogue::saveAwardRecord(const ParsedRequest &request)
{
    // Only the class's teacher, signed in, gives its prizes.
    const QString user = m_data.sessionUser(cookieOf(request));
    if (user.isEmpty())
        return notSignedIn();
    const QString sids = param(request, QStringLiteral("sid"));
    const QString teacherId = param(request, QStringLiteral("tid"));
    const QString awardText = param(request, QStringLiteral("award_id"));
    const QString classId = param(request, QStringLiteral("class_id"));
    // The loop reads each parameter again only to test it; the order sid, tid, award_id, class_id
    // decides which missing name is reported.
    for (const auto &name : { QStringLiteral("sid"), QStringLiteral("tid"), QStringLiteral("award_id"), QStringLiteral("class_id") }) {
        if (param(request, name).isNull())
            return missing(name);
    }
    // "12|15|" splits into 12 and 15, while "|" alone leaves nothing and fails; the ids are not
    // checked against the class here.
    const QStringList uids = sids.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    if (uids.isEmpty())
        return invalid(QStringLiteral("sid"), QStringLiteral("student ids each followed by |"));
    qint64 awardId = 0;
    // Only prizes 1 to 6 are taken; "0" and "7" fail.
    if (!parseInteger(awardText, &awardId) || awardId < 1 || awardId > 6)
        return invalid(QStringLiteral("award_id"), QStringLiteral("a prize from 1 to 6"));
    if (!m_data.hasClass(classId))
        return classNotFound(classId);
    // The tid has to be the signed-in user before class membership is looked at.
    if (teacherId != user)
        return signedInAsOther(user, teacherId);
    if (!m_data.isInClass(classId, teacherId))
        return notInClass(teacherId, classId);
    // A student of the class is in it too, but gives no prizes.
    if (!m_data.isTeacherOf(classId, teacherId))
        return envelope(kForbidden, QStringLiteral("user %1 is not the teacher of class %2").arg(teacherId, classId));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The award id goes on as text rebuilt from the number, so "03" is stored as "3".
    m_data.recordAward(classId, uids, QString::number(awardId), now);
    // Unlike serverTime(), the time sent back here is text, not a JSON number.
    return envelope(kOk, QStringLiteral("ok"), QJsonObject{ { QStringLiteral("time"), QString::number(now) } });
}
