#include "uServiceModeXdg.h"

#include <cstdlib>

#include "uIniFile.h"
#include "uServiceMode.h"

namespace orv {
namespace {

const std::filesystem::path kSettingsName = std::filesystem::path("Halvorn") / "Orv.conf";

}  // namespace

std::optional<std::filesystem::path> UserSettingsFile(const char* xdgConfigHome, const char* home) {
  if (xdgConfigHome != nullptr && std::filesystem::path(xdgConfigHome).is_absolute()) {
    return xdgConfigHome / kSettingsName;
  }
  if (home != nullptr && *home != '\0') return std::filesystem::path(home) / ".config" / kSettingsName;
  return std::nullopt;
}

bool IsServiceMode(const std::filesystem::path& userFile, const std::filesystem::path& systemFile) {
  const auto systemCode = ReadIniValue(systemFile, "servicecode");
  // A code the administrator wrote but that is no number switches service
  // mode off rather than falling back to the well-known default.
  const auto code = systemCode ? ParseInteger(*systemCode) : kDefaultServiceCode;
  const auto intern = ReadIniValue(userFile, "intern");
  const auto value = intern ? ParseInteger(*intern) : std::nullopt;
  return code && value && *value == *code;
}

bool IsServiceMode() {
  const auto userFile = UserSettingsFile(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  return userFile && IsServiceMode(*userFile, kSystemSettingsFile);
}

}  // namespace orv
