#include "platform/Taskbar.h"

namespace oz::Taskbar {

// Tool windows never get a taskbar button here.
void keepOff(QWidget*) {}

} // namespace oz::Taskbar
