// Windows backend of the port list and the device-change test: reads the
// registry's list of serial devices and the header of the WM_DEVICECHANGE
// broadcast, and leaves the decisions to uWinPortRules.cpp.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <dbt.h>

#include <string>
#include <string_view>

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

}  // namespace

void ListComPorts(std::vector<TSerialPortInfo>& list) {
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

bool IsPortChange(std::uintptr_t wParam, std::intptr_t lParam) {
  return IsPortChangeEvent(wParam, [lParam]() -> std::uint32_t {
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    return header != nullptr ? header->dbch_devicetype : 0;
  });
}

}  // namespace orv
