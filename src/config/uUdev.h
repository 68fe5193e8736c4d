#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "uAdapterDescription.h"
#include "uComPorts.h"

// The decisions of the udev backend, over plain records of what udev reports,
// so that they hold without hardware.
namespace orv {

// A device as udev reports it.
struct TUdevDevice {
  std::string subsystem;  // "tty"
  std::string devPath;    // below /sys: /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0
  std::string devNode;    // /dev/ttyUSB0; empty for a device without a node
  // The sysfs attributes of the USB device above it (manufacturer, product,
  // serial, idVendor, idProduct); empty where there is none (or it is
  // already gone).
  TAdapterIdentity adapter;
};

// A hot-plug event: udev's action ("add", "remove", "change", "bind" ...) and
// the device it concerns.
struct TUdevEvent {
  std::string action;
  TUdevDevice device;
};

// The tty devices with a node whose path runs through a USB device (ttyUSB*,
// ttyACM*), in the order given, named by their node and described by their
// adapter. The path alone decides, because on removal the USB device is
// already gone from sysfs.
std::vector<TSerialPortInfo> SelectSerialAdapters(const std::vector<TUdevDevice>& devices);

// Where a device is plugged in: the USB path of the device nearest to the
// end of its sysfs path ("/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2.3/
// 1-2.3:1.0" gives "1-2.3": bus 1, port 2 of the root hub, port 3 of the hub
// there), which names the socket of a bench's hub whatever adapter is in it;
// empty when no USB device is on it.
std::string UsbPathIn(std::string_view devicePath);

// True when a port that SelectSerialAdapters lists came or went.
bool IsPortChange(const TUdevEvent& event);

}  // namespace orv
