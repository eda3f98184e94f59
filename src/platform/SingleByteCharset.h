#pragma once

#include <array>
#include <optional>

namespace oz {

// What the 256 bytes of a single-byte character set stand for, as the
// system's own converter reads them (U+FFFD for a byte the set leaves
// undefined); nothing when the system does not know the set. name: the set's
// IANA name ("windows-1251", "ISO-8859-2", "IBM852", "KOI8-R", ...). Only
// single-byte sets are asked for.
using SingleByteTable = std::array<char16_t, 256>;
std::optional<SingleByteTable> singleByteTable(const char* name);

} // namespace oz
