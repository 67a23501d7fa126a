#ifndef CONTROLDOOR_H
#define CONTROLDOOR_H

#include <QByteArray>

struct ParsedRequest;

// Who may use the control calls: they offer installers and stop classes,
// and every local user can reach the service's port, so only the holder
// of a token made for this run gets through. The token is told to whoever
// started the service alone (on its output) and comes back in the
// X-Lessonry-Control header.
class ControlDoor
{
public:
    static constexpr const char *kHeader = "x-lessonry-control";

    ControlDoor();

    // In hexadecimal.
    QByteArray token() const { return m_token; }
    bool admits(const ParsedRequest &request) const;

private:
    QByteArray m_token;
};

#endif // CONTROLDOOR_H
