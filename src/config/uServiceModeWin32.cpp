// Windows backend of service mode: the registry, read only.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>

#include "uServiceMode.h"

namespace orv {
namespace {

// A registry value read into room for one REG_DWORD: a longer value keeps
// its type and size, not its data.
struct TRegValue {
  DWORD type = REG_NONE;
  DWORD size = 0;
  DWORD data = 0;
};

// The value `name` of `subKey` below `root`; nothing when the key or the value
// is missing. A key or value that is there but cannot be read (access denied)
// gives a value of type REG_NONE, which is no number. The key is closed again.
std::optional<TRegValue> ReadValue(HKEY root, const wchar_t* subKey, const wchar_t* name) {
  HKEY key = nullptr;
  const LONG opened = RegOpenKeyExW(root, subKey, 0, KEY_READ, &key);
  if (opened == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (opened != ERROR_SUCCESS) return TRegValue{};
  TRegValue value;
  value.size = sizeof value.data;
  const LONG result =
      RegQueryValueExW(key, name, nullptr, &value.type, reinterpret_cast<BYTE*>(&value.data), &value.size);
  RegCloseKey(key);
  if (result == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) return TRegValue{};
  return value;
}

// The number of a REG_DWORD; nothing for a value of another type or size.
std::optional<std::int64_t> AsInteger(const TRegValue& value) {
  if (value.type != REG_DWORD || value.size != sizeof value.data) return std::nullopt;
  return static_cast<std::int32_t>(value.data);  // the setting is a signed integer
}

}  // namespace

bool IsServiceMode() {
  const wchar_t* const kKey = L"Software\\Halvorn\\Orv";
  // The administrator's code in the machine's part of the registry replaces
  // the build's; the user's own part cannot set it. A code the administrator
  // wrote but that is no integer, or that cannot be read, switches service
  // mode off rather than falling back to the well-known default. A machine
  // key without the value keeps the default: other software may keep its
  // values under that key.
  const auto systemCode = ReadValue(HKEY_LOCAL_MACHINE, kKey, L"servicecode");
  const auto code = systemCode ? AsInteger(*systemCode) : kDefaultServiceCode;
  const auto intern = ReadValue(HKEY_CURRENT_USER, kKey, L"intern");
  const auto value = intern ? AsInteger(*intern) : std::nullopt;
  return code && value && *value == *code;
}

std::string ServiceModeHelp() {
  return "Service mode is on when the registry value HKCU\\Software\\Halvorn\\Orv\\intern\n(a DWORD) holds " +
         std::to_string(kDefaultServiceCode) +
         "; it adds \"Read info only\" and the report window with\nevery step of a run.\n";
}

}  // namespace orv
