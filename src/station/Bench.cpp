#include "Bench.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "SlotRules.h"
#include "config/uComPorts.h"
#include "link/SerialPort.h"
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

// Bells in a row sound as one; each waits this long after the one before.
constexpr milliseconds kBellGap{250};
constexpr int kBellsPassed = 1;
constexpr int kBellsFailed = 3;
constexpr std::chrono::minutes kRateAfter{1};

// How long a listing of the adapters serves the slots that look for theirs
// by USB location.
constexpr milliseconds kListingServes{500};

// The adapters as listed at most kListingServes ago: every slot that looks
// for its adapter by USB location once a second shares one listing.
class TAdapterListing {
 public:
  std::vector<TSerialPortInfo> Get() {
    std::lock_guard lock(FMutex);
    if (!FListed || TClock::now() - *FListed >= kListingServes) {
      ListComPorts(FAdapters);
      FListed = TClock::now();
    }
    return FAdapters;
  }

 private:
  std::mutex FMutex;
  std::optional<TClock::time_point> FListed;
  std::vector<TSerialPortInfo> FAdapters;
};

// One slot of the bench and what happened on it: a port given as such, or a
// slot named by its label that finds its port at its place. Guarded by the
// runner's lock, but for its thread.
struct TSlot {
  TSlot(std::string portName, const TSlotPlace& place)
      : port(std::move(portName)),
        label(place.label),
        where(place.where),
        shownName(ShownName(port, label)) {}

  std::string port;         // where its adapter is now or was last; empty before it was found
  const std::string label;  // empty for a port given as such
  const std::string where;  // its place; empty for a port given as such
  const std::string shownName;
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
    for (const TSlotPlace& place : FOptions.slots) AddSlot(PortAtPlace(place.where), place);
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
  void AddSlot(const std::string& port, const TSlotPlace& place = {}) {
    FSlots.push_back(std::make_unique<TSlot>(port, place));
    TSlot& slot = *FSlots.back();
    Tell(slot);
    slot.thread = std::thread([this, &slot] { Serve(slot); });
  }

  // The adapters that no slot serves, nor finds at its place now, become
  // slots of their own.
  void AddNewAdapters(std::unique_lock<std::mutex>& lock) {
    std::vector<std::string> served;
    std::vector<std::string> places;
    for (const auto& slot : FSlots) {
      if (!slot->port.empty()) served.push_back(slot->port);
      if (!slot->where.empty()) places.push_back(slot->where);
    }
    lock.unlock();
    const std::vector<TSerialPortInfo> listed = FListing.Get();
    // The slots are looked for in the listing that the new adapters come from.
    for (const std::string& where : places)
      if (std::string port = PortAtPlace(where, [&] { return listed; }); !port.empty()) served.push_back(std::move(port));
    lock.lock();
    for (const std::string& port : NewAdapters(served, listed)) AddSlot(port);
  }

  // The port of the adapter at `where` now: the device behind a path (a link
  // that udev keeps on the physical port, say), or the adapter at a USB
  // location among those that `listed` gives, by default the shared listing;
  // empty when none is there. Without the lock, or with it before the slots'
  // threads run.
  template <class TListed>
  static std::string PortAtPlace(const std::string& where, TListed listed) {
    if (const auto location = UsbLocationOfPlace(where)) return PortAtUsbLocation(*location, listed());
    return PortBehind(where);
  }
  std::string PortAtPlace(const std::string& where) {
    return PortAtPlace(where, [this] { return FListing.Get(); });
  }

