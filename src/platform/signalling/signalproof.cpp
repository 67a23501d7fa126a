#include "signalproof.h"

#include "signalframe.h"

#include <nettle/hmac.h>
#include <nettle/memops.h>

namespace agora_sdk_win {

SignalProof::SignalProof(std::string appId, std::string account, std::string session, std::string loginTimeMs)
{
    // Length-prefixed, so no two notices share one message.
    SignalFrame frame;
    frame.kind = SignalFrame::Login;
    frame.fields = { std::move(appId), std::move(account), std::move(session), std::move(loginTimeMs) };
    m_message = frame.encode();
}

std::string SignalProof::make(const std::string &key) const
{
    if (key.empty())
        return std::string();
    // Nettle keeps no global state: nothing of it runs at the exit, while
    // threads may still be at work (OpenSSL's exit handler would).
    hmac_sha256_ctx context;
    hmac_sha256_set_key(&context, key.size(), reinterpret_cast<const uint8_t *>(key.data()));
    hmac_sha256_update(&context, m_message.size(), reinterpret_cast<const uint8_t *>(m_message.data()));
    uint8_t digest[SHA256_DIGEST_SIZE];
    hmac_sha256_digest(&context, sizeof digest, digest);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(sizeof digest * 2);
    for (const uint8_t byte : digest) {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0xf]);
    }
    return hex;
}

bool SignalProof::isMadeBy(const std::string &key, const std::string &proof) const
{
    const std::string expected = make(key);
    if (expected.empty() || proof.size() != expected.size())
        return false;
    return memeql_sec(expected.data(), proof.data(), expected.size()) != 0;
}

} // namespace agora_sdk_win
