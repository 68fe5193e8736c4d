#include "CliUpdate.h"

#include <algorithm>
#include <chrono>
#include <iomanip>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "catalogue/uFWVersions.h"
#include "engine/uOptions.h"
#include "link/OpenFailure.h"
#include "run/AttemptRecord.h"
#include "run/ExitStatus.h"
#include "run/LoggerProbe.h"
#include "run/LoggerState.h"
#include "run/OpenFailureAdvice.h"
#include "run/ReportLog.h"
#include "run/RunEvent.h"
#include "run/RunLoop.h"
#include "run/UpdateEstimate.h"
#include "uitext/TextTable.h"
#include "uitext/uNotifyText.h"
#include "uitext/uPrintableText.h"

namespace orv {

namespace {

// The desktop program's window, as far as a terminal has one: report, message
// texts, progress bar. Also the report log, the time the update takes and
// the logger's state at the end.
class TCliWindow {
 public:
  TCliWindow(TCliConsole& console, const TCliOptions& options, const std::string& port, TAttemptSink* record)
      : FConsole(console),
        FOptions(options),
        FPort(port),
        FRecord(record) {
    // Asked before the run: the adapter may be gone at its end.
    if (RowWanted()) FAdapter = AdapterText(port);
  }
  ~TCliWindow() { ClearBar(); }

  // Standard error for a message of the command line's own, the bar cleared.
  std::ostream& Error() {
    ClearBar();
    return FConsole.err;
  }

  void Report(const std::string& text) {
    ClearBar();
    if (FOptions.json) {
      WriteEvent(TReportLineEvent{text});
    } else {
      FConsole.out << ReportLineNow(text) << '\n';
    }
    FConsole.out.flush();
    Log(text);
    DrawBar();
  }

  void Show(std::int32_t code, std::int32_t value, const TNotifyReaction& reaction) {
    TellRecordNews();
    if (code == ncDeviceClass) FLastRunsAnswer = TLoggerAnswer{static_cast<std::uint16_t>(value), 0};
    if (code == ncFirmwareVersion && FLastRunsAnswer) FLastRunsAnswer->version = static_cast<std::uint16_t>(value);
    FTracker.Observe(code, value);
    FAttempt.Observe(code, value, reaction.action);
    ClearBar();
    if (code == ncUpdateBegins) FEstimate.emplace(gSelectedImage);
    if (FOptions.json) {
      TNotifyEvent event{code, value, reaction.text};
      if (code == ncUpdateBegins) event.estimate = FEstimate->Total();
      if (FEstimate) event.remaining = FEstimate->RemainingAfter(code, value);
      WriteEvent(event);
    } else if (reaction.toReport) {
      FConsole.out << ReportLineNow(reaction.text) << '\n';
    }
    FConsole.out.flush();
    if (reaction.toReport) {
      Log(reaction.text);
      FOutcome = reaction.text;
    }
    if (code == ncUpdateBegins)
      FConsole.err << WholeUpdateText(*FEstimate) << '\n';
    if (reaction.action == TNotifyAction::Progress) FPercent = value;
    // The report stops below 99 %; the bar shows what is left after the blocks.
    if (code == ncImageWritten) FPercent = 99;
    if (reaction.action == TNotifyAction::Complete) FPercent = 100;
    if (reaction.toBox) FConsole.err << WithPlainLineBreaks(reaction.text) << std::endl;
    if (reaction.action == TNotifyAction::Complete || reaction.action == TNotifyAction::Failed) FPercent = -1;
    DrawBar();
  }

  // A run begins: what the logger answers now is still to come.
  void StartingRun() { FLastRunsAnswer.reset(); }

  // Whether the runs so far erased the logger's application: a repeat then
  // takes the logger only from its bootloader (gBootloaderOnly).
  bool ApplicationErased() const { return FTracker.State() == TLoggerState::InBootloader; }

  // Before a repeat: whether the logger that the runs began with may still be
  // on the port. A logger that answers as that one cannot (an application
  // where the runs had erased it, say), to the last run or to a question
  // asked now, was put on in its place: then the attempt ends, with the state
  // that the runs left the one taken off in, and the new logger is not
  // updated under it.
  bool SameLoggerStillOn() {
    const TLoggerState state = FTracker.State();
    if (state == TLoggerState::NotChanged || !FAttempt.ClassBefore() || !FAttempt.VersionBefore()) return true;
    const TLoggerAnswer before{*FAttempt.ClassBefore(), *FAttempt.VersionBefore()};
    const TLoggerAnswer image = FAttempt.Image() ? ImageAnswer(*FAttempt.Image()) : TLoggerAnswer{};
    const auto another = [&](const TLoggerAnswer& answer) { return !MayBeTheSameLogger(state, before, image, answer); };
    std::optional<TLoggerAnswer> other;
    if (FLastRunsAnswer && another(*FLastRunsAnswer)) {
      other = FLastRunsAnswer;
    } else {
      TLoggerProbe probe(FPort);
      const TProbeAnswer asked = probe.Ask();
      if (asked.kind == TProbeAnswer::TKind::Answered && another(asked.logger)) other = asked.logger;
    }
    if (!other) return true;
    const std::string runs = LoggerAnswerText(*other);
    FOutcome = "Taken off: another logger answers in its place, it runs " + runs;
    Error() << "Another logger answers on " << PrintableText(FPort) << ", it runs " << runs
            << ": the one that was being updated was taken off. Its update ends here; run the update again for "
               "the new one.\n";
    if (FOptions.json) WriteEvent(TAnotherLoggerEvent{runs});
    return false;
  }

