#pragma once
// Keeps a window that belongs to another off the task bar. One file per
// platform: uTaskBarXcb.cpp (X11), uTaskBarWin32.cpp.
class QWidget;

namespace orv {

// Asks the window system to give `window` no task-bar entry of its own. Call
// it before the window is first shown; it makes the native window.
void KeepOffTheTaskBar(QWidget& window);

}  // namespace orv
