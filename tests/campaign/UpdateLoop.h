#pragma once
// One command of the updater through the run loop that orv7-update runs
// (RunUntilDone): update runs of the real worker on a port, repeated as the
// loop decides, with a bound on the repeats. The worker's pauses are counted,
// not waited for, and so is the pause before a repeat.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace orv::campaign {

enum class TLoopEnd {
  Completed,  // the updater reported success
  Failed,     // a run ended with an error code that is not repeated
  GaveUp,     // repeats ran out: code is the error (30 or 44) that asked for one more
  Hang,       // a run gave no outcome within its time limit
};

struct TLoopOutcome {
  TLoopEnd end = TLoopEnd::Hang;
  int code = 0;
  int runs = 0;
  int repeatsAfterPause = 0;  // after a communication failure (notification 13)
  int repeatsAtOnce = 0;      // after a wrong echo (error 44)
  int retries = 0;            // attempts beyond the first of every exchange
  double seconds = 0;

  bool operator==(const TLoopOutcome&) const = default;
};

const char* LoopEndName(TLoopEnd end);

struct TLoopSettings {
  std::int32_t selectedImage = -1;  // gSelectedImage when the command starts
  int maxRepeats = 3;
  std::chrono::milliseconds runLimit{60'000};  // a run without an outcome by then hangs
  // Gets the report text of every notification that shows one, if set.
  std::function<void(const std::string&)> report;
};

// Makes the pause-counting worker the worker class of this process. Call
// once before the first RunCommand.
void UseCampaignWorker();

// Runs one command against the logger at `port`. After a hang the worker may
// still be running: the process is then to end without waiting for it.
TLoopOutcome RunCommand(const std::string& port, const TLoopSettings& settings);

}  // namespace orv::campaign
