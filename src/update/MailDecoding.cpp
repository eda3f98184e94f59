#include "update/MailDecoding.h"

namespace oz {

namespace {

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Base64 across any number of pieces; padding and foreign bytes are
// skipped. Writes into room the caller has made: three bytes per four
// characters at most.
class Base64Decoder
{
public:
    explicit Base64Decoder(char* out) : m_out(out) {}
    void feed(QByteArrayView text)
    {
        for (char c : text) {
            const int v = base64Value(c);
            if (v < 0)
                continue;
            m_bits = (m_bits << 6) | quint32(v);
            m_count += 6;
            if (m_count >= 8) {
                m_count -= 8;
                *m_out++ = char((m_bits >> m_count) & 0xFF);
            }
        }
    }
    char* end() const { return m_out; }

private:
    char* m_out;
    quint32 m_bits = 0;
    int m_count = 0;
};

QByteArray decodeBase64(QByteArrayView text)
{
    QByteArray out(text.size() / 4 * 3 + 3, Qt::Uninitialized);
    Base64Decoder decoder(out.data());
    decoder.feed(text);
    out.truncate(decoder.end() - out.data());
    return out;
}

QByteArray decodeQuotedPrintable(QByteArrayView text, bool underscoreIsBlank)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '=' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else if (c == '_' && underscoreIsBlank) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// One encoded word at text[pos] ("=?"): its decoded bytes and its length.
bool decodeWordAt(QByteArrayView text, qsizetype pos, QByteArray& decoded, qsizetype& length)
{
    const qsizetype charsetEnd = text.indexOf('?', pos + 2);
    if (charsetEnd < 0 || charsetEnd + 2 >= text.size() || text[charsetEnd + 2] != '?')
        return false;
    const char kind = text[charsetEnd + 1];
    if (kind != 'B' && kind != 'b' && kind != 'Q' && kind != 'q')
        return false;
    const qsizetype start = charsetEnd + 3;
    const qsizetype end = text.indexOf("?=", start);
    if (end < 0)
        return false;
    const QByteArrayView payload = text.sliced(start, end - start);
    decoded.clear();
    if (kind == 'B' || kind == 'b') {
        decoded = decodeBase64(payload);
    } else {
        decoded = decodeQuotedPrintable(payload, true);
    }
    length = end + 2 - pos;
    return true;
}

} // namespace

QByteArray decodeBase64Lines(LineSpan lines)
{
    qsizetype total = 0;
    for (QByteArrayView l : lines)
        total += l.size();
    QByteArray out(total / 4 * 3 + 3, Qt::Uninitialized);
    Base64Decoder decoder(out.data());
    for (QByteArrayView l : lines)
        decoder.feed(l);
    out.truncate(decoder.end() - out.data());
    return out;
}

QByteArray decodeQuotedPrintableLines(LineSpan lines)
{
    QByteArray out;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArrayView line = lines[n];
        while (!line.isEmpty() && isBlank(line.back()))
            line.chop(1);
        const bool soft = line.endsWith('=');
        if (soft)
            line.chop(1);
        out += decodeQuotedPrintable(line, false);
        if (!soft && n + 1 < lines.size())
            out += "\r\n";
    }
    return out;
}

QByteArray decodeUuencodeLines(LineSpan lines)
{
    QByteArray out;
    for (QByteArrayView line : lines) {
        if (line.isEmpty())
            continue;
        if (line.size() >= 5 && line.first(5).compare("begin", Qt::CaseInsensitive) == 0)
            continue;
        if (line.trimmed().compare("end", Qt::CaseInsensitive) == 0)
            break;
        const int count = (line[0] - ' ') & 0x3F;
        if (count == 0)
            continue;
        auto sixBits = [&](qsizetype i) { return i < line.size() ? (line[i] - ' ') & 0x3F : 0; };
        int produced = 0;
        for (qsizetype i = 1; produced < count; i += 4) {
            if (i >= line.size())
                break;
            const int a = sixBits(i), b = sixBits(i + 1), c = sixBits(i + 2), d = sixBits(i + 3);
            const char bytes[3] = {char((a << 2) | (b >> 4)), char(((b & 0xF) << 4) | (c >> 2)),
                                   char(((c & 0x3) << 6) | d)};
            for (int k = 0; k < 3 && produced < count; ++k, ++produced)
                out += bytes[k];
        }
    }
    return out;
}

QByteArray joinLines(LineSpan lines)
{
    QByteArray out;
    qsizetype total = 0;
    for (QByteArrayView l : lines)
        total += l.size() + 2;
    out.reserve(total);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (n > 0)
            out += "\r\n";
        out += lines[n];
    }
    return out;
}

QByteArray decodeEncodedWords(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    qsizetype i = 0;
    qsizetype blanksAfterWord = -1; // where pending blanks start, after a decoded word
    while (i < text.size()) {
        if (text[i] == '=' && i + 1 < text.size() && text[i + 1] == '?') {
            QByteArray decoded;
            qsizetype length = 0;
            if (decodeWordAt(text, i, decoded, length)) {
                if (blanksAfterWord >= 0)
                    out.truncate(blanksAfterWord);
                out += decoded;
                i += length;
                blanksAfterWord = out.size();
                continue;
            }
        }
        if (!isBlank(text[i]))
            blanksAfterWord = -1;
        out += text[i];
        ++i;
    }
    return out;
}

} // namespace oz
