#ifndef OWNEDTHREADS_H
#define OWNEDTHREADS_H

class QObject;

// The worker threads an object owns (its QThread children), for a test to
// let them finish between its cases. Qt Test's logger is not safe against
// other threads logging while the test moves on to its next case or ends:
// a job still writing then crashed the program or hung its exit.
class OwnedThreads
{
public:
    // Waits until none of owner's threads runs and none is about to start
    // (a job that ends may start the next one from a queued call, which is
    // delivered here); false when they still run after timeoutMs.
    static bool waitUntilIdle(QObject *owner, int timeoutMs = 20000);
};

#endif // OWNEDTHREADS_H
