// The stand-in lesson service, driven the way the client and the tests
// meet it: real HTTP through QNetworkAccessManager, raw sockets where the
// bytes on the wire matter, and the LessonService fixture for control.

#include "lessonservice.h"
#include "testenvironment.h"
#include "testutil.h"
#include "testmessages.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <array>

#include <sys/socket.h>
#include <sys/stat.h>

namespace {

// The service's bound on a key file (MediaRooms::kMaxKeyBytes).
const int kMaxKeyFileBytes = 1024;

// Collects what finish() reads from a finished or abandoned QNetworkReply. Fields keep their
// defaults when nothing came: a request given up before any answer leaves status at 0, which
// hangEndsOnResetAndBlocksNothingElse checks, and an empty body makes json() an empty object.
struct HttpResult
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // The HTTP status taken from HttpStatusCodeAttribute; the attribute is absent when no status
    // line arrived, so toInt() gives 0.
    int status = 0;
    QByteArray body;
    // The raw Content-Length text as the service sent it; callers compare its toInt() against
    // body.size() to show that the announced and the delivered lengths agree.
    QByteArray contentLength;
    // The raw Set-Cookie header; signIn() and login() accept a session only when it starts with
    // "PHPSESSID=", and refused logins must leave it empty.
    QByteArray setCookie;

    // A body that is not JSON, or whose top level is an array, yields an empty object here rather
    // than an error, so tests can ask for "errorCode" on any answer and get 0;
    // delayAndTimesAreHonoured relies on this emptiness to spot the nonjson fault.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// Lower-case hex MD5 of the text; the login forms send this digest as the password, and login_data
// also sends its upper-case form to show that case does not matter to the service.
QByteArray md5(const QByteArray &text)
{
    // toHex() gives 32 lower-case hex characters, which is the form
    // requestLogHoldsSecretsOnlySealed then expects never to find in the request log.
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// Points into the source tree through the compile-time LESSONRY_SOURCE_DIR, joined to the folder
// by literal concatenation, so the tests compare against the very files the service serves from
// its fixtures folder.
QString fixturePath(const QString &name)
{
    // The name is appended unchecked; every caller passes a plain file name from this file.
    return QStringLiteral(LESSONRY_SOURCE_DIR "/tools/lessonservice/fixtures/") + name;
}

// Returns an empty array when the file cannot be opened, so a missing fixture shows up as a failed
// comparison in the caller rather than here.
QByteArray fixtureBytes(const QString &name)
{
    QFile file(fixturePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A raw exchange on its own connection: the answer's head and body as sent.
struct RawAnswer
{
    // Parsed from the status line; stays 0 when the connection failed or no blank line ending the
    // head ever arrived, as for a request the service drops.
    int status = 0;
    // The whole head, status line included, is lowered, so header() must be asked with lower-case
    // names and the values it returns are lower case too.
    QByteArray head; // lower case
    QByteArray body;

    // Scans the head line by line and returns the value of the first line that starts with the
    // name and a colon, trimmed of the space and the trailing carriage return left by splitting on
    // newline alone; an absent header yields an empty array, which the chunked case checks for
    // content-length.
    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : head.split('\n')) {
            if (line.startsWith(name + ':'))
                return line.mid(name.size() + 1).trimmed();
        }
        return QByteArray();
    }
};

// A cut-short request (cutShort) is followed by the end of the client's side
// of the stream, so the service sees it end at once instead of waiting for
// its read time-out; the service then drops it without an answer.
RawAnswer rawExchange(quint16 port, const QByteArray &request, bool cutShort = false)
{
    // Every wait below is bounded at 5 s, so a service that never answers costs at most that long
    // per step and leaves status at 0.
    RawAnswer answer;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // No connection: the default answer with status 0 goes back, which callers treat as no answer.
    if (!socket.waitForConnected(5000))
        return answer;
    socket.write(request);
    socket.waitForBytesWritten(5000);
    // Half-closes the socket for writing only; the read side stays open, so any answer the service
    // still sends can be collected below.
    if (cutShort)
        ::shutdown(static_cast<int>(socket.socketDescriptor()), SHUT_WR);
    QByteArray data;
    // Reads until 5 s pass with nothing new or the service closes the connection; the requests ask
    // for Connection: close, so the close normally ends the loop long before the time-out.
    while (socket.waitForReadyRead(5000))
        data += socket.readAll();
    // Picks up bytes that arrived together with the close, after the last ready-read wait returned
    // false.
    data += socket.readAll();
    // The head ends at the first blank line; without one the answer is treated as missing.
    const int end = data.indexOf("\r\n\r\n");
    if (end < 0)
        return answer;
    answer.head = data.left(end).toLower();
    // The body is everything after the blank line, exactly as sent: still gzip-compressed or
    // chunk-framed when the service chose those, which faultsSpoilAnswers inspects.
    answer.body = data.mid(end + 4);
    // The three digits after "HTTP/1.1 " sit at offsets 9 to 11; for "HTTP/1.1 403 Forbidden",
    // mid(9, 3) is "403". A non-numeric slice gives 0.
    answer.status = data.mid(9, 3).toInt();
    return answer;
}

// extraHeaders must be whole header lines, each ending in "\r\n", such as "Range: bytes=0-9\r\n";
// the final "\r\n" then closes the head. The Host value is fixed, whatever port is used.
RawAnswer rawGet(quint16 port, const QByteArray &target, const QByteArray &extraHeaders = QByteArray())
{
    // Connection: close makes the service end the connection after answering, which is what ends
    // the read loop in rawExchange without waiting out its time-out.
    return rawExchange(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extraHeaders + "\r\n");
}

} // namespace

// One lesson service serves the whole test run: initTestCase starts it, and init resets it before
// each test function and gives m_network an empty cookie jar, so every test starts signed out on
// m_network; m_student keeps its own session across tests. Tests that need a different start-up
// build a LessonService of their own.
class tst_LessonService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void fixtureStartsServiceAndPointsServersIniAtIt();
    void everyCallAnswersWithTheEnvelope_data();
    void everyCallAnswersWithTheEnvelope();
    void login_data();
    void login();
    void refusals_data();
    void refusals();
    void classInfoEchoesTheClientClock();
    void classesFollowTheServiceStart();
    void callsChangeWhatClassInfoReports();
    void praiseCountsForTheSignedInStudent_data();
    void praiseCountsForTheSignedInStudent();
    void uploadedPicturesAreServed();
    void logsAreUploadedOnlyAsTheSignedInUser_data();
    void logsAreUploadedOnlyAsTheSignedInUser();
    void requestsAreRecordedInOrder();
    void requestLogHoldsSecretsOnlySealed();
    void verboseLogHoldsSecretsOnlySealed_data();
    void verboseLogHoldsSecretsOnlySealed();
    void sessionsAreBoundedPerUser();
    void controlCallsOnlyWithTheirOption();
    void controlCallsOnlyForTheRunsToken_data();
    void controlCallsOnlyForTheRunsToken();
    void janusAdminKeyOnlyFromAPrivateFile_data();
    void janusAdminKeyOnlyFromAPrivateFile();
    void filesAreServedWithLengthAndRanges_data();
    void filesAreServedWithLengthAndRanges();
    void avinfo_data();
    void avinfo();
    void faultsSpoilAnswers_data();
    void faultsSpoilAnswers();
    void delayAndTimesAreHonoured();
    void hangEndsOnResetAndBlocksNothingElse();
    void stallSendsHalfThenWaitsForReset();
    void upgradeOfferServesItsInstaller();
    void classBeginCanBeMoved();
    void controlRejectsBadInput_data();
    void controlRejectsBadInput();
    void signallingKeysAreEachUsersOwn();
    void observerReadsOnlyTheClassItWasLetInto();
    void survivesMalformedRequests();
    void endsCleanlyOnSigterm();
    void endsWithTheProcessThatStartedIt();

private:
    // Waits at most timeoutMs for the reply; on a time-out it only warns and returns whatever
    // state the reply is in, so the caller's comparisons report the failure.
    HttpResult finish(QNetworkReply *reply, int timeoutMs = 10000);
    // A transferTimeoutMs of 0 or less leaves the request without a transfer time-out;
    // pathAndQuery is appended to baseUrl() as is, so it must start with a slash.
    HttpResult get(const QString &pathAndQuery, int transferTimeoutMs = 0);
    HttpResult post(const QString &path, const QList<QPair<QString, QString>> &form);
    HttpResult postOn(QNetworkAccessManager &network, const QString &path, const QList<QPair<QString, QString>> &form);
    HttpResult upload(const QString &path, const QList<QPair<QString, QString>> &fields, const QString &fileField,
                      const QByteArray &fileData, const QString &fileName);
    // The class information as the signed-in student reads it.
    QJsonObject classInfo(const QString &classId);
    // Signs in on network as "student" or "teacher" (the fixture accounts);
    // its cookie jar keeps the session.
    bool signIn(QNetworkAccessManager &network, const QString &who);

    // Started once in initTestCase; every test's calls, faults and control requests go to it
    // unless a test starts a service of its own.
    LessonService m_service;
    // The anonymous client; its cookie jar is replaced in init(), so sessions it gains last only
    // for one test function.
    QNetworkAccessManager m_network;
    QNetworkAccessManager m_student; // signed in once, for classInfo()
    // The date_time of the first entry in the student's booked-class list, read once; the data
    // rows' {day} placeholder and classesFollowTheServiceStart use it as the day that holds class
    // 10001.
    qint64 m_firstDay = 0;
    // Seconds since the epoch taken just before the service starts; classesFollowTheServiceStart
    // accepts class begin times from a minute before this up to now.
    qint64 m_startedAt = 0;
};

// A connection closed short of its Content-Length: Qt reports it as
// RemoteHostClosedError, or, when the close is seen before the socket error,
// as a finished reply with a short body. Either way the answer is incomplete.
static bool endedShort(QNetworkReply::NetworkError error, int received, int announced)
{
    if (error == QNetworkReply::RemoteHostClosedError)
        return true;
    // A NoError reply shorter than the announced length is the second way a cut-off answer shows;
    // a longer or equal body counts as complete.
    return error == QNetworkReply::NoError && received < announced;
}

// Gathers a reply into an HttpResult and schedules the reply for deletion; the reply stays usable
// until control returns to the event loop, so stallSendsHalfThenWaitsForReset can still ask it
// isFinished() right after.
HttpResult tst_LessonService::finish(QNetworkReply *reply, int timeoutMs)
{
    HttpResult result;
    // The spy is made only for a reply still running: a reply already finished will not emit
    // finished again, and waiting for it would always time out.
    if (!reply->isFinished()) {
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!finished.wait(timeoutMs))
            qWarning("no answer within %d ms", timeoutMs);
    }
    result.error = reply->error();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Reads the body only while the reply is open; a reply that failed before opening contributes
    // an empty body.
    if (reply->isOpen())
        result.body = reply->readAll();
    result.contentLength = reply->rawHeader("Content-Length");
    result.setCookie = reply->rawHeader("Set-Cookie");
    // deleteLater also frees a multipart body parented to the reply in upload() or refusals().
    reply->deleteLater();
    return result;
}

HttpResult tst_LessonService::get(const QString &pathAndQuery, int transferTimeoutMs)
{
    // Cookies come from m_network's jar, so a GET carries whatever session the test signed in with
    // on m_network.
    QNetworkRequest request(QUrl(m_service.baseUrl() + pathAndQuery));
    if (transferTimeoutMs > 0)
        request.setTransferTimeout(transferTimeoutMs);
    return finish(m_network.get(request));
}

HttpResult tst_LessonService::post(const QString &path, const QList<QPair<QString, QString>> &form)
{
    return postOn(m_network, path, form);
}

HttpResult tst_LessonService::postOn(QNetworkAccessManager &network, const QString &path,
                                     const QList<QPair<QString, QString>> &form)
{
    QByteArrayList fields;
    for (const auto &field : form)
        fields.append(QUrl::toPercentEncoding(field.first) + '=' + QUrl::toPercentEncoding(field.second));
    QNetworkRequest request(QUrl(m_service.baseUrl() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    // The session, if any, comes from the cookie jar of the network passed in, which lets a test
    // post as the teacher on one manager and as the student on another.
    return finish(network.post(request, fields.join('&')));
}

// Builds a multipart form with the plain fields first, in order, then the file part; the file part
// is always labelled image/png, whatever the file name, which requestsAreRecordedInOrder sees
// recorded for a log.zip.
HttpResult tst_LessonService::upload(const QString &path, const QList<QPair<QString, QString>> &fields,
                                     const QString &fileField, const QByteArray &fileData, const QString &fileName)
{
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &field : fields) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(field.first));
        part.setBody(field.second.toUtf8());
        multiPart->append(part);
    }
    // An empty fileField leaves the file part out altogether, giving a form of plain fields only.
    if (!fileField.isEmpty()) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(fileField, fileName));
        part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/png"));
        part.setBody(fileData);
        multiPart->append(part);
    }
    // Uploads always go out on m_network, so they carry m_network's session.
    QNetworkReply *reply = m_network.post(QNetworkRequest(QUrl(m_service.baseUrl() + path)), multiPart);
    // The multipart body must live until the upload is sent; parenting it to the reply frees it
    // together with the reply that finish() deletes.
    multiPart->setParent(reply);
    return finish(reply);
}

// Uses m_student, signed in once in initTestCase and not touched by init(), so tests can read the
// class as the student whatever m_network is signed in as; a refused call yields an empty object.
// client_local_ts is fixed at 1.
QJsonObject tst_LessonService::classInfo(const QString &classId)
{
    const QUrl url(m_service.baseUrl() + QStringLiteral("/QXV1/PcClass/classInfo?cid=%1&client_local_ts=1").arg(classId));
    return finish(m_student.get(QNetworkRequest(url))).json().value(QStringLiteral("data")).toObject();
}

