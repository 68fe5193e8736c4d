#pragma once
// Windows of the program whose messages go to a C++ object: the object's
// address travels in CreateWindowExW's last argument and stays with the
// window (GWLP_USERDATA) until it is destroyed.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace orv::win32 {

// The window procedure of a class whose windows belong to objects of type T,
// which handle every message from WM_NCCREATE on in
// `LRESULT HandleMessage(HWND, UINT, WPARAM, LPARAM)`. The few messages
// before it go to DefWindowProcW.
template <class T>
LRESULT CALLBACK ObjectWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  auto* object = reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  return object ? object->HandleMessage(window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

// The id of the program's icon in its resources (the first icon, which
// Explorer shows for the .exe).
inline constexpr int kIconId = 1;

// Registers the window class `name` with `procedure`, once per process: the
// program's icon, the arrow pointer and the colour of dialogs as background.
void RegisterWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure);

// WM_SETCURSOR during a run: the busy pointer over the client area, the
// controls included (they leave the pointer to their parent first). True
// when it set the pointer; otherwise the message goes on to DefWindowProcW.
bool SetBusyPointer(bool busy, LPARAM lParam);

}  // namespace orv::win32
