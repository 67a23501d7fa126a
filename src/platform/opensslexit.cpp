#include "opensslexit.h"

#include <QtGlobal>

#include <dlfcn.h>
#include <mutex>
#include <openssl/crypto.h>

namespace OpenSslExit {

namespace {

// The library Qt Network and GStreamer's DTLS load (OpenSSL 3).
const char kCryptoLibrary[] = "libcrypto.so.3";

Outcome start()
{
    void *library = dlopen(kCryptoLibrary, RTLD_NOW | RTLD_NOLOAD);
    const bool loadedBefore = library != nullptr;
    // Never closed: once started, OpenSSL keeps itself loaded anyway.
    if (!library)
        library = dlopen(kCryptoLibrary, RTLD_NOW);
    if (!library)
        return Outcome::Unavailable;
    using InitCrypto = int (*)(uint64_t, const OPENSSL_INIT_SETTINGS *);
    const auto init = reinterpret_cast<InitCrypto>(dlsym(library, "OPENSSL_init_crypto"));
    // The first call that starts OpenSSL decides whether its exit handler
    // is set; a later one changes nothing, so one made here is harmless.
    if (!init || init(OPENSSL_INIT_NO_ATEXIT, nullptr) != 1) {
        qWarning("OpenSSL could not be started without its exit handler");
        return Outcome::Unavailable;
    }
    if (loadedBefore) {
        qWarning("OpenSSL was loaded before; if it was started then, its exit handler stays");
        return Outcome::AlreadyLoaded;
    }
    return Outcome::Kept;
}

} // namespace

Outcome keepThroughExit()
{
    static std::once_flag once;
    static Outcome outcome = Outcome::Unavailable;
    std::call_once(once, [] { outcome = start(); });
    return outcome;
}

} // namespace OpenSslExit
