// orv7-update-gui: the desktop program that updates the firmware of an Orv7WD
// logger.
#include <QApplication>
#include <QIcon>
#include <cstring>
#include <iostream>

#include "uCommThread.h"
#include "uDialogs.h"
#include "uQtMainWindow.h"
#include "uOrv7cCommThread.h"
#include "uParams.h"
#include "uServiceMode.h"

namespace {

constexpr const char* kProgram = "orv7-update-gui";

constexpr const char* kUsage =
    R"(Usage: orv7-update-gui [options] [cc:- cf:- ci:- cp:- mf:+ mf:- f:+]

Updates the firmware of an Orv7WD data logger connected through a USB serial
adapter, in a window: type or choose the port in the "Comport:" box, press
"Update" and answer "Yes". The bar and the window's title show the progress, a
box the outcome. "Info" > "Firmware" lists the firmware images the program
carries. orv7-update does the same from the command line.

Options:
  -h, --help            show this text
      --version         show the program's version
Service mode only:
  cc:-  the image's class need not equal the logger's update class
  cf:-  switch a logger of another model to its bootloader as well
  ci:-  do not check the logger's update id
  f:+   enable firmware files (the "File" button and "Info" > "File version")
Every mode:
  mf:+  this update clears the measurements (asks before it starts)
Qt's own options (-platform NAME, -style NAME, ...) work as well.
)";

// --help and --version are answered before the window system is reached, so
// that they work without a display. Every other argument is left to Qt and to
// the option lookups of the windows.
bool AnswerInformationRequest(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << kUsage << "\nService mode is on when ~/.config/Halvorn/Orv.conf holds intern="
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
