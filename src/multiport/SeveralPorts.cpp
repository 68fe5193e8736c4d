/*
 * Updates the loggers on several ports at once, one process per port, and turns their results into
 * one exit status. Control starts the processes, waits in a loop under the runner's lock while
 * their readers update the shared run states, then joins the readers and sums up. From the join
 * on, the states no longer change through a reader, so the summary reads them without the lock.
 */
#include "SeveralPorts.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>

#include "PortRuns.h"
#include "run/ExitStatus.h"
#include "run/Interrupts.h"
#include "run/RunEvent.h"
#include "run/UpdateEstimate.h"
#include "uitext/TextTable.h"

namespace orv {

namespace {

class TSeveralPorts {
 public:
  TSeveralPorts(const TCliOptions& options, const std::vector<std::string>& ports, TCliConsole& console,
                TAttemptSink* record)
      : FConsole(console), FRunner(options, console, console.errMovesCursor && !options.json, record) {
    // Each run has its own allocation, so the reference that its readers keep using stays valid
    // wherever the vector's elements lie.
    for (const std::string& port : ports) FRuns.push_back(std::make_unique<TPortRun>(port));
  }

  int Run() {
    for (auto& run : FRuns) FRunner.Start(*run);
    std::unique_lock lock(FRunner.Mutex());
    // Cancels are sent once, though the loop sees the interrupt again on each later pass; it then
    // goes on until every process has ended.
    bool cancelSent = false;
    while (!AllDone()) {
      // The timeout bounds how long an interrupt can go unseen when no port reports anything.
      FRunner.WaitForChange(lock, kRedrawEvery);
      if (Interrupted() && !cancelSent) {
        cancelSent = true;
        for (auto& run : FRuns) FRunner.Cancel(*run);
      }
      FRunner.Flush([this] { return ProgressLines(); }, TRedraw::WhenDue);
    }
    // The last pass may have skipped its drawing as not yet due, so the final states are drawn
    // here regardless.
    FRunner.Flush([this] { return ProgressLines(); }, TRedraw::Now);
    // Readers take this lock for each event: joining them while holding it could block forever.
    lock.unlock();
    for (auto& run : FRuns) FRunner.Join(*run);
    return Summarize();
  }

 private:
  bool AllDone() const {
    return std::all_of(FRuns.begin(), FRuns.end(), [](const auto& run) { return run->done; });
  }

  std::vector<TScreenLine> ProgressLines() const {
    std::vector<TScreenLine> lines;
    for (const auto& run : FRuns) {
      if (!run->done) {
        lines.push_back({run->shownName, FRunner.ProgressParts(*run)});
        continue;
      }
      const int status = run->Status();
      lines.push_back({run->shownName,
                       {{status == kExitCompleted ? std::string("done") : "exit " + std::to_string(status)},
                        {std::string("  ") + LoggerStateSummary(run->State()), TGiveWay::State}}});
    }
    return lines;
  }

  // The status is that of the first failure in the order given, not in time: ports ending with
  // completed, 3 and 2 give 3, with one updated.
  int Summarize() {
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

    // Finish hands rows to the record, so it has to run for every port before CloseRecord.
    for (const auto& run : FRuns)
      for (const std::string& line : FRunner.Finish(*run)) FConsole.err << line << '\n';
    FRunner.CloseRecord();

    if (FRunner.Options().json) {
      TPortsOutcomeEvent end{status, updated, static_cast<int>(FRuns.size())};
      // Stays unset when every port completed.
      if (firstFailed) end.firstFailedPort = firstFailed->port;
      FConsole.out << RunEventLine({end}) << std::endl;
      return status;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& run : FRuns)
      rows.push_back({run->shownName, std::to_string(run->Status()), LoggerStateSummary(run->State()),
                      FormatDuration(run->attempt.Duration()), run->Outcome()});
    std::ostringstream table;
    table << TableText({{"Port"}, {"Status"}, {"Logger state", TColumnAlign::Left, 38}, {"Time", TColumnAlign::Left, 14},
                        {"Outcome"}},
                       rows);
    if (!firstFailed) {
      table << "All " << FRuns.size() << " loggers updated.\n";
    } else {
      table << updated << " of " << FRuns.size() << " loggers updated. Exit status " << status << ": that of "
            << firstFailed->shownName << ", the first port in the order given that failed.\n";
    }
    FConsole.out << table.str() << std::flush;
    return status;
  }

  TCliConsole& FConsole;
  TPortRunner FRunner;
  std::vector<std::unique_ptr<TPortRun>> FRuns;
};

}  // namespace

int RunOnSeveralPorts(const TCliOptions& options, const std::vector<std::string>& ports, TCliConsole& console,
                      TAttemptSink* record) {
  return TSeveralPorts(options, ports, console, record).Run();
}

}  // namespace orv
