#ifndef MULTIMEDIAFACTORY_H
#define MULTIMEDIAFACTORY_H

#include "platform/player/mediafactory.h"

namespace QtAV {

// What the library makes, over Qt Multimedia.
class MultimediaFactory final : public MediaFactory
{
public:
    MediaPlayback *createPlayback(MediaEvents *events) override;
    MediaVideoWidget *createVideoWidget() override;
    MediaSound *createSound(const QString &path) override;
    void prepare() override;
};

} // namespace QtAV

#endif // MULTIMEDIAFACTORY_H
