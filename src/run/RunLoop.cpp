/*
 * Runs one command on a port until it completes, fails, hangs, is stopped or has no repeat left.
 * RunUntilDone starts a worker through TCommandRuns::Start, takes its notifications from a queue,
 * has DescribeNotification turn each into an action, and lets TCommandRuns::After count repeats
 * and choose the next step. A repeat starts a new worker on the same queue, with a new deadline.
 */
#include "RunLoop.h"

#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include "engine/NotifyQueue.h"
#include "engine/uCommThread.h"

namespace orv {
namespace {

using TClock = std::chrono::steady_clock;
using TNotification = std::pair<std::int32_t, std::int32_t>;

// The next notification; nothing when the run's deadline passed first.
std::optional<TNotification> NextNotification(TNotifyQueue& queue, std::optional<TClock::time_point> deadline) {
  if (!deadline) return queue.Take();
  return queue.Take(*deadline);
}

// The error that asked for the repeat which `action` stands for: the
// command's outcome when no repeat follows.
std::int32_t ErrorOfRepeat(TNotifyAction action) {
  // Meant for the two repeat actions, the only ones the callers pass; any other would come out as
  // ecNoAnswer.
  return action == TNotifyAction::RepeatAtOnce ? ecEchoMismatch : ecNoAnswer;
}

}  // namespace

TCommandRuns::TCommandRuns(std::optional<int> maxRepeats, TRunStart firstStart)
    : FMaxRepeats(maxRepeats), FFirstStart(firstStart) {}

// The cancel flag is cleared before the first run at most, so a request made between two runs
// still reaches the repeat. FRuns goes up only after the start came back: one that throws is not
// counted.
void TCommandRuns::Start(const TNotifyTargetPtr& target, std::int32_t cmd, const std::string& port) {
  // Kept, the flag is left as it is: the new run sees a request from before
  // its start at its first transfer attempt.
  if (FRuns == 0 && FFirstStart == TRunStart::ClearingCancel) gCancel = false;
  gCommThreadClass(target, cmd, port);
  ++FRuns;
}

TRunStep TCommandRuns::After(TNotifyAction action) {
  switch (action) {
    case TNotifyAction::Complete:
      return TRunStep::Completed;
    case TNotifyAction::Failed:
      return TRunStep::Failed;
    case TNotifyAction::RepeatAtOnce:
    case TNotifyAction::RepeatAfterPause:
      break;
    case TNotifyAction::None:
    case TNotifyAction::Progress:
      return TRunStep::GoOn;
  }
  // Both sorts of repeat draw on one limit. With a limit of 2, one at once and one after a pause
  // use it up, and the third request ends the loop uncounted; with 0 the first request does. No
  // value means no limit.
  if (FMaxRepeats && FRepeatsAtOnce + FRepeatsAfterPause >= *FMaxRepeats) return TRunStep::NoRepeatLeft;
  if (action == TNotifyAction::RepeatAtOnce) {
    ++FRepeatsAtOnce;
    return TRunStep::RepeatAtOnce;
  }
  ++FRepeatsAfterPause;
  return TRunStep::RepeatAfterPause;
}

TRunLoopResult RunUntilDone(const std::string& port, const TRunLoopSettings& settings,
                            const TRunLoopFrontEnd& frontEnd) {
  // Shared ownership lets a worker that is still running when a hang ends this function keep the
  // queue alive.
  const auto queue = std::make_shared<TNotifyQueue>();
  TCommandRuns runs(settings.maxRepeats, settings.firstStart);
  std::optional<TClock::time_point> deadline;
  const auto ended = [&](TRunEnd end, std::int32_t code, std::string startFailure = {}) {
    return TRunLoopResult{
        end, code, std::move(startFailure), runs.Runs(), runs.RepeatsAtOnce(), runs.RepeatsAfterPause()};
  };
  // The system's reason when no worker can be started, else nothing.
  const auto startRun = [&]() -> std::optional<std::string> {
    if (frontEnd.beforeRun) frontEnd.beforeRun();
    // Set anew for each run and after beforeRun, so neither that call nor the pause between runs
    // uses up the limit. It bounds the whole run, not the wait for a single notification.
    if (settings.runLimit) deadline = TClock::now() + *settings.runLimit;
    try {
      runs.Start(queue, 0, port);
      return std::nullopt;
    } catch (const std::exception& e) {
      return e.what();
    }
  };

  if (auto failure = startRun()) return ended(TRunEnd::StartFailed, 0, std::move(*failure));
  for (;;) {
    const auto notification = NextNotification(*queue, deadline);
    if (!notification) return ended(TRunEnd::Hang, 0);
    const auto [code, value] = *notification;
    const TNotifyReaction reaction = DescribeNotification(code, value, port);
    if (frontEnd.show) frontEnd.show(code, value, reaction);
    switch (runs.After(reaction.action)) {
      case TRunStep::GoOn:
        continue;
      case TRunStep::Completed:
        return ended(TRunEnd::Completed, 0);
      case TRunStep::Failed:
        return ended(TRunEnd::Failed, value);
      case TRunStep::NoRepeatLeft:
        return ended(TRunEnd::NoRepeatLeft, ErrorOfRepeat(reaction.action));
      case TRunStep::RepeatAfterPause:
        // The pause comes before beforeRepeat is asked, so a wish to stop that arises meanwhile is
        // still heeded. After has already counted this repeat: stopped here after the first run,
        // the result has one run and one repeat.
        std::this_thread::sleep_for(settings.repeatPause);
        [[fallthrough]];
      case TRunStep::RepeatAtOnce:
        if (frontEnd.beforeRepeat && !frontEnd.beforeRepeat())
          return ended(TRunEnd::Stopped, ErrorOfRepeat(reaction.action));
        if (auto failure = startRun()) return ended(TRunEnd::StartFailed, 0, std::move(*failure));
        break;
    }
  }
}

}  // namespace orv
