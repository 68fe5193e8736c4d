// The desktop program's Win32 window under Wine, on a display of its own:
// it comes up as designed in each mode, names its controls for screen
// readers, answers the keyboard as a dialog does, lists the ports that the
// registry names, follows a port's arrival, shows the overview, says in its
// state line why a port did not open, runs updates of virtual loggers by its
// buttons and keys alone, and stops one for the end of the session.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>
#include <dbt.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ProgramUnderTest.h"
#include "UpdaterWithoutPauses.h"
#include "config/uComPorts.h"
#include "engine/uCommThread.h"
#include "link/OpenFailure.h"
#include "platform/WinText.h"
#include "run/LoggerState.h"
#include "run/OpenFailureAdvice.h"
#include "uitext/uNotifyText.h"
#include "win32/uInfoWin32.h"
#include "win32/uMainWin32.h"
#include "window/uControlTexts.h"
#include "window/uMain.h"

namespace orv::test {
namespace {

using namespace orv::win32;

const std::string kTitle = "Orv7WD Firmware Update v2017-10-25";
const std::string kCompleted = "Update Orv7WD V1.52 succesfully completed.";

// The design's places are at 120 pixels per inch; the window scales their
// edges to the monitor's.
TRect AtDpi(const TRect& design, UINT dpi) {
  const auto scale = [dpi](int edge) { return MulDiv(edge, static_cast<int>(dpi), 120); };
  return {scale(design.left), scale(design.top), scale(design.Right()) - scale(design.left),
          scale(design.Bottom()) - scale(design.top)};
}

std::string MenuText(HMENU menu, UINT position) {
  wchar_t text[64] = {};
  GetMenuStringW(menu, position, text, 64, MF_BYPOSITION);
  return Utf8FromWide(text);
}

std::string StatusText(const TProgramUnderTest& program) {
  wchar_t text[1024] = {};
  SendMessageW(program.Control(idStatusBar1), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
  return Utf8FromWide(text);
}

TRect WorkArea(HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& work = monitor.rcWork;
  return {work.left, work.top, work.right - work.left, work.bottom - work.top};
}

struct TModeCase {
  const char* name;
  bool serviceMode;
  std::vector<std::string> options;
  bool withFiles;  // "File" and "File version"
  const char* status;
  int stateLineTop;  // below the lowest control that the mode shows
};

void PrintTo(const TModeCase& mode, std::ostream* out) { *out << mode.name; }

class Win32MainWindowByMode : public ::testing::TestWithParam<TModeCase> {};

TEST_P(Win32MainWindowByMode, ComesUpWithItsTitleControlsPlacesAndStates) {
  const TModeCase& mode = GetParam();
  std::optional<TServiceModeSetting> service;
  if (mode.serviceMode) service.emplace();
  const TProgramUnderTest program(mode.options);
  const HWND main = program.Main();
  const UINT dpi = GetDpiForWindow(main);

  EXPECT_EQ(Text(main), kTitle);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(main, GWL_STYLE));
  const DWORD frame = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  EXPECT_EQ(style & (frame | WS_MAXIMIZEBOX | WS_THICKFRAME), frame) << "a fixed frame without maximise box";
  // The panel holds the state line, five lines high, with 8 pixels below it.
  const int stateLineHeight = TMainLayout::kStateLineRows * 17;
  const int panelHeight = mode.stateLineTop + stateLineHeight + 8;
  const TRect client = ClientArea(main);
  EXPECT_EQ(client.width, AtDpi({0, 0, 444, panelHeight + 19}, dpi).width);
  EXPECT_EQ(client.height, AtDpi({0, 0, 444, panelHeight + 19}, dpi).height);

  struct TControl {
    int id;
    const char* text;
    TRect design;
    bool shown;
  };
  const TRect update = mode.withFiles ? TRect{50, 107, 69, 41} : TRect{50, 107, 139, 41};
  // The captions mark their Alt shortcuts.
  const std::vector<TControl> controls{
      {idBevel1, "", {0, 0, 444, 10}, true},
      {idLabel1, "Com&port:", {16, 18, 70, 17}, true},
      {idCbxPort, "", {96, 14, 329, 24}, true},
      {idProgressBar1, "", {16, 57, 409, 33}, true},
      {idBtnProg, "&Update", update, true},
      {idBtnFile, "&File", {127, 107, 69, 41}, mode.withFiles},
      {idBtnClose, "&Close", {250, 107, 139, 41}, true},
      {idBtnCancel, "&Cancel", {250, 107, 139, 41}, false},
      {idChkReadInfoOnly, "&Read info only", {32, 168, 145, 17}, mode.serviceMode},
      {idStateLine, "", {16, mode.stateLineTop, 409, stateLineHeight}, true},
      {idStatusBar1, "", {0, panelHeight, 444, 19}, true},
  };
  for (const TControl& control : controls) {
    const HWND window = program.Control(control.id);
    ASSERT_NE(window, nullptr) << control.id;
    if (control.id != idStatusBar1) {
      EXPECT_EQ(Text(window), control.text) << control.id;
    }
    // "Cancel" shows in its place during a run.
    if (control.shown || control.id == idBtnCancel) {
      EXPECT_EQ(ClientPlace(window), AtDpi(control.design, dpi)) << control.text << " " << control.id;
    }
    EXPECT_EQ(IsWindowVisible(window) != FALSE, control.shown) << control.text << " " << control.id;
    EXPECT_TRUE(IsWindowEnabled(window)) << control.text << " " << control.id;
  }
  EXPECT_EQ(SendMessageW(program.Control(idChkReadInfoOnly), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(program.Control(idProgressBar1), PBM_GETRANGE, FALSE, 0), 100);

  EXPECT_EQ(StatusText(program), mode.status);
  EXPECT_EQ(program.Hint(program.Control(idStatusBar1)), mode.status);

  // The menu bar's "Info", opened by Alt+I.
  const HMENU menuBar = GetMenu(main);
  ASSERT_EQ(GetMenuItemCount(menuBar), 1);
  EXPECT_EQ(MenuText(menuBar, 0), "&Info");
  const HMENU menInfo = GetSubMenu(menuBar, 0);
  std::vector<std::string> entries;
  for (int entry = 0; entry < GetMenuItemCount(menInfo); ++entry) entries.push_back(MenuText(menInfo, entry));
  EXPECT_EQ(entries, (mode.withFiles ? std::vector<std::string>{"Firmware", "File version"}
                                     : std::vector<std::string>{"Firmware"}));

  // The report window collects the lines in every mode; service mode shows
  // it, docked below the main window, as wide, without a close box and
  // without a task-bar button (the main window owns it).
  const HWND report = program.Report();
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(IsWindowVisible(report) != FALSE, mode.serviceMode);
  EXPECT_EQ(GetWindow(report, GW_OWNER), main);
  const auto reportStyle = static_cast<DWORD>(GetWindowLongPtrW(report, GWL_STYLE));
  const DWORD sizable = WS_CAPTION | WS_THICKFRAME;
  EXPECT_EQ(reportStyle & (sizable | WS_SYSMENU), sizable);
  const TRect mainFrame = ScreenRect(main);
  const TRect reportFrame = ScreenRect(report);
  EXPECT_EQ(reportFrame.left, mainFrame.left);
  EXPECT_EQ(reportFrame.top, mainFrame.Bottom());
  EXPECT_EQ(reportFrame.width, mainFrame.width);
  EXPECT_EQ(reportFrame.height, MulDiv(186, static_cast<int>(dpi), 96));
  const HWND memo = program.Memo1();
  const auto memoStyle = static_cast<DWORD>(GetWindowLongPtrW(memo, GWL_STYLE));
  EXPECT_EQ(memoStyle & (ES_MULTILINE | ES_READONLY | WS_HSCROLL | WS_VSCROLL | ES_AUTOHSCROLL),
            static_cast<DWORD>(ES_MULTILINE | ES_READONLY | WS_HSCROLL | WS_VSCROLL | ES_AUTOHSCROLL))
      << "read-only lines with both scroll bars and without word wrap";
  EXPECT_EQ(ClientPlace(memo), ClientArea(report));

  // Centred on the work area, the report window below it within it.
  const TRect work = WorkArea(main);
  EXPECT_LE(std::abs(mainFrame.left - work.left - (work.width - mainFrame.width) / 2), 1);
  EXPECT_GE(mainFrame.top, work.top);
  EXPECT_LE((mode.serviceMode ? reportFrame : mainFrame).Bottom(), work.Bottom());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Win32MainWindowByMode,
    ::testing::Values(TModeCase{"NormalMode", false, {}, false, "", 156},
                      TModeCase{"NormalModeClearingTheMemory", false, {"mf:+"}, false, "F", 156},
                      TModeCase{"ServiceMode", true, {}, false, "", 193},
                      TModeCase{"ServiceModeWithFiles", true, {"f:+"}, true, "", 193}),
    [](const ::testing::TestParamInfo<TModeCase>& info) { return std::string(info.param.name); });

// Keys as the user presses them, down and up, to the window in front.
void PressKeys(std::initializer_list<std::pair<WORD, bool>> keys) {
  std::vector<INPUT> inputs;
  for (const auto& [key, down] : keys) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    inputs.push_back(input);
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

GUITHREADINFO GuiThreadOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
  return info;
}

// A port arrives: the system sends WM_DEVICECHANGE to every top-level window.
LRESULT SendDeviceChange(HWND main, WPARAM event, DWORD deviceType) {
  DEV_BROADCAST_HDR header{};
  header.dbch_size = sizeof header;
  header.dbch_devicetype = deviceType;
  return SendMessageW(main, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&header));
}

TEST(Win32MainWindow, ListsTheRegistrysAdapterPortsAndListsThemAgainWhenAPortArrives) {
  const TSerialPortEntry first(L"\\Device\\VCP0", "COM21");
  const TSerialPortEntry builtIn(L"\\Device\\Serial0", "COM1");
  const TSerialPortEntry second(L"\\Device\\VCP1", "COM22");
  const TProgramUnderTest program;
  const HWND box = program.Control(idCbxPort);
  EXPECT_EQ(Entries(box), (std::vector<std::string>{"COM21", "COM22"}));
  EXPECT_EQ(Text(box), "COM21") << "the first entry is chosen";
  // The pointer on the box shows the chosen port and its adapter, as the
  // system knows it; the box keeps the name that opens.
  std::vector<TSerialPortInfo> listed;
  ListComPorts(listed);
  ASSERT_EQ(listed.size(), 2u);
  const auto hintOf = [](const TSerialPortInfo& port) {
    return port.description.empty() ? port.name : port.name + "\n" + port.description;
  };
  EXPECT_EQ(program.Hint(box), hintOf(listed[0]));
  ASSERT_EQ(GetForegroundWindow(), program.Main()) << "the user is at the window";
  PressKeys({{VK_DOWN, true}, {VK_DOWN, false}});
  WaitUntil([&] { return program.Hint(box) == hintOf(listed[1]); }, "the hint of the next entry");
  EXPECT_EQ(Text(box), "COM22");

  // The user typed a port; then an adapter arrives.
  SetWindowTextW(box, L"COM7");
  const TSerialPortEntry arrived(L"\\Device\\VCP2", "COM23");
  SendDeviceChange(program.Main(), DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME);
  EXPECT_EQ(Entries(box).size(), 2u) << "a drive is no port";
  SendDeviceChange(program.Main(), DBT_DEVICEARRIVAL, DBT_DEVTYP_PORT);
  EXPECT_EQ(Entries(box), (std::vector<std::string>{"COM21", "COM22", "COM23"}));
  EXPECT_EQ(Text(box), "COM7") << "the typed port stays";
  EXPECT_TRUE(SendMessageW(box, CB_GETDROPPEDSTATE, 0, 0)) << "the list opens to show the new port";
}

TEST(Win32MainWindow, AltIOpensTheInfoMenuAndTypesNothingIntoThePortBox) {
  const TSerialPortEntry port(L"\\Device\\VCP0", "COM21");
  const TProgramUnderTest program;
  const HWND box = program.Control(idCbxPort);
  ASSERT_EQ(GetForegroundWindow(), program.Main());
  ASSERT_TRUE(IsChild(box, GuiThreadOf(box).hwndFocus)) << "the focus starts in the port box";
  PressKeys({{VK_MENU, true}, {'I', true}, {'I', false}, {VK_MENU, false}});
  // A menu that drops down is a window of the class #32768.
  WaitUntil([&] { return IsWindowVisible(program.WindowOfClass(L"#32768")) != FALSE; }, "the Info menu to open");
  EXPECT_EQ(Text(box), "COM21");
  PressKeys({{VK_ESCAPE, true}, {VK_ESCAPE, false}, {VK_ESCAPE, true}, {VK_ESCAPE, false}});
  WaitUntil([&] { return (GuiThreadOf(box).flags & GUI_INMENUMODE) == 0; }, "the menu to close");
}

// Screen readers name a control by its caption, else by the label right
// before it in the Tab order, a hidden one where the window shows none; its
// hint describes it.
TEST(Win32MainWindow, NamesEveryControlForScreenReadersAndDescribesItInItsHint) {
  const TServiceModeSetting service;
  const TProgramUnderTest program({"f:+"});
  const auto labelBefore = [&](int id) { return GetWindow(program.Control(id), GW_HWNDPREV); };
  EXPECT_EQ(labelBefore(idCbxPort), program.Control(idLabel1));
  for (const auto& [id, control] : std::vector<std::pair<int, orv::TControl>>{
           {idProgressBar1, orv::TControl::ProgressBar},
           {idStateLine, orv::TControl::StateLine},
           {idStatusBar1, orv::TControl::StatusBar}}) {
    const HWND label = labelBefore(id);
    EXPECT_EQ(ClassOf(label), WC_STATICW) << id;
    EXPECT_EQ(Text(label), ControlTexts(control).accessibleName) << id;
    EXPECT_FALSE(IsWindowVisible(label)) << id;
  }
  for (const auto& [id, control] : std::vector<std::pair<int, orv::TControl>>{
           {idBtnProg, orv::TControl::Update},
           {idBtnFile, orv::TControl::File},
           {idBtnClose, orv::TControl::Close},
           {idBtnCancel, orv::TControl::Cancel},
           {idChkReadInfoOnly, orv::TControl::ReadInfoOnly},
           {idProgressBar1, orv::TControl::ProgressBar}}) {
    EXPECT_EQ(program.Hint(program.Control(id)), ControlTexts(control).accessibleDescription) << id;
  }
  // Without a port in the box, its hint says what it is for.
  SetWindowTextW(program.Control(idCbxPort), L"");
  SendMessageW(program.Main(), WM_COMMAND, MAKEWPARAM(idCbxPort, CBN_EDITCHANGE),
               reinterpret_cast<LPARAM>(program.Control(idCbxPort)));
  EXPECT_EQ(program.Hint(program.Control(idCbxPort)), ControlTexts(orv::TControl::PortBox).accessibleDescription);
}

// "File" opens the open-file dialog with the firmware files as its first file
// type, all files as the other.
TEST(Win32MainWindow, FileDialogOffersTheFirmwareFilesFirst) {
  const TServiceModeSetting service;
  const TProgramUnderTest program({"f:+"});
  Click(program.Control(idBtnFile));
  const HWND dialog = program.WaitForDialog();
  constexpr int kFileTypes = 0x470;  // cmb1 of the common dialog's template
  EXPECT_EQ(Entries(GetDlgItem(dialog, kFileTypes)),
            (std::vector<std::string>{"Firmware files (*.txt;*.hex)", "All files (*)"}));
  EXPECT_EQ(SendMessageW(GetDlgItem(dialog, kFileTypes), CB_GETCURSEL, 0, 0), 0);
  Click(GetDlgItem(dialog, IDCANCEL));
  WaitUntil([&] { return !IsWindow(dialog); }, "the file dialog to close");
}

// The push buttons that Enter presses: BS_DEFPUSHBUTTON, as dialogs draw it.
std::vector<int> DefaultButtons(const TProgramUnderTest& program) {
  std::vector<int> buttons;
  for (const int id : {idBtnProg, idBtnFile, idBtnClose, idBtnCancel}) {
    if ((GetWindowLongPtrW(program.Control(id), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) buttons.push_back(id);
  }
  return buttons;
}

// The control with the keyboard focus; the port box for its edit field.
HWND Focused(const TProgramUnderTest& program) {
  const HWND focus = GuiThreadOf(program.Main()).hwndFocus;
  const HWND box = program.Control(idCbxPort);
  return IsChild(box, focus) ? box : focus;
}

void WaitForFocus(const TProgramUnderTest& program, HWND control, int defaultButton) {
  WaitUntil(
      [&] { return Focused(program) == control && DefaultButtons(program) == std::vector<int>{defaultButton}; },
      "the focus on " + Text(control) + " with button " + std::to_string(defaultButton) + " the default");
}

void Press(WORD key) { PressKeys({{key, true}, {key, false}}); }

void PressWithAlt(WORD key) { PressKeys({{VK_MENU, true}, {key, true}, {key, false}, {VK_MENU, false}}); }

// The keyboard goes as in a dialog: Tab through the controls as the layout
// places them, the focused button drawn as the one that Enter presses (else
// "Update"), Esc does nothing, the captions' Alt shortcuts reach their
// controls, and F6 goes to the report window and back.
TEST(Win32MainWindow, KeyboardGoesAsInADialogAndF6ReachesTheReport) {
  const TServiceModeSetting service;
  const TSerialPortEntry port(L"\\Device\\VCP0", "COM21");
  const TProgramUnderTest program({"f:+"});
  ASSERT_EQ(GetForegroundWindow(), program.Main());
  const HWND box = program.Control(idCbxPort);
  const std::vector<std::pair<int, int>> tabOrder{{idCbxPort, idBtnProg},  {idBtnProg, idBtnProg},
                                                  {idBtnFile, idBtnFile},  {idBtnClose, idBtnClose},
                                                  {idChkReadInfoOnly, idBtnProg}, {idCbxPort, idBtnProg}};
  for (std::size_t step = 0; step < tabOrder.size(); ++step) {
    if (step > 0) Press(VK_TAB);
    WaitForFocus(program, program.Control(tabOrder[step].first), tabOrder[step].second);
  }

  // Esc changes nothing; the Tab after it still goes on from the port box.
  Press(VK_ESCAPE);
  Press(VK_TAB);
  WaitForFocus(program, program.Control(idBtnProg), idBtnProg);
  EXPECT_TRUE(IsWindowVisible(program.Main()));
  EXPECT_TRUE(program.Dialogs().empty());
  EXPECT_EQ(Text(box), "COM21");

  // Alt+P: the port box, its text selected to be typed over; Alt+R ticks
  // "Read info only".
  PressWithAlt('P');
  WaitForFocus(program, box, idBtnProg);
  DWORD start = 1, end = 0;
  SendMessageW(box, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 5u);
  PressWithAlt('R');
  WaitForFocus(program, program.Control(idChkReadInfoOnly), idBtnProg);
  EXPECT_EQ(SendMessageW(program.Control(idChkReadInfoOnly), BM_GETCHECK, 0, 0), BST_CHECKED);

  // F6: the report's text, and back to the control that had the focus.
  Press(VK_F6);
  WaitUntil([&] { return GuiThreadOf(program.Main()).hwndFocus == program.Memo1(); }, "the focus in the report");
  EXPECT_EQ(GetForegroundWindow(), program.Report());
  Press(VK_F6);
  WaitForFocus(program, program.Control(idChkReadInfoOnly), idBtnProg);
  EXPECT_EQ(GetForegroundWindow(), program.Main());
}

// A port that does not open: Enter in the port box presses "Update", and the
// state line says why and what to do, whole.
TEST(Win32MainWindow, EnterInThePortBoxPressesUpdateAndTheStateLineSaysWhyThePortDidNotOpen) {
  gCommThreadClass = &CreateCommThread<TUpdaterWithoutPauses>;
  const TProgramUnderTest program;
  ASSERT_EQ(GetForegroundWindow(), program.Main());
  SetWindowTextW(program.Control(idCbxPort), L"COM99");
  Press(VK_RETURN);
  // "Update" asks first; Enter answers the question's default, "Yes".
  const HWND question = program.WaitForDialog(L"Confirm");
  EXPECT_EQ(BoxText(question), kSaveQuestion);
  Press(VK_RETURN);
  const HWND error = program.WaitForDialog(WideFromUtf8(kTitle));
  EXPECT_EQ(BoxText(error), "Aborted because serial port \"COM99\" is not ready!");
  Click(GetDlgItem(error, IDOK));
  WaitUntil([&] { return !IsWindow(error); }, "the box to close");
  const HWND stateLine = program.Control(idStateLine);
  const std::string text = Text(stateLine);
  EXPECT_TRUE(text.starts_with("COM99: ")) << text;
  EXPECT_TRUE(text.ends_with(".\r\nCheck the cable and the port name; the port box lists the adapters there are."))
      << text;
  EXPECT_TRUE(IsWindowVisible(stateLine));
  EXPECT_EQ(program.Hint(stateLine), "") << "the text shows whole";
}

// The lines that the state line shows at once, in its font.
int StateLineRows(HWND stateLine) {
  RECT format{};
  SendMessageW(stateLine, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  HDC dc = GetDC(stateLine);
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(stateLine, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  ReleaseDC(stateLine, dc);
  return static_cast<int>(format.bottom - format.top) / metrics.tmHeight;
}

// At 100 %, 125 %, 150 % and 200 % the state line shows its five lines of
// the window's font; the longest advice fits them. A text that needs more
// lines (an open failure, the advice and the repeat count) shows whole in the
// hint.
TEST(Win32MainWindow, StateLineHoldsTheLongestAdviceAtEveryScale) {
  const TProgramUnderTest program;
  const HWND main = program.Main();
  const HWND stateLine = program.Control(idStateLine);
  std::vector<std::string> fitting;
  for (const TLoggerState state :
       {TLoggerState::NotChanged, TLoggerState::SentToBootloader, TLoggerState::FoundInBootloader,
        TLoggerState::InBootloader, TLoggerState::ProgrammedNotConfirmed, TLoggerState::Updated,
        TLoggerState::UpdatedOtherClass}) {
    fitting.push_back(LoggerStateAdvice(state));
  }
  const std::string portGone = OpenFailureText(
      AdviceOnOpenFailure("COM3", {TOpenFailure::TKind::NotFound, "The system cannot find the file specified", ""}),
      TAdviceReader::Window);
  fitting.push_back(portGone);
  const std::vector<std::string> longer{
      LoggerStateAdvice(TLoggerState::FoundInBootloader) + "\nRepeat 12 since 19-18-38.",
      portGone + "\n" + LoggerStateAdvice(TLoggerState::InBootloader) + "\nRepeat 3 since 19-18-38.",
  };
  const auto show = [&](const std::string& text) {
    program.OnWindowThread([&](win32::TMainWindow& window) { window.SetStateLine(text); });
  };
  const auto withEditLineBreaks = [](const std::string& text) {
    std::string edit;
    for (const char character : text) edit += character == '\n' ? std::string("\r\n") : std::string(1, character);
    return edit;
  };

  for (const UINT dpi : {96u, 120u, 144u, 192u}) {
    RECT frame{};
    GetWindowRect(main, &frame);
    SendMessageW(main, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&frame));
    EXPECT_EQ(StateLineRows(stateLine), TMainLayout::kStateLineRows) << dpi << " pixels per inch";
    EXPECT_LE(ClientPlace(stateLine).Bottom(), ClientPlace(program.Control(idStatusBar1)).top) << dpi;
    for (const std::string& text : fitting) {
      show(text);
      EXPECT_LE(SendMessageW(stateLine, EM_GETLINECOUNT, 0, 0), TMainLayout::kStateLineRows)
          << dpi << " pixels per inch: " << text;
      EXPECT_EQ(program.Hint(stateLine), "") << dpi << " pixels per inch: " << text;
    }
    for (const std::string& text : longer) {
      show(text);
      const bool cut = SendMessageW(stateLine, EM_GETLINECOUNT, 0, 0) > TMainLayout::kStateLineRows;
      EXPECT_EQ(program.Hint(stateLine), cut ? withEditLineBreaks(text) : "") << dpi << " pixels per inch: " << text;
    }
  }
}

TEST(Win32MainWindow, ReportFollowsTheMainWindowAndAUsersMaximiseStandsUntilItsNextMove) {
  const TServiceModeSetting service;
  const TProgramUnderTest program;
  const HWND main = program.Main();
  const HWND report = program.Report();
  const TRect work = WorkArea(main);
  const auto moveMain = [main](int left, int top) {
    SetWindowPos(main, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  };

  // The user sizes the report; the main window moves: the report comes
  // below it with the user's size.
  SetWindowPos(report, nullptr, 0, 0, 500, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  moveMain(work.left + 40, work.top + 30);
  TRect mainFrame = ScreenRect(main);
  EXPECT_EQ(ScreenRect(report), (TRect{mainFrame.left, mainFrame.Bottom(), 500, 300}));

  // The user maximises it: so it stays until the main window moves, which
  // gives it its own size again, below the main window. There, near the
  // bottom of the work area, its title bar stays in reach.
  SendMessageW(report, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  ASSERT_TRUE(IsZoomed(report));
  moveMain(work.left + 60, work.Bottom() - mainFrame.height / 2);
  EXPECT_FALSE(IsZoomed(report));
  mainFrame = ScreenRect(main);
  const TRect reportFrame = ScreenRect(report);
  EXPECT_EQ(reportFrame.left, mainFrame.left);
  EXPECT_EQ(reportFrame.width, 500);
  EXPECT_EQ(reportFrame.height, 300);
  POINT clientTop{0, 0};
  ClientToScreen(report, &clientTop);
  EXPECT_LE(clientTop.y, work.Bottom()) << "the title bar above the work area's bottom edge";
}

TEST(Win32MainWindow, OverviewListsTheBuiltInImageOverTheMainWindow) {
  const TProgramUnderTest program;
  PostMessageW(program.Main(), WM_COMMAND, idMenInfoFirmware, 0);
  const HWND overview = program.WaitForDialog(L"Overview");
  const HWND list = GetDlgItem(overview, idListView1);
  EXPECT_EQ(Headers(list), (std::vector<std::string>{"Firmware", "Version", "Platform", "Print", "Date", "BL"}));
  const std::vector<std::string> builtIn{"Orv7WD", "1.52", "F5438 WD", "A10", "25.10.2017 16:43:58", "3.0"};
  EXPECT_EQ(Rows(list), std::vector<std::vector<std::string>>{builtIn});
  EXPECT_EQ(GetWindowLongPtrW(list, GWL_STYLE) & (LVS_TYPEMASK | LVS_NOSORTHEADER | LVS_EDITLABELS),
            LVS_REPORT | LVS_NOSORTHEADER)
      << "details view, no editing, header clicks do nothing";

  // Over the main window, as high as it, as wide as the columns need: each
  // fits its widest text and 5 pixels more, and 30 more for the window.
  const TRect main = ScreenRect(program.Main());
  const TRect frame = ScreenRect(overview);
  EXPECT_EQ(frame.left, main.left);
  EXPECT_EQ(frame.top, main.top);
  EXPECT_EQ(frame.height, main.height);
  const UINT dpi = GetDpiForWindow(overview);
  const HDC screen = GetDC(list);
  SelectObject(screen, reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)));
  int sum = 0;
  const std::vector<std::string> headers = Headers(list);
  for (std::size_t column = 0; column < builtIn.size(); ++column) {
    const auto widthOf = [screen](const std::string& text) {
      SIZE size{};
      const std::wstring wide(text.begin(), text.end());
      GetTextExtentPoint32W(screen, wide.c_str(), static_cast<int>(wide.size()), &size);
      return static_cast<int>(size.cx);
    };
    const auto width = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, column, 0));
    EXPECT_GE(width, std::max(widthOf(builtIn[column]), widthOf(headers[column])) + MulDiv(5, dpi, 96))
        << "column " << column;
    sum += width;
  }
  ReleaseDC(list, screen);
  EXPECT_EQ(ClientArea(overview).width, sum + MulDiv(30, static_cast<int>(dpi), 96));

  // "OK" has the focus and closes it.
  const HWND ok = ChildWithText(overview, WC_BUTTONW, L"OK");
  EXPECT_EQ(GuiThreadOf(overview).hwndFocus, ok);
  Click(ok);
  WaitUntil([&] { return !IsWindow(overview); }, "the overview to close");
}

// The virtual loggers that the test's command serves on COM ports of the
// prefix, named in ORV_TEST_LOGGERS in this order: a healthy one, one that
// falls silent at data block 100 (a run that cannot end before it is
// cancelled), one whose echo of data block 100 differs once, one paced at
// 38400 baud (its update lasts minutes, through any number of runs).
enum TLogger { kLoggerToUpdate, kLoggerToCancel, kLoggerWithWrongEcho, kPacedLogger, kLoggers };

std::string LoggerPort(TLogger logger) {
  const char* names = std::getenv("ORV_TEST_LOGGERS");
  if (names == nullptr) throw std::runtime_error("ORV_TEST_LOGGERS is not set: run from the Windows build's CTest");
  std::istringstream list(names);
  std::vector<std::string> ports{std::istream_iterator<std::string>(list), {}};
  if (ports.size() != kLoggers) {
    throw std::runtime_error(std::string("ORV_TEST_LOGGERS names no ") + std::to_string(kLoggers) + " ports: " + names);
  }
  return ports[logger];
}

// Service mode with the report window, "mf:+" for the question, the logger's
// port as the only adapter that the registry lists; the worker skips its
// pauses, which these tests are not about.
class Win32Update : public ::testing::Test {
 protected:
  explicit Win32Update(TLogger logger)
      : FPort(LoggerPort(logger)), FPortEntry(L"\\Device\\VCP0", FPort) {
    gCommThreadClass = &CreateCommThread<TUpdaterWithoutPauses>;
  }

  // Presses "Update" and answers the question "Yes".
  void StartUpdate(const TProgramUnderTest& program) {
    ASSERT_EQ(Text(program.Control(idCbxPort)), FPort);
    Click(program.Control(idBtnProg));
    const HWND question = program.WaitForDialog(L"Confirm");
    EXPECT_EQ(BoxText(question), "This update clears all measurements!\r\nDo you really continue ?");
    const HWND yes = ChildWithText(question, WC_BUTTONW, L"Yes");
    ASSERT_NE(yes, nullptr);
    EXPECT_NE(ChildWithText(question, WC_BUTTONW, L"No"), nullptr);
    EXPECT_EQ(GetWindowLongPtrW(yes, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON) << "\"Yes\" is the default";
    Click(yes);
    WaitUntil([&] { return !IsWindow(question); }, "the question to close");
  }

  // The box that ends a run, which carries the application title: its text,
  // after it was closed with OK.
  std::string Outcome(const TProgramUnderTest& program) {
    const HWND box = program.WaitForDialog(WideFromUtf8(kTitle));
    const std::string text = BoxText(box);
    Click(GetDlgItem(box, IDOK));
    WaitUntil([&] { return !IsWindow(box); }, "the box to close");
    return text;
  }

  static void ExpectIdle(const TProgramUnderTest& program) {
    EXPECT_TRUE(IsWindowVisible(program.Control(idBtnClose)));
    EXPECT_FALSE(IsWindowVisible(program.Control(idBtnCancel)));
    EXPECT_TRUE(IsWindowEnabled(program.Control(idBtnProg)));
    EXPECT_TRUE(IsWindowEnabled(program.Control(idCbxPort)));
    EXPECT_EQ(Text(program.Main()), kTitle);
  }

  std::string StartLine() const { return "Start at serial port \"" + FPort + "\""; }

  const std::string FPort;
  const TServiceModeSetting FServiceMode;
  const TSerialPortEntry FPortEntry;
};

// The title shows the progress: a run is under way.
bool ShowsProgress(const TProgramUnderTest& program) { return Text(program.Main()).back() == '%'; }

class Win32UpdateToTheEnd : public Win32Update {
 protected:
  Win32UpdateToTheEnd() : Win32Update(kLoggerToUpdate) {}
};

TEST_F(Win32UpdateToTheEnd, UpdatesTheLoggerByItsButtonsWithTheReportDockedBelow) {
  const TProgramUnderTest program({"mf:+"});
  StartUpdate(program);
  WaitUntil([&] { return ShowsProgress(program); }, "the progress in the title");
  EXPECT_TRUE(IsWindowVisible(program.Control(idBtnCancel)));
  EXPECT_FALSE(IsWindowVisible(program.Control(idBtnClose)));
  EXPECT_FALSE(IsWindowEnabled(program.Control(idBtnProg)));
  EXPECT_FALSE(IsWindowEnabled(program.Control(idCbxPort)));

  EXPECT_EQ(Outcome(program), kCompleted);
  ExpectIdle(program);
  EXPECT_EQ(SendMessageW(program.Control(idProgressBar1), PBM_GETPOS, 0, 0), 100);
  EXPECT_EQ(StatusText(program), kCompleted);
  EXPECT_EQ(program.Hint(program.Control(idStatusBar1)), kCompleted);
  const std::vector<std::string> report = ReportTexts(program.Memo1());
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.front(), StartLine());
  EXPECT_EQ(report.back(), kCompleted);
  EXPECT_NE(std::find(report.begin(), report.end(), "Progress 50%"), report.end());
  const TRect main = ScreenRect(program.Main());
  const TRect docked = ScreenRect(program.Report());
  EXPECT_TRUE(IsWindowVisible(program.Report()));
  EXPECT_EQ(docked.left, main.left);
  EXPECT_EQ(docked.top, main.Bottom());
}

class Win32CancelledUpdate : public Win32Update {
 protected:
  Win32CancelledUpdate() : Win32Update(kLoggerToCancel) {}
};

TEST_F(Win32CancelledUpdate, CancelEndsTheRunAndTheWindowGoesIdle) {
  const TProgramUnderTest program({"mf:+"});
  StartUpdate(program);
  WaitUntil([&] { return ShowsProgress(program); }, "the progress in the title");
  Click(program.Control(idBtnCancel));
  EXPECT_EQ(Outcome(program), "Process cancelled!");
  ExpectIdle(program);
  EXPECT_EQ(ReportTexts(program.Memo1()).back(), "Process cancelled!");
}

class Win32UpdateWithAWrongEcho : public Win32Update {
 protected:
  Win32UpdateWithAWrongEcho() : Win32Update(kLoggerWithWrongEcho) {}
};

TEST_F(Win32UpdateWithAWrongEcho, RestartsByItselfAndCompletes) {
  const TProgramUnderTest program({"mf:+"});
  StartUpdate(program);
  EXPECT_EQ(Outcome(program), kCompleted);
  ExpectIdle(program);
  const std::vector<std::string> report = ReportTexts(program.Memo1());
  EXPECT_EQ(std::count(report.begin(), report.end(), "Repeat because programming error!"), 1);
  EXPECT_EQ(std::count(report.begin(), report.end(), StartLine()), 2);
  EXPECT_EQ(report.back(), kCompleted);
}

class Win32PacedUpdate : public Win32Update {
 protected:
  Win32PacedUpdate() : Win32Update(kPacedLogger) {}

  // Presses "Update" and waits until the programming has begun.
  void StartProgramming(const TProgramUnderTest& program) {
    StartUpdate(program);
    WaitUntil([&] { return ShowsProgress(program); }, "the progress in the title");
  }
};

// Enter in the close question answers "No": the update goes on. Enter on the
// focused "Cancel" cancels it.
TEST_F(Win32PacedUpdate, EnterInTheCloseQuestionKeepsTheUpdateAndEnterOnCancelStopsIt) {
  const TProgramUnderTest program({"mf:+"});
  StartProgramming(program);
  WaitForFocus(program, program.Control(idBtnCancel), idBtnCancel);

  PostMessageW(program.Main(), WM_CLOSE, 0, 0);
  const HWND question = program.WaitForDialog(L"Confirm");
  EXPECT_EQ(BoxText(question), "The update is not finished!\r\nDo you really close the program ?");
  Press(VK_RETURN);
  WaitUntil([&] { return !IsWindow(question); }, "the question to close");
  EXPECT_TRUE(IsWindowVisible(program.Control(idBtnCancel)));
  EXPECT_TRUE(ShowsProgress(program)) << "the update goes on";

  WaitForFocus(program, program.Control(idBtnCancel), idBtnCancel);
  Press(VK_RETURN);
  EXPECT_EQ(Outcome(program), "Process cancelled!");
  ExpectIdle(program);
}

// The session ends during programming, as Windows ends it: the query, then
// WM_ENDSESSION, after whose return the process may be ended at any moment.
// The query ends nothing yet; by the return of WM_ENDSESSION the window is
// gone, before the end timer (kEndWait) could have ended it: the update has
// stopped at its next transfer, and standard error says where the logger was
// left.
TEST_F(Win32PacedUpdate, EndOfTheSessionStopsTheUpdateAndEndsWithinTheWait) {
  const TProgramUnderTest program({"mf:+"});
  StartProgramming(program);
  const TStandardErrorCapture standardError;
  const HWND main = program.Main();
  LRESULT mayEnd = FALSE;
  bool runningAfterQuery = false;
  bool shownAfterEnd = true;
  const auto asked = std::chrono::steady_clock::now();
  // On the window's thread, so that nothing else comes in between.
  program.OnWindowThread([&](win32::TMainWindow&) {
    mayEnd = SendMessageW(main, WM_QUERYENDSESSION, 0, 0);
    runningAfterQuery = IsWindow(main) && IsWindowVisible(program.Control(idBtnCancel));
    SendMessageW(main, WM_ENDSESSION, TRUE, 0);
    shownAfterEnd = IsWindow(main);
  });
  EXPECT_LT(std::chrono::steady_clock::now() - asked, kEndWait);
  EXPECT_TRUE(mayEnd);
  EXPECT_TRUE(runningAfterQuery) << "the query ends nothing yet";
  EXPECT_FALSE(shownAfterEnd) << "the window is gone when WM_ENDSESSION returns";
  EXPECT_EQ(standardError.Text(), LoggerStateAdvice(TLoggerState::InBootloader) + "\n");
}

}  // namespace
}  // namespace orv::test
