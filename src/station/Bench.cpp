#include "Bench.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "SlotRules.h"
#include "multiport/PortRuns.h"
#include "run/AttemptRecord.h"
#include "run/ExitStatus.h"
#include "run/Interrupts.h"
#include "run/RunEvent.h"
#include "run/UpdateEstimate.h"
#include "uitext/TextTable.h"
#include "uitext/uNotifyText.h"
#include "uitext/uPrintableText.h"

namespace orv {

using std::chrono::milliseconds;

namespace {

using TClock = std::chrono::steady_clock;

constexpr milliseconds kRedrawEvery{250};
// Bells in a row sound as one; each waits this long after the one before.
constexpr milliseconds kBellGap{250};
constexpr int kBellsPassed = 1;
constexpr int kBellsFailed = 3;
constexpr std::chrono::minutes kRateAfter{1};

// One port of the bench and what happened on it. Guarded by the runner's
// lock, but for its thread.
struct TSlot {
  explicit TSlot(std::string portName) : port(std::move(portName)), shownPort(PrintableText(port)) {}

  std::string port;
  std::string shownPort;
  TSlotState state = TSlotState::Waiting;
  int silences = 0;
  std::string why;                // why its port cannot be opened
  std::optional<TProbeAnswer> found;  // what the logger on it answered
  std::unique_ptr<TPortRun> run;  // the update under way, or the last one
  int passed = 0;
  int failed = 0;
  int skipped = 0;
  std::string lastOutcome;
  bool ended = false;  // its thread asks no more
  std::thread thread;
};

class TBench {
 public:
  TBench(const TCliOptions& options, TCliConsole& console, milliseconds pollInterval, TAttemptSink* record)
      : FOptions(options),
        FConsole(console),
        FRunner(options, console, console.errMovesCursor && !options.json, record),
        FPollInterval(pollInterval),
        FImage(ImageAnswer(ImageToWrite(options.firmwareFile))) {}

  int Run(const std::vector<std::string>& ports) {
    std::unique_lock lock(FRunner.Mutex());
    for (const std::string& port : ports) AddSlot(port);
    auto nextListing = TClock::now();
    while (!FStopping || !AllSlotsEnded()) {
      FRunner.WaitForChange(lock, kRedrawEvery);
      FollowInterrupts();
      if (FOptions.allPorts && !FStopping && TClock::now() >= nextListing) {
        AddNewAdapters(lock);
        nextListing = TClock::now() + FPollInterval;
      }
      FRunner.Flush([this] { return Screen(); }, TRedraw::WhenDue, BellNow());
      JoinEndedSlots(lock);
    }
    FRunner.Flush([this] { return Screen(); }, TRedraw::Now);
    lock.unlock();
    JoinEndedSlots(lock);
    return Summarize();
  }

 private:
  // With the lock held.
  void AddSlot(const std::string& port) {
    FSlots.push_back(std::make_unique<TSlot>(port));
    TSlot& slot = *FSlots.back();
    Tell(slot);
    slot.thread = std::thread([this, &slot] { Serve(slot); });
  }

  void AddNewAdapters(std::unique_lock<std::mutex>& lock) {
    std::vector<std::string> served;
    for (const auto& slot : FSlots) served.push_back(slot->port);
    lock.unlock();
    std::vector<TSerialPortInfo> listed;
    ListComPorts(listed);
    lock.lock();
    for (const std::string& port : NewAdapters(served, listed)) AddSlot(port);
  }

  // Joins the threads of the slots that ask no more, as soon as they have
  // ended: a thread that ended is not left to the program's end (a third
  // interrupt's, say). With the lock held in `lock`, or with none.
  void JoinEndedSlots(std::unique_lock<std::mutex>& lock) {
    std::vector<std::thread*> ended;
    for (const auto& slot : FSlots)
      if (slot->ended && slot->thread.joinable()) ended.push_back(&slot->thread);
    if (ended.empty()) return;
    const bool locked = lock.owns_lock();
    if (locked) lock.unlock();
    for (std::thread* thread : ended) thread->join();
    if (locked) lock.lock();
  }

  bool AllSlotsEnded() const {
    return std::all_of(FSlots.begin(), FSlots.end(), [](const auto& slot) { return slot->ended; });
  }

