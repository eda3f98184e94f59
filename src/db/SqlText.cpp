/*
 * Escapes a value one character at a time and wraps it in double quotes; quoted builds on escape,
 * so both apply the same rules.
 */
#include "db/SqlText.h"

namespace oz::SqlText {

QString escape(const QString& value)
{
    QString out;
    // Reserves the input length, since an ordinary value comes out unchanged and each escaped
    // character adds one backslash.
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case 0:
            out += QLatin1String("\\0");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case 0x1A:
            out += QLatin1String("\\Z");
            break;
        case '\\':
        case '"':
        case '\'':
            out += u'\\';
            out += c;
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString quoted(const QString& value)
{
    return u'"' + escape(value) + u'"';
}

} // namespace oz::SqlText
