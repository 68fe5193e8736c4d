// On Windows a tool window (Qt::Tool, WS_EX_TOOLWINDOW) has no task-bar
// button to begin with.
#include "uTaskBar.h"

namespace orv {

void KeepOffTheTaskBar(QWidget& /*window*/) {}

}  // namespace orv
