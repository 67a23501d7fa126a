#ifndef LOGSECRETS_H
#define LOGSECRETS_H

#include <QByteArray>
#include <QMap>
#include <QString>

// What a log line shows of the secrets a request or an answer carries:
// their values are written as "******", their names and everything else
// as they were. A password signs in, the observer token lets a session
// watch a class, and a class's keys (the room's pin, the user's own
// signalling key, the recording key) let a reader of the log join the room
// or forge a notice; logs are kept in the profile and uploaded.
class LogSecrets
{
public:
    static QString mask();
    static bool isSecretName(const QString &name);

    static QMap<QString, QString> maskedParams(const QMap<QString, QString> &params);
    // The JSON text with the string and number values of the secret names
    // masked, at any depth; everything else byte for byte as it came. A
    // text that is not JSON is scanned the same way.
    static QByteArray maskedJson(const QByteArray &text);
};

#endif // LOGSECRETS_H
