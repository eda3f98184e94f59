#pragma once

#include <QByteArray>

namespace oz {

// Format of a RIFF/WAVE PCM image and where its samples lie.
struct WaveImage
{
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    qsizetype dataOffset = 0;
    qsizetype dataSize = 0;
};

// False unless the image is 8 or 16 bit PCM with its chunks inside the image.
bool parseWave(const QByteArray& wave, WaveImage& image);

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
