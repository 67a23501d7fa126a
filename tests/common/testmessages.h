#ifndef TESTMESSAGES_H
#define TESTMESSAGES_H

#include <QCoreApplication>
#include <QTest>

// QTestLib's message handler is not made for threads: a message from
// another thread (the engine's video thread releasing a render, say) went
// through QTestLib's loggers and its list of expected messages while the
// test thread was ending a function, and the test program crashed inside
// QTestLib. While the tests run, a message from another thread is handed to
// the test thread, in the order it came, and goes through QTestLib's
// handler there (QTest::ignoreMessage still sees it, once the test thread
// takes its events); one that finds no application object to take it is
// written to stderr. A fatal message is handled at once, where it came.
namespace TestMessages {

// As QTest::qExec.
int exec(QObject *testObject, int argc, char **argv);

} // namespace TestMessages

// The application object QTEST_MAIN makes.
#if defined(QT_WIDGETS_LIB)
#include <QApplication>
#define TEST_MESSAGES_APPLICATION QApplication
#elif defined(QT_GUI_LIB)
#include <QGuiApplication>
#define TEST_MESSAGES_APPLICATION QGuiApplication
#else
#define TEST_MESSAGES_APPLICATION QCoreApplication
#endif

// What QTEST_MAIN's main does, through TestMessages::exec.
#define TEST_MESSAGES_RUN(TestObject, Application) \
    QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>(); \
    Application app(argc, argv); \
    app.setAttribute(Qt::AA_Use96Dpi, true); \
    TestObject tc; \
    QTEST_SET_MAIN_SOURCE_PATH \
    return TestMessages::exec(&tc, argc, argv);

// As QTEST_MAIN and QTEST_GUILESS_MAIN.
#define TEST_MESSAGES_MAIN(TestObject) \
    int main(int argc, char *argv[]) { TEST_MESSAGES_RUN(TestObject, TEST_MESSAGES_APPLICATION) }
#define TEST_MESSAGES_GUILESS_MAIN(TestObject) \
    int main(int argc, char *argv[]) { TEST_MESSAGES_RUN(TestObject, QCoreApplication) }

#endif // TESTMESSAGES_H
