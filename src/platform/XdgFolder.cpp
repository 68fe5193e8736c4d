/*
 * Tries the variable first, then the home folder; a null, empty or relative variable is passed
 * over, as is a null or empty home.
 */
#include "XdgFolder.h"

namespace orv {

std::optional<std::filesystem::path> XdgFolder(const char* variable, const char* home,
                                               const std::filesystem::path& belowHome) {
  if (variable != nullptr && std::filesystem::path(variable).is_absolute()) return std::filesystem::path(variable);
  if (home != nullptr && *home != '\0') return std::filesystem::path(home) / belowHome;
  return std::nullopt;
}

}  // namespace orv
