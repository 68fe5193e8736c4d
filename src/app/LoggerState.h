#pragma once
// What state a logger is in after a run, derived from how far the run got:
// the question a technician asks first when an update fails ("can I unplug
// it?"). The desktop program's texts and the exit statuses are not affected.
#include <cstdint>
#include <string>

namespace orv {

enum class TLoggerState {
  NotChanged,              // runs its firmware; nothing was written
  SentToBootloader,        // sent to its bootloader by this program, nothing written
  FoundInBootloader,       // in its bootloader before the first run, nothing written since
  InBootloader,            // programming started, the vector block's echo not back
  ProgrammedNotConfirmed,  // every block written, the new application not confirmed
  Updated,                 // the run completed
  UpdatedOtherClass,       // programmed and restarted, answers with another class
};

// Follows the notifications of all runs on one port, repeats included.
class TLoggerStateTracker {
 public:
  void Observe(std::int32_t code, std::int32_t value);
  TLoggerState State() const;

 private:
  // From the first programming start on, how far the writing got; NotChanged
  // until then.
  TLoggerState FWritten = TLoggerState::NotChanged;
  std::int32_t FLastClass = -1;    // the class the logger answered with last
  bool FFoundInBootloader = false; // its first answer was the bootloader's
  // Its application answered and no refusal followed: the run goes on with
  // the bootloader-entry command.
  bool FEntryDue = false;
};

// A short name for machines ("in-bootloader").
const char* LoggerStateName(TLoggerState state);

// A short description for tables ("in its bootloader, application erased").
const char* LoggerStateSummary(TLoggerState state);

// The line for the user: the state and what to do next.
std::string LoggerStateAdvice(TLoggerState state);

// The report log's last line for a port: "Result: exit status 0, logger updated".
std::string RunResultText(int exitStatus, TLoggerState state);

}  // namespace orv
