#pragma once
// What the udev backends (uComPortsUdev.cpp, uPortInspectionLinux.cpp) read
// from libudev the same way.
#include <libudev.h>

#include <memory>
#include <string>

#include "uAdapterDescription.h"

namespace orv {

// libudev's objects, each released by its unref function.
struct TUdevUnref {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <typename T>
using TUdevPtr = std::unique_ptr<T, TUdevUnref>;

// A string of libudev's, empty for none.
std::string UdevText(const char* value);

// The USB device above `device` (of subsystem usb, type usb_device), owned by
// `device`: not to be unreferenced. Nullptr when there is none.
udev_device* UsbDeviceAbove(udev_device* device);

// The sysfs attributes of `usb`, a USB device: manufacturer, product, serial,
// idVendor, idProduct.
TAdapterIdentity UsbIdentity(udev_device* usb);

}  // namespace orv
