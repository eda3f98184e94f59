#pragma once

#include <QString>
#include <optional>

namespace oz {

// Reading and writing single keys of INI files the way the platform's
// profile functions do: sections and keys are found without regard to case,
// the first of duplicate sections or keys wins, a value is trimmed and loses
// one pair of enclosing quotes on reading. Files are Windows-1250 text unless
// they start with a UTF-16 or UTF-8 byte order mark. Each call opens, reads or
// writes and closes the file; nothing is cached.
namespace IniProfile {

// The value, or nothing when the file, the section or the key is missing.
std::optional<QString> read(const QString& file, const QString& section, const QString& key);

QString readString(const QString& file, const QString& section, const QString& key,
                   const QString& fallback);

// Writes key=value into the section, creating the file, the section or the
// key as needed and leaving every other byte of the file as it was. New lines
// end with CR LF. Returns false when the file cannot be written.
bool write(const QString& file, const QString& section, const QString& key, const QString& value);

} // namespace IniProfile
} // namespace oz
