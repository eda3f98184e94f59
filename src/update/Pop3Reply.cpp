/*
 * Parses POP3 reply lines and multi-line bodies for both sessions: lines are split into
 * blank-separated tokens, counts and sizes are read as short unsigned decimal numbers, a streaming
 * matcher finds the end of a multi-line response across chunks, and the spooled body is cut into
 * unstuffed lines.
 */
#include "update/Pop3Reply.h"

namespace oz {

namespace {

// Tokens are runs between spaces or tabs; leading, trailing and repeated blanks give no empty
// tokens.
QList<QByteArrayView> tokens(QByteArrayView text)
{
    QList<QByteArrayView> out;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        const qsizetype start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t')
            ++i;
        if (i > start)
            out.append(text.sliced(start, i - start));
    }
    return out;
}

std::optional<qint64> number(QByteArrayView token)
{
    // At most nine digits are accepted, so the value stays below 1,000,000,000 and fits the int
    // that pop3StatCount casts it to; signs and any other characters reject the token.
    if (token.isEmpty() || token.size() > 9)
        return std::nullopt;
    qint64 v = 0;
    for (char c : token) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

} // namespace

Pop3Reply parsePop3Reply(QByteArrayView line)
{
    qsizetype end = line.indexOf("\r\n");
    if (end < 0)
        end = line.size();
    line = line.first(end);
    Pop3Reply reply;
    // "+OK 2 320" gives status "+OK" and text "2 320"; a bare "+OK" gives an empty text.
    reply.status = line.first(std::min<qsizetype>(4, line.size())).trimmed().toByteArray();
    reply.text = line.size() > 4 ? line.sliced(4).trimmed().toByteArray() : QByteArray();
    return reply;
}

int pop3StatCount(QByteArrayView text)
{
    QByteArray cleaned;
    cleaned.reserve(text.size());
    for (char c : text) {
        if (c != '(' && c != ')' && c != '{' && c != '}')
            cleaned += c;
    }
    for (QByteArrayView t : tokens(cleaned)) {
        if (const auto n = number(t))
            return int(*n);
    }
    return 0;
}

qint64 pop3SecondNumber(QByteArrayView text, qint64 fallback)
{
    const QList<QByteArrayView> t = tokens(text);
    if (t.size() < 2)
        return fallback;
    return number(t[1]).value_or(fallback);
}

QByteArray pop3SecondToken(QByteArrayView text)
{
    const QList<QByteArrayView> t = tokens(text);
    return t.size() < 2 ? QByteArray() : t[1].toByteArray();
}

QByteArray pop3FirstToken(QByteArrayView line)
{
    const qsizetype blank = line.indexOf(' ');
    return (blank < 0 ? line : line.first(blank)).toByteArray();
}

qsizetype Pop3MultilineEnd::feed(QByteArrayView chunk)
{
    static constexpr char end[] = "\r\n.\r\n";
    for (qsizetype i = 0; i < chunk.size(); ++i) {
        const char c = chunk[i];
        if (c == end[m_matched]) {
            if (++m_matched == 5) {
                // After a full match the count goes back to 2, the final CR LF counting as the
                // start of the next end; an empty response, "." CR LF, fed from the starting state
                // returns 3.
                m_matched = 2;
                return i + 1;
            }
        } else {
            // The only proper prefix that can restart the match is "\r".
            m_matched = c == '\r' ? 1 : 0;
        }
    }
    return -1;
}

QList<QByteArrayView> pop3MessageLines(QByteArrayView data)
{
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    const qsizetype n = data.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = data[i];
        if (c != '\r' && c != '\n')
            continue;
        // Each of CR LF, LF and a lone CR ends a line; a trailing piece without a line end is kept
        // as the last line.
        lines.append(data.sliced(start, i - start));
        if (c == '\r' && i + 1 < n && data[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(data.sliced(start));
    if (!lines.isEmpty() && lines.back() == ".")
        lines.removeLast();
    for (QByteArrayView& line : lines) {
        // A lone "." inside the body is kept; "..x" becomes ".x".
        if (line.size() > 1 && line.front() == '.')
            line = line.sliced(1);
    }
    return lines;
}

} // namespace oz
