/*
 * Builds each HTTP request from a URL and string parameters, sends it through one lazily created
 * QNetworkAccessManager, and wraps the reply in a holder object that is returned to the caller.
 * Where the manager returns no reply, an upload file cannot be opened, or a download address is
 * blank or not a web address, the same holder types are made through createRefused with
 * REQUEST_REFUSED_ERROR_CODE instead. Parameters are logged only after LogSecrets masking. The
 * suffix table that init fills is read by guessFileContentType for upload file parts, and the
 * PHPSESSID methods only store and return a string.
 */
#include "mgr/http/httpmgr.h"

#include "mgr/http/networkdownloadreplyholder.h"
#include "mgr/http/networkreplyholder.h"
#include "platform/opensslexit.h"
#include "utility/downloadutil.h"
#include "utility/logsecrets.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

// Fallback content type for a file with no suffix or with a suffix missing from the table.
const char kOctetStream[] = "application/octet-stream";

// A quote or line break in a header value would end it early; encode them
// as browsers do in multipart names.
QString headerSafe(QString text)
{
    // Example: a file name a"b.png becomes a%22b.png, so the quoted filename value in the header
    // still ends at its own closing quote.
    text.replace(QLatin1Char('"'), QLatin1String("%22"));
    text.replace(QLatin1Char('\r'), QLatin1String("%0D"));
    text.replace(QLatin1Char('\n'), QLatin1String("%0A"));
    return text;
}

} // namespace

HttpMgr::HttpMgr() = default;

HttpMgr::~HttpMgr() = default;

QNetworkAccessManager &HttpMgr::manager()
{
    // Only the first call creates the manager; later calls reuse it, so every request shares its
    // connection cache.
    if (!m_manager) {
        // Before Qt Network can load OpenSSL for an https request.
        OpenSslExit::keepThroughExit();
        m_manager = std::make_unique<QNetworkAccessManager>();
    }
    return *m_manager;
}

void HttpMgr::init()
{
    // Keys are stored lower case because guessFileContentType lowers the suffix before the lookup,
    // so "PNG" also finds image/png.
    m_contentTypes[QStringLiteral("jpg")] = QStringLiteral("image/jpeg");
    m_contentTypes[QStringLiteral("jpeg")] = QStringLiteral("image/jpeg");
    m_contentTypes[QStringLiteral("png")] = QStringLiteral("image/png");
    m_contentTypes[QStringLiteral("gif")] = QStringLiteral("image/gif");
    m_contentTypes[QStringLiteral("zip")] = QStringLiteral("application/zip");
    m_contentTypes[QStringLiteral("txt")] = QStringLiteral("text/plain");
}

QString HttpMgr::paramsToLogText(const QMap<QString, QString> &params)
{
    QString text;
    // The masked copy feeds only this text; the callers still send the real values.
    const QMap<QString, QString> masked = LogSecrets::maskedParams(params);
    for (auto it = masked.cbegin(); it != masked.cend(); ++it)
        text += QStringLiteral("key:%1, value:%2").arg(it.key(), it.value());
    return text;
}

QByteArray HttpMgr::encodeParams(const QMap<QString, QString> &params)
{
    QByteArray encoded;
    // QMap iterates in key order, so the same parameters always encode to the same bytes, e.g.
    // {b:"x y", a:"1+2"} gives "a=1%2B2&b=x%20y"; an empty map gives an empty array.
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        if (!encoded.isEmpty())
            encoded += '&';
        encoded += QUrl::toPercentEncoding(it.key());
        encoded += '=';
        encoded += QUrl::toPercentEncoding(it.value());
    }
    return encoded;
}

