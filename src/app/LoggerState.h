#pragma once
// What state a logger is in after a run, derived from how far the run got:
// the question a technician asks first when an update fails ("can I unplug
// it?"). The desktop program's texts and the exit statuses are not affected.
#include <cstdint>
#include <string>

namespace orv {

enum class TLoggerState {
  NotChanged,              // no run got to the programming start
  InBootloader,            // programming started, the vector block's echo not back
  ProgrammedNotConfirmed,  // every block written, the new application not confirmed
  Updated,                 // the run completed
  UpdatedOtherClass,       // programmed and restarted, answers with another class
};

// Follows the notifications of all runs on one port, repeats included.
class TLoggerStateTracker {
 public:
  void Observe(std::int32_t code, std::int32_t value);
  TLoggerState State() const { return FState; }

 private:
  TLoggerState FState = TLoggerState::NotChanged;
  std::int32_t FLastClass = -1;  // the class the logger answered with last
};

// A short name for machines ("in-bootloader").
const char* LoggerStateName(TLoggerState state);

// A short description for tables ("in its bootloader, application erased").
const char* LoggerStateSummary(TLoggerState state);

// The line for the user: the state and what to do next.
std::string LoggerStateAdvice(TLoggerState state);

}  // namespace orv
