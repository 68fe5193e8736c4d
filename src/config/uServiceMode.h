#pragma once
#include <cstdint>
#include <string>

// Service mode: the user level that adds "Read info only", the report window
// and the options that relax single checks. The current user switches it on
// by setting "intern" to the service code; an administrator may replace the
// service code system-wide. One backend per operating system
// (uServiceModeXdg.cpp, uServiceModeWin32.cpp).
namespace orv {

// The service code the build was configured with (ORV_SERVICE_CODE).
inline constexpr std::int64_t kDefaultServiceCode = ORV_SERVICE_CODE;

// True when the user's setting "intern" exists, is an integer and equals the
// service code: the administrator's "servicecode" where one is set, else
// kDefaultServiceCode. Anything missing or malformed gives false, silently;
// so does an administrator's code that cannot be read or is no integer:
// service mode fails closed rather than falling back to the well-known
// default. Reads the settings each time; nothing is written.
bool IsServiceMode();

// Where the user switches service mode on, for --help: a paragraph.
std::string ServiceModeHelp();

}  // namespace orv
