/*
 * Cuts byte streams into lines. scanLine() searches a window bounded by maxBytes. LineReader keeps
 * one buffer and an offset m_start: consuming only moves the offset, and append() reclaims the
 * spent front.
 */
#include "update/LineReader.h"

namespace oz {

LineScan scanLine(QByteArrayView buffer, qsizetype maxBytes, LineEnd end)
{
    const qsizetype limit = std::min(buffer.size(), maxBytes);
    const QByteArrayView window = buffer.first(limit);
    qsizetype lf = window.indexOf('\n');
    if (end == LineEnd::CrLf) {
        // This skips LFs not preceded by CR. For "a\nb\r\n", the LF at 1 is skipped and the LF at
        // 4 ends the line "a\nb", with 5 bytes consumed.
        while (lf >= 0 && (lf == 0 || window[lf - 1] != '\r'))
            lf = window.indexOf('\n', lf + 1);
    }
    LineScan scan;
    if (lf >= 0) {
        scan.status = LineScan::Complete;
        scan.consumed = lf + 1;
        scan.line = window.first(end == LineEnd::CrLf ? lf - 1 : lf);
        return scan;
    }
    // With maxBytes 4 and no terminator, "abcd" is TooLong but "abc" is NeedMore.
    scan.status = buffer.size() >= maxBytes ? LineScan::TooLong : LineScan::NeedMore;
    return scan;
}

QByteArrayView trimLineEnd(QByteArrayView line)
{
    while (!line.isEmpty() && (line.back() == '\r' || line.back() == '\n'))
        line.chop(1);
    return line;
}

void LineReader::append(QByteArrayView bytes)
{
    compact();
    // This may move the buffer, so views from pending() or LineScan::line must not be kept across
    // append().
    m_buffer.append(bytes);
}

LineScan::Status LineReader::next(QByteArray& line)
{
    const LineScan scan = scanLine(pending(), m_maxBytes, m_end);
    if (scan.status == LineScan::Complete) {
        line = scan.line.toByteArray();
        m_start += scan.consumed;
    }
    return scan.status;
}

QByteArray LineReader::takePending()
{
    QByteArray rest = pending().toByteArray();
    clear();
    return rest;
}

void LineReader::clear()
{
    m_buffer.clear();
    m_start = 0;
}

void LineReader::compact()
{
    // Moving the tail down only once half the buffer is spent keeps the cost
    // per byte constant.
    if (m_start > 0 && m_start * 2 >= m_buffer.size()) {
        m_buffer.remove(0, m_start);
        m_start = 0;
    }
}

} // namespace oz
