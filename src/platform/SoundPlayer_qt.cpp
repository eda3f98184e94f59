/*
 * Parses a PCM WAVE image in memory and plays its samples through Qt Multimedia. parseWave walks
 * the RIFF chunks to find the format and the sample data. The player then builds a matching
 * QAudioFormat and streams just the data chunk from a QBuffer into a QAudioSink on the default
 * output. It keeps the buffer and the sink between calls, so playback goes on after playWave
 * returns.
 */
#include "platform/SoundPlayer.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QtEndian>
#include <memory>

namespace oz {

bool parseWave(const QByteArray& wave, WaveImage& image)
{
    if (wave.size() < 12 || !wave.startsWith("RIFF") || wave.mid(8, 4) != "WAVE")
        return false;
    qsizetype pos = 12;
    bool haveFormat = false;
    // Each chunk is an 8-byte header (a four-letter id and a little-endian size) followed by its
    // body; a size running past the end fails the parse.
    while (pos + 8 <= wave.size()) {
        const QByteArray id = wave.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(wave.constData() + pos + 4);
        const qsizetype body = pos + 8;
        if (body + qsizetype(size) > wave.size())
            return false;
        if (id == "fmt " && size >= 16) {
            const char* f = wave.constData() + body;
            if (qFromLittleEndian<quint16>(f) != 1) // PCM only
                return false;
            image.channels = qFromLittleEndian<quint16>(f + 2);
            image.sampleRate = int(qFromLittleEndian<quint32>(f + 4));
            image.bitsPerSample = qFromLittleEndian<quint16>(f + 14);
            // Anything but 8 and 16 bit would be played as noise.
            if (image.channels < 1 || image.sampleRate <= 0 ||
                (image.bitsPerSample != 8 && image.bitsPerSample != 16))
                return false;
            haveFormat = true;
        } else if (id == "data") {
            image.dataOffset = body;
            image.dataSize = size;
            // The format chunk must come before the data chunk; a data chunk found first fails the
            // parse.
            return haveFormat;
        }
        // Bodies are padded to an even length: a 5-byte chunk at 12 puts the next one at 12 + 8 +
        // 5 + 1 = 26.
        pos = body + size + (size & 1);
    }
    return false;
}

namespace {

class AudioSoundPlayerImpl final : public SoundPlayer
{
public:
    void playWave(const QByteArray& wave) override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return;
        WaveImage image;
        if (!parseWave(wave, image))
            return;
        QAudioFormat format;
        format.setChannelCount(image.channels);
        format.setSampleRate(image.sampleRate);
        format.setSampleFormat(image.bitsPerSample == 8 ? QAudioFormat::UInt8
                                                        : QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            return;
        // A new sound replaces one still playing, as the platform's player does.
        m_sink.reset();
        m_buffer = std::make_unique<QBuffer>();
        m_buffer->setData(wave.mid(image.dataOffset, image.dataSize));
        m_buffer->open(QIODevice::ReadOnly);
        m_sink = std::make_unique<QAudioSink>(device, format);
        m_sink->start(m_buffer.get());
    }

private:
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QAudioSink> m_sink;
};

} // namespace

SoundPlayer* createAudioSoundPlayer()
{
    return new AudioSoundPlayerImpl;
}

} // namespace oz
