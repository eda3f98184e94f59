/*
 * Turns BMP bytes a quarter turn by moving stored pixel units from rows into columns, without ever
 * looking at colours. turnBmp90 copies everything before the pixel data (the headers and any
 * colour table), places each source row in one column of the result, and then patches width,
 * height and sizes. turnImage90 runs an image through encode, this turn and decode.
 */
#include "report/BmpTurn.h"

#include "report/BmpFile.h"

#include <cstring>

namespace oz {

namespace {

// One pixel of a depth below 8 bits; the leftmost pixel of a byte sits in
// its most significant bits.
inline int bitsAt(const uchar* row, qint64 x, int bits)
{
    const qint64 bit = x * bits;
    // Example at 4 bits, x = 3: bit 12, so byte 1 at shift 0, which is the low nibble.
    return row[bit >> 3] >> (8 - bits - (bit & 7)) & ((1 << bits) - 1);
}

inline void setBitsAt(uchar* row, qint64 x, int bits, int value)
{
    const qint64 bit = x * bits;
    const int shift = int(8 - bits - (bit & 7));
    const int mask = ((1 << bits) - 1) << shift;
    uchar& byte = row[bit >> 3];
    // The field is cleared before the value is ORed in, so this write also holds on a byte that is
    // not zero.
    byte = uchar((byte & ~mask) | (value << shift));
}

} // namespace

QByteArray turnBmp90(const QByteArray& bmp)
{
    const BmpFile::Header h = BmpFile::readHeader(bmp);
    // The column order below assumes bottom-up rows.
    if (h.height < 0)
        throw BmpError(QStringLiteral("Bitmap image is not valid (rows stored top-down "
                                      "cannot be turned)"));
    const qint64 width = h.width;
    const qint64 height = h.height;
    const int bits = h.bitCount;
    const qint64 sourceRow = BmpFile::rowBytes(width, bits);
    // Each result row holds `height` pixels, and there are `width` such rows.
    const qint64 resultRow = BmpFile::rowBytes(height, bits);
    const qint64 offset = h.pixelOffset;

    // The zero fill leaves the padding of every result row at zero.
    QByteArray result(qsizetype(offset + width * resultRow), '\0');
    std::memcpy(result.data(), bmp.constData(), size_t(offset));
    const auto* src = reinterpret_cast<const uchar*>(bmp.constData()) + offset;
    auto* dst = reinterpret_cast<uchar*>(result.data()) + offset;

    for (qint64 y = 0; y < height; ++y) {
        const uchar* row = src + y * sourceRow;
        // Stored row 0 is the bottom of the image, so it becomes the rightmost column. With 2
        // rows, row 0 goes to column 1.
        const qint64 column = height - 1 - y;
        if (bits >= 8) {
            const int size = bits / 8;
            for (qint64 x = 0; x < width; ++x)
                std::memcpy(dst + x * resultRow + column * size, row + x * size, size_t(size));
        } else {
            for (qint64 x = 0; x < width; ++x)
                setBitsAt(dst + x * resultRow, column, bits, bitsAt(row, x, bits));
        }
    }

    BmpFile::writeU32(result, BmpFile::biWidth, quint32(height));
    BmpFile::writeU32(result, BmpFile::biHeight, quint32(width));
    // Zero here; neither readHeader nor decode reads this field.
    BmpFile::writeU32(result, BmpFile::biSizeImage, 0);
    // The copied file header still gives the source's length, which differs
    // whenever the row padding does.
    BmpFile::writeU32(result, BmpFile::bfSize, quint32(result.size()));
    return result;
}

QImage turnImage90(const QImage& image, int bitsPerPixel)
{
    // The depth decides what the turn keeps. encode throws when a depth of 8 bits or less cannot
    // hold the image's colours.
    return BmpFile::decode(turnBmp90(BmpFile::encode(image, bitsPerPixel)));
}

} // namespace oz
