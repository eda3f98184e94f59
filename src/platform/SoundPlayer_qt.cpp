#include "platform/SoundPlayer.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QtEndian>
#include <memory>

namespace oz {

namespace {

struct WaveInfo
{
    QAudioFormat format;
    qsizetype dataOffset = 0;
    qsizetype dataSize = 0;
};

bool parseWave(const QByteArray& wave, WaveInfo& info)
{
    if (wave.size() < 12 || !wave.startsWith("RIFF") || wave.mid(8, 4) != "WAVE")
        return false;
    qsizetype pos = 12;
    bool haveFormat = false;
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
            info.format.setChannelCount(qFromLittleEndian<quint16>(f + 2));
            info.format.setSampleRate(int(qFromLittleEndian<quint32>(f + 4)));
            const int bits = qFromLittleEndian<quint16>(f + 14);
            info.format.setSampleFormat(bits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
            haveFormat = true;
        } else if (id == "data") {
            info.dataOffset = body;
            info.dataSize = size;
            return haveFormat;
        }
        pos = body + size + (size & 1);
    }
    return false;
}

class AudioSoundPlayerImpl final : public SoundPlayer
{
public:
    void playWave(const QByteArray& wave) override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return;
        WaveInfo info;
        if (!parseWave(wave, info) || !device.isFormatSupported(info.format))
            return;
        // A new sound replaces one still playing, as the platform's player does.
        m_sink.reset();
        m_buffer = std::make_unique<QBuffer>();
        m_buffer->setData(wave.mid(info.dataOffset, info.dataSize));
        m_buffer->open(QIODevice::ReadOnly);
        m_sink = std::make_unique<QAudioSink>(device, info.format);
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
