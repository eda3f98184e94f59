#pragma once

#include <QString>
#include <optional>

namespace oz {

// Whole number in the 32-bit range: optional leading blanks, an optional
// sign and decimal digits, nothing after them.
std::optional<int> parseInt(const QString& text);

// As parseInt, but a text that is not a number raises
// "'<text>' is not a valid integer value".
int strToInt(const QString& text);

// As parseInt, with a fallback for texts that are not numbers.
int strToIntDef(const QString& text, int fallback);

// Truth value of a connect option: Y, YES, T, TRUE in any case, or a
// non-zero whole number.
bool strToBoolOption(const QString& text);

} // namespace oz
