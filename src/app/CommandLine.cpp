/*
 * Scans every argument; each match overwrites the earlier one, so the final /D: argument decides.
 */
#include "app/CommandLine.h"

namespace oz {

std::optional<QString> databaseFromArguments(const QStringList& arguments)
{
    std::optional<QString> name;
    for (const QString& a : arguments)
        if (a.left(3).toUpper() == u"/D:")
            name = a.mid(3, 50);
    return name;
}

} // namespace oz
