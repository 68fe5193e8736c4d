#pragma once
// Several loggers at once: one process of this program per port, so that a
// fault, a cancel or a crash on one port cannot stop or corrupt the run on
// another. Each process reports in JSON events on its standard output and
// takes kCancelLine on its standard input (--json --stdin-control).
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/CliUpdate.h"

namespace orv {

// Updates the loggers on `ports` at the same time with the options that they
// share (questions are asked before, by the caller). On a terminal that takes
// cursor movements: one progress line per port; otherwise the report lines,
// each after its port. Then a summary table. Returns 0 when every logger was
// updated, otherwise the exit status of the first port in `ports` that failed.
// The rows of attempts that no port process wrote go to `record` (--record),
// if there is one.
int RunOnSeveralPorts(const TCliOptions& options, const std::vector<std::string>& ports, TCliConsole& console,
                      TAttemptSink* record);

}  // namespace orv
