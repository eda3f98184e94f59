#include "platform/Memory.h"

#include <malloc.h>
#include <windows.h>

namespace oz::Memory {

void releaseUnused()
{
    // Free blocks at the heaps' ends go back to the system, and the pages
    // the program touched during the burst leave its working set until it
    // touches them again.
    _heapmin();
    HeapCompact(GetProcessHeap(), 0);
    SetProcessWorkingSetSize(GetCurrentProcess(), SIZE_T(-1), SIZE_T(-1));
}

} // namespace oz::Memory
