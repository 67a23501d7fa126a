#ifndef MEDIAFACTORY_H
#define MEDIAFACTORY_H

#include <QtGlobal>

class QString;
class QUrl;
class QWidget;

#if defined(LESSONRY_PLAYER_MULTIMEDIA_LIBRARY)
#define LESSONRY_PLAYER_MULTIMEDIA_EXPORT __attribute__((visibility("default")))
#else
#define LESSONRY_PLAYER_MULTIMEDIA_EXPORT
#endif

// The player's Qt Multimedia half, lessonry_player_multimedia: it brings
// Qt Multimedia, PulseAudio and the codecs under them (a score of shared
// objects). Nothing links it: MediaLibrary opens it when the
// first player, picture or sound is made, so a program that never plays
// anything never loads them. What crosses between the two halves is plain
// C++ declared here, with no Qt Multimedia header. Everything a factory
// makes runs on the thread that made it.
namespace QtAV {

// What a playback reports: MediaStatus's numbers, PlayerBackend::State's
// numbers and AVError's codes.
class MediaEvents
{
public:
    virtual void mediaPosition(qint64 ms) = 0;
    virtual void mediaDuration(qint64 ms) = 0;
    virtual void mediaStatus(int status) = 0;
    virtual void mediaState(int state) = 0;
    virtual void mediaError(int code, const QString &text) = 0;

protected:
    ~MediaEvents() = default;
};

// One medium at a time, as PlayerBackend describes it.
class MediaPlayback
{
public:
    virtual ~MediaPlayback() = default;
    virtual void setSource(const QUrl &url) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void setMuted(bool muted) = 0;
    // A widget of createVideoWidget(), or null for no picture.
    virtual void setVideoWidget(QWidget *widget) = 0;
};

// A widget that shows a playback's pictures. Owned by the layout it is put
// into; while it has no parent, deleting the handle deletes it.
class MediaVideoWidget
{
public:
    virtual ~MediaVideoWidget() = default;
    // Null once the widget is gone.
    virtual QWidget *widget() const = 0;
};

// A short sound file played once on the machine's speaker; deleting it
// stops it.
class MediaSound
{
public:
    virtual ~MediaSound() = default;
    virtual void play() = 0;
    virtual void stop() = 0;
};

class MediaFactory
{
public:
    // events outlives the playback.
    virtual MediaPlayback *createPlayback(MediaEvents *events) = 0;
    virtual MediaVideoWidget *createVideoWidget() = 0;
    virtual MediaSound *createSound(const QString &path) = 0;
    // Loads the media framework (GStreamer and its plugin cache): seconds in
    // a fresh profile. Blocks; meant for a thread of its own.
    virtual void prepare() = 0;

protected:
    ~MediaFactory() = default;
};

} // namespace QtAV

// The library's one entry: its factory, which lives as long as the process.
extern "C" LESSONRY_PLAYER_MULTIMEDIA_EXPORT QtAV::MediaFactory *lessonryMediaFactory();

#endif // MEDIAFACTORY_H
