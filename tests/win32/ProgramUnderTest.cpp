/*
 * Runs the program's real main window on a second thread of the test process and works it from the
 * test's thread. The constructor of TProgramUnderTest starts that thread and blocks until the
 * window is up; by then the thread has stored its id and window handles in atomics, which the
 * lookups by class, title and control id read. Actions that may open a modal box are posted, and
 * their effects are then polled for with WaitUntil. Code that needs the window object itself goes
 * through OnWindowThread. The destructor keeps answering boxes until the thread reports its end,
 * then joins it.
 */
#include "ProgramUnderTest.h"

#include <commctrl.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <regex>

#include "config/uParams.h"
#include "config/uServiceMode.h"
#include "engine/uCommThread.h"
#include "platform/WinText.h"
#include "win32/uDialogsWin32.h"
#include "win32/uMainWin32.h"
#include "win32/uProtocolWin32.h"

namespace orv::test {
namespace {

constexpr const wchar_t* kDialogClass = L"#32770";
constexpr auto kPatience = std::chrono::minutes(2);
constexpr const wchar_t* kCallerClass = L"TOrvTestCaller";
constexpr UINT kCall = WM_APP;

// The window procedure of OnWindowThread's window: lParam is the call.
LRESULT CALLBACK RunCall(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // CreateWindowExW sends WM_NCCREATE and WM_CREATE here before it returns; the default answers
  // let the creation go on.
  if (message != kCall) return DefWindowProcW(window, message, wParam, lParam);
  (*reinterpret_cast<const std::function<void()>*>(lParam))();
  return 0;
}

// The window must be created on the program's thread, because a window's messages run on the
// thread that made it. As a message-only window it is not enumerated, so Dialogs and WindowOfClass
// do not meet it.
HWND CreateCaller() {
  WNDCLASSW caller{};
  caller.lpfnWndProc = &RunCall;
  caller.hInstance = GetModuleHandleW(nullptr);
  caller.lpszClassName = kCallerClass;
  RegisterClassW(&caller);  // fails harmlessly once it is registered
  return CreateWindowExW(0, kCallerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, caller.hInstance, nullptr);
}

std::wstring WideText(HWND window) {
  // One character more for the terminator, which the resize drops again: "Report" has length 6,
  // gets a buffer of 7, and GetWindowTextW returns 6.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The callback of the enumerations below: every window goes into the vector.
BOOL CALLBACK CollectWindow(HWND window, LPARAM found) {
  reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
  return TRUE;
}

std::vector<HWND> ThreadWindows(DWORD thread) {
  std::vector<HWND> windows;
  EnumThreadWindows(thread, CollectWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

// EnumChildWindows also descends into the children of children, so the result is not limited to
// direct ones.
std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  EnumChildWindows(parent, CollectWindow, reinterpret_cast<LPARAM>(&children));
  return children;
}

std::vector<std::string> ColumnTexts(HWND listView, int row, int columns) {
  std::vector<std::string> texts;
  for (int column = 0; column < columns; ++column) {
    // Cleared for each column, so a cell that yields nothing becomes an empty string; a text is
    // cut at 255 characters.
    wchar_t text[256] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 256;
    SendMessageW(listView, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    texts.push_back(Utf8FromWide(text));
  }
  return texts;
}

}  // namespace

TRegistryValue::TRegistryValue(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& text)
    : FRoot(root), FKey(key), FName(name) {
  // The size of a REG_SZ value is in bytes and includes the terminator: "COM3" takes (4 + 1) * 2 =
  // 10.
  Write(REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

TRegistryValue::TRegistryValue(HKEY root, const std::wstring& key, const std::wstring& name, DWORD number)
    : FRoot(root), FKey(key), FName(name) {
  Write(REG_DWORD, &number, sizeof number);
}

// ASSERT_EQ returns from the function it stands in, which must be void, so it cannot stand in the
// constructors. When it fails, the key that was not opened is neither written nor closed.
void TRegistryValue::Write(DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(FRoot, FKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, FName.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(key);
}

// Deletes the value alone; the key stays, even if Write had to create it.
TRegistryValue::~TRegistryValue() { RegDeleteKeyValueW(FRoot, FKey.c_str(), FName.c_str()); }

TSerialPortEntry::TSerialPortEntry(const std::wstring& device, const std::string& port)
    : TRegistryValue(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", device, WideFromUtf8(port)) {}

TServiceModeSetting::TServiceModeSetting()
    : TRegistryValue(HKEY_CURRENT_USER, L"Software\\Halvorn\\Orv", L"intern", static_cast<DWORD>(kDefaultServiceCode)) {}

TProgramUnderTest::TProgramUnderTest(const std::vector<std::string>& options) {
  std::vector<const char*> argv{"orv7-update-gui.exe"};
  for (const std::string& option : options) argv.push_back(option.c_str());
  // No window of the program runs yet.
  SetCommandLine(static_cast<int>(argv.size()), argv.data());
  std::promise<void> shown;
  FThread = std::thread([this, &shown] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    FThreadId = GetCurrentThreadId();
    FCaller = CreateCaller();
    {
      // The inner scope ends the window object before the COM apartment it ran in is closed below.
      win32::TMainWindow frmMain(GetModuleHandleW(nullptr));
      frmMain.Show(SW_SHOWNORMAL);
      FMain = frmMain.Handle();
      FWindow = &frmMain;
      shown.set_value();
      win32::RunMessageLoop(frmMain);
      // Cleared while frmMain still exists, so that FWindow at no time points to a destroyed
      // object.
      FWindow = nullptr;
      TCommThread::EndAllWorkers();
    }
    DestroyWindow(FCaller);
    CoUninitialize();
    // Set last: it ends the destructor's search for boxes, after which only the join is left.
    FEnded = true;
  });
  shown.get_future().wait();
}

TProgramUnderTest::~TProgramUnderTest() {
  // Posted, not sent: a send would block this thread until the close was handled, and the close
  // question is answered from this very thread.
  PostMessageW(FMain, WM_CLOSE, 0, 0);
  // A run asks before the program closes; a box that is still open closes
  // with its OK (its WM_CLOSE).
  while (!FEnded) {
    // Looked up afresh in each round, since closing one box may bring up the next.
    for (HWND dialog : Dialogs()) {
      if (WideText(dialog) == win32::kConfirmTitle) {
        Click(GetDlgItem(dialog, IDYES));
      } else {
        PostMessageW(dialog, WM_CLOSE, 0, 0);
      }
    }
    Sleep(10);
  }
  // A std::thread that is destroyed while still joinable terminates the process.
  FThread.join();
}

// Returns the first match, or null when there is none. The class name is compared exactly,
// including upper and lower case.
HWND TProgramUnderTest::WindowOfClass(const wchar_t* windowClass, const wchar_t* title) const {
  for (HWND window : ThreadWindows(FThreadId)) {
    if (ClassOf(window) == windowClass && (!title || WideText(window) == title)) return window;
  }
  return nullptr;
}

HWND TProgramUnderTest::Report() const { return WindowOfClass(L"TfrmProtocol", L"Report"); }

HWND TProgramUnderTest::Memo1() const { return GetDlgItem(Report(), win32::idMemo1); }

// The tooltip finds a tool by the pair of owner window and id, here the main window and the
// control's handle. For an unknown tool the buffer stays zeroed and the result is empty.
std::string TProgramUnderTest::Hint(HWND control) const {
  const HWND hints = WindowOfClass(TOOLTIPS_CLASSW, nullptr);
  std::wstring text(1024, L'\0');
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = FMain;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = text.data();
  SendMessageW(hints, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
  return Utf8FromWide(text.c_str());
}

void TProgramUnderTest::OnWindowThread(const std::function<void(win32::TMainWindow&)>& call) const {
  // FWindow is read inside the call, so on the window's own thread.
  const std::function<void()> onThread = [&] { call(*FWindow.load()); };
  // SendMessageW returns only after RunCall has, which keeps `onThread` and all it refers to on
  // this stack alive. The call must therefore not wait for the test's thread.
  SendMessageW(FCaller, kCall, 0, reinterpret_cast<LPARAM>(&onThread));
}

std::vector<HWND> TProgramUnderTest::Dialogs() const {
  std::vector<HWND> dialogs;
  for (HWND window : ThreadWindows(FThreadId)) {
    if (ClassOf(window) == kDialogClass && IsWindowVisible(window)) dialogs.push_back(window);
  }
  return dialogs;
}

// If several dialogs match in one pass, the last one enumerated wins. After a timeout the failure
// is recorded and the result is null.
HWND TProgramUnderTest::WaitForDialog(const std::wstring& title) const {
  HWND found = nullptr;
  WaitUntil(
      [&] {
        for (HWND dialog : Dialogs()) {
          if (title.empty() || WideText(dialog) == title) found = dialog;
        }
        return found != nullptr;
      },
      "a dialog titled \"" + Utf8FromWide(title) + "\"");
  return found;
}

// Reaches code that asks GetStdHandle for the handle after this point; the C runtime's stderr
// keeps the handle it took at startup.
TStandardErrorCapture::TStandardErrorCapture() : FSaved(GetStdHandle(STD_ERROR_HANDLE)) {
  EXPECT_TRUE(CreatePipe(&FRead, &FWrite, nullptr, 0));
  SetStdHandle(STD_ERROR_HANDLE, FWrite);
}

TStandardErrorCapture::~TStandardErrorCapture() {
  // The old handle goes back first, so that standard error does not name a closed pipe.
  SetStdHandle(STD_ERROR_HANDLE, FSaved);
  CloseHandle(FWrite);
  CloseHandle(FRead);
}

// Reading takes the bytes out of the pipe, so a second call returns just what was written after
// the first.
std::string TStandardErrorCapture::Text() const {
  std::string text;
  DWORD waiting = 0;
  // Peeking does not block, whereas ReadFile on an empty pipe would wait for as long as FWrite is
  // open.
  while (PeekNamedPipe(FRead, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
    std::string part(waiting, '\0');
    DWORD read = 0;
    if (!ReadFile(FRead, part.data(), waiting, &read, nullptr)) break;
    text += part.substr(0, read);
  }
  return text;
}

// `done` runs on the caller's thread, and at least once. A timeout is a non-fatal failure, so the
// caller goes on and must look at the result.
bool WaitUntil(const std::function<bool()>& done, const std::string& what) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "waited in vain for " << what;
      return false;
    }
    Sleep(10);
  }
  return true;
}

// Returns before the button's handler has run, even if that opens a modal box; wait for the effect
// before checking it.
void Click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

std::string Text(HWND window) { return Utf8FromWide(WideText(window)); }

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::string BoxText(HWND box) {
  for (HWND child : Children(box)) {
    // A message box's icon is a static control too, but one without text, hence the length check.
    if (ClassOf(child) == WC_STATICW && GetWindowTextLengthW(child) > 0) return Text(child);
  }
  return {};
}

HWND ChildWithText(HWND parent, const wchar_t* windowClass, const std::wstring& text) {
  for (HWND child : Children(parent)) {
    if (ClassOf(child) == windowClass && WideText(child) == text) return child;
  }
  return nullptr;
}

std::vector<std::string> Entries(HWND comboBox) {
  std::vector<std::string> entries;
  const auto count = static_cast<int>(SendMessageW(comboBox, CB_GETCOUNT, 0, 0));
  for (int index = 0; index < count; ++index) {
    // CB_GETLBTEXTLEN leaves out the terminator that CB_GETLBTEXT writes, hence one character
    // more.
    std::wstring entry(static_cast<std::size_t>(SendMessageW(comboBox, CB_GETLBTEXTLEN, index, 0)) + 1, L'\0');
    SendMessageW(comboBox, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(entry.data()));
    entries.push_back(Utf8FromWide(entry.c_str()));
  }
  return entries;
}

std::vector<std::vector<std::string>> Rows(HWND listView) {
  const auto columns = static_cast<int>(Headers(listView).size());
  std::vector<std::vector<std::string>> rows;
  const auto count = static_cast<int>(SendMessageW(listView, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < count; ++row) rows.push_back(ColumnTexts(listView, row, columns));
  return rows;
}

std::vector<std::string> Headers(HWND listView) {
  std::vector<std::string> headers;
  // The number of columns is found by asking until one is missing: with three columns, the request
  // for index 3 fails and ends the loop.
  for (int column = 0;; ++column) {
    wchar_t text[256] = {};
    LVCOLUMNW item{};
    item.mask = LVCF_TEXT;
    item.pszText = text;
    item.cchTextMax = 256;
    if (!SendMessageW(listView, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item))) break;
    headers.push_back(Utf8FromWide(text));
  }
  return headers;
}

std::vector<std::string> ReportTexts(HWND memo) {
  static const std::regex line("(\\d\\d-\\d\\d-\\d\\d) -> (.*)");
  std::vector<std::string> texts;
  const std::string text = Text(memo);
  for (std::size_t start = 0; start < text.size();) {
    // The last line may lack a line break; find then gives npos and the text's size takes its
    // place. For "a\r\nb" the lines end at 1 and 4, and start goes 0, 3, 6, which is past the end.
    const std::size_t end = std::min(text.find("\r\n", start), text.size());
    std::smatch parts;
    // A named string, because `parts` points into it until the text is copied out.
    const std::string one = text.substr(start, end - start);
    texts.push_back(std::regex_match(one, parts, line) ? parts[2].str() : "(not stamped) " + one);
    start = end + 2;
  }
  return texts;
}

TRect ScreenRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

TRect ClientPlace(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  // A RECT is laid out as two POINTs, so both corners are moved from screen to parent coordinates
  // in one call.
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

TRect ClientArea(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace orv::test
