#pragma once
// The main window's behaviour, apart from any toolkit: start-up, the
// handlers, the idle and busy states, the worker's notifications with both
// automatic restarts, the holds around dialogs, the device change and the
// close question. A view (TMainView) shows it; the view calls the handlers
// when the user acts and Notify when a worker's notification arrives.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/uComPorts.h"
#include "config/uServiceMode.h"
#include "engine/uCommNotify.h"
#include "engine/uCommThread.h"
#include "run/LoggerState.h"
#include "run/RunLoop.h"
#include "run/UpdateEstimate.h"
#include "uMainView.h"
#include "uWindowPlaces.h"

namespace orv {

struct TNotifyReaction;

inline constexpr const char* kMainTitle = "Orv7WD Firmware Update v2017-10-25";
inline constexpr const char* kCloseQuestion = "The update is not finished!\r\nDo you really close the program ?";

// How long a request to end the program from outside (a signal, the end of
// the session) waits for the running update to stop at its next transfer.
// Windows offers to end a program that holds up a shutdown after about 5 s.
inline constexpr std::chrono::milliseconds kEndWait{4000};

// Fills the list with the serial ports to offer, as ListComPorts does.
using TListComPorts = std::function<void(std::vector<TSerialPortInfo>&)>;
// Whether service mode is on, as IsServiceMode says.
using TIsServiceMode = std::function<bool()>;

class TfrmMain {
 public:
  // `hWindow` is where the workers post their notifications: the view's
  // target, which hands them to Notify on the window's thread.
  TfrmMain(TMainView& view, TNotifyTargetPtr hWindow, TListComPorts listComPorts = ListComPorts,
           TIsServiceMode isServiceMode = IsServiceMode);
  TfrmMain(const TfrmMain&) = delete;
  TfrmMain& operator=(const TfrmMain&) = delete;

  // Start-up: reads service mode and the command line given to
  // SetCommandLine, lays the controls out by mode, lists the ports and ends
  // idle.
  void FormCreate();

  // The handlers of the buttons and menu entries.
  void btnProgClick();
  void btnFileClick();
  void btnCancelClick();
  void menInfoFirmwareClick();
  void menInfoFileClick();

  // Whether the window may close; asks during a run. When it may, the run is
  // cancelled, and no notification, held or to come, is handled any more.
  bool FormCloseQuery();

  // A request to end the program that comes from outside: a signal, or the
  // session that ends. Asks nothing. Where nothing runs, or at a second
  // request, the view's Quit comes at once; else the running update is
  // cancelled at its next transfer, and Quit comes once its outcome is shown,
  // or when the end timer runs out. Once the program ends, nothing more.
  void EndRequested();
  // The view's end timer (StartEndTimer) ran out.
  void EndTimerElapsed();

  // A serial port came or went.
  void WMDeviceChange();

  // A worker's notification as it arrives: handled now, or, while a dialog
  // is open, after the last one closed (the view's wake-up).
  void Notify(std::int32_t code, std::int32_t value);
  // The view's answer to WakeUp: handles what waited while dialogs were open.
  void HandleHeldNotifications();
  // The view's timer: the pause before a repeat after notification 13 is over.
  void RestartTimerElapsed();

  // Chooses the image source of the next run (empty: the built-in images) and
  // takes the port from the port box. False, after telling the user why, when
  // the firmware file cannot be read: the run must not start.
  bool PrepareImage(const std::string& fileName);
  // Busy state and a new worker with the command number `cmd`.
  void StartUpdate(std::int32_t cmd);
  // Idle state.
  void UpdateFinished();
  // One worker notification (CM_COMM_NOTIFY), handled now.
  void WMCommNotify(std::int32_t code, std::int32_t value);

  void SetStatus(const std::string& text);
  void AddToReport(const std::string& text);
  void ShowMessageText(const std::string& text);

  // From a run's start until the window has handled its outcome.
  bool Running() const { return FRunning; }
  const std::string& ApplicationTitle() const { return FApplicationTitle; }
  const TMainLayout& Layout() const { return FLayout; }
  // Whether notifications wait: a dialog is open.
  bool Holding() const { return FHolds > 0; }
  // What the state line shows.
  const std::string& StateLine() const { return FStateLine; }

 private:
  // Every question, box, file dialog and the overview is shown under a hold:
  // notifications and a due restart wait until it is closed, and are then
  // handled from the view's event loop, not from inside the handler that
  // opened the dialog.
  class THold {
   public:
    explicit THold(TfrmMain& window) : FWindow(window) { ++FWindow.FHolds; }
    ~THold();
    THold(const THold&) = delete;
    THold& operator=(const THold&) = delete;

   private:
    TfrmMain& FWindow;
  };

  void FillPorts();
  // Idle or busy: "Update", "File" and the port box enabled or not, "Close"
  // or "Cancel" in their shared place, the "File version" entry enabled or
  // not (the image source must not change under a running worker), the
  // focus with the place of "Close" and "Cancel", the pointer.
  void SetBusy(bool busy);
  void SetApplicationTitle(const std::string& title);
  void ShowTexts(const TNotifyReaction& reaction);
  // The bar and the application title at `percent`.
  void ShowProgress(std::int32_t percent);
  bool Ask(const std::string& question, TAnswer defaultAnswer = TAnswer::Yes);
  std::string ChooseFile();
  // Runs `read` on the firmware file; false, after telling the user why, when
  // it cannot be read.
  bool ReadFirmwareFile(const std::string& fileName, void (*read)(const std::string&));
  void RefuseFirmwareFile(const std::string& fileName, const std::string& reason);
  void RefuseStart(const std::string& reason);
  void RestartAfterPause(std::int32_t cmd);
  // The command's next run: busy state and a new worker with the command
  // number `cmd`.
  void Restart(std::int32_t cmd);
  // Stops handling anything more: no pending restart, no notification held
  // or yet to come.
  void Close();

  // The state line: what the runs of the command so far tell.
  void ObserveForStateLine(std::int32_t code, std::int32_t value, TRunStep step);
  void ShowStateLine(const std::string& text);
  // The logger's state and what to do; after a port that did not open, why
  // first.
  std::string OutcomeText(std::int32_t code, std::int32_t value) const;

  TMainView& FView;
  TNotifyTargetPtr FhWindow;
  TListComPorts FListComPorts;
  TIsServiceMode FIsServiceMode;
  TMainLayout FLayout;

  std::string FPort;
  TCommandRuns FRuns;  // of the command the user started last
  bool FRunning = false;  // FCommThread: set from a run's start until its outcome is handled
  std::string FApplicationTitle;
  std::string FFileFolder;  // where the open-file dialog starts

  int FHolds = 0;
  std::deque<std::pair<std::int32_t, std::int32_t>> FHeld;
  bool FRestartPending = false;  // the pause of a repeat is running
  bool FRestartDue = false;      // the pause ended while a dialog was open
  std::int32_t FRestartCmd = 0;
  bool FClosed = false;
  bool FEnding = false;  // a request from outside waits for the run to stop

  TLoggerStateTracker FLoggerState;      // over the runs of the command
  std::optional<TUpdateEstimate> FEstimate;  // from the programming's start on
  int FRepeats = 0;
  std::string FFirstRepeatStamp;  // the report's time stamp of the first repeat
  std::string FStateLine;
};

}  // namespace orv
