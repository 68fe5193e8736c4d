/*
 * Carries notifications from any thread to the one that created a message-only window. Targets and
 * WakeUp post to that window and return at once; HandleMessage then runs the constructor's
 * callbacks as that thread dispatches. A modal dialog's loop dispatches too, so callbacks can run
 * while one is open.
 */
#include "uNotifyWindowWin32.h"

#include <memory>
#include <utility>

#include "uWindowClassWin32.h"

namespace orv::win32 {
namespace {

constexpr const wchar_t* kClassName = L"TOrvNotifyWindow";
constexpr UINT kWakeUp = WM_APP;

class TPostingTarget final : public TNotifyTarget {
 public:
  explicit TPostingTarget(HWND window) : FWindow(window) {}
  // Never blocks; the thread's queue keeps the posting order.
  void Post(std::int32_t code, std::int32_t value) override {
    PostMessageW(FWindow, CM_COMM_NOTIFY, static_cast<WPARAM>(code), static_cast<LPARAM>(value));
  }

 private:
  HWND FWindow;
};

}  // namespace

TNotifyWindow::TNotifyWindow(HINSTANCE instance, std::function<void(std::int32_t, std::int32_t)> notify,
                             std::function<void()> wakeUp)
    : FNotify(std::move(notify)), FWakeUp(std::move(wakeUp)) {
  RegisterWindowClass(instance, kClassName, &ObjectWindowProc<TNotifyWindow>);
  FWindow = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
}

TNotifyWindow::~TNotifyWindow() {
  if (FWindow) DestroyWindow(FWindow);
}

// Each target holds a copy of the handle, not a pointer to this object.
TNotifyTargetPtr TNotifyWindow::Target() const { return std::make_shared<TPostingTarget>(FWindow); }

void TNotifyWindow::WakeUp() const { PostMessageW(FWindow, kWakeUp, 0, 0); }

LRESULT TNotifyWindow::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case CM_COMM_NOTIFY:
      // Narrowing restores the sign: a value of -1 is posted widened to all ones and arrives as
      // -1.
      FNotify(static_cast<std::int32_t>(wParam), static_cast<std::int32_t>(lParam));
      return 0;
    case kWakeUp:
      FWakeUp();
      return 0;
    case WM_DESTROY:
      // Keeps the destructor from destroying the window again.
      FWindow = nullptr;
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace orv::win32
