#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace oz {

// The database named by "/D:<name>" arguments (the prefix in any case; the
// last such argument wins; the name is cut to 50 characters). Nothing when
// no argument names one. Other arguments are ignored.
std::optional<QString> databaseFromArguments(const QStringList& arguments);

} // namespace oz
