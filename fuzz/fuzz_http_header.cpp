// The HTTP response header reader, fed in pieces like a socket delivers.
#include "update/HttpHeaderReader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype step = size ? 1 + data[0] % 200 : 1;
    oz::HttpHeaderReader reader;
    QByteArray buffer;
    for (qsizetype i = 0; i < input.size(); i += step) {
        buffer += QByteArrayView(input).sliced(i, std::min(step, input.size() - i));
        qsizetype consumed = 0;
        const oz::HttpHeaderReader::Result r = reader.feed(buffer, consumed);
        if (consumed < 0 || consumed > buffer.size())
            abort();
        buffer.remove(0, consumed);
        if (r != oz::HttpHeaderReader::Result::NeedMore)
            break;
        // Only an unfinished line may wait in the buffer.
        if (buffer.size() > oz::HttpHeaderReader::maxLineBytes + 1)
            abort();
    }
    return 0;
}
