#include "SeveralPorts.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iomanip>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "JsonLine.h"
#include "LoggerState.h"
#include "ReportLog.h"
#include "UpdateEstimate.h"
#include "uCommNotify.h"
#include "uNotifyText.h"
#include "uPrintableText.h"

namespace orv {

namespace key = json_key;
namespace {

using TClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Terminal lines longer than this would wrap and spoil the redrawing.
constexpr std::size_t kMaxLineWidth = 79;
constexpr milliseconds kRedrawEvery{250};

// Cuts `text` to `width` bytes without splitting a UTF-8 character.
std::string CutTo(std::string text, std::size_t width) {
  if (text.size() <= width) return text;
  std::size_t end = width;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

// One port's process and what the runner knows of it. The fields below the
// process are guarded by the runner's mutex.
struct TPortRun {
  std::string port;
  std::string shownPort;  // printable: the prefixes, progress lines and the table show this
  std::unique_ptr<TChildProcess> process;
  std::thread outputReader;
  std::thread errorReader;

  TClock::time_point started;
  TClock::time_point ended;
  bool done = false;                 // its output ended and it was waited for
  int processStatus = 0;
  std::optional<int> exitStatus;     // from its final event
  std::string outcome;               // the text that ended its run
  std::string step;                  // its last report text
  int percent = -1;
  std::optional<milliseconds> remaining;  // at `remainingSince`
  TClock::time_point remainingSince;
  TLoggerStateTracker tracker;
  std::vector<std::string> errorLines;
  std::string logError;    // why its report log lost lines
  int logLinesLost = 0;

  // The exit status: the run's own; a process that ended without saying
  // (a crash) gives its process status, or 1.
  int Status() const {
    if (exitStatus) return *exitStatus;
    return processStatus != 0 ? processStatus : kExitFatal;
  }
};

class TSeveralPorts {
 public:
  TSeveralPorts(const TCliOptions& options, const std::vector<std::string>& ports, TCliConsole& console)
      : FOptions(options), FConsole(console), FDrawLines(console.errMovesCursor && !options.json) {
    for (const std::string& port : ports) {
      auto run = std::make_unique<TPortRun>();
      run->port = port;
      run->shownPort = PrintableText(port);
      FRuns.push_back(std::move(run));
    }
  }

  int Run() {
    for (auto& run : FRuns) Start(*run);
    std::unique_lock lock(FMutex);
    while (!AllDone()) {
      FChanged.wait_for(lock, kRedrawEvery);
      if (gInterrupted && !FCancelSent) {
        FCancelSent = true;
        for (auto& run : FRuns)
          if (!run->done) run->process->WriteInputLine(kCancelLine);
      }
      Flush();
    }
    Flush();
    lock.unlock();
    for (auto& run : FRuns) {
      // A process that could not be started has no readers.
      if (run->outputReader.joinable()) run->outputReader.join();
      if (run->errorReader.joinable()) run->errorReader.join();
    }
    return Summarize();
  }

 private:
  void Start(TPortRun& run) {
    run.started = TClock::now();
    try {
      run.process = std::make_unique<TChildProcess>(OwnProgramPath(), PortProcessArguments(FOptions, run.port));
    } catch (const std::exception& e) {
      std::lock_guard lock(FMutex);
      run.errorLines.push_back(PrintableText(std::string("cannot start a process for this port: ") + e.what()));
      run.processStatus = kExitFatal;
      run.done = true;
      run.ended = TClock::now();
      return;
    }
    run.outputReader = std::thread([this, &run] { ReadOutput(run); });
    run.errorReader = std::thread([this, &run] { ReadErrors(run); });
  }

  void ReadOutput(TPortRun& run) {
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
    run.ended = TClock::now();
    FChanged.notify_all();
  }

  void ReadErrors(TPortRun& run) {
    std::string line;
    while (run.process->ReadErrorLine(line)) {
      std::lock_guard lock(FMutex);
      // Besides our own texts, a crashing process may leave any bytes there.
      run.errorLines.push_back(PrintableText(line));
      // Without progress lines, what the process says goes on at once.
      if (!FDrawLines) FErrorLines.push_back("[" + run.shownPort + "] " + run.errorLines.back());
      FChanged.notify_all();
    }
  }

  static std::string Text(const nlohmann::json& event, const char* key) {
    const auto it = event.find(key);
    return it != event.end() && it->is_string() ? it->get<std::string>() : std::string();
  }

  static std::optional<std::int64_t> Number(const nlohmann::json& event, const char* key) {
    const auto it = event.find(key);
    if (it == event.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
  }

  // Called with the mutex held.
  void OnEvent(TPortRun& run, nlohmann::json event) {
    const std::string text = Text(event, key::kText);
    const auto code = Number(event, key::kCode);
    const auto value = Number(event, key::kValue).value_or(0);
    bool reportLine = !code && !Number(event, key::kExitStatus) && !text.empty();
    if (code) {
      const auto codeValue = static_cast<std::int32_t>(*code);
      const auto notifyValue = static_cast<std::int32_t>(value);
      run.tracker.Observe(codeValue, notifyValue);
      reportLine = DescribeNotification(codeValue, notifyValue, run.port).toReport;
      if (codeValue == ncProgress) run.percent = notifyValue;
      if (codeValue == ncImageWritten) run.percent = 99;
      if (const auto left = Number(event, key::kRemainingMs)) {
        run.remaining = milliseconds(*left);
        run.remainingSince = TClock::now();
      }
    }
    if (const auto status = Number(event, key::kExitStatus)) {
      run.exitStatus = static_cast<int>(*status);
      run.outcome = Text(event, key::kOutcome);
      run.logLinesLost = static_cast<int>(Number(event, key::kLogLinesLost).value_or(0));
    }
    // Without progress lines the process's own message went on already.
    if (const std::string logError = Text(event, key::kLogError); !logError.empty()) {
      run.logError = logError;
      if (FDrawLines) FNotices.push_back("[" + run.shownPort + "] cannot write to the log: " + logError);
    }
    // The progress line shows the percentage already.
    if (reportLine && code != ncProgress) run.step = text;
    if (FOptions.json) {
      event[key::kPort] = run.port;
      FOutputLines.push_back(JsonLine(event));
    } else if (reportLine && !FDrawLines) {
      FOutputLines.push_back("[" + run.shownPort + "] " + Text(event, key::kTime) + " -> " + text);
    }
  }

  bool AllDone() const {
    return std::all_of(FRuns.begin(), FRuns.end(), [](const auto& run) { return run->done; });
  }

  // Writes what came in since the last call; called with the mutex held.
  void Flush() {
    for (const std::string& line : FOutputLines) FConsole.out << line << '\n';
    FConsole.out.flush();
    for (const std::string& line : FErrorLines) FConsole.err << line << '\n';
    FConsole.err.flush();
    FOutputLines.clear();
    FErrorLines.clear();
    if (!FDrawLines) return;
    if (!FNotices.empty()) WriteAboveTheLines();
    Draw();
  }

  // The notices, where the progress lines stood; the lines follow below them.
  void WriteAboveTheLines() {
    std::ostringstream screen;
    if (!FLineWidths.empty()) screen << "\r\x1b[" << FLineWidths.size() << "A\x1b[J";
    for (const std::string& notice : FNotices) screen << CutTo(notice, kMaxLineWidth) << '\n';
    FConsole.err << screen.str();
    FNotices.clear();
    FLineWidths.clear();
  }

  std::string ProgressLine(const TPortRun& run, std::size_t portWidth) const {
    std::ostringstream line;
    line << std::left << std::setw(static_cast<int>(portWidth)) << run.shownPort << "  ";
    if (run.done) {
      line << (run.Status() == kExitCompleted ? std::string("done") : "exit " + std::to_string(run.Status())) << "  "
           << LoggerStateSummary(run.tracker.State());
    } else {
      line << std::right << std::setw(3) << std::max(run.percent, 0) << "%  ";
      if (run.remaining) {
        const auto passed = std::chrono::duration_cast<milliseconds>(TClock::now() - run.remainingSince);
        line << std::left << std::setw(14) << (FormatDuration(std::max(*run.remaining - passed, milliseconds(0))) + " left");
      } else {
        line << std::string(14, ' ');
      }
      line << "  " << run.step;
    }
    return CutTo(line.str(), kMaxLineWidth);
  }

  // The progress lines, drawn over the last ones. The cursor goes up with
  // an escape sequence; each line is padded with spaces over a longer
  // earlier one.
  void Draw() {
    std::size_t portWidth = 0;
    for (const auto& run : FRuns) portWidth = std::max(portWidth, run->shownPort.size());
    portWidth = std::min<std::size_t>(portWidth, 32);
    std::ostringstream screen;
    // Spaces over a "^C" that the terminal echoed below the lines.
    screen << "\r    \r";
    if (!FLineWidths.empty()) screen << "\x1b[" << FLineWidths.size() << 'A';
    FLineWidths.resize(FRuns.size(), 0);
    for (std::size_t i = 0; i < FRuns.size(); ++i) {
      const std::string line = ProgressLine(*FRuns[i], portWidth);
      screen << '\r' << line << std::string(FLineWidths[i] > line.size() ? FLineWidths[i] - line.size() : 0, ' ')
             << '\n';
      FLineWidths[i] = line.size();
    }
    FConsole.err << screen.str() << std::flush;
  }

  // A process that ended without its final event wrote no result to the
  // report log; the runner writes it.
  void LogResultOfCrashedRun(TPortRun& run) {
    if (FOptions.logFile.empty()) return;
    const std::string failure =
        AppendToReportLog(FOptions.logFile, ReportLogLine(run.port, RunResultText(run.Status(), run.tracker.State())));
    if (failure.empty()) return;
    ++run.logLinesLost;
    if (run.logError.empty()) run.logError = failure;
  }

  int Summarize() {
    std::size_t portWidth = 4;
    for (const auto& run : FRuns) portWidth = std::max(portWidth, run->shownPort.size());
    const TPortRun* firstFailed = nullptr;
    int updated = 0;
    for (const auto& run : FRuns) {
      if (run->Status() == kExitCompleted) {
        ++updated;
      } else if (!firstFailed) {
        firstFailed = run.get();
      }
    }
    const int status = firstFailed ? firstFailed->Status() : kExitCompleted;

    // What a process said before it ended without its final event (a crash);
    // without progress lines it was shown as it came.
    for (const auto& run : FRuns) {
      if (run->exitStatus || !FDrawLines) continue;
      for (const std::string& line : run->errorLines) FConsole.err << "[" << run->shownPort << "] " << line << '\n';
    }
    for (const auto& run : FRuns) {
      if (!run->exitStatus) LogResultOfCrashedRun(*run);
      if (run->logLinesLost > 0)
        FConsole.err << "[" << run->shownPort << "] " << LostLogLinesText(run->logLinesLost, FOptions.logFile, run->logError)
                     << '\n';
    }

    if (FOptions.json) {
      nlohmann::json end{{key::kTime, TimeStampNow()}, {key::kExitStatus, status}, {key::kUpdated, updated},
                         {key::kPorts, FRuns.size()}};
      if (firstFailed) end[key::kFirstFailedPort] = firstFailed->port;
      FConsole.out << JsonLine(end) << std::endl;
      return status;
    }
    std::ostringstream table;
    table << std::left << std::setw(static_cast<int>(portWidth)) << "Port" << "  Status  " << std::setw(38)
          << "Logger state" << "  " << std::setw(14) << "Time" << "  Outcome\n";
    for (const auto& run : FRuns) {
      const auto took = std::chrono::duration_cast<milliseconds>(run->ended - run->started);
      table << std::setw(static_cast<int>(portWidth)) << run->shownPort << "  " << std::setw(6) << run->Status() << "  "
            << std::setw(38) << LoggerStateSummary(run->tracker.State()) << "  " << std::setw(14)
            << FormatDuration(took) << "  "
            << (run->outcome.empty() ? "ended without a result" : run->outcome) << '\n';
    }
    if (!firstFailed) {
      table << "All " << FRuns.size() << " loggers updated.\n";
    } else {
      table << updated << " of " << FRuns.size() << " loggers updated. Exit status " << status << ": that of "
            << firstFailed->shownPort << ", the first port in the order given that failed.\n";
    }
    FConsole.out << table.str() << std::flush;
    return status;
  }

  const TCliOptions& FOptions;
  TCliConsole& FConsole;
  const bool FDrawLines;
  std::vector<std::unique_ptr<TPortRun>> FRuns;

  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<std::string> FOutputLines;  // for standard output, in order of arrival
  std::deque<std::string> FErrorLines;   // for standard error
  std::deque<std::string> FNotices;      // for standard error, above the progress lines
  std::vector<std::size_t> FLineWidths;  // of the progress lines on screen
  bool FCancelSent = false;
};

}  // namespace

std::vector<std::string> PortProcessArguments(const TCliOptions& options, const std::string& port) {
  std::vector<std::string> args = options.sharedArgs;
  // The questions were asked once, before any run started.
  args.insert(args.end(), {"--json", "--yes", "--stdin-control", "--", port});
  return args;
}

int RunOnSeveralPorts(const TCliOptions& options, const std::vector<std::string>& ports, TCliConsole& console) {
  return TSeveralPorts(options, ports, console).Run();
}

}  // namespace orv
