/*
 * Keeps the latest open error per port name in one mutex-guarded map and words it for the user. A
 * failed open stores its code, a successful one erases it, and a query hands the code to the
 * backend's DescribeOpenFailure. The advice is built from that result alone and touches no shared
 * state.
 */
#include "OpenFailure.h"

#include <map>
#include <mutex>

#include "OpenFailureRecord.h"

namespace orv {
namespace {

std::mutex gFailuresMutex;
std::map<std::string, long> gFailures;  // port name -> error code of its last open, while that failed

}  // namespace

void RecordOpenFailure(const std::string& portName, long systemError) {
  std::lock_guard lock(gFailuresMutex);
  gFailures[portName] = systemError;
}

void ForgetOpenFailure(const std::string& portName) {
  std::lock_guard lock(gFailuresMutex);
  gFailures.erase(portName);
}

std::optional<TOpenFailure> LastOpenFailure(const std::string& portName) {
  long systemError = 0;
  {
    // The lock covers just the lookup and the copy; describing the error can query the system, and
    // other threads need not wait for that.
    std::lock_guard lock(gFailuresMutex);
    const auto found = gFailures.find(portName);
    if (found == gFailures.end()) return std::nullopt;
    systemError = found->second;
  }
  return DescribeOpenFailure(portName, systemError);
}

std::string OpenFailureAdvice(const std::string& portName, const TOpenFailure& failure) {
  const std::string reason = portName + ": " + failure.systemText;
  using TKind = TOpenFailure::TKind;
  switch (failure.kind) {
    case TKind::PermissionDenied:
      // With no group to join there is no remedy to offer, so the plain "port: text." ending is
      // used.
      if (failure.group.empty()) break;
      return reason + ": only members of the group " + failure.group + " may use it.\nJoin the group with 'sudo usermod -aG " +
             failure.group + " $USER', then log out and in again.";
    case TKind::Busy:
      return reason + ": another program holds the port.\nClose that program, then try again.";
    case TKind::NotFound:
      return reason + ".\nCheck the cable and the port name; 'orv7-update --list-ports' lists the adapters.";
    case TKind::NotASerialPort:
      return reason + ": it is no serial port.";
    case TKind::Other:
      break;
  }
  return reason + ".";
}

}  // namespace orv