  // The slot's thread: asks its port about once an interval and updates each
  // logger that comes, until the bench takes no more loggers.
  void Serve(TSlot& slot) {
    TLoggerProbe probe(slot.port);
    std::unique_lock lock(FRunner.Mutex());
    while (!FStopping) {
      lock.unlock();
      const TProbeAnswer answer = probe.Ask();
      lock.lock();
      const TSlotStep step = NextSlotStep(slot.state, slot.silences, answer, TakingLoggers(),
                                          FOptions.skipCurrent && RunsTheImage(answer), AnotherLogger(slot, answer));
      slot.silences = step.silences;
      if (answer.kind == TProbeAnswer::TKind::Answered && step.action != TSlotAction::Ask) slot.found = answer;
      if (step.action == TSlotAction::Update) slot.run = std::make_unique<TPortRun>(slot.port);
      // A port that cannot be opened for another reason is news as well.
      const std::string why = step.state == TSlotState::CannotOpen ? answer.why : std::string();
      if (step.state != slot.state || why != slot.why) {
        slot.why = why;
        slot.state = step.state;
        Tell(slot);
      }
      if (step.action == TSlotAction::Update) {
        probe.Close();
        lock.unlock();
        Attempt(slot);
        lock.lock();
        continue;  // whether the logger is still on: at once
      }
      if (step.action == TSlotAction::Skip) LeaveAlone(slot, lock);
      FWake.wait_for(lock, FPollInterval, [this] { return FStopping; });
    }
    slot.ended = true;
    FRunner.Notify();
  }

  // Whether the logger that answered runs the image that an update would write.
  bool RunsTheImage(const TProbeAnswer& answer) const {
    return answer.kind == TProbeAnswer::TKind::Answered && answer.logger == FImage;
  }

  // Whether the answer comes from another logger than the one that the slot
  // has a result for. With the lock held.
  bool AnotherLogger(const TSlot& slot, const TProbeAnswer& answer) const {
    if (!LoggerStillOn(slot.state) || answer.kind != TProbeAnswer::TKind::Answered || !slot.found) return false;
    // A logger left alone keeps what it runs.
    const TLoggerState state = slot.state == TSlotState::Skipped ? TLoggerState::NotChanged : slot.run->State();
    return !MayBeTheSameLogger(state, slot.found->logger, FImage, answer.logger);
  }

  // Updates the logger on `slot` in the port process of its new run; blocks
  // until it has ended. Called by the slot's thread, without the lock.
  void Attempt(TSlot& slot) {
    TPortRun* const run = slot.run.get();
    FRunner.Start(*run);
    FRunner.Join(*run);
    const std::vector<std::string> lines = FRunner.Finish(*run);
    std::lock_guard lock(FRunner.Mutex());
    for (const std::string& line : lines) Say(line);
    const int status = run->Status();
    slot.lastOutcome = run->Outcome();
    if (status == kExitCompleted) {
      ++slot.passed;
      FBellsDue += kBellsPassed;
      slot.state = TSlotState::Passed;
    } else {
      ++slot.failed;
      FBellsDue += kBellsFailed;
      slot.state = TSlotState::Failed;
      if (!FFirstFailed) FFirstFailed = {slot.shownPort, slot.port, status, TimeStampNow()};
      // The port process's own advice is not on a screen of lines.
      if (FRunner.DrawsLines())
        FRunner.Notice(TaggedLine(slot.shownPort, "exit status " + std::to_string(status) + ". " +
                                                      LoggerStateAdvice(run->State())));
    }
    Tell(slot);
    FRunner.Notify();
  }

  // --skip-current: the logger on `slot` keeps its firmware, and its row says
  // so. With the lock held in `lock`; the record is written without it.
  void LeaveAlone(TSlot& slot, std::unique_lock<std::mutex>& lock) {
    ++slot.skipped;
    FBellsDue += kBellsPassed;
    const std::string runs = LoggerAnswerText(slot.found->logger);
    slot.lastOutcome = "Left alone: it runs " + runs + " already (--skip-current)";
    TAttemptSink* const record = FRunner.Record();
    if (!record) return;
    // No run: the attempt takes no time.
    TAttemptTracker attempt;
    attempt.Answered(slot.found->logger);
    TAttemptEnd end{.port = slot.port, .firmwareFile = FOptions.firmwareFile, .outcome = slot.lastOutcome};
    lock.unlock();
    end.adapter = AdapterText(slot.port);
    const std::string failure = record->Append(attempt.Row(end));
    lock.lock();
    if (!failure.empty()) Say(TaggedLine(slot.shownPort, record->LostRowText(failure)));
  }