// Signs in with the fixture accounts' credentials; true only when the envelope reports 200 and a
// PHPSESSID cookie came back, which network's cookie jar then keeps for later calls.
bool tst_LessonService::signIn(QNetworkAccessManager &network, const QString &who)
{
    const bool student = who == QLatin1String("student");
    QNetworkRequest request(QUrl(m_service.baseUrl() + (student ? QStringLiteral("/QXV1/PcStudents/login")
                                                                : QStringLiteral("/QXV1/PcTeacher/login"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    // The teacher's e-mail is written already percent-encoded, with %40 for the at sign, because
    // this form is sent as raw bytes rather than through postOn.
    const QByteArray form = student ? "username=13800000001&password=" + md5("student123")
                                    : "username=teacher%40example.com&password=" + md5("teacher123");
    const HttpResult result = finish(network.post(request, form));
    // Both conditions are needed: an envelope of 200 without a session cookie would leave later
    // calls on this network anonymous.
    return result.json().value(QStringLiteral("errorCode")).toInt() == 200 && result.setCookie.startsWith("PHPSESSID=");
}

void tst_LessonService::initTestCase()
{
    // Taken before the service starts, so any class begin time the service derives from its own
    // start lies after this, give or take the minute classesFollowTheServiceStart allows.
    m_startedAt = QDateTime::currentSecsSinceEpoch();
    QVERIFY(m_service.start());
    // The one sign-in of m_student; sessionsAreBoundedPerUser pushes this session out and signs it
    // in again for the tests that follow.
    QVERIFY(signIn(m_student, QStringLiteral("student")));
    // The booked list answers without a session here, on the anonymous m_network.
    const QJsonArray days = get(QStringLiteral("/QXV1/PcStudents/getBookedClassList")).json().value(QStringLiteral("data")).toArray();
    QVERIFY(!days.isEmpty());
    // JSON numbers are doubles, so the day is read through QVariant as a 64-bit integer rather
    // than cast from an int.
    m_firstDay = days.first().toObject().value(QStringLiteral("date_time")).toVariant().toLongLong();
}

void tst_LessonService::init()
{
    // Clears faults, offers, moved classes, uploads and the request log between test functions, so
    // each one starts from the fixture's state; the tests below check each of these after a reset.
    QVERIFY(m_service.reset());
    // A fresh, empty jar drops any session m_network gained in the previous test function.
    m_network.setCookieJar(new QNetworkCookieJar);
}

void tst_LessonService::fixtureStartsServiceAndPointsServersIniAtIt()
{
    QVERIFY(m_service.isRunning());
    QVERIFY(m_service.port() != 0);
    // The fixture publishes its servers file through LESSONRY_SERVERS_INI; endsCleanlyOnSigterm
    // shows a second service takes this over and hands it back when stopped.
    QCOMPARE(QString::fromLocal8Bit(qgetenv("LESSONRY_SERVERS_INI")), m_service.serversIniPath());

    QSettings ini(m_service.serversIniPath(), QSettings::IniFormat);
    // Every API and web host key points at this one service, so a client reads all its calls from
    // it whatever region it picks.
    for (const char *key : { "api/main", "api/us", "api/europe", "api/singapore", "api/development", "web/site" })
        QCOMPARE(ini.value(QLatin1String(key)).toString(), m_service.baseUrl());
    // No broker runs for these tests: the brokers are the test's dead address.
    QCOMPARE(ini.value(QStringLiteral("mqtt/production_port")).toInt(), int(TestEnvironment::deadPort()));
    QCOMPARE(ini.value(QStringLiteral("mqtt/development_port")).toInt(), int(TestEnvironment::deadPort()));

    // fixtureUrl() is baseUrl() followed by /files/ and the name; board and avinfo tests build
    // their material URLs through it.
    QCOMPARE(m_service.fixtureUrl(QStringLiteral("courseware.pdf")), m_service.baseUrl() + QStringLiteral("/files/courseware.pdf"));
}

void tst_LessonService::everyCallAnswersWithTheEnvelope_data()
{
    // UPLOAD rows are sent as multipart POSTs through upload(); the recorded method is then POST,
    // as the last check of the test shows.
    QTest::addColumn<QString>("method"); // GET, POST or UPLOAD
    QTest::addColumn<QString>("path");
    // Alternate names and values; the placeholders {day} and {token} in a value are replaced in
    // the test by m_firstDay and the run's observer token.
    QTest::addColumn<QStringList>("params"); // name, value, name, value...
    QTest::addColumn<QString>("uploadField");
    // Empty when only the envelope matters; otherwise the key must appear in "data", or in its
    // first element when "data" is an array.
    QTest::addColumn<QString>("dataKey"); // key of "data" (or of its first element)
    QTest::addColumn<QString>("asUser");  // signed in first: "student", "teacher" or nobody

    const QString day = QStringLiteral("{day}");
    // The rows with an empty asUser are the calls the service answers to anybody; the rest need
    // the named session.
    QTest::newRow("pcNewUpdate") << "GET" << "/QXV1/Public/pcNewUpdate" << QStringList{ "source", "12" } << "" << "LatestVer" << "";
    QTest::newRow("getAll") << "GET" << "/QXV1/Config/getAll" << QStringList{ "source", "12" } << "" << "material_stagnate_timeout" << "";
    QTest::newRow("getBookedClassList") << "GET" << "/QXV1/PcStudents/getBookedClassList" << QStringList() << "" << "class_num" << "";
    QTest::newRow("getBookedClass") << "GET" << "/QXV1/PcStudents/getBookedClass" << QStringList{ "date", day } << "" << "timestamp" << "";
    QTest::newRow("teacher getClassInfo") << "GET" << "/QXV1/PcTeacher/getClassInfo" << QStringList{ "cid", "10001" } << "" << "resource" << "";
    QTest::newRow("classInfo") << "GET" << "/QXV1/PcClass/classInfo" << QStringList{ "cid", "10001", "client_local_ts", "5" } << "" << "agorainfo" << "student";
    QTest::newRow("webUrl") << "GET" << "/QXV1/Public/webUrl" << QStringList{ "source", "12", "type", "1" } << "" << "url" << "";
    QTest::newRow("classWebUrl") << "GET" << "/QXV1/Public/webUrl" << QStringList{ "class_id", "10001", "source", "13", "type", "2" } << "" << "url" << "";
    QTest::newRow("test") << "GET" << "/QXV1/Public/test" << QStringList() << "" << "" << "";
    QTest::newRow("getScheduleByDay") << "GET" << "/QXV1/PcTeacher/getScheduleByDay" << QStringList{ "date", day } << "" << "timestamp" << "";
    // The observer token changes with each run, so it cannot be written into the row; {token}
    // stands in until the test fills it in.
    QTest::newRow("hasPermissionSupervise") << "GET" << "/QXV1/Supervise/hasPermissionSupervise" << QStringList{ "cid", "10001", "token", "{token}" } << "" << "" << "student";
    QTest::newRow("kv") << "POST" << "/QXV1/Public/kv" << QStringList{ "json_str", "[{\"type\":\"win/student/1.1.5.1/event\",\"key\":\"user/login\",\"value\":\"1\"}]" } << "" << "" << "student";
    QTest::newRow("kv empty") << "POST" << "/QXV1/Public/kv" << QStringList{ "json_str", "[]" } << "" << "" << "student";
    QTest::newRow("student login") << "POST" << "/QXV1/PcStudents/login" << QStringList{ "os", "linux", "password", QString::fromLatin1(md5("student123")), "sdk_type", "2", "source", "12", "username", "13800000001", "version", "1.1.5.1" } << "" << "mobile" << "";
    QTest::newRow("teacher login") << "POST" << "/QXV1/PcTeacher/login" << QStringList{ "password", QString::fromLatin1(md5("teacher123")), "source", "13", "username", "teacher@example.com" } << "" << "email" << "";
    QTest::newRow("clickLike") << "POST" << "/QXV1/PcClass/clickLike" << QStringList{ "class_id", "10001", "tid", "30001" } << "" << "" << "student";
    QTest::newRow("saveComment") << "POST" << "/QXV1/PcClass/saveComment" << QStringList{ "class_id", "10001", "comment", "great", "score", "5" } << "" << "" << "student";
    // No plain fields: the chat picture goes up as the file alone, under the chatPic field.
    QTest::newRow("chatPic") << "UPLOAD" << "/QXV1/Public/chatPic" << QStringList() << "chatPic" << "url" << "student";
    QTest::newRow("pcLogUpload") << "UPLOAD" << "/QXV1/Public/pcLogUpload" << QStringList{ "source", "12", "time", "1700000000", "user_id", "20001" } << "appLog" << "" << "student";
    QTest::newRow("updateSdkSig student") << "POST" << "/QXV1/PcClass/updateSdkSig" << QStringList{ "class_id", "10001", "sid", "20001", "source", "12" } << "" << "sig_key" << "student";
    QTest::newRow("updateSdkSig teacher") << "POST" << "/QXV1/PcClass/updateSdkSig" << QStringList{ "class_id", "10001", "source", "13", "tid", "30001" } << "" << "media_key" << "teacher";
    // Several students are named in one sid value, each followed by a pipe, the last one too.
    QTest::newRow("saveAwardRecord") << "POST" << "/QXV1/Awards/saveAwardRecord" << QStringList{ "award_id", "2", "class_id", "10001", "sid", "20001|20002|", "tid", "30001" } << "" << "time" << "teacher";
}

void tst_LessonService::everyCallAnswersWithTheEnvelope()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QStringList, params);
    QFETCH(QString, uploadField);
    QFETCH(QString, dataKey);
    QFETCH(QString, asUser);
    // Signing in happens on m_network, the manager get(), post() and upload() use, so the call
    // below carries that session.
    if (!asUser.isEmpty())
        QVERIFY(signIn(m_network, asUser));

    QList<QPair<QString, QString>> pairs;
    // Stepping by two while i + 1 is in range pairs names with values; a trailing name without a
    // value would be dropped.
    for (int i = 0; i + 1 < params.size(); i += 2)
        pairs.append(qMakePair(params.at(i), QString(params.at(i + 1))
                                                 .replace(QStringLiteral("{day}"), QString::number(m_firstDay))
                                                 .replace(QStringLiteral("{token}"), m_service.observerToken())));

    HttpResult result;
    if (method == QLatin1String("GET")) {
        QUrlQuery query;
        query.setQueryItems(pairs);
        // The query is built only when there are pairs, so a bare path gets no trailing question
        // mark; FullyEncoded escapes the JSON-like and pipe characters in the values.
        result = get(path + (pairs.isEmpty() ? QString() : QLatin1Char('?') + query.query(QUrl::FullyEncoded)));
    } else if (method == QLatin1String("POST")) {
        result = post(path, pairs);
    } else {
        // Every upload sends the cover picture, under the name shot.png.
        result = upload(path, pairs, uploadField, fixtureBytes(QStringLiteral("cover.png")), QStringLiteral("shot.png"));
    }

    QCOMPARE(result.error, QNetworkReply::NoError);
    QCOMPARE(result.status, 200);
    // The service must announce exactly the body length it sends; a body that is compressed or cut
    // short would fail here.
    QCOMPARE(result.contentLength.toInt(), result.body.size());
    const QJsonObject envelope = result.json();
    QCOMPARE(envelope.value(QStringLiteral("errorCode")).toInt(), 200);
    QVERIFY(envelope.value(QStringLiteral("errorMsg")).isString());
    QVERIFY(envelope.contains(QStringLiteral("data")));
    if (!dataKey.isEmpty()) {
        const QJsonValue data = envelope.value(QStringLiteral("data"));
        // When "data" is an array, only its first element is checked.
        const QJsonObject record = data.isArray() ? data.toArray().first().toObject() : data.toObject();
        QVERIFY2(record.contains(dataKey), result.body.constData());
    }

    const QJsonObject recorded = m_service.lastRequest(path);
    // Only GET and POST exist on the wire: multipart uploads are recorded as POST.
    QCOMPARE(recorded.value(QStringLiteral("method")).toString(), method == QLatin1String("GET") ? QStringLiteral("GET") : QStringLiteral("POST"));
}

void tst_LessonService::login_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("username");
    // A QByteArray so the password can be sent as raw text, as a digest or as an empty value.
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<QString>("userId");

    const QString student = QStringLiteral("/QXV1/PcStudents/login");
    const QString teacher = QStringLiteral("/QXV1/PcTeacher/login");
    QTest::newRow("student md5") << student << "13800000001" << md5("student123") << 200 << "20001";
    QTest::newRow("student md5 upper case") << student << "13800000001" << md5("student123").toUpper() << 200 << "20001";
    // The plain typed password is refused with 410 like a wrong digest, while an unknown user
    // gives 404; the two codes tell a bad password from a missing account.
    QTest::newRow("student typed password") << student << "13800000001" << QByteArray("student123") << 410 << "";
    QTest::newRow("student wrong password") << student << "13800000001" << md5("student124") << 410 << "";
    QTest::newRow("student empty password") << student << "13800000001" << QByteArray() << 410 << "";
    QTest::newRow("unknown phone") << student << "13800000009" << md5("student123") << 404 << "";
    QTest::newRow("empty user") << student << "" << md5("student123") << 404 << "";
    // Even the digest of an empty password meets 404 for an account that has no login, so such an
    // account cannot be signed into at all.
    QTest::newRow("classmate without login") << student << "13800000002" << md5("") << 404 << "";
    // Each login path knows only its own kind of account: the teacher's e-mail at the student
    // login is unknown, and likewise the student's phone at the teacher login below.
    QTest::newRow("teacher at student login") << student << "teacher@example.com" << md5("teacher123") << 404 << "";
    QTest::newRow("teacher md5") << teacher << "teacher@example.com" << md5("teacher123") << 200 << "30001";
    // The teacher's e-mail is matched without regard to case.
    QTest::newRow("teacher e-mail in capitals") << teacher << "Teacher@Example.com" << md5("teacher123") << 200 << "30001";
    QTest::newRow("teacher wrong password") << teacher << "teacher@example.com" << md5("student123") << 410 << "";
    QTest::newRow("student at teacher login") << teacher << "13800000001" << md5("student123") << 404 << "";
}

void tst_LessonService::login()
{
    QFETCH(QString, path);
    QFETCH(QString, username);
    QFETCH(QByteArray, password);
    QFETCH(int, errorCode);
    QFETCH(QString, userId);

    // Both logins get source 12 here; the service answers them alike whatever the source says.
    const HttpResult result = post(path, { { QStringLiteral("username"), username },
                                           { QStringLiteral("password"), QString::fromLatin1(password) },
                                           { QStringLiteral("source"), QStringLiteral("12") } });
    QCOMPARE(result.status, 200);
    const QJsonObject envelope = result.json();
    QCOMPARE(envelope.value(QStringLiteral("errorCode")).toInt(), errorCode);
    QVERIFY(!envelope.value(QStringLiteral("errorMsg")).toString().isEmpty());
    if (errorCode == 200) {
        const QJsonObject data = envelope.value(QStringLiteral("data")).toObject();
        QCOMPARE(data.value(QStringLiteral("id")).toString(), userId);
        QCOMPARE(data.value(QStringLiteral("sdk_type")).toInt(), 2);
        // Avatars are served by this same service from its /files/ folder.
        QVERIFY(data.value(QStringLiteral("avatar")).toString().startsWith(m_service.baseUrl() + QStringLiteral("/files/")));
        QVERIFY2(result.setCookie.startsWith("PHPSESSID="), result.setCookie.constData());

        // The session cookie comes back on the next call.
        get(QStringLiteral("/QXV1/Public/test"));
        const QString cookie = m_service.lastRequest(QStringLiteral("/QXV1/Public/test")).value(QStringLiteral("cookie")).toString();
        QVERIFY2(cookie.startsWith(QStringLiteral("PHPSESSID=")), qPrintable(cookie));
    } else {
        // A refused login must not start a session.
        QVERIFY(result.setCookie.isEmpty());
    }
}

void tst_LessonService::refusals_data()
{
    QTest::addColumn<QString>("method"); // GET, POST or UPLOAD
    QTest::addColumn<QString>("target"); // {token}: this run's observer token
    QTest::addColumn<QByteArray>("form"); // of an upload: its file's field
    // For refusals inside the API the HTTP status stays 200 and only the envelope's errorCode
    // tells why; only a wrong method and an unknown call use the HTTP status itself.
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<int>("errorCode");
    // Signed in first: "student", "teacher", "forged" (a session cookie the
    // service never gave out) or nobody.
    QTest::addColumn<QString>("asUser");

    QTest::newRow("class info of an unknown class") << "GET" << "/QXV1/PcClass/classInfo?cid=99999&client_local_ts=1" << QByteArray() << 200 << 404 << "student";
    QTest::newRow("class info without cid") << "GET" << "/QXV1/PcClass/classInfo?client_local_ts=1" << QByteArray() << 200 << 400 << "student";
    QTest::newRow("class info with a bad clock") << "GET" << "/QXV1/PcClass/classInfo?cid=10001&client_local_ts=soon" << QByteArray() << 200 << 400 << "student";
    // The class information and the keys go to the class's own users alone.
    QTest::newRow("class info without signing in") << "GET" << "/QXV1/PcClass/classInfo?cid=10001" << QByteArray() << 200 << 401 << "";
    QTest::newRow("class info with a forged session") << "GET" << "/QXV1/PcClass/classInfo?cid=10001" << QByteArray() << 200 << 401 << "forged";
    QTest::newRow("class info of a class the student is not in") << "GET" << "/QXV1/PcClass/classInfo?cid=10010" << QByteArray() << 200 << 403 << "student";
    QTest::newRow("class info of a class the teacher is not in") << "GET" << "/QXV1/PcClass/classInfo?cid=10005" << QByteArray() << 200 << 403 << "teacher";
    QTest::newRow("key renewal without signing in") << "POST" << "/QXV1/PcClass/updateSdkSig" << QByteArray("class_id=10001&sid=20001&source=12") << 200 << 401 << "";
    QTest::newRow("key renewal with a forged session") << "POST" << "/QXV1/PcClass/updateSdkSig" << QByteArray("class_id=10001&tid=30001&source=13") << 200 << 401 << "forged";
    QTest::newRow("key renewal of a classmate") << "POST" << "/QXV1/PcClass/updateSdkSig" << QByteArray("class_id=10001&sid=20002&source=12") << 200 << 403 << "student";
    QTest::newRow("key renewal of the teacher by a student") << "POST" << "/QXV1/PcClass/updateSdkSig" << QByteArray("class_id=10001&tid=30001&source=13") << 200 << 403 << "student";
    QTest::newRow("key renewal of a student by the teacher") << "POST" << "/QXV1/PcClass/updateSdkSig" << QByteArray("class_id=10001&sid=20001&source=12") << 200 << 403 << "teacher";
    QTest::newRow("key renewal in a class the student is not in") << "POST" << "/QXV1/PcClass/updateSdkSig" << QByteArray("class_id=10010&sid=20001&source=12") << 200 << 403 << "student";
    QTest::newRow("teacher class info with text cid") << "GET" << "/QXV1/PcTeacher/getClassInfo?cid=abc" << QByteArray() << 200 << 400 << "";
    QTest::newRow("booked class without date") << "GET" << "/QXV1/PcStudents/getBookedClass" << QByteArray() << 200 << 400 << "";
    QTest::newRow("schedule with negative date") << "GET" << "/QXV1/PcTeacher/getScheduleByDay?date=-5" << QByteArray() << 200 << 400 << "";
    QTest::newRow("supervision with a wrong token") << "GET" << "/QXV1/Supervise/hasPermissionSupervise?token=guess&cid=10001" << QByteArray() << 200 << 403 << "student";
    // A fixed token text is refused: the token is made anew for each run.
    QTest::newRow("supervision with the token of an earlier build") << "GET" << "/QXV1/Supervise/hasPermissionSupervise?token=supervisor-token&cid=10001" << QByteArray() << 200 << 403 << "student";
    // The right token without a session still gets 401, so the session is checked before the token
    // is.
    QTest::newRow("supervision without signing in") << "GET" << "/QXV1/Supervise/hasPermissionSupervise?token={token}&cid=10010" << QByteArray() << 200 << 401 << "";
    QTest::newRow("web url of an unknown type") << "GET" << "/QXV1/Public/webUrl?source=12&type=9" << QByteArray() << 200 << 400 << "";
    QTest::newRow("events that are not JSON") << "POST" << "/QXV1/Public/kv" << QByteArray("json_str=%7Bbroken") << 200 << 400 << "student";
    QTest::newRow("events missing a key") << "POST" << "/QXV1/Public/kv" << QByteArray("json_str=%5B%7B%22type%22%3A%22t%22%7D%5D") << 200 << 400 << "student";
    QTest::newRow("events without signing in") << "POST" << "/QXV1/Public/kv" << QByteArray("json_str=%5B%5D") << 200 << 401 << "";
    QTest::newRow("events with a forged session") << "POST" << "/QXV1/Public/kv" << QByteArray("json_str=%5B%5D") << 200 << 401 << "forged";
    QTest::newRow("comment with score 0") << "POST" << "/QXV1/PcClass/saveComment" << QByteArray("class_id=10001&score=0&comment=x") << 200 << 400 << "student";
    QTest::newRow("comment without signing in") << "POST" << "/QXV1/PcClass/saveComment" << QByteArray("class_id=10001&score=5&comment=x") << 200 << 401 << "";
    QTest::newRow("comment on a class the student is not in") << "POST" << "/QXV1/PcClass/saveComment" << QByteArray("class_id=10010&score=5&comment=x") << 200 << 403 << "student";
    // 20002 is no teacher of class 10002, so the praise names somebody the class does not have.
    QTest::newRow("like for someone outside the class") << "POST" << "/QXV1/PcClass/clickLike" << QByteArray("class_id=10002&tid=20002") << 200 << 404 << "student";
    QTest::newRow("like without signing in") << "POST" << "/QXV1/PcClass/clickLike" << QByteArray("class_id=10001&tid=30001") << 200 << 401 << "";
    QTest::newRow("like in a class the student is not in") << "POST" << "/QXV1/PcClass/clickLike" << QByteArray("class_id=10010&tid=30001") << 200 << 403 << "student";
    // Naming both a student and a teacher in one renewal is ambiguous and refused as bad input.
    QTest::newRow("key renewal with sid and tid") << "POST" << "/QXV1/PcClass/updateSdkSig" << QByteArray("class_id=10001&sid=20001&tid=30001&source=12") << 200 << 400 << "student";
    QTest::newRow("award with prize 7") << "POST" << "/QXV1/Awards/saveAwardRecord" << QByteArray("award_id=7&class_id=10001&sid=20001%7C&tid=30001") << 200 << 400 << "teacher";
    QTest::newRow("award without students") << "POST" << "/QXV1/Awards/saveAwardRecord" << QByteArray("award_id=1&class_id=10001&sid=%7C&tid=30001") << 200 << 400 << "teacher";
    QTest::newRow("award without signing in") << "POST" << "/QXV1/Awards/saveAwardRecord" << QByteArray("award_id=1&class_id=10001&sid=20001%7C&tid=30001") << 200 << 401 << "";
    QTest::newRow("award by a student") << "POST" << "/QXV1/Awards/saveAwardRecord" << QByteArray("award_id=1&class_id=10001&sid=20001%7C&tid=30001") << 200 << 403 << "student";
    // The tid names the signed-in student itself, and the prize is still refused: only a teacher's
    // session may give prizes.
    QTest::newRow("award by a student in its own name") << "POST" << "/QXV1/Awards/saveAwardRecord" << QByteArray("award_id=6&class_id=10001&sid=20001%7C20002%7C&tid=20001") << 200 << 403 << "student";
    QTest::newRow("award in a class the teacher is not in") << "POST" << "/QXV1/Awards/saveAwardRecord" << QByteArray("award_id=1&class_id=10005&sid=20001%7C&tid=30001") << 200 << 403 << "teacher";
    // A chatPic sent as a plain form field, with no file part, counts as a missing file.
    QTest::newRow("chat picture without file") << "POST" << "/QXV1/Public/chatPic" << QByteArray("chatPic=x") << 200 << 400 << "student";
    QTest::newRow("chat picture without signing in") << "UPLOAD" << "/QXV1/Public/chatPic" << QByteArray("chatPic") << 200 << 401 << "";
    QTest::newRow("chat picture with a forged session") << "UPLOAD" << "/QXV1/Public/chatPic" << QByteArray("chatPic") << 200 << 401 << "forged";
    QTest::newRow("log upload without signing in") << "UPLOAD" << "/QXV1/Public/pcLogUpload" << QByteArray("appLog") << 200 << 401 << "";
    // A login by GET is refused with 405 in both places, HTTP status and envelope.
    QTest::newRow("login by GET") << "GET" << "/QXV1/PcStudents/login?username=13800000001&password=student123" << QByteArray() << 405 << 405 << "";
    QTest::newRow("class info by POST") << "POST" << "/QXV1/PcClass/classInfo" << QByteArray("cid=10001") << 405 << 405 << "";
    QTest::newRow("unknown call") << "GET" << "/QXV1/Public/nothing" << QByteArray() << 404 << 404 << "";
}

void tst_LessonService::refusals()
{
    QFETCH(QString, method);
    QFETCH(QString, target);
    QFETCH(QByteArray, form);
    QFETCH(int, httpStatus);
    QFETCH(int, errorCode);
    QFETCH(QString, asUser);
    // Only the real accounts sign in; "forged" is handled on the request itself below, and an
    // empty asUser stays anonymous.
    if (asUser == QLatin1String("student") || asUser == QLatin1String("teacher"))
        QVERIFY(signIn(m_network, asUser));

    // Placeholders are filled on a copy, so the row's value stays as fetched.
    QNetworkRequest request(QUrl(m_service.baseUrl() + QString(target).replace(QStringLiteral("{token}"), m_service.observerToken())));
    if (asUser == QLatin1String("forged"))
        request.setRawHeader("Cookie", "PHPSESSID=0123456789abcdef0123456789abcdef");
    QNetworkReply *reply = nullptr;
    if (method == QLatin1String("GET")) {
        reply = m_network.get(request);
    } else if (method == QLatin1String("UPLOAD")) {
        // form names the file's field.
        auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"; filename=\"x.png\"").arg(QString::fromLatin1(form)));
        part.setBody(fixtureBytes(QStringLiteral("cover.png")));
        multiPart->append(part);
        reply = m_network.post(request, multiPart);
        multiPart->setParent(reply);
    } else {
        // For POST rows the form column is the body already percent-encoded, sent as is.
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply = m_network.post(request, form);
    }
    const HttpResult result = finish(reply);
    QCOMPARE(result.status, httpStatus);
    const QJsonObject envelope = result.json();
    QCOMPARE(envelope.value(QStringLiteral("errorCode")).toInt(), errorCode);
    // Each refusal must also explain itself in errorMsg; the body is printed when it does not.
    QVERIFY2(!envelope.value(QStringLiteral("errorMsg")).toString().isEmpty(), result.body.constData());
}

