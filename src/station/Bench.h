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
#include "config/uComPorts.h"
#include "run/LoggerProbe.h"

namespace orv {


// A logger that has been updated counts as taken off once it has left this
// many questions in a row unanswered: one lost answer does not bring it a
// second update.
inline constexpr int kSilencesTakenOff = 2;

enum class TSlotState {
  NoAdapter,   // its adapter is not there
  CannotOpen,  // its port is there and cannot be opened
  Waiting,     // for a logger
  Updating,    // a logger, in a port process
  Passed,      // the logger was updated and is still on: take it off
  Failed,      // the logger's update failed and it is still on: take it off
  Skipped,     // the logger runs the image already (--skip-current) and is still on
};

// A short name for machines ("no-adapter", "waiting" ...).
const char* SlotStateName(TSlotState state);

// Whether the slot has a result for the logger on it, which is still on.
bool LoggerStillOn(TSlotState state);

enum class TSlotAction {
  Ask,     // ask again after the interval
  Update,  // update the logger that answered
  Skip,    // leave the logger that answered alone
};

struct TSlotStep {
  TSlotState state;
  int silences;  // questions left unanswered in a row by a logger still counted on
  TSlotAction action;

  bool operator==(const TSlotStep&) const = default;
};

// A slot's next step, from its state, the questions its logger has left
// unanswered, and what the last question brought. `takingLoggers`: a logger
// that answers may be updated (not after the first Ctrl-C); `leaveAlone`: the
// one that answered runs the image already and --skip-current was given;
// `anotherLogger`: the answer cannot come from the logger that the slot has a
// result for (MayBeTheSameLogger), so that one was taken off and another put
// on between two questions. Not for a slot that is updating: it asks nothing
// then.
TSlotStep NextSlotStep(TSlotState state, int silences, const TProbeAnswer& answer, bool takingLoggers,
                       bool leaveAlone, bool anotherLogger);

// The adapters of `listed` that no slot of `slots` (port names) serves yet, by
// their names, in the order listed.
std::vector<std::string> NewAdapters(const std::vector<std::string>& slots, const std::vector<TSerialPortInfo>& listed);

// Runs the bench on `ports` (and, with --all-ports, on every adapter that is
// listed later) until the user stops it: the first interrupt takes no new
// loggers, a second cancels the updates under way (the third, handled by the
// interrupt handler, ends the program at once). The question before an update
// was asked by the caller. Returns 0 when no attempt failed, otherwise the
// exit status of the first attempt that failed.
int RunBench(const TCliOptions& options, const std::vector<std::string>& ports, TCliConsole& console,
             std::chrono::milliseconds pollInterval);

}  // namespace orv
