// Renders the desktop program's windows for the README on the offscreen
// platform: the main window in normal mode, the main window with its report
// window in service mode during an update of the virtual logger, and the
// overview. Usage: gui_screenshots OUTPUT_FOLDER (see scripts/screenshots).
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "VirtualLogger.h"
#include "config/uParams.h"
#include "engine/uCommThread.h"
#include "engine/uOrv7cCommThread.h"
#include "ui/uDialogs.h"
#include "ui/uProtocol.h"
#include "ui/uQtMainWindow.h"

namespace {

using namespace orv;

QDir gOutput;

bool Save(const QPixmap& picture, const char* name) {
  const QString path = gOutput.filePath(QString::fromLatin1(name));
  const bool saved = picture.save(path);
  std::cout << (saved ? "wrote " : "could not write ") << path.toStdString() << '\n';
  return saved;
}

// Says Yes to every question, shows no box and photographs modal windows.
class TPhotographingDialogs final : public TDialogs {
 public:
  bool Confirm(QWidget*, const QString&, TAnswer) override { return true; }
  void ShowMessage(QWidget*, const QString&) override {}
  void ShowError(QWidget*, const QString&) override {}
  QString GetOpenFileName(QWidget*, const QString&) override { return {}; }
  void ExecModal(QDialog& dialog) override {
    dialog.show();
    if (QTest::qWaitForWindowExposed(&dialog)) saved = Save(dialog.grab(), "overview.png");
    dialog.hide();
  }
  bool saved = false;
};

// A settings folder in which service mode is on or off.
void UseSettings(const std::filesystem::path& folder, bool serviceMode) {
  std::filesystem::create_directories(folder / "Halvorn");
  std::ofstream(folder / "Halvorn" / "Orv.conf") << (serviceMode ? "[General]\nintern=8157\n" : "");
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
}

std::unique_ptr<TQtMainWindow> OpenWindows(TDialogs& dialogs, const QString& port) {
  auto frmMain = CreateMainWindows(dialogs);
  frmMain->show();
  frmMain->findChild<QComboBox*>("cbxPort")->setEditText(port);
  if (!QTest::qWaitForWindowExposed(frmMain.get())) std::cerr << "the main window was not shown\n";
  return frmMain;
}

// The main window with the report window docked below it, as on the screen.
QPixmap WithReport(QWidget& frmMain, QWidget& frmProtocol) {
  const QPixmap main = frmMain.grab();
  const QPixmap report = frmProtocol.grab();
  QPixmap both(std::max(main.width(), report.width()), main.height() + report.height());
  both.fill(Qt::white);
  QPainter painter(&both);
  painter.drawPixmap(0, 0, main);
  painter.drawPixmap(0, main.height(), report);
  return both;
}

int Run() {
  const std::filesystem::path settings = std::filesystem::temp_directory_path() / "orv7-screenshots";
  const char* argv[] = {"orv7-update-gui"};
  SetCommandLine(1, argv);
  TPhotographingDialogs dialogs;
  bool ok = true;

  UseSettings(settings, false);
  {
    const auto frmMain = OpenWindows(dialogs, QStringLiteral("/dev/ttyUSB0"));
    ok &= Save(frmMain->grab(), "main-window.png");
    frmMain->findChild<QAction*>("menInfoFirmware")->trigger();
    ok &= dialogs.saved;
  }

  UseSettings(settings, true);
  {
    // Paced so that the run can be caught half-way.
    sim::TVirtualLoggerConfig config;
    config.baud = 230400;
    sim::TVirtualLogger logger(config);
    const auto frmMain = OpenWindows(dialogs, QString::fromStdString(logger.PortPath()));
    auto* frmProtocol = frmMain->findChild<TfrmProtocol*>("frmProtocol");
    // It shows once the main window is on the screen.
    if (!QTest::qWaitFor([&] { return frmProtocol->isVisible(); }) || !QTest::qWaitForWindowExposed(frmProtocol))
      std::cerr << "the report window was not shown\n";
    frmMain->findChild<QPushButton*>("btnProg")->click();
    auto* progress = frmMain->findChild<QProgressBar*>("ProgressBar1");
    ok &= QTest::qWaitFor([&] { return progress->value() >= 42; }, 60000);
    ok &= Save(WithReport(*frmMain, *frmProtocol), "service-mode-run.png");
    frmMain->findChild<QPushButton*>("btnCancel")->click();
    ok &= QTest::qWaitFor([&] { return !frmMain->Logic().Running(); }, 10000);
    TCommThread::EndAllWorkers();
  }
  std::filesystem::remove_all(settings);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: gui_screenshots OUTPUT_FOLDER\n";
    return 2;
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  gOutput = QDir(QString::fromLocal8Bit(argv[1]));
  gCommThreadClass = &CreateCommThread<TOrv7cCommThread>;
  return Run();
}
