// Ends the process the way the client may end after a lesson: threads that
// used OpenSSL (as GStreamer's pooled threads that ran DTLS do) end while
// the main thread runs the exit handlers.
//   helper_opensslexit keep   OpenSSL started as the client starts it
//   helper_opensslexit late   OpenSSL started by someone else first
//   helper_opensslexit engine the RTC engine made first, then OpenSSL
//                             started as GStreamer's DTLS starts it
// Prints the outcome of OpenSslExit::keepThroughExit(); exits 0.

#include "platform/opensslexit.h"
#include "platform/rtc/rtcengine.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <thread>

namespace {

const char *outcomeName(OpenSslExit::Outcome outcome)
{
    switch (outcome) {
    case OpenSslExit::Outcome::Kept:
        return "kept";
    case OpenSslExit::Outcome::AlreadyLoaded:
        return "already-loaded";
    case OpenSslExit::Outcome::Unavailable:
        break;
    }
    return "unavailable";
}

} // namespace

int main(int argc, char *argv[])
{
    const bool late = argc > 1 && std::strcmp(argv[1], "late") == 0;
    const bool engine = argc > 1 && std::strcmp(argv[1], "engine") == 0;
    // Made and left as a program that uses only the engine would: the
    // threads below stand for its media's.
    if (engine && !createAgoraRtcEngine())
        return 4;
    if (late || engine) {
        void *library = dlopen("libcrypto.so.3", RTLD_NOW);
        using InitCrypto = int (*)(uint64_t, const void *);
        const auto init = library ? reinterpret_cast<InitCrypto>(dlsym(library, "OPENSSL_init_crypto")) : nullptr;
        if (!init || init(0, nullptr) != 1)
            return 2;
    }
    std::printf("%s\n", outcomeName(OpenSslExit::keepThroughExit()));
    std::fflush(stdout);
    if (late)
        return 0;

    void *library = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_NOLOAD);
    using RandBytes = int (*)(unsigned char *, int);
    const auto randBytes = library ? reinterpret_cast<RandBytes>(dlsym(library, "RAND_bytes")) : nullptr;
    if (!randBytes)
        return 3;
    // Each thread takes OpenSSL's per-thread state, then waits; all are let
    // go together with the exit, and end while it runs.
    static std::atomic<int> ready { 0 };
    static std::atomic<bool> go { false };
    const int threads = 8;
    for (int i = 0; i < threads; ++i) {
        std::thread([randBytes] {
            unsigned char bytes[32];
            randBytes(bytes, sizeof bytes);
            ++ready;
            while (!go.load())
                std::this_thread::yield();
            for (int round = 0; round < 100; ++round)
                randBytes(bytes, sizeof bytes);
        }).detach();
    }
    while (ready.load() < threads)
        std::this_thread::yield();
    go = true;
    std::exit(0);
}
