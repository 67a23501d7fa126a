#include "biz/im/agora/rtcenginelibrary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QtGlobal>

#include <dlfcn.h>
#include <mutex>

namespace RtcEngineLibrary {

namespace {

// Beside this library (found through its run path).
const char kFile[] = LESSONRY_RTC_LIBRARY_FILE;

using CreateEngine = agora::rtc::IRtcEngine *(*)();
using StopEngines = void (*)();

void *symbol(void *library, const char *name)
{
    void *found = dlsym(library, name);
    if (!found)
        qCritical("rtc engine library: no %s in %s", name, kFile);
    return found;
}

// Loaded once and kept: engines and their threads live in it until exit.
void *library()
{
    static void *handle = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        QElapsedTimer clock;
        clock.start();
        handle = dlopen(kFile, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            qCritical("rtc engine library cannot be loaded: %s", dlerror());
        else
            qInfo("rtc engine library loaded in %lld ms", clock.elapsed());
    });
    return handle;
}

} // namespace

agora::rtc::IRtcEngine *createEngine()
{
    void *handle = library();
    const auto create = handle ? reinterpret_cast<CreateEngine>(symbol(handle, "createAgoraRtcEngine")) : nullptr;
    return create ? create() : nullptr;
}

void loadInBackground(QObject *context, std::function<void()> loaded)
{
    const QPointer<QObject> alive(context);
    // The pool's threads are waited for as the application ends.
    QThreadPool::globalInstance()->start([alive, loaded = std::move(loaded)] {
        library();
        // Handed over through the application, which outlives the context,
        // and from there to the context's own thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, loaded] {
                if (!alive)
                    return;
                if (alive->thread() == QThread::currentThread()) {
                    loaded();
                    return;
                }
                QMetaObject::invokeMethod(
                    alive.data(),
                    [alive, loaded] {
                        if (alive)
                            loaded();
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    });
}

void stopEngines()
{
    void *handle = dlopen(kFile, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return;
    const auto stop = reinterpret_cast<StopEngines>(symbol(handle, "stopAgoraRtcEngines"));
    if (stop)
        stop();
    dlclose(handle);
}

bool isLoaded()
{
    void *handle = dlopen(kFile, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

} // namespace RtcEngineLibrary
