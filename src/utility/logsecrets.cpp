#include "logsecrets.h"

namespace {

// The end of the JSON string that starts at text[begin] (a quote): the
// index after its closing quote, or the text's size when it is cut short.
int stringEnd(const QByteArray &text, int begin)
{
    for (int i = begin + 1; i < text.size(); ++i) {
        if (text.at(i) == '\\')
            ++i;
        else if (text.at(i) == '"')
            return i + 1;
    }
    return int(text.size());
}

int skipBlanks(const QByteArray &text, int i)
{
    while (i < text.size() && (text.at(i) == ' ' || text.at(i) == '\t' || text.at(i) == '\r' || text.at(i) == '\n'))
        ++i;
    return i;
}

// The end of the number or literal that starts at text[begin].
int scalarEnd(const QByteArray &text, int begin)
{
    int i = begin;
    while (i < text.size() && !QByteArray(",}] \t\r\n").contains(text.at(i)))
        ++i;
    return i;
}

} // namespace

QString LogSecrets::mask()
{
    return QStringLiteral("******");
}

bool LogSecrets::isSecretName(const QString &name)
{
    return name.contains(QLatin1String("password"), Qt::CaseInsensitive) || name == QLatin1String("token")
        || name.endsWith(QLatin1String("_key"));
}

QMap<QString, QString> LogSecrets::maskedParams(const QMap<QString, QString> &params)
{
    QMap<QString, QString> masked = params;
    for (auto it = masked.begin(); it != masked.end(); ++it) {
        if (isSecretName(it.key()))
            it.value() = mask();
    }
    return masked;
}

QByteArray LogSecrets::maskedJson(const QByteArray &text)
{
    QByteArray out;
    int copied = 0;
    int i = 0;
    while (i < text.size()) {
        if (text.at(i) != '"') {
            ++i;
            continue;
        }
        // A string followed by a colon is a name.
        const int nameEnd = stringEnd(text, i);
        const QString name = QString::fromUtf8(text.mid(i + 1, nameEnd - i - 2));
        int next = skipBlanks(text, nameEnd);
        if (next >= text.size() || text.at(next) != ':' || !isSecretName(name)) {
            i = nameEnd;
            continue;
        }
        const int value = skipBlanks(text, next + 1);
        if (value >= text.size() || text.at(value) == '{' || text.at(value) == '[') {
            i = value;
            continue;
        }
        const bool quoted = text.at(value) == '"';
        const int valueEnd = quoted ? stringEnd(text, value) : scalarEnd(text, value);
        out += text.mid(copied, value - copied);
        out += quoted ? '"' + mask().toLatin1() + '"' : mask().toLatin1();
        copied = valueEnd;
        i = valueEnd;
    }
    if (copied == 0)
        return text;
    out += text.mid(copied);
    return out;
}
