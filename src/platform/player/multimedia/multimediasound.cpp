/*
 * Plays one sound file through a QSound made from its path; play and stop pass straight to it.
 */
#include "multimediasound.h"

#include <QSound>

namespace QtAV {

MultimediaSound::MultimediaSound(const QString &path)
    : m_sound(new QSound(path))
{
}

MultimediaSound::~MultimediaSound() = default;

void MultimediaSound::play()
{
    m_sound->play();
}

void MultimediaSound::stop()
{
    m_sound->stop();
}

} // namespace QtAV
