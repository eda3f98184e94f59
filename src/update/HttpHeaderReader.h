#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace oz {

// What the header of an HTTP response said.
struct HttpResponseHead
{
    bool noHeader = false;       // the response began with "<HTML>": all of it is document
    bool statusLineSeen = false; // an "HTTP/1.0" or "HTTP/1.1" line was read
    int status = 0;              // -1 when the status line carries no number
    QByteArray reason;
    bool relocation = false; // a Location line was seen
    QByteArray location;
    qint64 contentLength = -1; // -1 when not given or not a number
    QByteArray contentType;
};

// Reads the response header line by line from a buffer the caller owns.
// Each call consumes whole lines only; the caller drops the consumed bytes
// and calls again with what is left plus whatever arrives next.
class HttpHeaderReader
{
public:
    enum class Result {
        NeedMore,    // the header has not ended yet
        Complete,    // the header has ended; bytes after consumed are the body
        LineTooLong, // a header line is longer than maxLineBytes
        TooLarge,    // the header is longer than maxHeaderBytes
    };
    static constexpr qsizetype maxLineBytes = 8192;
    // The whole header, every line with its line end.
    static constexpr qsizetype maxHeaderBytes = 65536;

    Result feed(QByteArrayView buffer, qsizetype& consumed);
    const HttpResponseHead& head() const { return m_head; }
    void reset() { *this = HttpHeaderReader(); }

private:
    void readLine(QByteArrayView line);

    HttpResponseHead m_head;
    bool m_firstLine = true;
    qsizetype m_headerBytes = 0;
};

} // namespace oz
