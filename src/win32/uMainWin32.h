#pragma once
// The desktop program's main window on Windows: native Win32 controls as a
// view (TMainView) of the window logic (TfrmMain), with the report window
// and the overview. The window logic decides; this view only sets what it
// is told and reports what the user did.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/uComPorts.h"
#include "uNotifyWindowWin32.h"
#include "uProtocolWin32.h"
#include "uScreenWin32.h"
#include "uTaskBarProgressWin32.h"
#include "window/uMain.h"
#include "window/uMainView.h"

namespace orv::win32 {

// The ids by which the main window's controls and menu entries are found
// (GetDlgItem, WM_COMMAND).
enum TMainControlId : int {
  idBevel1 = 100,
  idLabel1,
  idCbxPort,
  idProgressBar1,
  idBtnProg,
  idBtnFile,
  idBtnClose,
  idBtnCancel,
  idChkReadInfoOnly,
  idStatusBar1,
  idStateLine,
  idMenInfoFirmware = 200,
  idMenInfoFile,
};

class TMainWindow final : public TMainView {
 public:
  // Creates the main window and the report window, both hidden, and runs the
  // window logic's start-up (FormCreate).
  explicit TMainWindow(HINSTANCE instance);
  ~TMainWindow() override;
  TMainWindow(const TMainWindow&) = delete;
  TMainWindow& operator=(const TMainWindow&) = delete;

  // Places the main window (and the report window below it, in service mode)
  // on the work area so that both fit, and shows them.
  void Show(int showCommand);
  HWND Handle() const { return FWindow; }

  // TMainView
  void ApplyLayout(const TMainLayout& layout) override;
  void SetStatus(const std::string& text) override;
  void SetProgress(int percent) override;
  void SetApplicationTitle(const std::string& title) override;
  void ShowControl(TControl control, bool shown) override;
  void EnableControl(TControl control, bool enabled) override;
  std::optional<TControl> FocusedControl() const override;
  void FocusControl(TControl control) override;
  void ShowBusy(bool busy) override;
  bool ReadInfoOnlyTicked() const override;
  void UntickReadInfoOnly() override;
  void Beep() override;
  std::string PortText() const override;
  void SetPortList(const std::vector<TSerialPortInfo>& ports) override;
  void ChooseFirstPort() override;
  void ReopenPortList() override;
  bool IsActiveApplication() const override;
  void AddReportLine(const std::string& line) override;
  void ClearReport() override;
  void SetStateLine(const std::string& text) override;
  bool Ask(const std::string& question, TAnswer defaultAnswer) override;
  void ShowMessage(const std::string& text) override;
  void ShowError(const std::string& text) override;
  std::string ChooseFile(const std::string& folder) override;
  void ShowOverview(const TOverview& overview) override;
  TRect MainFrame() const override;
  std::string ProgramFolder() const override;
  std::string DocumentsFolder() const override;
  void StartRestartTimer(int ms) override;
  void StopRestartTimer() override;
  void StartEndTimer(int ms) override;
  void Quit() override;
  void WakeUp() override;

  LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void CreateControls();
  HWND CreateControl(DWORD exStyle, const wchar_t* windowClass, const wchar_t* text, DWORD style, int id);
  void CreateMenuBar();
  void SetDpi(UINT dpi);
  void PlaceControls();
  void FitPortBoxHeight(int height);
  void ShowFileVersionEntry(bool shown);
  void RefreshPointer() const;
  void OnCommand(int id);
  void Close();
  HWND Control(int id) const { return GetDlgItem(FWindow, id); }

  HINSTANCE FInstance;
  HWND FWindow = nullptr;
  HMENU menInfo = nullptr;
  HWND FStatusHint = nullptr;  // the status bar's hint
  HWND FFocus = nullptr;       // the control to get the focus back when the window is activated
  UINT FDpi = USER_DEFAULT_SCREEN_DPI;
  TFont FFont;
  TMainLayout FLayout;
  bool FBusy = false;
  TTaskBarProgress FTaskBar;
  std::unique_ptr<TfrmProtocol> FProtocol;
  std::unique_ptr<TNotifyWindow> FNotify;
  std::unique_ptr<TfrmMain> FLogic;
};

// Runs the thread's message loop, with the main window's keyboard handling
// (Tab, the arrow keys, Enter and Space on the buttons), until the main
// window has closed; the exit code of the quit message.
int RunMessageLoop(const TMainWindow& frmMain);

}  // namespace orv::win32
