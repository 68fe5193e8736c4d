#include "PortRuns.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

#include "engine/uCommNotify.h"
#include "platform/FileAppend.h"
#include "run/JsonLine.h"
#include "run/ReportLog.h"
#include "run/UpdateEstimate.h"
#include "uitext/uNotifyText.h"
#include "uitext/uPrintableText.h"

namespace orv {

namespace key = json_key;
using std::chrono::milliseconds;

namespace {

std::string Text(const nlohmann::json& event, const char* key) {
  const auto it = event.find(key);
  return it != event.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::int64_t> Number(const nlohmann::json& event, const char* key) {
  const auto it = event.find(key);
  if (it == event.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

}  // namespace

TPortRun::TPortRun(std::string portName) : port(std::move(portName)), shownPort(PrintableText(port)) {}

int TPortRun::Status() const {
  if (exitStatus) return *exitStatus;
  return processStatus != 0 ? processStatus : kExitFatal;
}

TPortRunner::TPortRunner(const TCliOptions& options, TCliConsole& console, bool drawLines)
    : FOptions(options), FConsole(console), FDrawLines(drawLines) {}

void TPortRunner::Start(TPortRun& run) {
  run.started = TRunClock::now();
  run.startedAt = LocalTimeNow();
  try {
    auto process = std::make_unique<TChildProcess>(TThisProgram{}, PortProcessArguments(FOptions, run.port));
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
  run.ended = TRunClock::now();
  if (FOptions.json) {
    nlohmann::json end = JsonOutcome(run.Status(), run.tracker.State(), run.outcome);
    end[key::kPort] = run.port;
    FOutputLines.push_back(JsonLine(end));
  }
  if (!FDrawLines) FErrorLines.push_back("[" + run.shownPort + "] " + run.outcome);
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
    const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
    std::lock_guard lock(FMutex);
    if (event.is_object()) OnEvent(run, event);
    FChanged.notify_all();
  }
  const int status = run.process->Wait();
  std::lock_guard lock(FMutex);
  run.processStatus = status;
  run.done = true;
  run.ended = TRunClock::now();
  FChanged.notify_all();
}

void TPortRunner::ReadErrors(TPortRun& run) {
  std::string line;
  while (run.process->ReadErrorLine(line)) {
    std::lock_guard lock(FMutex);
    // Besides our own texts, a crashing process may leave any bytes there.
    run.errorLines.push_back(PrintableText(line));
    // Without lines drawn in place, what the process says goes on at once.
    if (!FDrawLines) FErrorLines.push_back("[" + run.shownPort + "] " + run.errorLines.back());
    FChanged.notify_all();
  }
}

// Called with the lock held.
void TPortRunner::OnEvent(TPortRun& run, nlohmann::json event) {
  const std::string text = Text(event, key::kText);
  const auto code = Number(event, key::kCode);
  const auto value = Number(event, key::kValue).value_or(0);
  bool reportLine = !code && !Number(event, key::kExitStatus) && !text.empty();
  if (code) {
    const auto codeValue = static_cast<std::int32_t>(*code);
    const auto notifyValue = static_cast<std::int32_t>(value);
    run.tracker.Observe(codeValue, notifyValue);
    const TNotifyReaction reaction = DescribeNotification(codeValue, notifyValue, run.port);
    run.attempt.Observe(codeValue, notifyValue, reaction.action);
    reportLine = reaction.toReport;
    if (codeValue == ncProgress) run.percent = notifyValue;
    if (codeValue == ncImageWritten) run.percent = 99;
    if (const auto left = Number(event, key::kRemainingMs)) {
      run.remaining = milliseconds(*left);
      run.remainingSince = TRunClock::now();
    }
  }
  if (const auto status = Number(event, key::kExitStatus)) {
    run.exitStatus = static_cast<int>(*status);
    run.outcome = Text(event, key::kOutcome);
    run.logLinesLost = static_cast<int>(Number(event, key::kLogLinesLost).value_or(0));
  }
  // Without lines drawn in place the process's own message went on already.
  if (const std::string logError = Text(event, key::kLogError); !logError.empty()) {
    run.logError = logError;
    if (FDrawLines) FNotices.push_back("[" + run.shownPort + "] cannot write to the log: " + logError);
  }
  if (const std::string recordError = Text(event, key::kRecordError); !recordError.empty() && FDrawLines)
    FNotices.push_back("[" + run.shownPort + "] cannot write to the record: " + recordError);
  // The progress line shows the percentage already.
  if (reportLine && code != ncProgress) run.step = text;
  if (FOptions.json) {
    event[key::kPort] = run.port;
    FOutputLines.push_back(JsonLine(event));
  } else if (reportLine && !FDrawLines) {
    FOutputLines.push_back("[" + run.shownPort + "] " + Text(event, key::kTime) + " -> " + text);
  }
}

void TPortRunner::Flush(const std::vector<TScreenLine>& screen, int bells) {
  for (const std::string& line : FOutputLines) FConsole.out << line << '\n';
  FConsole.out.flush();
  for (const std::string& line : FErrorLines) FConsole.err << line << '\n';
  FOutputLines.clear();
  FErrorLines.clear();
  if (FDrawLines) {
    const std::size_t columns = FConsole.ErrColumns();
    if (!FNotices.empty()) WriteAboveTheLines(columns);
    Draw(FitScreen(screen, columns), columns);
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
    for (const std::string& line : run.errorLines) lines.push_back("[" + run.shownPort + "] " + line);
  if (!run.exitStatus && !FOptions.logFile.empty()) {
    const auto log = [&](const std::string& text) {
      const std::string failure = AppendToFile(FOptions.logFile, ReportLogLine(run.port, text));
      if (failure.empty()) return;
      ++run.logLinesLost;
      if (run.logError.empty()) run.logError = failure;
    };
    // Why a process did not start; a crashed one has said nothing of it.
    if (!run.outcome.empty()) log(run.outcome);
    log(RunResultText(run.Status(), run.tracker.State()));
  }
  if (!run.exitStatus && !FOptions.recordFile.empty()) {
    TAttempt attempt = AttemptOf(run.attempt, FOptions.firmwareFile, run.port);
    attempt.adapter = AdapterText(run.port);
    attempt.started = run.startedAt;
    attempt.ended = LocalTimeNow();
    attempt.duration = std::chrono::duration_cast<milliseconds>(run.ended - run.started);
    attempt.exitStatus = run.Status();
    attempt.state = run.tracker.State();
    attempt.outcome = run.outcome.empty() ? kEndedWithoutResult : run.outcome;
    if (const std::string failure = AppendToRecord(FOptions.recordFile, attempt); !failure.empty())
      lines.push_back("[" + run.shownPort + "] " + LostRecordRowText(FOptions.recordFile, failure));
  }
  if (run.logLinesLost > 0)
    lines.push_back("[" + run.shownPort + "] " + LostLogLinesText(run.logLinesLost, FOptions.logFile, run.logError));
  return lines;
}

std::vector<std::string> PortProcessArguments(const TCliOptions& options, const std::string& port) {
  std::vector<std::string> args = options.sharedArgs;
  // On a bench, a logger taken off in the middle of its update must not hold
  // its slot until Ctrl-C: its runs are repeated a few times, not for ever.
  if (options.watch && !options.maxRepeats)
    args.insert(args.end(), {"--max-repeats", std::to_string(kBenchMaxRepeats)});
  // The questions were asked once, before any run started.
  args.insert(args.end(), {"--json", "--yes", "--stdin-control", "--", port});
  return args;
}

}  // namespace orv
