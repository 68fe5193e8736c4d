// orv7-update-gui.exe: the desktop program that updates the firmware of an
// Orv7WD logger, on Windows: the native Win32 window (src/win32) over the
// window logic.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "config/uParams.h"
#include "engine/uCommThread.h"
#include "engine/uOrv7cCommThread.h"
#include "win32/uMainWin32.h"
#include "win32/uStartWin32.h"
#include "window/GuiUsage.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int showCommand) {
  using namespace orv;
  const TArgs args = win32::ProgramArguments();
  // Every argument but --help and --version is left to the option lookups of
  // the window.
  if (const auto answer = InformationAnswer(args, "")) {
    win32::ShowInformation(*answer);
    return 0;
  }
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
