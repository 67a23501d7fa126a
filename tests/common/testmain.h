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

#include <QCoreApplication>
#include <QTest>

// The application object QTEST_MAIN makes.
#if defined(QT_WIDGETS_LIB)
#include <QApplication>
#define LESSONRY_TEST_APPLICATION QApplication
#elif defined(QT_GUI_LIB)
#include <QGuiApplication>
#define LESSONRY_TEST_APPLICATION QGuiApplication
#else
#define LESSONRY_TEST_APPLICATION QCoreApplication
#endif

// As QTEST_MAIN, messages from other threads handed to the test thread.
#define LESSONRY_TEST_MAIN(TestObject) LESSONRY_TEST_MAIN_WITH(TestObject, LESSONRY_TEST_APPLICATION)

// As QTEST_GUILESS_MAIN, messages from other threads handed to the test
// thread.
#define LESSONRY_TEST_GUILESS_MAIN(TestObject) LESSONRY_TEST_MAIN_WITH(TestObject, QCoreApplication)

#define LESSONRY_TEST_MAIN_WITH(TestObject, Application) \
    static int lessonryRunTests(int argc, char *argv[]) \
    { \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>(); \
        Application app(argc, argv); \
        app.setAttribute(Qt::AA_Use96Dpi, true); \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return TestMessages::exec(&tc, argc, argv); \
    } \
    LESSONRY_TEST_MAIN_RELEASING

#define LESSONRY_TEST_MAIN_RELEASING \
    int main(int argc, char *argv[]) \
    { \
        const int result = lessonryRunTests(argc, argv); \
        releaseSingletons(); \
        return result; \
    }

#endif // TESTMAIN_H
