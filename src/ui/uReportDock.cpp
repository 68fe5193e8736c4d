#include "uReportDock.h"

#include <QWidget>

#include "uFrameWatch.h"
#include "uProtocol.h"

namespace orv {

void DockAsFramesArrive(QWidget& frmMain, TfrmProtocol& frmProtocol) {
  const auto dock = [&frmMain, &frmProtocol] { frmProtocol.DockBelow(frmMain); };
  QObject::connect(new TFrameWatch(frmMain), &TFrameWatch::FrameChanged, &frmProtocol, dock);
  QObject::connect(new TFrameWatch(frmProtocol), &TFrameWatch::MarginsChanged, &frmProtocol, dock);
}

}  // namespace orv
