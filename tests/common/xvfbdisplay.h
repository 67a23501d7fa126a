#ifndef XVFBDISPLAY_H
#define XVFBDISPLAY_H

#include <QProcess>
#include <QString>
#include <QTest>

// A private X display (Xvfb, 1280 x 800) for a test that needs a real
// screen, such as a screen grab; the tests themselves run offscreen. It
// listens on no TCP port and ends with this object.
class XvfbDisplay
{
public:
    XvfbDisplay() = default;
    ~XvfbDisplay();

    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;

    // Starts the server; false (with a warning) when it did not come up.
    bool start();
    // Starts it as display number (from freeNumber()).
    bool start(int number);
    // A display number no server uses now, far above those that start()
    // picks: a test may name a display before its server is there.
    static int freeNumber();
    // ":<number>", empty before start().
    QString display() const { return m_display; }
    // The server's process id (for its CPU time), 0 before start().
    qint64 processId() const { return m_server.processId(); }
    // Runs this test executable again on the display (the xcb platform,
    // the environment variable marker set to 1), its output kept in
    // *output; true when it ended by itself with status 0 within 120 s.
    bool runSelf(const char *marker, QByteArray *output) const;
    // start() and runSelf() at once: false, with the server's or the
    // child's output in *output, when either failed.
    static bool runSelfOnOwnDisplay(const char *marker, QByteArray *output);

private:
    QProcess m_server;
    QString m_display;
};

// A test executable's main() whose offscreen tests start a copy of it on
// a display of its own (runSelfOnOwnDisplay()): that copy, seeing the
// marker, runs the on-display tests instead.
template <typename Offscreen, typename OnDisplay>
int runOffscreenOrOnDisplay(const char *marker, int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(marker)) {
        OnDisplay onDisplay;
        return QTest::qExec(&onDisplay, argc, argv);
    }
    Offscreen offscreen;
    return QTest::qExec(&offscreen, argc, argv);
}

#endif // XVFBDISPLAY_H
