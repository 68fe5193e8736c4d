/*
 * Keeps error codes in one locked map that the backend's opens fill and clear, and describes a
 * failure only when asked.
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
    std::lock_guard lock(gFailuresMutex);
    // Names match by spelling alone: "ttyUSB0" does not find a failure recorded for
    // "/dev/ttyUSB0".
    const auto found = gFailures.find(portName);
    if (found == gFailures.end()) return std::nullopt;
    systemError = found->second;
  }
  // Done after unlocking, since the POSIX description may query the device and group database
  // while other threads record their opens.
  return DescribeOpenFailure(portName, systemError);
}

}  // namespace orv
