#include "uUdev.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace orv {
namespace {

// At least one digit must follow, so "usb1" passes while "usb" and "usbmisc" do not.
bool IsUsbBusName(std::string_view name) {
  constexpr std::string_view kBus = "usb";
  return name.size() > kBus.size() && name.starts_with(kBus) &&
         std::ranges::all_of(name.substr(kBus.size()), [](unsigned char c) { return std::isdigit(c) != 0; });
}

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

// The parts of a sysfs path between its slashes, from its root down.
std::vector<std::string_view> PathParts(std::string_view path) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Every USB device sits below a bus, which the kernel names "usb1", "usb2" ...
bool IsBelowUsb(std::string_view devPath) { return std::ranges::any_of(PathParts(devPath), IsUsbBusName); }

bool IsAdapterPort(const TUdevDevice& device) {
  return device.subsystem == "tty" && !device.devNode.empty() && IsBelowUsb(device.devPath);
}

}  // namespace

std::vector<TSerialPortInfo> SelectSerialAdapters(const std::vector<TUdevDevice>& devices) {
  std::vector<TSerialPortInfo> ports;
  for (const auto& device : devices) {
    if (IsAdapterPort(device))
      ports.push_back({device.devNode, DescribeAdapter(device.adapter), UsbPathIn(device.devPath), device.adapter});
  }
  return ports;
}

std::string UsbPathIn(std::string_view devicePath) {
  const std::vector<std::string_view> parts = PathParts(devicePath);
  const auto nearest = std::ranges::find_if(parts.rbegin(), parts.rend(), IsUsbDeviceName);
  return nearest == parts.rend() ? std::string() : std::string(*nearest);
}

bool IsPortChange(const TUdevEvent& event) {
  return (event.action == "add" || event.action == "remove") && IsAdapterPort(event.device);
}

}  // namespace orv
