#pragma once
// A notification target for a front end without a window (the command line,
// the campaign): the worker posts, the main thread takes the notifications in
// posting order.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "uCommNotify.h"

namespace orv {

class TNotifyQueue : public TNotifyTarget {
 public:
  void Post(std::int32_t code, std::int32_t value) override {
    {
      std::lock_guard lock(FMutex);
      FQueue.emplace_back(code, value);
    }
    FPosted.notify_one();
  }

  // Blocks until a notification is there and takes it.
  std::pair<std::int32_t, std::int32_t> Take() {
    std::unique_lock lock(FMutex);
    FPosted.wait(lock, [&] { return !FQueue.empty(); });
    const auto notification = FQueue.front();
    FQueue.pop_front();
    return notification;
  }

  // Takes the next notification, waiting for it until `deadline`; nothing
  // when none came by then.
  std::optional<std::pair<std::int32_t, std::int32_t>> Take(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(FMutex);
    if (!FPosted.wait_until(lock, deadline, [&] { return !FQueue.empty(); })) return std::nullopt;
    const auto notification = FQueue.front();
    FQueue.pop_front();
    return notification;
  }

 private:
  std::mutex FMutex;
  std::condition_variable FPosted;
  std::deque<std::pair<std::int32_t, std::int32_t>> FQueue;
};

}  // namespace orv
