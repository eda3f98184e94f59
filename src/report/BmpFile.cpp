/*
 * Reads and writes Windows BMP bytes in memory and through files. readHeader checks the headers
 * and that every pixel row lies inside the bytes. decode builds on it: depths of 8 bits and less
 * give an Indexed8 image with the file's table, and the others give RGB32, with Channel scaling
 * each masked field of a 16- or 32-bit pixel. encode either keeps the image's colour table or
 * builds one with paletteOf, then writes bottom-up rows padded to rowBytes. save and load add file
 * access around encode and decode, and readU32 and writeU32 are shared with the turn code.
 */
#include "report/BmpFile.h"

#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QVector>
#include <limits>

namespace oz::BmpFile {

namespace {

// Lower than anything a window or a page needs, and keeps every product of
// width, height and depth far from overflowing.
constexpr qint64 maxSide = 1 << 20;

// Every rejection of input bytes goes through here, so each one is a BmpError carrying its reason;
// [[noreturn]] lets callers go on without a return after it.
[[noreturn]] void invalid(const QString& why)
{
    throw BmpError(QStringLiteral("Bitmap image is not valid (%1)").arg(why));
}

quint16 readU16(const QByteArray& bytes, int offset)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + offset;
    // Little-endian, low byte first: the bytes 0x36 0x00 give 54.
    return quint16(p[0] | p[1] << 8);
}

void writeU16(QByteArray& bytes, int offset, quint16 value)
{
    bytes[offset] = char(value & 0xff);
    bytes[offset + 1] = char(value >> 8);
}

bool validDepth(int bits)
{
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 ||
           bits == 32;
}

// One colour channel given by a bit mask, scaled to 0..255.
struct Channel
{
    quint32 mask = 0;
    int shift = 0;
    quint32 max = 0;

    explicit Channel(quint32 m) : mask(m)
    {
        if (!mask)
            return;
        // Counts the zero bits below the mask, so the lowest set bit lands at bit 0; the early
        // return keeps this loop from running on an empty mask. Example 0x03e0: shift 5, max 31; a
        // field value of 31 gives 255 and 16 gives 131.
        while (!(mask >> shift & 1))
            ++shift;
        max = mask >> shift;
    }
    // In 64 bits: a mask of more than 23 bits times 255 leaves 32.
    int of(quint32 pixel) const
    {
        return max ? int(quint64((pixel & mask) >> shift) * 255 / max) : 0;
    }
};

struct Masks
{
    Channel red, green, blue;
};

Masks masksOf(const QByteArray& bmp, const Header& h)
{
    // Uncompressed 16-bit pixels are read as 5-5-5 and uncompressed 32-bit pixels as 8-8-8; 24
    // bits never comes here.
    if (h.compression == compressionRgb) {
        if (h.bitCount == 16)
            return {Channel(0x7c00), Channel(0x03e0), Channel(0x001f)};
        return {Channel(0xff0000), Channel(0x00ff00), Channel(0x0000ff)};
    }
    // Right after the 40-byte header: inside the larger headers, after the
    // short one.
    const int at = fileHeaderSize + infoHeaderSize;
    // The three 4-byte masks must end at or before the pixel data.
    if (quint32(at + 12) > h.pixelOffset)
        invalid(QStringLiteral("colour masks missing"));
    return {Channel(readU32(bmp, at)), Channel(readU32(bmp, at + 4)),
            Channel(readU32(bmp, at + 8))};
}

// When the image's own table fits, it is returned and indexOf stays empty, which tells encode to
// use pixelIndex. Otherwise the image must be RGB32; each new colour gets the next index in scan
// order, and one colour more than 1 << bits throws. Example at 1 bit: a third colour fails.
QVector<QRgb> paletteOf(const QImage& image, int bits, QHash<QRgb, int>& indexOf)
{
    const int capacity = 1 << bits;
    if (image.colorCount() > 0 && image.colorCount() <= capacity)
        return image.colorTable();
    QVector<QRgb> palette;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (indexOf.contains(line[x]))
                continue;
            if (palette.size() == capacity)
                throw BmpError(QStringLiteral("The image has more colours than %1 bits per "
                                              "pixel can hold")
                                   .arg(bits));
            indexOf.insert(line[x], int(palette.size()));
            palette.append(line[x]);
        }
    }
    return palette;
}

} // namespace

