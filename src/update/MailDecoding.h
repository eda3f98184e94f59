#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace oz {

// A run of lines inside a list the caller keeps alive.
class LineSpan
{
public:
    LineSpan() = default;
    LineSpan(const QByteArrayView* first, qsizetype count) : m_first(first), m_count(count) {}
    LineSpan(const QList<QByteArrayView>& lines) : m_first(lines.constData()), m_count(lines.size())
    {}
    const QByteArrayView* begin() const { return m_first; }
    const QByteArrayView* end() const { return m_first + m_count; }
    qsizetype size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    QByteArrayView operator[](qsizetype i) const { return m_first[i]; }
    LineSpan mid(qsizetype from, qsizetype count) const { return {m_first + from, count}; }
    LineSpan mid(qsizetype from) const { return {m_first + from, m_count - from}; }

private:
    const QByteArrayView* m_first = nullptr;
    qsizetype m_count = 0;
};

// Content decoders of mail parts. Each takes the part's body lines (without
// line ends) and never fails: bytes that do not belong to the encoding are
// passed over.

QByteArray decodeBase64Lines(LineSpan lines);
QByteArray decodeQuotedPrintableLines(LineSpan lines);
// Lines "begin ..." and "end" and anything after "end" are left out.
QByteArray decodeUuencodeLines(LineSpan lines);
// The lines joined by CR LF, without a final CR LF.
QByteArray joinLines(LineSpan lines);

// Bytes in a named character set as text. UTF-8, ISO-8859-2, ISO-8859-1,
// Windows-1250 and US-ASCII are known here, other sets through the
// platform's converter when it has them; an unknown set is read as
// Windows-1250, the suite's own code page.
QString decodeCharset(QByteArrayView charset, QByteArrayView bytes);

// Decodes the encoded words "=?charset?B?...?=" and "=?charset?Q?...?=" of
// a header text, each in its own character set; the text around them is
// read as Windows-1250. Blanks between two encoded words are dropped. Time
// linear in the text's length, however many words are left unclosed.
QString decodeEncodedWords(QByteArrayView text);

// "%XX" turned into its byte; a "%" without two hex digits stays.
QByteArray decodePercent(QByteArrayView text);

} // namespace oz
