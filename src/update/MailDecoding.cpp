#include "update/MailDecoding.h"

#include "platform/Cp1250.h"
#include "platform/SingleByteCharset.h"

#include <QStringDecoder>
#include <algorithm>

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

// Base64 across any number of pieces; foreign bytes are skipped. Padding
// in the third or fourth place of a group ends the data: whatever follows
// (a list's footer, an epilogue after a damaged boundary) is not part of it.
// A "=" where no padding can be is skipped like any foreign byte. Writes
// into room the caller has made: three bytes per four characters at most.
class Base64Decoder
{
public:
    explicit Base64Decoder(char* out) : m_out(out) {}
    void feed(QByteArrayView text)
    {
        for (qsizetype i = 0; i < text.size() && !m_done; ++i) {
            const char c = text[i];
            if (c == '=') {
                m_done = m_place >= 2;
                continue;
            }
            const int v = base64Value(c);
            if (v < 0)
                continue;
            m_place = (m_place + 1) & 3;
            m_bits = (m_bits << 6) | quint32(v);
            m_count += 6;
            if (m_count >= 8) {
                m_count -= 8;
                *m_out++ = char((m_bits >> m_count) & 0xFF);
            }
        }
    }
    bool done() const { return m_done; }
    char* end() const { return m_out; }

private:
    char* m_out;
    quint32 m_bits = 0;
    int m_count = 0;
    int m_place = 0; // characters of the current group of four
    bool m_done = false;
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

// Longest charset name (with an RFC 2231 language) an encoded word may
// carry; a "=?" without its "?" this close is no encoded word.
constexpr qsizetype maxCharsetLength = 64;

// The upper half of ISO-8859-2; the lower half and 0x80 to 0x9F are the
// characters of the same number.
constexpr char16_t iso8859_2High[96] = {
    0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A, 0x00A7, 0x00A8, 0x0160, 0x015E, 0x0164,
    0x0179, 0x00AD, 0x017D, 0x017B, 0x00B0, 0x0105, 0x02DB, 0x0142, 0x00B4, 0x013E, 0x015B, 0x02C7,
    0x00B8, 0x0161, 0x015F, 0x0165, 0x017A, 0x02DD, 0x017E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102,
    0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170,
    0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

QString decodeIso8859_2(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        dst[i] = b < 0xA0 ? char16_t(b) : iso8859_2High[b - 0xA0];
    }
    return out;
}

bool isOneOf(QByteArrayView name, std::initializer_list<const char*> names)
{
    for (const char* n : names) {
        if (name.compare(QByteArrayView(n), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

struct EncodedWord
{
    QByteArrayView charset;
    QByteArray bytes;
    qsizetype end = 0; // just after its "?="
};

enum class WordAt { Word, NoWord, NoneLater };

// The encoded word at text[pos] ("=?"). When no "?=" follows, no word can
// start later either: the caller stops looking, so a text full of unclosed
// words is still read in one pass (a found close is passed over with the
// word, a missing one ends the search).
WordAt encodedWordAt(QByteArrayView text, qsizetype pos, EncodedWord& word)
{
    const qsizetype q = text.sliced(pos + 2)
                            .first(std::min(maxCharsetLength + 1, text.size() - pos - 2))
                            .indexOf('?');
    if (q < 0)
        return WordAt::NoWord;
    const qsizetype charsetEnd = pos + 2 + q;
    if (charsetEnd + 2 >= text.size() || text[charsetEnd + 2] != '?')
        return WordAt::NoWord;
    const char kind = text[charsetEnd + 1];
    if (kind != 'B' && kind != 'b' && kind != 'Q' && kind != 'q')
        return WordAt::NoWord;
    const qsizetype start = charsetEnd + 3;
    const qsizetype end = text.indexOf("?=", start);
    if (end < 0)
        return WordAt::NoneLater;
    const QByteArrayView payload = text.sliced(start, end - start);
    word.bytes =
        kind == 'B' || kind == 'b' ? decodeBase64(payload) : decodeQuotedPrintable(payload, true);
    word.charset = text.sliced(pos + 2, q);
    word.end = end + 2;
    return WordAt::Word;
}

} // namespace

QByteArray decodeBase64Lines(LineSpan lines)
{
    qsizetype total = 0;
    for (QByteArrayView l : lines)
        total += l.size();
    QByteArray out(total / 4 * 3 + 3, Qt::Uninitialized);
    Base64Decoder decoder(out.data());
    for (qsizetype n = 0; n < lines.size() && !decoder.done(); ++n)
        decoder.feed(lines[n]);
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

QString decodeCharset(QByteArrayView charset, QByteArrayView bytes)
{
    // RFC 2231 lets an encoded word name its language after a "*".
    if (const qsizetype star = charset.indexOf('*'); star >= 0)
        charset = charset.first(star);
    charset = charset.trimmed();
    if (isOneOf(charset, {"utf-8", "utf8"}))
        return QString::fromUtf8(bytes);
    if (isOneOf(charset, {"iso-8859-2", "iso8859-2", "iso_8859-2", "latin2", "l2"}))
        return decodeIso8859_2(bytes);
    if (isOneOf(charset, {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "l1"}))
        return QString::fromLatin1(bytes);
    // ASCII: bytes a sender should not have put there read as in any
    // unnamed text.
    if (charset.isEmpty() ||
        isOneOf(charset, {"windows-1250", "cp1250", "x-cp1250", "us-ascii", "ascii"}))
        return Cp1250::decode(bytes);
    if (charset.size() <= maxCharsetLength) {
        const QByteArray name = charset.toByteArray();
        QStringDecoder decoder(name.constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
        // Qt without ICU (Windows) knows only Unicode; the system still
        // knows the single-byte sets.
        if (const std::optional<SingleByteTable> table = singleByteTable(name.constData())) {
            QString out(bytes.size(), Qt::Uninitialized);
            for (qsizetype i = 0; i < bytes.size(); ++i)
                out[i] = QChar((*table)[static_cast<unsigned char>(bytes[i])]);
            return out;
        }
    }
    return Cp1250::decode(bytes);
}

QString decodeEncodedWords(QByteArrayView text)
{
    QString out;
    out.reserve(text.size());
    // Adjacent words of one charset are decoded together: senders split a
    // long text between the bytes of one character.
    QByteArray pending;
    QByteArrayView pendingCharset;
    bool afterWord = false;
    auto flush = [&] {
        if (!pending.isEmpty())
            out += decodeCharset(pendingCharset, pending);
        pending.clear();
    };
    qsizetype copied = 0; // text before this is in out or pending
    qsizetype i = text.indexOf("=?");
    while (i >= 0) {
        EncodedWord word;
        const WordAt found = encodedWordAt(text, i, word);
        if (found == WordAt::NoneLater)
            break;
        if (found == WordAt::NoWord) {
            i = text.indexOf("=?", i + 1);
            continue;
        }
        const QByteArrayView between = text.sliced(copied, i - copied);
        const bool onlyBlanks = std::all_of(between.begin(), between.end(), isBlank);
        if (!afterWord || !onlyBlanks ||
            word.charset.compare(pendingCharset, Qt::CaseInsensitive)) {
            flush();
            if (!afterWord || !onlyBlanks)
                out += Cp1250::decode(between);
            pendingCharset = word.charset;
        }
        pending += word.bytes;
        afterWord = true;
        copied = word.end;
        i = text.indexOf("=?", copied);
    }
    flush();
    out += Cp1250::decode(text.sliced(copied));
    return out;
}

QByteArray decodePercent(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace oz
