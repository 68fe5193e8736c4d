// The port watcher on Windows: the system broadcasts WM_DEVICECHANGE to every
// top-level window; Qt hands the window's messages to native event filters
// before it handles them itself.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QWidget>

#include "config/uDeviceChangeWin32.h"
#include "uPortWatcher.h"

namespace orv {

struct TPortWatcher::TImpl final : public QAbstractNativeEventFilter {
  TImpl(TPortWatcher& owner, const QWidget& window) : FOwner(owner), FWindow(window) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~TImpl() override {
    if (QCoreApplication* application = QCoreApplication::instance()) application->removeNativeEventFilter(this);
  }
  TImpl(const TImpl&) = delete;
  TImpl& operator=(const TImpl&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) override {
    // The broadcast is sent, not posted: it reaches the window procedure, not
    // the message queue ("windows_dispatcher_MSG").
    if (eventType != "windows_generic_MSG") return false;
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message == WM_DEVICECHANGE && IsWatchedWindow(msg->hwnd) && IsPortChange(msg->wParam, msg->lParam)) {
      emit FOwner.PortsChanged();
    }
    return false;  // the window's own handling of the message goes on
  }

  // Only the broadcast to the watched window counts, so that one device
  // change refills the port box once, not once per top-level window.
  bool IsWatchedWindow(HWND hwnd) const {
    // internalWinId, not winId: a window without its native handle yet gets
    // none made here, and gets no broadcast either.
    return reinterpret_cast<HWND>(FWindow.internalWinId()) == hwnd;
  }

  TPortWatcher& FOwner;
  const QWidget& FWindow;  // owns the watcher, so outlives this filter
};

TPortWatcher::TPortWatcher(QWidget& window) : QObject(&window), FImpl(std::make_unique<TImpl>(*this, window)) {}

TPortWatcher::~TPortWatcher() = default;

}  // namespace orv
