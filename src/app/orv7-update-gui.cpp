// orv7-update-gui: the desktop program that updates the firmware of an Orv7WD
// logger.
#include <QApplication>
#include <QIcon>
#include <iostream>

#include "config/uParams.h"
#include "engine/uCommThread.h"
#include "engine/uOrv7cCommThread.h"
#include "ui/uDialogs.h"
#include "ui/uEndSignals.h"
#include "ui/uQtMainWindow.h"
#include "window/GuiUsage.h"

namespace {

// Those of Qt's own options that a user may need, for --help; QApplication
// takes them from the arguments.
constexpr const char* kQtOptionsHelp = R"(Qt's own options work as well, among them:
      -platform NAME    the window system: xcb (X11) or wayland
      -display DISPLAY  the X display to show the window on, such as :1
      -style NAME       the look of the controls: Fusion or Windows
)";

}  // namespace

int main(int argc, char** argv) {
  using namespace orv;
  // Every argument but --help and --version is left to Qt and to the option
  // lookups of the windows.
  if (const auto answer = InformationAnswer(TArgs(argv, argv + argc), kQtOptionsHelp)) {
    std::cout << *answer;
    return 0;
  }
  QApplication app(argc, argv);
  // The installed desktop entry and icon carry the program's name.
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kGuiProgram));
  QApplication::setWindowIcon(QIcon::fromTheme(QString::fromLatin1("orv7-update")));
  SetCommandLine(argc, argv);
  gCommThreadClass = &CreateCommThread<TOrv7cCommThread>;

  TQtDialogs dialogs;
  const auto frmMain = CreateMainWindows(dialogs);
  int status = 0;
  {
    // A shutdown, `kill` or Ctrl-C in the terminal: a running update stops at
    // its next transfer and its outcome is shown before the program ends.
    // Only while the windows run: a signal while the program waits for a
    // worker below ends it at once.
    TEndSignals endSignals;
    QObject::connect(&endSignals, &TEndSignals::Received, frmMain.get(), &TQtMainWindow::EndRequested);
    frmMain->show();
    status = QApplication::exec();
  }

  // Closed during a run: the close set the cancel request; the worker ends at
  // its next transfer attempt and must be gone before the windows are.
  TCommThread::EndAllWorkers();
  return status;
}
