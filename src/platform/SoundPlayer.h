#pragma once

#include <QByteArray>

namespace oz {

// Plays a RIFF/WAVE PCM image held in memory, asynchronously. Without an
// output device nothing plays and nothing is reported.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;
    virtual void playWave(const QByteArray& wave) = 0;
};

// The player of the running program: Qt Multimedia on the default output.
SoundPlayer* createAudioSoundPlayer();

} // namespace oz
