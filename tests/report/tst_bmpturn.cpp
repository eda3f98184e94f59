// The 90-degree turn of BMP files, checked on hand-made files and against
// Qt's own BMP reader pixel by pixel.
#include "report/BmpFile.h"
#include "report/BmpTurn.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace oz;

namespace {

// Writes four bytes with BmpFile's own writer, the order its readers expect.
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    BmpFile::writeU32(b, 0, v);
    return b;
}

QByteArray le16(quint16 v)
{
    return QByteArray(1, char(v & 0xff)) + char(v >> 8);
}

// A 24-bit file with a 40-byte info header; rows given bottom-up.
QByteArray handMade24(int width, int height, const QByteArray& rows)
{
    // A 24-bit file has no colour table, so the pixels start right after the 54 header bytes, and
    // the file size is 54 plus the row bytes.
    QByteArray bmp = "BM" + le32(quint32(54 + rows.size())) + le32(0) + le32(54);
    bmp += le32(40) + le32(quint32(width)) + le32(quint32(height)) + le16(1) + le16(24) + le32(0) +
           le32(quint32(rows.size())) + le32(2835) + le32(2835) + le32(0) + le32(0);
    return bmp + rows;
}

QByteArray bgr(QRgb c)
{
    return QByteArray(1, char(qBlue(c))) + char(qGreen(c)) + char(qRed(c));
}

// Qt reads every depth but 2 bits per pixel; those go through our reader,
// which its own test checks against hand-made files.
QImage reference(const QByteArray& bmp, int bits)
{
    return bits == 2 ? BmpFile::decode(bmp) : QImage::fromData(bmp, "BMP");
}

QImage randomImage(int width, int height, int bits, quint32 seed)
{
    QRandomGenerator random(seed);
    if (bits <= 8) {
        QImage image(width, height, QImage::Format_Indexed8);
        QVector<QRgb> table;
        // Green 255 - i differs for every index, so no two entries share a colour and a wrongly
        // moved index shows up as a wrong pixel.
        for (int i = 0; i < (1 << bits); ++i)
            table.append(qRgb(i * 37 % 256, 255 - i, i * 11 % 256));
        image.setColorTable(table);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, random.bounded(1u << bits));
        return image;
    }
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000);
    return image;
}

// Sets every bit of every stored row that lies past its last pixel, so a
// turn that reads padding as pixels is caught.
void poisonPadding(QByteArray& bmp)
{
    const BmpFile::Header h = BmpFile::readHeader(bmp);
    // stride is the stored row length with padding. Bits from width*bitCount up to stride*8 are
    // padding. For example, 5 pixels at 1 bpp use 5 of 32 bits, so 27 bits get set.
    const qint64 stride = BmpFile::rowBytes(h.width, h.bitCount);
    for (int y = 0; y < h.height; ++y) {
        char* row = bmp.data() + h.pixelOffset + stride * y;
        for (qint64 bit = qint64(h.width) * h.bitCount; bit < stride * 8; ++bit)
            row[bit / 8] = char(row[bit / 8] | (0x80 >> (bit % 8)));
    }
}

} // namespace

