#include "LoggerState.h"

#include "catalogue/uFWVersions.h"
#include "catalogue/uVersion.h"
#include "engine/uCommNotify.h"
#include "link/BootloaderProtocol.h"

namespace orv {

void TLoggerStateTracker::Observe(std::int32_t code, std::int32_t value) {
  switch (code) {
    case ncDeviceClass:
      // A logger that first answers as its bootloader was left there by
      // something before this program: an update that broke off, perhaps.
      if (FLastClass < 0 && value == kClassBootloaderBl3) FFoundInBootloader = true;
      FLastClass = value;
      FEntryDue = value != kClassBootloaderBl3;
      break;
    case ncUpdateBegins:
      // The programming start follows at once; from then on the logger may
      // have erased its application, whatever an earlier run had written.
      FWritten = TLoggerState::InBootloader;
      break;
    case ncImageWritten:
      if (FWritten == TLoggerState::InBootloader) FWritten = TLoggerState::ProgrammedNotConfirmed;
      break;
    case ncComplete:
      FWritten = TLoggerState::Updated;
      break;
    case ncFailed:
      // Another model, or a logger that stayed in its application: no entry
      // command goes out after this.
      if (value == ecNotAccepted) FEntryDue = false;
      // The final identify answered with another class. The bootloader's own
      // class means the new application did not start.
      if (value == ecWrongClass)
        FWritten = FLastClass == kClassBootloaderBl3 ? TLoggerState::ProgrammedNotConfirmed
                                                     : TLoggerState::UpdatedOtherClass;
      break;
    default:
      break;
  }
}

TLoggerState TLoggerStateTracker::State() const {
  if (FWritten != TLoggerState::NotChanged) return FWritten;
  if (FLastClass == kClassBootloaderBl3)
    return FFoundInBootloader ? TLoggerState::FoundInBootloader : TLoggerState::SentToBootloader;
  // The entry command went out (or was due) and no answer followed.
  if (FEntryDue) return TLoggerState::SentToBootloader;
  return TLoggerState::NotChanged;
}

bool MayBeTheSameLogger(TLoggerState state, TLoggerAnswer before, TLoggerAnswer image, TLoggerAnswer answer) {
  const bool bootloader = answer.deviceClass == kClassBootloaderBl3;
  switch (state) {
    case TLoggerState::NotChanged:
      return answer == before;
    case TLoggerState::SentToBootloader:
      // Nothing was written: switched off and on, it runs what it had.
      return bootloader || answer == before;
    case TLoggerState::FoundInBootloader:
      // Its first answer was its bootloader's; what its application is, if it
      // has one, nobody knows.
      return true;
    case TLoggerState::InBootloader:
      return bootloader;
    case TLoggerState::ProgrammedNotConfirmed:
      return bootloader || answer == image;
    case TLoggerState::Updated:
      return answer == image;
    case TLoggerState::UpdatedOtherClass:
      return true;
  }
  return true;
}

std::string LoggerAnswerText(TLoggerAnswer answer) {
  return ClassVersionText(answer.deviceClass, VersionText(answer.version));
}

TLoggerAnswer ImageAnswer(std::int32_t source) {
  const TBl3FileHeader image = GetImageHeader(source);
  return {image.orv_class, static_cast<std::uint16_t>(image.orv_verH << 8 | image.orv_verL)};
}

const char* LoggerStateName(TLoggerState state) {
  switch (state) {
    case TLoggerState::NotChanged: return "not-changed";
    case TLoggerState::SentToBootloader: return "sent-to-bootloader";
    case TLoggerState::FoundInBootloader: return "found-in-bootloader";
    case TLoggerState::InBootloader: return "in-bootloader";
    case TLoggerState::ProgrammedNotConfirmed: return "programmed-not-confirmed";
    case TLoggerState::Updated: return "updated";
    case TLoggerState::UpdatedOtherClass: return "updated-other-class";
  }
  return "";
}

std::optional<TLoggerState> LoggerStateNamed(std::string_view name) {
  for (const TLoggerState state :
       {TLoggerState::NotChanged, TLoggerState::SentToBootloader, TLoggerState::FoundInBootloader,
        TLoggerState::InBootloader, TLoggerState::ProgrammedNotConfirmed, TLoggerState::Updated,
        TLoggerState::UpdatedOtherClass})
    if (name == LoggerStateName(state)) return state;
  return std::nullopt;
}

const char* LoggerStateSummary(TLoggerState state) {
  switch (state) {
    case TLoggerState::NotChanged: return "not changed";
    case TLoggerState::SentToBootloader: return "in its bootloader, firmware unchanged";
    case TLoggerState::FoundInBootloader: return "found in its bootloader, may be erased";
    case TLoggerState::InBootloader: return "in its bootloader, application erased";
    case TLoggerState::ProgrammedNotConfirmed: return "programmed, not confirmed";
    case TLoggerState::Updated: return "updated";
    case TLoggerState::UpdatedOtherClass: return "updated, answers as another class";
  }
  return "";
}

std::string LoggerStateAdvice(TLoggerState state) {
  std::string text = std::string("Logger state: ") + LoggerStateSummary(state) + ". ";
  switch (state) {
    case TLoggerState::NotChanged:
      return text + "It keeps the firmware it had; it can be unplugged.";
    case TLoggerState::SentToBootloader:
      return text +
             "Nothing was written, but it waits in its bootloader and does not log: run the update again, or "
             "switch the logger off and on to start its firmware again.";
    case TLoggerState::FoundInBootloader:
      return text +
             "It was in its bootloader before this run: an earlier update may have broken off and erased its "
             "application. It cannot log until an update completes: run the update again.";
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

std::string RunResultText(int exitStatus, TLoggerState state) {
  return "Result: exit status " + std::to_string(exitStatus) + ", logger " + LoggerStateSummary(state);
}

}  // namespace orv
