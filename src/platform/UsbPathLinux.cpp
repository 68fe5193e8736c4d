#include <filesystem>
#include <system_error>

#include "UsbPath.h"

namespace orv {

std::string UsbPathOfPort(const std::string& devNode) {
  // The tty's "device" link leads to the USB interface, below its device.
  const std::filesystem::path tty = std::filesystem::path("/sys/class/tty") / std::filesystem::path(devNode).filename();
  std::error_code error;
  const std::filesystem::path device = std::filesystem::canonical(tty / "device", error);
  return error ? std::string() : UsbPathIn(device.string());
}

}  // namespace orv
