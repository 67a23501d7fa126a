#ifndef FIRSTFRAME_H
#define FIRSTFRAME_H

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <link.h>

// Ends a start-up run at its first painted frame: once a top-level window
// has had its first paint, the rest of that repaint (children, flush to the
// screen) finishes, then "ready <objects> <media objects>" is printed: the
// number of shared objects loaded by then, and how many of them are the
// media stack's (Qt Multimedia, PulseAudio, libsndfile and its codecs).
// Then the program quits. Both sides of the start-up benchmark use it, so
// both stop at the same point.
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
                int media = 0;
                const int objects = loadedObjects(&media);
                std::printf("ready %d %d\n", objects, media);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    using QObject::QObject;

    // The program, its libraries and the loader's own entries alike.
    static int loadedObjects(int *media)
    {
        int counts[2] = { 0, 0 };
        dl_iterate_phdr(
            [](dl_phdr_info *info, size_t, void *data) {
                static const char *const kMedia[] = { "libQt5Multimedia", "libpulse", "libsndfile", "libFLAC",
                                                      "libogg", "libvorbis", "libopus", "libmpg123",
                                                      "libmp3lame", "libasyncns" };
                int *counts = static_cast<int *>(data);
                ++counts[0];
                const char *slash = info->dlpi_name ? std::strrchr(info->dlpi_name, '/') : nullptr;
                const char *name = slash ? slash + 1 : (info->dlpi_name ? info->dlpi_name : "");
                for (const char *prefix : kMedia) {
                    if (std::strncmp(name, prefix, std::strlen(prefix)) == 0) {
                        ++counts[1];
                        break;
                    }
                }
                return 0;
            },
            counts);
        *media = counts[1];
        return counts[0];
    }
    bool m_seen = false;
};

#endif // FIRSTFRAME_H
