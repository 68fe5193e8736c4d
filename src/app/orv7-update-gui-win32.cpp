// orv7-update-gui.exe: the desktop program that updates the firmware of an
// Orv7WD logger, on Windows: the native Win32 window (src/win32) over the
// window logic.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "config/uParams.h"
#include "config/uServiceMode.h"
#include "engine/uCommThread.h"
#include "engine/uOrv7cCommThread.h"
#include "platform/WinText.h"
#include "win32/uMainWin32.h"
#include "window/GuiUsage.h"

namespace {

using namespace orv;

constexpr const char* kProgram = "orv7-update-gui";

// The command line in UTF-8, argument 0 (the program) first.
TArgs Arguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  TArgs args;
  for (int i = 0; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return args;
}

// A program with a window has no console: the answer goes to standard output
// where that leads somewhere (a pipe or a file, as from a script), else into
// a message box, as Windows programs with a window do.
void Answer(const std::string& text) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN) {
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  MessageBoxW(nullptr, WideFromUtf8(text).c_str(), WideFromUtf8(kProgram).c_str(), MB_OK | MB_ICONINFORMATION);
}

// --help and --version are answered before any window is made. Every other
// argument is left to the option lookups of the window.
bool AnswerInformationRequest(const TArgs& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      Answer(std::string(kGuiUsage) + "\nService mode is on when the registry value HKCU\\Software\\Halvorn\\Orv\\intern\n"
                                      "(a DWORD) holds " + std::to_string(kDefaultServiceCode) +
             "; it adds \"Read info only\" and the report window with\nevery step of a run.\n");
      return true;
    }
    if (args[i] == "--version") {
      Answer(std::string(kProgram) + ' ' + ORV_VERSION + '\n');
      return true;
    }
  }
  return false;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int showCommand) {
  const TArgs args = Arguments();
  if (AnswerInformationRequest(args)) return 0;
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  SetCommandLine(static_cast<int>(argv.size()), argv.data());
  gCommThreadClass = &CreateCommThread<TOrv7cCommThread>;

  // The open-file dialog and the task-bar button's list are COM objects of
  // the window's thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  int status = 0;
  {
    win32::TMainWindow frmMain(instance);
    frmMain.Show(showCommand);
    status = win32::RunMessageLoop(frmMain);
    // Closed during a run: the close set the cancel request; the worker ends
    // at its next transfer attempt and must be gone before the windows are.
    TCommThread::EndAllWorkers();
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return status;
}