void tst_LessonService::classInfoEchoesTheClientClock()
{
    QVERIFY(signIn(m_network, QStringLiteral("student")));
    // The two readings bracket the request in milliseconds, so the service's own clock reading
    // must fall between them.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const HttpResult result = get(QStringLiteral("/QXV1/PcClass/classInfo?cid=10001&client_local_ts=1700000000123"));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    const QJsonObject data = result.json().value(QStringLiteral("data")).toObject();
    QCOMPARE(data.value(QStringLiteral("class_id")).toString(), QStringLiteral("10001"));
    const QJsonObject stamps = data.value(QStringLiteral("cs_ts")).toObject();
    // Numbers, not texts: the client reads only JSON numbers here.
    QVERIFY(stamps.value(QStringLiteral("client_local_ts")).isDouble());
    QCOMPARE(static_cast<qint64>(stamps.value(QStringLiteral("client_local_ts")).toDouble()), Q_INT64_C(1700000000123));
    const qint64 server = static_cast<qint64>(stamps.value(QStringLiteral("server_local_ts")).toDouble());
    // A server clock outside the bracket would mean the service took its time elsewhere or in
    // other units.
    QVERIFY(server >= before && server <= after);
    QVERIFY(stamps.value(QStringLiteral("server_delay")).isDouble());
    // The delay the service reports for itself is a number and never negative.
    QVERIFY(stamps.value(QStringLiteral("server_delay")).toDouble() >= 0);

    // Without the client's clock the echo is 0, not an error.
    const QJsonObject bare = get(QStringLiteral("/QXV1/PcClass/classInfo?cid=10001")).json();
    QCOMPARE(bare.value(QStringLiteral("errorCode")).toInt(), 200);
    QCOMPARE(bare.value(QStringLiteral("data")).toObject().value(QStringLiteral("cs_ts")).toObject()
                 .value(QStringLiteral("client_local_ts")).toDouble(), 0.0);
}

