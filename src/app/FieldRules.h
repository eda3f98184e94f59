#pragma once

#include <QString>
#include <Qt>
#include <optional>

namespace oz::FieldRules {

// The dealer and PC lists: pieces between commas must all be whole numbers
// (an empty text has no pieces, a final comma adds no piece, but two commas
// in a row or one at the start make an empty piece, which is not a number).
bool isNumberList(const QString& text);

// A number field's value: its text as a whole number, else the lower limit.
int numberValue(const QString& text, int lower);

// The text a number field gets on leaving it: a value outside the limits
// becomes the nearest limit; other texts stay as they are. No limits when
// lower > upper.
QString clampedText(const QString& text, int lower, int upper);

// Typing into a number field: digits, the minus sign and control keys other
// than Enter.
bool acceptsCharacter(QChar c);

// Whether losing the focus for this reason is leaving the field for another
// control of the window. The window going inactive or a context menu opening
// over the field leaves the focus where it is, and no check runs.
bool leavesField(Qt::FocusReason reason);

} // namespace oz::FieldRules
