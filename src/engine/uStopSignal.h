#pragma once
// A signal that cuts waits short: while it is raised, every WaitFor returns at
// once, and raising it wakes those that are waiting. Any thread may raise,
// clear, wait and ask.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace orv {

class TStopSignal {
 public:
  TStopSignal() = default;
  TStopSignal(const TStopSignal&) = delete;
  TStopSignal& operator=(const TStopSignal&) = delete;

  // Raises the signal and wakes every waiter.
  void Raise();
  // Lets waits run their full time again.
  void Clear();
  bool Raised() const;

  // Waits until `timeout` has passed or the signal is raised, whichever comes
  // first; true when it was raised.
  bool WaitFor(std::chrono::milliseconds timeout);

 private:
  mutable std::mutex FMutex;
  std::condition_variable FChanged;
  bool FRaised = false;
};

}  // namespace orv