void tst_LessonService::classesFollowTheServiceStart()
{
    // The student's strip: the seven days from today, nine lessons in all,
    // some days without any.
    const QJsonArray days = get(QStringLiteral("/QXV1/PcStudents/getBookedClassList")).json().value(QStringLiteral("data")).toArray();
    // Seven days starting from the first day m_firstDay holds, with nine lessons between them and
    // at least two days left empty.
    QCOMPARE(days.size(), 7);
    int classes = 0;
    int emptyDays = 0;
    for (const QJsonValue &day : days) {
        // Each day's date_time must be a JSON number, the form initTestCase reads.
        QVERIFY(day.toObject().value(QStringLiteral("date_time")).isDouble());
        const int count = day.toObject().value(QStringLiteral("class_num")).toInt();
        classes += count;
        emptyDays += count == 0 ? 1 : 0;
    }
    QCOMPARE(classes, 9);
    QVERIFY(emptyDays >= 2);

    const QJsonArray firstDay = get(QStringLiteral("/QXV1/PcStudents/getBookedClass?date=%1").arg(m_firstDay))
                                    .json().value(QStringLiteral("data")).toArray();
    // One entry for the first day, whose own "data" array holds the lessons; the first lesson is
    // class 10001.
    QCOMPARE(firstDay.size(), 1);
    const QJsonObject lesson = firstDay.first().toObject().value(QStringLiteral("data")).toArray().first().toObject();
    QCOMPARE(lesson.value(QStringLiteral("id")).toString(), QStringLiteral("10001"));
    // begin_time is a number sent as text; it lies between a minute before the service start and
    // now, so class 10001 has already begun when the tests run.
    const qint64 begin = lesson.value(QStringLiteral("begin_time")).toString().toLongLong();
    QVERIFY(begin <= QDateTime::currentSecsSinceEpoch());
    QVERIFY(begin >= m_startedAt - 60);
    QCOMPARE(lesson.value(QStringLiteral("teacher")).toObject().value(QStringLiteral("nickname")).toString(), QStringLiteral("Ms. Green"));

    // A day without classes is an empty list, not a refusal.
    const QJsonObject empty = get(QStringLiteral("/QXV1/PcStudents/getBookedClass?date=%1").arg(m_firstDay - 7 * 86400)).json();
    QCOMPARE(empty.value(QStringLiteral("errorCode")).toInt(), 200);
    QVERIFY(empty.value(QStringLiteral("data")).toArray().isEmpty());

    // The teacher's schedule: the asked day and the next one.
    const QJsonObject schedule = get(QStringLiteral("/QXV1/PcTeacher/getScheduleByDay?date=%1").arg(m_firstDay)).json();
    QVERIFY(schedule.value(QStringLiteral("time")).isDouble());
    const QJsonArray scheduleDays = schedule.value(QStringLiteral("data")).toArray();
    QCOMPARE(scheduleDays.size(), 2);
    QCOMPARE(scheduleDays.at(0).toObject().value(QStringLiteral("timestamp")).toVariant().toLongLong(), m_firstDay);
    QJsonObject scheduled;
    // Looks for class 10001 among the first day's entries; if it appeared twice, the last would
    // win.
    for (const QJsonValue &entry : scheduleDays.at(0).toObject().value(QStringLiteral("data")).toArray()) {
        if (entry.toObject().value(QStringLiteral("class_id")).toString() == QLatin1String("10001"))
            scheduled = entry.toObject();
    }
    QCOMPARE(scheduled.value(QStringLiteral("class_id")).toString(), QStringLiteral("10001"));
    QCOMPARE(scheduled.value(QStringLiteral("status")).toString(), QStringLiteral("1"));
    QCOMPARE(scheduled.value(QStringLiteral("resource")).toArray().size(), 3);

    // The courseware named by the class is the file served, checksum and all.
    const QJsonObject material = classInfo(QStringLiteral("10001")).value(QStringLiteral("material")).toObject();
    const HttpResult pdf = finish(m_network.get(QNetworkRequest(QUrl(material.value(QStringLiteral("pdf")).toString()))));
    QCOMPARE(pdf.status, 200);
    QVERIFY(pdf.body.startsWith("%PDF-"));
    // The page count is read from the /Count entry of the PDF's page tree, taking its first match.
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("/Count (\\d+)")).match(QString::fromLatin1(pdf.body.constData(), pdf.body.size()));
    QVERIFY(pages.hasMatch());
    QVERIFY(pages.captured(1).toInt() >= 2);
    // The material's md5 field must be the lower-case hex digest of the bytes actually served.
    QCOMPARE(material.value(QStringLiteral("md5")).toString().toLatin1(), md5(pdf.body));

    // The video's sound survives the client's http-to-https rewrite and
    // still reaches this plain-HTTP service.
    const QJsonObject video = material.value(QStringLiteral("videos")).toArray().first().toObject();
    const QString sound = video.value(QStringLiteral("voice")).toString();
    QVERIFY(!sound.contains(QStringLiteral("http://")));
    const HttpResult soundFile = finish(m_network.get(QNetworkRequest(QUrl(sound))));
    QCOMPARE(soundFile.status, 200);
    QCOMPARE(soundFile.body, fixtureBytes(QStringLiteral("lesson-video-sound.mp3")));
    // The video has no small version; an empty video_sm is what the client gets.
    QVERIFY(video.value(QStringLiteral("video_sm")).toString().isEmpty());
}

void tst_LessonService::callsChangeWhatClassInfoReports()
{
    // Finds the record of one student in a class's students array; an unknown sid gives an empty
    // object, whose values then compare as empty.
    auto student = [](const QJsonObject &info, const QString &sid) {
        for (const QJsonValue &value : info.value(QStringLiteral("students")).toArray()) {
            if (value.toObject().value(QStringLiteral("sid")).toString() == sid)
                return value.toObject();
        }
        return QJsonObject();
    };

    const QJsonObject before = classInfo(QStringLiteral("10001"));
    // like_num is sent as text; the fixture starts student 20001 at three likes.
    QCOMPARE(student(before, QStringLiteral("20001")).value(QStringLiteral("like_num")).toString(), QStringLiteral("3"));
    QCOMPARE(before.value(QStringLiteral("is_commented")).toBool(), false);

    // The praised student posts the praise, naming the teacher; the
    // teacher gives the prizes.
    QNetworkAccessManager teacher;
    QVERIFY(signIn(teacher, QStringLiteral("teacher")));
    // Signs m_network in as the student by posting the form directly; the session lands in
    // m_network's jar for the calls below.
    post(QStringLiteral("/QXV1/PcStudents/login"), { { "username", "13800000001" }, { "password", QString::fromLatin1(md5("student123")) } });
    // The praise names the teacher in tid but is counted for the signed-in student, raising
    // 20001's count from 3 to 4.
    post(QStringLiteral("/QXV1/PcClass/clickLike"), { { "class_id", "10001" }, { "tid", "30001" } });
    // One prize to both students at once, through the pipe-separated sid list.
    postOn(teacher, QStringLiteral("/QXV1/Awards/saveAwardRecord"), { { "award_id", "3" }, { "class_id", "10001" }, { "sid", "20001|20002|" }, { "tid", "30001" } });
    // The signed-in student's comment on class 10001 turns is_commented to true for that class
    // alone.
    post(QStringLiteral("/QXV1/PcClass/saveComment"), { { "class_id", "10001" }, { "comment", "ok" }, { "score", "4" } });
    // The student renews its own key; the answer carries the key the service now holds.
    const QJsonObject renewed = post(QStringLiteral("/QXV1/PcClass/updateSdkSig"), { { "class_id", "10001" }, { "sid", "20001" }, { "source", "12" } })
                                    .json().value(QStringLiteral("data")).toObject();

    const QJsonObject after = classInfo(QStringLiteral("10001"));
    QCOMPARE(student(after, QStringLiteral("20001")).value(QStringLiteral("like_num")).toString(), QStringLiteral("4"));
    for (const char *sid : { "20001", "20002" }) {
        const QJsonObject award = student(after, QLatin1String(sid)).value(QStringLiteral("lastAwardsInfo")).toObject();
        QCOMPARE(award.value(QStringLiteral("award_id")).toString(), QStringLiteral("3"));
        QCOMPARE(award.value(QStringLiteral("sid")).toString(), QLatin1String(sid));
    }
    QCOMPARE(after.value(QStringLiteral("is_commented")).toBool(), true);
    // The student's own signalling key stays over a renewal.
    QVERIFY(!renewed.value(QStringLiteral("sig_key")).toString().isEmpty());
    // Renewal keeps the key: the answer repeats what classInfo showed before the renewal, and
    // classInfo afterwards shows the same again.
    QCOMPARE(renewed.value(QStringLiteral("sig_key")), before.value(QStringLiteral("agorainfo")).toObject().value(QStringLiteral("sig_key")));
    QCOMPARE(after.value(QStringLiteral("agorainfo")).toObject().value(QStringLiteral("sig_key")), renewed.value(QStringLiteral("sig_key")));
    // The other class is untouched.
    QCOMPARE(classInfo(QStringLiteral("10002")).value(QStringLiteral("is_commented")).toBool(), false);

    QVERIFY(m_service.reset());
    // After a reset the students array equals the one read before any call, with the likes back at
    // 3 and no prizes recorded.
    QCOMPARE(classInfo(QStringLiteral("10001")).value(QStringLiteral("students")), before.value(QStringLiteral("students")));
}

void tst_LessonService::praiseCountsForTheSignedInStudent_data()
{
    QTest::addColumn<QString>("signIn");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<int>("lilyLikes");
    // Only the student's own session counts a like; the teacher's session is answered with 200 but
    // changes no count, and no session is refused with 401.
    QTest::newRow("the student signed in") << QStringLiteral("student") << 200 << 4;
    QTest::newRow("nobody signed in") << QString() << 401 << 3;
    QTest::newRow("the teacher signed in") << QStringLiteral("teacher") << 200 << 3;
}

void tst_LessonService::praiseCountsForTheSignedInStudent()
{
    // The client posts "clickLike" with the praising teacher's uid in
    // "tid": the count is the signed-in student's, never the teacher's,
    // and a post without a known session is refused.
    QFETCH(QString, signIn);
    QFETCH(int, errorCode);
    QFETCH(int, lilyLikes);
    // Signs in on m_network directly, asserting the HTTP status only, so a failed sign-in shows at
    // the like call's errorCode.
    if (signIn == QLatin1String("student"))
        QCOMPARE(post(QStringLiteral("/QXV1/PcStudents/login"),
                      { { "username", "13800000001" }, { "password", QString::fromLatin1(md5("student123")) } }).status, 200);
    else if (signIn == QLatin1String("teacher"))
        QCOMPARE(post(QStringLiteral("/QXV1/PcTeacher/login"),
                      { { "username", "teacher@example.com" }, { "password", QString::fromLatin1(md5("teacher123")) } }).status, 200);
    const HttpResult answer = post(QStringLiteral("/QXV1/PcClass/clickLike"), { { "class_id", "10001" }, { "tid", "30001" } });
    QCOMPARE(answer.json().value(QStringLiteral("errorCode")).toInt(), errorCode);
    QMap<QString, int> likes;
    // Builds a map from sid to its like count, turning the textual like_num into a number.
    for (const QJsonValue &value : classInfo(QStringLiteral("10001")).value(QStringLiteral("students")).toArray())
        likes.insert(value.toObject().value(QStringLiteral("sid")).toString(), value.toObject().value(QStringLiteral("like_num")).toString().toInt());
    QCOMPARE(likes.value(QStringLiteral("20001")), lilyLikes);
    // Student 20002's count stays at its fixture value of 1 in every row.
    QCOMPARE(likes.value(QStringLiteral("20002")), 1);
    // The teacher's uid never appears among the students, so a like is never counted for the
    // teacher named in tid.
    QVERIFY(!likes.contains(QStringLiteral("30001")));
}

void tst_LessonService::uploadedPicturesAreServed()
{
    QVERIFY(signIn(m_network, QStringLiteral("student")));
    const QByteArray picture = fixtureBytes(QStringLiteral("avatar-teacher.png"));
    // The file name tries to climb out of the uploads folder; the service must not let it shape
    // the URL.
    const QJsonObject data = upload(QStringLiteral("/QXV1/Public/chatPic"), {}, QStringLiteral("chatPic"), picture,
                                    QStringLiteral("../../etc/passwd.png"))
                                 .json().value(QStringLiteral("data")).toObject();
    const QString url = data.value(QStringLiteral("url")).toString();
    // Uploads are served under /uploads/ on this service, the URL ends with the key the service
    // chose, and no ".." from the file name survives in it.
    QVERIFY2(url.startsWith(m_service.baseUrl() + QStringLiteral("/uploads/")), qPrintable(url));
    QVERIFY(url.endsWith(data.value(QStringLiteral("key")).toString()));
    QVERIFY(!url.contains(QStringLiteral("..")));

    const HttpResult served = finish(m_network.get(QNetworkRequest(QUrl(url))));
    QCOMPARE(served.status, 200);
    // The picture comes back byte for byte.
    QCOMPARE(served.body, picture);

    // Uploads go with a reset.
    QVERIFY(m_service.reset());
    // After a reset the uploaded file is gone, and its URL gives 404.
    QCOMPARE(finish(m_network.get(QNetworkRequest(QUrl(url)))).status, 404);
}

void tst_LessonService::logsAreUploadedOnlyAsTheSignedInUser_data()
{
    // A null string leaves the field out of the form, which is refused with 400; an empty but
    // non-null string would instead send an empty user_id.
    QTest::addColumn<QString>("userId"); // null: the field is left out
    QTest::addColumn<int>("errorCode");
    QTest::newRow("its own") << QStringLiteral("20001") << 200;
    // Uploading a log in another user's name is refused with 403, even for a user in the same
    // class.
    QTest::newRow("a classmate's") << QStringLiteral("20002") << 403;
    QTest::newRow("the teacher's") << QStringLiteral("30001") << 403;
    QTest::newRow("nobody's") << QString() << 400;
}

void tst_LessonService::logsAreUploadedOnlyAsTheSignedInUser()
{
    QFETCH(QString, userId);
    QFETCH(int, errorCode);
    // The student is signed in for every row, so only user_id decides the outcome.
    QVERIFY(signIn(m_network, QStringLiteral("student")));
    QList<QPair<QString, QString>> fields{ { "source", "12" }, { "time", "1700000000" } };
    if (!userId.isNull())
        fields.append({ QStringLiteral("user_id"), userId });
    const QJsonObject envelope = upload(QStringLiteral("/QXV1/Public/pcLogUpload"), fields, QStringLiteral("appLog"),
                                        QByteArray(64, 'x'), QStringLiteral("log.zip")).json();
    QCOMPARE(envelope.value(QStringLiteral("errorCode")).toInt(), errorCode);
}

