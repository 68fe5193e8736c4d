#pragma once
// What the runner of several ports and the bench share: a process of this
// program per port and run (--json --yes --stdin-control), what its events
// say of the run, and the console that all of them write to. One lock guards
// every run's state and the console's queues; the readers of a process take
// it for each event.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ScreenLines.h"
#include "cli/CliOptions.h"
#include "cli/CliUpdate.h"
#include "platform/ChildProcess.h"
#include "run/AttemptRecord.h"
#include "run/LoggerState.h"
#include "run/RunEvent.h"

namespace orv {

// The outcome of a port process that ended without its final event.
inline constexpr const char* kEndedWithoutResult = "ended without a result";

using TRunClock = std::chrono::steady_clock;

// The lines drawn in place on a terminal, made only when they are drawn.
using TScreenSource = std::function<std::vector<TScreenLine>()>;

// The pause after which the loops of the runner of several ports and of the
// bench wake without an event, to redraw their lines.
inline constexpr std::chrono::milliseconds kRedrawEvery{250};

// Every event of a port process wakes the runner, and a bench of many slots
// has several a second: the lines are redrawn at most this often meanwhile.
inline constexpr std::chrono::milliseconds kRedrawGap{200};
// So that a wake without an event always redraws.
static_assert(kRedrawGap < kRedrawEvery);

enum class TRedraw {
  WhenDue,  // kRedrawGap after the last drawing; at once when notices go above the lines or a bell rings
  Now,      // the lines as they end
};

// One port's process and what the runner knows of it. The fields below the
// readers are guarded by the runner's lock.
struct TPortRun {
  explicit TPortRun(std::string portName, std::string slotLabel = {});

  std::string port;
  std::string label;      // of its bench slot; empty for one without
  // The label, or without one the port, made printable: the prefixes, progress
  // lines and tables show this.
  std::string shownName;
  std::unique_ptr<TChildProcess> process;  // set under the runner's lock
  std::thread outputReader;
  std::thread errorReader;

  bool done = false;                 // its output ended and it was waited for
  int processStatus = 0;
  std::optional<int> exitStatus;     // from its final event
  std::optional<TLoggerState> loggerState;  // from its final event
  std::string outcome;               // the text that ended its run, or why its process did not start
  std::string step;                  // its last report text
  int percent = -1;
  std::optional<std::chrono::milliseconds> remaining;  // at `remainingSince`
  TRunClock::time_point remainingSince;
  TLoggerStateTracker tracker;  // for a process that ends without its final event
  TAttemptTracker attempt;      // from its process's start to its end
  std::optional<TAttempt> processRow;  // the row that its process sent (--attempt-row)
  std::vector<std::string> errorLines;
  std::string logError;    // why its report log lost lines
  int logLinesLost = 0;
  bool cancelAsked = false;  // before its process was there, perhaps

  // The exit status: the run's own; a process that ended without saying
  // (a crash) gives its process status, or 1.
  int Status() const;
  // The logger's state: as the run's final event says it; after a process
  // that ended without saying, as its notifications tell.
  TLoggerState State() const;
  // The text that ended the run, or kEndedWithoutResult for a process that
  // ended without saying.
  std::string Outcome() const;
};

class TPortRunner {
 public:
  // `drawLines`: the console shows lines redrawn in place (a terminal that
  // takes cursor movements, without --json); otherwise the report lines go
  // out as they come, each after its port.
  // The rows of attempts without a process of their own go to `record`
  // (--record), if there is one.
  TPortRunner(const TCliOptions& options, TCliConsole& console, bool drawLines, TAttemptSink* record);

  const TCliOptions& Options() const { return FOptions; }
  TAttemptSink* Record() const { return FRecord; }
  bool DrawsLines() const { return FDrawLines; }
  std::mutex& Mutex() { return FMutex; }

