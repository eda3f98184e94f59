/*
 * Reports the peak working set from GetProcessMemoryInfo, converted from bytes to KiB, or 0 when
 * the call fails.
 */
#include "PeakMemory.h"

#include <windows.h>

#include <psapi.h>

namespace oz::test {

qint64 peakKiB()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return static_cast<qint64>(counters.PeakWorkingSetSize / 1024);
}

} // namespace oz::test
