#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <algorithm>

namespace oz {

// Where a text line of a protocol ends.
enum class LineEnd {
    Lf,   // at a line feed; a CR before it stays in the line
    CrLf, // at CR LF only; a lone LF is part of the line
};

// One step of cutting a byte stream into lines.
struct LineScan
{
    enum Status {
        Complete, // line holds the first line, consumed its bytes and terminator
        NeedMore, // no terminator yet; call again when more bytes arrived
        TooLong,  // no terminator within the limit; the stream is unusable
    };
    Status status = NeedMore;
    qsizetype consumed = 0;
    QByteArrayView line; // without its terminator; points into the buffer
};

// Finds the first line of buffer. A line whose bytes, terminator included,
// exceed maxBytes is TooLong.
LineScan scanLine(QByteArrayView buffer, qsizetype maxBytes, LineEnd end);

// The same without the trailing CR and LF characters the line may still
// carry.
QByteArrayView trimLineEnd(QByteArrayView line);

// Collects received bytes and hands them out line by line.
class LineReader
{
public:
    LineReader(qsizetype maxBytes, LineEnd end) : m_maxBytes(maxBytes), m_end(end) {}

    void append(QByteArrayView bytes);
    // Takes the next line into line when it is complete.
    LineScan::Status next(QByteArray& line);
    // Bytes received and not yet handed out.
    QByteArrayView pending() const { return QByteArrayView(m_buffer).sliced(m_start); }
    // Forgets the first n pending bytes.
    void drop(qsizetype n) { m_start += std::clamp<qsizetype>(n, 0, pending().size()); }
    QByteArray takePending();
    void clear();

private:
    void compact();

    QByteArray m_buffer;
    qsizetype m_start = 0;
    qsizetype m_maxBytes;
    LineEnd m_end;
};

} // namespace oz
