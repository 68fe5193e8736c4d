#pragma once
// What orv7-update does before any run: it reads its arguments, answers
// --help, --version and the listings, checks its files and the service
// mode's features, asks the Update button's question and loads the firmware
// file. The program's main function then runs the update on the ports that
// it names: on one, on several or on the bench.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CliOptions.h"
#include "CliPacing.h"
#include "CliUpdate.h"
#include "run/AttemptRecord.h"

namespace orv {

struct TCliRequest {
  std::optional<int> exitStatus;  // set: the program ends with it, without a run
  TCliOptions options;
  std::vector<std::string> ports;        // where the runs go (the bench's first slots)
  std::unique_ptr<TAttemptSink> record;  // the sinks of --record; none without it

  // The bench, or more than one port.
  bool SeveralLoggers() const { return options.watch || ports.size() > 1; }
};

// Opens the sinks of the records that --record names, one sink for all of
// them. Raises std::runtime_error, with a message that says why, for one
// that cannot be opened.
using TRecordOpener = std::unique_ptr<TAttemptSink> (*)(const std::vector<std::string>& records);

// Everything before the runs; makes `pacing`'s worker the worker of every run
// and opens the record with `openRecord`.
TCliRequest PrepareCliRun(int argc, char** argv, const TCliPacing& pacing, TRecordOpener openRecord);

// The console of the runs on standard output and standard error.
TCliConsole RunConsole(bool severalLoggers);

}  // namespace orv
