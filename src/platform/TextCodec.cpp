/*
 * Converts between QString and a session's bytes in one of three ways, chosen once per codec: the
 * built-in Cp1250 routines, a pair of tables built from the system's single-byte converter, or
 * UTF-8. forCodepage maps a MySQL character set name to a converter name and shares one codec per
 * name. decode and encode then only branch on the flags the constructor set.
 */
#include "platform/TextCodec.h"

#include "platform/Cp1250.h"
#include "platform/SingleByteCharset.h"

#include <QHash>

namespace oz {

namespace {

const char* qtNameFor(const QString& codepage)
{
    const QString c = codepage.trimmed().toLower();
    if (c == u"cp1250")
        return "windows-1250";
    if (c == u"cp1251")
        return "windows-1251";
    if (c == u"latin1")
        return "windows-1252"; // the server's latin1 is cp1252
    if (c == u"latin2")
        return "ISO-8859-2";
    if (c == u"cp852")
        return "IBM852";
    if (c == u"ascii")
        return "US-ASCII";
    // Every other name, empty and unknown ones included, is treated as UTF-8.
    return "UTF-8";
}

} // namespace

TextCodec::TextCodec(const char* qtName) : m_name(qtName)
{
    if (m_name == "UTF-8")
        return;
    if (m_name == "windows-1250") {
        // the suite's own code page: a table of ours, no converter to load
        m_cp1250 = true;
        return;
    }
    const std::optional<SingleByteTable> table = singleByteTable(qtName);
    if (!table) {
        // A set the system lacks falls back to UTF-8 rather than failing.
        m_name = "UTF-8";
        return;
    }
    m_singleByte = true;
    m_toUnicode = *table;
    m_fromUnicode = std::make_unique<std::array<unsigned char, 65536>>();
    // The reverse table covers every UTF-16 code unit; a unit with no byte in the set encodes as
    // '?'.
    m_fromUnicode->fill('?');
    // Backwards, so that a character two bytes stand for is written as the
    // first of them.
    for (int b = 255; b >= 0; --b) {
        if (m_toUnicode[b] != 0xFFFD)
            (*m_fromUnicode)[m_toUnicode[b]] = static_cast<unsigned char>(b);
    }
}

std::shared_ptr<const TextCodec> TextCodec::forCodepage(const QString& codepage)
{
    // Codecs are built once per converter name and shared, so "latin2" and " Latin2 " give the
    // same object.
    static QHash<QByteArray, std::shared_ptr<const TextCodec>> cache;
    const char* name = qtNameFor(codepage);
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.insert(name, std::shared_ptr<const TextCodec>(new TextCodec(name)));
    return it.value();
}

const TextCodec& TextCodec::cp1250()
{
    static const std::shared_ptr<const TextCodec> codec = forCodepage(QStringLiteral("cp1250"));
    return *codec;
}

QString TextCodec::decode(const char* data, qsizetype size) const
{
    if (m_cp1250)
        return Cp1250::decode(data, size);
    if (!m_singleByte)
        return QString::fromUtf8(data, size);
    // One character per byte, so the string's length equals the input size.
    QString out(size, Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    const auto* src = reinterpret_cast<const unsigned char*>(data);
    for (qsizetype i = 0; i < size; ++i)
        dst[i] = m_toUnicode[src[i]];
    return out;
}

QByteArray TextCodec::encode(const QString& text) const
{
    if (m_cp1250)
        return Cp1250::encode(text);
    if (!m_singleByte)
        return text.toUtf8();
    // Each UTF-16 code unit becomes exactly one byte through the reverse table.
    QByteArray out(text.size(), Qt::Uninitialized);
    const char16_t* src = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = char((*m_fromUnicode)[src[i]]);
    return out;
}

} // namespace oz
