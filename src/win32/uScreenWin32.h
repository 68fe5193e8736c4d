#pragma once
// Pixels, fonts and frames of the desktop program's windows on Windows. The
// places of the design are in design pixels: the main window's at 120 pixels
// per inch, the report's and the overview's at 96. Each window scales them
// to the pixels per inch of the monitor it is on (per-monitor DPI awareness,
// from the program's manifest).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "window/uWindowPlaces.h"

namespace orv::win32 {

inline constexpr int kMainDesignDpi = 120;
inline constexpr int kDialogDesignDpi = 96;

// `design` pixels at `designDpi` in pixels at `dpi`, rounded.
int Scaled(int design, UINT dpi, int designDpi);
TRect Scaled(const TRect& design, UINT dpi, int designDpi);

TRect RectOf(const RECT& rect);

// The frame of a top-level window as the user sees it, in screen pixels:
// without the invisible borders that Windows 10 draws around it for resizing,
// where the system tells them; else the window rectangle.
TRect VisibleFrame(HWND window);

// Moves and sizes a top-level window so that its visible frame is `frame`.
// `flags`: further SetWindowPos flags (SWP_NOSIZE keeps the size).
void SetVisibleFrame(HWND window, const TRect& frame, UINT flags);

// The height of the window's title bar with the border above it: what must
// stay in reach for the user to take hold of the window.
int TitleBarHeight(HWND window);

// The work area (the screen less the task bar) of the monitor that holds most
// of the window.
TRect WorkAreaOf(HWND window);

// The outer size of a window of this style whose client area is `clientWidth`
// x `clientHeight`, at `dpi`.
SIZE OuterSize(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, bool withMenu, UINT dpi);

// A font of the program's windows: "MS Sans Serif" with the character height
// `designHeight` at `designDpi`, scaled to `dpi`; where that font is not
// installed, the system's message font (Segoe UI on today's Windows) at the
// same height. Deleted with the object.
class TFont {
 public:
  TFont() = default;
  TFont(int designHeight, int designDpi, UINT dpi);
  ~TFont();
  TFont(const TFont&) = delete;
  TFont& operator=(const TFont&) = delete;
  TFont(TFont&& other) noexcept;
  TFont& operator=(TFont&& other) noexcept;

  HFONT Handle() const { return FFont; }
  // Gives the window and each of its child windows this font.
  void ApplyTo(HWND window) const;
  // The height of a line of text in this font, as an edit control sets its
  // lines one below the other.
  int LineHeight() const;

 private:
  HFONT FFont = nullptr;
};

}  // namespace orv::win32
