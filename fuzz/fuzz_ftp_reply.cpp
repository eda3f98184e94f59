// The FTP reply reader, fed in pieces like the control connection delivers.
#include "update/FtpReply.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    // Arrives in pieces whose sizes the input's first byte chooses.
    const qsizetype step = size ? 1 + data[0] % 64 : 1;
    for (oz::LineEnd end : {oz::LineEnd::Lf, oz::LineEnd::CrLf}) {
        oz::FtpReplyReader reader(end);
        QByteArray buffer;
        for (qsizetype i = 0; i < input.size(); i += step) {
            buffer += QByteArrayView(input).sliced(i, std::min(step, input.size() - i));
            oz::FtpReplyReader::Result r;
            while (true) {
                qsizetype consumed = 0;
                r = reader.feed(buffer, consumed);
                if (consumed < 0 || consumed > buffer.size())
                    abort();
                buffer.remove(0, consumed);
                if (reader.lastLine().size() >= oz::FtpReplyReader::maxLineBytes ||
                    reader.code() < 0)
                    abort();
                if (r != oz::FtpReplyReader::Result::Complete)
                    break;
                // Every reply takes a line at least; the next starts after it.
                if (consumed == 0)
                    abort();
                reader = oz::FtpReplyReader(end);
            }
            if (r == oz::FtpReplyReader::Result::LineTooLong)
                break;
            // Only an unfinished line may wait in the buffer.
            if (buffer.size() >= oz::FtpReplyReader::maxLineBytes)
                abort();
        }
    }
    return 0;
}
