#include "xvfbdisplay.h"

#include "testutil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

XvfbDisplay::~XvfbDisplay()
{
    if (m_server.state() != QProcess::NotRunning)
        TestUtil::stopHelper(m_server, QStringLiteral("Xvfb"));
}

bool XvfbDisplay::start()
{
    return start(-1);
}

int XvfbDisplay::freeNumber()
{
    // A server's lock file and socket mark its number as taken.
    for (int tries = 0; tries < 1000; ++tries) {
        const int number = 600 + int(QRandomGenerator::global()->bounded(400));
        if (!QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))
            && !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            return number;
    }
    return -1;
}

bool XvfbDisplay::start(int displayNumber)
{
    // -displayfd: the server picks a free display (or takes the one given)
    // and writes its number once it listens; -noreset: it does not reset
    // when its last client leaves.
    QStringList arguments { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                            QStringLiteral("-noreset") };
    if (displayNumber >= 0)
        arguments.prepend(QStringLiteral(":%1").arg(displayNumber));
    m_server.start(QStringLiteral("Xvfb"), arguments);
    // Generous: a loaded machine may take many seconds to start a server.
    QDeadlineTimer deadline(60000);
    QByteArray number;
    while (!number.contains('\n') && !deadline.hasExpired() && m_server.state() != QProcess::NotRunning) {
        m_server.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(1000, deadline.remainingTime()))));
        number += m_server.readAllStandardOutput();
    }
    number = number.trimmed();
    if (number.isEmpty()) {
        qWarning("Xvfb did not start: %s", qPrintable(m_server.errorString()));
        return false;
    }
    m_display = QStringLiteral(":") + QString::fromLatin1(number);
    return true;
}

bool XvfbDisplay::runSelfOnOwnDisplay(const char *marker, QByteArray *output)
{
    XvfbDisplay display;
    if (!display.start()) {
        *output = "the X server did not start";
        return false;
    }
    return display.runSelf(marker, output);
}

bool XvfbDisplay::runSelf(const char *marker, QByteArray *output) const
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QLatin1String(marker), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    // Into a file: a full pipe would stop the child in the middle.
    QTemporaryDir logs;
    const QString log = logs.filePath(QStringLiteral("child.txt"));
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setStandardOutputFile(log);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-silent")});
    if (!child.waitForStarted())
        return false;
    const bool ended = child.waitForFinished(120000);
    if (!ended) {
        child.kill();
        child.waitForFinished(5000);
    }
    QFile file(log);
    file.open(QIODevice::ReadOnly);
    *output = file.readAll();
    return ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}
