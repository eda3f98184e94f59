// Our BMP writer and reader, checked against Qt's BMP support where it has
// the depth and against hand-made files where it has not.
#include "report/BmpFile.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

using namespace oz;

namespace {

// Lays out the value with BmpFile's own writer, so the hand-made files use the same byte order its
// reader expects.
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    BmpFile::writeU32(b, 0, v);
    return b;
}

// Low byte first, so 0x07e0 becomes e0 07.
QByteArray le16(quint16 v)
{
    return QByteArray(1, char(v & 0xff)) + char(v >> 8);
}

// Builds the 14-byte file header and the 40-byte info header. Pixels start after those 54 bytes
// plus the table or masks, and the file size adds the pixel bytes. For example, 2 bpp with a
// 16-byte table puts the pixels at 70. Planes is 1, and the five trailing zeros fill the remaining
// info-header fields.
QByteArray header(int width, int height, int bits, int compression, int tableBytes,
                  const QByteArray& pixels)
{
    const quint32 offset = quint32(54 + tableBytes);
    return "BM" + le32(offset + quint32(pixels.size())) + le32(0) + le32(offset) + le32(40) +
           le32(quint32(width)) + le32(quint32(height)) + le16(1) + le16(quint16(bits)) +
           le32(quint32(compression)) + le32(0) + le32(0) + le32(0) + le32(0) + le32(0);
}

// One colour-table entry: blue, green, red, then a zero byte.
QByteArray entry(QRgb c)
{
    return QByteArray(1, char(qBlue(c))) + char(qGreen(c)) + char(qRed(c)) + '\0';
}

// Images whose colours survive every depth exactly.
QImage sample(int width, int height, int bits)
{
    const QRgb colours[] = {qRgb(0, 0, 0),     qRgb(255, 255, 255), qRgb(255, 0, 0),
                            qRgb(0, 255, 0),   qRgb(0, 0, 255),     qRgb(255, 255, 0),
                            qRgb(0, 255, 255), qRgb(255, 0, 255)};
    // 1 bpp gets 2 colours, 2 bpp gets 4 and every other depth 8, so an indexed encoding never
    // needs more entries than its depth allows. Channels are only 0 or 255, which stay within the
    // 16-bit tolerance.
    const int count = bits == 1 ? 2 : bits == 2 ? 4 : 8;
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colours[(x * 3 + y * 5 + x * y) % count]);
    return image;
}

} // namespace