  // The end of the last run: the logger's state on standard error, the final
  // JSON event and the log's closing line.
  void Finish(int status) {
    ClearBar();
    const TLoggerState state = FTracker.State();
    FConsole.err << LoggerStateAdvice(state) << std::endl;
    Log(RunResultText(status, state));
    if (RowWanted()) Record(status, state);
    if (FRecord) CloseRecord();
    if (FLogLinesLost > 0)
      FConsole.err << CliMessage(LostLogLinesText(FLogLinesLost, FOptions.logFile, FLogFailure)) << std::endl;
    if (FOptions.json) WriteEvent(TRunOutcomeEvent{status, state, FOutcome, FLogLinesLost});
  }

 private:
  // One event of the JSON output, on a line of its own.
  void WriteEvent(TRunEventKind what) {
    TRunEvent event{std::move(what)};
    if (!FOptions.label.empty()) event.label = FOptions.label;
    FConsole.out << RunEventLine(event) << std::endl;
  }

  // A line that the log does not take is said at once (the first time) and
  // counted; the run goes on.
  void Log(const std::string& text) {
    if (FOptions.logFile.empty()) return;
    const std::string failure = AppendToReportLog(FOptions.logFile, FPort, text);
    if (failure.empty()) return;
    if (FLogLinesLost++ > 0) return;
    FLogFailure = failure;
    ClearBar();
    FConsole.err << CliMessage("cannot write to the log " + QuotedText(FOptions.logFile) + ": " + failure +
                               "; the update goes on.")
                 << std::endl;
    if (FOptions.json) WriteEvent(TLogErrorEvent{failure});
  }

  // The attempt's row goes to the record, and to the process that runs this
  // one when it asks for it (--attempt-row).
  bool RowWanted() const { return FRecord || FOptions.attemptRow; }

  // The attempt's row in the record; a row that the record does not take is
  // said, and the run's result stands. With --attempt-row then as an event:
  // the process that gets it takes the row as recorded here.
  void Record(int status, TLoggerState state) {
    FAttempt.End();
    const TAttempt row = FAttempt.Row({.port = FPort,
                                       .adapter = FAdapter,
                                       .firmwareFile = FOptions.firmwareFile,
                                       .exitStatus = status,
                                       .state = state,
                                       .outcome = FOutcome,
                                       .label = FOptions.label});
    const std::string failure = FRecord ? FRecord->Append(row) : std::string();
    if (!failure.empty()) {
      FConsole.err << CliMessage(FRecord->LostRowText(failure)) << std::endl;
      if (FOptions.json) WriteEvent(TRecordErrorEvent{failure});
    }
    if (FOptions.attemptRow) WriteEvent(TAttemptRowEvent{row});
  }

  // What the record tells of itself (a database gone away or back): on
  // standard error, and with --json as its events.
  void TellRecordNews() {
    if (!FRecord) return;
    for (const TRecordNews& news : FRecord->TakeNews()) {
      ClearBar();
      FConsole.err << CliMessage(news.text) << std::endl;
      if (FOptions.json && news.event) WriteEvent(*news.event);
    }
  }

  // The record's end, before the run's last event: what became of the rows
  // on their way.
  void CloseRecord() {
    const std::vector<std::string> closing = FRecord->Close();
    TellRecordNews();
    for (const std::string& line : closing) FConsole.err << CliMessage(line) << std::endl;
  }

  // The bar, its percent and the time left, within the terminal's width: the
  // bar gives way first on a narrow terminal. The line leaves the terminal's
  // last column free, and two more for the "^C" that it echoes after it.
  void DrawBar() {
    if (!FConsole.errIsTerminal || FPercent < 0) return;
    constexpr std::size_t kWidest = 40;
    std::ostringstream after;
    after << "] " << std::setw(3) << FPercent << '%';
    if (FEstimate && FPercent < 100) after << "  " << FormatDuration(FEstimate->RemainingAt(FPercent)) << " left";
    const std::size_t room = std::max<std::size_t>(FConsole.ErrColumns(), 4) - 3;
    const std::size_t others = 1 + after.str().size();
    const std::size_t width = std::min(room > others ? room - others : 0, kWidest);
    const auto filled = static_cast<std::size_t>(FPercent) * width / 100;
    const std::string bar = '[' + std::string(filled, '#') + std::string(width - filled, '.') + after.str();
    const std::string shown(FirstColumns(bar, room));
    FBarWidth = shown.size();
    FConsole.err << '\r' << shown << std::flush;
  }

