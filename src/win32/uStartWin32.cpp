#include "uStartWin32.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/WinText.h"
#include "window/GuiUsage.h"

namespace orv::win32 {

TArgs ProgramArguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  TArgs args;
  for (int i = 0; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return args;
}

void ShowInformation(const std::string& text) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN) {
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  MessageBoxW(nullptr, WideFromUtf8(text).c_str(), WideFromUtf8(kGuiProgram).c_str(), MB_OK | MB_ICONINFORMATION);
}

}  // namespace orv::win32
