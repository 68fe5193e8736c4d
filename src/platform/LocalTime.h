#pragma once
// The local time of a moment, safe to ask from any thread (std::localtime is
// not). One file per operating system (LocalTimePosix.cpp, LocalTimeWin32.cpp);
// CMake picks the file.
#include <ctime>

namespace orv {

std::tm LocalTimeOf(std::time_t moment);

}  // namespace orv
