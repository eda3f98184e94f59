#pragma once

#include <QString>

namespace oz::SqlText {

// A value made safe to stand between quotes in a statement: backslash, both
// quote characters, NUL, line breaks and Ctrl-Z are escaped as the server
// reads them. Every value from outside goes through here before it is put
// into a statement; ordinary values come out unchanged.
QString escape(const QString& value);

// escape(value) between double quotes.
QString quoted(const QString& value);

} // namespace oz::SqlText