class TestBmpTurn : public QObject
{
    Q_OBJECT

private slots:
    void turnsThreeByTwoCounterClockwise()
    {
        const QRgb a = qRgb(1, 2, 3), b = qRgb(4, 5, 6), c = qRgb(7, 8, 9);
        const QRgb d = qRgb(10, 11, 12), e = qRgb(13, 14, 15), f = qRgb(16, 17, 18);
        const QByteArray pad3(3, '\0');
        // Stored bottom-up: d e f is the bottom row and a b c the top. Each 9-byte row is padded
        // with 3 zeros to 12.
        const QByteArray source =
            handMade24(3, 2, bgr(d) + bgr(e) + bgr(f) + pad3 + bgr(a) + bgr(b) + bgr(c) + pad3);

        const QByteArray turned = turnBmp90(source);

        // Two pixels of three bytes make rows of eight bytes; stored bottom-up.
        const QByteArray pad2(2, '\0');
        // The header keeps its 54 bytes. The first stored row is the new bottom row a d, the old
        // left column read from the top.
        QCOMPARE(turned.mid(54),
                 bgr(a) + bgr(d) + pad2 + bgr(b) + bgr(e) + pad2 + bgr(c) + bgr(f) + pad2);
        const QImage image = QImage::fromData(turned, "BMP");
        QCOMPARE(image.size(), QSize(2, 3));
        const QRgb expected[3][2] = {{c, f}, {b, e}, {a, d}};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 2; ++x)
                QCOMPARE(image.pixel(x, y), expected[y][x]);
    }

    void matchesPixelByPixel_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QSize>("size");
        const QSize sizes[] = {{3, 2}, {5, 3}, {7, 5}, {13, 9}, {33, 17}, {1, 31}};
        for (int bits : {1, 2, 4, 8, 16, 24, 32})
            for (const QSize& s : sizes)
                QTest::addRow("%d bpp %dx%d", bits, s.width(), s.height()) << bits << s;
    }

    void matchesPixelByPixel()
    {
        QFETCH(int, bits);
        QFETCH(QSize, size);
        // The seed depends on depth and width, so each data row gets its own reproducible image.
        QByteArray source = BmpFile::encode(
            randomImage(size.width(), size.height(), bits, quint32(bits * 1000 + size.width())),
            bits);
        // Padding is poisoned before the turn, so any padding bit taken for a pixel changes a
        // colour in the comparison.
        poisonPadding(source);

        const QByteArray turned = turnBmp90(source);

        // Both images pass through the same reader, so only the turn is under test.
        const QImage before = reference(source, bits);
        const QImage after = reference(turned, bits);
        QVERIFY(!before.isNull());
        QVERIFY(!after.isNull());
        QCOMPARE(after.size(), size.transposed());
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x)
                QCOMPARE(after.pixel(x, y), before.pixel(size.width() - 1 - y, x));
    }

    void keepsHeadersAndColourTable_data()
    {
        QTest::addColumn<int>("bits");
        for (int bits : {1, 4, 8, 24})
            QTest::addRow("%d bpp", bits) << bits;
    }

    void keepsHeadersAndColourTable()
    {
        QFETCH(int, bits);
        const QByteArray source = BmpFile::encode(randomImage(7, 3, bits, 7), bits);
        const QByteArray turned = turnBmp90(source);
        const BmpFile::Header h = BmpFile::readHeader(source);

        // The 7x3 source becomes 3 wide and 7 tall. Pixels start at the same offset and hold 7
        // rows of rowBytes(3, bits).
        QCOMPARE(qint64(turned.size()), h.pixelOffset + 7 * BmpFile::rowBytes(3, bits));
        QCOMPARE(BmpFile::readU32(turned, BmpFile::biWidth), 3u);
        QCOMPARE(BmpFile::readU32(turned, BmpFile::biHeight), 7u);
        QCOMPARE(BmpFile::readU32(turned, BmpFile::biSizeImage), 0u);
        QCOMPARE(BmpFile::readU32(turned, BmpFile::bfSize), quint32(turned.size()));
        // Apart from the four size fields, which are copied in from the turned file, every header
        // byte and the whole colour table must match the source.
        QByteArray expected = source.left(int(h.pixelOffset));
        for (int at : {int(BmpFile::bfSize), int(BmpFile::biWidth), int(BmpFile::biHeight),
                       int(BmpFile::biSizeImage)})
            BmpFile::writeU32(expected, at, BmpFile::readU32(turned, at));
        QCOMPARE(turned.left(int(h.pixelOffset)), expected);
    }

    void rejectsBadInput_data()
    {
        QTest::addColumn<QByteArray>("bmp");
        // The smallest valid file is 1x1 at 24 bits: 3 pixel bytes plus 1 of padding. Each row
        // below alters one thing in it.
        const QByteArray good = handMade24(1, 1, QByteArray(4, '\x7f'));
        auto with = [&](int at, quint32 value) {
            QByteArray b = good;
            BmpFile::writeU32(b, at, value);
            return b;
        };
        QTest::newRow("empty") << QByteArray();
        // The GIF signature is padded to 80 bytes, so the refusal comes from the signature and not
        // from the length.
        QTest::newRow("not a bitmap") << QByteArray("GIF89a").leftJustified(80, '\0');
        QTest::newRow("truncated pixels") << good.left(good.size() - 1);
        // A height of -1 marks top-down rows, which the turn refuses even though BmpFile::decode
        // reads them.
        QTest::newRow("top-down rows") << with(BmpFile::biHeight, quint32(-1));
        QTest::newRow("zero width") << with(BmpFile::biWidth, 0);
        QTest::newRow("3 bits per pixel") << with(BmpFile::biBitCount, 3);
        QTest::newRow("run-length coded") << with(BmpFile::biCompression, 1);
        QTest::newRow("pixel offset past the end") << with(BmpFile::bfOffBits, 1000);
        // A height near 2^31 claims far more rows than the file holds.
        QTest::newRow("huge height") << with(BmpFile::biHeight, 0x7fffffff);
    }

    void rejectsBadInput()
    {
        QFETCH(QByteArray, bmp);
        // Every bad input must raise BmpError rather than return a turned array.
        QVERIFY_THROWS_EXCEPTION(BmpError, turnBmp90(bmp));
    }
};

QTEST_GUILESS_MAIN(TestBmpTurn)
#include "tst_bmpturn.moc"
