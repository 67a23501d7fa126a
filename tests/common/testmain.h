#ifndef TESTMAIN_H
#define TESTMAIN_H

// main() of a test program that uses the client's managers: it ends as the
// client's main() does. Once the application object is gone, the managers,
// and the network and worker threads they own, are released while the
// toolkit's globals still stand. Left to the process's exit, an HTTP
// request still in flight ran on in its network thread while those globals
// were being destroyed, and the program crashed after its last test. And
// messages of other threads reach QTestLib on the test thread
// (testmessages.h).

#include "mgr/singleton.h"
#include "testmessages.h"

// As QTEST_MAIN.
#define LESSONRY_TEST_MAIN(TestObject) \
    static int lessonryRunTests(int argc, char *argv[]) { TEST_MESSAGES_RUN(TestObject, TEST_MESSAGES_APPLICATION) } \
    LESSONRY_TEST_MAIN_RELEASING

// As QTEST_GUILESS_MAIN.
#define LESSONRY_TEST_GUILESS_MAIN(TestObject) \
    static int lessonryRunTests(int argc, char *argv[]) { TEST_MESSAGES_RUN(TestObject, QCoreApplication) } \
    LESSONRY_TEST_MAIN_RELEASING

#define LESSONRY_TEST_MAIN_RELEASING \
    int main(int argc, char *argv[]) \
    { \
        const int result = lessonryRunTests(argc, argv); \
        releaseSingletons(); \
        return result; \
    }

#endif // TESTMAIN_H
