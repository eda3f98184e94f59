/*
 * Splits the start of an HTTP response into header lines and records the status, Location,
 * Content-Length and Content-Type in m_head. feed() is called again and again on a buffer that
 * grows, consumes whole lines only and keeps its place between calls in m_firstLine and
 * m_headerBytes. readLine() reads one line that has already lost its line end.
 */
#include "update/HttpHeaderReader.h"

#include "update/LineReader.h"

namespace oz {

namespace {

bool startsWithNoCase(QByteArrayView text, QByteArrayView prefix)
{
    return text.size() >= prefix.size() &&
           text.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

// A prefix of "<HTML>" that may still grow into it.
bool mayBecomeHtml(QByteArrayView text)
{
    const QByteArrayView html("<html>");
    const qsizetype n = std::min(text.size(), html.size());
    return text.first(n).compare(html.first(n), Qt::CaseInsensitive) == 0;
}

qint64 parseLength(QByteArrayView text)
{
    // Only 1 to 18 digits are accepted after trimming, which keeps the value below 10^18 and
    // inside qint64: "1234" gives 1234, while "12a", "-5" or "" give -1.
    text = text.trimmed();
    if (text.isEmpty() || text.size() > 18)
        return -1;
    qint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

HttpHeaderReader::Result HttpHeaderReader::feed(QByteArrayView buffer, qsizetype& consumed)
{
    consumed = 0;
    while (true) {
        const QByteArrayView rest = buffer.sliced(consumed);
        if (m_firstLine) {
            const qsizetype lf = rest.indexOf('\n');
            const QByteArrayView firstLine = lf < 0 ? rest : rest.first(lf);
            // Nothing is consumed here, so Complete with consumed 0 makes the whole buffer, first
            // line included, the body.
            if (startsWithNoCase(firstLine, "<html>")) {
                m_head.noHeader = true;
                return Result::Complete;
            }
            // With no line feed yet, a start such as "<HT" could still become "<HTML>", so the
            // decision waits for more bytes.
            if (lf < 0 && mayBecomeHtml(firstLine))
                return Result::NeedMore;
        }
        // The limit counts the line without its LF.
        const LineScan scan = scanLine(rest, maxLineBytes + 1, LineEnd::Lf);
        if (scan.status == LineScan::NeedMore)
            return Result::NeedMore;
        if (scan.status == LineScan::TooLong)
            return Result::LineTooLong;
        // This is checked before consuming, so the line that would pass 65536 bytes stays in the
        // buffer.
        if (m_headerBytes + scan.consumed > maxHeaderBytes)
            return Result::TooLarge;
        QByteArrayView line = scan.line;
        if (line.endsWith('\r'))
            line.chop(1);
        consumed += scan.consumed;
        m_headerBytes += scan.consumed;
        m_firstLine = false;
        if (line.isEmpty())
            return Result::Complete;
        readLine(line);
    }
}

void HttpHeaderReader::readLine(QByteArrayView line)
{
    // The match is case-sensitive and works on any line, so a later status line overwrites an
    // earlier one.
    if (line.startsWith("HTTP/1.0") || line.startsWith("HTTP/1.1")) {
        m_head.statusLineSeen = true;
        // For "HTTP/1.0 404 Not Found" the code is bytes 9 to 11, "404", and the reason starts at
        // byte 13. Fewer than 12 bytes or a non-digit gives -1.
        const QByteArrayView code = line.size() >= 12 ? line.sliced(9, 3) : QByteArrayView();
        bool ok = code.size() == 3;
        for (char c : code)
            ok = ok && c >= '0' && c <= '9';
        m_head.status = ok ? code.toInt() : -1;
        m_head.reason = line.size() > 13 ? line.sliced(13).toByteArray() : QByteArray();
        return;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon < 0)
        return;
    // Names are trimmed and lowercased. A repeated header keeps its last value.
    const QByteArray name = line.first(colon).trimmed().toByteArray().toLower();
    QByteArrayView value = line.sliced(colon + 1);
    while (!value.isEmpty() && (value.front() == ' ' || value.front() == '\t'))
        value = value.sliced(1);
    if (name == "location") {
        m_head.relocation = true;
        m_head.location = value.trimmed().toByteArray();
    } else if (name == "content-length") {
        m_head.contentLength = parseLength(value);
    } else if (name == "content-type") {
        m_head.contentType = value.toByteArray();
    }
}

} // namespace oz
