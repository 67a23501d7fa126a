/*
 * Makes the Qt Multimedia objects behind the player interfaces: each create call returns a new
 * object, and prepare() passes on to MultimediaBackend::prepare.
 */
#include "multimediafactory.h"

#include "multimediabackend.h"
#include "multimediasound.h"
#include "multimediavideowidget.h"

namespace QtAV {

MediaPlayback *MultimediaFactory::createPlayback(MediaEvents *events)
{
    return new MultimediaBackend(events);
}

MediaVideoWidget *MultimediaFactory::createVideoWidget()
{
    return new MultimediaVideoWidget;
}

MediaSound *MultimediaFactory::createSound(const QString &path)
{
    return new MultimediaSound(path);
}

void MultimediaFactory::prepare()
{
    MultimediaBackend::prepare();
}

} // namespace QtAV

QtAV::MediaFactory *lessonryMediaFactory()
{
    // One factory, made on the first call and shared by every caller.
    static QtAV::MultimediaFactory factory;
    return &factory;
}
