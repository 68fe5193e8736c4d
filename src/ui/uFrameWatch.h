#pragma once
// Tells when a window's frame has changed: the window was moved, or the
// window manager gave it its frame after it was placed. Openbox frames a
// window only once it is mapped and leaves the client area where it was put,
// so the frame arrives without a move of the widget: Qt tells only the
// native window (a move or resize of its frame, an expose). Windows placed by
// frames (the report window below the main window, the overview over it)
// listen here instead of guessing when a frame is known.
#include <QMargins>
#include <QObject>
#include <QRect>

class QWidget;

namespace orv {

class TFrameWatch final : public QObject {
  Q_OBJECT

 public:
  // Watches `window` for as long as it lives: it owns the watch.
  explicit TFrameWatch(QWidget& window);

  // Both signals are queued, so that the widget's own geometry is up to date
  // when they arrive.
 signals:
  // The frame's place or size differs from when it was last told.
  void FrameChanged();
  // The frame around the client area differs: the window manager framed the
  // window. A move leaves it as it is.
  void MarginsChanged();
  // The window is on the screen for the first time, with the frame that the
  // window manager gave it (a reparenting one frames a window before it maps
  // it), or with none where no window manager frames it. Once.
  void Framed();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QWidget& FWindow;
  QRect FFrame;
  QMargins FMargins;
  bool FFramed = false;
};

}  // namespace orv
