#pragma once
// The folders of the XDG base directories (the user's settings, the state
// that the programs keep), for Linux and similar systems.
#include <filesystem>
#include <optional>

namespace orv {

// The folder that the variable (XDG_CONFIG_HOME, XDG_STATE_HOME ...) names
// when its value is an absolute path, else `belowHome` in the home folder.
// Takes the variable's and HOME's values (null when unset); nothing when
// neither gives a place.
std::optional<std::filesystem::path> XdgFolder(const char* variable, const char* home,
                                               const std::filesystem::path& belowHome);

}  // namespace orv
