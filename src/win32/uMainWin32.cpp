#include "uMainWin32.h"

#include <commctrl.h>
#include <shlobj.h>

#include <filesystem>
#include <optional>

#include "config/uDeviceChangeWin32.h"
#include "platform/WinText.h"
#include "uDialogsWin32.h"
#include "uInfoWin32.h"
#include "uWindowClassWin32.h"

namespace orv::win32 {
namespace {

constexpr const wchar_t* kClassName = L"TfrmMain";
// A fixed single border with system menu and minimise box, no maximise box.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// The dialog manager (RunMessageLoop) moves the focus among the controls.
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;
constexpr UINT_PTR kRestartTimer = 1;
constexpr UINT_PTR kEndTimer = 2;
// At 120 pixels per inch, as the window's places.
constexpr int kFontHeight = 14;
// Entries that the open port list shows before it scrolls.
constexpr int kPortListRows = 8;

std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace

TMainWindow::TMainWindow(HINSTANCE instance) : FInstance(instance) {
  RegisterWindowClass(instance, kClassName, &ObjectWindowProc<TMainWindow>);
  FWindow = CreateWindowExW(kExStyle, kClassName, L"", kStyle, 0, 0, 0, 0, nullptr, nullptr, instance, this);
  CreateMenuBar();
  CreateControls();
  SetDpi(GetDpiForWindow(FWindow));
  TTaskBarProgress::AcceptButtonCreated(FWindow);
  FProtocol = std::make_unique<TfrmProtocol>(instance, FWindow);
  FNotify = std::make_unique<TNotifyWindow>(
      instance, [this](std::int32_t code, std::int32_t value) { FLogic->Notify(code, value); },
      [this] { FLogic->HandleHeldNotifications(); });
  FLogic = std::make_unique<TfrmMain>(*this, FNotify->Target());
  FLogic->FormCreate();
  FProtocol->Place(FProtocol->FirstFrame(VisibleFrame(FWindow), FDpi));
}

TMainWindow::~TMainWindow() {
  if (FWindow) DestroyWindow(FWindow);
}

void TMainWindow::CreateMenuBar() {
  HMENU menuBar = CreateMenu();
  menInfo = CreatePopupMenu();
  AppendMenuW(menInfo, MF_STRING, idMenInfoFirmware, L"Firmware");
  AppendMenuW(menInfo, MF_STRING, idMenInfoFile, L"File version");
  // Alt+I opens it.
  AppendMenuW(menuBar, MF_POPUP, reinterpret_cast<UINT_PTR>(menInfo), L"&Info");
  SetMenu(FWindow, menuBar);
}

HWND TMainWindow::CreateControl(DWORD exStyle, const wchar_t* windowClass, const wchar_t* text, DWORD style, int id) {
  return CreateWindowExW(exStyle, windowClass, text, WS_CHILD | style, 0, 0, 0, 0, FWindow,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), FInstance, nullptr);
}

void TMainWindow::CreateControls() {
  // In the order of the Tab key.
  CreateControl(0, WC_STATICW, L"", WS_VISIBLE | SS_OWNERDRAW, idBevel1);
  CreateControl(0, WC_STATICW, L"Comport:", WS_VISIBLE | SS_NOPREFIX, idLabel1);
  // The user picks an entry or types a port name; the list is not sorted.
  CreateControl(0, WC_COMBOBOXW, L"", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL,
                idCbxPort);
  SendMessageW(Control(idCbxPort), CB_SETMINVISIBLE, kPortListRows, 0);
  CreateControl(0, PROGRESS_CLASSW, L"", WS_VISIBLE, idProgressBar1);
  SendMessageW(Control(idProgressBar1), PBM_SETRANGE32, 0, 100);
  CreateControl(0, WC_BUTTONW, L"Update", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, idBtnProg);
  CreateControl(0, WC_BUTTONW, L"File", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, idBtnFile);
  CreateControl(0, WC_BUTTONW, L"Close", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, idBtnClose);
  // Hidden until a run takes the place of "Close".
  CreateControl(0, WC_BUTTONW, L"Cancel", WS_TABSTOP | BS_PUSHBUTTON, idBtnCancel);
  CreateControl(0, WC_BUTTONW, L"Read info only", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, idChkReadInfoOnly);
  // Wrapped text; SS_NOPREFIX: a port name's "&" is no shortcut.
  CreateControl(0, WC_STATICW, L"", WS_VISIBLE | SS_LEFT | SS_NOPREFIX, idStateLine);
  // One text field. The window places it, without a size grip: its own size
  // is fixed.
  const HWND statusBar1 =
      CreateControl(0, STATUSCLASSNAMEW, L"", WS_VISIBLE | CCS_NOPARENTALIGN | CCS_NORESIZE, idStatusBar1);
  int wholeWidth = -1;
  SendMessageW(statusBar1, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(&wholeWidth));

  // The status bar's hint: the whole status text, when the pointer rests on
  // the bar.
  FStatusHint = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, FWindow, nullptr,
                                FInstance, nullptr);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = FWindow;
  tool.uId = reinterpret_cast<UINT_PTR>(statusBar1);
  tool.lpszText = const_cast<wchar_t*>(L"");
  SendMessageW(FStatusHint, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TMainWindow::SetDpi(UINT dpi) {
  FDpi = dpi;
  FFont = TFont(kFontHeight, kMainDesignDpi, dpi);
  FFont.ApplyTo(FWindow);
  SendMessageW(FStatusHint, WM_SETFONT, reinterpret_cast<WPARAM>(FFont.Handle()), FALSE);
  // A long status wraps in its hint instead of running across the screen.
  SendMessageW(FStatusHint, TTM_SETMAXTIPWIDTH, 0, Scaled(FLayout.ClientWidth(), dpi, kMainDesignDpi));
  PlaceControls();
}

void TMainWindow::PlaceControls() {
  const auto place = [this](int id, const TRect& design) {
    const TRect at = Scaled(design, FDpi, kMainDesignDpi);
    MoveWindow(Control(id), at.left, at.top, at.width, at.height, TRUE);
  };
  place(idBevel1, FLayout.Bevel1);
  place(idLabel1, FLayout.Label1);
  place(idProgressBar1, FLayout.ProgressBar1);
  place(idBtnProg, FLayout.btnProg);
  place(idBtnFile, FLayout.btnFile);
  place(idBtnClose, FLayout.btnClose);
  place(idBtnCancel, FLayout.btnCancel);
  place(idChkReadInfoOnly, FLayout.chkReadInfoOnly);
  place(idStateLine, FLayout.stateLine);
  // A drop-down box is as high as its closed field; the height it is given
  // beyond that is its open list's.
  const TRect port = Scaled(FLayout.cbxPort, FDpi, kMainDesignDpi);
  MoveWindow(Control(idCbxPort), port.left, port.top, port.width, port.height * (kPortListRows + 1), TRUE);
  FitPortBoxHeight(port.height);

  // The status bar below the panel, across the client area.
  const int width = Scaled(FLayout.ClientWidth(), FDpi, kMainDesignDpi);
  const int statusTop = Scaled(FLayout.Panel1.Bottom(), FDpi, kMainDesignDpi);
  const int height = Scaled(FLayout.ClientHeight(), FDpi, kMainDesignDpi);
  MoveWindow(Control(idStatusBar1), 0, statusTop, width, height - statusTop, TRUE);
  const SIZE outer = OuterSize(width, height, kStyle, kExStyle, true, FDpi);
  SetWindowPos(FWindow, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TMainWindow::FitPortBoxHeight(int height) {
  // The box's field is its item height plus a frame whose size the system
  // decides, and what it reads back as the item height is not always what it
  // was given (Wine adds 2): the item height follows the difference, until
  // the field has its height.
  const HWND box = Control(idCbxPort);
  auto item = static_cast<int>(SendMessageW(box, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
  for (int attempt = 0; attempt < 3; ++attempt) {
    RECT closed{};
    GetWindowRect(box, &closed);
    const int difference = height - static_cast<int>(closed.bottom - closed.top);
    if (difference == 0) return;
    item += difference;
    SendMessageW(box, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), item);
  }
}

void TMainWindow::ShowFileVersionEntry(bool shown) {
  // A menu entry cannot be hidden, only taken out and put back.
  const bool present = GetMenuState(menInfo, idMenInfoFile, MF_BYCOMMAND) != static_cast<UINT>(-1);
  if (shown && !present) AppendMenuW(menInfo, MF_STRING, idMenInfoFile, L"File version");
  if (!shown && present) DeleteMenu(menInfo, idMenInfoFile, MF_BYCOMMAND);
}

void TMainWindow::Show(int showCommand) {
  std::optional<TRect> report;
  if (FLayout.reportShown) report = VisibleFrame(FProtocol->Handle());
  // The move docks the report below.
  SetVisibleFrame(FWindow, FirstMainFrame(VisibleFrame(FWindow), report, WorkAreaOf(FWindow)), SWP_NOSIZE);
  ShowWindow(FWindow, showCommand);
  // After its owner, so that it stays above it.
  if (FLayout.reportShown) FProtocol->Show();
}

void TMainWindow::ApplyLayout(const TMainLayout& layout) {
  FLayout = layout;
  ShowWindow(Control(idBtnFile), layout.fileShown ? SW_SHOWNA : SW_HIDE);
  ShowFileVersionEntry(layout.fileShown);
  ShowWindow(Control(idChkReadInfoOnly), layout.readInfoOnlyShown ? SW_SHOWNA : SW_HIDE);
  PlaceControls();
}

void TMainWindow::SetStatus(const std::string& text) {
  std::wstring wide = WideFromUtf8(text);
  const HWND statusBar1 = Control(idStatusBar1);
  SendMessageW(statusBar1, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = FWindow;
  tool.uId = reinterpret_cast<UINT_PTR>(statusBar1);
  tool.lpszText = wide.data();
  SendMessageW(FStatusHint, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TMainWindow::SetProgress(int percent) {
  SendMessageW(Control(idProgressBar1), PBM_SETPOS, static_cast<WPARAM>(percent), 0);
  FTaskBar.SetPercent(percent);
}

// The application title is what the task bar shows for the program. On
// Windows the task-bar button of a top-level window without an owner shows
// that window's own title; the main window is the program's only such
// window (the report and the dialogs belong to it), so the application title
// is the main window's title.
void TMainWindow::SetApplicationTitle(const std::string& title) {
  SetWindowTextW(FWindow, WideFromUtf8(title).c_str());
}

namespace {

int ControlId(TControl control) {
  switch (control) {
    case TControl::PortBox: return idCbxPort;
    case TControl::Update: return idBtnProg;
    case TControl::File: return idBtnFile;
    case TControl::Close: return idBtnClose;
    case TControl::Cancel: return idBtnCancel;
    case TControl::ReadInfoOnly: return idChkReadInfoOnly;
    case TControl::FileVersionEntry: return idMenInfoFile;
    case TControl::ProgressBar: return idProgressBar1;
    case TControl::StateLine: return idStateLine;
    case TControl::StatusBar: return idStatusBar1;
  }
  return 0;
}

}  // namespace

void TMainWindow::ShowControl(TControl control, bool shown) {
  ShowWindow(Control(ControlId(control)), shown ? SW_SHOWNA : SW_HIDE);
}

void TMainWindow::EnableControl(TControl control, bool enabled) {
  if (control == TControl::FileVersionEntry) {
    EnableMenuItem(menInfo, idMenInfoFile, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    return;
  }
  EnableWindow(Control(ControlId(control)), enabled);
}

std::optional<TControl> TMainWindow::FocusedControl() const {
  // While another window is active, the control that gets the focus back.
  HWND focus = GetFocus();
  if (!focus || !IsChild(FWindow, focus)) focus = FFocus;
  // The port box's edit field is a child of the box.
  const HWND box = Control(idCbxPort);
  if (focus && IsChild(box, focus)) focus = box;
  for (const TControl control : {TControl::PortBox, TControl::Update, TControl::File, TControl::Close,
                                 TControl::Cancel, TControl::ReadInfoOnly}) {
    if (focus && focus == Control(ControlId(control))) return control;
  }
  return std::nullopt;
}

void TMainWindow::FocusControl(TControl control) {
  // A control that is disabled or hidden keeps the focus, and the keyboard
  // would reach nothing: the logic moves it.
  const HWND target = Control(ControlId(control));
  const HWND focus = GetFocus();
  if (focus && IsChild(FWindow, focus)) {
    SetFocus(target);
  } else {
    FFocus = target;
  }
}

void TMainWindow::ShowBusy(bool busy) {
  FBusy = busy;
  FProtocol->SetBusy(busy);
  FTaskBar.SetRunning(busy);
  RefreshPointer();
}

void TMainWindow::RefreshPointer() const {
  // The pointer changes at once where it rests over one of the program's
  // windows, not only at its next move.
  POINT at{};
  GetCursorPos(&at);
  const HWND under = WindowFromPoint(at);
  if (!under || GetWindowThreadProcessId(under, nullptr) != GetCurrentThreadId()) return;
  const LRESULT hit = SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
  SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(hit, WM_MOUSEMOVE));
}

bool TMainWindow::ReadInfoOnlyTicked() const {
  return SendMessageW(Control(idChkReadInfoOnly), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TMainWindow::UntickReadInfoOnly() { SendMessageW(Control(idChkReadInfoOnly), BM_SETCHECK, BST_UNCHECKED, 0); }

void TMainWindow::Beep() { MessageBeep(MB_OK); }

std::string TMainWindow::PortText() const { return Utf8FromWide(TextOf(Control(idCbxPort))); }

void TMainWindow::SetPortList(const std::vector<TSerialPortInfo>& ports) {
  const HWND box = Control(idCbxPort);
  const std::wstring text = TextOf(box);
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  for (const TSerialPortInfo& port : ports) {
    SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromUtf8(port.name).c_str()));
  }
  SetWindowTextW(box, text.c_str());
}

void TMainWindow::ChooseFirstPort() {
  const HWND box = Control(idCbxPort);
  if (SendMessageW(box, CB_GETCOUNT, 0, 0) > 0) SendMessageW(box, CB_SETCURSEL, 0, 0);
}

void TMainWindow::ReopenPortList() {
  const HWND box = Control(idCbxPort);
  SendMessageW(box, CB_SHOWDROPDOWN, FALSE, 0);
  RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  SendMessageW(box, CB_SHOWDROPDOWN, TRUE, 0);
}

bool TMainWindow::IsActiveApplication() const {
  // All of the program's windows belong to the main window's thread.
  const HWND foreground = GetForegroundWindow();
  return foreground && GetWindowThreadProcessId(foreground, nullptr) == GetWindowThreadProcessId(FWindow, nullptr);
}

void TMainWindow::AddReportLine(const std::string& line) { FProtocol->Add(line); }

void TMainWindow::ClearReport() { FProtocol->Clear(); }

void TMainWindow::SetStateLine(const std::string& text) {
  SetWindowTextW(Control(idStateLine), WideFromUtf8(text).c_str());
}

bool TMainWindow::Ask(const std::string& question, TAnswer defaultAnswer) {
  return AskYesNo(FWindow, question, defaultAnswer);
}

// Boxes carry the application title, as the task bar shows it.
void TMainWindow::ShowMessage(const std::string& text) { ShowBox(FWindow, FLogic->ApplicationTitle(), text, 0); }

void TMainWindow::ShowError(const std::string& text) { ShowBox(FWindow, FLogic->ApplicationTitle(), text, MB_ICONERROR); }

std::string TMainWindow::ChooseFile(const std::string& folder) { return ChooseOpenFile(FWindow, folder); }

void TMainWindow::ShowOverview(const TOverview& overview) { ShowOverviewModal(FWindow, overview); }

TRect TMainWindow::MainFrame() const { return VisibleFrame(FWindow); }

std::string TMainWindow::ProgramFolder() const {
  std::wstring path(32768, L'\0');  // room for a long path
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return Utf8FromWide(std::filesystem::path(path).parent_path().wstring());
}

std::string TMainWindow::DocumentsFolder() const {
  PWSTR path = nullptr;
  std::string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path))) folder = Utf8FromWide(path);
  CoTaskMemFree(path);
  return folder;
}

void TMainWindow::StartRestartTimer(int ms) { SetTimer(FWindow, kRestartTimer, static_cast<UINT>(ms), nullptr); }

void TMainWindow::StopRestartTimer() { KillTimer(FWindow, kRestartTimer); }

void TMainWindow::StartEndTimer(int ms) { SetTimer(FWindow, kEndTimer, static_cast<UINT>(ms), nullptr); }

void TMainWindow::Quit() {
  // The logic has closed: nothing is asked.
  if (FWindow) DestroyWindow(FWindow);
}

void TMainWindow::WakeUp() { FNotify->WakeUp(); }

void TMainWindow::OnCommand(int id) {
  switch (id) {
    case idBtnProg:
      FLogic->btnProgClick();
      break;
    case idBtnFile:
      FLogic->btnFileClick();
      break;
    case idBtnClose:
      Close();
      break;
    case idBtnCancel:
      FLogic->btnCancelClick();
      break;
    case idMenInfoFirmware:
      FLogic->menInfoFirmwareClick();
      break;
    case idMenInfoFile:
      FLogic->menInfoFileClick();
      break;
  }
}

void TMainWindow::Close() {
  // Every way of closing comes here: the Close button, the frame's close
  // box, the system menu, Alt+F4.
  if (FLogic->FormCloseQuery()) DestroyWindow(FWindow);
}

LRESULT TMainWindow::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == TTaskBarProgress::ButtonCreatedMessage()) {
    FTaskBar.ButtonCreated(window);
    return 0;
  }
  switch (message) {
    case WM_COMMAND:
      // A button's click or a menu entry; the port box's notifications and
      // the dialog manager's IDOK and IDCANCEL change nothing.
      if (FLogic && HIWORD(wParam) == BN_CLICKED) OnCommand(LOWORD(wParam));
      return 0;
    case WM_CLOSE:
      if (FLogic) Close();
      return 0;
    case WM_DESTROY:
      FWindow = nullptr;
      PostQuitMessage(0);
      return 0;
    case WM_MOVE:
      // Also the first placement; a minimised window's move is none.
      if (FProtocol && !IsIconic(window)) FProtocol->DockBelow(window);
      return 0;
    case WM_DEVICECHANGE:
      if (FLogic && IsPortChange(wParam, lParam)) FLogic->WMDeviceChange();
      return TRUE;
    case WM_TIMER:
      if (wParam != kRestartTimer && wParam != kEndTimer) break;
      KillTimer(window, wParam);  // single-shot
      if (wParam == kRestartTimer) FLogic->RestartTimerElapsed();
      if (wParam == kEndTimer) FLogic->EndTimerElapsed();
      return 0;
    case WM_SETCURSOR:
      if (SetBusyPointer(FBusy, lParam)) return TRUE;
      break;
    case WM_DRAWITEM: {
      // Bevel1: a line along the top edge.
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->CtlID != idBevel1) break;
      RECT edge = item->rcItem;
      DrawEdge(item->hDC, &edge, EDGE_ETCHED, BF_TOP);
      return TRUE;
    }
    case WM_ACTIVATE:
      // A window that is not a dialog keeps no focus of its own: the control
      // that had it gets it back.
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus && IsChild(window, focus)) FFocus = focus;
      } else if (!HIWORD(wParam)) {
        const bool usable = FFocus && IsWindowVisible(FFocus) && IsWindowEnabled(FFocus);
        SetFocus(usable ? FFocus : GetNextDlgTabItem(window, nullptr, FALSE));
      }
      return 0;
    case WM_DPICHANGED: {
      SetDpi(HIWORD(wParam));
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

int RunMessageLoop(const TMainWindow& frmMain) {
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    const HWND main = frmMain.Handle();
    if (main && IsDialogMessageW(main, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace orv::win32
