// The port watcher on Linux: the udev monitor's socket on Qt's event loop.
#include <QSocketNotifier>
#include <QWidget>

#include "config/uDeviceWatcher.h"
#include "uPortWatcher.h"

namespace orv {

struct TPortWatcher::TImpl {
  TDeviceWatcher FDevices;
  // After FDevices: the notifier lets go of the socket before it is closed.
  std::unique_ptr<QSocketNotifier> FNotifier;
};

TPortWatcher::TPortWatcher(QWidget& window) : QObject(&window), FImpl(std::make_unique<TImpl>()) {
  // Without udev events there is nothing to wait for; the list stays as it
  // was read at start.
  if (FImpl->FDevices.Fd() < 0) return;
  FImpl->FNotifier = std::make_unique<QSocketNotifier>(FImpl->FDevices.Fd(), QSocketNotifier::Read);
  connect(FImpl->FNotifier.get(), &QSocketNotifier::activated, this, [this] {
    if (FImpl->FDevices.ReadPortChanges()) emit PortsChanged();
  });
}

TPortWatcher::~TPortWatcher() = default;

}  // namespace orv