NetWorkReplyHolder *HttpMgr::get(const QString &url, const QMap<QString, QString> &params,
                                 int timeoutMilliseconds)
{
    qInfo("get url:%s, params:%s", qUtf8Printable(url), qUtf8Printable(paramsToLogText(params)));

    // TolerantMode accepts an address with stray unencoded characters instead of marking it
    // invalid.
    QUrl requestUrl(url, QUrl::TolerantMode);
    if (!params.isEmpty())
        requestUrl.setQuery(QString::fromLatin1(encodeParams(params)), QUrl::StrictMode);

    QNetworkRequest request(requestUrl);
    // Redirects are followed unless one would go from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);

    QNetworkReply *reply = manager().get(request);
    if (!reply) {
        qCritical("reply is null");
        return NetWorkReplyHolder::createRefused(url, REQUEST_REFUSED_ERROR_CODE);
    }
    return new NetWorkReplyHolder(reply, url, timeoutMilliseconds);
}

NetWorkReplyHolder *HttpMgr::post(const QString &url, const QMap<QString, QString> &params,
                                  int timeoutMilliseconds)
{
    qInfo("post url:%s, params:%s", qUtf8Printable(url), qUtf8Printable(paramsToLogText(params)));

    // No redirect policy is set here, unlike get and download.
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));

    // The body keeps the real values; only the debug line below encodes a masked copy, so the log
    // shows the same shape without the secrets.
    const QByteArray body = encodeParams(params);
    qDebug("postData:%s", encodeParams(LogSecrets::maskedParams(params)).constData());

    QNetworkReply *reply = manager().post(request, body);
    if (!reply) {
        qCritical("reply is null");
        return NetWorkReplyHolder::createRefused(url, REQUEST_REFUSED_ERROR_CODE);
    }
    return new NetWorkReplyHolder(reply, url, timeoutMilliseconds);
}

NetWorkReplyHolder *HttpMgr::upload(const QString &url, const QString &fileControlName,
                                    const QString &filePath, const QMap<QString, QString> &params)
{
    qInfo("upload url:%s, fileControlName:%s, filePath:%s", qUtf8Printable(url),
          qUtf8Printable(fileControlName), qUtf8Printable(filePath));

    // On the heap because the multipart body reads from the file after this function has returned.
    auto *file = new QFile(filePath);
    if (!file->open(QIODevice::ReadOnly)) {
        // An unopened body would go out as an empty file that a lenient
        // server accepts; the caller must hear that nothing was sent.
        qCritical("open file failed");
        delete file;
        return NetWorkReplyHolder::createRefused(url, REQUEST_REFUSED_ERROR_CODE);
    }

    // Owns the file once it is reparented below, and is itself reparented to the reply after a
    // successful post.
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);

    QHttpPart filePart;
    // For example "photo.JPG" gives image/jpeg and "notes" gives application/octet-stream.
    filePart.setHeader(QNetworkRequest::ContentTypeHeader, guessFileContentType(filePath));
    filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data;name=\"%1\";filename=\"%2\"")
                           .arg(headerSafe(fileControlName),
                                headerSafe(QFileInfo(filePath).fileName())));
    filePart.setBodyDevice(file);
    // From here on, deleting multiPart also deletes the file, which the null-reply path below
    // relies on.
    file->setParent(multiPart);
    multiPart->append(filePart);

    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        QHttpPart textPart;
        textPart.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"%1\"").arg(headerSafe(it.key())));
        // Values go out in the local 8-bit encoding, which need not be UTF-8.
        textPart.setBody(it.value().toLocal8Bit());
        multiPart->append(textPart);
    }

    QNetworkRequest request{QUrl(url, QUrl::TolerantMode)};
    QNetworkReply *reply = manager().post(request, multiPart);
    if (!reply) {
        qCritical("reply is null");
        // Also closes and deletes the file, its child.
        delete multiPart;
        return NetWorkReplyHolder::createRefused(url, REQUEST_REFUSED_ERROR_CODE);
    }
    // The body and its file live exactly as long as the reply.
    multiPart->setParent(reply);
    // -1 is the no-time-out value, so a slow large upload is not cut off by a timer.
    return new NetWorkReplyHolder(reply, url, -1);
}

