#pragma once
#include <chrono>
#include <cstdint>

namespace orv::sim {

// The time characters take on a serial line at a given rate, 10 bits each
// (start bit, 8 data bits, stop bit). Times are counted from the start of a
// burst in whole characters, never summed step by step, so that they do not
// drift however many characters pass.
class TLineClock {
 public:
  using Clock = std::chrono::steady_clock;

  // `baud` 0: an unpaced line, on which a character takes no time.
  explicit TLineClock(std::uint32_t baud) : FBaud(baud) {}

  // When a character that is ready to go at `ready` has passed the line: one
  // character time after `ready`, or after the character before it if the
  // line is still busy with that one.
  Clock::time_point Pass(Clock::time_point ready) {
    if (FBaud == 0) return ready;
    if (ready > At(FCount)) {
      FBurstStart = ready;
      FCount = 0;
    }
    return At(++FCount);
  }

 private:
  Clock::time_point At(std::uint64_t characters) const {
    constexpr std::uint64_t kCharacterNsTimesBaud = 10ULL * 1'000'000'000ULL;  // 10 bits
    return FBurstStart + std::chrono::nanoseconds(characters * kCharacterNsTimesBaud / FBaud);
  }

  const std::uint32_t FBaud;
  Clock::time_point FBurstStart{};
  std::uint64_t FCount = 0;
};

}  // namespace orv::sim
