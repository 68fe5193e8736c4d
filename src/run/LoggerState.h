#pragma once
// What state a logger is in after a run, derived from how far the run got:
// the question a technician asks first when an update fails ("can I unplug
// it?"). The desktop program's texts and the exit statuses are not affected.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// What a logger answers to the identify frame: its class and version (the
// bootloader's own when it runs its bootloader).
struct TLoggerAnswer {
  std::uint16_t deviceClass = 0;
  std::uint16_t version = 0;  // high byte major, low byte minor

  bool operator==(const TLoggerAnswer&) const = default;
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

// Whether `answer` may come from the logger that runs left in `state`, which
// first answered with `before` and was to be given `image`. A logger that
// answers otherwise is another one, put on in its place: an application after
// the programming start (that one's application is erased), a bootloader
// after a completed update, an application of another class or version than
// the logger had or was given. Where the state leaves it open, the answer is
// taken for the same logger's: one left on is never updated twice.
bool MayBeTheSameLogger(TLoggerState state, TLoggerAnswer before, TLoggerAnswer image, TLoggerAnswer answer);

// "Orv7WD V1.52": what a logger that answers so runs.
std::string LoggerAnswerText(TLoggerAnswer answer);

// What the application of image `source` (uFWVersions) answers once it runs.
TLoggerAnswer ImageAnswer(std::int32_t source);

// A short name for machines ("in-bootloader").
const char* LoggerStateName(TLoggerState state);

// The state whose LoggerStateName is `name`, if any.
std::optional<TLoggerState> LoggerStateNamed(std::string_view name);

// A short description for tables ("in its bootloader, application erased").
const char* LoggerStateSummary(TLoggerState state);

// The line for the user: the state and what to do next.
std::string LoggerStateAdvice(TLoggerState state);

// The report log's last line for a port: "Result: exit status 0, logger updated".
std::string RunResultText(int exitStatus, TLoggerState state);

}  // namespace orv