void tst_LessonService::requestsAreRecordedInOrder()
{
    get(QStringLiteral("/QXV1/Public/webUrl?type=1&source=12&type=2&name=a%20b+c"));
    // Posted on m_network, so this login's session cookie rides on the next two calls.
    post(QStringLiteral("/QXV1/PcStudents/login"), { { "version", "1.1.5.1" }, { "username", "13800000001" }, { "password", QString::fromLatin1(md5("student123")) } });
    get(QStringLiteral("/QXV1/Public/test"));
    upload(QStringLiteral("/QXV1/Public/pcLogUpload"), { { "user_id", "20001" }, { "source", "12" } }, QStringLiteral("appLog"),
           QByteArray(1234, 'x'), QStringLiteral("log.zip"));
    // Control calls stay out of the request log, so the log holds exactly the four calls above.
    m_service.control("GET", "/__control/requests"); // control calls are not recorded

    const QJsonArray all = m_service.requests();
    QCOMPARE(all.size(), 4);

    const QJsonObject first = all.at(0).toObject();
    QCOMPARE(first.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
    QCOMPARE(first.value(QStringLiteral("path")).toString(), QStringLiteral("/QXV1/Public/webUrl"));
    QCOMPARE(first.value(QStringLiteral("query_order")).toArray(), (QJsonArray{ "type", "source", "type", "name" }));
    QCOMPARE(first.value(QStringLiteral("query")).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("2"));
    QCOMPARE(first.value(QStringLiteral("query")).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("a b c"));
    QVERIFY(first.value(QStringLiteral("headers")).toObject().contains(QStringLiteral("host")));
    // The first call went out before any sign-in in this test, so it carried no cookie.
    QCOMPARE(first.value(QStringLiteral("cookie")).toString(), QString());

    const QJsonObject login = all.at(1).toObject();
    // The form fields are recorded in the order sent, and the raw body is kept alongside.
    QCOMPARE(login.value(QStringLiteral("form_order")).toArray(), (QJsonArray{ "version", "username", "password" }));
    QCOMPARE(login.value(QStringLiteral("form")).toObject().value(QStringLiteral("username")).toString(), QStringLiteral("13800000001"));
    QVERIFY(login.value(QStringLiteral("body")).toString().startsWith(QStringLiteral("version=1.1.5.1&username=")));
    QCOMPARE(login.value(QStringLiteral("headers")).toObject().value(QStringLiteral("content-type")).toString(),
             QStringLiteral("application/x-www-form-urlencoded"));

    // The third call, made after the login, carries the session cookie.
    QVERIFY(all.at(2).toObject().value(QStringLiteral("cookie")).toString().startsWith(QStringLiteral("PHPSESSID=")));

    const QJsonObject logUpload = all.at(3).toObject();
    QCOMPARE(logUpload.value(QStringLiteral("form_order")).toArray(), (QJsonArray{ "user_id", "source" }));
    // A multipart upload keeps no raw body in the log; its file shows up in "files" instead, with
    // the plain fields in form_order.
    QCOMPARE(logUpload.value(QStringLiteral("body")).toString(), QString());
    const QJsonArray files = logUpload.value(QStringLiteral("files")).toArray();
    QCOMPARE(files.size(), 1);
    const QJsonObject file = files.first().toObject();
    QCOMPARE(file.value(QStringLiteral("field")).toString(), QStringLiteral("appLog"));
    QCOMPARE(file.value(QStringLiteral("filename")).toString(), QStringLiteral("log.zip"));
    QCOMPARE(file.value(QStringLiteral("size")).toInt(), 1234);
    // image/png is the type upload() gives every file part, so the service records the type sent,
    // not one guessed from the name.
    QCOMPARE(file.value(QStringLiteral("content_type")).toString(), QStringLiteral("image/png"));

    // lastRequest gives the latest record for a path, equal to its entry in the full log; a path
    // never called gives an empty object.
    QCOMPARE(m_service.lastRequest(QStringLiteral("/QXV1/Public/test")), all.at(2).toObject());
    QVERIFY(m_service.lastRequest(QStringLiteral("/QXV1/never")).isEmpty());

    QVERIFY(m_service.reset());
    // A reset empties the request log.
    QVERIFY(m_service.requests().isEmpty());
}

void tst_LessonService::requestLogHoldsSecretsOnlySealed()
{
    // Whoever reads the log can neither sign in, nor use a session, nor
    // observe a class with what it shows.
    const QString password = QString::fromLatin1(md5("teacher123"));
    const HttpResult login = post(QStringLiteral("/QXV1/PcTeacher/login"),
                                  { { "username", "teacher@example.com" }, { "password", password } });
    // Captures only the hex session id, without the cookie name, so the search below looks for the
    // bare id.
    const QRegularExpressionMatch cookie = QRegularExpression(QStringLiteral("PHPSESSID=([0-9a-f]+)")).match(QString::fromLatin1(login.setCookie));
    QVERIFY2(cookie.hasMatch(), login.setCookie.constData());
    const QString session = cookie.captured(1);
    const QString token = m_service.observerToken();
    // m_network is signed in as the teacher by the login above, and the observer token is accepted
    // for class 10001.
    QCOMPARE(get(QStringLiteral("/QXV1/Supervise/hasPermissionSupervise?cid=10001&token=") + token).json().value("errorCode").toInt(), 200);

    // The whole request log, as the JSON text anybody reading it would see, must hold none of the
    // password digest, the session id or the observer token.
    const QByteArray log = QJsonDocument(m_service.requests()).toJson();
    for (const QString &secret : { password, session, token })
        QVERIFY2(!log.contains(secret.toLatin1()), log.constData());

    // The starter can still tell what was sent.
    const QJsonObject signIn = m_service.lastRequest(QStringLiteral("/QXV1/PcTeacher/login"));
    // sealed() gives the form in which the log stores a secret, so whoever started the service can
    // still match what was sent, while the username stays in the clear.
    QCOMPARE(signIn.value("form").toObject().value("password").toString(), m_service.sealed(password));
    QCOMPARE(signIn.value("form").toObject().value("username").toString(), QStringLiteral("teacher@example.com"));
    // The raw body is kept with only the password value replaced, so the rest of the form keeps
    // its encoding.
    QCOMPARE(signIn.value("body").toString(), QStringLiteral("username=teacher%40example.com&password=") + m_service.sealed(password));
    const QJsonObject check = m_service.lastRequest(QStringLiteral("/QXV1/Supervise/hasPermissionSupervise"));
    QCOMPARE(check.value("query").toObject().value("token").toString(), m_service.sealed(token));
    QCOMPARE(check.value("query").toObject().value("cid").toString(), QStringLiteral("10001"));
    // The cookie is sealed in both places the log shows it: the record's cookie field and the raw
    // headers.
    QCOMPARE(check.value("cookie").toString(), QStringLiteral("PHPSESSID=") + m_service.sealed(session));
    QCOMPARE(check.value("headers").toObject().value("cookie").toString(), QStringLiteral("PHPSESSID=") + m_service.sealed(session));
}

void tst_LessonService::verboseLogHoldsSecretsOnlySealed_data()
{
    // {token}: the run's observer token; {sealed:TEXT}: TEXT as the request
    // log seals it. "secret" must not be on stderr at all.
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QString>("secret");

    QTest::newRow("observer token") << QByteArray("/QXV1/Supervise/hasPermissionSupervise?token={token}&cid=10001")
                                    << "/QXV1/Supervise/hasPermissionSupervise?token={sealed:{token}}&cid=10001" << "{token}";
    // The parameter name arrives percent-encoded, yet the log names it decoded as token and seals
    // its value, so encoding the name does not hide the value from sealing.
    QTest::newRow("observer token last, encoded name") << QByteArray("/QXV1/Supervise/hasPermissionSupervise?cid=10001&%74oken={token}")
                                                       << "/QXV1/Supervise/hasPermissionSupervise?cid=10001&token={sealed:{token}}" << "{token}";
    // A password in the query of a GET is sealed like a form field.
    QTest::newRow("password in a query") << QByteArray("/QXV1/PcStudents/login?username=13800000001&password=student123")
                                         << "/QXV1/PcStudents/login?username=13800000001&password={sealed:student123}" << "student123";
    // Without a secret the target is logged exactly as sent, still percent-encoded; a name merely
    // starting with "token" is not sealed.
    QTest::newRow("no secret: as sent") << QByteArray("/QXV1/Public/test?x=a%20b&token_hint=1")
                                        << "/QXV1/Public/test?x=a%20b&token_hint=1" << "";
}

void tst_LessonService::verboseLogHoldsSecretsOnlySealed()
{
    QFETCH(QByteArray, target);
    QFETCH(QString, logged);
    QFETCH(QString, secret);

    // A service of its own started with the verbose option, so its standard error holds one line
    // per request.
    LessonService service;
    service.setVerbose(true);
    QVERIFY(service.start());
    const QString token = service.observerToken();
    // Sent raw so the target reaches the service with exactly the encoding written in the row.
    const RawAnswer answer = rawGet(service.port(), QByteArray(target).replace("{token}", token.toLatin1()));
    // Any answer will do; only the logged line and its status are checked.
    QVERIFY(answer.status != 0);
    // Stopped first: the line is written after the answer went out.
    service.stop();
    QCOMPARE(service.lastExitCode(), 0);

    // Matches a {sealed:TEXT} whose TEXT has no closing brace, optionally followed by a literal
    // {token}; the brace-free text stops at the first closing brace.
    static const QRegularExpression sealedPart(QStringLiteral("\\{sealed:([^}]*(?:\\{token\\})?)\\}"));
    // The token case is replaced first, so the match below finds only the row's other sealed text;
    // one match at most is replaced.
    logged.replace(QStringLiteral("{sealed:{token}}"), service.sealed(token));
    const QRegularExpressionMatch other = sealedPart.match(logged);
    if (other.hasMatch())
        logged.replace(other.captured(0), service.sealed(other.captured(1)));
    // The expected line reads method, target, an arrow and the status, for example "GET
    // /QXV1/Public/test?x=a%20b&token_hint=1 -> 200".
    const QString line = QStringLiteral("GET %1 -> %2").arg(logged).arg(answer.status);
    const QString log = QString::fromUtf8(service.verboseLog());
    // The log must hold this line exactly as a whole line; on failure the message shows the line
    // and the whole log.
    QVERIFY2(log.split(QLatin1Char('\n')).contains(line), qPrintable(QStringLiteral("no line \"%1\" in:\n%2").arg(line, log)));
    if (!secret.isEmpty())
        QVERIFY2(!log.contains(QString(secret).replace(QStringLiteral("{token}"), token)), qPrintable(log));
}

void tst_LessonService::sessionsAreBoundedPerUser()
{
    // One user's logins, however many, push out only that user's oldest
    // sessions: it keeps its newest 100.
    const int logins = 1001;
    QNetworkAccessManager teacher;
    // The teacher's session is made before the flood and must survive it, since the bound is per
    // user.
    QVERIFY(signIn(teacher, QStringLiteral("teacher")));
    QNetworkAccessManager firstStudent;
    QVERIFY(signIn(firstStudent, QStringLiteral("student")));
    // The flood on connections of its own, each answered before the next.
    const QByteArray form = "username=13800000001&password=" + md5("student123");
    QByteArray lastCookie;
    for (int i = 0; i < logins; ++i) {
        // The flood goes through the fixture's control() rather than m_network, each login on its
        // own exchange, so the cookie jar is untouched and every login is answered before the
        // next.
        const LessonService::ControlReply reply = m_service.control(
            "POST", "/QXV1/PcStudents/login", form, { "Content-Type: application/x-www-form-urlencoded" });
        const QRegularExpressionMatch cookie = QRegularExpression(QStringLiteral("PHPSESSID=[0-9a-f]+")).match(QString::fromLatin1(reply.headers));
        QVERIFY2(cookie.hasMatch(), reply.headers.constData());
        // Only the newest session cookie is kept; it must still work after the flood.
        lastCookie = cookie.captured(0).toLatin1();
    }
    // Reads class 10001 on a manager's own session and gives only the envelope's errorCode.
    const auto infoOn = [this](QNetworkAccessManager &network) {
        const QUrl url(m_service.baseUrl() + QStringLiteral("/QXV1/PcClass/classInfo?cid=10001"));
        return finish(network.get(QNetworkRequest(url))).json().value(QStringLiteral("errorCode")).toInt();
    };
    QCOMPARE(infoOn(teacher), 200);
    // The cookie of the last login is sent by hand, as its session lives in no cookie jar.
    const QByteArray lastInfo = m_service.control("GET", "/QXV1/PcClass/classInfo?cid=10001", QByteArray(), { "Cookie: " + lastCookie }).body;
    QCOMPARE(QJsonDocument::fromJson(lastInfo).object().value(QStringLiteral("errorCode")).toInt(), 200);
    // The student's first session, among the oldest, was pushed out by the flood and is refused
    // with 401.
    QCOMPARE(infoOn(firstStudent), 401);
    // The fixture's own student session went the same way.
    QVERIFY(signIn(m_student, QStringLiteral("student")));
}

void tst_LessonService::controlCallsOnlyWithTheirOption()
{
    // Started as the demo runs it: no faults, no log, no offers, no resets
    // from anybody; the observer token is this run's own.
    LessonService plain;
    // Started without the test-control option, as the demo runs it.
    plain.setTestControl(false);
    QVERIFY(plain.start());
    QVERIFY(!plain.observerToken().isEmpty());
    // The observer token is made afresh for each service run, so two services never share it.
    QVERIFY(plain.observerToken() != m_service.observerToken());
    const QList<QPair<QByteArray, QByteArray>> calls = {
        { "GET", "/__control/requests" },
        { "POST", "/__control/reset" },
        { "POST", "/__control/fault" },
        { "POST", "/__control/upgrade" },
        { "POST", "/__control/class" },
    };
    for (const auto &call : calls) {
        // POST calls carry a body that would be valid for several control calls, so a 404 shows
        // the call is missing, not that its input was bad.
        const QByteArray body = call.first == "POST" ? QByteArray(R"({"path":"/QXV1/Public/test","mode":"hang","offer":"installer"})") : QByteArray();
        // Every control call is unknown to a service started without the option.
        QCOMPARE(plain.control(call.first, call.second, body).status, 404);
    }
    QNetworkAccessManager network;
    const HttpResult test = finish(network.get(QNetworkRequest(QUrl(plain.baseUrl() + QStringLiteral("/QXV1/Public/test")))));
    QCOMPARE(test.json().value(QStringLiteral("errorCode")).toInt(), 200);
    const HttpResult upgrade = finish(network.get(QNetworkRequest(QUrl(plain.baseUrl() + QStringLiteral("/QXV1/Public/pcNewUpdate?source=12")))));
    QCOMPARE(upgrade.json().value(QStringLiteral("data")).toObject().value(QStringLiteral("LatestVer")).toString(), QStringLiteral("1.1.5.1"));
    plain.stop();
    // Exit code 0 shows the plain service ended by itself when stopped.
    QCOMPARE(plain.lastExitCode(), 0);
}

void tst_LessonService::controlCallsOnlyForTheRunsToken_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    // Each header line ends in "\r\n", since the lines are pasted straight into the raw request
    // head.
    QTest::addColumn<QByteArray>("headers"); // whole lines, each with its line end

    // Each call would change what the API answers, or show the request log.
    const QList<std::array<QByteArray, 3>> calls = {
        { "POST", "/__control/upgrade", R"({"offer":"installer","LatestVer":"9.9.9.9"})" },
        { "POST", "/__control/fault", R"({"path":"/QXV1/Public/test","mode":"status","status":500})" },
        { "POST", "/__control/class", R"({"class_id":"10001","begin_time":1700000000})" },
        { "POST", "/__control/reset", "" },
        { "GET", "/__control/requests", "" },
    };
    const QList<QPair<const char *, QByteArray>> credentials = {
        { "no token", QByteArray() },
        { "a wrong token", "X-Lessonry-Control: " + QByteArray(32, '0') + "\r\n" },
        { "an empty token", "X-Lessonry-Control: \r\n" },
        { "the token cut short", "X-Lessonry-Control: " + m_service.controlToken().chopped(1) + "\r\n" },
        { "the token and more", "X-Lessonry-Control: " + m_service.controlToken() + "0\r\n" },
        { "the token in another header", "Authorization: Bearer " + m_service.controlToken() + "\r\n" },
    };
    // Five calls times six credentials gives thirty rows, each named by method, path and
    // credential.
    for (const auto &call : calls) {
        for (const auto &credential : credentials)
            QTest::addRow("%s %s, %s", call[0].constData(), call[1].constData(), credential.first)
                << call[0] << call[1] << call[2] << credential.second;
    }
}

