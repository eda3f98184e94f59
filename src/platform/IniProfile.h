#pragma once

#include <QString>
#include <optional>

namespace oz {

// Reading and writing single keys of INI files the way the platform's
// profile functions do: sections and keys are found without regard to case,
// the first of duplicate sections or keys wins, a value is trimmed and loses
// one pair of enclosing quotes on reading. Files are Windows-1250 text unless
// they start with a UTF-16 or UTF-8 byte order mark; a file marked UTF-8
// whose bytes are not UTF-8 is Windows-1250 behind the mark, and stays so
// when written. File names ignore case, as on the system the suite comes
// from (see locate()). A file larger than maxFileSize is read as absent and
// never rewritten. Each call opens, reads or writes and closes the file;
// nothing is cached.
namespace IniProfile {

constexpr qint64 maxFileSize = 1024 * 1024;

// The file the calls below use for a name: the name itself when it exists,
// otherwise the one file of its folder whose name differs only in case
// ("VORNA05.INI" for "vorna05.ini"), otherwise the name itself (none or
// several differ only in case).
QString locate(const QString& file);

// The value, or nothing when the file, the section or the key is missing.
std::optional<QString> read(const QString& file, const QString& section, const QString& key);

QString readString(const QString& file, const QString& section, const QString& key,
                   const QString& fallback);

// Writes key=value into the section, creating the file, the section or the
// key as needed and leaving every other byte of the file as it was. New lines
// end with CR LF. Returns false when the file cannot be written or is too
// large to be read.
bool write(const QString& file, const QString& section, const QString& key, const QString& value);

} // namespace IniProfile
} // namespace oz
