#pragma once

namespace oz::Fonts {

// Makes "Tahoma" and "MS Sans Serif" available to the program. Where the
// system lacks the families, free fonts of those names and metrics (Wine's)
// are loaded for this program: on Debian from the folder of fonts-wine, which
// fontconfig does not search; on Windows from the installation's "fonts"
// folder. Needs a QGuiApplication; safe to call more than once.
void ensureWindowsFonts();

} // namespace oz::Fonts
