// The run loop of every front end with stand-in workers that post a script at
// once: how each run's end leads to the next run or to the command's end, in
// which order the front end hears of it, what the first run and the repeats
// do with the cancel request, and how the runs are counted.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/uCommNotify.h"
#include "engine/uCommThread.h"
#include "run/RunLoop.h"

namespace orv {
namespace {

using namespace std::chrono_literals;
using TPosts = std::vector<std::pair<std::int32_t, std::int32_t>>;

// The fields from script to failingStart set up a run of the loop, and those from calls down are
// compared with what happened. The inputs have defaults, so a row names just what differs.
// Designated initializers must follow the order of the fields here, so moving a field means moving
// it in the rows too.
struct TLoopCase {
  const char* name;
  std::vector<TPosts> script{};  // what each run posts; a run past it posts nothing
  // Unset is not the same as 0: unset, RepeatsAfterThePauseAfterACommunicationFailure gets two
  // repeats, while with 0 the first run is also the last and beforeRepeat is not called.
  std::optional<int> maxRepeats{};
  TRunStart firstStart = TRunStart::KeepingCancel;
  std::chrono::milliseconds repeatPause{0};
  std::optional<std::chrono::milliseconds> runLimit{};
  bool cancelBefore = false;        // a cancel request made before the command
  bool cancelBeforeRepeat = false;  // one made after each run, before its repeat
  bool stopBeforeRepeat = false;    // the front end ends the command before a repeat
  // Runs are counted from 0, so the default matches none of them.
  int failingStart = -1;            // the run whose worker cannot be started
  // What happened, in order: "start" before each run's start, "cancel" when a
  // worker starts with the cancel request set, each notification's code
  // shown, "repeat?" before each repeat.
  const char* calls;
  TRunEnd end;
  std::int32_t code;
  // A run counts once its worker has started, a repeat already when it is decided. So a repeat
  // that cannot start gives runs = 1 with repeatsAtOnce = 1, and one that the front end refuses
  // gives runs = 1 with repeatsAfterPause = 1.
  int runs, repeatsAtOnce, repeatsAfterPause;
};

void PrintTo(const TLoopCase& c, std::ostream* os) { *os << c.name; }

// The worker is a plain function without access to the fixture, so the case, the log and the run
// index reach it through these globals.
const TLoopCase* gCase = nullptr;
std::ostringstream gCalls;
int gStarted = 0;

// The space goes in front of a word, and only when the log already holds one, so the text can be
// compared with a row's calls as it is.
void Call(const std::string& what) { gCalls << (gCalls.tellp() > 0 ? " " : "") << what; }

void ScriptedRun(TNotifyTargetPtr target, std::int32_t, const std::string&) {
  // Counted before the throw, so a start that fails uses up its index too: with failingStart = 1
  // the first call posts script[0] and the second one throws.
  const int run = gStarted++;
  // The error that std::thread gives when the system can start no more threads. It comes before
  // anything is logged or posted, so the log ends with the front end's "start".
  if (run == gCase->failingStart)
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  // Logged ahead of the posts, so that "cancel" stands before the codes shown for this run.
  if (gCancel) Call("cancel");
  // A run whose posts hold no ending leaves the loop to its runLimit, as the second run of
  // HangsAtTheDeadline does with its single ncProgress.
  if (run < static_cast<int>(gCase->script.size()))
    for (const auto& [code, value] : gCase->script[static_cast<std::size_t>(run)]) target->Post(code, value);
}

class RunLoop : public ::testing::TestWithParam<TLoopCase> {
 protected:
  // The globals outlive a test, so what the worker reads and writes is set anew before each one.
  void SetUp() override {
    gCase = &GetParam();
    gCalls.str("");
    gStarted = 0;
    gCommThreadClass = &ScriptedRun;
    // Must be set before RunUntilDone, since firstStart decides whether the first worker still
    // sees it.
    gCancel = GetParam().cancelBefore;
  }
  // A request made by a row may still be set at the end and would otherwise reach later tests in
  // the same process.
  void TearDown() override { gCancel = false; }
};

TEST_P(RunLoop, EndsAsItsRunsSay) {
  const TLoopCase& c = GetParam();
  TRunLoopSettings settings;
  settings.maxRepeats = c.maxRepeats;
  settings.firstStart = c.firstStart;
  settings.repeatPause = c.repeatPause;
  settings.runLimit = c.runLimit;
  TRunLoopFrontEnd frontEnd;
  // Called even if the worker then cannot start, hence "start" with runs = 0 in
  // NoWorkerForTheFirstRun.
  frontEnd.beforeRun = [] { Call("start"); };
  // The value is left out of the log: {ncProgress, 50} appears as 1 alone.
  frontEnd.show = [](std::int32_t code, std::int32_t, const TNotifyReaction&) { Call(std::to_string(code)); };
  frontEnd.beforeRepeat = [&c] {
    Call("repeat?");
    // The first start is over by now, so a "cancel" logged by the next run shows that the repeat
    // did not clear the request.
    if (c.cancelBeforeRepeat) gCancel = true;
    // False ends the command as Stopped, with the error that asked for the repeat as its code.
    return !c.stopBeforeRepeat;
  };

  // The time covers the whole command, so two pauses of 20 ms must make it at least 40 ms.
  const auto begun = std::chrono::steady_clock::now();
  const TRunLoopResult result = RunUntilDone("COM9", settings, frontEnd);
  const auto took = std::chrono::steady_clock::now() - begun;

  EXPECT_EQ(gCalls.str(), c.calls);
  EXPECT_EQ(result.end, c.end);
  EXPECT_EQ(result.code, c.code);
  EXPECT_EQ(result.runs, c.runs);
  EXPECT_EQ(result.repeatsAtOnce, c.repeatsAtOnce);
  EXPECT_EQ(result.repeatsAfterPause, c.repeatsAfterPause);
  // Checks both directions: a failed start must leave a text, and every other end must leave none.
  EXPECT_EQ(result.startFailure.empty(), c.end != TRunEnd::StartFailed) << result.startFailure;
  // The pauses are waited for, and a run that hangs until its deadline.
  EXPECT_GE(took, c.repeatPause * c.repeatsAfterPause);
  // Times are checked from below only, so a slow machine cannot fail the test. A row that expects
  // Hang must set runLimit, because it is dereferenced here.
  if (c.end == TRunEnd::Hang) {
    EXPECT_GE(took, *c.runLimit);
  }
}

// Both kinds of repeat draw on the same maxRepeats. In NoRepeatLeftEndsWithTheErrorThatAskedForIt,
// run 0 posts ncRepeat and takes the only repeat, after the pause. Run 1 fails with
// ecEchoMismatch, which would be repeated at once, but none is left: no second "repeat?" is
// logged, and the code is that of the last run.
INSTANTIATE_TEST_SUITE_P(
    Scripts, RunLoop,
    ::testing::Values(
        TLoopCase{.name = "Completes",
                  .script = {{{ncDeviceClass, 0x6618}, {ncProgress, 50}, {ncComplete, 0}}},
                  .calls = "start 20 1 0",
                  .end = TRunEnd::Completed, .code = 0, .runs = 1, .repeatsAtOnce = 0, .repeatsAfterPause = 0},
        TLoopCase{.name = "FailsWithAnErrorThatIsNotRepeated",
                  .script = {{{ncFailed, ecNoImage}}},
                  .calls = "start 10",
                  .end = TRunEnd::Failed, .code = ecNoImage, .runs = 1, .repeatsAtOnce = 0, .repeatsAfterPause = 0},
        TLoopCase{.name = "RepeatsAtOnceAfterAWrongEcho",
                  .script = {{{ncEchoMismatch, 17}, {ncFailed, ecEchoMismatch}}, {{ncComplete, 0}}},
                  .calls = "start 11 10 repeat? start 0",
                  .end = TRunEnd::Completed, .code = 0, .runs = 2, .repeatsAtOnce = 1, .repeatsAfterPause = 0},
        TLoopCase{.name = "RepeatsAfterThePauseAfterACommunicationFailure",
                  .script = {{{ncRepeat, 0}}, {{ncRepeat, 0}}, {{ncComplete, 0}}},
                  .repeatPause = 20ms,
                  .calls = "start 13 repeat? start 13 repeat? start 0",
                  .end = TRunEnd::Completed, .code = 0, .runs = 3, .repeatsAtOnce = 0, .repeatsAfterPause = 2},
        TLoopCase{.name = "NoRepeatLeftEndsWithTheErrorThatAskedForIt",
                  .script = {{{ncRepeat, 0}}, {{ncFailed, ecEchoMismatch}}},
                  .maxRepeats = 1,
                  .calls = "start 13 repeat? start 10",
                  .end = TRunEnd::NoRepeatLeft, .code = ecEchoMismatch, .runs = 2, .repeatsAtOnce = 0,
                  .repeatsAfterPause = 1},
        TLoopCase{.name = "NoRepeatAtAll",
                  .script = {{{ncRepeat, 0}}},
                  .maxRepeats = 0,
                  .calls = "start 13",
                  .end = TRunEnd::NoRepeatLeft, .code = ecNoAnswer, .runs = 1, .repeatsAtOnce = 0,
                  .repeatsAfterPause = 0},
        TLoopCase{.name = "HangsAtTheDeadline",
                  .script = {{{ncFailed, ecEchoMismatch}}, {{ncProgress, 10}}},
                  .runLimit = 30ms,
                  .calls = "start 10 repeat? start 1",
                  .end = TRunEnd::Hang, .code = 0, .runs = 2, .repeatsAtOnce = 1, .repeatsAfterPause = 0},
        TLoopCase{.name = "FrontEndStopsBeforeARepeat",
                  .script = {{{ncRepeat, 0}}, {{ncComplete, 0}}},
                  .stopBeforeRepeat = true,
                  .calls = "start 13 repeat?",
                  .end = TRunEnd::Stopped, .code = ecNoAnswer, .runs = 1, .repeatsAtOnce = 0,
                  .repeatsAfterPause = 1},
        TLoopCase{.name = "NoWorkerForTheFirstRun",
                  .failingStart = 0,
                  .calls = "start",
                  .end = TRunEnd::StartFailed, .code = 0, .runs = 0, .repeatsAtOnce = 0, .repeatsAfterPause = 0},
        TLoopCase{.name = "NoWorkerForARepeat",
                  .script = {{{ncFailed, ecEchoMismatch}}},
                  .failingStart = 1,
                  .calls = "start 10 repeat? start",
                  .end = TRunEnd::StartFailed, .code = 0, .runs = 1, .repeatsAtOnce = 1, .repeatsAfterPause = 0},
        TLoopCase{.name = "FirstRunClearsAnEarlierCancel",
                  .script = {{{ncComplete, 0}}},
                  .firstStart = TRunStart::ClearingCancel,
                  .cancelBefore = true,
                  .calls = "start 0",
                  .end = TRunEnd::Completed, .code = 0, .runs = 1, .repeatsAtOnce = 0, .repeatsAfterPause = 0},
        TLoopCase{.name = "FirstRunKeepsAnEarlierCancel",
                  .script = {{{ncFailed, ecCancelled}}},
                  .firstStart = TRunStart::KeepingCancel,
                  .cancelBefore = true,
                  .calls = "start cancel 10",
                  .end = TRunEnd::Failed, .code = ecCancelled, .runs = 1, .repeatsAtOnce = 0,
                  .repeatsAfterPause = 0},
        TLoopCase{.name = "RepeatKeepsACancelMadeBeforeIt",
                  .script = {{{ncRepeat, 0}}, {{ncFailed, ecCancelled}}},
                  .firstStart = TRunStart::ClearingCancel,
                  .cancelBefore = true,
                  .cancelBeforeRepeat = true,
                  .calls = "start 13 repeat? start cancel 10",
                  .end = TRunEnd::Failed, .code = ecCancelled, .runs = 2, .repeatsAtOnce = 0,
                  .repeatsAfterPause = 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv
