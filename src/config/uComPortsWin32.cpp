// Windows backend of the port list and the device-change test: reads the
// registry's list of serial devices, the setup API's port devices and the
// header of the WM_DEVICECHANGE broadcast, and leaves the decisions to
// uWinPortRules.cpp.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <cfgmgr32.h>
#include <dbt.h>
#include <setupapi.h>
// The device class and the property key that the headers below declare are
// defined in this file, so that no import library needs to hold them.
#include <initguid.h>
#include <devguid.h>
#include <devpkey.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinText.h"
#include "uComPorts.h"
#include "uDeviceChangeWin32.h"
#include "uWinPortRules.h"

namespace orv {
namespace {

// The rules carry Windows' own codes.
static_assert(kDeviceArrival == DBT_DEVICEARRIVAL && kDeviceRemoveComplete == DBT_DEVICEREMOVECOMPLETE &&
              kDeviceTypePort == DBT_DEVTYP_PORT);

// The REG_SZ data up to its terminating null, which the registry does not promise.
std::wstring_view StringData(const std::wstring& buffer, DWORD bytes) {
  const std::wstring_view data(buffer.data(), bytes / sizeof(wchar_t));
  return data.substr(0, data.find(L'\0'));
}

// The virtual COM ports of the registry's serial device map, named by their
// ports and described by their device names ("\Device\VCP0").
void ReadVirtualComPorts(std::vector<TSerialPortInfo>& list) {
  list.clear();
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"hardware\\devicemap\\serialcomm", 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS) {
    return;
  }
  DWORD maxNameLength = 0;
  DWORD maxDataBytes = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxNameLength,
                       &maxDataBytes, nullptr, nullptr) == ERROR_SUCCESS) {
    std::wstring name(maxNameLength + 1, L'\0');
    std::wstring data(maxDataBytes / sizeof(wchar_t) + 1, L'\0');
    // The registry's order; the list is not sorted.
    for (DWORD index = 0;; ++index) {
      DWORD nameLength = static_cast<DWORD>(name.size());
      DWORD dataBytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
      DWORD type = 0;
      const LONG result = RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type,
                                        reinterpret_cast<BYTE*>(data.data()), &dataBytes);
      // A value that grew since the query is skipped; any other failure ends the list.
      if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) break;
      const std::wstring_view deviceName(name.data(), nameLength);
      if (result == ERROR_SUCCESS && type == REG_SZ && IsVirtualComPort(deviceName)) {
        list.push_back({Utf8FromWide(StringData(data, dataBytes)), Utf8FromWide(deviceName)});
      }
    }
  }
  RegCloseKey(key);
}

