// Windows backend of service mode: the registry, read only.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>

#include "uServiceMode.h"

namespace orv {
namespace {

// The REG_DWORD `name` of `subKey` below `root`; nothing when the key or the
// value is missing or the value is of another type. The key is closed again.
std::optional<std::int64_t> ReadDword(HKEY root, const wchar_t* subKey, const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0;
  DWORD data = 0;
  DWORD size = sizeof data;
  const LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data) return std::nullopt;
  return static_cast<std::int32_t>(data);  // the setting is a signed integer
}

}  // namespace

bool IsServiceMode() {
  const wchar_t* const kKey = L"Software\\Halvorn\\Orv";
  // The administrator's code in the machine's part of the registry replaces
  // the build's; the user's own part cannot set it.
  const auto code = ReadDword(HKEY_LOCAL_MACHINE, kKey, L"servicecode").value_or(kDefaultServiceCode);
  const auto value = ReadDword(HKEY_CURRENT_USER, kKey, L"intern");
  return value && *value == code;
}

}  // namespace orv