  // A line of the bench's own for standard error. With the lock held.
  void Say(const std::string& line) {
    if (FRunner.DrawsLines()) {
      FRunner.Notice(line);
    } else {
      FRunner.Err(line);
    }
  }

  // The slot's new state as an event: a JSON object with --json, a line
  // without a screen of lines. With the lock held.
  void Tell(const TSlot& slot) {
    const bool result = LoggerStillOn(slot.state);
    if (FOptions.json) {
      TSlotEvent event{SlotStateName(slot.state)};
      if (slot.found && (slot.state == TSlotState::Updating || slot.state == TSlotState::Skipped))
        event.logger = slot.found->logger;
      if (slot.state == TSlotState::Passed || slot.state == TSlotState::Failed)
        event.result = TSlotResult{slot.run->Status(), slot.run->State()};
      if (result) event.counters = Counters();
      FRunner.Out(RunEventLine({.what = event, .port = slot.port}));
      return;
    }
    if (FRunner.DrawsLines()) return;
    const std::string text =
        slot.state == TSlotState::Updating
            ? "a logger is on, it runs " + LoggerAnswerText(slot.found->logger) + ": updating"
            : WholeText(SlotParts(slot));
    FRunner.Err(TaggedLine(slot.shownPort, TimeStampNow() + " " + text));
    if (result) FRunner.Err(TaggedLine("bench", TimeStampNow() + " " + CountersText()));
  }

  TBenchCounters Counters() const {
    const int passed = Sum(&TSlot::passed);
    const int failed = Sum(&TSlot::failed);
    const int skipped = Sum(&TSlot::skipped);
    return {passed, failed, skipped, passed + failed + skipped};
  }

  // A counter over every slot; slots are never removed.
  int Sum(int TSlot::*count) const {
    int sum = 0;
    for (const auto& slot : FSlots) sum += (*slot).*count;
    return sum;
  }

  // Loggers an hour since the bench started; none in its first minute, when
  // the rate would say nothing.
  std::optional<long> PerHour(int total) const {
    const auto running = TClock::now() - FStarted;
    if (running < kRateAfter) return std::nullopt;
    return std::lround(total / std::chrono::duration<double, std::ratio<3600>>(running).count());
  }

  std::string CountersText() const {
    const TBenchCounters counters = Counters();
    std::ostringstream text;
    text << counters.passed << " passed, " << counters.failed << " failed, ";
    if (FOptions.skipCurrent) text << counters.skipped << " left alone, ";
    text << counters.total << " in all";
    if (const auto perHour = PerHour(counters.total)) text << ", " << *perHour << " per hour";
    return text.str();
  }

  // What the slot's line says after its port.
  std::vector<TLinePart> SlotParts(const TSlot& slot) const {
    switch (slot.state) {
      case TSlotState::NoAdapter:
        return {{"no adapter"}};
      case TSlotState::CannotOpen:
        return {{"cannot open the port"}, {": " + slot.why, TGiveWay::Step}};
      case TSlotState::Waiting:
        return {{FStopping ? "stopped" : "waiting for a logger"}};
      case TSlotState::Updating: {
        std::vector<TLinePart> parts{{"updating"}};
        for (TLinePart& part : FRunner.ProgressParts(*slot.run)) parts.push_back(std::move(part));
        return parts;
      }
      case TSlotState::Passed:
        return {{"PASSED: updated; take it off"}};
      case TSlotState::Failed:
        return {{"FAILED, exit " + std::to_string(slot.run->Status())},
                {std::string(": ") + LoggerStateSummary(slot.run->State()), TGiveWay::State},
                {"; take it off"}};
      case TSlotState::Skipped:
        return {{"left alone: runs " + LoggerAnswerText(slot.found->logger) + "; take it off"}};
    }
    return {};
  }

  // The bench on a terminal: the counters, then a line per slot.
  std::vector<TScreenLine> Screen() const {
    std::string counters = "Bench: " + CountersText() + ", " +
                           FormatDuration(std::chrono::duration_cast<milliseconds>(TClock::now() - FStarted));
    if (FCancelSent) {
      counters += "; cancelling";
    } else if (FStopping) {
      counters += "; no new loggers";
    }
    std::vector<TScreenLine> lines{{"", {{counters}}}};
    for (const auto& slot : FSlots) lines.push_back({slot->shownPort, SlotParts(*slot)});
    return lines;
  }

