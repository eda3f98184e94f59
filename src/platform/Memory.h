#pragma once

namespace oz::Memory {

// Hands memory the allocator keeps after a burst of work (the start-up)
// back to the system, so the resident program stays small.
void releaseUnused();

} // namespace oz::Memory
