/*
 * Converts the UTF-16 DNS host name, taking its length from the call, which leaves the terminator
 * out on success.
 */
#include <windows.h>

#include "HostName.h"
#include "WinText.h"

namespace orv {

std::string HostName() {
  wchar_t name[256] = {};
  DWORD size = sizeof name / sizeof name[0];
  if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return {};
  return Utf8FromWide(std::wstring_view(name, size));
}

}  // namespace orv
