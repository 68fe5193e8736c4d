#pragma once
// Holds a window's worker notifications back while a modal dialog is open.
//
// A modal dialog runs an event loop of its own, and in it the window would
// handle notifications from inside the code that opened the dialog: a box
// over the question, a new run started under it. So while a hold lasts, the
// notifications stay in the window's queue (TGuiNotifyTarget), and when the
// last hold ends the window is sent a kCmCommNotify event: it handles what
// arrived meanwhile from its own event loop, one after the other, in posting
// order.
//
//   const auto hold = FHold.Hold();
//   FDialogs.Confirm(this, question);
class QObject;

namespace orv {

class TNotificationHold {
 public:
  // `window` gets the wake-up and must outlive every hold.
  explicit TNotificationHold(QObject& window) : FWindow(window) {}
  TNotificationHold(const TNotificationHold&) = delete;
  TNotificationHold& operator=(const TNotificationHold&) = delete;

  // One hold, for as long as it lives; holds nest (a dialog from a dialog).
  class TScope {
   public:
    ~TScope() { FHold.Release(); }
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;

   private:
    friend class TNotificationHold;
    explicit TScope(TNotificationHold& hold) : FHold(hold) { ++FHold.FCount; }
    TNotificationHold& FHold;
  };

  [[nodiscard]] TScope Hold() { return TScope(*this); }

  // Whether notifications wait: a dialog is open.
  bool Holding() const { return FCount > 0; }

 private:
  // Ends one hold; the last one wakes the window.
  void Release();

  QObject& FWindow;
  int FCount = 0;
};

}  // namespace orv
