#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <memory>

namespace oz {

// The conversion between the program's text and the bytes a server session
// speaks. Windows-1250 has a table of its own; other single-byte character
// sets go through a table built once from the system's converter, so that
// decoding a cell costs a table look-up per byte; anything else is UTF-8.
class TextCodec
{
public:
    // codepage: the MySQL character set name given to the session ("cp1250",
    // "latin2", "utf8mb4", ...); empty means the client library's default,
    // UTF-8.
    static std::shared_ptr<const TextCodec> forCodepage(const QString& codepage);
    static const TextCodec& cp1250();

    QString decode(const char* data, qsizetype size) const;
    QString decode(const QByteArray& bytes) const
    {
        return decode(bytes.constData(), bytes.size());
    }
    QByteArray encode(const QString& text) const;

private:
    explicit TextCodec(const char* qtName);
    bool m_cp1250 = false;
    bool m_singleByte = false;
    QByteArray m_name;
    std::array<char16_t, 256> m_toUnicode{};
    std::unique_ptr<std::array<unsigned char, 65536>> m_fromUnicode;
};

} // namespace oz
