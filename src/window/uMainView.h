#pragma once
// What the main window's logic (TfrmMain) needs of a toolkit: the controls it
// sets and reads, the report window, the dialogs, a timer and a wake-up. The
// Qt window on Linux and the Win32 window on Windows implement it; tests
// record it. Every call comes on the window's thread. Texts are UTF-8.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "config/uComPorts.h"
#include "uWindowPlaces.h"

namespace orv {

// The overview's rows and where it opens: over the main window, as high as
// its frame, as wide as its columns need.
struct TOverview {
  std::vector<std::array<std::string, 6>> rows;
  int left = 0, top = 0, outerHeight = 0;
  bool operator==(const TOverview&) const = default;
};

// The controls and the menu entry whose state the logic sets; the last
// three are only shown and named (uControlTexts.h), never set by the logic.
enum class TControl {
  PortBox,
  Update,
  File,
  Close,
  Cancel,
  ReadInfoOnly,
  FileVersionEntry,
  ProgressBar,
  StateLine,
  StatusBar,
};

// The controls that take the keyboard's focus, in the order of the Tab key:
// as they lie, row by row; Close and Cancel share a place and never show
// together.
inline constexpr TControl kFocusableControls[] = {TControl::PortBox, TControl::Update, TControl::File,
                                                  TControl::Close,   TControl::Cancel, TControl::ReadInfoOnly};

// The button of a question that Enter presses.
enum class TAnswer { Yes, No };

class TMainView {
 public:
  virtual ~TMainView() = default;

  // Places and shows or hides the controls and the report window.
  virtual void ApplyLayout(const TMainLayout& layout) = 0;
  // The text of the status bar and its hint.
  virtual void SetStatus(const std::string& text) = 0;
  virtual void SetProgress(int percent) = 0;
  // What the desktop shows for the program, on its task-bar button.
  virtual void SetApplicationTitle(const std::string& title) = 0;
  // What the logic decides of the idle and the busy state: which of "Close"
  // and "Cancel" shows in their shared place, what is enabled, where the
  // keyboard focus goes.
  virtual void ShowControl(TControl control, bool shown) = 0;
  virtual void EnableControl(TControl control, bool enabled) = 0;
  // The control of the main window that has the keyboard focus, or gets it
  // back when the window is next activated; none when no control of these has
  // it (the menu entry never has).
  virtual std::optional<TControl> FocusedControl() const = 0;
  virtual void FocusControl(TControl control) = 0;
  // What the system shows of a busy program: the busy pointer over its
  // windows, and where the desktop offers it, the task bar's busy state.
  virtual void ShowBusy(bool busy) = 0;
  virtual bool ReadInfoOnlyTicked() const = 0;
  virtual void UntickReadInfoOnly() = 0;
  // The system's default beep.
  virtual void Beep() = 0;

  // The port box: the text shown (chosen or typed), and its list. A new list
  // leaves the text as it was.
  virtual std::string PortText() const = 0;
  virtual void SetPortList(const std::vector<TSerialPortInfo>& ports) = 0;
  virtual void ChooseFirstPort() = 0;
  // Closes the box's drop-down list if it is open, redraws the box and opens
  // the list, so that it shows the new entries.
  virtual void ReopenPortList() = 0;
  // Whether one of the program's windows is the active window.
  virtual bool IsActiveApplication() const = 0;

  // The report window's lines.
  virtual void AddReportLine(const std::string& line) = 0;
  virtual void ClearReport() = 0;

  // The state line below the bar: what the logger is left as and what to do,
  // why a port did not open, the time left, the repeats. Empty clears it. It
  // may hold line breaks ("\n") and is wrapped to the line's width.
  virtual void SetStateLine(const std::string& text) = 0;

  // Modal dialogs: each returns when the user has closed it. Ask is titled
  // "Confirm", with the buttons "Yes" and "No"; true on "Yes". Enter presses
  // `defaultAnswer`'s button.
  virtual bool Ask(const std::string& question, TAnswer defaultAnswer) = 0;
  virtual void ShowMessage(const std::string& text) = 0;
  virtual void ShowError(const std::string& text) = 0;
  // An open-file dialog with the filters of kFileFilters that starts in `folder`;
  // the chosen file, or empty when the user cancelled.
  virtual std::string ChooseFile(const std::string& folder) = 0;
  virtual void ShowOverview(const TOverview& overview) = 0;

  // The main window's outer frame, in screen pixels.
  virtual TRect MainFrame() const = 0;
  // The folder of the program's own file, and the user's documents folder.
  virtual std::string ProgramFolder() const = 0;
  virtual std::string DocumentsFolder() const = 0;

  // A single-shot timer: after `ms` the view calls TfrmMain::RestartTimerElapsed.
  virtual void StartRestartTimer(int ms) = 0;
  virtual void StopRestartTimer() = 0;
  // A single-shot timer: after `ms` the view calls TfrmMain::EndTimerElapsed.
  virtual void StartEndTimer(int ms) = 0;
  // Ends the program now, without the close question: the logic has ended
  // what was running, or has waited long enough.
  virtual void Quit() = 0;
  // Any time, from the window's thread: the view calls
  // TfrmMain::HandleHeldNotifications from its event loop soon, not from
  // inside this call.
  virtual void WakeUp() = 0;
};

}  // namespace orv
