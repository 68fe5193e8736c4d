#include "uUdev.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/UsbPath.h"

namespace orv {
namespace {

bool IsUsbBusName(std::string_view name) {
  constexpr std::string_view kBus = "usb";
  return name.size() > kBus.size() && name.starts_with(kBus) &&
         std::ranges::all_of(name.substr(kBus.size()), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Every USB device sits below a bus, which the kernel names "usb1", "usb2" ...
bool IsBelowUsb(std::string_view devPath) {
  for (std::size_t start = 0; start <= devPath.size();) {
    const std::size_t end = std::min(devPath.find('/', start), devPath.size());
    if (IsUsbBusName(devPath.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

bool IsAdapterPort(const TUdevDevice& device) {
  return device.subsystem == "tty" && !device.devNode.empty() && IsBelowUsb(device.devPath);
}

}  // namespace

std::vector<TSerialPortInfo> SelectSerialAdapters(const std::vector<TUdevDevice>& devices) {
  std::vector<TSerialPortInfo> ports;
  for (const auto& device : devices) {
    if (IsAdapterPort(device)) ports.push_back({device.devNode, DescribeAdapter(device.adapter), UsbPathIn(device.devPath)});
  }
  return ports;
}

bool IsPortChange(const TUdevEvent& event) {
  return (event.action == "add" || event.action == "remove") && IsAdapterPort(event.device);
}

}  // namespace orv
