#pragma once

#include <QString>

namespace oz::Tables {

// The suite's tables the watcher reads and stamps.
inline const QString oznamky = QStringLiteral("oznamky");
inline const QString doklady = QStringLiteral("doklady");
inline const QString historiem = QStringLiteral("historiem");

} // namespace oz::Tables
