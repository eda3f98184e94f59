// The FTP reply reader: lines cut from the control connection and the
// classification of each line.
#include "update/FtpReply.h"
#include "update/LineReader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    for (oz::LineEnd end : {oz::LineEnd::Lf, oz::LineEnd::CrLf}) {
        oz::LineReader reader(4096, end);
        // Arrives in pieces whose sizes the input's first byte chooses.
        const qsizetype step = size ? 1 + data[0] % 64 : 1;
        QByteArray line;
        for (qsizetype i = 0; i < input.size(); i += step) {
            reader.append(QByteArrayView(input).sliced(i, std::min(step, input.size() - i)));
            oz::LineScan::Status s;
            while ((s = reader.next(line)) == oz::LineScan::Complete) {
                if (line.size() >= 4096)
                    abort();
                const oz::FtpReplyLine r = oz::classifyFtpReplyLine(oz::trimLineEnd(line));
                if (r.code < 0)
                    abort();
            }
            if (s == oz::LineScan::TooLong)
                break;
        }
    }
    return 0;
}