  // Spaces over the bar rather than an erase-line sequence: the Windows
  // console prints escape sequences as text. Two more cover the "^C" that a
  // terminal echoes after the bar.
  void ClearBar() {
    if (FBarWidth == 0) return;
    FConsole.err << '\r' << std::string(FBarWidth + 2, ' ') << '\r' << std::flush;
    FBarWidth = 0;
  }

  TCliConsole& FConsole;
  const TCliOptions& FOptions;
  std::string FPort;
  TAttemptSink* FRecord;  // none without --record
  int FLogLinesLost = 0;
  std::string FLogFailure;  // why the first lost line was lost
  int FPercent = -1;
  std::size_t FBarWidth = 0;  // 0: no bar on the line
  TLoggerStateTracker FTracker;
  // What the logger answered to the current run's last identify frame.
  std::optional<TLoggerAnswer> FLastRunsAnswer;
  std::optional<TUpdateEstimate> FEstimate;  // from the programming start on
  std::string FOutcome;                      // the last report text
  // For the record: the attempt begins with the window.
  TAttemptTracker FAttempt;
  std::string FAdapter;
};

// What the command line does at each step of the run loop.
TRunLoopFrontEnd CliFrontEnd(const TCliOptions& options, const std::string& port, TCliWindow& window) {
  TRunLoopFrontEnd frontEnd;
  frontEnd.beforeRun = [&options, &port, &window] {
    window.StartingRun();
    window.Report(StartText(port));
    gReadInfoOnly = options.infoOnly;
    gBootloaderOnly = window.ApplicationErased();
  };
  frontEnd.show = [&window](std::int32_t code, std::int32_t value, const TNotifyReaction& reaction) {
    window.Show(code, value, reaction);
  };
  frontEnd.beforeRepeat = [&window] { return window.SameLoggerStillOn(); };
  return frontEnd;
}

// The exit status of the command's end, after saying why it ended where no
// report line does.
int ExitStatusOf(const TRunLoopResult& result, const TCliOptions& options, TCliWindow& window) {
  switch (result.end) {
    case TRunEnd::Completed:
      return kExitCompleted;
    case TRunEnd::Failed:
      return ExitStatusForError(result.code);
    case TRunEnd::NoRepeatLeft:
      // The report has just said "Repeat ...".
      window.Error() << "No repeat left (--max-repeats " << *options.maxRepeats
                     << "): the update is not complete.\n";
      return result.code;
    case TRunEnd::Stopped:
      return result.code;
    case TRunEnd::StartFailed:
      window.Error() << OnOneLine(StartFailureText(result.startFailure)) << '\n';
      return kExitFatal;
    case TRunEnd::Hang:  // never: the command line gives its runs no deadline
      break;
  }
  return kExitFatal;
}

}  // namespace

std::string CliMessage(std::string_view message) { return std::string(kCliProgram) + ": " + std::string(message); }

std::string WithPlainLineBreaks(std::string text) {
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  return text;
}

int RunCliUpdate(const TCliOptions& options, const std::string& port, TCliConsole& console,
                 std::chrono::milliseconds repeatPause, TAttemptSink* record) {
  TCliWindow window(console, options, port, record);
  TRunLoopSettings settings;
  settings.maxRepeats = options.maxRepeats;
  // Every run keeps the cancel request: only Ctrl-C sets it, and one pressed
  // before a run began still cancels it.
  settings.firstStart = TRunStart::KeepingCancel;
  settings.repeatPause = repeatPause;
  const int status = ExitStatusOf(RunUntilDone(port, settings, CliFrontEnd(options, port, window)), options, window);
  // After the report's own text: why the system refused the port, and what to do.
  if (status == ecPortNotReady) {
    if (const auto failure = LastOpenFailure(port))
      window.Error() << OpenFailureText(AdviceOnOpenFailure(port, *failure), TAdviceReader::CommandLine) << '\n';
  }
  window.Finish(status);
  return status;
}

void PrintOverview(std::ostream& out) {
  std::vector<TTableColumn> columns;
  for (const char* title : kOverviewColumns) columns.push_back({title});
  std::vector<std::vector<std::string>> rows;
  for (const std::int32_t source : OverviewSources()) {
    const auto row = OverviewRow(GetImageHeader(source));
    rows.emplace_back(row.begin(), row.end());
  }
  out << TableText(columns, rows);
}

}  // namespace orv
