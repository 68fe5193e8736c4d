#include "WineComPort.h"

#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace orv::test {

TWineComPort::TWineComPort(const std::filesystem::path& prefix, const std::string& devicePath) {
  const std::filesystem::path devices = prefix / "dosdevices";
  if (!std::filesystem::is_directory(devices)) throw std::runtime_error("no Wine prefix at " + prefix.string());
  // symlink() fails on an existing link, so tests running side by side each
  // get a number of their own.
  for (int number = 10; number < 256; ++number) {
    const std::filesystem::path link = devices / ("com" + std::to_string(number));
    if (symlink(devicePath.c_str(), link.c_str()) == 0) {
      FLink = link;
      FName = "COM" + std::to_string(number);
      return;
    }
    if (errno != EEXIST) break;
  }
  throw std::runtime_error("no free COM port number in " + devices.string());
}

void TWineComPort::Unplug() {
  // The link is replaced in one step by one that leads nowhere.
  const std::filesystem::path replacement = FLink.string() + ".unplugged";
  std::filesystem::remove(replacement);
  std::filesystem::create_symlink(replacement.string() + "-nothing-here", replacement);
  std::filesystem::rename(replacement, FLink);
}

TWineComPort::~TWineComPort() { unlink(FLink.c_str()); }

}  // namespace orv::test