// The control calls offer installers and stop classes, and every local
// user reaches the port: without this run's token a call is refused and
// changes nothing; with it, the same call works.
void tst_LessonService::controlCallsOnlyForTheRunsToken()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, headers);

    // Noted before the refused call, to show below that the class kept its begin time.
    const QString begin = classInfo(QStringLiteral("10001")).value(QStringLiteral("begin_time")).toString();
    // Puts a marker into the request log, so a refused log read can be seen not to leak it and the
    // log can be seen to survive a refused reset.
    QCOMPARE(get(QStringLiteral("/QXV1/Public/test?marker=kept")).status, 200);
    // Built by hand so only the row's headers carry any token; Content-Length always matches the
    // body, even an empty one.
    const QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers
        + "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    const RawAnswer refused = rawExchange(m_service.port(), request);
    // A call without the run's token is refused with 403, and its answer holds none of the log.
    QCOMPARE(refused.status, 403);
    QVERIFY2(!refused.body.contains("marker"), refused.body.constData());

    // Nothing changed: no offer, no fault, the class where it was, the log kept.
    const QJsonObject upgrade = get(QStringLiteral("/QXV1/Public/pcNewUpdate?source=12")).json().value(QStringLiteral("data")).toObject();
    // No upgrade offer took hold.
    QCOMPARE(upgrade.value(QStringLiteral("LatestVer")).toString(), QStringLiteral("1.1.5.1"));
    // No fault took hold on the test call.
    QCOMPARE(get(QStringLiteral("/QXV1/Public/test")).status, 200);
    QCOMPARE(classInfo(QStringLiteral("10001")).value(QStringLiteral("begin_time")).toString(), begin);
    // The log still holds the marker, so a refused reset cleared nothing.
    QVERIFY(QJsonDocument(m_service.requests()).toJson().contains("marker"));

    // The same method, path and body through the fixture's control() are admitted with 200, so the
    // refusal above came from the missing token alone.
    const LessonService::ControlReply admitted = m_service.control(method, path, body);
    QCOMPARE(admitted.status, 200);
    // Only the log read has a body to check; it holds the marker request.
    if (path == "/__control/requests")
        QVERIFY(admitted.body.contains("marker"));
}

void tst_LessonService::janusAdminKeyOnlyFromAPrivateFile_data()
{
    QTest::addColumn<QString>("content"); // empty: no file
    // Values above zero are file modes; 0 puts a folder where the key file should be, and -1 a
    // symbolic link to a file that itself has mode 0600.
    QTest::addColumn<int>("mode");        // 0: a folder in its place; -1: a link to a private file
    QTest::addColumn<QStringList>("extra");
    // The text the service's standard error must contain when it refuses to start.
    QTest::addColumn<QByteArray>("why");

    // Any read or write permission for the group or others is refused, whether it is reading for
    // all, reading for the group or writing for others.
    QTest::newRow("readable by everyone") << "key" << 0644 << QStringList() << QByteArray("may be read or changed by other users");
    QTest::newRow("readable by the group") << "key" << 0640 << QStringList() << QByteArray("may be read or changed by other users");
    QTest::newRow("writable by others") << "key" << 0602 << QStringList() << QByteArray("may be read or changed by other users");
    // A link is refused even though its target is private: the service cannot open the path as it
    // is.
    QTest::newRow("a link") << "key" << -1 << QStringList() << QByteArray("cannot open");
    QTest::newRow("a folder") << "key" << 0 << QStringList() << QByteArray("no plain file");
    // An empty content writes no file, so the path does not exist at all.
    QTest::newRow("missing") << "" << 0600 << QStringList() << QByteArray("cannot open");
    // A lone newline holds no key; neither does a key followed by a second line.
    QTest::newRow("empty") << "\n" << 0600 << QStringList() << QByteArray("holds no key of one line");
    QTest::newRow("two lines") << "key\nmore" << 0600 << QStringList() << QByteArray("holds no key of one line");
    // One byte over the service's bound of kMaxKeyFileBytes, 1025 bytes in all.
    QTest::newRow("too long") << QString(kMaxKeyFileBytes + 1, QLatin1Char('k')) << 0600 << QStringList() << QByteArray("more than");
    // The key itself on the command line is no option any more.
    QTest::newRow("the key as an argument") << "key" << 0600 << QStringList { QStringLiteral("--janus-admin-key"), QStringLiteral("key") }
                                           << QByteArray("unknown argument: --janus-admin-key");
}

// The admin key lets its holder make, take over and destroy every room:
// the service takes it only from a file of the user's own that nobody
// else may read, and says why it refuses any other (status 2).
void tst_LessonService::janusAdminKeyOnlyFromAPrivateFile()
{
    QFETCH(QString, content);
    QFETCH(int, mode);
    QFETCH(QStringList, extra);
    QFETCH(QByteArray, why);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("admin.key"));
    // Mode 0 puts a folder under the key file's name.
    if (mode == 0) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("admin.key")));
    } else if (!content.isEmpty()) {
        // For a link the content and the mode 0600 go into a separate target file, and the link
        // then takes the key file's name.
        const QString target = mode < 0 ? dir.filePath(QStringLiteral("target.key")) : path;
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The write must take the whole content; a short write would test a different file.
        QVERIFY(file.write(content.toUtf8()) == content.toUtf8().size());
        file.close();
        // Sets the mode explicitly, independent of the umask the file was created with.
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(mode < 0 ? 0600 : mode)), 0);
        if (mode < 0)
            QVERIFY(QFile::link(target, path));
    }
    QProcess service;
    // Started directly rather than through the fixture, with any free port and a media server
    // address where nothing listens, so the test sees only how the key file is judged.
    service.start(TestUtil::binDir() + QStringLiteral("/lessonry-lesson-service"),
                  QStringList { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--janus"),
                                QStringLiteral("http://127.0.0.1:1/janus"), QStringLiteral("--janus-admin-key-file"), path } + extra);
    QVERIFY(service.waitForFinished(10000));
    QCOMPARE(service.exitStatus(), QProcess::NormalExit);
    // Exit code 2 on a clean exit is how the service refuses its start-up arguments.
    QCOMPARE(service.exitCode(), 2);
    const QByteArray said = service.readAllStandardError();
    QVERIFY2(said.contains(why), said.constData());
    // A refusal writes nothing to standard output.
    QVERIFY(service.readAllStandardOutput().isEmpty());
}

void tst_LessonService::filesAreServedWithLengthAndRanges_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    // The offset in the fixture where the expected body starts; -1 means the body is not compared.
    QTest::addColumn<int>("first"); // -1: no body expected
    QTest::addColumn<int>("length");

    // The fixture's size, read from the source tree; the ranges below are worked out from it.
    const int size = fixtureBytes(QStringLiteral("courseware.pdf")).size();
    QTest::newRow("whole file") << QByteArray("/files/courseware.pdf") << QByteArray() << 200 << 0 << size;
    QTest::newRow("first bytes") << QByteArray("/files/courseware.pdf") << QByteArray("bytes=0-9") << 206 << 0 << 10;
    // An open-ended range from byte 100 runs to the file's end, size - 100 bytes.
    QTest::newRow("from an offset") << QByteArray("/files/courseware.pdf") << QByteArray("bytes=100-") << 206 << 100 << size - 100;
    // A suffix range gives the last 16 bytes, starting at size - 16.
    QTest::newRow("last bytes") << QByteArray("/files/courseware.pdf") << QByteArray("bytes=-16") << 206 << size - 16 << 16;
    // An end past the file is cut at the last byte, so the body runs from 10 to the end.
    QTest::newRow("end past the file") << QByteArray("/files/courseware.pdf") << QByteArray("bytes=10-999999") << 206 << 10 << size - 10;
    // A start past the file cannot be served and is answered with 416 and no body.
    QTest::newRow("start past the file") << QByteArray("/files/courseware.pdf") << QByteArray("bytes=999999-") << 416 << -1 << 0;
    // Several ranges in one header are not split up: the whole file comes back with 200.
    QTest::newRow("several ranges: whole file") << QByteArray("/files/courseware.pdf") << QByteArray("bytes=0-1,5-6") << 200 << 0 << size;
    // The /proxy prefix serves the same files.
    QTest::newRow("through the proxy") << QByteArray("/proxy/files/courseware.pdf") << QByteArray() << 200 << 0 << size;
    QTest::newRow("unknown file") << QByteArray("/files/nothing.pdf") << QByteArray() << 404 << -1 << 0;
    // Climbing out of the files folder, plainly or percent-encoded, gives 404; so do nested paths
    // and files in the fixtures folder that are not served.
    QTest::newRow("dot-dot") << QByteArray("/files/../CMakeLists.txt") << QByteArray() << 404 << -1 << 0;
    QTest::newRow("encoded dot-dot") << QByteArray("/files/%2e%2e%2fCMakeLists.txt") << QByteArray() << 404 << -1 << 0;
    QTest::newRow("nested path") << QByteArray("/files/a/courseware.pdf") << QByteArray() << 404 << -1 << 0;
    QTest::newRow("not a served file") << QByteArray("/files/avinfo.json") << QByteArray() << 404 << -1 << 0;
}

void tst_LessonService::filesAreServedWithLengthAndRanges()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(int, first);
    QFETCH(int, length);

    // Sent raw so the Range header and the path reach the service exactly as written, without
    // client-side path cleaning.
    const RawAnswer answer = rawGet(m_service.port(), target, range.isEmpty() ? QByteArray() : "Range: " + range + "\r\n");
    QCOMPARE(answer.status, status);
    // Every answer, refusals included, announces the length of the body it actually sends.
    QCOMPARE(answer.header("content-length").toInt(), answer.body.size());
    if (first < 0)
        return;
    const QByteArray file = fixtureBytes(QStringLiteral("courseware.pdf"));
    QCOMPARE(answer.body, file.mid(first, length));
    QCOMPARE(answer.header("content-type"), QByteArray("application/pdf"));
    if (status == 206)
        QCOMPARE(answer.header("content-range"), QStringLiteral("bytes %1-%2/%3").arg(first).arg(first + length - 1).arg(file.size()).toLatin1());
}

void tst_LessonService::avinfo_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("status");
    // The expected duration in seconds, compared within a fifth of a second.
    QTest::addColumn<double>("duration");

    QTest::newRow("audio") << "lesson-audio.mp3" << 200 << 2.0;
    QTest::newRow("video") << "lesson-video.mp4" << 200 << 12.0;
    QTest::newRow("video sound") << "lesson-video-sound.mp3" << 200 << 12.0;
    // A file that is no audio or video gives 400, and a missing one 404.
    QTest::newRow("a picture") << "cover.png" << 400 << 0.0;
    QTest::newRow("no such file") << "nothing.mp3" << 404 << 0.0;
}

void tst_LessonService::avinfo()
{
    QFETCH(QString, file);
    QFETCH(int, status);
    QFETCH(double, duration);

    // As the media players ask: the material URL followed by "?avinfo".
    const HttpResult result = finish(m_network.get(QNetworkRequest(QUrl(m_service.fixtureUrl(file) + QStringLiteral("?avinfo")))));
    QCOMPARE(result.status, status);
    const QJsonObject root = result.json();
    if (status != 200) {
        // A refusal answers with a JSON object naming the error.
        QVERIFY(!root.value(QStringLiteral("error")).toString().isEmpty());
        return;
    }
    const QJsonValue value = root.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration"));
    // The duration arrives as text, not as a JSON number.
    QVERIFY2(value.isString(), result.body.constData());
    QVERIFY(qAbs(value.toString().toDouble() - duration) < 0.2);
}

void tst_LessonService::faultsSpoilAnswers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mode");
    // Options of the fault: status for the status and redirect modes, location for redirects.
    QTest::addColumn<QJsonObject>("extra");

    // A location path on this same service, the only kind of redirect controlRejectsBadInput lets
    // through.
    const QJsonObject toCover{ { QStringLiteral("location"), QStringLiteral("/files/cover.png") } };
    QTest::newRow("non-JSON body") << "/QXV1/Public/test" << "nonjson" << QJsonObject();
    QTest::newRow("HTTP 502") << "/QXV1/PcStudents/getBookedClassList" << "status" << QJsonObject{ { "status", 502 } };
    QTest::newRow("HTTP 404") << "/QXV1/Config/getAll" << "status" << QJsonObject{ { "status", 404 } };
    QTest::newRow("truncated answer") << "/QXV1/PcStudents/getBookedClassList" << "truncate" << QJsonObject();
    QTest::newRow("truncated download") << "/files/courseware.pdf" << "truncate" << QJsonObject();
    QTest::newRow("gzip answer") << "/QXV1/Config/getAll" << "gzip" << QJsonObject();
    QTest::newRow("gzip download") << "/files/cover.png" << "gzip" << QJsonObject();
    QTest::newRow("chunked answer") << "/QXV1/Public/pcNewUpdate" << "chunked" << QJsonObject();
    QTest::newRow("redirect") << "/files/courseware.pdf" << "redirect" << toCover;
    QJsonObject permanent = toCover;
    permanent.insert(QStringLiteral("status"), 301);
    // A redirect with 301 instead of the default status.
    QTest::newRow("permanent redirect") << "/QXV1/Public/test" << "redirect" << permanent;
}

