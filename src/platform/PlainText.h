#pragma once

#include <QString>

namespace oz::PlainText {

// A text for a place that guesses on its own whether a text is markup
// (tooltips, the tray's hint): unchanged when it would be taken as plain
// text anyway, otherwise made into markup that shows it character for
// character.
QString forToolTip(const QString& text);

} // namespace oz::PlainText
