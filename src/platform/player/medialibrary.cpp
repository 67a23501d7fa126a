#include "medialibrary.h"

#include <QThreadPool>

#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace QtAV {
namespace MediaLibrary {

namespace {

// Beside this library (found through its run path).
std::string &file()
{
    static std::string name = LESSONRY_PLAYER_MULTIMEDIA_FILE;
    return name;
}

// Loaded once and kept: its players, widgets and GStreamer's threads may
// live until exit.
MediaFactory *loaded()
{
    static MediaFactory *found = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        void *handle = dlopen(file().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            qCritical("media library cannot be loaded: %s", dlerror());
            return;
        }
        const auto entry = reinterpret_cast<decltype(&lessonryMediaFactory)>(dlsym(handle, "lessonryMediaFactory"));
        found = entry ? entry() : nullptr;
        if (!found) {
            qCritical("media library %s has no media factory", file().c_str());
            dlclose(handle);
        }
    });
    return found;
}

} // namespace

MediaFactory *factory()
{
    MediaFactory *found = loaded();
    if (!found)
        qWarning("no media library: nothing is played or shown");
    return found;
}

std::unique_ptr<MediaPlayback> createPlayback(MediaEvents *events)
{
    MediaFactory *found = factory();
    return std::unique_ptr<MediaPlayback>(found ? found->createPlayback(events) : nullptr);
}

std::unique_ptr<MediaVideoWidget> createVideoWidget()
{
    MediaFactory *found = factory();
    return std::unique_ptr<MediaVideoWidget>(found ? found->createVideoWidget() : nullptr);
}

std::unique_ptr<MediaSound> createSound(const QString &path)
{
    MediaFactory *found = factory();
    return std::unique_ptr<MediaSound>(found ? found->createSound(path) : nullptr);
}

void prepare()
{
    static std::atomic_bool started(false);
    if (started.exchange(true))
        return;
    // Opening the library and GStreamer's first start stay off the caller's
    // thread; a player made meanwhile waits for the same work.
    QThreadPool::globalInstance()->start([] {
        if (MediaFactory *found = factory())
            found->prepare();
    });
}

bool isLoaded()
{
    void *handle = dlopen(file().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

void setFileForTests(const char *name)
{
    file() = name;
}

} // namespace MediaLibrary
} // namespace QtAV
