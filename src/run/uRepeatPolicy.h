#pragma once
// How every front end repeats a run: after a wrong echo (error 44) at once,
// after a communication failure (notification 13) following a pause, each
// time with the same command number, port and image selection. The desktop
// program repeats without bound; the command line and the campaign bound the
// repeats. A cancel request made before a repeat stays in force and ends the
// repeated run at its first transfer attempt.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/uCommNotify.h"
#include "engine/uCommThread.h"
#include "uitext/uNotifyText.h"

namespace orv {

enum class TRepeatStep {
  None,              // the notification asks for no repeat
  RepeatAtOnce,      // start the next run now
  RepeatAfterPause,  // start the next run after kRepeatPauseMs
  NoRepeatLeft,      // a repeat was asked for, but the bound is reached
};

class TRepeatPolicy {
 public:
  // Without `maxRepeats` the repeats have no bound.
  explicit TRepeatPolicy(std::optional<int> maxRepeats = std::nullopt) : FMaxRepeats(maxRepeats) {}

  // What follows a notification with the reaction `action`; counts the repeat.
  TRepeatStep After(TNotifyAction action);

  int Repeats() const { return FRepeats; }
  std::optional<int> MaxRepeats() const { return FMaxRepeats; }

 private:
  std::optional<int> FMaxRepeats;
  int FRepeats = 0;
};

// The error that asked for the repeat which `action` stands for: the
// run's outcome when no repeat is left.
std::int32_t ErrorOfRepeat(TNotifyAction action);

// What a run's start does with the cancel request.
enum class TRunStart {
  ClearingCancel,  // the desktop program's start by a button: earlier requests are forgotten
  KeepingCancel,   // every repeat, and the command line's runs: a request made before stays in force
};

// Starts a worker of gCommThreadClass with the command number `cmd` on `port`
// whose notifications go to `target`. Throws what the worker class throws
// when no worker can be started (std::system_error when there is no thread).
TRunHandle StartRun(const TNotifyTargetPtr& target, std::int32_t cmd, const std::string& port, TRunStart start);

}  // namespace orv
