#include "CliOpenFailure.h"

#include "uitext/uPrintableText.h"

namespace orv {
namespace {

// What the failure means, after the system's text; empty where that text says it all.
std::string Meaning(const TOpenFailureAdvice& advice) {
  using TKind = TOpenFailure::TKind;
  switch (advice.kind) {
    case TKind::PermissionDenied:
      if (advice.group.empty()) break;
      return ": only members of the group " + advice.group + " may use it";
    case TKind::Busy:
      return ": another program holds the port";
    case TKind::NotASerialPort:
      return ": it is no serial port";
    case TKind::NotFound:
    case TKind::Other:
      break;
  }
  return "";
}

// The line that says what to do; empty where there is nothing to do.
std::string Step(const TOpenFailureAdvice& advice) {
  using TRemedy = TOpenFailureAdvice::TRemedy;
  switch (advice.remedy) {
    case TRemedy::JoinGroup:
      return "\nJoin the group with '" + advice.joinCommand + "', then log out and in again.";
    case TRemedy::CloseOtherProgram:
      return "\nClose that program, then try again.";
    case TRemedy::CheckCableAndName:
      return "\nCheck the cable and the port name; 'orv7-update --list-ports' lists the adapters.";
    case TRemedy::None:
      break;
  }
  return "";
}

}  // namespace

std::string CliOpenFailureText(const TOpenFailureAdvice& advice) {
  return PrintableText(advice.port) + ": " + advice.systemText + Meaning(advice) + "." + Step(advice);
}

}  // namespace orv
