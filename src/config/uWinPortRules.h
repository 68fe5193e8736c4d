#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

// What Windows tells about serial ports, as plain rules over plain values: the
// device names in its serial device map and the device-change broadcast
// (WM_DEVICECHANGE). The registry and the message stay in the Windows backend
// (uComPortsWin32.cpp); the rules hold on every platform and are tested there.
namespace orv {

// The broadcast's event codes for a device that arrived or was removed, and
// the device type of a port in its header (DBT_DEVICEARRIVAL,
// DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_PORT).
inline constexpr std::uintptr_t kDeviceArrival = 0x8000;
inline constexpr std::uintptr_t kDeviceRemoveComplete = 0x8004;
inline constexpr std::uint32_t kDeviceTypePort = 3;

// True when `deviceName`, a value name of the serial device map, begins with
// "\device\vcp" in any letter case: the virtual COM port of a USB serial
// adapter, as opposed to a port built into the machine (\Device\Serial0).
bool IsVirtualComPort(std::wstring_view deviceName);

// True when a device-change broadcast with the event code `event` says that a
// port arrived or was removed. `readDeviceType` gives the device type from the
// broadcast's header; it is called for those two events only, because the
// others may come without a header.
bool IsPortChangeEvent(std::uintptr_t event, const std::function<std::uint32_t()>& readDeviceType);

}  // namespace orv
