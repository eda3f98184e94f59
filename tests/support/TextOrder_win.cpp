/*
 * Orders text case-sensitively in a locale: an empty text sorts before any other, the C locale is
 * left to a case-sensitive QCollator, and every other locale goes to CompareStringEx under its BCP
 * 47 name.
 */
#include "TextOrder.h"

#include <windows.h>

namespace oz::test {

TextOrder::TextOrder(const QLocale& locale) : m_locale(locale), m_collator(locale)
{
    m_collator.setCaseSensitivity(Qt::CaseSensitive);
}

int TextOrder::compare(QStringView a, QStringView b) const
{
    // the system takes no empty text
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() == b.isEmpty() ? 0 : (a.isEmpty() ? -1 : 1);
    if (m_locale.language() == QLocale::C) {
        const int c = m_collator.compare(a, b);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const std::wstring name = m_locale.bcp47Name().toStdWString();
    const int c = CompareStringEx(name.c_str(), 0, reinterpret_cast<const wchar_t*>(a.utf16()),
                                  int(a.size()), reinterpret_cast<const wchar_t*>(b.utf16()),
                                  int(b.size()), nullptr, nullptr, 0);
    // CompareStringEx gives 1, 2 or 3 for less, equal and greater, so minus 2 yields -1, 0 or 1;
    // its failure value 0 counts as equal.
    return c == 0 ? 0 : c - 2;
}

} // namespace oz::test
