#include "UpdateLoop.h"

#include <atomic>
#include <stdexcept>
#include <thread>

#include "catalogue/uFWVersions.h"
#include "engine/uCommThread.h"
#include "engine/uOptions.h"
#include "engine/uOrv7cCommThread.h"
#include "run/RunLoop.h"
#include "uitext/uNotifyText.h"

namespace orv::campaign {
namespace {

using TClock = std::chrono::steady_clock;

// The worker waits this long between the attempts of an exchange, and as long
// after each of its two wake-up frames.
constexpr std::uint32_t kAttemptPauseMs = 100;
constexpr int kWakeUpFrames = 2;

// Atomic because the worker's thread counts while RunCommand reads. There is one for the process,
// so two commands at a time would mix their counts.
std::atomic<int> gRetries{0};

// The real worker, with its pauses left out; the pauses between attempts are
// counted as retries.
class TCampaignWorker : public TOrv7cCommThread {
 public:
  using TOrv7cCommThread::TOrv7cCommThread;

 protected:
  // Pauses of other lengths are dropped uncounted. The first two of 100 ms belong to the wake-up
  // frames: a worker that makes seven such pauses adds five retries.
  void Pause(std::uint32_t ms) override {
    if (ms != kAttemptPauseMs) return;
    if (FWakeUpPausesLeft > 0) {
      --FWakeUpPausesLeft;
      return;
    }
    ++gRetries;
  }

 private:
  int FWakeUpPausesLeft = kWakeUpFrames;
};

// The campaign's name for how the loop ended. A worker that cannot be
// started ends the case, as any other exception does.
TLoopEnd LoopEndOf(const TRunLoopResult& result) {
  switch (result.end) {
    case TRunEnd::Completed: return TLoopEnd::Completed;
    case TRunEnd::Failed: return TLoopEnd::Failed;
    case TRunEnd::Hang: return TLoopEnd::Hang;
    case TRunEnd::StartFailed: throw std::runtime_error(result.startFailure);
    case TRunEnd::NoRepeatLeft:
    case TRunEnd::Stopped:
      break;
  }
  // No run followed the repeat that was asked for.
  return TLoopEnd::GaveUp;
}

}  // namespace

const char* LoopEndName(TLoopEnd end) {
  switch (end) {
    case TLoopEnd::Completed: return "completed";
    case TLoopEnd::Failed: return "failed";
    case TLoopEnd::GaveUp: return "gave-up";
    case TLoopEnd::Hang: return "hang";
  }
  return "?";
}

void UseCampaignWorker() { gCommThreadClass = CreateCommThread<TCampaignWorker>; }

TLoopOutcome RunCommand(const std::string& port, const TLoopSettings& settings) {
  const TClock::time_point start = TClock::now();
  gRetries = 0;
  gSelectedImage = settings.selectedImage;
  gReadInfoOnly = false;
  TRunLoopSettings loop;
  loop.maxRepeats = settings.maxRepeats;
  loop.firstStart = TRunStart::ClearingCancel;
  loop.repeatPause = std::chrono::milliseconds(0);  // counted, not waited for
  loop.runLimit = settings.runLimit;
  TRunLoopFrontEnd frontEnd;
  if (settings.report) {
    frontEnd.beforeRun = [&] { settings.report(StartText(port)); };
    frontEnd.show = [&](std::int32_t, std::int32_t, const TNotifyReaction& reaction) {
      if (reaction.toReport) settings.report(reaction.text);
    };
  }
  const TRunLoopResult result = RunUntilDone(port, loop, frontEnd);
  TLoopOutcome outcome;
  outcome.end = LoopEndOf(result);
  outcome.code = result.code;
  outcome.runs = result.runs;
  outcome.repeatsAfterPause = result.repeatsAfterPause;
  outcome.repeatsAtOnce = result.repeatsAtOnce;
  // A worker that has posted its outcome is about to end.
  if (outcome.end != TLoopEnd::Hang)
    while (TCommThread::AnyWorkerRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  outcome.retries = gRetries;
  outcome.seconds = std::chrono::duration<double>(TClock::now() - start).count();
  return outcome;
}

}  // namespace orv::campaign
