#pragma once

#include <QString>

namespace oz::bench {

// A database for the watcher's benchmarks: notices for workstation 12 that
// are all announced already, and new ones only for other workstations, so
// that a poll for workstation 12 finds nothing.
void ensureWatchDatabase(const QString& name);

} // namespace oz::bench
