// udev backend of the port list and the device watcher: reads what libudev
// reports into plain records and leaves the decisions to uUdev.cpp.
#include <libudev.h>

#include "uComPorts.h"
#include "uDeviceWatcher.h"
#include "uUdev.h"
#include "uUdevRead.h"

namespace orv {
namespace {

TUdevDevice ReadDevice(udev_device* device) {
  TUdevDevice record;
  record.subsystem = UdevText(udev_device_get_subsystem(device));
  record.devPath = UdevText(udev_device_get_devpath(device));
  record.devNode = UdevText(udev_device_get_devnode(device));
  if (udev_device* usb = UsbDeviceAbove(device)) record.adapter = UsbIdentity(usb);
  return record;
}

std::vector<TUdevDevice> ReadTtyDevices(udev* context) {
  std::vector<TUdevDevice> devices;
  const TUdevPtr<udev_enumerate> enumerate(udev_enumerate_new(context));
  // A failed setup or scan gives an empty list, not an error.
  if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), "tty") < 0 ||
      udev_enumerate_scan_devices(enumerate.get()) < 0) {
    return devices;
  }
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
    const TUdevPtr<udev_device> device(udev_device_new_from_syspath(context, udev_list_entry_get_name(entry)));
    // Null when the device went away after the scan; it is skipped.
    if (device) devices.push_back(ReadDevice(device.get()));
  }
  return devices;
}

}  // namespace

void ListComPorts(std::vector<TSerialPortInfo>& list) {
  const TUdevPtr<udev> context(udev_new());
  list = context ? SelectSerialAdapters(ReadTtyDevices(context.get())) : std::vector<TSerialPortInfo>{};
}

TDeviceWatcher::TDeviceWatcher() : FUdev(udev_new()) {
  if (FUdev == nullptr) return;
  // "udev" delivers events after the udev daemon has processed them, "kernel" would deliver them
  // before. The filter has to be in place before receiving is enabled.
  FMonitor = udev_monitor_new_from_netlink(FUdev, "udev");
  if (FMonitor != nullptr && (udev_monitor_filter_add_match_subsystem_devtype(FMonitor, "tty", nullptr) < 0 ||
                              udev_monitor_enable_receiving(FMonitor) < 0)) {
    // The unref returns null, so after a failed setup Fd() gives -1 and ReadPortChanges() false.
    FMonitor = udev_monitor_unref(FMonitor);
  }
}

TDeviceWatcher::~TDeviceWatcher() {
  udev_monitor_unref(FMonitor);
  udev_unref(FUdev);
}

int TDeviceWatcher::Fd() const { return FMonitor != nullptr ? udev_monitor_get_fd(FMonitor) : -1; }

bool TDeviceWatcher::ReadPortChanges() {
  if (FMonitor == nullptr) return false;
  bool changed = false;
  // The monitor's socket does not block: receiving ends when nothing is pending.
  while (const TUdevPtr<udev_device> device{udev_monitor_receive_device(FMonitor)}) {
    changed = IsPortChange({UdevText(udev_device_get_action(device.get())), ReadDevice(device.get())}) || changed;
  }
  return changed;
}

}  // namespace orv