quint32 readU32(const QByteArray& bytes, int offset)
{
    // Callers keep offset + 4 inside the bytes; readHeader checks for 54 bytes before any of its
    // reads.
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + offset;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

void writeU32(QByteArray& bytes, int offset, quint32 value)
{
    // Lowest byte first, the same order readU32 reads.
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char(value >> (8 * i) & 0xff);
}

Header readHeader(const QByteArray& bmp)
{
    // The file header and a 40-byte info header must both be present before any field is read.
    if (bmp.size() < fileHeaderSize + infoHeaderSize || !bmp.startsWith("BM"))
        invalid(QStringLiteral("no BMP header"));
    Header h;
    h.pixelOffset = readU32(bmp, bfOffBits);
    h.infoSize = readU32(bmp, biSize);
    // Width and height are read as signed values, and a negative height marks rows stored
    // top-down.
    h.width = qint32(readU32(bmp, biWidth));
    h.height = qint32(readU32(bmp, biHeight));
    h.bitCount = readU16(bmp, biBitCount);
    h.compression = readU32(bmp, biCompression);
    h.colorsUsed = readU32(bmp, biClrUsed);
    // Larger info headers are accepted, but only their first 40 bytes are used.
    if (h.infoSize < quint32(infoHeaderSize) || h.infoSize > quint32(bmp.size()))
        invalid(QStringLiteral("unsupported info header of %1 bytes").arg(h.infoSize));
    // qAbs on a 64-bit value keeps the most negative height from overflowing. Keeping both sides
    // within maxSide also keeps the size products below small.
    if (h.width <= 0 || h.width > maxSide || h.height == 0 || qAbs(qint64(h.height)) > maxSide)
        invalid(QStringLiteral("size %1 x %2").arg(h.width).arg(h.height));
    if (!validDepth(h.bitCount))
        invalid(QStringLiteral("%1 bits per pixel").arg(h.bitCount));
    // Masks are accepted only at 16 and 32 bits; every other compression is refused.
    const bool masked =
        h.compression == compressionBitfields && (h.bitCount == 16 || h.bitCount == 32);
    if (h.compression != compressionRgb && !masked)
        invalid(QStringLiteral("compression %1").arg(h.compression));
    // Example: 100 pixels at 1 bit pad to 16 bytes per row, so 50 rows need 800 bytes.
    const qint64 pixels = rowBytes(h.width, h.bitCount) * qAbs(qint64(h.height));
    // The sum is 64-bit, so a huge offset cannot wrap past the check.
    if (h.pixelOffset < fileHeaderSize + h.infoSize || h.pixelOffset + pixels > bmp.size())
        invalid(QStringLiteral("pixel data outside the file"));
    return h;
}

QImage decode(const QByteArray& bmp)
{
    const Header h = readHeader(bmp);
    const int width = h.width;
    const int height = int(qAbs(qint64(h.height)));
    const qint64 stride = rowBytes(width, h.bitCount);
    const auto* pixels = reinterpret_cast<const uchar*>(bmp.constData()) + h.pixelOffset;
    // A bottom-up file stores the bottom row first: with 3 rows, image row 0 is stored row 2.
    auto storedRow = [&](int y) { return pixels + stride * (h.height > 0 ? height - 1 - y : y); };

    if (h.bitCount <= 8) {
        const quint32 capacity = 1u << h.bitCount;
        // A nonzero count below the capacity limits the table, so 16 entries at 8 bits need only
        // 64 bytes. Zero means the full 256.
        const quint32 entries = h.colorsUsed && h.colorsUsed < capacity ? h.colorsUsed : capacity;
        const quint32 tableAt = fileHeaderSize + h.infoSize;
        if (tableAt + 4 * entries > h.pixelOffset)
            invalid(QStringLiteral("colour table missing"));
        // Indices past a short table show black rather than failing.
        QVector<QRgb> table(int(capacity), qRgb(0, 0, 0));
        for (quint32 i = 0; i < entries; ++i) {
            const auto* e = reinterpret_cast<const uchar*>(bmp.constData()) + tableAt + 4 * i;
            // Table entries are stored blue, green, red, with a fourth byte that is skipped.
            table[int(i)] = qRgb(e[2], e[1], e[0]);
        }
        QImage image(width, height, QImage::Format_Indexed8);
        // Allocation can still fail for large sizes, and that gives a null image.
        if (image.isNull())
            invalid(QStringLiteral("too large"));
        image.setColorTable(table);
        const int perByte = 8 / h.bitCount;
        const int mask = int(capacity - 1);
        for (int y = 0; y < height; ++y) {
            const uchar* src = storedRow(y);
            uchar* dst = image.scanLine(y);
            for (int x = 0; x < width; ++x) {
                // The leftmost pixel sits in the high bits. At 2 bits and x = 5, perByte is 4, so
                // the pixel is in byte 1 at shift 4.
                const int shift = 8 - h.bitCount * (x % perByte + 1);
                dst[x] = uchar(src[x / perByte] >> shift & mask);
            }
        }
        return image;
    }

    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        invalid(QStringLiteral("too large"));
    // 24-bit pixels are read byte by byte, so their masks stay empty and unused.
    const Masks masks =
        h.bitCount == 24 ? Masks{Channel(0), Channel(0), Channel(0)} : masksOf(bmp, h);
    for (int y = 0; y < height; ++y) {
        const uchar* src = storedRow(y);
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (h.bitCount == 24) {
                const uchar* p = src + 3 * x;
                dst[x] = qRgb(p[2], p[1], p[0]);
                continue;
            }
            quint32 value = 0;
            const int size = h.bitCount / 8;
            // Assembles a 16- or 32-bit pixel little-endian. In an uncompressed 32-bit pixel the
            // top byte falls outside every mask and is dropped.
            for (int i = 0; i < size; ++i)
                value |= quint32(src[size * x + i]) << (8 * i);
            dst[x] = qRgb(masks.red.of(value), masks.green.of(value), masks.blue.of(value));
        }
    }
    return image;
}

