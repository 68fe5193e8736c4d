#pragma once
// The progress of a run on the main window's task-bar button (Windows 7 and
// later: ITaskbarList3), beside the progress in the button's title. Where the
// shell offers no such list (older systems, Wine) the button shows the title
// alone.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

struct ITaskbarList3;

namespace orv::win32 {

class TTaskBarProgress {
 public:
  TTaskBarProgress() = default;
  ~TTaskBarProgress();
  TTaskBarProgress(const TTaskBarProgress&) = delete;
  TTaskBarProgress& operator=(const TTaskBarProgress&) = delete;

  // The message by which the shell tells a window that its task-bar button
  // exists, again after the shell restarted.
  static UINT ButtonCreatedMessage();
  // Lets that message reach `window` also when the program runs with more
  // rights than the shell.
  static void AcceptButtonCreated(HWND window);

  // At that message: the button's list, and the progress as it stands.
  void ButtonCreated(HWND window);
  // A run shows its progress; an idle window shows none.
  void SetRunning(bool running);
  void SetPercent(int percent);

 private:
  void Show();

  HWND FWindow = nullptr;
  ITaskbarList3* FList = nullptr;
  bool FRunning = false;
  int FPercent = 0;
};

}  // namespace orv::win32
