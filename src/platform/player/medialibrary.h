#ifndef MEDIALIBRARY_H
#define MEDIALIBRARY_H

#include "mediafactory.h"

#include <memory>

// Opens the player's Qt Multimedia half (see mediafactory.h) at its first
// use, once per process, and keeps it. Where it cannot be opened, each use
// logs why and gets nothing: players report the medium as unplayable,
// videos show no picture and sounds stay silent.
namespace QtAV {
namespace MediaLibrary {

// Null (logged) when the library cannot be loaded.
MediaFactory *factory();
std::unique_ptr<MediaPlayback> createPlayback(MediaEvents *events);
std::unique_ptr<MediaVideoWidget> createVideoWidget();
std::unique_ptr<MediaSound> createSound(const QString &path);
// Loads the library and the media framework on a thread of its own, once.
void prepare();
// Whether the library is in the process (for tests and start-up figures).
bool isLoaded();

// For tests, before the first use: the file to open instead of the one
// built beside this library.
void setFileForTests(const char *file);

} // namespace MediaLibrary
} // namespace QtAV

#endif // MEDIALIBRARY_H
