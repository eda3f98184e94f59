#include "db/CollationKeys.h"

#include <QtGlobal>
#include <cstring>

// The block of keys, whoever makes them: ICU from collation elements
// (CollationKeys_icu.cpp) or the system (CollationKeys_win.cpp).

namespace oz {

void CollationKeys::append(const CollationKeys& other)
{
    const size_t offset = m_used;
    appendBytes(other.m_bytes.data(), other.m_used);
    for (const size_t start : other.m_start)
        m_start.push_back(offset + start);
}

bool CollationKeys::same(quint32 a, quint32 b) const
{
    return length(a) == length(b) && std::memcmp(key(a), key(b), length(a)) == 0;
}

void CollationKeys::appendBytes(const uchar* bytes, size_t size)
{
    if (size > roomSize())
        grow(size);
    if (size)
        std::memcpy(room(), bytes, size);
    m_used += size;
}

void CollationKeys::grow(size_t need)
{
    m_bytes.resize(qMax(m_bytes.size() * 2, m_used + need + 64));
}

} // namespace oz
