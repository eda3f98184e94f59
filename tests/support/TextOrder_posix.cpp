/*
 * Orders text with a case-sensitive QCollator for the locale, folding its result to -1, 0 or 1.
 */
#include "TextOrder.h"

namespace oz::test {

TextOrder::TextOrder(const QLocale& locale) : m_locale(locale), m_collator(locale)
{
    m_collator.setCaseSensitivity(Qt::CaseSensitive);
}

int TextOrder::compare(QStringView a, QStringView b) const
{
    const int c = m_collator.compare(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace oz::test
