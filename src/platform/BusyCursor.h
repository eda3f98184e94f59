#pragma once

namespace oz::BusyCursor {

// Nested begin/end pairs share one counter; the busy pointer shows from the
// outermost begin to its end, unless a program window has set a pointer of
// its own meanwhile.
void begin();
void end();

} // namespace oz::BusyCursor
