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
  // Hidden labels that name the controls without a text of their own for
  // screen readers, each right before its control.
  idProgressLabel,
  idStateLineLabel,
  idStatusLabel,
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

  // The main window's keys: F6 (kReportFocusKey) to the report window and
  // back, then the dialog manager's (Tab, the arrow keys, Enter, Space, the
  // Alt shortcuts). True when `message` was one of them and is handled.
  bool HandleKeys(MSG& message);

  LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void CreateControls();
  HWND CreateControl(DWORD exStyle, const wchar_t* windowClass, const wchar_t* text, DWORD style, int id);
  // A hidden label with the screen readers' name of the control created next.
  void CreateNameLabel(TControl control, int id);
  void CreateHints();
  void AddHint(HWND control, const std::wstring& text);
  void SetHint(HWND control, const std::wstring& text);
  void CreateMenuBar();
  void SetDpi(UINT dpi);
  void PlaceControls();
  void FitPortBoxHeight(int height);
  void ShowFileVersionEntry(bool shown);
  void RefreshPointer() const;
  // The port box's hint: the whole name of the port `name` and its adapter as
  // the system knows it.
  void ShowPortHint(const std::wstring& name);
  // The state line's hint: its whole text where the line cuts it.
  void RefreshStateLineHint();
  // The button that Enter presses, and its frame.
  int DefaultButton() const;
  void ShowDefaultButton();
  // F6 between the main window and the report window, where that shows.
  bool MoveReportFocus(HWND from);
  void OnCommand(int id, int notification, HWND control);
  void Close();
  // The end of the session, asked for by Windows: the running update stops at
  // its next transfer, and the window ends once the logic says so.
  void RequestEndOfSession();
  // Runs the thread's messages until the window is gone: Windows may end the
  // process as soon as WM_ENDSESSION returns.
  void WaitForTheEnd();
  HWND Control(int id) const { return GetDlgItem(FWindow, id); }

  HINSTANCE FInstance;
  HWND FWindow = nullptr;
  HMENU menInfo = nullptr;
  HWND FHints = nullptr;  // the controls' tooltips
  HWND FFocus = nullptr;  // the control to get the focus back when the window is activated
  std::vector<TSerialPortInfo> FPorts;  // the port box's list, with the adapters
  bool FEndOfSession = false;  // Windows has asked the program to end
  UINT FDpi = USER_DEFAULT_SCREEN_DPI;
  TFont FFont;
  TMainLayout FLayout;
  bool FBusy = false;
  TTaskBarProgress FTaskBar;
  std::unique_ptr<TfrmProtocol> FProtocol;
  std::unique_ptr<TNotifyWindow> FNotify;
  std::unique_ptr<TfrmMain> FLogic;
};

// Runs the thread's message loop, with the main window's keyboard handling,
// until the main window has closed; the exit code of the quit message.
int RunMessageLoop(TMainWindow& frmMain);

}  // namespace orv::win32
