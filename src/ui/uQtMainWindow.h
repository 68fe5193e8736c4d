#pragma once
// The main window on Qt: a view of the window logic (TfrmMain). It builds the
// controls, hands the user's actions and the workers' notifications to the
// logic, and shows what the logic sets.
#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include "uLauncherEntry.h"
#include "window/uMain.h"
#include "window/uMainView.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;

namespace orv {

class TDialogs;
class TElidedLabel;
class TGuiNotifyTarget;
class TStateLine;
class TfrmInfo;
class TfrmProtocol;

class TQtMainWindow final : public QMainWindow, private TMainView {
  Q_OBJECT

 public:
  // Builds the window and runs the logic's start-up: it reads service mode
  // and the command line given to SetCommandLine, lays the controls out by
  // mode, lists the ports with `listComPorts` and ends idle.
  TQtMainWindow(TDialogs& dialogs, TListComPorts listComPorts);
  ~TQtMainWindow() override;

  // The overview and the report window, created after this window.
  void AttachWindows(TfrmInfo& frmInfo, TfrmProtocol& frmProtocol);

  TfrmMain& Logic() { return FLogic; }
  const TfrmMain& Logic() const { return FLogic; }

  // A request to end the program from outside (TEndSignals): ends it now, or
  // once the running update has stopped (TfrmMain::EndRequested).
  void EndRequested();

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;  // FormCloseQuery
  void moveEvent(QMoveEvent* e) override;    // WMMove
  void showEvent(QShowEvent* e) override;

 private:
  void BuildControls();
  void BuildKeys();
  QWidget* Widget(TControl control) const;
  // Centres the window, and the report window below it, on the work area
  // (FirstMainFrame): when first shown, and again once the window manager
  // has framed it, since only then is its frame known.
  void PlaceFirst();
  // The window is on the screen, framed: its place again, and the report
  // window in service mode.
  void ShowFramed();
  // The whole port name in the box and the adapter's description, where the
  // box is too narrow for a long name.
  void UpdatePortToolTip();

  // TMainView
  void ApplyLayout(const TMainLayout& layout) override;
  void SetStatus(const std::string& text) override;
  void SetProgress(int percent) override;
  void SetApplicationTitle(const std::string& title) override;
  void ShowControl(TControl control, bool shown) override;
  void EnableControl(TControl control, bool enabled) override;
  std::optional<TControl> FocusedControl() const override;
  void FocusControl(TControl control) override;
  void ShowBusy(bool busy) override;
  bool ReadInfoOnlyTicked() const override;
  void UntickReadInfoOnly() override;
  void Beep() override;
  std::string PortText() const override;
  void SetPortList(const std::vector<TSerialPortInfo>& ports) override;
  void ChooseFirstPort() override;
  void ReopenPortList() override;
  bool IsActiveApplication() const override;
  void AddReportLine(const std::string& line) override;
  void ClearReport() override;
  void SetStateLine(const std::string& text) override;
  bool Ask(const std::string& question, TAnswer defaultAnswer) override;
  void ShowMessage(const std::string& text) override;
  void ShowError(const std::string& text) override;
  std::string ChooseFile(const std::string& folder) override;
  void ShowOverview(const TOverview& overview) override;
  TRect MainFrame() const override;
  std::string ProgramFolder() const override;
  std::string DocumentsFolder() const override;
  void StartRestartTimer(int ms) override;
  void StopRestartTimer() override;
  void StartEndTimer(int ms) override;
  void Quit() override;
  void WakeUp() override;

  TDialogs& FDialogs;
  std::vector<TSerialPortInfo> FPorts;  // the port box's list, with the adapters
  std::shared_ptr<TGuiNotifyTarget> FTarget;
  TfrmMain FLogic;
  QPointer<TfrmInfo> FInfo;
  QPointer<TfrmProtocol> FProtocol;
  TLauncherEntry FLauncherEntry;
  bool FWaitCursor = false;
  bool FShownBefore = false;

  QWidget* Panel1 = nullptr;
  QWidget* Bevel1 = nullptr;
  QLabel* Label1 = nullptr;
  QComboBox* cbxPort = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QPushButton* btnProg = nullptr;
  QPushButton* btnFile = nullptr;
  QPushButton* btnClose = nullptr;
  QPushButton* btnCancel = nullptr;
  QCheckBox* chkReadInfoOnly = nullptr;
  TElidedLabel* StatusText = nullptr;
  TStateLine* StateLine = nullptr;
  QMenu* menInfo = nullptr;
  QAction* menInfoFirmware = nullptr;
  QAction* menInfoFile = nullptr;
  QTimer* FRestartTimer = nullptr;
  QTimer* FEndTimer = nullptr;
};

// Creates the program's windows in start-up order: the main window (which
// runs its start-up and offers the ports that `listComPorts` lists), the
// overview, the report window. The other two belong to the main window.
std::unique_ptr<TQtMainWindow> CreateMainWindows(TDialogs& dialogs, TListComPorts listComPorts = ListComPorts);

}  // namespace orv
