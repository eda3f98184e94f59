#include "platform/SortKey.h"

#include <windows.h>

namespace oz {

QByteArray systemSortKey(const QLocale& locale, const QString& text)
{
    const std::wstring name = locale.bcp47Name().toStdWString();
    const auto* chars = reinterpret_cast<const wchar_t*>(text.utf16());
    const int length = int(text.size());
    const int size =
        LCMapStringEx(name.c_str(), LCMAP_SORTKEY, chars, length, nullptr, 0, nullptr, nullptr, 0);
    if (size <= 0)
        return {};
    QByteArray key(size, Qt::Uninitialized);
    // The key ends with a zero byte, the smallest: a key that begins a
    // longer one sorts first, as compared here.
    LCMapStringEx(name.c_str(), LCMAP_SORTKEY, chars, length,
                  reinterpret_cast<wchar_t*>(key.data()), size, nullptr, nullptr, 0);
    return key;
}

} // namespace oz
