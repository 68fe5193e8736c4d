#include "FolderAccess.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace orv {

bool MayCreateFilesIn(const std::string& folder) {
  // Rights alone do not tell: a read-only mount, Windows' virtualised
  // Program Files and access lists all decide only when a file is made.
  static std::atomic<unsigned> count{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::filesystem::path probe = std::filesystem::path(folder) / (".orv7-write-probe-" + std::to_string(stamp) +
                                                                       "-" + std::to_string(count++));
  std::error_code error;
  if (std::filesystem::exists(probe, error)) return false;
  const bool created = std::ofstream(probe, std::ios::binary).is_open();
  std::filesystem::remove(probe, error);
  return created;
}

}  // namespace orv
