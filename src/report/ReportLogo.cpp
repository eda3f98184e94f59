/*
 * Builds the footer logo from a text picture in which each character is one pixel and its key
 * selects a colour from a small palette. A compile-time check rejects the picture if the row
 * count, any row length or any key does not match. At run time, reportLogo maps each character to
 * its palette position and stores that position in an 8-bit indexed image whose colour table lists
 * the palette in the same order.
 */
#include "report/ReportLogo.h"

namespace oz {

namespace {

// One key character and the ARGB colour it paints.
struct PaletteEntry
{
    char key;
    QRgb colour;
};

// Order matters here: a pixel's stored value is the position of its key in this list, and the
// colour table is appended in the same order. Two keys share one colour but remain separate
// entries.
constexpr PaletteEntry palette[] = {
    {'.', 0xffffffff}, // paper
    {'b', 0xff1f3a6e}, // ground
    {'l', 0xff4f7bc0}, // highlight
    {'w', 0xffffffff}, // lettering
    {'y', 0xfff2b705}, // envelope edge
};

// The product logo, one character per pixel; the palette above gives the
// colours. Kept as text so that it can be read and changed in review.
constexpr const char* logoRows[] = {
    "..bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..",
    ".blllllllllllllllllllllllllllllllllllllllllllllllllllllllllllllb.",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbyyyyyyyyyyyyyybbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbwbbbbbbbbbbbbb",
    "bbbywywwwwwwwwywybbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbwbbbbbbbbbbbbb",
    "bbbywwyywwwwyywwybbbbbwwwbbwwwwwbwwwwbbbwwwbbwwbwbbwbbwbbwbbbwbbb",
    "bbbywwwwywwywwwwybbbbwbbbwbbbbwbbwbbbwbbbbbwbwbwbwbwbwbbbwbbbwbbb",
    "bbbywwwwwyywwwwwybbbbwbbbwbbbwbbbwbbbwbbwwwwbwbwbwbwwbbbbwbbbwbbb",
    "bbbywwwwwwwwwwwwybbbbwbbbwbbwbbbbwbbbwbwbbbwbwbwbwbwbwbbbbwwwwbbb",
    "bbbywwwwwwwwwwwwybbbbbwwwbbwwwwwbwbbbwbbwwwwbwbwbwbwbbwbbbbbbwbbb",
    "bbbywwwwwwwwwwwwybbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbwbbbb",
    "bbbywwwwwwwwwwwwybbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbwwwbbbbb",
    "bbbyyyyyyyyyyyyyybbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    ".bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.",
    "..bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb..",
};

// Evaluated by the compiler; it returns false for a row count other than reportLogoHeight, a row
// length other than reportLogoWidth, or a character with no palette entry.
constexpr bool logoWellFormed()
{
    if (sizeof(logoRows) / sizeof(logoRows[0]) != reportLogoHeight)
        return false;
    for (const char* row : logoRows) {
        int length = 0;
        for (; row[length]; ++length) {
            bool known = false;
            for (const PaletteEntry& e : palette)
                known = known || e.key == row[length];
            if (!known)
                return false;
        }
        if (length != reportLogoWidth)
            return false;
    }
    return true;
}
// Because of this check, the lookup in reportLogo always finds a key and never runs past the end
// of the palette.
static_assert(logoWellFormed());

} // namespace

QImage reportLogo()
{
    // Format_Indexed8 stores one byte per pixel, an index into the colour table set below.
    QImage image(reportLogoWidth, reportLogoHeight, QImage::Format_Indexed8);
    QVector<QRgb> table;
    for (const PaletteEntry& e : palette)
        table.append(e.colour);
    image.setColorTable(table);
    for (int y = 0; y < reportLogoHeight; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < reportLogoWidth; ++x) {
            int index = 0;
            // A linear search over the palette keys; the index it finds is the pixel's position in
            // the colour table.
            while (palette[index].key != logoRows[y][x])
                ++index;
            line[x] = uchar(index);
        }
    }
    return image;
}

} // namespace oz
