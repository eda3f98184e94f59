// The BMP reader and the 90-degree turn, which read a BMP file's headers
// and rows as they come.
#include "report/BmpFile.h"
#include "report/BmpTurn.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bmp(reinterpret_cast<const char*>(data), qsizetype(size));
    bool readable = false;
    try {
        const QImage image = oz::BmpFile::decode(bmp);
        if (image.isNull())
            abort();
        readable = true;
    } catch (const oz::BmpError&) {
    }
    QByteArray turned;
    try {
        turned = oz::turnBmp90(bmp);
    } catch (const oz::BmpError&) {
        return 0;
    }
    // The turn moves rows and copies the headers as they are: a file the
    // reader takes turns into one it takes, with the sides exchanged.
    if (readable) {
        const oz::BmpFile::Header before = oz::BmpFile::readHeader(bmp);
        const QImage image = oz::BmpFile::decode(turned);
        if (image.width() != before.height || image.height() != before.width)
            abort();
    }
    return 0;
}
