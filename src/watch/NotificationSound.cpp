#include "watch/NotificationSound.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <vector>

namespace oz {

namespace {

using namespace NotificationSoundFormat;

constexpr double Pi = 3.14159265358979323846;

void put16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void putChunk(QByteArray& out, const char* id, const QByteArray& body)
{
    out.append(id, 4);
    put32(out, quint32(body.size()));
    out.append(body);
    if (body.size() % 2)
        out.append('\0');
}

QByteArray infoText(const char* text)
{
    return QByteArray(text) + '\0';
}

// One struck note: a quick soft onset, then an exponential decay; a little of
// the second and third partial makes it ring like a small bell rather than beep.
double note(double t, double freq, double decay)
{
    if (t < 0)
        return 0;
    constexpr double attack = 0.008;
    const double onset = t < attack ? 0.5 - 0.5 * std::cos(Pi * t / attack) : 1.0;
    const double w = 2 * Pi * freq * t;
    const double tone = std::sin(w) + 0.3 * std::sin(2 * w) + 0.08 * std::sin(3 * w);
    return onset * std::exp(-t / decay) * tone;
}

std::vector<qint16> chimeSamples()
{
    // A falling major third, E5 then C5, the second note struck while the
    // first still rings.
    constexpr double second = 0.32;
    constexpr double tail = 0.06; // faded to silence, so playback ends without a click
    constexpr double length = double(Frames) / SampleRate;
    std::vector<double> raw(Frames);
    double peak = 0;
    for (int i = 0; i < Frames; ++i) {
        const double t = double(i) / SampleRate;
        double v = note(t, 659.26, 0.22) + 0.9 * note(t - second, 523.25, 0.34);
        if (t > length - tail)
            v *= 0.5 + 0.5 * std::cos(Pi * (t - (length - tail)) / tail);
        raw[std::size_t(i)] = v;
        peak = std::max(peak, std::abs(v));
    }
    // Well below full scale: a notice should not startle anyone.
    const double scale = peak > 0 ? 0.55 * 32767 / peak : 0;
    std::vector<qint16> samples(raw.size());
    std::transform(raw.begin(), raw.end(), samples.begin(),
                   [scale](double v) { return qint16(std::lround(v * scale)); });
    return samples;
}

QByteArray buildWave()
{
    constexpr int blockAlign = Channels * BitsPerSample / 8;
    QByteArray fmt;
    put16(fmt, 1); // PCM
    put16(fmt, Channels);
    put32(fmt, SampleRate);
    put32(fmt, SampleRate * blockAlign);
    put16(fmt, blockAlign);
    put16(fmt, BitsPerSample);

    QByteArray data;
    data.reserve(Frames * blockAlign);
    for (qint16 s : chimeSamples())
        put16(data, quint16(s));

    QByteArray info("INFO");
    putChunk(info, "INAM", infoText("Vorna05 - na vedomi"));
    putChunk(info, "ISFT", infoText("oznamky"));

    // The canonical 44-byte header comes first, so that players which look
    // for the samples at a fixed offset find them; the rest follows the data.
    QByteArray body("WAVE");
    putChunk(body, "fmt ", fmt);
    putChunk(body, "data", data);
    putChunk(body, "LIST", info);
    // Filled up to the size the notice tooling expects.
    const int junk = FileSize - 8 - int(body.size()) - 8;
    Q_ASSERT(junk >= 0 && junk % 2 == 0);
    putChunk(body, "JUNK", QByteArray(junk, '\0'));

    QByteArray wave;
    wave.reserve(FileSize);
    wave.append("RIFF", 4);
    put32(wave, quint32(body.size()));
    wave.append(body);
    return wave;
}

} // namespace

const QByteArray& notificationSound()
{
    static const QByteArray wave = buildWave();
    return wave;
}

} // namespace oz
