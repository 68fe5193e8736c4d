#include "uWinPortRules.h"

#include "link/AsciiFold.h"

namespace orv {

bool IsVirtualComPort(std::wstring_view deviceName) {
  constexpr std::wstring_view kVcp = L"\\device\\vcp";
  if (deviceName.size() < kVcp.size()) return false;
  for (std::size_t i = 0; i < kVcp.size(); ++i)
    if (FoldAscii(deviceName[i]) != kVcp[i]) return false;
  return true;
}

bool IsPortChangeEvent(std::uintptr_t event, const std::function<std::uint32_t()>& readDeviceType) {
  if (event != kDeviceArrival && event != kDeviceRemoveComplete) return false;
  return readDeviceType() == kDeviceTypePort;
}

}  // namespace orv
