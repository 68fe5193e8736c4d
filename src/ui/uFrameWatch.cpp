#include "uFrameWatch.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace orv {

TFrameWatch::TFrameWatch(QWidget& window) : QObject(&window), FWindow(window) {
  // The native window, whose events carry the frame, is made at the first
  // show.
  window.installEventFilter(this);
}

bool TFrameWatch::eventFilter(QObject* watched, QEvent* e) {
  if (watched == &FWindow) {
    // Installing again on the same native window changes nothing.
    if (e->type() == QEvent::Show && FWindow.windowHandle()) FWindow.windowHandle()->installEventFilter(this);
    return false;
  }
  const auto* native = qobject_cast<const QWindow*>(watched);
  const bool mayCarryTheFrame = e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Expose;
  if (!native || !mayCarryTheFrame) return false;
  // The native window's frame is current here; the widget's may not be yet.
  if (native->frameMargins() != FMargins) {
    FMargins = native->frameMargins();
    QMetaObject::invokeMethod(this, &TFrameWatch::MarginsChanged, Qt::QueuedConnection);
  }
  if (native->frameGeometry() != FFrame) {
    FFrame = native->frameGeometry();
    QMetaObject::invokeMethod(this, &TFrameWatch::FrameChanged, Qt::QueuedConnection);
  }
  if (e->type() == QEvent::Expose && native->isExposed() && !FFramed) {
    FFramed = true;
    QMetaObject::invokeMethod(this, &TFrameWatch::Framed, Qt::QueuedConnection);
  }
  return false;
}

}  // namespace orv
