#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "uAdapterDescription.h"
#include "uComPorts.h"

// What Windows tells about serial ports, as plain rules over plain values: the
// device names in its serial device map, the port devices of its setup API and
// the device-change broadcast (WM_DEVICECHANGE). The registry, the setup API
// and the message stay in the Windows backend (uComPortsWin32.cpp); the rules
// hold on every platform and are tested there.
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

// A node of the device tree as the configuration manager tells it, in UTF-8.
struct TWinDeviceNode {
  std::string instanceId;              // "USB\VID_0403&PID_6001\A10K1234"
  std::string busReportedDescription;  // what the device told its bus: "FT232R USB UART"
  // Where the device is plugged in, in each of the ways Windows tells it
  // (SPDRP_LOCATION_PATHS), in its order:
  // "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(4)", "ACPI(_SB_)#ACPI(PCI0)#...".
  std::vector<std::string> locationPaths{};
};

// A device of the setup class Ports as the setup API tells it, in UTF-8;
// empty where it tells nothing.
struct TWinPortDevice {
  std::string portName;           // "PortName" of the device's registry key: "COM3"
  std::string manufacturer;       // of its driver package: "FTDI"
  std::string friendlyName;       // "USB Serial Port (COM3)"
  std::string deviceDescription;  // "USB Serial Port"
  // The device itself, then its parent, and so on up to the root of the tree.
  std::vector<TWinDeviceNode> lineage;
};

// The parts of a USB device's instance id, "USB\VID_0403&PID_6001\A10K1234":
// vendor and product in small letters, as on Linux, and the serial number.
struct TUsbDeviceId {
  std::string vendorId;   // "0403"
  std::string productId;  // "6001"
  std::string serial;     // "A10K1234"; empty when Windows made the instance id up
};

// The parts of `instanceId` when it names a USB device; nothing for anything
// else, among them one interface of a composite device ("...&MI_00\...") and
// a root hub. An instance part with "&" in it is one that Windows made up for
// a device without a serial number ("5&2a5f6c7&0&1"): no serial.
std::optional<TUsbDeviceId> ParseUsbDeviceId(std::string_view instanceId);

// `friendlyName` without the port that Windows appends to it:
// "USB Serial Port (COM3)" gives "USB Serial Port".
std::string_view WithoutPortSuffix(std::string_view friendlyName);

// What `device` tells of its adapter. The USB device is the nearest node of
// its lineage that is one (the port device itself, or the USB device above a
// driver's own bus or a composite device's interface). The model is that USB
// device's own description, else the friendly name without its port, else
// the driver's description of the device.
TAdapterIdentity IdentifyAdapter(const TWinPortDevice& device);

// Where the adapter of `device` is plugged in: the first location path of its
// USB device (the one IdentifyAdapter takes). Empty when there is none or it
// tells none. The hub's port that Windows also tells ("Port_#0004.Hub_#0002",
// SPDRP_LOCATION_INFORMATION) is no stand-in: Windows numbers the hubs in the
// order it finds them, so after a restart the same text may name another place.
std::string AdapterLocation(const TWinPortDevice& device);

// The strings of REG_MULTI_SZ data: each ends with a null, and an empty one
// ends the list. Data cut short keeps the string it stops in; what follows
// the list's end is not part of it.
std::vector<std::wstring_view> MultiStringParts(std::wstring_view data);

// Describes each of `ports` by the device in `devices` with its name (in any
// letter case), as DescribeAdapter words it, and gives it that device's
// AdapterLocation. A port keeps its description, and its location, where no
// device of its name tells one.
void DescribeFromDevices(std::vector<TSerialPortInfo>& ports, const std::vector<TWinPortDevice>& devices);

// True when a device-change broadcast with the event code `event` says that a
// port arrived or was removed. `readDeviceType` gives the device type from the
// broadcast's header; it is called for those two events only, because the
// others may come without a header.
bool IsPortChangeEvent(std::uintptr_t event, const std::function<std::uint32_t()>& readDeviceType);

}  // namespace orv
