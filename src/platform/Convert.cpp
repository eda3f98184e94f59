/*
 * Parses whole numbers. parseInt does all the checking; strToInt, strToIntDef and strToBoolOption
 * decide what a non-number becomes: an exception, a fallback, or false.
 */
#include "platform/Convert.h"

#include "platform/Error.h"

namespace oz {

std::optional<int> parseInt(const QString& text)
{
    int i = 0;
    const int n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // A text of only blanks, or a bare sign, is no number; "" and "-" both give nothing.
    if (i == n)
        return std::nullopt;
    qint64 value = 0;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        // Stops once the magnitude passes 2147483648, the largest a negative int may have, so long
        // digit strings never overflow qint64. A positive value of exactly that size is rejected
        // below.
        if (value > qint64(2147483648LL))
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL || value < -2147483648LL)
        return std::nullopt;
    return int(value);
}

int strToInt(const QString& text)
{
    if (const auto v = parseInt(text))
        return *v;
    throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

int strToIntDef(const QString& text, int fallback)
{
    return parseInt(text).value_or(fallback);
}

bool strToBoolOption(const QString& text)
{
    const QString t = text.trimmed().toUpper();
    if (t == u"Y" || t == u"YES" || t == u"T" || t == u"TRUE")
        return true;
    const auto v = parseInt(t);
    return v && *v != 0;
}

} // namespace oz