  // Starts the process of `run`; from then on its readers update `run` under
  // the lock. A process that cannot start leaves `run` done, with why in its
  // outcome and error lines, and said on the console. Called without the lock.
  void Start(TPortRun& run);
  // Blocks until the readers of `run` have ended (its process has ended and
  // was waited for). Called without the lock.
  void Join(TPortRun& run);
  // Asks the run's process to cancel its run, when it still runs; a run whose
  // process is still to start is cancelled when it has started. With the lock
  // held.
  void Cancel(TPortRun& run);

  // Waits, with the lock held in `lock`, until a reader reports a change,
  // Notify is called or `timeout` has passed.
  void WaitForChange(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout);
  void Notify() { FChanged.notify_all(); }

  // Lines for standard output, for standard error, and notices for standard
  // error that stay above the lines redrawn in place. With the lock held.
  void Out(std::string line) { FOutputLines.push_back(std::move(line)); }
  void Err(std::string line) { FErrorLines.push_back(std::move(line)); }
  void Notice(std::string line) { FNotices.push_back(std::move(line)); }
  // Writes what was queued since the last call, then, when drawing and as
  // `redraw` says, the lines that `screen` makes over the lines drawn before,
  // fitted to the terminal's width; `bells` bell characters ring after it.
  // With the lock held.
  void Flush(const TScreenSource& screen, TRedraw redraw, int bells = 0);

  // A run under way as a line shows it: percent, time left, last step.
  std::vector<TLinePart> ProgressParts(const TPortRun& run) const;

  // After a run's process has ended: hands the row that it sent to the
  // record's sinks that it leaves to this process, and writes what a process
  // that ended without its final event (a crash) did not write, its result
  // to the report log and its row to the record; returns the lines that the
  // user is still to read about it (what a crashed process said, when the
  // console drew lines; the lines its report log lost). Without the lock.
  std::vector<std::string> Finish(TPortRun& run);

  // After the last run has finished, before the summary: waits a short while
  // for the record's rows on their way, then writes what the record still
  // has to tell and what became of the rows that did not arrive. Without the
  // lock, once no reader is left.
  void CloseRecord();

 private:
  void ReadOutput(TPortRun& run);
  void ReadErrors(TPortRun& run);
  void OnEvent(TPortRun& run, TRunEvent event);
  void TakeRecordNews();
  void WriteQueuedLines();
  void EndWithoutProcess(TPortRun& run, const std::string& why);
  void WriteAboveTheLines(std::size_t columns);
  void Draw(const std::vector<std::string>& screen, std::size_t columns);
  std::size_t RowsUpToTheLines(std::size_t columns) const;

  const TCliOptions& FOptions;
  TAttemptSink* FRecord;
  TCliConsole& FConsole;
  const bool FDrawLines;

  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<std::string> FOutputLines;  // for standard output, in order of arrival
  std::deque<std::string> FErrorLines;   // for standard error
  std::deque<std::string> FNotices;      // for standard error, above the lines drawn in place
  std::size_t FLinesDrawn = 0;    // on screen, one row each
  std::size_t FDrawnColumns = 0;  // the terminal's width when they were drawn
  TRunClock::time_point FNextDraw;  // when the lines may be redrawn
};

// One of the lines that the runs of several ports write to one console:
// whose it is in brackets (a port as shown, or "bench"), then the text.
std::string TaggedLine(std::string_view tag, std::string_view text);

// The repeats of a bench slot's runs when --max-repeats is not given.
inline constexpr int kBenchMaxRepeats = 3;

// A text for an event's optional field: none for an empty one (a run or slot
// without a label, a slot whose adapter was never found).
std::optional<std::string> TextIfAny(const std::string& text);

// What lines, prefixes and tables show for a run or slot: its label, or
// without one its port, made printable.
std::string ShownName(const std::string& port, const std::string& label);

// The arguments of one port's process.
std::vector<std::string> PortProcessArguments(const TCliOptions& options, const TPortRun& run);

}  // namespace orv
