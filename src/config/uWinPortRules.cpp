/*
 * Works out from the text Windows gives about a serial port which adapter is behind it and where
 * that is plugged in. DescribeFromDevices pairs ports with devices by name, then asks
 * IdentifyAdapter and AdapterLocation. Both search the lineage from the device upwards with
 * FindUsbDevice, which accepts the first node whose instance id ParseUsbDeviceId can split, so
 * model and location come from the same node. No state is kept between calls; several results are
 * views into the caller's strings and last only as long as those.
 */
#include "uWinPortRules.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "link/AsciiFold.h"

namespace orv {
namespace {

using namespace std::string_view_literals;

// Takes `label` and the four hex digits after it off the front of `text`,
// and gives the digits in small letters; nothing when they are not there.
std::optional<std::string> TakeHexField(std::string_view& text, std::string_view label) {
  constexpr std::size_t kDigits = 4;
  // The length has to be tested too: substr would cut "vid_04" down to two digits, and all_of
  // would accept them.
  if (!StartsWithFolded(text, label) || text.size() < label.size() + kDigits) return std::nullopt;
  const std::string_view digits = text.substr(label.size(), kDigits);
  if (!std::ranges::all_of(digits, [](unsigned char c) { return std::isxdigit(c) != 0; })) return std::nullopt;
  // Reached only when label and digits are both there, so a failed call leaves `text` as it was.
  text.remove_prefix(label.size() + kDigits);
  std::string folded;
  for (const char c : digits) folded += FoldAscii(c);
  return folded;
}

// The USB device of `device` and the parts of its instance id: the nearest
// node of its lineage that is one.
struct TUsbDeviceNode {
  // Refers into the lineage of the device searched, which must outlive this object.
  const TWinDeviceNode& node;
  TUsbDeviceId id;
};

std::optional<TUsbDeviceNode> FindUsbDevice(const TWinPortDevice& device) {
  for (const TWinDeviceNode& node : device.lineage) {
    if (auto id = ParseUsbDeviceId(node.instanceId)) return TUsbDeviceNode{node, std::move(*id)};
  }
  return std::nullopt;
}

}  // namespace

bool IsVirtualComPort(std::wstring_view deviceName) { return StartsWithFolded(deviceName, L"\\device\\vcp"sv); }

std::optional<TUsbDeviceId> ParseUsbDeviceId(std::string_view instanceId) {
  // The enumerator, the device and the instance, between backslashes.
  constexpr std::string_view kEnumerator = "usb\\";
  if (!StartsWithFolded(instanceId, kEnumerator)) return std::nullopt;
  std::string_view rest = instanceId.substr(kEnumerator.size());
  auto vendorId = TakeHexField(rest, "vid_");
  auto productId = TakeHexField(rest, "&pid_");
  // Anything between the product and the instance makes it no device: an
  // interface (&MI_00).
  if (!vendorId || !productId || !rest.starts_with('\\')) return std::nullopt;
  const std::string_view instance = rest.substr(1);
  if (instance.find('\\') != std::string_view::npos) return std::nullopt;
  // One "&" anywhere in the instance is enough to leave the serial empty; vendor and product are
  // still given.
  const bool madeUp = instance.find('&') != std::string_view::npos;
  return TUsbDeviceId{std::move(*vendorId), std::move(*productId), madeUp ? std::string() : std::string(instance)};
}

std::string_view WithoutPortSuffix(std::string_view friendlyName) {
  const std::size_t open = friendlyName.rfind(" (");
  // In "USB Serial Port (COM3)" `open` is 15 and the size 22, so the port starts at 17 and has 22
  // - 15 - 3 = 4 characters. The closing parenthesis guarantees that this length is not negative.
  if (open == std::string_view::npos || !friendlyName.ends_with(')')) return friendlyName;
  // Between " (" and ")": "COM" and the port's number.
  const std::string_view port = friendlyName.substr(open + 2, friendlyName.size() - open - 3);
  constexpr std::string_view kCom = "com";
  // Cut before the prefix is checked, so the start is limited to the size: substr throws when it
  // starts past the end, as it would for "(A)".
  const std::string_view number = port.substr(std::min(kCom.size(), port.size()));
  if (!StartsWithFolded(port, kCom) || number.empty() ||
      !std::ranges::all_of(number, [](unsigned char c) { return std::isdigit(c) != 0; }))
    return friendlyName;
  return friendlyName.substr(0, open);
}

TAdapterIdentity IdentifyAdapter(const TWinPortDevice& device) {
  TAdapterIdentity adapter;
  // Set for ports without a USB device as well; their serial and ids stay empty.
  adapter.maker = device.manufacturer;
  std::string_view usbDescription;
  if (auto usb = FindUsbDevice(device)) {
    adapter.serial = std::move(usb->id.serial);
    adapter.vendorId = std::move(usb->id.vendorId);
    adapter.productId = std::move(usb->id.productId);
    usbDescription = usb->node.busReportedDescription;
  }
  const std::string_view friendlyName = WithoutPortSuffix(device.friendlyName);
  adapter.model = !usbDescription.empty() ? usbDescription
                  : !friendlyName.empty() ? friendlyName
                                          : std::string_view(device.deviceDescription);
  return adapter;
}

std::string AdapterLocation(const TWinPortDevice& device) {
  const auto usb = FindUsbDevice(device);
  if (!usb || usb->node.locationPaths.empty()) return {};
  return usb->node.locationPaths.front();
}

std::vector<std::wstring_view> MultiStringParts(std::wstring_view data) {
  std::vector<std::wstring_view> parts;
  while (!data.empty() && data.front() != L'\0') {
    // Without a closing null find gives npos, and the size stands in for it.
    const std::size_t end = std::min(data.find(L'\0'), data.size());
    parts.push_back(data.substr(0, end));
    // For "AB", null, "C" the first pass removes 3 characters; the second finds no null and
    // removes 1, not 2, which would run past the end.
    data.remove_prefix(std::min(end + 1, data.size()));
  }
  return parts;
}

void DescribeFromDevices(std::vector<TSerialPortInfo>& ports, const std::vector<TWinPortDevice>& devices) {
  for (TSerialPortInfo& port : ports) {
    const auto device = std::ranges::find_if(
        devices, [&port](const TWinPortDevice& d) { return EqualFolded<char>(d.portName, port.name); });
    if (device == devices.end()) continue;
    // Replaces the adapter even when no description can be made from it; only description and
    // location keep their old values.
    port.adapter = IdentifyAdapter(*device);
    if (std::string description = DescribeAdapter(port.adapter); !description.empty())
      port.description = std::move(description);
    if (std::string location = AdapterLocation(*device); !location.empty()) port.location = std::move(location);
  }
}

bool IsPortChangeEvent(std::uintptr_t event, const std::function<std::uint32_t()>& readDeviceType) {
  if (event != kDeviceArrival && event != kDeviceRemoveComplete) return false;
  return readDeviceType() == kDeviceTypePort;
}

}  // namespace orv
