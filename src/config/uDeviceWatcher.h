#pragma once

struct udev;
struct udev_monitor;

// Watches for USB serial adapters that come and go (Linux, libudev). The
// desktop program's port watcher (uPortWatcherUdev.cpp) polls Fd() on its
// event loop and, when it is readable, calls ReadPortChanges to learn whether
// to list the ports again.
namespace orv {

class TDeviceWatcher {
 public:
  // Starts watching the tty devices. Where the system sends no device events
  // (no udev, no netlink) it watches nothing and Fd() is -1.
  TDeviceWatcher();
  ~TDeviceWatcher();
  TDeviceWatcher(const TDeviceWatcher&) = delete;
  TDeviceWatcher& operator=(const TDeviceWatcher&) = delete;

  // The descriptor that becomes readable when events are pending; -1 when
  // nothing is watched.
  int Fd() const;

  // Reads every pending event without blocking; true when any of them was a
  // port change (IsPortChange).
  bool ReadPortChanges();

 private:
  udev* FUdev = nullptr;
  udev_monitor* FMonitor = nullptr;
};

}  // namespace orv