QByteArray encode(const QImage& source, int bits)
{
    if (source.isNull())
        throw BmpError(QStringLiteral("An empty image cannot be written as a bitmap"));
    if (!validDepth(bits))
        throw BmpError(QStringLiteral("%1 bits per pixel cannot be written").arg(bits));
    // qMin keeps the shift in range for depths above 8, where this value has no effect.
    const bool indexed = source.colorCount() > 0 && source.colorCount() <= (1 << qMin(bits, 8));
    // Everything except a fitting indexed image becomes RGB32, so paletteOf and the 16-, 24- and
    // 32-bit writers can read rows as QRgb.
    const QImage image =
        bits <= 8 && indexed ? source : source.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const int height = image.height();
    QHash<QRgb, int> indexOf;
    const QVector<QRgb> palette = bits <= 8 ? paletteOf(image, bits, indexOf) : QVector<QRgb>();
    // The table always has room for all 1 << bits entries, even when the palette is shorter: at 8
    // bits that is 1024 bytes, so the pixels start at 1078.
    const int tableSize = bits <= 8 ? 4 << bits : 0;
    const quint32 offset = quint32(fileHeaderSize + infoHeaderSize + tableSize);
    const qint64 stride = rowBytes(width, bits);
    const qint64 total = offset + stride * height;
    // The size fields are written as 32-bit values.
    if (total > std::numeric_limits<qint32>::max())
        throw BmpError(QStringLiteral("The image is too large for a bitmap file"));

    // The zero fill leaves the padding, the unused table entries and biClrUsed at zero, and a zero
    // biClrUsed makes decode read the full table. The OR at the 1- to 8-bit pixel write relies on
    // the fill as well.
    QByteArray bmp(qsizetype(total), '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    writeU32(bmp, bfSize, quint32(total));
    writeU32(bmp, bfOffBits, offset);
    writeU32(bmp, biSize, infoHeaderSize);
    writeU32(bmp, biWidth, quint32(width));
    // A positive height declares rows stored bottom-up, which the row loop below follows.
    writeU32(bmp, biHeight, quint32(height));
    writeU16(bmp, biPlanes, 1);
    writeU16(bmp, biBitCount, quint16(bits));
    writeU32(bmp, biCompression, compressionRgb);
    writeU32(bmp, biSizeImage, quint32(stride * height));
    writeU32(bmp, biXPelsPerMeter, quint32(image.dotsPerMeterX()));
    writeU32(bmp, biYPelsPerMeter, quint32(image.dotsPerMeterY()));
    for (int i = 0; i < palette.size(); ++i) {
        char* e = bmp.data() + fileHeaderSize + infoHeaderSize + 4 * i;
        e[0] = char(qBlue(palette[i]));
        e[1] = char(qGreen(palette[i]));
        e[2] = char(qRed(palette[i]));
    }

    for (int y = 0; y < height; ++y) {
        // Image row 0 goes to the last stored row.
        auto* dst = reinterpret_cast<uchar*>(bmp.data()) + offset + stride * (height - 1 - y);
        if (bits <= 8) {
            const int perByte = 8 / bits;
            for (int x = 0; x < width; ++x) {
                const int index =
                    indexed ? image.pixelIndex(x, y) : indexOf.value(image.pixel(x, y));
                dst[x / perByte] |= uchar(index << (8 - bits * (x % perByte + 1)));
            }
            continue;
        }
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb c = line[x];
            if (bits == 16) {
                // Keeps the top 5 bits of each channel: pure red gives 0x7c00, stored as 0x00 then
                // 0x7c.
                const int v = (qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | qBlue(c) >> 3;
                dst[2 * x] = uchar(v & 0xff);
                dst[2 * x + 1] = uchar(v >> 8);
            } else {
                // 24 and 32 bits share this path; at 32 bits the fourth byte keeps its zero fill.
                uchar* p = dst + bits / 8 * x;
                p[0] = uchar(qBlue(c));
                p[1] = uchar(qGreen(c));
                p[2] = uchar(qRed(c));
            }
        }
    }
    return bmp;
}

void save(const QImage& image, int bitsPerPixel, const QString& path)
{
    SafeFile::write(path, encode(image, bitsPerPixel));
}

QImage load(const QString& path)
{
    // A missing or unreadable file raises Error, while bad contents raise BmpError from decode.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot open file \"%1\". %2")
                        .arg(QDir::toNativeSeparators(path), file.errorString()));
    return decode(file.readAll());
}

} // namespace oz::BmpFile
