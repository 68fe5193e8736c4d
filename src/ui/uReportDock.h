#pragma once
// Keeps the report window below the main window as the window manager frames
// them. Openbox needs it: it frames a window only once the window is mapped
// and leaves the client area where it was put, so a frame arrives without a
// move of the widget, and only the native window hears of it (TFrameWatch).
// The frame changes the main window's outer height, and the report window's
// place, which is its frame's; either way the report window has to go below
// the main window as the frames are now.
class QWidget;

namespace orv {

class TfrmProtocol;

// From now on the report window goes below `frmMain` whenever the frame of
// `frmMain` changes or the report window gets its frame. The user's moves of
// the report window change neither. The watches belong to the two windows.
void DockAsFramesArrive(QWidget& frmMain, TfrmProtocol& frmProtocol);

}  // namespace orv
