#pragma once
// The advice on a port that did not open, as the command line words it.
#include <string>

#include "run/OpenFailureAdvice.h"

namespace orv {

// What standard error says: "<port>: <system text>", what that means, and on
// a second line what to do where there is something to do. The port is made
// printable; no line end at the end.
std::string CliOpenFailureText(const TOpenFailureAdvice& advice);

}  // namespace orv
