#pragma once

#include <QByteArray>
#include <QVector>

namespace oz::Code128 {

// Code 128 held to code set A from start to stop: no shift and no switch to
// set B or C, so every character costs one symbol and the width depends only
// on the length of the text. A byte set A lacks (lower case, 0x60 and above)
// becomes the space symbol.

constexpr int startA = 103;
constexpr int moduloCheck = 103;

// The symbol value of one byte in code set A.
int valueA(unsigned char c);

// Start A, one value per byte, the modulo-103 check; the stop is not a value.
QVector<int> symbolsA(const QByteArray& text);

// Width in modules of a symbol of `characters` data characters, quiet zones
// excluded: 11 for the start, each character and the check, 13 for the stop.
constexpr int widthFor(int characters)
{
    return 11 * (characters + 2) + 13;
}

// One byte per module, 1 for a bar and 0 for a space, from the start
// character to the end of the stop pattern.
QByteArray modulesA(const QByteArray& text);

} // namespace oz::Code128
