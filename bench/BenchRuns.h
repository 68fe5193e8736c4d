#pragma once
// What the benchmarks share: a run of the updater without its fixed pauses,
// the outcome of a run, and the record line of a bootloader command.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "UpdaterWithoutPauses.h"
#include "engine/uCommNotify.h"

namespace orv::bench {

// The outcome of a run, posted last by every worker.
class TRunOutcome : public TNotifyTarget {
 public:
  void Post(std::int32_t code, std::int32_t value) override;
  // Blocks until the outcome has come; its code (ncComplete, ncFailed, ncRepeat).
  std::int32_t Wait();

 private:
  std::mutex FMutex;
  std::condition_variable FDone;
  std::int32_t FCode = -1;
};

// Blocks until every worker's thread has ended, so that the next run starts
// on a closed port.
void WaitUntilNoWorkerRuns();

// Runs one update of the selected image source with TUpdaterWithoutPauses and
// waits for its worker to end; false when it did not complete.
bool RunUpdateWithoutPauses(const std::string& port);

// The record line of a one-byte bootloader command (programming start,
// application start).
std::string CommandRecordLine(std::uint8_t code);

}  // namespace orv::bench
