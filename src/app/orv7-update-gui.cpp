// orv7-update-gui: the desktop program that updates the firmware of an Orv7WD
// logger.
#include <QApplication>

#include "uCommThread.h"
#include "uDialogs.h"
#include "uMain.h"
#include "uOrv7cCommThread.h"
#include "uParams.h"

int main(int argc, char** argv) {
  using namespace orv;
  QApplication app(argc, argv);
  SetCommandLine(argc, argv);
  gCommThreadClass = &CreateCommThread<TOrv7cCommThread>;

  TQtDialogs dialogs;
  const auto frmMain = CreateMainWindows(dialogs);
  frmMain->show();
  const int status = QApplication::exec();

  // Closed during a run: the close set the cancel request; the worker ends at
  // its next transfer attempt and must be gone before the windows are.
  TCommThread::EndAllWorkers();
  return status;
}