class TestBmpFile : public QObject
{
    Q_OBJECT

private slots:
    void qtReadsWhatWeWrite_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QSize>("size");
        // Widths of 1, 5, 17 and 33 leave most depths with rows that need padding to a 4-byte
        // multiple.
        for (int bits : {1, 4, 8, 16, 24, 32})
            for (const QSize& s : {QSize(1, 1), QSize(5, 3), QSize(17, 9), QSize(33, 2)})
                QTest::addRow("%d bpp %dx%d", bits, s.width(), s.height()) << bits << s;
    }

    void qtReadsWhatWeWrite()
    {
        QFETCH(int, bits);
        QFETCH(QSize, size);
        const QImage image = sample(size.width(), size.height(), bits);
        const QImage read = QImage::fromData(BmpFile::encode(image, bits), "BMP");
        QCOMPARE(read.size(), size);
        // Qt widens five-bit channels by shifting, so full intensity reads 248.
        const int tolerance = bits == 16 ? 7 : 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = read.pixel(x, y), b = image.pixel(x, y);
                QVERIFY2(qAbs(qRed(a) - qRed(b)) <= tolerance &&
                             qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
                             qAbs(qBlue(a) - qBlue(b)) <= tolerance,
                         qPrintable(QStringLiteral("%1,%2: %3 for %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(a, 8, 16)
                                        .arg(b, 8, 16)));
            }
    }

    void readsWhatQtWrites_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("mono") << int(QImage::Format_Mono);
        QTest::newRow("indexed") << int(QImage::Format_Indexed8);
        QTest::newRow("rgb") << int(QImage::Format_RGB32);
    }

    void readsWhatQtWrites()
    {
        QFETCH(int, format);
        // The mono image uses 2 colours, so Format_Mono keeps them exactly. The other formats get
        // 8 colours, which Indexed8 and RGB32 also hold exactly.
        const QImage image = sample(13, 7, format == QImage::Format_Mono ? 1 : 8)
                                 .convertToFormat(QImage::Format(format));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        QVERIFY(image.save(&buffer, "BMP"));
        const QImage read = BmpFile::decode(bytes);
        QCOMPARE(read.size(), image.size());
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(read.pixel(x, y), image.pixel(x, y));
    }

    void readsHandMadeFiles_data()
    {
        QTest::addColumn<QByteArray>("bmp");
        QTest::addColumn<QVector<QRgb>>("topRow");
        QTest::addColumn<QVector<QRgb>>("bottomRow");
        const QRgb k = qRgb(0, 0, 0), r = qRgb(200, 0, 0), g = qRgb(0, 200, 0), b = qRgb(0, 0, 200);
        const QByteArray table4 = entry(k) + entry(r) + entry(g) + entry(b);
        // 2 bits per pixel, five pixels: 00 01 10 11 | 01 then padding.
        const QByteArray rows2 = QByteArray::fromHex("1b400000") + QByteArray::fromHex("e4c00000");
        QTest::newRow("2 bpp bottom-up")
            << header(5, 2, 2, 0, 16, rows2) + table4 + rows2 << QVector<QRgb>{b, g, r, k, b}
            << QVector<QRgb>{k, r, g, b, r};
        QByteArray topDown = header(5, 2, 2, 0, 16, rows2) + table4 + rows2;
        // A negative height marks the rows as top-down. The same bytes are then read with the
        // first stored row on top, so the expected rows swap.
        BmpFile::writeU32(topDown, BmpFile::biHeight, quint32(-2));
        QTest::newRow("2 bpp top-down")
            << topDown << QVector<QRgb>{k, r, g, b, r} << QVector<QRgb>{b, g, r, k, b};
        // 16 bits in 5-6-5 with its masks after the header.
        const QByteArray masks = le32(0xf800) + le32(0x07e0) + le32(0x001f);
        const QByteArray rows565 = le16(0xf800) + le16(0x07e0) + le16(0x001f) + le16(0xffff);
        // Compression 3 means bit fields. The 12 bytes of masks sit where a colour table would,
        // and the first stored row (red, green) is the bottom row.
        QByteArray bf = header(2, 2, 16, 3, 12, rows565) + masks + rows565;
        QTest::newRow("16 bpp bit fields")
            << bf << QVector<QRgb>{qRgb(0, 0, 255), qRgb(255, 255, 255)}
            << QVector<QRgb>{qRgb(255, 0, 0), qRgb(0, 255, 0)};
        // 32 bits with masks of 24 and 32 bits: scaling them to 0..255 takes
        // more than 32 bits (0xc00000 * 255).
        const QByteArray wide = le32(0x00ffffff) + le32(0xffffffff) + le32(0xff000000);
        const QByteArray rows32 =
            le32(0x00c00000) + le32(0x80000000) + le32(0xffffffff) + le32(0x00000000);
        // The bottom row works out as follows. 0x00c00000 under the red mask 0x00ffffff scales to
        // 0xc00000*255/0xffffff = 191.25, read as 191. 0x80000000 under the full green mask gives
        // 127.5, read as 127, and its top byte 0x80 under the blue mask gives 128.
        QTest::newRow("32 bpp bit fields, wide masks")
            << header(2, 2, 32, 3, 12, rows32) + wide + rows32
            << QVector<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)}
            << QVector<QRgb>{qRgb(191, 0, 0), qRgb(0, 127, 128)};
    }

    void readsHandMadeFiles()
    {
        QFETCH(QByteArray, bmp);
        QFETCH(QVector<QRgb>, topRow);
        QFETCH(QVector<QRgb>, bottomRow);
        const QImage image = BmpFile::decode(bmp);
        QCOMPARE(image.size(), QSize(int(topRow.size()), 2));
        for (int x = 0; x < topRow.size(); ++x) {
            QCOMPARE(image.pixel(x, 0), topRow[x]);
            QCOMPARE(image.pixel(x, 1), bottomRow[x]);
        }
    }

    // Qt writes no 2-bit files, so this round trip rests on our encoder and decoder alone.
    void writesTwoBitsPerPixel()
    {
        const QImage image = sample(5, 2, 2);
        const QImage read = BmpFile::decode(BmpFile::encode(image, 2));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 5; ++x)
                QCOMPARE(read.pixel(x, y), image.pixel(x, y));
    }

    void refusesTooManyColours()
    {
        // A 4-bit sample has 8 colours. Asking for 1 bpp, which has room for 2, must throw
        // BmpError.
        QVERIFY_THROWS_EXCEPTION(BmpError, BmpFile::encode(sample(4, 4, 4), 1));
    }

    void reportsFileErrors()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("no/such/folder/x.bmp"));
        try {
            // Both save and load must name the path in native separators. The final round trip
            // shows the same calls work once the folder exists.
            BmpFile::save(sample(3, 3, 24), 24, missing);
            QFAIL("saving into a missing folder succeeded");
        } catch (const Error& e) {
            QVERIFY2(e.text().startsWith(QStringLiteral("Cannot create file \"") +
                                         QDir::toNativeSeparators(missing)),
                     qPrintable(e.text()));
        }
        try {
            BmpFile::load(missing);
            QFAIL("loading a missing file succeeded");
        } catch (const Error& e) {
            QVERIFY2(e.text().startsWith(QStringLiteral("Cannot open file \"") +
                                         QDir::toNativeSeparators(missing)),
                     qPrintable(e.text()));
        }
        const QString file = dir.filePath(QStringLiteral("x.bmp"));
        BmpFile::save(sample(3, 3, 24), 24, file);
        QCOMPARE(BmpFile::load(file).pixel(2, 2), sample(3, 3, 24).pixel(2, 2));
    }
};

QTEST_GUILESS_MAIN(TestBmpFile)
#include "tst_bmpfile.moc"