// The data of a device property as the configuration manager or the setup
// API gives it, in wide characters: `read` fills a buffer of the size given
// in bytes and says whether it could, and how many bytes it took or needs.
// Empty when the device has no such property.
template <class TRead>
std::wstring PropertyData(TRead read) {
  DWORD bytes = 0;
  read(nullptr, bytes);
  if (bytes == 0) return {};
  std::wstring buffer(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (!read(reinterpret_cast<BYTE*>(buffer.data()), bytes)) return {};
  buffer.resize(std::min<std::size_t>(buffer.size(), bytes / sizeof(wchar_t)));
  return buffer;
}

// A text property, up to its terminating null.
template <class TRead>
std::string PropertyText(TRead read) {
  return Utf8FromWide(PropertyData(read).c_str());
}

// "USB\VID_0403&PID_6001\A10K1234"
std::string InstanceId(DEVINST node) {
  std::wstring id(MAX_DEVICE_ID_LEN + 1, L'\0');
  if (CM_Get_Device_IDW(node, id.data(), static_cast<ULONG>(id.size()), 0) != CR_SUCCESS) return {};
  return Utf8FromWide(id.c_str());
}

// What the device told its bus about itself: a USB device's product string.
std::string BusReportedDescription(DEVINST node) {
  return PropertyText([node](BYTE* buffer, DWORD& bytes) {
    DEVPROPTYPE type = DEVPROP_TYPE_EMPTY;
    return CM_Get_DevNode_PropertyW(node, &DEVPKEY_Device_BusReportedDeviceDesc, &type, buffer, &bytes, 0) ==
               CR_SUCCESS &&
           type == DEVPROP_TYPE_STRING;
  });
}

// Where the device is plugged in: its location paths, the property that the
// setup API calls SPDRP_LOCATION_PATHS. Read from the node like the
// description above, because the nodes above a port device are not in the
// setup API's list of port devices.
std::vector<std::string> LocationPaths(DEVINST node) {
  const std::wstring data = PropertyData([node](BYTE* buffer, DWORD& bytes) {
    DEVPROPTYPE type = DEVPROP_TYPE_EMPTY;
    return CM_Get_DevNode_PropertyW(node, &DEVPKEY_Device_LocationPaths, &type, buffer, &bytes, 0) == CR_SUCCESS &&
           type == DEVPROP_TYPE_STRING_LIST;
  });
  std::vector<std::string> paths;
  for (const std::wstring_view path : MultiStringParts(data)) paths.push_back(Utf8FromWide(path));
  return paths;
}

// What the configuration manager tells of the node.
TWinDeviceNode DeviceNode(DEVINST node) {
  return {InstanceId(node), BusReportedDescription(node), LocationPaths(node)};
}

// The device and the nodes above it, up to the root. A device tree is a few
// levels deep; the bound keeps the list from hanging on a configuration
// manager whose parents run in a circle.
std::vector<TWinDeviceNode> Lineage(DEVINST node) {
  constexpr std::size_t kMostNodes = 64;
  std::vector<TWinDeviceNode> lineage{DeviceNode(node)};
  for (DEVINST parent = 0; lineage.size() < kMostNodes && CM_Get_Parent(&parent, node, 0) == CR_SUCCESS;
       node = parent) {
    lineage.push_back(DeviceNode(parent));
  }
  return lineage;
}

// A text property of the setup API's record of the device (SPDRP_MFG ...).
std::string RegistryProperty(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
  return PropertyText([&](BYTE* buffer, DWORD& bytes) {
    DWORD type = REG_NONE;
    const DWORD size = bytes;
    return SetupDiGetDeviceRegistryPropertyW(devices, &device, property, &type, buffer, size, &bytes) != FALSE &&
           type == REG_SZ;
  });
}

// "PortName" of the device's own registry key: "COM3".
std::string PortName(HDEVINFO devices, SP_DEVINFO_DATA& device) {
  const HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
  if (key == INVALID_HANDLE_VALUE) return {};
  // A port's name is short; one that does not fit is none that the map holds.
  std::wstring name(MAX_PATH, L'\0');
  DWORD bytes = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  const LSTATUS result = RegGetValueW(key, nullptr, L"PortName", RRF_RT_REG_SZ, nullptr, name.data(), &bytes);
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? Utf8FromWide(StringData(name, bytes)) : std::string();
}

struct TDeviceListCloser {
  void operator()(HDEVINFO devices) const { SetupDiDestroyDeviceInfoList(devices); }
};

// The present devices of the setup class Ports; none where the setup API
// lists none (Wine's COM ports are links to the host's devices, no devices).
std::vector<TWinPortDevice> ReadPortDevices() {
  std::vector<TWinPortDevice> records;
  const HDEVINFO list = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (list == INVALID_HANDLE_VALUE) return records;
  const std::unique_ptr<void, TDeviceListCloser> devices(list);
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; SetupDiEnumDeviceInfo(list, index, &device); ++index) {
    records.push_back({PortName(list, device), RegistryProperty(list, device, SPDRP_MFG),
                       RegistryProperty(list, device, SPDRP_FRIENDLYNAME),
                       RegistryProperty(list, device, SPDRP_DEVICEDESC), Lineage(device.DevInst)});
  }
  return records;
}

}  // namespace

void ListComPorts(std::vector<TSerialPortInfo>& list) {
  // The map decides which ports there are and their order; the setup API
  // only describes them.
  ReadVirtualComPorts(list);
  if (!list.empty()) DescribeFromDevices(list, ReadPortDevices());
}

bool IsPortChange(std::uintptr_t wParam, std::intptr_t lParam) {
  return IsPortChangeEvent(wParam, [lParam]() -> std::uint32_t {
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    return header != nullptr ? header->dbch_devicetype : 0;
  });
}

}  // namespace orv
