#include "UpdateLoop.h"

#include <atomic>
#include <optional>
#include <thread>
#include <utility>

#include "catalogue/uFWVersions.h"
#include "engine/NotifyQueue.h"
#include "engine/uCommThread.h"
#include "engine/uOptions.h"
#include "engine/uOrv7cCommThread.h"
#include "run/uRepeatPolicy.h"
#include "uitext/uNotifyText.h"

namespace orv::campaign {
namespace {

using TClock = std::chrono::steady_clock;

// The worker waits this long between the attempts of an exchange, and as long
// after each of its two wake-up frames.
constexpr std::uint32_t kAttemptPauseMs = 100;
constexpr int kWakeUpFrames = 2;

std::atomic<int> gRetries{0};

// The real worker, with its pauses left out; the pauses between attempts are
// counted as retries.
class TCampaignWorker : public TOrv7cCommThread {
 public:
  using TOrv7cCommThread::TOrv7cCommThread;

 protected:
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
  auto notifications = std::make_shared<TNotifyQueue>();
  TLoopOutcome outcome;
  TRepeatPolicy repeats(settings.maxRepeats);
  gRetries = 0;
  gSelectedImage = settings.selectedImage;
  gReadInfoOnly = false;
  TClock::time_point runDeadline;
  auto startRun = [&] {
    if (settings.report) settings.report(StartText(port));
    runDeadline = TClock::now() + settings.runLimit;
    StartRun(notifications, 0, port, outcome.runs == 0 ? TRunStart::ClearingCancel : TRunStart::KeepingCancel);
    ++outcome.runs;
  };
  // Ends the command; a worker that has posted its outcome is about to end.
  auto end = [&](TLoopEnd how, int code) {
    outcome.end = how;
    outcome.code = code;
    if (how != TLoopEnd::Hang)
      while (TCommThread::AnyWorkerRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    outcome.retries = gRetries;
    outcome.seconds = std::chrono::duration<double>(TClock::now() - start).count();
    return outcome;
  };

  startRun();
  for (;;) {
    const auto notification = notifications->Take(runDeadline);
    if (!notification) return end(TLoopEnd::Hang, 0);
    const auto [code, value] = *notification;
    const TNotifyReaction reaction = DescribeNotification(code, value, port);
    if (settings.report && reaction.toReport) settings.report(reaction.text);
    switch (reaction.action) {
      case TNotifyAction::Complete:
        return end(TLoopEnd::Completed, 0);
      case TNotifyAction::Failed:
        return end(TLoopEnd::Failed, value);
      default:
        break;
    }
    switch (repeats.After(reaction.action)) {
      case TRepeatStep::NoRepeatLeft:
        return end(TLoopEnd::GaveUp, ErrorOfRepeat(reaction.action));
      case TRepeatStep::RepeatAtOnce:
        ++outcome.repeatsAtOnce;
        startRun();
        break;
      case TRepeatStep::RepeatAfterPause:
        ++outcome.repeatsAfterPause;
        startRun();
        break;
      case TRepeatStep::None:
        break;
    }
  }
}

}  // namespace orv::campaign
