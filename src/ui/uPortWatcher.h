#pragma once
// Tells the main window when serial ports came or went, so that it lists them
// again. One file per platform: uPortWatcherUdev.cpp (a udev monitor on the
// event loop), uPortWatcherWin32.cpp (the WM_DEVICECHANGE broadcast).
#include <QObject>

#include <memory>

class QWidget;

namespace orv {

class TPortWatcher final : public QObject {
  Q_OBJECT

 public:
  // Watches for as long as `window` lives: it owns the watcher. On Windows
  // the broadcast counts as it reaches `window`, so one change is told once,
  // although every top-level window gets it.
  explicit TPortWatcher(QWidget& window);
  ~TPortWatcher() override;

 signals:
  // A port came or went; emitted on the window's thread.
  void PortsChanged();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace orv
