#ifndef REQUESTRECORDER_H
#define REQUESTRECORDER_H

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

#include <mutex>

struct ParsedRequest;

// Keeps every request since the last reset, in arrival order, in the form
// the control call /__control/requests reports. Whatever would let a reader
// act as somebody (passwords, the observer token, cookies) is kept only
// sealed: its HMAC-SHA256 under a key of this run, in hexadecimal, which
// whoever started the service can compute to compare. Called from the
// server's worker threads.
class RequestRecorder
{
public:
    // A long session must not grow without end; the oldest go first.
    static constexpr int kMaxEntries = 20000;

    RequestRecorder();

    void record(const ParsedRequest &request);
    QJsonArray entries() const;
    void clear();

    // The key of the seals, in hexadecimal.
    QByteArray sealKey() const { return m_key.toHex(); }
    QString seal(const QString &secret) const;
    // A request target as the verbose log prints it: a query that carries
    // a secret is written again with its values sealed.
    QString sealedTarget(const QByteArray &target) const;

    QJsonObject toJson(const ParsedRequest &request) const;

private:
    QString sealedCookies(const QString &cookieHeader) const;
    void addItems(const QList<QPair<QString, QString>> &items, QJsonObject &values, QJsonArray &order) const;
    QString sealedForm(const QList<QPair<QString, QString>> &items) const;
    QString sealedBody(const ParsedRequest &request) const;

    QByteArray m_key;
    mutable std::mutex m_mutex;
    QVector<QJsonObject> m_entries;
};

#endif // REQUESTRECORDER_H
