#pragma once
// Where a USB serial adapter is plugged in: the USB path of its device, "1-2.3"
// (bus 1, port 2 of the root hub, port 3 of the hub there), which names the
// socket of a bench's hub whatever adapter is in it. One file per operating
// system (UsbPathLinux.cpp, UsbPathWin32.cpp); CMake picks the file.
#include <string>
#include <string_view>

namespace orv {

// The USB path of the device nearest to the end of a sysfs device path
// ("/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2.3/1-2.3:1.0"); empty
// when no USB device is on it.
std::string UsbPathIn(std::string_view devicePath);

// The USB path of the adapter whose device node is `devNode` (/dev/ttyUSB0),
// where the system tells it (Linux's sysfs); empty elsewhere.
std::string UsbPathOfPort(const std::string& devNode);

}  // namespace orv
