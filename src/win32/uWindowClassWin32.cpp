/*
 * Registers a window class when its name is first asked for, and sets the wait pointer over a busy
 * window's client area.
 */
#include "uWindowClassWin32.h"

namespace orv::win32 {

void RegisterWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW windowClass{};
  // For a name already registered, `procedure` is ignored.
  if (GetClassInfoExW(instance, name, &windowClass)) return;
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = name;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconId));
  // LR_SHARED leaves the icon to the system, so it must not be destroyed.
  windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                                      LR_DEFAULTCOLOR | LR_SHARED));
  RegisterClassExW(&windowClass);
}

bool SetBusyPointer(bool busy, LPARAM lParam) {
  // Over the borders this returns false, so the sizing pointers still appear during a run.
  if (!busy || LOWORD(lParam) != HTCLIENT) return false;
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  return true;
}

}  // namespace orv::win32
