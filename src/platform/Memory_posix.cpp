/*
 * Returns free heap memory to the system through glibc's malloc_trim, and does nothing elsewhere.
 */
#include "platform/Memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace oz::Memory {

void releaseUnused()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace oz::Memory
