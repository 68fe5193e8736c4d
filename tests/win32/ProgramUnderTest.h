#pragma once
// The desktop program's Win32 window, run in the test program on a thread of
// its own as the program runs it (its windows, its message loop), and read
// and driven from the test's thread with Win32 calls only: texts, places,
// states, messages posted as the user's clicks would post them.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "window/uWindowPlaces.h"

namespace orv::win32 {
class TMainWindow;
}

namespace orv::test {

// A registry value for the length of a test: written at construction,
// deleted at destruction.
class TRegistryValue {
 public:
  TRegistryValue(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& text);
  TRegistryValue(HKEY root, const std::wstring& key, const std::wstring& name, DWORD number);
  ~TRegistryValue();
  TRegistryValue(const TRegistryValue&) = delete;
  TRegistryValue& operator=(const TRegistryValue&) = delete;

 private:
  void Write(DWORD type, const void* data, DWORD size);

  HKEY FRoot;
  std::wstring FKey;
  std::wstring FName;
};

// A serial port as Windows lists it: a value `device` ("\Device\VCP0" for a
// USB serial adapter) = `port` under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM.
class TSerialPortEntry : public TRegistryValue {
 public:
  TSerialPortEntry(const std::wstring& device, const std::string& port);
};

// Service mode: the user's value "intern" set to the service code.
class TServiceModeSetting : public TRegistryValue {
 public:
  TServiceModeSetting();
};

class TProgramUnderTest {
 public:
  // Starts the windows with the command-line options `options` and waits
  // until the main window is shown.
  explicit TProgramUnderTest(const std::vector<std::string>& options = {});
  // Closes the program as a user would, answering "Yes" to the close question
  // and closing any box that is open, and waits until its thread has ended.
  ~TProgramUnderTest();
  TProgramUnderTest(const TProgramUnderTest&) = delete;
  TProgramUnderTest& operator=(const TProgramUnderTest&) = delete;

  HWND Main() const { return FMain; }
  HWND Control(int id) const { return GetDlgItem(FMain, id); }
  // The report window and its text.
  HWND Report() const;
  HWND Memo1() const;
  // The text that the pointer shows when it rests on a control of the main
  // window.
  std::string Hint(HWND control) const;
  // Runs `call` with the window's object on the window's thread, between two
  // of its messages, and returns when it is done.
  void OnWindowThread(const std::function<void(win32::TMainWindow&)>& call) const;

  // The thread's visible dialog (a message box, the question, the overview)
  // titled `title`, as soon as there is one; any dialog for an empty title.
  HWND WaitForDialog(const std::wstring& title = L"") const;
  std::vector<HWND> Dialogs() const;
  // The thread's top-level window of the class `windowClass` (with the title
  // `title`, where one is given).
  HWND WindowOfClass(const wchar_t* windowClass, const wchar_t* title = nullptr) const;

 private:
  std::thread FThread;
  std::atomic<DWORD> FThreadId{0};
  std::atomic<HWND> FMain{nullptr};
  std::atomic<HWND> FCaller{nullptr};  // a window of the thread that runs OnWindowThread's calls
  std::atomic<win32::TMainWindow*> FWindow{nullptr};
  std::atomic<bool> FEnded{false};
};

// What the code under test writes to standard error while the object lives:
// a pipe takes the place of the handle.
class TStandardErrorCapture {
 public:
  TStandardErrorCapture();
  ~TStandardErrorCapture();
  TStandardErrorCapture(const TStandardErrorCapture&) = delete;
  TStandardErrorCapture& operator=(const TStandardErrorCapture&) = delete;

  // What has been written so far.
  std::string Text() const;

 private:
  HANDLE FSaved;
  HANDLE FRead = nullptr;
  HANDLE FWrite = nullptr;
};

// Waits until `done` holds; fails the test when that takes more than two
// minutes.
bool WaitUntil(const std::function<bool()>& done, const std::string& what);

// Posts the user's click on a button.
void Click(HWND button);

std::string Text(HWND window);
std::wstring ClassOf(HWND window);
// The text of a message box or question: its static text.
std::string BoxText(HWND box);
// A child of `parent` with the class `windowClass` and the text `text`.
HWND ChildWithText(HWND parent, const wchar_t* windowClass, const std::wstring& text);
// The entries of a combo box.
std::vector<std::string> Entries(HWND comboBox);
// The rows of a list view, each a list of its columns' texts; and its
// column headers.
std::vector<std::vector<std::string>> Rows(HWND listView);
std::vector<std::string> Headers(HWND listView);
// The report's lines without their time stamps.
std::vector<std::string> ReportTexts(HWND memo);

TRect ScreenRect(HWND window);
// A control's place in its parent's client area.
TRect ClientPlace(HWND control);
TRect ClientArea(HWND window);

}  // namespace orv::test
