#ifndef MULTIMEDIASOUND_H
#define MULTIMEDIASOUND_H

#include "platform/player/mediafactory.h"

#include <memory>

class QSound;

namespace QtAV {

// A sound file played with Qt Multimedia's QSound. Where the machine cannot
// play it, Qt Multimedia reports it and plays nothing.
class MultimediaSound : public MediaSound
{
public:
    explicit MultimediaSound(const QString &path);
    ~MultimediaSound() override;

    void play() override;
    void stop() override;

private:
    std::unique_ptr<QSound> m_sound;
};

} // namespace QtAV

#endif // MULTIMEDIASOUND_H
