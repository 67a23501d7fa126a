#ifndef RTCMEMBERCHAIN_H
#define RTCMEMBERCHAIN_H

#include <QByteArray>

// Proves that a member record on the relay comes from the member's own
// session, where anybody may publish: a hash chain. The session keeps a
// secret; link i is SHA-256 applied kLength - i times to it, so link
// kLength is the secret itself. A session shows link 0 in its first record
// and a later link in each record that changes something; its end (the
// will, or the leave) shows the secret. Whoever holds an earlier link
// checks that a later one hashes to it; nobody but the session can make
// the next one, and a link shown once is never good for a change again.
class RtcMemberChain
{
public:
    static constexpr int kLength = 1024;

    // A new secret.
    RtcMemberChain();

    int step() const { return m_step; }
    // Hexadecimal, as records carry them.
    QByteArray link() const { return m_link; }
    QByteArray secret() const;
    // Moves to the next link; false when only the end is left.
    bool advance();

    // Whether link at step comes after knownLink at knownStep of one chain.
    // Bounded work: at most kLength hashes.
    static bool follows(const QByteArray &knownLink, int knownStep, const QByteArray &link, int step);
    // A link as records carry it: 64 lowercase hexadecimal characters.
    static bool isLink(const QByteArray &text);

private:
    static QByteArray hashed(const QByteArray &rawLink, int times);

    QByteArray m_secret; // raw
    int m_step = 0;
    QByteArray m_link;
};

#endif // RTCMEMBERCHAIN_H
