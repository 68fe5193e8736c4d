#pragma once
// A notification target that records what a worker posts.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/uCommNotify.h"

namespace orv::test {

using TNotification = std::pair<std::int32_t, std::int32_t>;

class TRecordingTarget : public TNotifyTarget {
 public:
  void Post(std::int32_t code, std::int32_t value) override;

  // Blocks until the run's outcome (ncComplete, ncFailed or ncRepeat) has been
  // posted or `timeout` passed; returns everything posted so far.
  std::vector<TNotification> WaitForOutcome(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  std::vector<TNotification> Posted();

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::vector<TNotification> FPosted;
};

bool IsOutcome(std::int32_t code);

}  // namespace orv::test
