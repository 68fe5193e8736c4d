/*
 * Gathers code and value pairs under one mutex and wakes waiting threads on each post, so that a
 * test can sleep until a run's outcome arrives.
 */
#include "RecordingTarget.h"

#include <algorithm>

namespace orv::test {

bool IsOutcome(std::int32_t code) { return code == ncComplete || code == ncFailed || code == ncRepeat; }

void TRecordingTarget::Post(std::int32_t code, std::int32_t value) {
  std::lock_guard lock(FMutex);
  FPosted.emplace_back(code, value);
  FChanged.notify_all();
}

std::vector<TNotification> TRecordingTarget::WaitForOutcome(std::chrono::milliseconds timeout) {
  std::unique_lock lock(FMutex);
  FChanged.wait_for(lock, timeout, [&] {
    return std::any_of(FPosted.begin(), FPosted.end(), [](const auto& n) { return IsOutcome(n.first); });
  });
  // After a timeout this list holds no outcome, which the caller has to check.
  return FPosted;
}

std::vector<TNotification> TRecordingTarget::Posted() {
  std::lock_guard lock(FMutex);
  return FPosted;
}

}  // namespace orv::test
