/*
 * getrusage's ru_maxrss gives the peak resident size, returned here as KiB.
 */
#include "PeakMemory.h"

#include <sys/resource.h>

namespace oz::test {

qint64 peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace oz::test