  // How many bells ring now: one, when one is due and the last rang long
  // enough ago. Only a terminal rings.
  int BellNow() {
    if (FBellsDue == 0 || !FConsole.errIsTerminal || TClock::now() < FNextBell) return 0;
    --FBellsDue;
    FNextBell = TClock::now() + kBellGap;
    return 1;
  }

  // The first interrupt (or a hang-up) takes no new loggers, the second
  // cancels the updates under way. With the lock held.
  void FollowInterrupts() {
    const int interrupts = Interrupts();
    if (interrupts >= 1 && !FStopping) {
      FStopping = true;
      FWake.notify_all();
      TellTheBench("stopping", gHungUp ? "The terminal was closed: no new loggers; the updates under way finish, "
                                         "then the bench ends."
                                       : "No new loggers: the updates under way finish (Ctrl-C again cancels them).");
    }
    if (interrupts >= 2 && !FCancelSent) {
      FCancelSent = true;
      for (const auto& slot : FSlots)
        if (slot->state == TSlotState::Updating) FRunner.Cancel(*slot->run);
      TellTheBench("cancelling", "The updates under way are cancelled (a third Ctrl-C ends at once).");
    }
  }

  // The interrupts so far; a hang-up counts as the first.
  static int Interrupts() { return gInterrupts + (gHungUp ? 1 : 0); }

  // Whether a logger that answers may be updated: not once the bench stops,
  // also in the moment before its main loop has seen why.
  bool TakingLoggers() const { return !FStopping && Interrupts() == 0; }

  void TellTheBench(const char* step, const std::string& text) {
    Say(text);
    if (FOptions.json) FRunner.Out(RunEventLine({TBenchStepEvent{step}}));
  }

  int Summarize() {
    const int status = FFirstFailed ? FFirstFailed->status : kExitCompleted;
    if (FOptions.json) {
      const TBenchCounters counters = Counters();
      TBenchOutcomeEvent end{status, counters, PerHour(counters.total)};
      if (FFirstFailed) end.firstFailedPort = FFirstFailed->port;
      FConsole.out << RunEventLine({end}) << std::endl;
      return status;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& slot : FSlots)
      rows.push_back({slot->shownPort, std::to_string(slot->passed), std::to_string(slot->failed),
                      std::to_string(slot->skipped), slot->lastOutcome});
    std::ostringstream table;
    table << TableText({{"Port"}, {"Passed", TColumnAlign::Right}, {"Failed", TColumnAlign::Right},
                        {"Left alone", TColumnAlign::Right}, {"Last outcome"}},
                       rows);
    table << CountersText() << ", in "
          << FormatDuration(std::chrono::duration_cast<milliseconds>(TClock::now() - FStarted)) << ". ";
    if (FFirstFailed) {
      table << "Exit status " << status << ": that of " << FFirstFailed->shownPort << " at " << FFirstFailed->time
            << ", the first attempt that failed.\n";
    } else {
      table << "No attempt failed.\n";
    }
    FConsole.out << table.str() << std::flush;
    return status;
  }

  struct TFirstFailed {
    std::string shownPort;
    std::string port;
    int status;
    std::string time;
  };

  const TCliOptions& FOptions;
  TCliConsole& FConsole;
  TPortRunner FRunner;
  const milliseconds FPollInterval;
  // What a logger runs after the update: the firmware file is loaded before
  // the bench starts and stays.
  const TLoggerAnswer FImage;
  const TClock::time_point FStarted = TClock::now();

  // Guarded by the runner's lock.
  std::vector<std::unique_ptr<TSlot>> FSlots;
  std::condition_variable FWake;  // a slot's pause between two questions ends early: the bench stops
  bool FStopping = false;
  bool FCancelSent = false;
  std::optional<TFirstFailed> FFirstFailed;
  int FBellsDue = 0;
  TClock::time_point FNextBell;
};

}  // namespace

int RunBench(const TCliOptions& options, const std::vector<std::string>& ports, TCliConsole& console,
             milliseconds pollInterval, TAttemptSink* record) {
  return TBench(options, console, pollInterval, record).Run(ports);
}

}  // namespace orv
