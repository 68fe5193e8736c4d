/*
 * Remembers a run's state and percentage and shows them on the task-bar button; values set before
 * ButtonCreated are kept, and Show does nothing until FList exists.
 */
#include "uTaskBarProgressWin32.h"

#include <shobjidl.h>

namespace orv::win32 {

TTaskBarProgress::~TTaskBarProgress() {
  if (FList) FList->Release();
}

UINT TTaskBarProgress::ButtonCreatedMessage() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
  return message;
}

void TTaskBarProgress::AcceptButtonCreated(HWND window) {
  ChangeWindowMessageFilterEx(window, ButtonCreatedMessage(), MSGFLT_ALLOW, nullptr);
}

void TTaskBarProgress::ButtonCreated(HWND window) {
  FWindow = window;
  if (!FList) {
    ITaskbarList3* list = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&list)))) return;
    if (FAILED(list->HrInit())) {
      list->Release();
      return;
    }
    // Stored only after HrInit succeeded; after a failure FList stays null and the next
    // ButtonCreated tries again.
    FList = list;
  }
  Show();
}

void TTaskBarProgress::SetRunning(bool running) {
  FRunning = running;
  Show();
}

void TTaskBarProgress::SetPercent(int percent) {
  FPercent = percent;
  Show();
}

void TTaskBarProgress::Show() {
  if (!FList) return;
  FList->SetProgressState(FWindow, FRunning ? TBPF_NORMAL : TBPF_NOPROGRESS);
  // Skipped when idle, because setting a value would bring the bar back after TBPF_NOPROGRESS.
  if (FRunning) FList->SetProgressValue(FWindow, static_cast<ULONGLONG>(FPercent), 100);
}

}  // namespace orv::win32
