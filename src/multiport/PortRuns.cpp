#include "PortRuns.h"

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <utility>
#include <variant>

#include "engine/uCommNotify.h"
#include "run/ExitStatus.h"
#include "run/ReportLog.h"
#include "run/UpdateEstimate.h"
#include "uitext/uNotifyText.h"
#include "uitext/uPrintableText.h"

namespace orv {

using std::chrono::milliseconds;

namespace {

// The text of the report line that an event of a port process makes, where it makes one.
using TReportText = std::optional<std::string>;

template <class... TVisit>
struct TOverloaded : TVisit... {
  using TVisit::operator()...;
};

// What the runner follows of a notification of the run: the logger's state
// and the attempt's row for a process that ends without its final event, the
// percent, the time left and the last step.
TReportText FollowNotification(TPortRun& run, const TNotifyEvent& notification) {
  const std::int32_t code = notification.code;
  const std::int32_t value = notification.value;
  run.tracker.Observe(code, value);
  const TNotifyReaction reaction = DescribeNotification(code, value, run.port);
  run.attempt.Observe(code, value, reaction.action);
  if (code == ncProgress) run.percent = value;
  if (code == ncImageWritten) run.percent = 99;
  if (notification.remaining) {
    run.remaining = notification.remaining;
    run.remainingSince = TRunClock::now();
  }
  if (!reaction.toReport) return std::nullopt;
  // The progress line shows the percentage already.
  if (code != ncProgress) run.step = notification.text;
  return notification.text;
}

}  // namespace

std::string TaggedLine(std::string_view tag, std::string_view text) {
  std::string line = "[";
  line.append(tag).append("] ").append(text);
  return line;
}

TPortRun::TPortRun(std::string portName, std::string slotLabel)
    : port(std::move(portName)),
      label(std::move(slotLabel)),
      shownName(ShownName(port, label)) {}

int TPortRun::Status() const {
  if (exitStatus) return *exitStatus;
  return processStatus != 0 ? processStatus : kExitFatal;
}

TLoggerState TPortRun::State() const { return loggerState.value_or(tracker.State()); }

std::string TPortRun::Outcome() const { return outcome.empty() ? kEndedWithoutResult : outcome; }

TPortRunner::TPortRunner(const TCliOptions& options, TCliConsole& console, bool drawLines, TAttemptSink* record)
    : FOptions(options), FRecord(record), FConsole(console), FDrawLines(drawLines) {}

void TPortRunner::Start(TPortRun& run) {
  run.attempt = TAttemptTracker();  // it begins with its process
  try {
    auto process = std::make_unique<TChildProcess>(TThisProgram{}, PortProcessArguments(FOptions, run));
    std::lock_guard lock(FMutex);
    run.process = std::move(process);
    if (run.cancelAsked) run.process->WriteInputLine(kCancelLine);
  } catch (const std::exception& e) {
    std::lock_guard lock(FMutex);
    EndWithoutProcess(run, e.what());
    return;
  }
  run.outputReader = std::thread([this, &run] { ReadOutput(run); });
  run.errorReader = std::thread([this, &run] { ReadErrors(run); });
}

// With the lock held. Why goes out in every mode: as the run's last event
// with --json, at once as a line of its port's without lines drawn in place,
// and with lines drawn, when the run is finished (see Finish); the run's
// outcome, for the record and the summary, says it as well.
void TPortRunner::EndWithoutProcess(TPortRun& run, const std::string& why) {
  run.outcome = PrintableText("cannot start a process for this port: " + why);
  run.errorLines.push_back(run.outcome);
  run.processStatus = kExitFatal;
  run.done = true;
  run.attempt.End();
  if (FOptions.json)
    FOutputLines.push_back(
        RunEventLine({.what = TRunOutcomeEvent{run.Status(), run.State(), run.outcome},
                      .port = run.port,
                      .label = TextIfAny(run.label)}));
  if (!FDrawLines) FErrorLines.push_back(TaggedLine(run.shownName, run.outcome));
  FChanged.notify_all();
}

void TPortRunner::Join(TPortRun& run) {
  // A process that could not be started has no readers.
  if (run.outputReader.joinable()) run.outputReader.join();
  if (run.errorReader.joinable()) run.errorReader.join();
}

void TPortRunner::Cancel(TPortRun& run) {
  run.cancelAsked = true;
  if (!run.done && run.process) run.process->WriteInputLine(kCancelLine);
}

void TPortRunner::WaitForChange(std::unique_lock<std::mutex>& lock, milliseconds timeout) {
  FChanged.wait_for(lock, timeout);
}

void TPortRunner::ReadOutput(TPortRun& run) {
  std::string line;
  while (run.process->ReadOutputLine(line)) {
    std::optional<TRunEvent> event = DecodeRunEvent(line);
    std::lock_guard lock(FMutex);
    if (event) OnEvent(run, std::move(*event));
    FChanged.notify_all();
  }
  const int status = run.process->Wait();
  std::lock_guard lock(FMutex);
  run.processStatus = status;
  run.done = true;
  run.attempt.End();
  FChanged.notify_all();
}

void TPortRunner::ReadErrors(TPortRun& run) {
  std::string line;
  while (run.process->ReadErrorLine(line)) {
    std::lock_guard lock(FMutex);
    // Besides our own texts, a crashing process may leave any bytes there.
    run.errorLines.push_back(PrintableText(line));
    // Without lines drawn in place, what the process says goes on at once.
    if (!FDrawLines) FErrorLines.push_back(TaggedLine(run.shownName, run.errorLines.back()));
    FChanged.notify_all();
  }
}

// Called with the lock held. A line that is no event, or a garbled one, never
// gets here.
void TPortRunner::OnEvent(TPortRun& run, TRunEvent event) {
  // The row is this process's to record, and no one else's to read.
  if (const auto* row = std::get_if<TAttemptRowEvent>(&event.what)) {
    run.processRow = row->attempt;
    return;
  }
  const TReportText reportText = std::visit(
      TOverloaded{
          [&](const TReportLineEvent& line) -> TReportText {
            run.step = line.text;
            return line.text;
          },
          [&](const TNotifyEvent& notification) { return FollowNotification(run, notification); },
          [&](const TRunOutcomeEvent& outcome) -> TReportText {
            run.exitStatus = outcome.exitStatus;
            run.loggerState = outcome.state;
            run.outcome = outcome.outcome;
            run.logLinesLost = outcome.logLinesLost;
            return std::nullopt;
          },
          // Without lines drawn in place the process's own message went on already.
          [&](const TLogErrorEvent& error) -> TReportText {
            run.logError = error.failure;
            if (FDrawLines) FNotices.push_back(TaggedLine(run.shownName, "cannot write to the log: " + error.failure));
            return std::nullopt;
          },
          [&](const TRecordErrorEvent& error) -> TReportText {
            if (FDrawLines)
              FNotices.push_back(TaggedLine(run.shownName, "cannot write to the record: " + error.failure));
            return std::nullopt;
          },
          // Another logger in its place the process says on its standard
          // error; the other kinds are the runner's and the bench's own.
          [](const auto&) -> TReportText { return std::nullopt; },
      },
      event.what);
  if (FOptions.json) {
    event.port = run.port;
    event.label = TextIfAny(run.label);
    FOutputLines.push_back(RunEventLine(event));
  } else if (reportText && !FDrawLines) {
    FOutputLines.push_back(TaggedLine(run.shownName, ReportLine(event.time, *reportText)));
  }
}

// With the lock held. Above the lines drawn in place, when there are any.
void TPortRunner::TakeRecordNews() {
  if (!FRecord) return;
  for (const TRecordNews& news : FRecord->TakeNews()) {
    if (FOptions.json && news.event) FOutputLines.push_back(RunEventLine({*news.event}));
    (FDrawLines ? FNotices : FErrorLines).push_back(CliMessage(news.text));
  }
}

// The lines queued for standard output and standard error. With the lock held.
void TPortRunner::WriteQueuedLines() {
  for (const std::string& line : FOutputLines) FConsole.out << line << '\n';
  FConsole.out.flush();
  for (const std::string& line : FErrorLines) FConsole.err << line << '\n';
  FOutputLines.clear();
  FErrorLines.clear();
}

void TPortRunner::Flush(const TScreenSource& screen, TRedraw redraw, int bells) {
  TakeRecordNews();
  WriteQueuedLines();
  const auto now = TRunClock::now();
  // A bell rings for a line that has changed: it is drawn with it.
  if (FDrawLines && (redraw == TRedraw::Now || !FNotices.empty() || bells > 0 || now >= FNextDraw)) {
    const std::size_t columns = FConsole.ErrColumns();
    if (!FNotices.empty()) WriteAboveTheLines(columns);
    Draw(FitScreen(screen(), columns), columns);
    FNextDraw = now + kRedrawGap;
  }
  if (bells > 0) FConsole.err << std::string(static_cast<std::size_t>(bells), '\a');
  FConsole.err.flush();
}

// How many rows up the lines drawn last begin. A terminal made narrower may
// have wrapped them onto more rows (some do, some cut them): then nothing
// above is overwritten, and the lines are drawn afresh below.
std::size_t TPortRunner::RowsUpToTheLines(std::size_t columns) const {
  return columns >= FDrawnColumns ? FLinesDrawn : 0;
}

// The notices, where the lines drawn in place stood; the lines follow below
// them. A notice may wrap: the lines are drawn afresh below wherever it ends.
void TPortRunner::WriteAboveTheLines(std::size_t columns) {
  std::ostringstream screen;
  if (const std::size_t up = RowsUpToTheLines(columns); up > 0) screen << "\r\x1b[" << up << "A\x1b[J";
  for (const std::string& notice : FNotices) screen << notice << '\n';
  FConsole.err << screen.str();
  FNotices.clear();
  FLinesDrawn = 0;
}

// The lines, drawn over the last ones: the cursor goes up with an escape
// sequence, and each line clears what is left of the one it overwrites.
void TPortRunner::Draw(const std::vector<std::string>& screen, std::size_t columns) {
  std::ostringstream out;
  // Spaces over a "^C" that the terminal echoed below the lines.
  out << "\r    \r";
  const std::size_t up = RowsUpToTheLines(columns);
  if (up > 0) out << "\x1b[" << up << 'A';
  // Lines that are no longer drawn are cleared.
  const std::size_t drawn = std::max(up, screen.size());
  for (std::size_t i = 0; i < drawn; ++i) out << '\r' << (i < screen.size() ? screen[i] : std::string()) << "\x1b[K\n";
  FLinesDrawn = drawn;
  FDrawnColumns = columns;
  FConsole.err << out.str();
}

std::vector<TLinePart> TPortRunner::ProgressParts(const TPortRun& run) const {
  std::ostringstream line;
  line << std::right << std::setw(3) << std::max(run.percent, 0) << "%  ";
  if (run.remaining) {
    const auto passed = std::chrono::duration_cast<milliseconds>(TRunClock::now() - run.remainingSince);
    const milliseconds left = std::max(*run.remaining - passed, milliseconds(0));
    line << std::left << std::setw(14) << (FormatDuration(left) + " left");
  } else {
    line << std::string(14, ' ');
  }
  return {{line.str()}, {"  " + run.step, TGiveWay::Step}};
}

std::vector<std::string> TPortRunner::Finish(TPortRun& run) {
  std::vector<std::string> lines;
  // What a process said before it ended without its final event; without
  // lines drawn in place it was shown as it came.
  if (!run.exitStatus && FDrawLines)
    for (const std::string& line : run.errorLines) lines.push_back(TaggedLine(run.shownName, line));
  if (!run.exitStatus && !FOptions.logFile.empty()) {
    const auto log = [&](const std::string& text) {
      const std::string failure = AppendToReportLog(FOptions.logFile, run.port, text);
      if (failure.empty()) return;
      ++run.logLinesLost;
      if (run.logError.empty()) run.logError = failure;
    };
    // Why a process did not start; a crashed one has said nothing of it.
    if (!run.outcome.empty()) log(run.outcome);
    log(RunResultText(run.Status(), run.State()));
  }
  // A process that sent its row has recorded its attempt, also when it
  // crashed before its final event.
  std::string lostRow;
  if (FRecord && run.processRow) {
    lostRow = FRecord->AppendFromPortProcess(*run.processRow);
  } else if (FRecord && !run.exitStatus) {
    lostRow = FRecord->Append(run.attempt.Row({.port = run.port,
                                               .adapter = AdapterText(run.port),
                                               .firmwareFile = FOptions.firmwareFile,
                                               .exitStatus = run.Status(),
                                               .state = run.State(),
                                               .outcome = run.Outcome(),
                                               .label = run.label}));
  }
  if (!lostRow.empty()) lines.push_back(TaggedLine(run.shownName, FRecord->LostRowText(lostRow)));
  if (run.logLinesLost > 0)
    lines.push_back(TaggedLine(run.shownName, LostLogLinesText(run.logLinesLost, FOptions.logFile, run.logError)));
  return lines;
}

void TPortRunner::CloseRecord() {
  if (!FRecord) return;
  const std::vector<std::string> closing = FRecord->Close();
  std::lock_guard lock(FMutex);
  TakeRecordNews();
  // Below the lines drawn in place, which stay as they were last drawn.
  for (std::string& notice : FNotices) FErrorLines.push_back(std::move(notice));
  FNotices.clear();
  for (const std::string& line : closing) FErrorLines.push_back(CliMessage(line));
  WriteQueuedLines();
  FConsole.err.flush();
}

std::optional<std::string> TextIfAny(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional(text);
}

std::string ShownName(const std::string& port, const std::string& label) {
  return PrintableText(label.empty() ? port : label);
}

std::vector<std::string> PortProcessArguments(const TCliOptions& options, const TPortRun& run) {
  std::vector<std::string> args = options.sharedArgs;
  if (!run.label.empty()) args.insert(args.end(), {"--label", run.label});
  // On a bench, a logger taken off in the middle of its update must not hold
  // its slot until Ctrl-C: its runs are repeated a few times, not for ever.
  if (options.watch && !options.maxRepeats)
    args.insert(args.end(), {"--max-repeats", std::to_string(kBenchMaxRepeats)});
  args.push_back("--json");
  // The rows for a database go there through this process.
  if (std::any_of(options.records.begin(), options.records.end(), IsDatabaseRecord)) args.push_back("--attempt-row");
  // The questions were asked once, before any run started.
  args.insert(args.end(), {"--yes", "--stdin-control", "--", run.port});
  return args;
}

}  // namespace orv
