#pragma once
// The production bench (--watch): every port is a slot, and every logger put
// on a slot is updated once, hands-free. While its adapter is there a slot
// asks about once a second with the identify frame whether a logger is on
// (TLoggerProbe); a logger that answers is updated in a port process of its
// own, as with several ports; then the slot waits until that logger stops
// answering (it was taken off) or its adapter goes, and only then takes the
// next one. A logger left on is never updated twice.
#include <chrono>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/CliUpdate.h"

namespace orv {

// Runs the bench on `ports` (and, with --all-ports, on every adapter that is
// listed later) until the user stops it: the first interrupt takes no new
// loggers, a second cancels the updates under way (the third ends the program
// at once: the caller installs RequestBenchInterrupt). The question before an
// update was asked by the caller. Returns 0 when no attempt failed, otherwise
// the exit status of the first attempt that failed. The rows of attempts that
// no port process wrote go to `record` (--record), if there is one.
int RunBench(const TCliOptions& options, const std::vector<std::string>& ports, TCliConsole& console,
             std::chrono::milliseconds pollInterval, TAttemptSink* record);

}  // namespace orv
