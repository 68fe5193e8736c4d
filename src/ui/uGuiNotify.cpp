/*
 * Passes code and value pairs between threads, with one mutex guarding both the queue and the
 * receiver pointer.
 */
#include "uGuiNotify.h"

#include <QCoreApplication>

namespace orv {

void TGuiNotifyTarget::Post(std::int32_t code, std::int32_t value) {
  std::lock_guard lock(FMutex);
  // Checked under the lock, so a post after Detach is dropped, not queued.
  if (!FReceiver) return;
  FQueue.emplace_back(code, value);
  QCoreApplication::postEvent(FReceiver, new QEvent(kCmCommNotify));
}

std::optional<TCommNotification> TGuiNotifyTarget::Take() {
  std::lock_guard lock(FMutex);
  if (FQueue.empty()) return std::nullopt;
  const TCommNotification notification = FQueue.front();
  FQueue.pop_front();
  return notification;
}

void TGuiNotifyTarget::Detach() {
  std::lock_guard lock(FMutex);
  FReceiver = nullptr;
  FQueue.clear();
}

}  // namespace orv
