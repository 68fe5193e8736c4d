#pragma once
// The name of this computer, as the record's database names the station that
// made a row. One file per operating system (HostNamePosix.cpp,
// HostNameWin32.cpp); CMake picks the file.
#include <string>

namespace orv {

// The host's name (on Windows its DNS host name, in UTF-8); empty when the
// system does not tell it.
std::string HostName();

}  // namespace orv
