#pragma once

#include <QtGlobal>

namespace oz::test {

// The most memory this process has held so far, in KiB: the witness of tests
// that show a big input was never taken whole.
qint64 peakKiB();

} // namespace oz::test
