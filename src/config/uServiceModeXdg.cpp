#include "uServiceModeXdg.h"

#include <cstdlib>

#include "platform/XdgFolder.h"
#include "uIniFile.h"
#include "uServiceMode.h"

namespace orv {
namespace {

const std::filesystem::path kSettingsName = std::filesystem::path("Halvorn") / "Orv.conf";

// The code that "intern" must equal. Once the administrator's file is there,
// it decides: a file that cannot be read, is no regular file or holds no
// integer "servicecode" gives no code at all, rather than leaving the
// well-known default in force.
std::optional<std::int64_t> ServiceCode(const std::filesystem::path& systemFile) {
  const TSettingsFile system = ReadSettingsFile(systemFile);
  if (!system.present) return kDefaultServiceCode;
  const auto code = system.text ? IniValue(*system.text, "servicecode") : std::nullopt;
  return code ? ParseInteger(*code) : std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> UserSettingsFile(const char* xdgConfigHome, const char* home) {
  const auto folder = XdgFolder(xdgConfigHome, home, ".config");
  if (!folder) return std::nullopt;
  return *folder / kSettingsName;
}

bool IsServiceMode(const std::filesystem::path& userFile, const std::filesystem::path& systemFile) {
  const auto code = ServiceCode(systemFile);
  const TSettingsFile user = ReadSettingsFile(userFile);
  const auto intern = user.text ? IniValue(*user.text, "intern") : std::nullopt;
  const auto value = intern ? ParseInteger(*intern) : std::nullopt;
  return code && value && *value == *code;
}

bool IsServiceMode() {
  const auto userFile = UserSettingsFile(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  return userFile && IsServiceMode(*userFile, kSystemSettingsFile);
}

std::string ServiceModeHelp() {
  return "Service mode is on when ~/.config/Halvorn/Orv.conf holds intern=" + std::to_string(kDefaultServiceCode) +
         " in its\nsection [General]; it adds \"Read info only\" and the report window with every\nstep of a run.\n";
}

}  // namespace orv
