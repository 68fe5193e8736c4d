#include "uMain.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <utility>

#include "catalogue/uFWVersions.h"
#include "config/uParams.h"
#include "config/uStartOptions.h"
#include "engine/uOptions.h"
#include "link/OpenFailure.h"
#include "platform/FolderAccess.h"
#include "run/OpenFailureAdvice.h"
#include "run/RunLoop.h"
#include "uitext/uNotifyText.h"
#include "uitext/uPrintableText.h"

namespace orv {
namespace {

// Narrow paths are UTF-8 on every platform we build for (on Windows through
// the process's code page).
std::string FolderOf(const std::string& fileName) { return std::filesystem::path(fileName).parent_path().string(); }

// The runs of a command that the user starts: its start forgets an earlier
// cancel request, and the window repeats without bound, until a run succeeds,
// fails otherwise or is cancelled.
TCommandRuns UserCommandRuns() { return TCommandRuns(std::nullopt, TRunStart::ClearingCancel); }

std::string TimeLeftText(std::chrono::milliseconds left) { return "About " + FormatDuration(left) + " left."; }

}  // namespace

TfrmMain::THold::~THold() {
  // The last hold to end lets what waited be handled, from the event loop.
  if (--FWindow.FHolds == 0 && (!FWindow.FHeld.empty() || FWindow.FRestartDue)) FWindow.FView.WakeUp();
}

TfrmMain::TfrmMain(TMainView& view, TNotifyTargetPtr hWindow, TListComPorts listComPorts,
                   TIsServiceMode isServiceMode)
    : FView(view),
      FhWindow(std::move(hWindow)),
      FListComPorts(std::move(listComPorts)),
      FIsServiceMode(std::move(isServiceMode)),
      FRuns(UserCommandRuns()) {}

void TfrmMain::FormCreate() {
  SetApplicationTitle(kMainTitle);
  // A copy in the user's own folder starts its file dialog there, beside the
  // firmware files that came with it; an installed one in the documents.
  FFileFolder = FView.ProgramFolder();
  if (!MayCreateFilesIn(FFileFolder)) FFileFolder = FView.DocumentsFolder();
  const bool service = FIsServiceMode();
  FView.UntickReadInfoOnly();
  // "cp:-" is accepted and changes nothing: the platform must always match.
  ApplyStartOptions(service, CommandLine());
  FLayout = LayoutByMode(gFileMode);
  FView.ApplyLayout(FLayout);
  FillPorts();
  FView.ChooseFirstPort();
  SetStatus(gClearMemory ? "F" : "");
  UpdateFinished();
}

void TfrmMain::FillPorts() {
  std::vector<TSerialPortInfo> ports;
  FListComPorts(ports);
  FView.SetPortList(ports);
}

void TfrmMain::SetApplicationTitle(const std::string& title) {
  FApplicationTitle = title;
  FView.SetApplicationTitle(title);
}

void TfrmMain::SetStatus(const std::string& text) { FView.SetStatus(text); }

void TfrmMain::AddToReport(const std::string& text) { FView.AddReportLine(ReportLineNow(text)); }

void TfrmMain::ShowMessageText(const std::string& text) {
  const THold hold(*this);
  FView.ShowMessage(text);
}

bool TfrmMain::Ask(const std::string& question, TAnswer defaultAnswer) {
  const THold hold(*this);
  return FView.Ask(question, defaultAnswer);
}

std::string TfrmMain::ChooseFile() {
  // Each dialog but the first starts where the user last chose a file.
  std::string fileName;
  {
    const THold hold(*this);
    fileName = FView.ChooseFile(FFileFolder);
  }
  if (!fileName.empty()) FFileFolder = FolderOf(fileName);
  return fileName;
}

bool TfrmMain::ReadFirmwareFile(const std::string& fileName, void (*read)(const std::string&)) {
  try {
    read(fileName);
    return true;
  } catch (const std::exception& e) {  // EInOutError, EConvertError, or no memory for the file
    RefuseFirmwareFile(fileName, e.what());
    return false;
  }
}

void TfrmMain::RefuseFirmwareFile(const std::string& fileName, const std::string& reason) {
  // The name, and the reason that may quote it or the file's text, are shown
  // as text: a line break in a file name would start a line of its own.
  const std::string text =
      "The firmware file " + QuotedText(fileName) + " cannot be read:\r\n" + PrintableText(reason);
  // The report keeps the run before; the status bar and the bar say what
  // happened now, not what an earlier run left there.
  SetStatus(OnOneLine(text));
  FView.SetProgress(0);
  const THold hold(*this);
  FView.ShowError(text);
}

bool TfrmMain::PrepareImage(const std::string& fileName) {
  gSelectedImage = -1;
  if (!fileName.empty()) {
    if (!ReadFirmwareFile(fileName, &LoadFirmwareFile)) return false;
    gSelectedImage = 0;
  }
  // Only a run that starts clears the report.
  FView.ClearReport();
  FPort = FView.PortText();
  return true;
}

void TfrmMain::StartUpdate(std::int32_t cmd) {
  FRuns = UserCommandRuns();
  FLoggerState = {};
  FEstimate.reset();
  FRepeats = 0;
  FFirstRepeatStamp.clear();
  ShowStateLine("");
  Restart(cmd);
}

void TfrmMain::Restart(std::int32_t cmd) {
  // A question answered after the program was told to end starts nothing.
  if (FClosed) return;
  // The title's percent starts again with the bar.
  SetApplicationTitle(kMainTitle);
  const std::string text = StartText(FView.PortText());
  AddToReport(text);
  SetStatus(text);
  gReadInfoOnly = FView.ReadInfoOnlyTicked();
  FView.SetProgress(0);
  SetBusy(true);
  FRunning = true;
  try {
    FRuns.Start(FhWindow, cmd, FPort);
  } catch (const std::exception& e) {
    RefuseStart(e.what());
  }
}

void TfrmMain::RefuseStart(const std::string& reason) {
  // No worker, so no notification will end the run: the window ends it.
  UpdateFinished();
  FView.Beep();
  const std::string text = StartFailureText(reason);
  SetStatus(OnOneLine(text));
  ShowStateLine(LoggerStateAdvice(FLoggerState.State()));
  const THold hold(*this);
  FView.ShowError(text);
}

void TfrmMain::SetBusy(bool busy) {
  // The button that takes the place comes first, so that it can take the
  // focus before the controls that had it are disabled or hidden.
  FView.ShowControl(busy ? TControl::Cancel : TControl::Close, true);
  // Left to the toolkit, the focus would move on from a disabled or hidden
  // control to the next one, the "Read info only" box, where a space bar
  // press toggles it unseen (or stay on the hidden one, out of the
  // keyboard's reach). It goes with the place of Close and Cancel instead; a
  // user who put it on the box keeps it there.
  const std::optional<TControl> focus = FView.FocusedControl();
  if (busy && focus && focus != TControl::ReadInfoOnly) FView.FocusControl(TControl::Cancel);
  if (!busy && focus == TControl::Cancel) FView.FocusControl(TControl::Close);
  FView.ShowControl(busy ? TControl::Close : TControl::Cancel, false);
  for (const TControl control : {TControl::Update, TControl::File, TControl::PortBox, TControl::FileVersionEntry})
    FView.EnableControl(control, !busy);
  FView.ShowBusy(busy);
}

void TfrmMain::UpdateFinished() {
  SetBusy(false);
  FRunning = false;
  SetApplicationTitle(kMainTitle);
}

void TfrmMain::ShowTexts(const TNotifyReaction& reaction) {
  if (reaction.text.empty()) return;
  if (reaction.toStatus && reaction.statusFirst) SetStatus(reaction.text);
  if (reaction.toReport) AddToReport(reaction.text);
  if (reaction.toStatus && !reaction.statusFirst) SetStatus(reaction.text);
  // A program that is ending opens no box: nobody would close it.
  if (reaction.toBox && !FEnding) ShowMessageText(reaction.text);
}

void TfrmMain::ShowStateLine(const std::string& text) {
  FStateLine = text;
  FView.SetStateLine(text);
}

std::string TfrmMain::OutcomeText(std::int32_t code, std::int32_t value) const {
  const TLoggerState state = FLoggerState.State();
  std::string text;
  if (code == ncFailed && value == ecPortNotReady) {
    if (const auto failure = LastOpenFailure(FPort)) {
      text = OpenFailureText(AdviceOnOpenFailure(FPort, *failure), TAdviceReader::Window);
      // A logger that the runs did not touch needs no word beside the port.
      if (state == TLoggerState::NotChanged) return text;
      text += '\n';
    }
  }
  return text + LoggerStateAdvice(state);
}

void TfrmMain::ObserveForStateLine(std::int32_t code, std::int32_t value, TRunStep step) {
  FLoggerState.Observe(code, value);
  std::string text;
  switch (step) {
    case TRunStep::GoOn:
      if (code == ncUpdateBegins) {
        FEstimate.emplace(gSelectedImage);
        text = WholeUpdateText(*FEstimate);
      } else if (const auto left = FEstimate ? FEstimate->RemainingAfter(code, value) : std::nullopt) {
        text = TimeLeftText(*left);
      } else {
        return;  // the line keeps what it says
      }
      break;
    case TRunStep::RepeatAtOnce:
    case TRunStep::RepeatAfterPause:
      // A fault that never goes away repeats without end: the count shows it.
      if (FRepeats++ == 0) FFirstRepeatStamp = TimeStampNow();
      FEstimate.reset();
      text = LoggerStateAdvice(FLoggerState.State());
      break;
    case TRunStep::Completed:
    case TRunStep::Failed:
    case TRunStep::NoRepeatLeft:
      text = OutcomeText(code, value);
      break;
  }
  if (FRepeats > 0) text += "\nRepeat " + std::to_string(FRepeats) + " since " + FFirstRepeatStamp + ".";
  ShowStateLine(text);
}

void TfrmMain::WMCommNotify(std::int32_t code, std::int32_t value) {
  const TNotifyReaction reaction = DescribeNotification(code, value, FView.PortText());
  const TRunStep step = FRuns.After(reaction.action);
  ObserveForStateLine(code, value, step);
  switch (step) {
    case TRunStep::Completed:
      FView.SetProgress(100);
      UpdateFinished();
      break;
    case TRunStep::Failed:
    case TRunStep::RepeatAtOnce:
    case TRunStep::NoRepeatLeft:
      UpdateFinished();
      FView.Beep();
      break;
    case TRunStep::GoOn:
      if (reaction.action == TNotifyAction::Progress) ShowProgress(value);
      break;
    case TRunStep::RepeatAfterPause:
      break;
  }
  ShowTexts(reaction);
  if (FEnding && step != TRunStep::GoOn) {
    // The run stopped for the end that was asked for: no repeat.
    if (FRunning) UpdateFinished();
    Close();
    FView.Quit();
    return;
  }
  if (step == TRunStep::RepeatAtOnce) Restart(0);
  if (step == TRunStep::RepeatAfterPause) RestartAfterPause(value);
}

void TfrmMain::ShowProgress(std::int32_t percent) {
  // The title names the position the bar shows.
  const int shown = std::clamp(percent, 0, 100);
  FView.SetProgress(shown);
  SetApplicationTitle(std::to_string(shown) + "%");
}

void TfrmMain::RestartAfterPause(std::int32_t cmd) {
  // A timer instead of a frozen window; the window stays busy meanwhile.
  FRestartCmd = cmd;
  FRestartPending = true;
  FView.StartRestartTimer(static_cast<int>(kRepeatPause.count()));
}

void TfrmMain::RestartTimerElapsed() {
  if (!FRestartPending) return;
  if (Holding()) {
    // Not under a question: the restart waits until it is answered.
    FRestartDue = true;
    return;
  }
  FRestartPending = false;
  FRestartDue = false;
  // A cancel request from before the pause, or a click on Cancel during it,
  // ends the new run at its first transfer attempt.
  Restart(FRestartCmd);
}

void TfrmMain::Notify(std::int32_t code, std::int32_t value) {
  if (FClosed) return;
  if (!FHeld.empty() || (Holding() && !FEnding)) {
    FHeld.emplace_back(code, value);
    return;
  }
  WMCommNotify(code, value);
}

void TfrmMain::HandleHeldNotifications() {
  // A program that is ending handles the run's last notifications under an
  // open dialog too: they open no box, and the run's end ends the program.
  while (!FClosed && (!Holding() || FEnding) && !FHeld.empty()) {
    const auto [code, value] = FHeld.front();
    FHeld.pop_front();
    WMCommNotify(code, value);
  }
  if (!FClosed && !Holding() && FRestartDue) RestartTimerElapsed();
}

void TfrmMain::WMDeviceChange() {
  FillPorts();
  // Only for a user who is at the idle window: not in the background, not
  // during a run, not over a question.
  if (!FView.IsActiveApplication() || Running() || Holding()) return;
  FView.ReopenPortList();
}

bool TfrmMain::FormCloseQuery() {
  if (FClosed) return true;
  // Enter keeps the update running: closing now leaves the logger erased.
  if (Running() && !Ask(kCloseQuestion, TAnswer::No)) return false;
  // A running worker ends at its next transfer attempt.
  if (Running()) gCancel = true;
  Close();
  return true;
}

void TfrmMain::Close() {
  // A pending restart is dropped, and so is every notification still held or
  // yet to come: none may open a box or start a run once the program ends.
  FView.StopRestartTimer();
  FRestartPending = false;
  FRestartDue = false;
  FHeld.clear();
  FClosed = true;
}

void TfrmMain::EndRequested() {
  if (FClosed) return;
  // In the pause before a repeat no worker runs: nothing to wait for.
  if (FEnding || !Running() || FRestartPending) {
    if (Running()) ShowStateLine(LoggerStateAdvice(FLoggerState.State()));
    Close();
    FView.Quit();
    return;
  }
  FEnding = true;
  gCancel = true;
  ShowStateLine("The program ends: the update stops at its next transfer.");
  FView.StartEndTimer(static_cast<int>(kEndWait.count()));
  // Notifications held under an open dialog are due now.
  if (!FHeld.empty()) FView.WakeUp();
}

void TfrmMain::EndTimerElapsed() {
  if (!FEnding || FClosed) return;
  // The run did not stop in time: the line says where the logger is left,
  // not that it is waited for.
  ShowStateLine(LoggerStateAdvice(FLoggerState.State()));
  Close();
  FView.Quit();
}

void TfrmMain::btnProgClick() {
  const char* question = UpdateQuestion(gClearMemory, gFileMode);
  if (question && !Ask(question)) return;
  if (PrepareImage("")) StartUpdate(0);
}

void TfrmMain::btnFileClick() {
  const std::string fileName = ChooseFile();
  if (!fileName.empty() && PrepareImage(fileName)) StartUpdate(0);
}

void TfrmMain::btnCancelClick() { gCancel = true; }

void TfrmMain::menInfoFirmwareClick() {
  TOverview overview;
  for (const std::int32_t source : OverviewSources()) overview.rows.push_back(OverviewRow(GetImageHeader(source)));
  const TRect frame = FView.MainFrame();
  overview.left = frame.left;
  overview.top = frame.top;
  overview.outerHeight = frame.height;
  const THold hold(*this);
  FView.ShowOverview(overview);
}

void TfrmMain::menInfoFileClick() {
  // The image source must not change under a running worker.
  if (Running()) return;
  const std::string fileName = ChooseFile();
  std::error_code error;
  if (fileName.empty() || !std::filesystem::exists(fileName, error)) return;
  if (!ReadFirmwareFile(fileName, &LoadFirmwareFileHeader)) return;
  gSelectedImage = 0;
  menInfoFirmwareClick();
}

}  // namespace orv
