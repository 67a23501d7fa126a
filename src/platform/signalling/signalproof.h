#ifndef SIGNALPROOF_H
#define SIGNALPROOF_H

#include <string>

namespace agora_sdk_win {

// What a login notice says, and the proof that a session of the account
// wrote it: an HMAC (SHA-256) with the account's signalling key (the login
// token the lesson service hands to that user alone) over the fields. Only
// the account's own sessions hold the key, so a classmate cannot end
// another's session with a notice of its own.
class SignalProof
{
public:
    SignalProof(std::string appId, std::string account, std::string session, std::string loginTimeMs);

    // Lowercase hexadecimal; empty for an empty key: such a session can
    // prove nothing.
    std::string make(const std::string &key) const;
    // Compared in constant time; false for an empty key.
    bool isMadeBy(const std::string &key, const std::string &proof) const;

private:
    std::string m_message;
};

} // namespace agora_sdk_win

#endif // SIGNALPROOF_H
