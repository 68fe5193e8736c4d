#include "UsbPath.h"

#include <algorithm>
#include <cctype>

namespace orv {
namespace {

// "1-2", "1-2.3": a bus number, a dash, then a port number at each hub, with
// dots between them. An interface ("1-2:1.0") is no device.
bool IsUsbDeviceName(std::string_view name) {
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos) return false;
  bool digitBefore = false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
    const bool separator = i == dash || (i > dash && name[i] == '.');
    if (!digit && !(separator && digitBefore)) return false;
    digitBefore = digit;
  }
  return digitBefore;
}

}  // namespace

std::string UsbPathIn(std::string_view devicePath) {
  std::string_view nearest;
  for (std::size_t start = 0; start <= devicePath.size();) {
    const std::size_t end = std::min(devicePath.find('/', start), devicePath.size());
    if (const std::string_view part = devicePath.substr(start, end - start); IsUsbDeviceName(part)) nearest = part;
    start = end + 1;
  }
  return std::string(nearest);
}

}  // namespace orv
