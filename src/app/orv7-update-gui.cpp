// orv7-update-gui: the desktop program that updates the firmware of an Orv7WD
// logger.
#include <QApplication>
#include <QIcon>
#include <cstring>
#include <iostream>

#include "config/uParams.h"
#include "config/uServiceMode.h"
#include "engine/uCommThread.h"
#include "engine/uOrv7cCommThread.h"
#include "ui/uDialogs.h"
#include "ui/uQtMainWindow.h"
#include "window/GuiUsage.h"

namespace {

constexpr const char* kProgram = "orv7-update-gui";

// --help and --version are answered before the window system is reached, so
// that they work without a display. Every other argument is left to Qt and to
// the option lookups of the windows.
bool AnswerInformationRequest(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << orv::kGuiUsage << "Qt's own options (-platform NAME, -style NAME, ...) work as well.\n"
                << "\nService mode is on when ~/.config/Halvorn/Orv.conf holds intern="
                << orv::kDefaultServiceCode
                << " in its\nsection [General]; it adds \"Read info only\" and the report window with every\n"
                   "step of a run.\n";
      return true;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::cout << kProgram << ' ' << ORV_VERSION << '\n';
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orv;
  if (AnswerInformationRequest(argc, argv)) return 0;
  QApplication app(argc, argv);
  // The installed desktop entry and icon carry the program's name.
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kProgram));
  QApplication::setWindowIcon(QIcon::fromTheme(QString::fromLatin1("orv7-update")));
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
