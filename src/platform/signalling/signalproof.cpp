#include "signalproof.h"

#include "signalframe.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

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
    // Started without its exit handler, as the client starts it: threads
    // still at work during the exit would crash in it.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char *>(m_message.data()),
              m_message.size(), digest, &size))
        return std::string();
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        hex.push_back(digits[digest[i] >> 4]);
        hex.push_back(digits[digest[i] & 0xf]);
    }
    return hex;
}

bool SignalProof::isMadeBy(const std::string &key, const std::string &proof) const
{
    const std::string expected = make(key);
    if (expected.empty() || proof.size() != expected.size())
        return false;
    return CRYPTO_memcmp(expected.data(), proof.data(), expected.size()) == 0;
}

} // namespace agora_sdk_win
