#ifndef FIRSTFRAME_H
#define FIRSTFRAME_H

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <link.h>

// Ends a start-up run at its first painted frame: once a top-level window
// has had its first paint, the rest of that repaint (children, flush to the
// screen) finishes, then "ready" is printed with the number of shared
// objects loaded by then, and the program quits. Both sides of the
// start-up benchmark use it, so both stop at the same point.
class FirstFrameWatcher : public QObject
{
public:
    static void install()
    {
        qApp->installEventFilter(new FirstFrameWatcher(qApp));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow()) {
            m_seen = true;
            QTimer::singleShot(0, []() {
                std::printf("ready %d\n", loadedObjects());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    using QObject::QObject;

    // The program, its libraries and the loader's own entries alike.
    static int loadedObjects()
    {
        int count = 0;
        dl_iterate_phdr([](dl_phdr_info *, size_t, void *data) { return ++*static_cast<int *>(data), 0; }, &count);
        return count;
    }
    bool m_seen = false;
};

#endif // FIRSTFRAME_H
