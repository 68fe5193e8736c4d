#pragma once
#include <chrono>

namespace orv {

// A point in time that a blocking call must not pass, on the steady clock so
// that a change of the wall clock cannot stretch or cut a time-out.
class TDeadline {
 public:
  using Clock = std::chrono::steady_clock;

  explicit TDeadline(std::chrono::milliseconds budget) : FEnd(Clock::now() + budget) {}

  // Milliseconds left, rounded up so that a wait never ends early; 0 once passed.
  int RemainingMs() const {
    const auto left = FEnd - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
  }

  // Time left; zero once passed.
  std::chrono::microseconds Remaining() const {
    const auto left = FEnd - Clock::now();
    if (left <= Clock::duration::zero()) return std::chrono::microseconds::zero();
    return std::chrono::duration_cast<std::chrono::microseconds>(left);
  }

  bool Passed() const { return Clock::now() >= FEnd; }

 private:
  Clock::time_point FEnd;
};

}  // namespace orv
