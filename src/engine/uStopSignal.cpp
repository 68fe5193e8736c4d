/*
 * Guards one flag with a mutex; waits test the flag itself, so a signal raised before the wait
 * began still ends it at once.
 */
#include "uStopSignal.h"

namespace orv {

void TStopSignal::Raise() {
  std::lock_guard lock(FMutex);
  FRaised = true;
  FChanged.notify_all();
}

void TStopSignal::Clear() {
  std::lock_guard lock(FMutex);
  FRaised = false;
}

bool TStopSignal::Raised() const {
  std::lock_guard lock(FMutex);
  return FRaised;
}

bool TStopSignal::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(FMutex);
  return FChanged.wait_for(lock, timeout, [this] { return FRaised; });
}

}  // namespace orv
