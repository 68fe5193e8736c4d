#include "uStartWin32.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/WinText.h"
#include "window/GuiUsage.h"

namespace orv::win32 {
namespace {

// False where the handle leads nowhere: a program with a window has no
// console, and its standard handles are only what its starter gave it.
bool WriteToStandardHandle(DWORD which, const std::string& text) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) == FILE_TYPE_UNKNOWN) return false;
  DWORD written = 0;
  WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  return true;
}

}  // namespace

TArgs ProgramArguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  TArgs args;
  for (int i = 0; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return args;
}

void ShowInformation(const std::string& text) {
  if (WriteToStandardHandle(STD_OUTPUT_HANDLE, text)) return;
  MessageBoxW(nullptr, WideFromUtf8(text).c_str(), WideFromUtf8(kGuiProgram).c_str(), MB_OK | MB_ICONINFORMATION);
}

void WriteToStandardError(const std::string& text) { WriteToStandardHandle(STD_ERROR_HANDLE, text); }

}  // namespace orv::win32
