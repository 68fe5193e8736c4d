#include "uReportDock.h"

#include <QWidget>

#include "uFrameWatch.h"
#include "uProtocol.h"

namespace orv {

void DockAsFramesArrive(QWidget& frmMain, TfrmProtocol& frmProtocol) {
  const auto dock = [&frmMain, &frmProtocol] { frmProtocol.DockBelow(frmMain); };
  QObject::connect(new TFrameWatch(frmMain), &TFrameWatch::FrameChanged, &frmProtocol, dock);
  // Only the report's first frame docks it: later changes of its frame are
  // the user's (a maximise, say) and stand until the main window moves.
  auto* framed = new TFrameWatch(frmProtocol);
  QObject::connect(framed, &TFrameWatch::MarginsChanged, &frmProtocol, [framed, dock, &frmProtocol] {
    if (frmProtocol.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    QObject::disconnect(framed, &TFrameWatch::MarginsChanged, nullptr, nullptr);
    dock();
  });
}

}  // namespace orv
