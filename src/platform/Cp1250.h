#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace oz::Cp1250 {

// Windows-1250, the code page of the suite's database, INI files and logs.
// The five bytes the code page leaves undefined stand for the C1 control
// characters of the same number, as ICU reads them, so every byte survives
// a round trip. A character the code page lacks is written as '?', as the
// platform's own conversion does.
QString decode(const char* data, qsizetype size);
inline QString decode(QByteArrayView bytes)
{
    return decode(bytes.data(), bytes.size());
}
QByteArray encode(QStringView text);

// The character of each byte.
const char16_t* table();

} // namespace oz::Cp1250
