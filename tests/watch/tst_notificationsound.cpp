// The notification chime: its wave image and the platform player's reading of it.
#include "platform/SoundPlayer.h"
#include "watch/NotificationSound.h"

#include <QtEndian>
#include <QtTest>
#include <cstdlib>
#include <memory>

using namespace oz;

namespace {

// Reads a little-endian field of width 2 or 4 bytes at offset. Any width other than 2 is read as
// 4.
quint32 le(const QByteArray& b, int offset, int width)
{
    return width == 2 ? qFromLittleEndian<quint16>(b.constData() + offset)
                      : qFromLittleEndian<quint32>(b.constData() + offset);
}

// Each mono 16-bit frame takes two bytes after the 44-byte header, so frame i starts at byte 44 +
// 2i. This holds only while the data chunk begins at 44, as platformPlayerReadsIt checks.
qint16 sampleAt(const QByteArray& wave, int frame)
{
    return qFromLittleEndian<qint16>(wave.constData() + 44 + 2 * frame);
}

// wave is taken by value, and writing through data() detaches it, so the shared image from
// notificationSound() is never changed.
QByteArray withField(QByteArray wave, int offset, quint32 value, int width)
{
    if (width == 2)
        qToLittleEndian(quint16(value), wave.data() + offset);
    else
        qToLittleEndian(value, wave.data() + offset);
    return wave;
}

} // namespace

class TestNotificationSound : public QObject
{
    Q_OBJECT

private slots:
    void hasTheExpectedSize()
    {
        // One call also returning the same address twice shows the image is a single shared object
        // returned by reference.
        QCOMPARE(notificationSound().size(), 22098);
        QVERIFY(&notificationSound() == &notificationSound());
    }

    void headerFields_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("width");
        QTest::addColumn<quint32>("expected");
        // The RIFF size leaves out the first 8 bytes ("RIFF" and the size field itself), giving
        // 22098 - 8 = 22090.
        QTest::newRow("riff size") << 4 << 4 << quint32(22098 - 8);
        QTest::newRow("fmt size") << 16 << 4 << quint32(16);
        QTest::newRow("pcm") << 20 << 2 << quint32(1);
        QTest::newRow("mono") << 22 << 2 << quint32(1);
        QTest::newRow("8000 Hz") << 24 << 4 << quint32(8000);
        // The byte rate is 8000 Hz × 1 channel × 2 bytes = 16000, and the block align is 1 channel
        // × 2 bytes = 2.
        QTest::newRow("byte rate") << 28 << 4 << quint32(16000);
        QTest::newRow("block align") << 32 << 2 << quint32(2);
        QTest::newRow("16 bit") << 34 << 2 << quint32(16);
        QTest::newRow("10000 frames of data") << 40 << 4 << quint32(20000);
    }

    void headerFields()
    {
        QFETCH(int, offset);
        QFETCH(int, width);
        QFETCH(quint32, expected);
        const QByteArray& wave = notificationSound();
        QCOMPARE(wave.left(4), QByteArray("RIFF"));
        QCOMPARE(wave.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(wave.mid(36, 4), QByteArray("data"));
        QCOMPARE(le(wave, offset, width), expected);
    }

    void chunksFillTheFileExactly()
    {
        const QByteArray& wave = notificationSound();
        QStringList ids;
        // Chunks start at byte 12, after "RIFF", the size and "WAVE". Each chunk takes 8 header
        // bytes plus its size, plus one pad byte when the size is odd. fmt at 12 with size 16 puts
        // data at 36, and data with size 20000 puts the next chunk at 20044.
        qsizetype pos = 12;
        while (pos + 8 <= wave.size()) {
            ids << QString::fromLatin1(wave.mid(pos, 4));
            const quint32 size = le(wave, int(pos) + 4, 4);
            pos += 8 + size + (size & 1);
        }
        // The walk stops once fewer than 8 bytes remain. Ending exactly at the size rules out both
        // stray trailing bytes and a chunk that runs past the end.
        QCOMPARE(pos, wave.size());
        QCOMPARE(ids.first(), QStringLiteral("fmt "));
        QCOMPARE(ids.at(1), QStringLiteral("data"));
    }

    void platformPlayerReadsIt()
    {
        WaveImage image;
        QVERIFY(parseWave(notificationSound(), image));
        QCOMPARE(image.channels, 1);
        QCOMPARE(image.sampleRate, 8000);
        QCOMPARE(image.bitsPerSample, 16);
        QCOMPARE(image.dataOffset, 44);
        QCOMPARE(image.dataSize, 20000);
    }

    void platformPlayerRejectsBrokenImages_data()
    {
        const QByteArray& good = notificationSound();
        QTest::addColumn<QByteArray>("wave");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not riff") << QByteArray("RIFX").append(good.mid(4));
        // The data chunk claims 20000 bytes, but only 10000 bytes of file remain in all.
        QTest::newRow("cut inside the data") << good.left(10000);
        QTest::newRow("24 bit") << withField(good, 34, 24, 2);
        QTest::newRow("not pcm") << withField(good, 20, 3, 2);
        QTest::newRow("no channels") << withField(good, 22, 0, 2);
        QTest::newRow("fmt size past the end") << withField(good, 16, 0x7fffffff, 4);
        // These 20 bytes hold a RIFF size of 12 (20 - 8) and an empty data chunk, with no fmt
        // chunk at all.
        QTest::newRow("no fmt before data") << QByteArray("RIFF\x0c\0\0\0WAVEdata\0\0\0\0", 20);
    }

    void platformPlayerRejectsBrokenImages()
    {
        QFETCH(QByteArray, wave);
        WaveImage image;
        QVERIFY(!parseWave(wave, image));
    }

    void isASoftChime()
    {
        const QByteArray& wave = notificationSound();
        const int frames = NotificationSoundFormat::Frames;
        int peak = 0;
        for (int i = 0; i < frames; ++i)
            peak = std::max(peak, std::abs(int(sampleAt(wave, i))));
        // Clearly audible, never clipped.
        QVERIFY2(peak > 8000 && peak < 30000, qPrintable(QString::number(peak)));
        // Starts and ends at silence: no click at either end.
        QVERIFY(std::abs(sampleAt(wave, 0)) < 200);
        QVERIFY(std::abs(sampleAt(wave, frames - 1)) < 200);
        // Still sounding in the second half: two notes, not one short beep.
        int latePeak = 0;
        // With 10000 frames this scans frames 5000 to 7499. A peak there above a twentieth of the
        // whole peak shows sound late in the chime.
        for (int i = frames / 2; i < frames * 3 / 4; ++i)
            latePeak = std::max(latePeak, std::abs(int(sampleAt(wave, i))));
        QVERIFY(latePeak > peak / 20);
    }

    void playingReturnsAtOnceWithOrWithoutADevice()
    {
        // Neither call is checked for a result. The test passes if both return, with or without an
        // audio device, and even for bytes that are no wave.
        std::unique_ptr<SoundPlayer> player(createAudioSoundPlayer());
        player->playWave(notificationSound());
        player->playWave(QByteArray("garbage"));
    }
};

QTEST_GUILESS_MAIN(TestNotificationSound)
#include "tst_notificationsound.moc"
