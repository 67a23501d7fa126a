#ifndef TESTMESSAGES_H
#define TESTMESSAGES_H

class QObject;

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

#endif // TESTMESSAGES_H
