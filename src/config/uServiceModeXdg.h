#pragma once
#include <filesystem>
#include <optional>

// Where service mode is kept on Linux and similar systems: the INI files that
// QSettings("Halvorn", "Orv") uses.
namespace orv {

// The administrator's file; its "servicecode" replaces kDefaultServiceCode.
// Only this fixed place counts: a path taken from the user's environment would
// let the user choose the code.
inline const std::filesystem::path kSystemSettingsFile = "/etc/xdg/Halvorn/Orv.conf";

// The user's file, $XDG_CONFIG_HOME/Halvorn/Orv.conf, or ~/.config/Halvorn/Orv.conf
// when XDG_CONFIG_HOME is unset, empty or not absolute. Takes the two
// variables' values (null when unset); nothing when neither gives a place.
std::optional<std::filesystem::path> UserSettingsFile(const char* xdgConfigHome, const char* home);

// True when `userFile` holds "intern" equal to the service code: the
// "servicecode" of `systemFile` where that file is there, else
// kDefaultServiceCode. A `systemFile` that is there without an integer
// "servicecode" (unreadable, no regular file, larger than a settings file can
// be, no such key or another value) gives no code at all. Neither file is read
// when it is no regular file or larger than kMaxSettingsFileSize.
bool IsServiceMode(const std::filesystem::path& userFile, const std::filesystem::path& systemFile);

}  // namespace orv
