#pragma once
// The report window on Windows ("Report", TfrmProtocol): the lines of the
// latest run in a read-only text that fills the window, with both scroll
// bars and without word wrap. Its frame can be sized but has no system menu,
// so no close box; it belongs to the main window (its owner), so it has no
// task-bar button of its own, stays above the main window and is minimised
// with it.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "uScreenWin32.h"
#include "window/uWindowPlaces.h"

namespace orv::win32 {

// The id by which the report's text is found.
inline constexpr int idMemo1 = 400;

class TfrmProtocol {
 public:
  // Creates the window, hidden and empty.
  TfrmProtocol(HINSTANCE instance, HWND frmMain);
  ~TfrmProtocol();
  TfrmProtocol(const TfrmProtocol&) = delete;
  TfrmProtocol& operator=(const TfrmProtocol&) = delete;

  HWND Handle() const { return FWindow; }

  // Appends a line and shows it.
  void Add(const std::string& line);
  void Clear();

  // Its frame where it starts out: below `mainFrame`, as wide, and as high as
  // the design at the main window's pixels per inch.
  TRect FirstFrame(const TRect& mainFrame, UINT dpi) const;
  void Place(const TRect& frame);
  void Show();
  // Back below the main window, after the main window moved. A report that
  // the user maximised goes back to its own size first: maximised, it would
  // cover the screen below the main window with its title bar out of reach.
  void DockBelow(HWND frmMain);
  // Where the first placement of the main window leaves too little room below
  // it on its monitor, the report is made lower, so that its newest lines
  // and its scroll bar show; at the main window's pixels per inch.
  void FitBelow(HWND frmMain, UINT dpi);

  // The keyboard focus to the report's text, which activates the window; and
  // whether `window` is the report or a control of it.
  void Focus();
  bool Holds(HWND window) const;

  // The busy pointer over its text during a run.
  void SetBusy(bool busy) { FBusy = busy; }

  LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void SetDpi(UINT dpi);

  HWND FWindow = nullptr;
  HWND Memo1 = nullptr;
  TFont FFont;
  bool FBusy = false;
};

}  // namespace orv::win32
