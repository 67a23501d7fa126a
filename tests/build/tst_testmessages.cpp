#include "testmain.h"

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

// The test programs' own main (testmain.h): messages logged on other
// threads while the test thread runs its functions.
class TestTestMessages : public QObject
{
    Q_OBJECT

private slots:
    void messageOfAnotherThreadIsExpectedAsAnyOther();
    void messagesOfAnotherThreadWhileFunctionsEnd_data();
    void messagesOfAnotherThreadWhileFunctionsEnd();
    void cleanupTestCase();

private:
    std::thread m_talker;
    std::atomic<bool> m_stop { false };
};

// QTest::ignoreMessage sees a message of another thread once the test
// thread takes its events.
void TestTestMessages::messageOfAnotherThreadIsExpectedAsAnyOther()
{
    QTest::ignoreMessage(QtWarningMsg, "from another thread");
    std::thread([] { qWarning("from another thread"); }).join();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

void TestTestMessages::messagesOfAnotherThreadWhileFunctionsEnd_data()
{
    QTest::addColumn<int>("row");
    for (int row = 0; row < 3000; ++row)
        QTest::newRow(qPrintable(QString::number(row))) << row;
}

// A thread that logs now and then while the test thread ends one function
// after another, each with a message it expects. Through QTestLib's own
// handler on that thread, the program crashed in most runs.
void TestTestMessages::messagesOfAnotherThreadWhileFunctionsEnd()
{
    QFETCH(int, row);
    if (row == 0) {
        m_talker = std::thread([this] {
            for (int i = 0; !m_stop; ++i) {
                qDebug("another thread's message %d", i);
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        });
    }
    QTest::ignoreMessage(QtWarningMsg, "the test thread's own");
    qWarning("the test thread's own");
}

void TestTestMessages::cleanupTestCase()
{
    m_stop = true;
    if (m_talker.joinable())
        m_talker.join();
}

LESSONRY_TEST_GUILESS_MAIN(TestTestMessages)

#include "tst_testmessages.moc"
