#ifndef OPENSSLEXIT_H
#define OPENSSLEXIT_H

// OpenSSL frees its global state from an exit handler of its own and
// assumes no other thread uses it then. This client's other threads may:
// GStreamer's pooled threads that ran DTLS end when they have been idle a
// while, and each runs OpenSSL's per-thread clean-up as it ends, so an exit
// soon after a lesson could crash inside OpenSSL's exit handler. OpenSSL is
// loaded only where something needs it (Qt Network, GStreamer's DTLS); the
// first of those calls keepThroughExit() first, and the process then ends
// with OpenSSL's state as it is: the system frees it with the process.
namespace OpenSslExit {

enum class Outcome {
    Kept,          // set here, before anything else started OpenSSL
    AlreadyLoaded, // loaded before this call: it may have set its exit handler already
    Unavailable,   // no OpenSSL on the system: nothing to keep
};

// Loads OpenSSL's crypto library and starts it without its exit handler.
// Only the first call does anything; later ones return its outcome.
// Thread-safe.
Outcome keepThroughExit();

} // namespace OpenSslExit

#endif // OPENSSLEXIT_H
