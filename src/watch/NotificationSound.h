#pragma once

#include <QByteArray>

namespace oz {

// The chime played when notices are announced: a RIFF/WAVE image, PCM, mono,
// 16 bit, 8000 samples per second, 10 000 sample frames, 22 098 bytes in all.
// Built once and kept; hand it to SoundPlayer::playWave.
const QByteArray& notificationSound();

namespace NotificationSoundFormat {
constexpr int SampleRate = 8000;
constexpr int Channels = 1;
constexpr int BitsPerSample = 16;
constexpr int Frames = 10000;
constexpr int FileSize = 22098;
} // namespace NotificationSoundFormat

} // namespace oz
