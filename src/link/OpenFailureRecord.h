#pragma once
// The serial backends' side of LastOpenFailure (OpenFailure.h).
#include <string>

#include "OpenFailure.h"

namespace orv {

// OpenComPort(portName, ...) failed with the system's error code `systemError`.
void RecordOpenFailure(const std::string& portName, long systemError);

// OpenComPort(portName, ...) succeeded.
void ForgetOpenFailure(const std::string& portName);

// The failure for a recorded code, with its text and, where it applies, the
// group to join. One per backend.
TOpenFailure DescribeOpenFailure(const std::string& portName, long systemError);

}  // namespace orv
