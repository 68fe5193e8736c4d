/*
 * Derives from a port's notifications what state the logger is left in, and puts that state into
 * words for machines, tables and the user. Observe moves FState along as notifications arrive, so
 * they must be passed on in the order they occurred. The three functions after it depend on
 * nothing but the state given to them.
 */
#include "LoggerState.h"

#include "BootloaderProtocol.h"
#include "uCommNotify.h"

namespace orv {

void TLoggerStateTracker::Observe(std::int32_t code, std::int32_t value) {
  switch (code) {
    case ncDeviceClass:
      // Kept for a later ncFailed, whose value holds the error code and not the class that
      // answered.
      FLastClass = value;
      break;
    case ncUpdateBegins:
      // The programming start follows at once; from then on the logger may
      // have erased its application, whatever an earlier run had written.
      FState = TLoggerState::InBootloader;
      break;
    case ncProgress:
      // Counts only after ncUpdateBegins. Progress 99 followed by a failure other than
      // ecWrongClass therefore leaves ProgrammedNotConfirmed, while a failure at 98 leaves
      // InBootloader.
      if (value == 99 && FState == TLoggerState::InBootloader) FState = TLoggerState::ProgrammedNotConfirmed;
      break;
    case ncComplete:
      FState = TLoggerState::Updated;
      break;
    case ncFailed:
      // The final identify answered with another class. The bootloader's own
      // class means the new application did not start.
      if (value == ecWrongClass)
        FState = FLastClass == kClassBootloaderBl3 ? TLoggerState::ProgrammedNotConfirmed
                                                   : TLoggerState::UpdatedOtherClass;
      break;
    default:
      break;
  }
}

const char* LoggerStateName(TLoggerState state) {
  switch (state) {
    case TLoggerState::NotChanged: return "not-changed";
    case TLoggerState::InBootloader: return "in-bootloader";
    case TLoggerState::ProgrammedNotConfirmed: return "programmed-not-confirmed";
    case TLoggerState::Updated: return "updated";
    case TLoggerState::UpdatedOtherClass: return "updated-other-class";
  }
  // Reached only by a value that matches no case; the switch has no default, so that compilers can
  // warn about an enumerator without one.
  return "";
}

const char* LoggerStateSummary(TLoggerState state) {
  switch (state) {
    case TLoggerState::NotChanged: return "not changed";
    case TLoggerState::InBootloader: return "in its bootloader, application erased";
    case TLoggerState::ProgrammedNotConfirmed: return "programmed, not confirmed";
    case TLoggerState::Updated: return "updated";
    case TLoggerState::UpdatedOtherClass: return "updated, answers as another class";
  }
  return "";
}

// Joins the summary and the next step: Updated gives "Logger state: updated. It can be unplugged."
// A state that matches no case gets the opening part alone.
std::string LoggerStateAdvice(TLoggerState state) {
  std::string text = std::string("Logger state: ") + LoggerStateSummary(state) + ". ";
  switch (state) {
    case TLoggerState::NotChanged:
      return text + "It keeps the firmware it had; it can be unplugged.";
    case TLoggerState::InBootloader:
      return text + "It cannot log until an update completes: run the update again.";
    case TLoggerState::ProgrammedNotConfirmed:
      return text + "The new firmware is written; switch the logger off and on, or run the update again.";
    case TLoggerState::Updated:
      return text + "It can be unplugged.";
    case TLoggerState::UpdatedOtherClass:
      return text +
             "The new firmware is written and running, but the logger reports another class than the image: "
             "check that the image was meant for this logger.";
  }
  return text;
}

}  // namespace orv
