#pragma once
// Waiting for what another thread or process brings about, with a bound that
// a slow, loaded machine stays well within.
#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace orv::test {

// Waits until `done` holds; false when it still does not within half a minute.
// It looks again after 1 ms, then less and less often, down to every 16 ms:
// a condition that reads a file or /proc is not read hundreds of times a
// second beside the program under test.
inline bool WaitFor(const std::function<bool()>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto pause = std::chrono::milliseconds(1);
  while (!done() && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(16));
  }
  return done();
}

}  // namespace orv::test