void tst_LessonService::faultsSpoilAnswers()
{
    QFETCH(QString, path);
    QFETCH(QString, mode);
    QFETCH(QJsonObject, extra);
    // The expected status is the one given in extra, else 302 for a redirect and 0 otherwise; the
    // permanent redirect row gives 301, the HTTP 502 row 502.
    const int status = extra.value(QStringLiteral("status")).toInt(mode == QLatin1String("redirect") ? 302 : 0);

    // The undisturbed body, taken before the fault is set, is the yardstick for truncation,
    // decompression and chunk reassembly.
    const QByteArray intact = rawGet(m_service.port(), path.toLatin1()).body;
    QVERIFY(!intact.isEmpty());
    // The fault has no times limit here, so it holds for both requests below.
    QVERIFY(m_service.setFault(path, mode, extra));

    // Asks for gzip explicitly on the raw request, since only then is a compressed body possible
    // to see on the wire.
    const RawAnswer raw = rawGet(m_service.port(), path.toLatin1(), "Accept-Encoding: gzip\r\n");
    // The same path through QNetworkAccessManager, to show what a Qt client makes of the spoiled
    // answer.
    const HttpResult viaClient = get(path);

    if (mode == QLatin1String("nonjson")) {
        QCOMPARE(raw.status, 200);
        // The nonjson body is a fixed HTML-like error text, sent with 200 and a correct length,
        // which the client cannot parse as JSON.
        QCOMPARE(raw.body, QByteArray("Error Message:Redis Error<br>Error Code:102"));
        QCOMPARE(raw.header("content-length").toInt(), raw.body.size());
        QVERIFY(QJsonDocument::fromJson(viaClient.body).isNull());
    } else if (mode == QLatin1String("status")) {
        QCOMPARE(raw.status, status);
        QCOMPARE(viaClient.status, status);
        // The client reports an error status as a network error, not as NoError.
        QVERIFY(viaClient.error != QNetworkReply::NoError);
    } else if (mode == QLatin1String("truncate")) {
        QCOMPARE(raw.status, 200);
        // A truncated answer still announces the full length, but the body stops early and is a
        // prefix of the undisturbed one.
        QCOMPARE(raw.header("content-length").toInt(), intact.size());
        QVERIFY(raw.body.size() < intact.size());
        QVERIFY(intact.startsWith(raw.body));
        QVERIFY(endedShort(viaClient.error, viaClient.body.size(), intact.size()));
    } else if (mode == QLatin1String("gzip")) {
        QCOMPARE(raw.header("content-encoding"), QByteArray("gzip"));
        QCOMPARE(raw.header("content-length").toInt(), raw.body.size());
        // A gzip body starts with the two gzip magic bytes; the client decompresses it, so an API
        // answer parses and a file equals the undisturbed bytes.
        QVERIFY(raw.body.startsWith("\x1f\x8b"));
        QCOMPARE(viaClient.error, QNetworkReply::NoError);
        if (path.startsWith(QLatin1String("/QXV1/")))
            QCOMPARE(viaClient.json().value(QStringLiteral("errorCode")).toInt(), 200);
        else
            QCOMPARE(viaClient.body, intact);
    } else if (mode == QLatin1String("chunked")) {
        QCOMPARE(raw.header("transfer-encoding"), QByteArray("chunked"));
        // A chunked answer carries no Content-Length, and the client's reassembled body equals the
        // undisturbed one.
        QVERIFY(raw.header("content-length").isEmpty());
        QCOMPARE(viaClient.error, QNetworkReply::NoError);
        QCOMPARE(viaClient.body, intact);
    } else if (mode == QLatin1String("redirect")) {
        QCOMPARE(raw.status, status);
        // The location is sent exactly as set in the fault.
        QCOMPARE(raw.header("location"), extra.value(QStringLiteral("location")).toString().toLatin1());
        QCOMPARE(raw.header("content-length").toInt(), raw.body.size());
        QCOMPARE(viaClient.status, status);
    }

    // A reset puts the answers right again.
    QVERIFY(m_service.reset());
    // After a reset the raw answer has its full length again.
    QCOMPARE(rawGet(m_service.port(), path.toLatin1()).body.size(), intact.size());
}

void tst_LessonService::delayAndTimesAreHonoured()
{
    const QString path = QStringLiteral("/QXV1/Public/test");
    // A delay of 300 ms, which the answer must not arrive before.
    QVERIFY(m_service.setFault(path, QStringLiteral("delay"), { { QStringLiteral("delay_ms"), 300 } }));
    QElapsedTimer timer;
    timer.start();
    const HttpResult delayed = get(path);
    QVERIFY(timer.elapsed() >= 300);
    QCOMPARE(delayed.json().value(QStringLiteral("errorCode")).toInt(), 200);

    // "times" limits a fault to the next requests of its path.
    QVERIFY(m_service.setFault(path, QStringLiteral("nonjson"), { { QStringLiteral("times"), 2 } }));
    QVERIFY(get(path).json().isEmpty());
    QVERIFY(get(path).json().isEmpty());
    QCOMPARE(get(path).json().value(QStringLiteral("errorCode")).toInt(), 200);

    // A fault on one path leaves the others alone.
    QVERIFY(m_service.setFault(path, QStringLiteral("status")));
    QCOMPARE(get(path).status, 500);
    // A fault touches only its own path; other calls answer as usual.
    QCOMPARE(get(QStringLiteral("/QXV1/Config/getAll")).status, 200);
}

void tst_LessonService::hangEndsOnResetAndBlocksNothingElse()
{
    const QString path = QStringLiteral("/QXV1/PcStudents/login");
    QVERIFY(m_service.setFault(path, QStringLiteral("hang")));

    // A client that gives up sees no answer at all.
    QNetworkRequest request(QUrl(m_service.baseUrl() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    // The client gives up after 200 ms without data, before any answer, so the status stays 0.
    request.setTransferTimeout(200);
    const HttpResult givenUp = finish(m_network.post(request, "username=13800000001"));
    QVERIFY(givenUp.error != QNetworkReply::NoError);
    QCOMPARE(givenUp.status, 0);

    // One that waits is held while other calls go on, and let go by a reset.
    QNetworkRequest patient(QUrl(m_service.baseUrl() + path));
    patient.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    // A second request without a time-out, held by the same hang.
    QNetworkReply *held = m_network.post(patient, "username=13800000001");
    QSignalSpy heldFinished(held, &QNetworkReply::finished);
    // Other calls are answered while the request is held, so the hang blocks no other calls.
    QCOMPARE(get(QStringLiteral("/QXV1/Config/getAll")).status, 200);
    // The held request travels on a connection of its own.
    QTRY_COMPARE(m_service.requests().size(), 3);
    QVERIFY(!held->isFinished());

    // The reset releases the held request with 504.
    QVERIFY(m_service.reset());
    QVERIFY(heldFinished.wait(5000));
    QCOMPARE(held->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 504);
    held->deleteLater();
    // After the reset the fault is gone, and a full login works again.
    QCOMPARE(post(path, { { "username", "13800000001" }, { "password", QString::fromLatin1(md5("student123")) } }).json().value(QStringLiteral("errorCode")).toInt(), 200);
}

void tst_LessonService::stallSendsHalfThenWaitsForReset()
{
    const QString path = QStringLiteral("/files/courseware.pdf");
    const QByteArray whole = fixtureBytes(QStringLiteral("courseware.pdf"));
    // The stall fault sends half of the file and then waits.
    QVERIFY(m_service.setFault(path, QStringLiteral("stall")));

    QNetworkReply *reply = m_network.get(QNetworkRequest(QUrl(m_service.baseUrl() + path)));
    QByteArray received;
    // Collects the body as it arrives, since the reply will not finish on its own.
    connect(reply, &QNetworkReply::readyRead, this, [&] { received += reply->readAll(); });
    // Half is whole.size() / 2, rounded down for an odd size.
    QTRY_COMPARE(received.size(), whole.size() / 2);
    QVERIFY(whole.startsWith(received));
    // The answer announces the whole file's length although only half will come.
    QCOMPARE(reply->rawHeader("Content-Length").toInt(), whole.size());
    QVERIFY(!reply->isFinished());

    // Other calls go on meanwhile; a reset lets the answer end, short.
    QCOMPARE(get(QStringLiteral("/QXV1/Public/test")).status, 200);
    // The reset ends the stalled answer without sending the rest.
    QVERIFY(m_service.reset());
    const HttpResult ended = finish(reply);
    QVERIFY(reply->isFinished());
    received += ended.body;
    // No more bytes came after the reset, so the answer ended short.
    QCOMPARE(received.size(), whole.size() / 2);
    QVERIFY(endedShort(ended.error, received.size(), whole.size()));
}

void tst_LessonService::upgradeOfferServesItsInstaller()
{
    auto upgradeData = [this] {
        return get(QStringLiteral("/QXV1/Public/pcNewUpdate?source=12")).json().value(QStringLiteral("data")).toObject();
    };
    QCOMPARE(upgradeData().value(QStringLiteral("LatestVer")).toString(), QStringLiteral("1.1.5.1"));

    // An offer of the installer, with the release notes overridden.
    QVERIFY(m_service.setUpgradeAnswer({ { "offer", "installer" }, { "UpdateLog", "Notes" } }));
    const QJsonObject offer = upgradeData();
    // The offer raises the latest version; type repeats the source asked for, and the MD5 is given
    // in upper case.
    QCOMPARE(offer.value(QStringLiteral("LatestVer")).toString(), QStringLiteral("1.1.5.10"));
    QCOMPARE(offer.value(QStringLiteral("UpdateLog")).toString(), QStringLiteral("Notes"));
    QCOMPARE(offer.value(QStringLiteral("type")).toString(), QStringLiteral("12"));
    const QString md5 = offer.value(QStringLiteral("FileMd5")).toString();
    QCOMPARE(md5, md5.toUpper());
    const QString mainUrl = offer.value(QStringLiteral("DownLoadMainUrl")).toString();
    QVERIFY(mainUrl.startsWith(m_service.baseUrl()));
    // The download URL points at this service, so its path is fetched through get().
    const QByteArray installer = get(mainUrl.mid(m_service.baseUrl().size())).body;
    QVERIFY(installer.startsWith("#!/bin/sh\n"));
    // The installer's upper-case MD5 must match the offered one.
    QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Md5).toHex().toUpper()), md5);
    const QString backupUrl = offer.value(QStringLiteral("DownLoadBackupUrl")).toString();
    // The backup URL serves the same bytes as the main one.
    QCOMPARE(get(backupUrl.mid(m_service.baseUrl().size())).body, installer);

    QVERIFY(m_service.reset());
    // After a reset the default answer comes back.
    QCOMPARE(upgradeData().value(QStringLiteral("LatestVer")).toString(), QStringLiteral("1.1.5.1"));
}

void tst_LessonService::classBeginCanBeMoved()
{
    const QString fixtureBegin = classInfo(QStringLiteral("10001")).value(QStringLiteral("begin_time")).toString();
    QVERIFY(!fixtureBegin.isEmpty());
    const LessonService::ControlReply moved = m_service.control(
        "POST", "/__control/class", R"({"class_id":"10001","begin_time":1700000000})");
    QCOMPARE(moved.status, 200);
    QCOMPARE(classInfo(QStringLiteral("10001")).value(QStringLiteral("begin_time")).toString(), QStringLiteral("1700000000"));
    // Only that class, and only until a reset.
    QVERIFY(classInfo(QStringLiteral("10002")).value(QStringLiteral("begin_time")).toString() != QStringLiteral("1700000000"));
    QVERIFY(m_service.reset());
    // A reset gives class 10001 its fixture begin time back.
    QCOMPARE(classInfo(QStringLiteral("10001")).value(QStringLiteral("begin_time")).toString(), fixtureBegin);
}

