/*
 * Drives HttpMgr's get, post, upload and download against one LessonService that is started for
 * the whole run and reset before each case. It then reads back what the service recorded for a
 * path (method, query and form order, headers, cookie, file parts) to check what went on the wire.
 * A few members are checked directly with data rows and no request: guessFileContentType,
 * failureActionName and the session-id setters. Requests are awaited through run(), which turns
 * the holder's signals into a list such as start, success, finish. Log output is checked by
 * swapping a message handler in around the calls that build requests.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

#include "holderrecorder.h"
#include "lessonservice.h"
#include "mgr/http/httpmgr.h"
#include "mgr/http/networkdownloadreplyholder.h"
#include "mgr/http/networkreplyholder.h"
#include "mgr/singleton.h"
#include "testmain.h"
#include "testutil.h"
#include "utility/hashutility.h"

namespace {

// Every message captureMessage has seen since the test last cleared the list; the password case
// reads it after restoring the old handler.
QStringList s_logLines;
// The handler that was active before captureMessage went in. It is kept so messages can be passed
// on to it and so it can be put back afterwards.
QtMessageHandler s_previousHandler = nullptr;

// Records the text only, then hands the message on, so captured lines still reach the usual
// output.
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    s_logLines.append(message);
    // The null check lets forwarding work whatever qInstallMessageHandler handed back as the
    // previous handler.
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

// Turns a JSON array of strings into a QStringList so order lists such as query_order compare with
// QCOMPARE. A value that is not an array gives an empty list, and non-string entries become empty
// strings.
QStringList toStringList(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &entry : value.toArray())
        list.append(entry.toString());
    return list;
}

} // namespace

// The HTTP manager against the stand-in lesson service: what each operation
// puts on the wire, the session cookie, and the log lines it writes.
class TestHttpMgr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void contentType_data();
    void contentType();
    void failureActionName_data();
    void failureActionName();
    void sessionIdFromCookies();

    void getSendsParamsInKeyOrder();
    void getKeepsOrReplacesOwnQuery();
    void getCarriesPlusAndReservedCharacters();
    void postEncodesForm_data();
    void postEncodesForm();
    void postSendsFormContentType();
    void uploadSendsFileAndTextParts();
    void uploadGuessesOctetStreamForUnknownSuffix();
    void uploadOfUnreadableFileIsNotSent();
    void sessionCookieRecordedAndSentBack();
    void passwordIsMaskedInLogLines();
    void redirectsFollowedByGetAndDownloadOnly_data();
    void redirectsFollowedByGetAndDownloadOnly();
    void downloadFetchesOnlyWebAddresses_data();
    void downloadFetchesOnlyWebAddresses();

private:
    // Waits for the end signal of holder and returns what it emitted.
    QStringList run(NetWorkReplyHolder *holder);

    // One service for the whole run. Cases read its records through lastRequest(path), so init()
    // resets it between cases.
    LessonService m_service;
    // The process-wide singleton, not owned by the test. It is initialised once in initTestCase
    // and shared by every case.
    HttpMgr *m_mgr = nullptr;
};

void TestHttpMgr::initTestCase()
{
    // If the service cannot start, the whole run stops here instead of every case timing out.
    QVERIFY(m_service.start());
    m_mgr = Singleton<HttpMgr>::instance();
    m_mgr->init();
}

void TestHttpMgr::init()
{
    // Without this reset, lastRequest could return a request left over from an earlier case for
    // the same path.
    m_service.reset();
}

// HolderRecorder appends one entry per holder signal. qWaitFor keeps the event loop running for up
// to 10 s until the recorder reports an end.
QStringList TestHttpMgr::run(NetWorkReplyHolder *holder)
{
    HolderRecorder recorder(holder);
    // On time-out the list is prefixed with "no end signal", so the caller's QCOMPARE fails and
    // prints what did arrive.
    if (!QTest::qWaitFor([&] { return recorder.ended(); }, 10000))
        return QStringList{QStringLiteral("no end signal")} + recorder.events;
    return recorder.events;
}

// The rows fix the suffix rules. Case is ignored (JPEG, ZIP), only the last suffix counts
// ("logs.tar.gz" is not zip), a trailing blank is dropped ("a.png " is still image/png), and no
// suffix or an unknown one gives application/octet-stream.
void TestHttpMgr::contentType_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("type");
    QTest::newRow("jpg") << "/tmp/a.jpg" << "image/jpeg";
    QTest::newRow("jpeg upper") << "C:/pics/a.JPEG" << "image/jpeg";
    QTest::newRow("png") << "shot.png" << "image/png";
    QTest::newRow("gif") << "x.gif" << "image/gif";
    QTest::newRow("zip upper") << "/logs/app.ZIP" << "application/zip";
    QTest::newRow("txt") << "notes.txt" << "text/plain";
    QTest::newRow("no suffix") << "/tmp/README" << "application/octet-stream";
    QTest::newRow("last suffix only") << "logs.tar.gz" << "application/octet-stream";
    QTest::newRow("unknown") << "talk.pdf" << "application/octet-stream";
    QTest::newRow("blank after suffix") << "a.png " << "image/png";
}

void TestHttpMgr::contentType()
{
    QFETCH(QString, path);
    QFETCH(QString, type);
    QCOMPARE(m_mgr->guessFileContentType(path), type);
}

// The rows show the name is built from the last two path segments joined by "_" plus "_failure".
// With a trailing slash the last segment is empty, giving "PcStudents__failure". With no slash the
// whole text is used, and an empty URL gives "_failure".
void TestHttpMgr::failureActionName_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("api path") << "http://127.0.0.1:1/QXV1/PcStudents/login"
                              << "PcStudents_login_failure";
    QTest::newRow("trailing slash") << "http://127.0.0.1:1/QXV1/PcStudents/"
                                    << "PcStudents__failure";
    QTest::newRow("no slash") << "login" << "login_failure";
    QTest::newRow("empty") << "" << "_failure";
}

void TestHttpMgr::failureActionName()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    // The leading :: picks the free function declared with HttpMgr, not this test slot of the same
    // name.
    QCOMPARE(::failureActionName(url), name);
}

// A null variant, and a cookie list without the session cookie, both leave the stored id as it
// was; only a matching cookie replaces it.
void TestHttpMgr::sessionIdFromCookies()
{
    // A known starting value makes "left unchanged" something the later checks can see.
    m_mgr->setPhpSessionId(QStringLiteral("before"));

    m_mgr->SavePhpSessionId(QVariant());
    QCOMPARE(m_mgr->getPhpSessionId(), QStringLiteral("before"));

    const QList<QNetworkCookie> others{QNetworkCookie("lang", "en")};
    m_mgr->SavePhpSessionId(QVariant::fromValue(others));
    QCOMPARE(m_mgr->getPhpSessionId(), QStringLiteral("before"));

    // Any case of the name; with several the last one wins.
    const QList<QNetworkCookie> sessions{QNetworkCookie("phpsessid", "first"),
                                         QNetworkCookie("lang", "en"),
                                         QNetworkCookie("PhpSessId", "second")};
    m_mgr->SavePhpSessionId(QVariant::fromValue(sessions));
    QCOMPARE(m_mgr->getPhpSessionId(), QStringLiteral("second"));
}

// QMap keeps its keys sorted, so the insertion order source, b, a is sent as a, b, source; the
// check proves the sent order follows the map.
void TestHttpMgr::getSendsParamsInKeyOrder()
{
    const QString url = m_service.baseUrl() + QStringLiteral("/QXV1/Config/getAll");
    QMap<QString, QString> params;
    params.insert(QStringLiteral("source"), QStringLiteral("12"));
    params.insert(QStringLiteral("b"), QStringLiteral("2"));
    params.insert(QStringLiteral("a"), QStringLiteral("1"));

    // The caller owns the returned holder; unique_ptr deletes it when the case ends.
    std::unique_ptr<NetWorkReplyHolder> holder(m_mgr->get(url, params, -1));
    QVERIFY(holder);
    QCOMPARE(holder->getUrl(), url);
    QCOMPARE(run(holder.get()), (QStringList{"start", "success", "finish"}));

    const QJsonObject request = m_service.lastRequest(QStringLiteral("/QXV1/Config/getAll"));
    QCOMPARE(request.value("method").toString(), QStringLiteral("GET"));
    // query_order is the order in which the service saw the keys arrive.
    QCOMPARE(toStringList(request.value("query_order")), (QStringList{"a", "b", "source"}));
}

// With no params, the URL's own query ("?avinfo") is sent as is. With any params, the whole query
// is replaced, so avinfo disappears and only x=1 arrives.
void TestHttpMgr::getKeepsOrReplacesOwnQuery()
{
    const QString url = m_service.fixtureUrl(QStringLiteral("lesson-audio.mp3")) + "?avinfo";
    const QString path = QStringLiteral("/files/lesson-audio.mp3");

    std::unique_ptr<NetWorkReplyHolder> kept(m_mgr->get(url, {}, -1));
    QCOMPARE(run(kept.get()), (QStringList{"start", "success", "finish"}));
    QVERIFY(m_service.lastRequest(path).value("query").toObject().contains("avinfo"));

    // This reset makes the second lastRequest(path) see only the request made with params.
    m_service.reset();
    QMap<QString, QString> params;
    params.insert(QStringLiteral("x"), QStringLiteral("1"));
    std::unique_ptr<NetWorkReplyHolder> replaced(m_mgr->get(url, params, -1));
    run(replaced.get());
    const QJsonObject query = m_service.lastRequest(path).value("query").toObject();
    QVERIFY(!query.contains("avinfo"));
    QCOMPARE(query.value("x").toString(), QStringLiteral("1"));
}

// "+" must arrive as a literal plus, not a blank, and &, =, #, %, / and the non-ASCII letter must
// come back unchanged after the service decodes the query.
void TestHttpMgr::getCarriesPlusAndReservedCharacters()
{
    QMap<QString, QString> params;
    params.insert(QStringLiteral("email"), QStringLiteral("t+1@example.com"));
    params.insert(QStringLiteral("text"), QStringLiteral("a b&c=d#e%f/ü"));
    std::unique_ptr<NetWorkReplyHolder> holder(
        m_mgr->get(m_service.baseUrl() + "/QXV1/Config/getAll", params, -1));
    run(holder.get());

    const QJsonObject query =
        m_service.lastRequest(QStringLiteral("/QXV1/Config/getAll")).value("query").toObject();
    QCOMPARE(query.value("email").toString(), QStringLiteral("t+1@example.com"));
    QCOMPARE(query.value("text").toString(), QStringLiteral("a b&c=d#e%f/ü"));
}

// Expected bodies: the unreserved characters - . _ ~ stay as they are, and everything else becomes
// percent-encoded UTF-8. A blank becomes %20, not +. An existing "%2B" is encoded again ("%"
// becomes %25), so "100%2B" goes out as "100%252B".
void TestHttpMgr::postEncodesForm_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("plain") << "abc-1.2_x~" << "abc-1.2_x~";
    QTest::newRow("plus") << "t+1@example.com" << "t%2B1%40example.com";
    QTest::newRow("blank") << "two words" << "two%20words";
    QTest::newRow("ampersand and equals") << "a&b=c" << "a%26b%3Dc";
    QTest::newRow("percent") << "100%2B" << "100%252B";
    QTest::newRow("non-ascii") << QStringLiteral("课堂") << "%E8%AF%BE%E5%A0%82";
    QTest::newRow("empty") << "" << "";
}

void TestHttpMgr::postEncodesForm()
{
    QFETCH(QString, value);
    QFETCH(QString, encoded);

    QMap<QString, QString> params;
    params.insert(QStringLiteral("comment"), value);
    // A second key fixes the body order: QMap sorts class_id before comment, giving
    // "class_id=10001&comment=…".
    params.insert(QStringLiteral("class_id"), QStringLiteral("10001"));
    std::unique_ptr<NetWorkReplyHolder> holder(
        m_mgr->post(m_service.baseUrl() + "/QXV1/PcClass/saveComment", params, -1));
    QVERIFY(holder);
    run(holder.get());

    const QJsonObject request = m_service.lastRequest(QStringLiteral("/QXV1/PcClass/saveComment"));
    QCOMPARE(request.value("method").toString(), QStringLiteral("POST"));
    QCOMPARE(request.value("body").toString(), "class_id=10001&comment=" + encoded);
    // The service's decoded form must give back the exact value, so encoding and decoding
    // round-trip.
    QCOMPARE(request.value("form").toObject().value("comment").toString(), value);
    QCOMPARE(toStringList(request.value("form_order")), (QStringList{"class_id", "comment"}));
}

// Even with no params at all, the POST must carry the form content type.
void TestHttpMgr::postSendsFormContentType()
{
    std::unique_ptr<NetWorkReplyHolder> holder(
        m_mgr->post(m_service.baseUrl() + "/QXV1/PcClass/saveComment", {}, -1));
    run(holder.get());
    const QJsonObject headers = m_service.lastRequest(QStringLiteral("/QXV1/PcClass/saveComment"))
                                    .value("headers")
                                    .toObject();
    // The service stores header names in lower case, so the key is "content-type".
    QCOMPARE(headers.value("content-type").toString(),
             QStringLiteral("application/x-www-form-urlencoded"));
}

// A 3000-byte file named with an upper-case suffix is uploaded next to two text params. The
// service must see one file part, with the field name, the file name in its original case, the
// type guessed from ".ZIP" and the full size, plus the params as ordinary form fields.
void TestHttpMgr::uploadSendsFileAndTextParts()
{
    QTemporaryDir dir;
    const QString filePath = dir.filePath(QStringLiteral("app.ZIP"));
    QFile file(filePath);
    // The file is written and closed before upload() so its full size is on disk when it is read.
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray content(3000, 'z');
    file.write(content);
    file.close();

    QMap<QString, QString> params;
    params.insert(QStringLiteral("user_id"), QStringLiteral("20001"));
    params.insert(QStringLiteral("source"), QStringLiteral("12"));
    std::unique_ptr<NetWorkReplyHolder> holder(m_mgr->upload(
        m_service.baseUrl() + "/QXV1/Public/pcLogUpload", QStringLiteral("appLog"), filePath, params));
    QVERIFY(holder);
    QCOMPARE(run(holder.get()), (QStringList{"start", "success", "finish"}));

    const QJsonObject request = m_service.lastRequest(QStringLiteral("/QXV1/Public/pcLogUpload"));
    const QJsonArray files = request.value("files").toArray();
    QCOMPARE(files.size(), 1);
    const QJsonObject part = files.first().toObject();
    QCOMPARE(part.value("field").toString(), QStringLiteral("appLog"));
    QCOMPARE(part.value("filename").toString(), QStringLiteral("app.ZIP"));
    QCOMPARE(part.value("content_type").toString(), QStringLiteral("application/zip"));
    QCOMPARE(part.value("size").toInt(), content.size());
    const QJsonObject form = request.value("form").toObject();
    QCOMPARE(form.value("user_id").toString(), QStringLiteral("20001"));
    QCOMPARE(form.value("source").toString(), QStringLiteral("12"));
}

// A file named "dump" has no suffix, so the part's type falls back to application/octet-stream and
// its name is sent unchanged.
void TestHttpMgr::uploadGuessesOctetStreamForUnknownSuffix()
{
    QTemporaryDir dir;
    const QString filePath = dir.filePath(QStringLiteral("dump"));
    QVERIFY(TestUtil::writeFile(filePath, "x"));

    std::unique_ptr<NetWorkReplyHolder> holder(m_mgr->upload(
        m_service.baseUrl() + "/QXV1/Public/chatPic", QStringLiteral("chatPic"), filePath, {}));
    run(holder.get());
    const QJsonObject part = m_service.lastRequest(QStringLiteral("/QXV1/Public/chatPic"))
                                 .value("files")
                                 .toArray()
                                 .first()
                                 .toObject();
    QCOMPARE(part.value("content_type").toString(), QStringLiteral("application/octet-stream"));
    QCOMPARE(part.value("filename").toString(), QStringLiteral("dump"));
}

// upload() still returns a holder for a file that does not exist. The holder reports start, a
// failure with REQUEST_REFUSED_ERROR_CODE and finish, and the service never sees the request.
void TestHttpMgr::uploadOfUnreadableFileIsNotSent()
{
    QTemporaryDir dir;
    std::unique_ptr<NetWorkReplyHolder> holder(
        m_mgr->upload(m_service.baseUrl() + "/QXV1/Public/chatPic", QStringLiteral("chatPic"),
                      dir.filePath(QStringLiteral("missing.png")), {}));
    QVERIFY(holder);
    QCOMPARE(run(holder.get()),
             (QStringList{"start", QStringLiteral("failure:%1").arg(REQUEST_REFUSED_ERROR_CODE),
                          "finish"}));
    // lastRequest returns an empty object for a path that got no request.
    QVERIFY(m_service.lastRequest(QStringLiteral("/QXV1/Public/chatPic")).isEmpty());
}

// A login response sets the session id. The next GET must send it back as a PHPSESSID cookie, and
// the id must still be the same once that answer is read.
void TestHttpMgr::sessionCookieRecordedAndSentBack()
{
    // Starting from an empty id makes the non-empty check below prove that the login response set
    // it.
    m_mgr->setPhpSessionId(QString());
    QMap<QString, QString> login;
    login.insert(QStringLiteral("username"), QStringLiteral("13800000001"));
    login.insert(QStringLiteral("password"), HashUtility::stringToMd5(QStringLiteral("student123")));
    login.insert(QStringLiteral("source"), QStringLiteral("12"));
    login.insert(QStringLiteral("version"), QStringLiteral("1.1.5.1"));
    login.insert(QStringLiteral("sdk_type"), QStringLiteral("2"));
    std::unique_ptr<NetWorkReplyHolder> holder(
        m_mgr->post(m_service.baseUrl() + "/QXV1/PcStudents/login", login, 15000));
    QCOMPARE(run(holder.get()), (QStringList{"start", "success", "finish"}));

    const QString sessionId = m_mgr->getPhpSessionId();
    QVERIFY(!sessionId.isEmpty());

    std::unique_ptr<NetWorkReplyHolder> next(
        m_mgr->get(m_service.baseUrl() + "/QXV1/PcStudents/getBookedClassList", {}, -1));
    run(next.get());
    const QString cookie = m_service.lastRequest(QStringLiteral("/QXV1/PcStudents/getBookedClassList"))
                               .value("cookie")
                               .toString();
    // The cookie must carry the value sealed() gives for the recorded id; on failure the full
    // cookie is printed.
    QVERIFY2(cookie.contains("PHPSESSID=" + m_service.sealed(sessionId)), qPrintable(cookie));
    // The id sent back is recorded again, unchanged.
    QCOMPARE(m_mgr->getPhpSessionId(), sessionId);
}

// Only the calls that build the two requests run while the capture handler is installed. Since
// lines are present right after the calls return, the request logging happens inside post() and
// get() themselves.
void TestHttpMgr::passwordIsMaskedInLogLines()
{
    const QString hashed = HashUtility::stringToMd5(QStringLiteral("student123"));
    QMap<QString, QString> params;
    params.insert(QStringLiteral("username"), QStringLiteral("13800000001"));
    params.insert(QStringLiteral("password"), hashed);

    s_logLines.clear();
    // qInstallMessageHandler returns the handler it replaces; that handler is kept for forwarding
    // and for putting back.
    s_previousHandler = qInstallMessageHandler(captureMessage);
    std::unique_ptr<NetWorkReplyHolder> posted(
        m_mgr->post(m_service.baseUrl() + "/QXV1/PcStudents/login", params, -1));
    std::unique_ptr<NetWorkReplyHolder> got(
        m_mgr->get(m_service.baseUrl() + "/QXV1/Config/getAll", params, -1));
    // The handler is put back before any check, so a failing QVERIFY cannot leave the capture
    // handler installed for later cases.
    qInstallMessageHandler(s_previousHandler);

    QVERIFY(!s_logLines.isEmpty());
    for (const QString &line : qAsConst(s_logLines))
        QVERIFY2(!line.contains(hashed), qPrintable(line));
    // The username is logged as a plain key/value pair, so the masking is per key and not for all
    // values.
    QVERIFY(s_logLines.join('\n').contains(QStringLiteral("key:username, value:13800000001")));

    // The server still receives it.
    HolderRecorder postedEvents(posted.get());
    // No event loop has run since the requests were made, so the recorders attached now still get
    // the start entry the check below expects.
    HolderRecorder gotEvents(got.get());
    QTRY_VERIFY_WITH_TIMEOUT(postedEvents.ended() && gotEvents.ended(), 10000);
    QCOMPARE(postedEvents.events, (QStringList{"start", "success", "finish"}));
    QCOMPARE(m_service.lastRequest(QStringLiteral("/QXV1/PcStudents/login"))
                 .value("form")
                 .toObject()
                 .value("password")
                 .toString(),
             m_service.sealed(hashed));
}

// Each row points the service at a path that answers once with a redirect to the cover picture.
// Only get and download may fetch that target.
void TestHttpMgr::redirectsFollowedByGetAndDownloadOnly_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("followed");
    QTest::newRow("get") << "get" << "/QXV1/Config/getAll" << true;
    QTest::newRow("download") << "download" << "/files/courseware.pdf" << true;
    QTest::newRow("post") << "post" << "/QXV1/PcClass/saveComment" << false;
    QTest::newRow("upload") << "upload" << "/QXV1/Public/chatPic" << false;
}

void TestHttpMgr::redirectsFollowedByGetAndDownloadOnly()
{
    QFETCH(QString, operation);
    QFETCH(QString, from);
    QFETCH(bool, followed);
    const QString target = QStringLiteral("/files/cover.png");
    // "times": 1 makes only the first request to the path redirect, so a followed request gets a
    // normal answer from the target.
    QVERIFY(m_service.setFault(from, QStringLiteral("redirect"),
                               QJsonObject{{"location", target}, {"times", 1}}));

    QTemporaryDir dir;
    const QString url = m_service.baseUrl() + from;
    if (operation == QLatin1String("download")) {
        QObject parent;
        // The holder is a child of the local QObject, which deletes it when this branch ends.
        NetWorkDownloadReplyHolder *holder = m_mgr->download(&parent, url, dir.path());
        HolderRecorder recorder(holder);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.ended(), 10000);
        QCOMPARE(recorder.events, (QStringList{"start", "success", "finish"}));
        // The size check holds against the final answer's length.
        QFile stored(recorder.filePath);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QFile fixture(QStringLiteral(LESSONRY_SOURCE_DIR "/tools/lessonservice/fixtures/cover.png"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        // The stored bytes must be the redirect target's picture, not the PDF first asked for.
        QCOMPARE(stored.readAll(), fixture.readAll());
    } else {
        NetWorkReplyHolder *holder = nullptr;
        if (operation == QLatin1String("get")) {
            holder = m_mgr->get(url, {}, 5000);
        } else if (operation == QLatin1String("post")) {
            holder = m_mgr->post(url, {}, 5000);
        } else {
            const QString filePath = dir.filePath(QStringLiteral("shot.png"));
            QVERIFY(TestUtil::writeFile(filePath, "png"));
            // upload needs a real file on disk, or it would refuse before sending anything.
            holder = m_mgr->upload(url, QStringLiteral("chatPic"), filePath, {});
        }
        std::unique_ptr<NetWorkReplyHolder> owner(holder);
        // Post and upload that do not follow the redirect still end with success.
        QCOMPARE(run(holder), (QStringList{"start", "success", "finish"}));
    }

    // The original path is always requested. The target is requested only when the row says the
    // redirect is followed.
    QVERIFY(!m_service.lastRequest(from).isEmpty());
    QCOMPARE(!m_service.lastRequest(target).isEmpty(), followed);
}

// Every row must be refused before any request goes out: file, data, qrc and ftp schemes, an http
// URL with no host, and a bare path with no scheme.
void TestHttpMgr::downloadFetchesOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("url");
    const QString fixture = QStringLiteral(LESSONRY_SOURCE_DIR "/tools/lessonservice/fixtures/cover.png");
    QTest::newRow("file") << QUrl::fromLocalFile(fixture).toString();
    // An upper-case scheme must not slip past a case-sensitive check.
    QTest::newRow("file in capitals") << QStringLiteral("FILE://") + fixture;
    QTest::newRow("data") << QStringLiteral("data:application/pdf;base64,JVBERi0xLjQK");
    QTest::newRow("qrc") << QStringLiteral("qrc:/languages/change_language_CN.qm");
    QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1:1/courseware.pdf");
    QTest::newRow("no host") << QStringLiteral("http:///files/courseware.pdf");
    QTest::newRow("no scheme") << fixture;
}

void TestHttpMgr::downloadFetchesOnlyWebAddresses()
{
    QFETCH(QString, url);
    QTemporaryDir dir;
    QObject parent;
    NetWorkDownloadReplyHolder *holder = m_mgr->download(&parent, url, dir.path());
    HolderRecorder recorder(holder);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended(), 10000);
    QCOMPARE(recorder.events,
             (QStringList{"start", QStringLiteral("failure:%1").arg(REQUEST_REFUSED_ERROR_CODE), "finish"}));
    // Nothing may be written into the target folder, hidden files included.
    QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

LESSONRY_TEST_GUILESS_MAIN(TestHttpMgr)
#include "tst_httpmgr.moc"
