/*
 * Routes Qt messages so that QTestLib's handler runs only on the test thread. exec() puts handle()
 * in place of the handler QTestLib installs and keeps QTestLib's in g_testLibHandler. handle()
 * passes test-thread and fatal messages straight on and queues the rest to the application object,
 * whose thread is the test thread, where deliver() hands them on. Once the tests end, exec()
 * flushes the queue and puts QTestLib's handler back.
 */
#include "testmessages.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdio>

namespace {

// Non-null only while exec() runs; atomic because any thread may log.
std::atomic<QtMessageHandler> g_testLibHandler { nullptr };
std::atomic<QThread *> g_testThread { nullptr };

// A message's context outlives the call that logged it.
struct Message
{
    QtMsgType type;
    QByteArray file;
    QByteArray function;
    QByteArray category;
    int line;
    QString text;
};

void writeToStderr(const Message &message)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(message.text));
}

// The handler is read again on arrival: a message queued just before exec() restored QTestLib's
// handler finds it null and goes to stderr.
void deliver(const Message &message)
{
    const QtMessageHandler handler = g_testLibHandler.load();
    if (!handler) {
        writeToStderr(message);
        return;
    }
    // Null fields of the copied context become null pointers again, as they were in the original
    // context.
    const QMessageLogContext context(message.file.isNull() ? nullptr : message.file.constData(), message.line,
                                     message.function.isNull() ? nullptr : message.function.constData(),
                                     message.category.isNull() ? nullptr : message.category.constData());
    handler(message.type, context, message.text);
}

void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const QtMessageHandler handler = g_testLibHandler.load();
    // Fatal messages go through at once, since the process aborts once the handler returns and a
    // queued message would never arrive.
    if (handler && (type == QtFatalMsg || QThread::currentThread() == g_testThread.load())) {
        handler(type, context, text);
        return;
    }
    const Message message { type, QByteArray(context.file), QByteArray(context.function), QByteArray(context.category),
                            context.line, text };
    QCoreApplication *app = QCoreApplication::instance();
    // Queued calls run in the order they were posted, keeping the order the messages came in; with
    // no handler, no application object, or a failed post, the text goes to stderr.
    if (!handler || !app || !QMetaObject::invokeMethod(app, [message] { deliver(message); }, Qt::QueuedConnection))
        writeToStderr(message);
}

} // namespace

int TestMessages::exec(QObject *testObject, int argc, char **argv)
{
    QTest::qInit(testObject, argc, argv);
    // QTestLib's handler is in force from qInit on.
    g_testThread = QThread::currentThread();
    g_testLibHandler = qInstallMessageHandler(handle);
    const int result = QTest::qRun();
    // What is still on its way to the test thread goes through QTestLib's
    // handler too; what comes later goes to stderr.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    // The exchange restores QTestLib's handler and clears the global in one step, so deliver() and
    // handle() fall back to stderr from then on.
    qInstallMessageHandler(g_testLibHandler.exchange(nullptr));
    // Cleanup comes after QTestLib's handler is back in place, undoing qInit in order.
    QTest::qCleanup();
    return result;
}
