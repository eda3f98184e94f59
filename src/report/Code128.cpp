/*
 * Turns text into Code 128 code set A modules. symbolsA maps each byte to a value between the
 * start and the modulo-103 check, and modulesA expands every value through the width table into
 * one byte per module, then adds the stop. Compile-time checks refuse a table with a wrong width
 * or a repeated pattern.
 */
#include "report/Code128.h"

namespace oz::Code128 {

namespace {

// Bar and space widths of each symbol, bar first; the stop has seven
// elements and ends on a bar.
constexpr const char* patterns[] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312",  "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122",  "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122",  "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123",  "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",  "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311",  "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411",  "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412",  "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",  "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211",  "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113",  "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112",
};
// The stop is both the last table entry and the index modulesA appends.
constexpr int stopSymbol = 106;
static_assert(sizeof(patterns) / sizeof(patterns[0]) == stopSymbol + 1);

constexpr int modulesOf(const char* pattern)
{
    int sum = 0;
    for (; *pattern; ++pattern)
        sum += *pattern - '0';
    return sum;
}

constexpr bool samePattern(const char* a, const char* b)
{
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// A slip in the table above would print a symbol no scanner reads.
constexpr bool tableWellFormed()
{
    // Each of the 106 data symbols must be 11 modules wide and differ from every earlier one.
    for (int i = 0; i < stopSymbol; ++i) {
        if (modulesOf(patterns[i]) != 11)
            return false;
        for (int j = 0; j < i; ++j)
            if (samePattern(patterns[i], patterns[j]))
                return false;
    }
    return modulesOf(patterns[stopSymbol]) == 13;
}
static_assert(tableWellFormed());

void appendPattern(QByteArray& modules, int symbol)
{
    // Elements alternate, starting with a bar: "212222" gives 11011001100.
    char colour = 1;
    for (const char* p = patterns[symbol]; *p; ++p) {
        modules.append(*p - '0', colour);
        colour ^= 1;
    }
}

} // namespace

int valueA(unsigned char c)
{
    // Control bytes take values 64 to 95 and bytes 0x20 to 0x5f take 0 to 63: 'A' is 33, a tab is
    // 73.
    if (c < 0x20)
        return c + 64;
    if (c < 0x60)
        return c - 0x20;
    return 0;
}

QVector<int> symbolsA(const QByteArray& text)
{
    QVector<int> symbols;
    symbols.reserve(text.size() + 2);
    symbols.append(startA);
    int sum = startA;
    for (int i = 0; i < text.size(); ++i) {
        const int value = valueA(static_cast<unsigned char>(text[i]));
        symbols.append(value);
        // Reduced at every step: the weight grows with the text.
        sum = int((sum + qint64(value) * (i + 1)) % moduloCheck);
    }
    // The check is 0 to 102, so it always indexes a table pattern.
    symbols.append(sum);
    return symbols;
}

QByteArray modulesA(const QByteArray& text)
{
    QByteArray modules;
    // widthFor is the exact final size: "A" gives 46 modules.
    modules.reserve(widthFor(int(text.size())));
    for (int symbol : symbolsA(text))
        appendPattern(modules, symbol);
    appendPattern(modules, stopSymbol);
    return modules;
}

} // namespace oz::Code128
