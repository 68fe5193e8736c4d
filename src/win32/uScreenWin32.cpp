/*
 * Converts design pixels to the pixels of a monitor, measures and places windows by the frame the
 * user sees, and owns the GDI fonts of the windows. Both forms of Scaled rest on one rounding,
 * which the font height uses as well. VisibleFrame is the common measure: SetVisibleFrame and
 * TitleBarHeight take their distances from it.
 */
#include "uScreenWin32.h"

#include <dwmapi.h>

#include <cwchar>
#include <utility>

namespace orv::win32 {
namespace {

constexpr const wchar_t* kDesignFace = L"MS Sans Serif";

// The callback captures nothing, so that it converts to the plain function pointer GDI takes; the
// result travels through the LPARAM instead. It is called only for a face that exists, so `found`
// stays false otherwise.
bool IsFontInstalled(const wchar_t* face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  std::wcsncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
  bool found = false;
  const auto onFamily = [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) -> int {
    *reinterpret_cast<bool*>(found) = true;
    return 0;  // one is enough
  };
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(screen, &wanted, onFamily, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

}  // namespace

int Scaled(int design, UINT dpi, int designDpi) { return MulDiv(design, static_cast<int>(dpi), designDpi); }

// From 96 to 120 dpi, left 2 and width 2 give the edges 3 (2.5 rounded) and 5, so width 2. Scaling
// the width by itself would give 3 and overlap a neighbour that starts at 5.
TRect Scaled(const TRect& design, UINT dpi, int designDpi) {
  // Edges, not sizes, are scaled, so that neighbours stay neighbours.
  const int left = Scaled(design.left, dpi, designDpi);
  const int top = Scaled(design.top, dpi, designDpi);
  return {left, top, Scaled(design.Right(), dpi, designDpi) - left, Scaled(design.Bottom(), dpi, designDpi) - top};
}

TRect RectOf(const RECT& rect) { return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top}; }

TRect VisibleFrame(HWND window) {
  RECT rect{};
  if (SUCCEEDED(DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &rect, sizeof rect))) return RectOf(rect);
  GetWindowRect(window, &rect);
  return RectOf(rect);
}

void SetVisibleFrame(HWND window, const TRect& frame, UINT flags) {
  RECT outer{};
  GetWindowRect(window, &outer);
  const TRect visible = VisibleFrame(window);
  const TRect outerNow = RectOf(outer);
  // SetWindowPos takes the outer rectangle, so the invisible borders are added back. With the
  // outer left at 100 and the visible one at 107, a wanted left of 200 becomes 193; widths of 800
  // and 786 add 14. Where VisibleFrame falls back to the window rectangle, the differences are 0.
  SetWindowPos(window, nullptr, frame.left - (visible.left - outerNow.left), frame.top - (visible.top - outerNow.top),
               frame.width + (outerNow.width - visible.width), frame.height + (outerNow.height - visible.height),
               flags | SWP_NOZORDER | SWP_NOACTIVATE);
}

int TitleBarHeight(HWND window) {
  POINT clientOrigin{0, 0};
  ClientToScreen(window, &clientOrigin);
  return clientOrigin.y - VisibleFrame(window).top;
}

TRect WorkAreaOf(HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  // A window that lies on no monitor gets the nearest one. The call needs cbSize set beforehand.
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  return RectOf(monitor.rcWork);
}

SIZE OuterSize(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, bool withMenu, UINT dpi) {
  RECT rect{0, 0, clientWidth, clientHeight};
  AdjustWindowRectExForDpi(&rect, style, withMenu, exStyle, dpi);
  // The adjusted rectangle grows outwards from 0,0, so left and top can be negative: -8 to 108 is
  // a width of 116.
  return {rect.right - rect.left, rect.bottom - rect.top};
}

TFont::TFont(int designHeight, int designDpi, UINT dpi) {
  LOGFONTW font{};
  font.lfHeight = -Scaled(designHeight, dpi, designDpi);  // the characters' height, without the leading
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  if (IsFontInstalled(kDesignFace)) {
    std::wcsncpy(font.lfFaceName, kDesignFace, LF_FACESIZE - 1);
  } else {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // Only the face name is taken from the metrics; the height stays the one scaled above.
    SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
    std::wcsncpy(font.lfFaceName, metrics.lfMessageFont.lfFaceName, LF_FACESIZE - 1);
  }
  FFont = CreateFontIndirectW(&font);
}

TFont::~TFont() {
  if (FFont) DeleteObject(FFont);
}

TFont::TFont(TFont&& other) noexcept : FFont(std::exchange(other.FFont, nullptr)) {}

TFont& TFont::operator=(TFont&& other) noexcept {
  // The font held until now passes to `other` and is deleted with it.
  std::swap(FFont, other.FFont);
  return *this;
}

// The windows keep only the handle, so this object must outlive their use of it.
void TFont::ApplyTo(HWND window) const {
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), TRUE);
  EnumChildWindows(
      window,
      [](HWND child, LPARAM font) -> BOOL {
        SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(FFont));
}

int TFont::LineHeight() const {
  HDC screen = GetDC(nullptr);
  const HGDIOBJ previous = SelectObject(screen, FFont);
  TEXTMETRICW metrics{};
  GetTextMetricsW(screen, &metrics);
  SelectObject(screen, previous);
  ReleaseDC(nullptr, screen);
  return static_cast<int>(metrics.tmHeight);
}

}  // namespace orv::win32
