#pragma once
// The main window: the user picks a port, starts, cancels and repeats updates,
// and sees progress, status and outcome. Each run is one worker, created
// through gCommThreadClass; its notifications come back through a
// TGuiNotifyTarget and are handled in WMCommNotify.
#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "uComPorts.h"
#include "uNotificationHold.h"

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
class TfrmInfo;
class TfrmProtocol;
struct TNotifyReaction;

inline constexpr const char* kMainTitle = "Orv7WD Firmware Update v2017-10-25";
inline constexpr const char* kCloseQuestion = "The update is not finished!\r\nDo you really close the program ?";

// Fills the list with the serial ports to offer, as ListComPorts does.
using TListComPorts = std::function<void(std::vector<TSerialPortInfo>&)>;

class TfrmMain final : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the window and runs its start-up (FormCreate): reads service mode
  // and the command line given to SetCommandLine, lays the controls out by
  // mode, lists the ports with `listComPorts` and ends idle.
  TfrmMain(TDialogs& dialogs, TListComPorts listComPorts);
  ~TfrmMain() override;

  // The overview and the report window, created after this window.
  void AttachWindows(TfrmInfo& frmInfo, TfrmProtocol& frmProtocol);

  // Chooses the image source of the next run (empty: the built-in images) and
  // takes the port from the port box. False, after telling the user why, when
  // the firmware file cannot be read: the run must not start.
  bool PrepareImage(const QString& fileName);
  // Busy state and a new worker with the command number `cmd`.
  void StartUpdate(std::int32_t cmd);
  // Idle state.
  void UpdateFinished();

  void SetStatus(const QString& text);
  void AddToReport(const QString& text);
  void ShowMessageText(const QString& text);

  // One worker notification (CM_COMM_NOTIFY).
  void WMCommNotify(std::int32_t code, std::int32_t value);
  // A serial port came or went: lists the ports again.
  void WMDeviceChange();

  // What the desktop shows for the program on its task bar, the main window's
  // title: the idle title, or the progress during a run.
  QString ApplicationTitle() const { return windowTitle(); }
  // Whether a run is going on: from its start until the window has handled
  // its outcome.
  bool Running() const { return FRunning; }

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;  // FormCloseQuery
  void moveEvent(QMoveEvent* e) override;    // WMMove
  void showEvent(QShowEvent* e) override;

 private:
  void BuildControls();
  void FormCreate();
  void LayoutByMode();
  void FillPorts();
  void SetBusy(bool busy);
  void MoveFocusOffTheSwappedButtons(bool busy);
  void SetApplicationTitle(const QString& title);
  void ShowTexts(const TNotifyReaction& reaction);
  void RestartAfterPause(std::int32_t cmd);
  void HandleQueuedNotifications();
  QString ChooseFile();
  // Runs `read` on the firmware file; false, after telling the user why, when
  // the file cannot be opened or its header cannot be read.
  bool ReadFirmwareFile(const QString& fileName, void (*read)(const std::string&));
  void RefuseFirmwareFile(const QString& fileName, const QString& reason);

  void btnProgClick();
  void btnFileClick();
  void btnCancelClick();
  void menInfoFirmwareClick();
  void menInfoFileClick();

  // Every question, box and file dialog is shown under a hold: the worker's
  // notifications wait until it is closed (TNotificationHold).
  TNotificationHold::TScope HoldNotifications() { return FHold.Hold(); }
  // A question; true on "Yes".
  bool Ask(const QString& question);

  TDialogs& FDialogs;
  TListComPorts FListComPorts;
  std::shared_ptr<TGuiNotifyTarget> FTarget;
  QPointer<TfrmInfo> FInfo;
  QPointer<TfrmProtocol> FProtocol;

  QString FPort;
  bool FRunning = false;
  TNotificationHold FHold{*this};
  bool FWaitCursor = false;
  bool FShownBefore = false;
  std::int32_t FRestartCmd = 0;

  QWidget* Panel1 = nullptr;
  QLabel* Label1 = nullptr;
  QComboBox* cbxPort = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QPushButton* btnProg = nullptr;
  QPushButton* btnFile = nullptr;
  QPushButton* btnClose = nullptr;
  QPushButton* btnCancel = nullptr;
  QCheckBox* chkReadInfoOnly = nullptr;
  TElidedLabel* StatusText = nullptr;
  QMenu* menInfo = nullptr;
  QAction* menInfoFirmware = nullptr;
  QAction* menInfoFile = nullptr;
  QTimer* FRestartTimer = nullptr;
};

// Creates the program's windows in start-up order: the main window (which
// runs its start-up and offers the ports that `listComPorts` lists), the
// overview, the report window. The other two belong to the main window.
std::unique_ptr<TfrmMain> CreateMainWindows(TDialogs& dialogs, TListComPorts listComPorts = ListComPorts);

}  // namespace orv
