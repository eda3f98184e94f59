/*
 * Builds a single-byte set's byte-to-character table from the Windows code-page converter. The
 * set's name becomes a code page number, either from the fixed list or from a windows-, cp or ibm
 * prefix followed by digits. That code page must be installed and single-byte. Each of the 256
 * bytes is then converted on its own.
 */
#include "platform/SingleByteCharset.h"

#include <cstdlib>
#include <cstring>
#include <windows.h>

namespace oz {

namespace {

struct CodePage
{
    const char* name;
    UINT number;
};

// Windows knows its sets by number.
constexpr CodePage codePages[] = {
    {"windows-1250", 1250}, {"windows-1251", 1251}, {"windows-1252", 1252}, {"windows-1253", 1253},
    {"windows-1254", 1254}, {"windows-1255", 1255}, {"windows-1256", 1256}, {"windows-1257", 1257},
    {"windows-1258", 1258}, {"ISO-8859-1", 28591},  {"ISO-8859-2", 28592},  {"ISO-8859-3", 28593},
    {"ISO-8859-4", 28594},  {"ISO-8859-5", 28595},  {"ISO-8859-7", 28597},  {"ISO-8859-9", 28599},
    {"ISO-8859-13", 28603}, {"ISO-8859-15", 28605}, {"IBM852", 852},        {"IBM850", 850},
    {"IBM866", 866},        {"KOI8-R", 20866},      {"KOI8-U", 21866},      {"US-ASCII", 20127},
};

} // namespace

std::optional<SingleByteTable> singleByteTable(const char* name)
{
    UINT codePage = 0;
    for (const CodePage& c : codePages) {
        // Matching ignores case, so "iso-8859-2" finds 28592.
        if (_stricmp(c.name, name) == 0)
            codePage = c.number;
    }
    // "cp1251", "windows-874", "ibm437": the number is the code page's.
    for (const char* prefix : {"windows-", "cp", "ibm"}) {
        const size_t n = std::strlen(prefix);
        // Tried only while no number is found yet. The digits must start nonzero and be at most
        // five, so "cp1251" gives 1251, while "cp01251" and "cp1251x" give nothing.
        if (codePage == 0 && _strnicmp(name, prefix, n) == 0 && name[n] >= '1' && name[n] <= '9' &&
            std::strlen(name + n) <= 5 &&
            std::strspn(name + n, "0123456789") == std::strlen(name + n))
            codePage = UINT(std::strtoul(name + n, nullptr, 10));
    }
    CPINFO info{};
    // A MaxCharSize above 1 marks a multibyte page, which a 256-entry table cannot describe.
    if (codePage == 0 || !IsValidCodePage(codePage) || !GetCPInfo(codePage, &info) ||
        info.MaxCharSize != 1)
        return std::nullopt;
    SingleByteTable table{};
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        wchar_t w = 0;
        // MB_ERR_INVALID_CHARS: a byte the set leaves undefined is told, not
        // guessed at.
        table[b] = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &byte, 1, &w, 1) == 1
                       ? char16_t(w)
                       : char16_t(0xFFFD);
    }
    return table;
}

} // namespace oz