  // Asks whether a logger is on the slot. A slot named by its place looks for
  // its adapter there again whenever its port is not open (at its start, after
  // an update, once its adapter went away), so that it follows an adapter that
  // came back under another name; then `port` is where it found it. Without
  // the lock: `port` is the slot's, read under it.
  TProbeAnswer AskOnTheSlot(const TSlot& slot, std::string& port, std::unique_ptr<TLoggerProbe>& probe) {
    if (!slot.where.empty() && !(probe && probe->IsOpen())) {
      const std::string found = PortAtPlace(slot.where);
      if (found.empty()) return {TProbeAnswer::TKind::NoAdapter, {}, {}};
      port = found;
    }
    if (!probe || probe->Port() != port) probe = std::make_unique<TLoggerProbe>(port);
    return probe->Ask();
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
    std::unique_ptr<TLoggerProbe> probe;
    std::unique_lock lock(FRunner.Mutex());
    while (!FStopping) {
      std::string port = slot.port;
      lock.unlock();
      const TProbeAnswer answer = AskOnTheSlot(slot, port, probe);
      lock.lock();
      slot.port = port;
      const TSlotStep step = NextSlotStep(slot.state, slot.silences, answer, TakingLoggers(),
                                          FOptions.skipCurrent && RunsTheImage(answer), AnotherLogger(slot, answer));
      slot.silences = step.silences;
      if (answer.kind == TProbeAnswer::TKind::Answered && step.action != TSlotAction::Ask) slot.found = answer;
      if (step.action == TSlotAction::Update) slot.run = std::make_unique<TPortRun>(slot.port, slot.label);
      // A port that cannot be opened for another reason is news as well.
      const std::string why = step.state == TSlotState::CannotOpen ? answer.why : std::string();
      if (step.state != slot.state || why != slot.why) {
        slot.why = why;
        slot.state = step.state;
        Tell(slot);
      }
      if (step.action == TSlotAction::Update) {
        probe->Close();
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
      if (!FFirstFailed) FFirstFailed = {slot.shownName, slot.port, status, TimeStampNow()};
      // The port process's own advice is not on a screen of lines.
      if (FRunner.DrawsLines())
        FRunner.Notice(TaggedLine(slot.shownName, "exit status " + std::to_string(status) + ". " +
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
    TAttemptEnd end{
        .port = slot.port, .firmwareFile = FOptions.firmwareFile, .outcome = slot.lastOutcome, .label = slot.label};
    lock.unlock();
    end.adapter = AdapterText(slot.port);
    const std::string failure = record->Append(attempt.Row(end));
    lock.lock();
    if (!failure.empty()) Say(TaggedLine(slot.shownName, record->LostRowText(failure)));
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
      FRunner.Out(RunEventLine({.what = event,
                                .port = TextIfAny(slot.port),
                                .label = TextIfAny(slot.label)}));
      return;
    }
    if (FRunner.DrawsLines()) return;
    const std::string text =
        slot.state == TSlotState::Updating
            ? "a logger is on, it runs " + LoggerAnswerText(slot.found->logger) + ": updating"
            : WholeText(SlotParts(slot));
    FRunner.Err(TaggedLine(slot.shownName, TimeStampNow() + " " + text));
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
    for (const auto& slot : FSlots) lines.push_back({slot->shownName, SlotParts(*slot)});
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
    FRunner.CloseRecord();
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
      rows.push_back({slot->shownName, std::to_string(slot->passed), std::to_string(slot->failed),
                      std::to_string(slot->skipped), slot->lastOutcome});
    const bool labelled = !FOptions.slots.empty();
    std::ostringstream table;
    table << TableText({{labelled ? "Slot" : "Port"}, {"Passed", TColumnAlign::Right}, {"Failed", TColumnAlign::Right},
                        {"Left alone", TColumnAlign::Right}, {"Last outcome"}},
                       rows);
    table << CountersText() << ", in "
          << FormatDuration(std::chrono::duration_cast<milliseconds>(TClock::now() - FStarted)) << ". ";
    if (FFirstFailed) {
      table << "Exit status " << status << ": that of " << FFirstFailed->shownName << " at " << FFirstFailed->time
            << ", the first attempt that failed.\n";
    } else {
      table << "No attempt failed.\n";
    }
    FConsole.out << table.str() << std::flush;
    return status;
  }

  struct TFirstFailed {
    std::string shownName;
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
  TAdapterListing FListing;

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
