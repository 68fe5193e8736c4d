#pragma once
// How a worker's notifications reach the main window: the worker's Post puts
// them in a queue and wakes the window with a posted Qt event; the window
// takes them from the queue on its own thread, in posting order.
#include <QEvent>

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "engine/uCommNotify.h"

class QObject;

namespace orv {

// The event that tells the window that notifications are waiting. It carries
// nothing: the values travel through the queue, which is also what orders
// the two threads' memory for ThreadSanitizer (Qt itself is not instrumented).
inline const QEvent::Type kCmCommNotify = QEvent::User;

using TCommNotification = std::pair<std::int32_t, std::int32_t>;

class TGuiNotifyTarget final : public TNotifyTarget {
 public:
  // `receiver` gets a kCmCommNotify event for each post; it must live on the
  // thread that calls Take and Detach.
  explicit TGuiNotifyTarget(QObject* receiver) : FReceiver(receiver) {}

  // Any thread. Queues the notification and posts the wake-up event; never
  // waits for the window.
  void Post(std::int32_t code, std::int32_t value) override;

  // The oldest queued notification, if any.
  std::optional<TCommNotification> Take();

  // From here on posts wake nobody: for the receiver's destructor, since a
  // worker may outlive the window at program exit.
  void Detach();

 private:
  std::mutex FMutex;
  QObject* FReceiver;  // guarded by FMutex
  std::deque<TCommNotification> FQueue;
};

}  // namespace orv
