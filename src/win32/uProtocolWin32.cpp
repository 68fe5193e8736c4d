#include "uProtocolWin32.h"

#include "platform/WinText.h"
#include "uWindowClassWin32.h"

namespace orv::win32 {
namespace {

constexpr const wchar_t* kClassName = L"TfrmProtocol";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME | WS_MAXIMIZEBOX;
// In pixels at 96 pixels per inch; the lowest a first placement makes it
// keeps its title bar and a few lines.
constexpr int kDesignHeight = 186;
constexpr int kLowestDesignHeight = 93;
constexpr int kFontHeight = 10;

}  // namespace

TfrmProtocol::TfrmProtocol(HINSTANCE instance, HWND frmMain) {
  RegisterWindowClass(instance, kClassName, &ObjectWindowProc<TfrmProtocol>);
  FWindow = CreateWindowExW(0, kClassName, L"Report", kStyle, 0, 0, 0, 0, frmMain, nullptr, instance, this);
  Memo1 = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                          WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                              ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                          0, 0, 0, 0, FWindow, reinterpret_cast<HMENU>(idMemo1), instance, nullptr);
  SendMessageW(Memo1, EM_SETLIMITTEXT, 0, 0);  // no limit but memory's: a run of repeats writes many lines
  SetDpi(GetDpiForWindow(FWindow));
}

TfrmProtocol::~TfrmProtocol() {
  if (FWindow) DestroyWindow(FWindow);
}

void TfrmProtocol::Add(const std::string& line) {
  const int end = GetWindowTextLengthW(Memo1);
  const std::wstring text = (end > 0 ? L"\r\n" : L"") + WideFromUtf8(line);
  SendMessageW(Memo1, EM_SETSEL, end, end);
  SendMessageW(Memo1, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  // The caret to the start of the new line: the view shows the newest line
  // from its beginning, not scrolled sideways to the end of a long one.
  const LRESULT lastLine = SendMessageW(Memo1, EM_GETLINECOUNT, 0, 0) - 1;
  const LRESULT lineStart = SendMessageW(Memo1, EM_LINEINDEX, static_cast<WPARAM>(lastLine), 0);
  SendMessageW(Memo1, EM_SETSEL, static_cast<WPARAM>(lineStart), lineStart);
  SendMessageW(Memo1, EM_SCROLLCARET, 0, 0);
}

void TfrmProtocol::Clear() { SetWindowTextW(Memo1, L""); }

TRect TfrmProtocol::FirstFrame(const TRect& mainFrame, UINT dpi) const {
  return {mainFrame.left, mainFrame.Bottom(), mainFrame.width, Scaled(kDesignHeight, dpi, kDialogDesignDpi)};
}

void TfrmProtocol::Place(const TRect& frame) { SetVisibleFrame(FWindow, frame, 0); }

void TfrmProtocol::Show() { ShowWindow(FWindow, SW_SHOWNOACTIVATE); }

void TfrmProtocol::DockBelow(HWND frmMain) {
  if (IsWindowVisible(FWindow) && IsZoomed(FWindow)) ShowWindow(FWindow, SW_SHOWNOACTIVATE);
  const TRect frame = VisibleFrame(FWindow);
  const TRect docked = DockedReportFrame(VisibleFrame(frmMain), frame, WorkAreaOf(frmMain), TitleBarHeight(FWindow));
  if (docked.left != frame.left || docked.top != frame.top) SetVisibleFrame(FWindow, docked, SWP_NOSIZE);
}

void TfrmProtocol::FitBelow(HWND frmMain, UINT dpi) {
  TRect frame = VisibleFrame(FWindow);
  frame.height = FirstReportHeight(VisibleFrame(frmMain), frame.height, WorkAreaOf(frmMain),
                                   Scaled(kLowestDesignHeight, dpi, kDialogDesignDpi));
  SetVisibleFrame(FWindow, frame, SWP_NOMOVE);
}

void TfrmProtocol::Focus() { SetFocus(Memo1); }

bool TfrmProtocol::Holds(HWND window) const { return window && (window == FWindow || IsChild(FWindow, window)); }

void TfrmProtocol::SetDpi(UINT dpi) {
  FFont = TFont(kFontHeight, kDialogDesignDpi, dpi);
  FFont.ApplyTo(FWindow);
}

LRESULT TfrmProtocol::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      if (Memo1) MoveWindow(Memo1, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_CTLCOLORSTATIC:
      // A read-only text is drawn on the dialog colour unless its parent says
      // otherwise; the report reads as a text, on the window colour.
      if (reinterpret_cast<HWND>(lParam) != Memo1) break;
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
      SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    case WM_CLOSE:
      // No close box, but Alt+F4 and the task-bar's menu still ask: the
      // report stays, since nothing would show it again.
      return 0;
    case WM_SETCURSOR:
      if (SetBusyPointer(FBusy, lParam)) return TRUE;
      break;
    case WM_DPICHANGED: {
      SetDpi(HIWORD(wParam));
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_DESTROY:
      FWindow = nullptr;
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace orv::win32
