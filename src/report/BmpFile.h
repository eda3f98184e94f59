#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace oz {

// A byte sequence that is not a BMP file this program can read.
class BmpError : public Error
{
public:
    using Error::Error;
};

// Windows BMP files in every uncompressed depth (1, 2, 4, 8, 16, 24 and 32
// bits per pixel). Qt's own handler neither writes 2, 4 or 16 bits nor reads
// 2, and the barcode's turn must accept whatever depth an image arrives in.
namespace BmpFile {

constexpr int fileHeaderSize = 14;
constexpr int infoHeaderSize = 40;
constexpr quint32 compressionRgb = 0;
constexpr quint32 compressionBitfields = 3;

// Byte offsets of the header fields the program reads or changes.
enum Offset : int {
    bfSize = 2,
    bfOffBits = 10,
    biSize = 14,
    biWidth = 18,
    biHeight = 22,
    biPlanes = 26,
    biBitCount = 28,
    biCompression = 30,
    biSizeImage = 34,
    biXPelsPerMeter = 38,
    biYPelsPerMeter = 42,
    biClrUsed = 46,
};

struct Header
{
    quint32 pixelOffset = 0;
    quint32 infoSize = 0;
    qint32 width = 0;
    qint32 height = 0; // negative: rows stored top-down
    int bitCount = 0;
    quint32 compression = 0;
    quint32 colorsUsed = 0;
};

// Reads and checks the headers; the pixel rows must lie inside `bmp`.
// Raises BmpError.
Header readHeader(const QByteArray& bmp);

// Bytes of one stored row: rows are padded to a multiple of 32 bits.
constexpr qint64 rowBytes(qint64 width, int bitsPerPixel)
{
    return (width * bitsPerPixel + 31) / 32 * 4;
}

quint32 readU32(const QByteArray& bytes, int offset);
void writeU32(QByteArray& bytes, int offset, quint32 value);

// Writes `image` bottom-up at the given depth. Depths of 8 bits and less take
// the image's colour table when it has one, otherwise a table of the colours
// the image uses, which must fit. Raises BmpError.
QByteArray encode(const QImage& image, int bitsPerPixel);

// Depths of 8 bits and less give an Indexed8 image with the file's colour
// table, the others RGB32. Raises BmpError.
QImage decode(const QByteArray& bmp);

// File forms of the above; a file that cannot be written or read raises Error
// with the platform's file error text.
void save(const QImage& image, int bitsPerPixel, const QString& path);
QImage load(const QString& path);

} // namespace BmpFile
} // namespace oz
