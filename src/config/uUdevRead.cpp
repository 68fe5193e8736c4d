/*
 * Copies libudev's strings about a USB device into std::string, a null one becoming empty, so the
 * result does not depend on the udev_device.
 */
#include "uUdevRead.h"

namespace orv {

std::string UdevText(const char* value) { return value != nullptr ? value : ""; }

udev_device* UsbDeviceAbove(udev_device* device) {
  return udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
}

TAdapterIdentity UsbIdentity(udev_device* usb) {
  // Filled by position, so this order must follow TAdapterIdentity's own.
  return {UdevText(udev_device_get_sysattr_value(usb, "manufacturer")),
          UdevText(udev_device_get_sysattr_value(usb, "product")),
          UdevText(udev_device_get_sysattr_value(usb, "serial")),
          UdevText(udev_device_get_sysattr_value(usb, "idVendor")),
          UdevText(udev_device_get_sysattr_value(usb, "idProduct"))};
}

}  // namespace orv
