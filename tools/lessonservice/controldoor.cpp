#include "controldoor.h"

#include "parsedrequest.h"

#include <QRandomGenerator>

namespace {

const int kTokenWords = 4;

} // namespace

ControlDoor::ControlDoor()
{
    quint32 words[kTokenWords];
    QRandomGenerator::system()->fillRange(words);
    m_token = QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex();
}

bool ControlDoor::admits(const ParsedRequest &request) const
{
    int sent = 0;
    QByteArray given;
    for (const auto &header : request.headers) {
        if (header.first == QLatin1String(kHeader)) {
            ++sent;
            given = header.second.trimmed().toLatin1();
        }
    }
    // Compared in full whatever differs first: the time taken tells nothing
    // of how much of a guess was right.
    if (sent != 1 || given.size() != m_token.size())
        return false;
    char difference = 0;
    for (int i = 0; i < m_token.size(); ++i)
        difference |= char(given.at(i) ^ m_token.at(i));
    return difference == 0;
}