void tst_LessonService::controlRejectsBadInput_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    // The expected HTTP status; every refusal must also name its error in the JSON body.
    QTest::addColumn<int>("status");

    QTest::newRow("body not JSON") << QByteArray("POST") << QByteArray("/__control/fault") << QByteArray("{mode: hang") << 400;
    QTest::newRow("body an array") << QByteArray("POST") << QByteArray("/__control/fault") << QByteArray("[]") << 400;
    // A fault needs a path that starts with a slash and is not a control path.
    QTest::newRow("no path") << QByteArray("POST") << QByteArray("/__control/fault") << QByteArray("{\"mode\":\"hang\"}") << 400;
    QTest::newRow("relative path") << QByteArray("POST") << QByteArray("/__control/fault") << QByteArray("{\"path\":\"QXV1/x\",\"mode\":\"hang\"}") << 400;
    QTest::newRow("control path") << QByteArray("POST") << QByteArray("/__control/fault") << QByteArray("{\"path\":\"/__control/reset\",\"mode\":\"hang\"}") << 400;
    QTest::newRow("unknown mode") << QByteArray("POST") << QByteArray("/__control/fault") << QByteArray("{\"path\":\"/x\",\"mode\":\"slow\"}") << 400;
    // delay_ms must be a whole number from 0 to 60000; -1, 60001 and 1.5 are refused.
    QTest::newRow("negative delay") << QByteArray("POST") << QByteArray("/__control/fault") << QByteArray("{\"path\":\"/x\",\"mode\":\"delay\",\"delay_ms\":-1}") << 400;
    QTest::newRow("delay beyond a minute") << QByteArray("POST") << QByteArray("/__control/fault") << QByteArray("{\"path\":\"/x\",\"mode\":\"delay\",\"delay_ms\":60001}") << 400;
    QTest::newRow("fractional delay") << QByteArray("POST") << QByteArray("/__control/fault") << QByteArray("{\"path\":\"/x\",\"mode\":\"delay\",\"delay_ms\":1.5}") << 400;
    // The status must be a JSON number in range; 99 and the text "500" are refused.
    QTest::newRow("status out of range") << QByteArray("POST") << QByteArray("/__control/fault") << QByteArray("{\"path\":\"/x\",\"mode\":\"status\",\"status\":99}") << 400;
    QTest::newRow("status as text") << QByteArray("POST") << QByteArray("/__control/fault") << QByteArray("{\"path\":\"/x\",\"mode\":\"status\",\"status\":\"500\"}") << 400;
    QTest::newRow("redirect without location") << QByteArray("POST") << QByteArray("/__control/fault") << QByteArray("{\"path\":\"/x\",\"mode\":\"redirect\"}") << 400;
    // A redirect must stay on the service: scheme-relative and full addresses are refused, and so
    // are a location with a line break, which would add a header, and a 200 status.
    QTest::newRow("redirect off the service") << QByteArray("POST") << QByteArray("/__control/fault") << QByteArray("{\"path\":\"/x\",\"mode\":\"redirect\",\"location\":\"//127.0.0.1:1/x\"}") << 400;
    QTest::newRow("redirect to a full address") << QByteArray("POST") << QByteArray("/__control/fault") << QByteArray("{\"path\":\"/x\",\"mode\":\"redirect\",\"location\":\"http://127.0.0.1:1/x\"}") << 400;
    QTest::newRow("redirect with a line break") << QByteArray("POST") << QByteArray("/__control/fault") << QByteArray("{\"path\":\"/x\",\"mode\":\"redirect\",\"location\":\"/a\\r\\nX: y\"}") << 400;
    QTest::newRow("redirect with status 200") << QByteArray("POST") << QByteArray("/__control/fault") << QByteArray("{\"path\":\"/x\",\"mode\":\"redirect\",\"location\":\"/a\",\"status\":200}") << 400;
    // times, when given, must be at least 1.
    QTest::newRow("zero times") << QByteArray("POST") << QByteArray("/__control/fault") << QByteArray("{\"path\":\"/x\",\"mode\":\"gzip\",\"times\":0}") << 400;
    // The fault, upgrade and class calls accept only POST and answer other methods with 405.
    QTest::newRow("fault by GET") << QByteArray("GET") << QByteArray("/__control/fault") << QByteArray() << 405;
    QTest::newRow("upgrade body not JSON") << QByteArray("POST") << QByteArray("/__control/upgrade") << QByteArray("{offer") << 400;
    // The upgrade call knows only its own installer offer, its own keys and text values.
    QTest::newRow("upgrade of an unknown installer") << QByteArray("POST") << QByteArray("/__control/upgrade") << QByteArray("{\"offer\":\"setup.exe\"}") << 400;
    QTest::newRow("upgrade with an unknown key") << QByteArray("POST") << QByteArray("/__control/upgrade") << QByteArray("{\"Latest\":\"2.0.0.0\"}") << 400;
    QTest::newRow("upgrade value not a text") << QByteArray("POST") << QByteArray("/__control/upgrade") << QByteArray("{\"LatestVer\":2}") << 400;
    QTest::newRow("upgrade by GET") << QByteArray("GET") << QByteArray("/__control/upgrade") << QByteArray() << 405;
    QTest::newRow("class begin not JSON") << QByteArray("POST") << QByteArray("/__control/class") << QByteArray("{class") << 400;
    // The class call needs a known class id given as text and a whole-number begin time, and takes
    // no other key.
    QTest::newRow("class begin of no class") << QByteArray("POST") << QByteArray("/__control/class") << QByteArray("{\"class_id\":\"99999\",\"begin_time\":1700000000}") << 400;
    QTest::newRow("class id as number") << QByteArray("POST") << QByteArray("/__control/class") << QByteArray("{\"class_id\":10001,\"begin_time\":1700000000}") << 400;
    QTest::newRow("class begin missing") << QByteArray("POST") << QByteArray("/__control/class") << QByteArray("{\"class_id\":\"10001\"}") << 400;
    QTest::newRow("class begin as text") << QByteArray("POST") << QByteArray("/__control/class") << QByteArray("{\"class_id\":\"10001\",\"begin_time\":\"1700000000\"}") << 400;
    QTest::newRow("class begin fractional") << QByteArray("POST") << QByteArray("/__control/class") << QByteArray("{\"class_id\":\"10001\",\"begin_time\":1700000000.5}") << 400;
    // A begin time as small as 5 is refused.
    QTest::newRow("class begin in 1970") << QByteArray("POST") << QByteArray("/__control/class") << QByteArray("{\"class_id\":\"10001\",\"begin_time\":5}") << 400;
    QTest::newRow("class begin with an unknown key") << QByteArray("POST") << QByteArray("/__control/class") << QByteArray("{\"class_id\":\"10001\",\"begin_time\":1700000000,\"end\":1}") << 400;
    QTest::newRow("class begin by GET") << QByteArray("GET") << QByteArray("/__control/class") << QByteArray() << 405;
    // An unknown control call gives 404.
    QTest::newRow("unknown control call") << QByteArray("POST") << QByteArray("/__control/shutdown") << QByteArray() << 404;
}

void tst_LessonService::controlRejectsBadInput()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);

    const LessonService::ControlReply reply = m_service.control(method, path, body);
    // The status comes with a JSON body naming the error.
    QCOMPARE(reply.status, status);
    QVERIFY2(!QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("error")).toString().isEmpty(), reply.body.constData());

    // Nothing was set: the calls answer as before.
    QCOMPARE(rawGet(m_service.port(), "/x").status, 404);
    // The ordinary test call still answers normally.
    QCOMPARE(get(QStringLiteral("/QXV1/Public/test")).json().value(QStringLiteral("errorCode")).toInt(), 200);
}

void tst_LessonService::signallingKeysAreEachUsersOwn()
{
    // Each user signs in with a network (and so a session) of its own.
    struct User
    {
        const char *loginPath;
        const char *name;
        const char *password;
        // The form field naming the user in a renewal: sid for a student, tid for a teacher.
        const char *idField;
        const char *id;
    };
    const User users[] = {
        { "/QXV1/PcStudents/login", "13800000001", "student123", "sid", "20001" },
        { "/QXV1/PcTeacher/login", "teacher@example.com", "teacher123", "tid", "30001" },
    };
    // Encodes the form the same way postOn() does.
    auto form = [](const QList<QPair<QString, QString>> &fields) {
        QByteArrayList encoded;
        for (const auto &field : fields)
            encoded.append(QUrl::toPercentEncoding(field.first) + '=' + QUrl::toPercentEncoding(field.second));
        return encoded.join('&');
    };
    QStringList keys;
    for (const User &user : users) {
        // A manager of its own for each user, so each user's session lives in its own cookie jar.
        QNetworkAccessManager network;
        QNetworkRequest login(QUrl(m_service.baseUrl() + QLatin1String(user.loginPath)));
        login.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        const HttpResult signedIn = finish(network.post(
            login, form({ { "username", user.name }, { "password", QString::fromLatin1(md5(user.password)) } })));
        // The user's name is shown when the sign-in fails.
        QVERIFY2(!signedIn.setCookie.isEmpty(), user.name);
        // Reads the class's signalling key on this user's session; a refused call gives an empty
        // string.
        const auto keyIn = [&](const QString &classId) {
            const HttpResult info = finish(network.get(QNetworkRequest(
                QUrl(m_service.baseUrl() + QStringLiteral("/QXV1/PcClass/classInfo?cid=%1").arg(classId)))));
            return info.json().value("data").toObject().value("agorainfo").toObject().value("sig_key").toString();
        };
        const QString key = keyIn(QStringLiteral("10001"));
        // A key longer than 16 characters.
        QVERIFY2(key.size() > 16, user.name);
        keys << key;
        // The same after a renewal: every session of the user proves its
        // login with it.
        QNetworkRequest renew(QUrl(m_service.baseUrl() + QStringLiteral("/QXV1/PcClass/updateSdkSig")));
        renew.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        // The renewal names the user without source.
        const HttpResult renewed = finish(network.post(
            renew, form({ { "class_id", "10001" }, { user.idField, user.id } })));
        // Renewal gives back the same key, and the class information shows it unchanged.
        QCOMPARE(renewed.json().value("data").toObject().value("sig_key").toString(), key);
        QCOMPARE(keyIn(QStringLiteral("10001")), key);
        // Lily's in her other classes too; Ms. Green is not in Mr. Brown's.
        QCOMPARE(keyIn(QStringLiteral("10008")), user.idField == QLatin1String("sid") ? key : QString());
    }
    // The two users have keys of their own, so two distinct keys were gathered.
    QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()).size(), 2);
    // Nobody signed in gets nothing.
    const QJsonObject anonymous = get(QStringLiteral("/QXV1/PcClass/classInfo?cid=10001")).json();
    QCOMPARE(anonymous.value("errorCode").toInt(), 401);
    QVERIFY(anonymous.value("data").toObject().isEmpty());
}

void tst_LessonService::observerReadsOnlyTheClassItWasLetInto()
{
    QVERIFY(signIn(m_network, QStringLiteral("student")));
    const auto infoOf = [this](const char *classId) {
        return get(QStringLiteral("/QXV1/PcClass/classInfo?cid=%1").arg(QLatin1String(classId))).json();
    };
    // Lily is not in class 10010 until the supervision check lets her in.
    QCOMPARE(infoOf("10010").value("errorCode").toInt(), 403);
    QCOMPARE(get(QStringLiteral("/QXV1/Supervise/hasPermissionSupervise?token=guess&cid=10010")).json().value("errorCode").toInt(), 403);
    QCOMPARE(infoOf("10010").value("errorCode").toInt(), 403);
    // The right token on the student's session lets it into class 10010.
    QCOMPARE(get(QStringLiteral("/QXV1/Supervise/hasPermissionSupervise?token=%1&cid=10010").arg(m_service.observerToken())).json().value("errorCode").toInt(), 200);
    const QJsonObject watched = infoOf("10010");
    QCOMPARE(watched.value("errorCode").toInt(), 200);
    const QJsonObject keys = watched.value("data").toObject().value("agorainfo").toObject();
    // The observer gets the media key of the class but no signalling key.
    QVERIFY(!keys.value("media_key").toString().isEmpty());
    // An observer has no signalling key of the class, and no other class.
    QCOMPARE(keys.value("sig_key").toString(), QString());
    // The grant covers only the class named in the check; class 10011 stays refused.
    QCOMPARE(infoOf("10011").value("errorCode").toInt(), 403);
    // Without a session the check lets nobody in.
    m_network.setCookieJar(new QNetworkCookieJar);
    QCOMPARE(get(QStringLiteral("/QXV1/Supervise/hasPermissionSupervise?token=%1&cid=10010").arg(m_service.observerToken())).json().value("errorCode").toInt(), 401);
    QCOMPARE(infoOf("10010").value("errorCode").toInt(), 401);
}

void tst_LessonService::survivesMalformedRequests()
{
    // Each item breaks HTTP in its own way: no method, a multipart body without parts, a bad
    // percent escape, a body shorter than its announced length, a bad query, an unknown method.
    const QList<QByteArray> garbage = {
        "NOT HTTP AT ALL\r\n\r\n",
        "GET\r\n\r\n",
        "POST /QXV1/Public/chatPic HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
        "Content-Type: multipart/form-data; boundary=zz\r\nContent-Length: 10\r\n\r\n0123456789",
        "POST /QXV1/Public/kv HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 5\r\n\r\n%zz%",
        "POST /QXV1/PcStudents/login HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 100\r\n\r\nshort",
        "GET /QXV1/Public/test?%%%=%%% HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
        "PUT /QXV1/Public/test HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 0\r\n\r\n",
    };
    // Each is sent with the write side closed, so the service sees its end at once; whatever it
    // answers is ignored.
    for (const QByteArray &request : garbage)
        rawExchange(m_service.port(), request, true);

    // The service is still running after all of them and answers a normal call.
    QVERIFY(m_service.isRunning());
    QCOMPARE(get(QStringLiteral("/QXV1/Public/test")).json().value(QStringLiteral("errorCode")).toInt(), 200);
}

void tst_LessonService::endsCleanlyOnSigterm()
{
    LessonService second;
    // A second service on a different port, which takes over LESSONRY_SERVERS_INI while it runs.
    QVERIFY(second.start());
    QVERIFY(second.port() != m_service.port());
    QCOMPARE(QString::fromLocal8Bit(qgetenv("LESSONRY_SERVERS_INI")), second.serversIniPath());

    // An idle kept-alive connection and a hanging request must not hold up the end.
    QNetworkAccessManager network;
    // A finished request leaves its connection idle but open with QNetworkAccessManager.
    QNetworkReply *kept = network.get(QNetworkRequest(QUrl(second.baseUrl() + QStringLiteral("/QXV1/Public/test"))));
    QVERIFY(QSignalSpy(kept, &QNetworkReply::finished).wait(5000) || kept->isFinished());
    QVERIFY(second.setFault(QStringLiteral("/QXV1/Public/test"), QStringLiteral("hang")));
    QNetworkReply *hanging = network.get(QNetworkRequest(QUrl(second.baseUrl() + QStringLiteral("/QXV1/Public/test"))));
    // Both requests reached the service, the second now held by the hang fault.
    QTRY_COMPARE(second.requests().size(), 2);

    // The fixture kills a service that is still there after 5 s; exit code
    // 0 shows it ended on SIGTERM by itself.
    second.stop();
    QCOMPARE(second.lastExitCode(), 0);
    QVERIFY(!second.isRunning());
    // The client is pointed back where it was before: the fixture's service.
    QCOMPARE(QString::fromLocal8Bit(qgetenv("LESSONRY_SERVERS_INI")), m_service.serversIniPath());
    // The replies are freed only after the service is gone.
    delete kept;
    delete hanging;

    // The fixture for the other tests is unharmed.
    QVERIFY(m_service.isRunning());
}

void tst_LessonService::endsWithTheProcessThatStartedIt()
{
    // A shell starts the service the way the fixture does and ends at once,
    // as a crashed test would.
    QProcess shell;
    // $0 is the service binary, and $$ the shell's own pid given as the parent; the service runs
    // in the background and echo prints its pid before the shell exits at once.
    shell.start(QStringLiteral("sh"), { QStringLiteral("-c"), QStringLiteral("\"$0\" --port 0 --parent-pid $$ >/dev/null & echo $!"),
                                         TestUtil::binDir() + QStringLiteral("/lessonry-lesson-service") });
    QVERIFY(shell.waitForFinished(5000));
    QCOMPARE(shell.exitStatus(), QProcess::NormalExit);
    QCOMPARE(shell.exitCode(), 0);
    // The pid printed by echo.
    const QByteArray pid = shell.readAllStandardOutput().trimmed();
    QVERIFY(!pid.isEmpty());

    // Gone, or at most a zombie waiting for whoever adopted it.
    auto running = [&pid] {
        // A missing /proc entry means the process is gone.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        // The state letter follows the last closing parenthesis and a space, since the command
        // name may contain parentheses itself; in "123 (x) S 1 ...", lastIndexOf(')') + 2 reaches
        // S. A zombie, Z, counts as ended.
        return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
    };
    // The service must end within 5 s of its parent's exit.
    QTRY_VERIFY_WITH_TIMEOUT(!running(), 5000);
}

TEST_MESSAGES_GUILESS_MAIN(tst_LessonService)

#include "tst_lessonservice.moc"
