#include "uWinPortRules.h"

namespace orv {

bool IsVirtualComPort(std::wstring_view deviceName) {
  constexpr std::wstring_view kVcp = L"\\device\\vcp";
  if (deviceName.size() < kVcp.size()) return false;
  for (std::size_t i = 0; i < kVcp.size(); ++i) {
    // Only A-Z fold: the prefix has no other letters, and a locale must not
    // decide what counts as a port.
    const wchar_t c = deviceName[i];
    if ((c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c) != kVcp[i]) return false;
  }
  return true;
}

bool IsPortChangeEvent(std::uintptr_t event, const std::function<std::uint32_t()>& readDeviceType) {
  if (event != kDeviceArrival && event != kDeviceRemoveComplete) return false;
  return readDeviceType() == kDeviceTypePort;
}

}  // namespace orv