NetWorkDownloadReplyHolder *HttpMgr::download(QObject *parent, const QString &url,
                                              const QString &dirPath)
{
    qInfo("download urlString:%s, path:%s", qUtf8Printable(url), qUtf8Printable(dirPath));

    // A blank or whitespace-only address is refused before its scheme is looked at.
    if (url.trimmed().isEmpty()) {
        qCritical("download refused: empty url");
        return NetWorkDownloadReplyHolder::createRefused(parent, url, dirPath,
                                                         REQUEST_REFUSED_ERROR_CODE);
    }

    // Download addresses come from servers: only the web is fetched, never
    // a local file or an address that carries its own content.
    if (!DownloadUtil::isWebAddress(url)) {
        qCritical("download refused, not an http(s) address: %s", qUtf8Printable(url));
        return NetWorkDownloadReplyHolder::createRefused(parent, url, dirPath,
                                                         REQUEST_REFUSED_ERROR_CODE);
    }

    // With a null reply the holder connects nothing and starts no timers; its own check finds the
    // file again and posts the already-exists event.
    if (NetWorkDownloadReplyHolder::isFileAlreadyDownloaded(url, dirPath)) {
        qInfo("isFileAlreadyDownloaded true");
        return new NetWorkDownloadReplyHolder(parent, url, dirPath, nullptr);
    }

    // Same redirect policy as get: https is never followed down to http.
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // The size check compares the bytes on disk with the announced length,
    // which only holds for an unencoded body.
    request.setRawHeader("Accept-Encoding", "identity");

    QNetworkReply *reply = manager().get(request);
    if (!reply) {
        qCritical("reply is null");
        return NetWorkDownloadReplyHolder::createRefused(parent, url, dirPath,
                                                         REQUEST_REFUSED_ERROR_CODE);
    }
    // At once: the network thread reads without a bound until the limit
    // reaches it. Held up here for 20 ms (a loaded machine), a loopback
    // download had its whole 64 MB body in memory before the first read.
    reply->setReadBufferSize(NetWorkDownloadReplyHolder::kReadBufferBytes);
    return new NetWorkDownloadReplyHolder(parent, url, dirPath, reply);
}

QString HttpMgr::guessFileContentType(const QString &filePath)
{
    qInfo("guessFileContentType filePath:%s", qUtf8Printable(filePath));
    // Only the text after the last dot counts, e.g. "a.tar.gz" gives "gz", which the table does
    // not hold.
    const QString suffix = QFileInfo(filePath).suffix().trimmed();
    if (suffix.isEmpty()) {
        qCritical("no suffix");
        return QString::fromLatin1(kOctetStream);
    }
    // Before init has run the table is empty and every suffix falls back to octet-stream.
    const auto it = m_contentTypes.constFind(suffix.toLower());
    if (it == m_contentTypes.cend()) {
        qCritical("can't find content type with suffix:%s", qUtf8Printable(suffix));
        return QString::fromLatin1(kOctetStream);
    }
    return it.value();
}

void HttpMgr::SavePhpSessionId(const QVariant &cookies)
{
    // A variant that holds no cookie list yields an empty list, so nothing changes.
    const QList<QNetworkCookie> list = cookies.value<QList<QNetworkCookie>>();
    for (const QNetworkCookie &cookie : list) {
        qInfo("phpsessionid:name:%s, value:%s", cookie.name().constData(),
              cookie.value().constData());
        if (QString::fromUtf8(cookie.name()).toUpper() == QLatin1String("PHPSESSID"))
            setPhpSessionId(QString::fromUtf8(cookie.value()));
    }
}

void HttpMgr::setPhpSessionId(const QString &id)
{
    qInfo("phpsessionid:setPhpSessionId:%s", qUtf8Printable(id));
    // Stored as given; an empty id replaces the previous one.
    m_phpSessionId = id;
}

QString HttpMgr::getPhpSessionId() const
{
    return m_phpSessionId;
}

QString actionNameFromUrl(const QString &url)
{
    const QStringList parts = url.split(QLatin1Char('/'));
    if (parts.size() < 2)
        return url;
    return QStringLiteral("%1_%2").arg(parts.at(parts.size() - 2), parts.last());
}

QString failureActionName(const QString &url)
{
    // For example "api/PcStudents/login" gives "PcStudents_login_failure".
    return actionNameFromUrl(url) + QStringLiteral("_failure");
}
