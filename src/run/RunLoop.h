#pragma once
// How every front end runs a command: runs of the worker, repeated after a
// wrong echo (error 44) at once and after a communication failure
// (notification 13) following a pause, each time with the same port and
// image selection, until one ends for good. The desktop program repeats
// without bound; the command line and the campaign bound the repeats. A
// cancel request made before a repeat stays in force and ends the repeated
// run at its first transfer attempt.
//
// TCommandRuns holds the rules; RunUntilDone drives them for a front end that
// may block (the command line, the campaign). The window cannot block: it
// hands each notification to its TCommandRuns as it arrives and waits for the
// pause with a timer.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/uCommNotify.h"
#include "uitext/uNotifyText.h"

namespace orv {

// The pause before a repeat after a communication failure.
inline constexpr std::chrono::milliseconds kRepeatPause{1500};

// What a run's start does with the cancel request.
enum class TRunStart {
  ClearingCancel,  // the desktop program's start by a button: earlier requests are forgotten
  KeepingCancel,   // every repeat, and the command line's runs: a request made before stays in force
};

// What follows a notification.
enum class TRunStep {
  GoOn,              // the run goes on
  Completed,         // the run completed: the command ends
  Failed,            // the run failed with an error that is not repeated: the command ends
  RepeatAtOnce,      // start the next run now
  RepeatAfterPause,  // start the next run after kRepeatPause
  NoRepeatLeft,      // a repeat was asked for, but the bound is reached: the command ends
};

// The runs of one command, from the first start to the step that ends it.
class TCommandRuns {
 public:
  // Without `maxRepeats` the repeats have no bound. `firstStart` is what the
  // first run's start does with the cancel request; every repeat keeps it.
  TCommandRuns(std::optional<int> maxRepeats, TRunStart firstStart);

  // Starts the next run: a worker of gCommThreadClass with the command number
  // `cmd` on `port` whose notifications go to `target`. Throws what the worker
  // class throws when no worker can be started (std::system_error when there
  // is no thread).
  void Start(const TNotifyTargetPtr& target, std::int32_t cmd, const std::string& port);

  // What follows a notification with the reaction `action`; counts the repeat.
  TRunStep After(TNotifyAction action);

  // The runs started, and the repeats decided on.
  int Runs() const { return FRuns; }
  int RepeatsAtOnce() const { return FRepeatsAtOnce; }
  int RepeatsAfterPause() const { return FRepeatsAfterPause; }

 private:
  std::optional<int> FMaxRepeats;
  TRunStart FFirstStart;
  int FRuns = 0;
  int FRepeatsAtOnce = 0;
  int FRepeatsAfterPause = 0;
};

// How a command that RunUntilDone ran ended.
enum class TRunEnd {
  Completed,     // a run completed
  Failed,        // a run failed with `code`, an error that is not repeated
  NoRepeatLeft,  // a repeat was asked for past the bound; `code`: the error that asked for it
  Hang,          // a run had no outcome by its deadline
  StartFailed,   // no worker could be started
  Stopped,       // the front end ended the command before a repeat; `code`: the error that asked for it
};

struct TRunLoopResult {
  TRunEnd end = TRunEnd::Hang;
  std::int32_t code = 0;
  std::string startFailure;  // StartFailed: the system's reason
  int runs = 0;              // the workers started
  // The repeats decided on; one that the front end stopped, or whose worker
  // could not be started, counts as well.
  int repeatsAtOnce = 0;
  int repeatsAfterPause = 0;
};

struct TRunLoopSettings {
  std::optional<int> maxRepeats;  // none: no bound
  TRunStart firstStart = TRunStart::KeepingCancel;
  std::chrono::milliseconds repeatPause = kRepeatPause;
  // A run without an outcome by then is a hang, not waited for any longer;
  // none: every run is waited for however long it takes.
  std::optional<std::chrono::milliseconds> runLimit;
};

// What the front end does at each step; each hook may be left empty.
struct TRunLoopFrontEnd {
  std::function<void()> beforeRun;  // before each run's start
  std::function<void(std::int32_t code, std::int32_t value, const TNotifyReaction& reaction)> show;
  std::function<bool()> beforeRepeat;  // after the pause; false ends the command
};

// Runs the update (command number 0) on `port` until a run ends for good,
// taking the worker's notifications in posting order and describing them
// with DescribeNotification. After a hang the worker may still be running.
TRunLoopResult RunUntilDone(const std::string& port, const TRunLoopSettings& settings,
                            const TRunLoopFrontEnd& frontEnd);

}  // namespace orv
