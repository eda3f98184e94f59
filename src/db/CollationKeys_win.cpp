#include "db/CollationKeys.h"

#include "platform/SortKey.h"

// On Windows the keys are the system's own (the collation QCollator uses
// there), one call per text; the collation elements and ICU's keys are
// what the other systems use.

namespace oz {

CollationKeys::CollationKeys(const QLocale& locale) : m_locale(locale)
{
    m_codePoints = locale.language() == QLocale::C;
}

CollationKeys::~CollationKeys() = default;

void CollationKeys::reserve(size_t keys, size_t bytes)
{
    m_start.reserve(keys + 1);
    m_bytes.resize(bytes * 3 + keys * 8);
}

void CollationKeys::add(const QString& text)
{
    m_start.push_back(m_used);
    if (text.isEmpty())
        return;
    const QByteArray key = m_codePoints ? text.toUtf8() : systemSortKey(m_locale, text);
    appendBytes(reinterpret_cast<const uchar*>(key.constData()), size_t(key.size()));
}

} // namespace oz
