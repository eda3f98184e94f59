#pragma once

namespace oz::Fonts {

// Makes "Tahoma" and "MS Sans Serif" available to the program. Debian ships
// free fonts of those names and metrics with Wine, in a folder fontconfig does
// not search; they are loaded from there when the system lacks the families.
// Needs a QGuiApplication; safe to call more than once.
void ensureWindowsFonts();

} // namespace oz::Fonts
