#include "OpenFailureAdvice.h"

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

}  // namespace orv
