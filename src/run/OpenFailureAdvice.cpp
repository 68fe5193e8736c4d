#include "OpenFailureAdvice.h"

#include "uitext/uPrintableText.h"

namespace orv {
namespace {

using TKind = TOpenFailure::TKind;
using TRemedy = TOpenFailureAdvice::TRemedy;

TRemedy RemedyFor(const TOpenFailure& failure) {
  switch (failure.kind) {
    // Without a group to join, no right to the device is within the user's reach.
    case TKind::PermissionDenied:
      return failure.group.empty() ? TRemedy::None : TRemedy::JoinGroup;
    case TKind::Busy:
      return TRemedy::CloseOtherProgram;
    case TKind::NotFound:
      return TRemedy::CheckCableAndName;
    case TKind::NotASerialPort:
    case TKind::Other:
      break;
  }
  return TRemedy::None;
}

// What the failure means, after the system's text; empty where that text says it all.
std::string Meaning(const TOpenFailureAdvice& advice) {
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
std::string Step(const TOpenFailureAdvice& advice, TAdviceReader reader) {
  switch (advice.remedy) {
    case TRemedy::JoinGroup:
      return "\nJoin the group with '" + advice.joinCommand + "', then log out and in again.";
    case TRemedy::CloseOtherProgram:
      return "\nClose that program, then try again.";
    case TRemedy::CheckCableAndName:
      return reader == TAdviceReader::CommandLine
                 ? "\nCheck the cable and the port name; 'orv7-update --list-ports' lists the adapters."
                 : "\nCheck the cable and the port name; the port box lists the adapters there are.";
    case TRemedy::None:
      break;
  }
  return "";
}

}  // namespace

TOpenFailureAdvice AdviceOnOpenFailure(const std::string& port, const TOpenFailure& failure) {
  TOpenFailureAdvice advice;
  advice.port = port;
  advice.kind = failure.kind;
  advice.systemText = failure.systemText;
  advice.remedy = RemedyFor(failure);
  if (advice.remedy == TRemedy::JoinGroup) {
    advice.group = failure.group;
    advice.joinCommand = "sudo usermod -aG " + failure.group + " $USER";
  }
  return advice;
}

std::string OpenFailureText(const TOpenFailureAdvice& advice, TAdviceReader reader) {
  return PrintableText(advice.port) + ": " + advice.systemText + Meaning(advice) + "." + Step(advice, reader);
}

}  // namespace orv
