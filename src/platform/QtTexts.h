#pragma once

namespace oz::QtTexts {

// Qt's own texts (dialog buttons, the print preview, edit menus) in Czech,
// whatever the system's language. Loaded when a window that shows them is
// first made, not at start: the resident watcher needs none of them.
void ensureCzech();

} // namespace oz::QtTexts
