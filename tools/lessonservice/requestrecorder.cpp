/*
 * Turns each parsed request into a JSON entry for the request log, replacing secret values with
 * HMAC-SHA256 seals under a random key made at construction. isSecret decides by parameter name;
 * addItems, sealedForm, sealedCookies and sealedBody apply the seal to query and form fields, the
 * cookie header and the raw body, and toJson assembles the entry. record, entries and clear share
 * m_entries under m_mutex, capped at kMaxEntries with the oldest dropped first. sealedTarget
 * serves log lines outside the entries.
 */
#include "requestrecorder.h"

#include "parsedrequest.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>

namespace {

// 8 words of 4 bytes give a 32-byte key, made anew for each run, so seals from different runs
// never match.
const int kKeyWords = 8;

// The parameters that sign in, or let a session observe a class.
bool isSecret(const QString &name)
{
    // "password" may appear anywhere in any case ("newPassword", "PASSWORD2"), while "token" must
    // match exactly and case-sensitively.
    return name.contains(QLatin1String("password"), Qt::CaseInsensitive) || name == QLatin1String("token");
}

bool hasSecret(const NameValueList &items)
{
    return std::any_of(items.cbegin(), items.cend(), [](const auto &item) { return isSecret(item.first); });
}

} // namespace

RequestRecorder::RequestRecorder()
    : m_key(kKeyWords * static_cast<int>(sizeof(quint32)), Qt::Uninitialized)
{
    // The system generator is Qt's cryptographically secure source; fillRange writes the 8 words
    // straight into the key's buffer.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(m_key.data()), kKeyWords);
}

QString RequestRecorder::seal(const QString &secret) const
{
    // The MAC is 32 bytes, so a seal is 64 hex characters; within one run equal secrets give equal
    // seals, which lets a reader compare them.
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(secret.toUtf8(), m_key, QCryptographicHash::Sha256).toHex());
}

void RequestRecorder::addItems(const NameValueList &items, QJsonObject &values, QJsonArray &order) const
{
    for (const auto &item : items) {
        // A repeated name keeps only its last value in values, while order keeps every occurrence:
        // "a=1&a=2" gives {"a":"2"} and ["a","a"].
        values.insert(item.first, isSecret(item.first) ? seal(item.second) : item.second);
        order.append(item.first);
    }
}

// Each cookie's name is kept, its value sealed.
QString RequestRecorder::sealedCookies(const QString &cookieHeader) const
{
    QStringList cookies;
    for (const QString &cookie : cookieHeader.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString pair = cookie.trimmed();
        const int equals = pair.indexOf(QLatin1Char('='));
        // A cookie without '=' is sealed whole; otherwise the name and '=' stay readable:
        // "sid=abc; theme" becomes "sid=<seal>; <seal>".
        cookies.append(equals < 0 ? seal(pair) : pair.left(equals + 1) + seal(pair.mid(equals + 1)));
    }
    return cookies.join(QStringLiteral("; "));
}

// Name=value pairs written again with the secrets' values sealed.
QString RequestRecorder::sealedForm(const NameValueList &items) const
{
    QStringList fields;
    for (const auto &item : items) {
        // Names and non-secret values are percent-encoded anew, so the rewritten text may be
        // spelled differently from what the client sent; seals are hex and need no encoding.
        fields.append(QString::fromLatin1(QUrl::toPercentEncoding(item.first)) + QLatin1Char('=')
                      + (isSecret(item.first) ? seal(item.second) : QString::fromLatin1(QUrl::toPercentEncoding(item.second))));
    }
    return fields.join(QLatin1Char('&'));
}

// A form body that carries a secret is written again from its sealed fields.
QString RequestRecorder::sealedBody(const ParsedRequest &request) const
{
    // Multipart bodies are left empty here; their fields and files are recorded under form and
    // files.
    if (request.multipart)
        return QString();
    // A body without a secret field, JSON included, is kept as sent.
    if (!hasSecret(request.form))
        return QString::fromUtf8(request.body);
    return sealedForm(request.form);
}

QString RequestRecorder::sealedTarget(const QByteArray &target) const
{
    const NameValueList query = RequestParsing::parseUrlEncoded(RequestParsing::queryOfTarget(target));
    if (!hasSecret(query))
        return QString::fromUtf8(target);
    const int mark = target.indexOf('?');
    // A secret in the query implies a '?' is present. "/login?user=a&password=x" becomes
    // "/login?user=a&password=<64 hex>".
    return QString::fromUtf8(target.left(mark)) + QLatin1Char('?') + sealedForm(query);
}

void RequestRecorder::record(const ParsedRequest &request)
{
    // The entry, with its hashing and sealing, is built before the lock is taken, so worker
    // threads hold the mutex only for the list update.
    const QJsonObject entry = toJson(request);
    std::lock_guard<std::mutex> lock(m_mutex);
    // At the cap the oldest entry goes before the new one is added, so the list never exceeds
    // kMaxEntries.
    if (m_entries.size() >= kMaxEntries)
        m_entries.removeFirst();
    m_entries.append(entry);
}

QJsonArray RequestRecorder::entries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QJsonArray array;
    // The copy is made under the lock, so the caller gets a consistent snapshot even while other
    // threads record.
    for (const QJsonObject &entry : m_entries)
        array.append(entry);
    return array;
}

void RequestRecorder::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

QJsonObject RequestRecorder::toJson(const ParsedRequest &request) const
{
    QJsonObject query;
    QJsonArray queryOrder;
    addItems(request.query, query, queryOrder);
    QJsonObject form;
    QJsonArray formOrder;
    addItems(request.form, form, formOrder);

    // Repeated header lines are joined as HTTP allows.
    QJsonObject headers;
    for (const auto &header : request.headers) {
        // The cookie header is matched by its lowercase name, which is how the router hands
        // headers in.
        const QString value = header.first == QLatin1String("cookie") ? sealedCookies(header.second) : header.second;
        const QString previous = headers.value(header.first).toString();
        // Two "accept: a" and "accept: b" lines become "a, b"; a value that was empty counts as
        // absent and is replaced.
        headers.insert(header.first, previous.isEmpty() ? value : previous + QStringLiteral(", ") + value);
    }

    QJsonArray files;
    for (const UploadedPart &part : request.files) {
        files.append(QJsonObject{
            { QStringLiteral("field"), part.field },
            { QStringLiteral("filename"), part.filename },
            { QStringLiteral("size"), part.data.size() },
            { QStringLiteral("content_type"), part.contentType },
            { QStringLiteral("md5"), QString::fromLatin1(QCryptographicHash::hash(part.data, QCryptographicHash::Md5).toHex()) },
        });
    }

    return QJsonObject{
        { QStringLiteral("method"), request.method },
        { QStringLiteral("path"), request.path },
        { QStringLiteral("query"), query },
        { QStringLiteral("query_order"), queryOrder },
        { QStringLiteral("form"), form },
        { QStringLiteral("form_order"), formOrder },
        { QStringLiteral("headers"), headers },
        { QStringLiteral("cookie"), headers.value(QStringLiteral("cookie")).toString() },
        { QStringLiteral("body"), sealedBody(request) },
        { QStringLiteral("files"), files },
    };
}
