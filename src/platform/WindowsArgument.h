#pragma once
// How the Windows backend of TChildProcess puts an argument on the child's
// command line. Built everywhere, so that the Windows rule is tested
// everywhere.
#include <string>

namespace orv {

// `argument` quoted for a Windows command line so that CommandLineToArgvW (and
// the C runtime's argv) gives it back unchanged: left as it is when it needs no
// quotes, else in double quotes with its quotes and the backslashes before a
// quote (or before the closing quote) escaped. UTF-8 in and out.
std::string QuoteWindowsArgument(const std::string& argument);

}  // namespace orv
