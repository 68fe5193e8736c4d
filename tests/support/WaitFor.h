#pragma once
// Waiting for what another thread or process brings about, with a bound that
// a slow, loaded machine stays well within.
#include <chrono>
#include <functional>
#include <thread>

namespace orv::test {

// Waits until `done` holds; false when it still does not within half a minute.
inline bool WaitFor(const std::function<bool()>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done() && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

}  // namespace orv::test
