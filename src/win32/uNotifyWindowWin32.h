#pragma once
// How a worker's notifications reach the window thread: each one is posted
// as the message CM_COMM_NOTIFY (WM_USER) with the notification code as
// wParam and its value as lParam, and handled there in the order posted.
//
// They go to a message-only window of the main window's thread, not to the
// main window itself: to a window that is not a dialog, the dialog manager
// (IsDialogMessageW, which gives the main window its keyboard handling) sends
// DM_GETDEFID, which is WM_USER too, when the user presses Enter.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <functional>

#include "engine/uCommNotify.h"

namespace orv::win32 {

inline constexpr UINT CM_COMM_NOTIFY = WM_USER;

class TNotifyWindow {
 public:
  // `notify` gets each notification; `wakeUp` is called for each WakeUp, from
  // the thread's message loop.
  TNotifyWindow(HINSTANCE instance, std::function<void(std::int32_t code, std::int32_t value)> notify,
                std::function<void()> wakeUp);
  ~TNotifyWindow();
  TNotifyWindow(const TNotifyWindow&) = delete;
  TNotifyWindow& operator=(const TNotifyWindow&) = delete;

  // Where a worker posts: PostMessageW to this window, from any thread. Once
  // the window is gone, posts are lost.
  TNotifyTargetPtr Target() const;
  // Posts a message of its own that calls `wakeUp`.
  void WakeUp() const;

  LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  std::function<void(std::int32_t, std::int32_t)> FNotify;
  std::function<void()> FWakeUp;
  HWND FWindow = nullptr;
};

}  // namespace orv::win32
