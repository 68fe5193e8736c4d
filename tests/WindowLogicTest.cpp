// The main window's logic on a view that records what it is told: what each
// notification shows and in which order, both restarts through the timer,
// the holds around every dialog, the device change, the close question and
// the layout by mode. The same tests run wherever the logic builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "catalogue/uFWVersions.h"
#include "config/uParams.h"
#include "config/uStartOptions.h"
#include "engine/uCommThread.h"
#include "engine/uOptions.h"
#include "link/BootloaderProtocol.h"
#include "link/OpenFailureRecord.h"
#include "run/LoggerState.h"
#include "run/OpenFailureAdvice.h"
#include "window/uMain.h"

namespace orv {
namespace {

using TCalls = std::vector<std::string>;

const std::string kTitle = kMainTitle;
// COM9 because the window chooses the first of the fixture's ports at start-up. The same text goes
// to the report and the status.
const std::string kStart = "Start at serial port \"COM9\"";

// Records every call as a short line ("status:...", "report:...") and answers
// the dialogs as a test sets it up.
class TRecordingView final : public TMainView {
 public:
  // Kept as state and not as a call, like the controls and the focus below, so the exact call
  // lists in the tests need not name them.
  void ApplyLayout(const TMainLayout& l) override { layout = l; }
  void SetStatus(const std::string& text) override { calls.push_back("status:" + text); }
  void SetProgress(int percent) override { calls.push_back("progress:" + std::to_string(percent)); }
  void SetApplicationTitle(const std::string& title) override { calls.push_back("title:" + title); }
  void ShowControl(TControl control, bool shown) override { this->shown[control] = shown; }
  void EnableControl(TControl control, bool enabled) override { this->enabled[control] = enabled; }
  std::optional<TControl> FocusedControl() const override { return focus; }
  void FocusControl(TControl control) override { focus = control; }
  void ShowBusy(bool busy) override { calls.push_back(busy ? "busy" : "idle"); }
  bool ReadInfoOnlyTicked() const override { return readInfoOnly; }
  void UntickReadInfoOnly() override { readInfoOnly = false; }
  void Beep() override { calls.push_back("beep"); }
  std::string PortText() const override { return portText; }
  // Replaces the list but leaves portText alone, as the device change tests check that the box
  // keeps its text.
  void SetPortList(const std::vector<TSerialPortInfo>& list) override {
    ports.clear();
    for (const TSerialPortInfo& port : list) ports.push_back(port.name);
    calls.push_back("ports");
  }
  // With an empty list portText stays as it was.
  void ChooseFirstPort() override {
    if (!ports.empty()) portText = ports.front();
  }
  void ReopenPortList() override { calls.push_back("reopen"); }
  bool IsActiveApplication() const override { return active; }
  // Cuts the line after the first " -> " and drops everything up to and including it, so a line
  // must contain that arrow for the cut to be right.
  void AddReportLine(const std::string& line) override {
    // The time stamp varies; the text after it is what the tests check.
    calls.push_back("report:" + line.substr(line.find(" -> ") + 4));
  }
  void ClearReport() override { calls.push_back("clear"); }
  // Kept apart from the calls: the state line's own tests read it.
  void SetStateLine(const std::string& text) override { stateLine = text; }
  // The hook runs before the answer is read, so things happen in the order of a real modal dialog:
  // question shown, events while it is open, then the answer.
  bool Ask(const std::string& question, TAnswer defaultAnswer) override {
    calls.push_back("ask:" + question);
    defaultAnswers.push_back(defaultAnswer);
    WhileOpen();
    return answer;
  }
  void ShowMessage(const std::string& text) override {
    calls.push_back("box:" + text);
    WhileOpen();
  }
  void ShowError(const std::string& text) override {
    calls.push_back("error:" + text);
    WhileOpen();
  }
  // Returns whatever the test put in chosenFile, which is empty unless a test sets it.
  std::string ChooseFile(const std::string& folder) override {
    calls.push_back("choose:" + folder);
    WhileOpen();
    return chosenFile;
  }
  void ShowOverview(const TOverview& o) override {
    calls.push_back("overview");
    overview = o;
    WhileOpen();
  }
  // Left, top, width and height; the overview test expects 200, 100 and the height 300 back from
  // here.
  TRect MainFrame() const override { return {200, 100, 450, 300}; }
  std::string ProgramFolder() const override { return programFolder; }
  std::string DocumentsFolder() const override { return "/home/tech/Documents"; }
  // No time passes in these tests. The timer calls are merely recorded, and a test plays the
  // elapsed timer by calling RestartTimerElapsed or EndTimerElapsed itself.
  void StartRestartTimer(int ms) override { calls.push_back("timer:" + std::to_string(ms)); }
  void StopRestartTimer() override { calls.push_back("timer-stop"); }
  void StartEndTimer(int ms) override { calls.push_back("end-timer:" + std::to_string(ms)); }
  void Quit() override { calls.push_back("quit"); }
  void WakeUp() override { calls.push_back("wake"); }

  // Runs the hook for the dialog now open, once.
  void WhileOpen() {
    // The hook is taken out before it runs, so a second dialog opened from inside it does not run
    // it again. A test that wants it for another dialog must set it anew.
    if (const auto hook = std::exchange(whileOpen, nullptr)) hook();
  }

  // Takes what was recorded so far.
  TCalls Take() { return std::exchange(calls, {}); }

  TCalls calls;
  TMainLayout layout;
  std::vector<std::string> ports;
  std::string portText;
  bool readInfoOnly = false;
  bool active = true;
  // Given to every question until a test changes it.
  bool answer = true;
  std::string chosenFile;
  std::function<void()> whileOpen;  // runs while the next dialog is open
  TOverview overview;
  std::string stateLine;
  std::map<TControl, bool> shown, enabled;
  std::optional<TControl> focus;
  // One entry for each question asked, in order. Take empties the calls but not this list, so it
  // covers the whole test.
  std::vector<TAnswer> defaultAnswers;
  std::string programFolder = "/opt/orv";
};

// What a start asked for: the command number handed to the worker and the port name.
struct TStartedRun {
  std::int32_t cmd;
  std::string port;
};
// Global because RecordRun is a free function and has no fixture to write to. Its size is the
// number of runs started since it was last cleared.
std::vector<TStartedRun> gRuns;

// Takes the worker's place: it notes the start and returns without a thread. The test then plays
// the worker by calling Notify, which keeps every order of events under its control.
void RecordRun(TNotifyTargetPtr, std::int32_t cmd, const std::string& sPort) { gRuns.push_back({cmd, sPort}); }

// Throws the error that std::thread throws when the system has no thread to give.
void NoThreadLeft(TNotifyTargetPtr, std::int32_t, const std::string&) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

class WindowLogic : public ::testing::Test {
 protected:
  // The worker hook, the cancel flag and the chosen image are globals of the program, so they are
  // put into a known state before the window is built.
  void SetUp() override {
    gRuns.clear();
    gCommThreadClass = &RecordRun;
    gCancel = false;
    gSelectedImage = -1;
  }
  // These globals outlive the fixture; a cancel request or image left set would reach whatever
  // test runs next in this process.
  void TearDown() override {
    gCancel = false;
    gSelectedImage = -1;
  }

  // The window after its start-up, in service mode or not, with `args` on
  // the command line and COM9 and COM4 as the system's ports.
  void Open(bool serviceMode, std::vector<const char*> args = {}) {
    // The program's name goes first, in the place of argv[0], so the options in `args` start at
    // index 1 as on a real command line.
    args.insert(args.begin(), "orv7-update-gui");
    SetCommandLine(static_cast<int>(args.size()), args.data());
    // A second Open replaces the window but not the view, so calls, port text and default answers
    // carry over. The port callback reads `ports` each time it is called, so a test changes the
    // system's ports by assigning to that member.
    logic = std::make_unique<TfrmMain>(
        view, nullptr, [this](std::vector<TSerialPortInfo>& list) { list = ports; },
        [serviceMode] { return serviceMode; });
    logic->FormCreate();
  }

  // A service-mode window with a run going on, started by "Update" on COM9;
  // the worker has chosen the built-in image.
  void OpenRunning() {
    // Service mode, because there the Update button starts the run without asking a question
    // first.
    Open(true);
    logic->btnProgClick();
    // Counts from an empty gRuns, so a test that calls this helper a second time has to clear
    // gRuns before it.
    ASSERT_EQ(gRuns.size(), 1u);
    gSelectedImage = 1;
    // Drops the calls of start-up and start, so that a test sees just what its own notifications
    // cause.
    view.Take();
  }

  // What the view is told of a request to end the program.
  TCalls EndRequest() {
    // Earlier calls are thrown away first, so the result holds nothing but the reaction to this
    // request.
    view.Take();
    logic->EndRequested();
    return view.Take();
  }

  // COM9 stands before COM4 on purpose of the tests: the window has to choose the first entry as
  // listed, not the lowest number.
  std::vector<TSerialPortInfo> ports{{"COM9", "USB Serial Port"}, {"COM4", ""}};
  TRecordingView view;
  // Declared after the view and the ports, both of which the window uses, so that it is destroyed
  // before them.
  std::unique_ptr<TfrmMain> logic;
};

// The end without a wait: no restart is left pending, and the view quits.
const TCalls kEndsAtOnce{"timer-stop", "quit"};

// The calls of a start in their order. A start by the user has "clear" in front of these; a
// restart does not, so the report keeps the lines of the runs before it.
TCalls StartCalls() { return {"title:" + kTitle, "report:" + kStart, "status:" + kStart, "progress:0", "busy"}; }

// The left list is taken by value, so it can be extended and returned. The left operand must be
// written as TCalls{...}, since a bare braced list cannot stand beside an operator.
TCalls operator+(TCalls a, const TCalls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One notification and its full effect. `runs` includes the run that OpenRunning started, so 1
// means no new run and 2 means a restart.
struct TNotifyCase {
  std::int32_t code, value;
  TCalls calls;
  bool runningAfter;
  std::size_t runs;
};

// GoogleTest calls this to name the parameter in a failure message; without it the struct would be
// shown as raw bytes.
void PrintTo(const TNotifyCase& c, std::ostream* os) { *os << "code " << c.code << " value " << c.value; }

// An error that ends the run and is told in the report, the status and a box. The window goes idle
// before the box opens, so it is not left busy while the box waits for the user.
TNotifyCase ErrorEverywhere(std::int32_t error, const std::string& text) {
  return {ncFailed, error, {"idle", "title:" + kTitle, "beep", "report:" + text, "status:" + text, "box:" + text}, false, 1};
}

class EachNotification : public WindowLogic, public ::testing::WithParamInterface<TNotifyCase> {};

// The whole call list is compared, so an extra call, a missing one or a changed order fails as
// well as a wrong text.
TEST_P(EachNotification, TellsTheViewInOrder) {
  const TNotifyCase& c = GetParam();
  OpenRunning();
  logic->Notify(c.code, c.value);
  EXPECT_EQ(view.Take(), c.calls);
  EXPECT_EQ(logic->Running(), c.runningAfter);
  EXPECT_EQ(gRuns.size(), c.runs);
}

const std::string kDone = "Update Orv7WD V1.52 succesfully completed.";
const std::string kRepeat = "Repeat update because communication error!";
const std::string kProgramming = "Repeat because programming error!";

INSTANTIATE_TEST_SUITE_P(
    Codes, EachNotification,
    ::testing::Values(
        TNotifyCase{ncProgress, 42, {"progress:42", "title:42%", "report:Progress 42%"}, true, 1},
        TNotifyCase{ncComplete, 0,
                    {"progress:100", "idle", "title:" + kTitle, "report:" + kDone, "status:" + kDone, "box:" + kDone},
                    false, 1},
        TNotifyCase{ncEchoMismatch, 17,
                    {"report:Aborted because programming error at line 17 !",
                     "status:Aborted because programming error at line 17 !"},
                    true, 1},
        TNotifyCase{ncLineUnreadable, 5, {"report:Aborted because conversion error at line  5 !"}, true, 1},
        TNotifyCase{ncRepeat, 7, {"status:" + kRepeat, "report:" + kRepeat, "timer:1500"}, true, 1},
        TNotifyCase{ncFirmwareVersion, 0x0134, {"report:Version 1.52"}, true, 1},
        TNotifyCase{ncUpdateId, 0xAB, {"report:Update Info 00AB"}, true, 1},
        TNotifyCase{ncVectorBlock, 2, {}, true, 1}, TNotifyCase{2, 0, {}, true, 1}, TNotifyCase{50, 0, {}, true, 1},
        TNotifyCase{ncImageWritten, 1, {}, true, 1},
        ErrorEverywhere(ecPortNotReady, "Aborted because serial port \"COM9\" is not ready!"),
        ErrorEverywhere(ecCancelled, "Process cancelled!"), ErrorEverywhere(0, "Fatal Exception has occurred!"),
        ErrorEverywhere(99, "Fatal Exception has occurred!"),
        TNotifyCase{ncFailed, ecLineUnreadable,
                    {"idle", "title:" + kTitle, "beep", "box:Aborted because conversion error!"}, false, 1},
        TNotifyCase{ncFailed, ecEchoMismatch,
                    TCalls{"idle", "title:" + kTitle, "beep", "report:" + kProgramming, "status:" + kProgramming} +
                        StartCalls(),
                    true, 2}));

// When the user presses Cancel: before the repeat is announced, in the pause before the timer
// fires, or not at all.
struct TRestartCase {
  const char* name;
  bool cancelBefore, cancelDuringPause;
};

void PrintTo(const TRestartCase& c, std::ostream* os) { *os << c.name; }

class RestartAfterCommunicationFailure : public WindowLogic, public ::testing::WithParamInterface<TRestartCase> {};

// ncRepeat alone starts nothing; the second run comes from the elapsed timer. A cancel request
// from either side of ncRepeat must still be set when that run starts, or the user's click would
// be lost.
TEST_P(RestartAfterCommunicationFailure, WaitsForTheTimerAndKeepsACancelRequest) {
  const TRestartCase& c = GetParam();
  OpenRunning();
  // Puts a percentage in the title, so the start calls expected below also show that the restart
  // brings back the plain title.
  logic->Notify(ncProgress, 30);
  if (c.cancelBefore) logic->btnCancelClick();
  logic->Notify(ncRepeat, 7);
  EXPECT_EQ(gRuns.size(), 1u);
  if (c.cancelDuringPause) logic->btnCancelClick();
  view.Take();

  logic->RestartTimerElapsed();
  ASSERT_EQ(gRuns.size(), 2u);
  // The 7 is the value that came with ncRepeat: it is kept over the pause and handed to the new
  // run as its command.
  EXPECT_EQ(gRuns[1].cmd, 7);
  EXPECT_EQ(gRuns[1].port, "COM9");
  EXPECT_EQ(gCancel.load(), c.cancelBefore || c.cancelDuringPause);
  // Busy throughout: no idle state, no beep between the runs.
  EXPECT_EQ(view.Take(), StartCalls());
  EXPECT_TRUE(logic->Running());
}

INSTANTIATE_TEST_SUITE_P(All, RestartAfterCommunicationFailure,
                         ::testing::Values(TRestartCase{"NoCancel", false, false},
                                           TRestartCase{"CancelBefore", true, false},
                                           TRestartCase{"CancelDuringPause", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// This restart happens inside Notify, without the timer, and with command 0. Like the timed one it
// must leave gCancel set, so that the new run still meets the request.
TEST_F(WindowLogic, RestartAfterAWrongEchoKeepsACancelRequestMadeBeforeIt) {
  OpenRunning();
  logic->btnCancelClick();
  logic->Notify(ncFailed, ecEchoMismatch);
  ASSERT_EQ(gRuns.size(), 2u);
  EXPECT_EQ(gRuns[1].cmd, 0);
  EXPECT_TRUE(gCancel);
}

// The counterpart of the two restarts: a click on Update is a new decision, so the flag is
// cleared. Otherwise the fresh run would start already cancelled.
TEST_F(WindowLogic, AStartByTheUserForgetsAnEarlierCancelRequest) {
  Open(true);
  gCancel = true;
  logic->btnProgClick();
  EXPECT_FALSE(gCancel);
}

// Each dialog the window opens, opened from an idle or a running window.
struct THoldCase {
  // `open` does what makes the window show the dialog, and returns when the dialog is closed.
  const char* name;
  bool running;
  std::function<void(TfrmMain&, TRecordingView&)> open;
};

void PrintTo(const THoldCase& c, std::ostream* os) { *os << c.name; }

class EveryDialog : public WindowLogic, public ::testing::WithParamInterface<THoldCase> {};

// The hook sends two notifications while the dialog is open. They must cause no call until the
// dialog has closed and the wake-up is served, and must then be handled in the order in which they
// came.
TEST_P(EveryDialog, HoldsNotificationsUntilItIsClosed) {
  const THoldCase& c = GetParam();
  if (c.running) {
    OpenRunning();
  } else {
    Open(false, {"mf:+"});  // normal mode with the clear question
  }
  // With No and no file chosen, the dialogs themselves start and close nothing, so the calls that
  // follow come from the held notifications.
  view.answer = false;
  view.chosenFile.clear();
  std::size_t callsBefore = 0, callsUnder = 0;
  view.whileOpen = [&] {
    // The view records a dialog before it runs the hook, so the dialog's own line is already in
    // this count.
    callsBefore = view.calls.size();
    logic->Notify(ncProgress, 10);
    logic->Notify(ncFailed, ecCancelled);
    callsUnder = view.calls.size();
  };
  c.open(*logic, view);
  EXPECT_EQ(callsUnder, callsBefore) << "nothing is handled under the dialog";
  // On closing the dialog the window asks the view for a wake-up instead of handling the held
  // notifications there and then.
  EXPECT_EQ(view.Take().back(), "wake");

  // Plays the wake-up that the view would deliver from its event loop.
  logic->HandleHeldNotifications();
  const TCalls handled = view.Take();
  ASSERT_GE(handled.size(), 3u);
  EXPECT_EQ(handled[0], "progress:10");
  EXPECT_EQ(handled.back(), "box:Process cancelled!");
}

// The running column picks the window a dialog belongs to: the close question needs a run, and the
// update question needs normal mode. The message box is opened by a notification itself, so there
// the hold begins inside Notify.
INSTANTIATE_TEST_SUITE_P(
    All, EveryDialog,
    ::testing::Values(THoldCase{"UpdateQuestion", false, [](TfrmMain& w, TRecordingView&) { w.btnProgClick(); }},
                      THoldCase{"CloseQuestion", true, [](TfrmMain& w, TRecordingView&) { w.FormCloseQuery(); }},
                      THoldCase{"Overview", true, [](TfrmMain& w, TRecordingView&) { w.menInfoFirmwareClick(); }},
                      THoldCase{"FileDialog", false, [](TfrmMain& w, TRecordingView&) { w.btnFileClick(); }},
                      THoldCase{"MessageBox", true,
                                [](TfrmMain& w, TRecordingView&) { w.Notify(ncFailed, ecSerialFailure); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The second notification comes when no dialog is open any more, yet it must queue behind the held
// one. Handled at once, it would show 20% and then fall back to 10%.
TEST_F(WindowLogic, NotificationsArrivingBeforeTheWakeUpKeepTheirOrder) {
  OpenRunning();
  view.answer = false;
  view.whileOpen = [&] { logic->Notify(ncProgress, 10); };
  logic->FormCloseQuery();
  // Posted after the question closed but before the wake-up came.
  logic->Notify(ncProgress, 20);
  view.Take();
  logic->HandleHeldNotifications();
  EXPECT_EQ(view.Take(), TCalls({"progress:10", "title:10%", "report:Progress 10%", "progress:20", "title:20%",
                                 "report:Progress 20%"}));
}

// The timer fires while the question is open, so the restart is held like a notification. After No
// it goes ahead, giving two runs; after Yes it is dropped and the count stays at one.
TEST_F(WindowLogic, ARestartDueDuringTheCloseQuestionWaitsForTheAnswer) {
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "Yes" : "No");
    gRuns.clear();
    OpenRunning();
    logic->Notify(ncRepeat, 3);
    view.answer = close;
    // Set in each round, because the hook is used up by the first dialog.
    view.whileOpen = [&] {
        logic->RestartTimerElapsed();
    };
    EXPECT_EQ(logic->FormCloseQuery(), close);
    EXPECT_EQ(gRuns.size(), 1u) << "no run starts under the question";
    logic->HandleHeldNotifications();
    EXPECT_EQ(gRuns.size(), close ? 1u : 2u);
  }
}

// Goes through the close request in its three situations: idle, where it asks nothing, and running
// with the answer No and then Yes. Just the Yes sets the cancel flag.
TEST_F(WindowLogic, ClosingAsksOnlyDuringARunAndThenCancelsIt) {
  Open(true);
  view.Take();
  EXPECT_TRUE(logic->FormCloseQuery());
  // No question among the calls; a restart timer is stopped in any case.
  EXPECT_EQ(view.Take(), TCalls{"timer-stop"});

  OpenRunning();
  view.answer = false;
  EXPECT_FALSE(logic->FormCloseQuery());
  EXPECT_FALSE(gCancel);
  view.answer = true;
  EXPECT_TRUE(logic->FormCloseQuery());
  EXPECT_TRUE(gCancel);
  view.Take();
  // The run's last notification comes after the window chose to close.
  logic->Notify(ncFailed, ecCancelled);
  // Once the window has agreed to close, even a failure brings no box, which would otherwise hold
  // up the closing.
  EXPECT_EQ(view.Take(), TCalls{});
  // Only the close question keeps the update running on Enter.
  EXPECT_EQ(view.defaultAnswers, (std::vector<TAnswer>{TAnswer::No, TAnswer::No}));
  Open(false);
  logic->btnProgClick();
  // The question before an update in normal mode has Yes as its default, unlike the close
  // question.
  EXPECT_EQ(view.defaultAnswers.back(), TAnswer::Yes);
}

// A worker that does not stop within the wait: the program ends all the
// same, and its state line says where the logger is left.
TEST_F(WindowLogic, AnEndThatWaitedInVainSaysTheLoggersState) {
  OpenRunning();
  // From this notification on an unfinished run leaves the logger in the bootloader, which the
  // state line must say although the worker never reports its end.
  logic->Notify(ncUpdateBegins, 0);
  EXPECT_EQ(EndRequest(), TCalls{"end-timer:4000"});
  logic->EndTimerElapsed();
  EXPECT_EQ(view.Take(), (TCalls{"timer-stop", "quit"}));
  EXPECT_EQ(view.stateLine, LoggerStateAdvice(TLoggerState::InBootloader));
}

// The exception comes from the start of the worker, when the window already shows itself busy. The
// logic has to catch it, go back to idle and report it, or the window would stay busy without a
// run.
TEST_F(WindowLogic, AWorkerThatCannotStartIsReportedAndTheWindowGoesIdle) {
  Open(true);
  // After Open, and before the click that uses it; SetUp puts RecordRun back for the next test.
  gCommThreadClass = &NoThreadLeft;
  view.Take();
  logic->btnProgClick();
  const TCalls calls = view.Take();
  ASSERT_GE(calls.size(), 7u);
  // Six calls: the "clear" of a start by the user and the five of StartCalls. Index 6 is then the
  // return to idle.
  EXPECT_EQ(TCalls(calls.begin(), calls.begin() + 6), TCalls{"clear"} + StartCalls());
  EXPECT_EQ(calls[6], "idle");
  // rfind with position 0 tests the beginning alone, as the rest is the system's own wording and
  // differs by platform.
  EXPECT_EQ(calls.back().rfind("error:The update cannot be started: ", 0), 0u) << calls.back();
  EXPECT_FALSE(logic->Running());
  EXPECT_EQ(logic->ApplicationTitle(), kTitle);
}

// regex_match wants the pattern to cover the whole text. A dot does not match a line end, so ".*"
// stays within its line and every further line has to be written out with "\n".
bool Matches(const std::string& text, const std::string& pattern) {
  return std::regex_match(text, std::regex(pattern));
}
// A macro and not a function, so that a failure is reported at the line of the test and shows the
// text that did not match.
#define EXPECT_MATCH(text, pattern) EXPECT_TRUE(Matches(text, pattern)) << (text)

// The notifications of a run that reaches programming on a logger that runs
// its application.
void ReachProgramming(TfrmMain& logic) {
  // The order is that of a real run: the class and version of the application first, then the
  // class of the bootloader, then the start of programming. The state line's advice depends on how
  // far this sequence got.
  logic.Notify(ncDeviceClass, 0x0707);
  logic.Notify(ncFirmwareVersion, 0x0134);
  logic.Notify(ncDeviceClass, kClassBootloaderBl3);
  logic.Notify(ncUpdateBegins, 0);
}

// Follows the line through one run: an estimate for the whole, the time left, then the final
// state. The times are computed, so patterns are used for them and exact texts for the rest.
TEST_F(WindowLogic, TheStateLineGivesTheTimeWhileProgrammingAndTheLoggersStateAtTheEnd) {
  OpenRunning();
  ReachProgramming(*logic);
  EXPECT_MATCH(view.stateLine, ("The update takes about .* at 9600 baud\\."));
  logic->Notify(ncProgress, 40);
  EXPECT_MATCH(view.stateLine, ("About .* left\\."));
  // The written image does not yet count as the end; the line keeps the time left until
  // ncComplete.
  logic->Notify(ncImageWritten, 0);
  EXPECT_MATCH(view.stateLine, ("About .* left\\."));
  logic->Notify(ncComplete, 0);
  EXPECT_EQ(view.stateLine, LoggerStateAdvice(TLoggerState::Updated));

  // A new start clears what the last run left.
  logic->btnProgClick();
  EXPECT_EQ(view.stateLine, "");
}

// `programmingStarted` decides which notifications come before the error, and `state` is the
// advice expected after it.
struct TOutcomeCase {
  const char* name;
  bool programmingStarted;
  std::int32_t error;
  TLoggerState state;
};

void PrintTo(const TOutcomeCase& c, std::ostream* os) { *os << c.name; }

class StateLineAtTheEnd : public WindowLogic, public ::testing::WithParamInterface<TOutcomeCase> {};

// The same error can mean different things for the logger, so each row first brings the run to a
// certain point and then lets it fail.
TEST_P(StateLineAtTheEnd, SaysWhatTheLoggerIsLeftAsAndWhatToDo) {
  const TOutcomeCase& c = GetParam();
  OpenRunning();
  if (c.programmingStarted) {
    ReachProgramming(*logic);
    logic->Notify(ncProgress, 40);
  } else {
    // The logger has answered with its class and nothing more, so programming has not begun.
    logic->Notify(ncDeviceClass, 0x0707);
  }
  logic->Notify(ncFailed, c.error);
  EXPECT_EQ(view.stateLine, LoggerStateAdvice(c.state));
  EXPECT_FALSE(logic->Running());
}

// The two cancelled rows show the difference: after programming began the logger is left
// InBootloader, before it SentToBootloader. With ecNotAccepted it is NotChanged.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, StateLineAtTheEnd,
    ::testing::Values(TOutcomeCase{"CancelledMidProgramming", true, ecCancelled, TLoggerState::InBootloader},
                      TOutcomeCase{"TakenOffMidProgramming", true, ecSerialFailure, TLoggerState::InBootloader},
                      TOutcomeCase{"CancelledBeforeAnythingWasSent", false, ecCancelled, TLoggerState::SentToBootloader},
                      TOutcomeCase{"AnotherModel", false, ecNotAccepted, TLoggerState::NotChanged}),
    [](const auto& info) { return std::string(info.param.name); });

// The system's error codes of an open that failed, as the serial backend
// records them.
#ifdef _WIN32
constexpr long kNoSuchPort = 2;  // ERROR_FILE_NOT_FOUND
constexpr long kPortHeld = 5;    // ERROR_ACCESS_DENIED: another program has it open
#else
// The errno values that match the two Windows codes, so the same rows run on both kinds of system.
constexpr long kNoSuchPort = ENOENT;
constexpr long kPortHeld = EBUSY;
#endif

// `whatToDo` is a piece of the advice that must appear in the state line for this system error.
struct TOpenFailureCase {
  const char* name;
  long systemError;
  const char* whatToDo;
};

void PrintTo(const TOpenFailureCase& c, std::ostream* os) { *os << c.name; }

class StateLineAfterAnOpenFailure : public WindowLogic, public ::testing::WithParamInterface<TOpenFailureCase> {};

// The serial backend would record why the open failed and the window looks it up by port name.
// Here the test records it, so no real port is needed.
TEST_P(StateLineAfterAnOpenFailure, SaysWhyAndWhatToDoInTheWindowsWords) {
  const TOpenFailureCase& c = GetParam();
  // A name of its own, because the record is kept by port and outlives the window; COM9 is used by
  // other tests.
  const std::string port = "/dev/ttyUSB-window-logic";
  RecordOpenFailure(port, c.systemError);
  Open(true);
  // Set after Open, since start-up puts the first port of the list into the box.
  view.portText = port;
  logic->btnProgClick();
  logic->Notify(ncFailed, ecPortNotReady);
  ForgetOpenFailure(port);
  // Built with the same functions as the window's text, so the equality below shows that nothing
  // was added; the search for `whatToDo` then checks the wording itself.
  const std::string reason = OpenFailureText(AdviceOnOpenFailure(port, DescribeOpenFailure(port, c.systemError)),
                                             TAdviceReader::Window);
  // The logger was not reached: nothing more to say about it.
  EXPECT_EQ(view.stateLine, reason);
  EXPECT_NE(view.stateLine.find(c.whatToDo), std::string::npos) << view.stateLine;
  EXPECT_EQ(view.stateLine.find("--list-ports"), std::string::npos) << "no command-line option in the window";
}

INSTANTIATE_TEST_SUITE_P(Reasons, StateLineAfterAnOpenFailure,
                         ::testing::Values(TOpenFailureCase{"Missing", kNoSuchPort, "the port box lists"},
                                           TOpenFailureCase{"HeldByAnotherProgram", kPortHeld, "Close that program"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The count and the time of the first repeat belong to a chain of restarts. They must survive new
// runs, renewed programming and a final failure, and end with the next start by the user.
TEST_F(WindowLogic, RepeatsAreCountedFromTheFirstOnesTimeUntilTheNextStart) {
  OpenRunning();
  ReachProgramming(*logic);
  logic->Notify(ncProgress, 40);
  // Each round is one failed run and its restart. None of them reaches programming again, so the
  // logger's state stays that of the first run.
  for (int repeat = 1; repeat <= 3; ++repeat) {
    logic->Notify(ncRepeat, 0);
    logic->RestartTimerElapsed();
  }
  // The logger went silent mid-programming: its application is erased, and
  // the loop shows. Times are written as the report writes them.
  EXPECT_MATCH(view.stateLine, (LoggerStateAdvice(TLoggerState::InBootloader) +
                                                      "\nRepeat 3 since [0-9]{2}-[0-9]{2}-[0-9]{2}\\."));
  // This time the restarted run gets as far as programming: the estimate takes the first line, and
  // the count stays below it unchanged.
  ReachProgramming(*logic);
  EXPECT_MATCH(view.stateLine, ("The update takes about .*\nRepeat 3 since .*"));
  // Then the port is gone: why, and the state the runs left the logger in.
  const std::string port = "COM9";
  // Recorded before the failure is notified, as the window looks for the reason when
  // ecPortNotReady arrives.
  RecordOpenFailure(port, kNoSuchPort);
  logic->Notify(ncRepeat, 0);
  logic->RestartTimerElapsed();
  logic->Notify(ncFailed, ecPortNotReady);
  ForgetOpenFailure(port);
  // Four parts in order: the reason with the port's name, what to do, the state from the earlier
  // runs, and the count, now 4 with the repeat just made.
  EXPECT_MATCH(view.stateLine, ("COM9: .*\nCheck the cable .*\n" +
                                      std::string(LoggerStateAdvice(TLoggerState::InBootloader)) + "\nRepeat 4 since .*"));
  logic->btnProgClick();
  // The count goes up with ncRepeat itself; the timer has not fired here, and the line already
  // says 1.
  logic->Notify(ncRepeat, 0);
  // The first line may be anything, even empty. The time has eight characters, such as 12-34-56.
  EXPECT_TRUE(Matches(view.stateLine, "[^\n]*\nRepeat 1 since [0-9-]{8}\\.")) << view.stateLine;
}

// With a run going on, the request sets the cancel flag and a timer of 4000 ms, and "quit" comes
// when the worker reports its end. Quitting sooner would cut the worker off in the middle of a
// transfer.
TEST_F(WindowLogic, AnEndRequestedFromOutsideWaitsForTheRunToStopThenEnds) {
  Open(true);
  EXPECT_EQ(EndRequest(), kEndsAtOnce) << "nothing runs: the program ends now";

  OpenRunning();
  ReachProgramming(*logic);
  EXPECT_EQ(EndRequest(), TCalls{"end-timer:4000"});
  EXPECT_TRUE(gCancel);
  // The worker stops at its next transfer; no box opens, the program ends.
  logic->Notify(ncFailed, ecCancelled);
  const TCalls calls = view.Take();
  EXPECT_EQ(calls.back(), "quit");
  // A box would wait for a user while the program is being ended from outside.
  for (const std::string& call : calls) EXPECT_NE(call.rfind("box:", 0), 0u) << call;
  EXPECT_EQ(view.stateLine, LoggerStateAdvice(TLoggerState::InBootloader));
  // The timer may still fire after the run has stopped; a second "quit" must not follow.
  logic->EndTimerElapsed();
  EXPECT_EQ(view.Take(), TCalls{}) << "it ended once";
}

// Covers the two ways to end without the worker's last notification: another request, and the
// timer. After either, later requests and notifications cause no calls.
TEST_F(WindowLogic, AnEndRequestedTwiceOrTimedOutEndsAtOnce) {
  OpenRunning();
  EXPECT_EQ(EndRequest(), TCalls{"end-timer:4000"});
  EXPECT_EQ(EndRequest(), kEndsAtOnce) << "a second request does not wait";
  EXPECT_EQ(EndRequest(), TCalls{}) << "once ended, nothing more";

  // The first window has ended and does nothing more, so the second half needs a new one, and
  // OpenRunning needs the list of runs empty.
  gRuns.clear();
  OpenRunning();
  EXPECT_EQ(EndRequest(), TCalls{"end-timer:4000"});
  logic->EndTimerElapsed();
  EXPECT_EQ(view.Take(), (TCalls{"timer-stop", "quit"}));
  logic->Notify(ncFailed, ecCancelled);
  EXPECT_EQ(view.Take(), TCalls{}) << "a run that stops late shows nothing more";
}

// In the pause the window still counts as running, but there is no worker to wait for, so the end
// comes at once. A timer event already under way must not start a run after it.
TEST_F(WindowLogic, AnEndRequestedInThePauseBeforeARepeatStartsNoRun) {
  OpenRunning();
  logic->Notify(ncRepeat, 0);
  EXPECT_EQ(EndRequest(), kEndsAtOnce) << "no worker runs in the pause";
  logic->RestartTimerElapsed();
  EXPECT_EQ(gRuns.size(), 1u);
}

TEST_F(WindowLogic, AnEndRequestedUnderAnOpenDialogStillEndsWithTheRun) {
  OpenRunning();
  // The request comes between two held notifications. The second tells that the run has stopped,
  // and the end depends on it, so it must not stay held for as long as the user leaves the
  // overview open.
  view.whileOpen = [&] {
    logic->Notify(ncProgress, 10);
    logic->EndRequested();
    logic->Notify(ncFailed, ecCancelled);
    // The dialog's own event loop serves the wake-up.
    logic->HandleHeldNotifications();
  };
  logic->menInfoFirmwareClick();
  const TCalls calls = view.Take();
  // Searched for anywhere in the list, since the overview and the notifications add calls of their
  // own around it.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "quit"), calls.end());
  // What a question answered afterwards would start, starts nothing.
  logic->StartUpdate(0);
  EXPECT_EQ(gRuns.size(), 1u);
}

// The focused control before the start, during the run and after it; an empty value means that no
// control has the focus.
struct TFocusCase {
  const char* name;
  std::optional<TControl> before, busy, idle;
};

void PrintTo(const TFocusCase& c, std::ostream* os) { *os << c.name; }

class FocusAndBusyState : public WindowLogic, public ::testing::WithParamInterface<TFocusCase> {};

// Cancel takes the place of Close and the focus goes with it: a space bar
// press must not reach the "Read info only" box unseen, nor a hidden button.
TEST_P(FocusAndBusyState, GoWithThePlaceOfCloseAndCancel) {
  const TFocusCase& c = GetParam();
  Open(true);
  // Set after Open, so that the start-up cannot change it before the run begins.
  view.focus = c.before;
  logic->btnProgClick();
  EXPECT_EQ(view.focus, c.busy);
  EXPECT_TRUE(view.shown[TControl::Cancel]);
  EXPECT_FALSE(view.shown[TControl::Close]);
  // What would change or start an update is locked for the run. ReadInfoOnly is not among these,
  // which is why the focus may stay on it.
  for (const TControl control : {TControl::Update, TControl::File, TControl::PortBox, TControl::FileVersionEntry})
    EXPECT_FALSE(view.enabled[control]);
  logic->Notify(ncComplete, 0);
  EXPECT_EQ(view.focus, c.idle);
  EXPECT_TRUE(view.shown[TControl::Close]);
  EXPECT_FALSE(view.shown[TControl::Cancel]);
  for (const TControl control : {TControl::Update, TControl::File, TControl::PortBox, TControl::FileVersionEntry})
    EXPECT_TRUE(view.enabled[control]);
}

// A focus that moved to Cancel goes on to Close afterwards and not back to Update or the port box,
// so a key pressed late does not start another update. With no focus at first, none is set.
INSTANTIATE_TEST_SUITE_P(
    All, FocusAndBusyState,
    ::testing::Values(TFocusCase{"OnUpdate", TControl::Update, TControl::Cancel, TControl::Close},
                      TFocusCase{"OnThePortBox", TControl::PortBox, TControl::Cancel, TControl::Close},
                      TFocusCase{"OnReadInfoOnly", TControl::ReadInfoOnly, TControl::ReadInfoOnly,
                                 TControl::ReadInfoOnly},
                      TFocusCase{"Nowhere", std::nullopt, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// `reopens` is expected just when the window is active, no run goes on and no question is open.
struct TDeviceCase {
  const char* name;
  bool active, running, underQuestion, reopens;
};

void PrintTo(const TDeviceCase& c, std::ostream* os) { *os << c.name; }

class DeviceChange : public WindowLogic, public ::testing::WithParamInterface<TDeviceCase> {};

// The list is refilled at once in every case, even under a question: a device change is not held
// as notifications are. Opening the list is the part that depends on the situation.
TEST_P(DeviceChange, RefillsTheListAndOpensItOnlyForTheUserAtTheIdleWindow) {
  const TDeviceCase& c = GetParam();
  if (c.running) {
    OpenRunning();
  } else {
    // Normal mode, because the row with a question needs a click on Update that asks one.
    Open(false);
  }
  view.active = c.active;
  view.portText = "COM4";
  // COM4 is gone from the new list, so the last check shows that the text is kept even when its
  // port is missing.
  ports = {{"COM7", ""}};
  view.Take();
  TCalls calls;
  if (c.underQuestion) {
    // The first Take drops the question's own line; the second result is just what the device
    // change caused while the question was open.
    view.whileOpen = [&] {
      view.Take();
      logic->WMDeviceChange();
      calls = view.Take();
    };
    logic->btnProgClick();
  } else {
    logic->WMDeviceChange();
    calls = view.Take();
  }
  EXPECT_EQ(calls, c.reopens ? TCalls({"ports", "reopen"}) : TCalls{"ports"});
  EXPECT_EQ(view.ports, std::vector<std::string>{"COM7"});
  EXPECT_EQ(view.portText, "COM4") << "the box keeps its text";
}

INSTANTIATE_TEST_SUITE_P(All, DeviceChange,
                         ::testing::Values(TDeviceCase{"IdleInFront", true, false, false, true},
                                           TDeviceCase{"Running", true, true, false, false},
                                           TDeviceCase{"InTheBackground", false, false, false, false},
                                           TDeviceCase{"UnderAQuestion", true, false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The expected window for one mode and command line. btnFileLeft is checked only in rows that show
// the file button, so its 0 elsewhere has no meaning.
struct TModeCase {
  const char* name;
  bool service;
  std::vector<const char*> args;
  int btnProgWidth, btnFileLeft;
  bool fileShown, readInfoOnlyShown, reportShown;
  int clientHeight;  // the panel grows to hold the state line below the lowest control
  const char* status;
  const char* question;  // of the Update button, or nullptr
};

void PrintTo(const TModeCase& c, std::ostream* os) { *os << c.name; }

class StartUp : public WindowLogic, public ::testing::WithParamInterface<TModeCase> {};

// Checks the layout, then the last calls of the start-up, then what a click on Update does: a
// question in normal mode, an immediate start in service mode.
TEST_P(StartUp, LaysTheWindowOutByMode) {
  const TModeCase& c = GetParam();
  Open(c.service, c.args);
  const TMainLayout& layout = view.layout;
  EXPECT_EQ(layout.btnProg.width, c.btnProgWidth);
  if (c.fileShown) {
    EXPECT_EQ(layout.btnFile.width, c.btnProgWidth);
    EXPECT_EQ(layout.btnFile.left, c.btnFileLeft);
  }
  EXPECT_EQ(layout.fileShown, c.fileShown);
  EXPECT_EQ(layout.readInfoOnlyShown, c.readInfoOnlyShown);
  EXPECT_EQ(layout.reportShown, c.reportShown);
  EXPECT_EQ(layout.ClientHeight(), c.clientHeight);
  // The state line lies 8 below the lowest control, which is the "Read info only" box where it is
  // shown and the Close button otherwise.
  EXPECT_EQ(layout.stateLine.top, (c.readInfoOnlyShown ? layout.chkReadInfoOnly : layout.btnClose).Bottom() + 8);
  EXPECT_EQ(view.portText, "COM9") << "the first port is chosen";
  const TCalls calls = view.Take();
  // Just the last three calls are compared; those before them, such as the filling of the port
  // list, are not this test's concern.
  EXPECT_EQ(TCalls(calls.end() - 3, calls.end()), TCalls({std::string("status:") + c.status, "idle", "title:" + kTitle}));

  // With No the question is the last thing to happen, so a single expected call is enough for the
  // normal mode rows.
  view.answer = false;
  logic->btnProgClick();
  EXPECT_EQ(view.Take(), c.question ? TCalls{std::string("ask:") + c.question} : TCalls{"clear"} + StartCalls());
}

// With the file button the width of 139 is shared by two buttons of 69. The "Read info only" box
// makes the window 305 high and not 268. The option "f:+" has an effect in service mode alone,
// while "mf:+" changes the status and the question in normal mode.
INSTANTIATE_TEST_SUITE_P(
    Modes, StartUp,
    ::testing::Values(TModeCase{"Normal", false, {}, 139, 0, false, false, false, 268, "", kSaveQuestion},
                      TModeCase{"NormalClearing", false, {"mf:+"}, 139, 0, false, false, false, 268, "F", kClearQuestion},
                      TModeCase{"NormalIgnoresServiceOptions", false, {"f:+"}, 139, 0, false, false, false, 268, "",
                                kSaveQuestion},
                      TModeCase{"Service", true, {}, 139, 0, false, true, true, 305, "", nullptr},
                      TModeCase{"ServiceWithFiles", true, {"f:+"}, 69, 127, true, true, true, 305, "", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowLogic, TheFirstFileDialogStartsInAProgramFolderOfTheUsersOwnElseInTheDocuments) {
  const std::string own = ::testing::TempDir();
  // The temporary folder exists and the user can write to it, so it passes as a program folder of
  // the user's own.
  view.programFolder = own;
  Open(true, {"f:+"});
  logic->btnFileClick();
  // An installed program's folder (here one that does not exist) is no place for firmware files.
  view.programFolder = "/nonexistent/orv7";
  Open(true, {"f:+"});
  logic->btnFileClick();
  TCalls chosen;
  // Both openings share one view and nothing was taken in between, so the list holds the two
  // choices in order among the start-up calls.
  for (const std::string& call : view.Take())
    if (call.rfind("choose:", 0) == 0) chosen.push_back(call);
  EXPECT_EQ(chosen, TCalls({"choose:" + own, "choose:/home/tech/Documents"}));
}

// The folder is remembered from the choice itself, before the file proves readable: the missing
// file starts no run, but the next dialog opens in /data/fw.
TEST_F(WindowLogic, EachLaterFileDialogStartsWhereTheUserLastChose) {
  Open(true, {"f:+"});
  view.Take();
  view.chosenFile = "/data/fw/missing.txt";
  logic->btnFileClick();  // the file cannot be read: refused, no run
  EXPECT_TRUE(gRuns.empty());
  view.chosenFile.clear();
  logic->btnFileClick();
  TCalls chosen;
  for (const std::string& call : view.Take())
    if (call.rfind("choose:", 0) == 0) chosen.push_back(call);
  EXPECT_EQ(chosen, TCalls({"choose:/home/tech/Documents", "choose:/data/fw"}));
}

TEST_F(WindowLogic, TheOverviewOpensOverTheMainWindowWithTheBuiltInImage) {
  Open(false);
  logic->menInfoFirmwareClick();
  // One row for the one built-in image; the columns checked are the name, the version and the
  // sixth one.
  ASSERT_EQ(view.overview.rows.size(), 1u);
  EXPECT_EQ(view.overview.rows[0][0], "Orv7WD");
  EXPECT_EQ(view.overview.rows[0][1], "1.52");
  EXPECT_EQ(view.overview.rows[0][5], "3.0");
  // Position and height come from the view's MainFrame, so the overview covers the main window
  // exactly at its top left corner.
  EXPECT_EQ(view.overview.left, 200);
  EXPECT_EQ(view.overview.top, 100);
  EXPECT_EQ(view.overview.outerHeight, 300);
}

TEST(WindowPlaces, TheMainWindowAndTheReportBothFitASmallScreen) {
  const TRect work{0, 0, 1024, 560};  // 1024 x 600 with a task bar
  // Main window and report are centred as a pair: 300 + 230 = 530, and (560 - 530) / 2 = 15 for
  // the top; (1024 - 450) / 2 = 287 for the left. Alone the top is (560 - 300) / 2 = 130. With a
  // report of 400 the pair needs 700, and the top is held at 0 so that the title bar stays on the
  // screen.
  const TRect main = FirstMainFrame({0, 0, 450, 300}, TRect{0, 0, 472, 230}, work);
  EXPECT_EQ(main, (TRect{287, 15, 450, 300}));
  // Without the report the main window alone is centred.
  EXPECT_EQ(FirstMainFrame({0, 0, 450, 300}, std::nullopt, work), (TRect{287, 130, 450, 300}));
  // A pair higher than the screen starts at its top.
  EXPECT_EQ(FirstMainFrame({0, 0, 450, 300}, TRect{0, 0, 472, 400}, work).top, 0);
}

TEST(WindowPlaces, TheReportIsFirstCutToEndAtTheWorkAreasBottom) {
  // The height is what remains below the main window, but at least 100 and at most the report's
  // own. The bottoms are 315, 406 and 500, which leave 245, 154 and 60: so 230 fits whole, 154 is
  // a cut, and 60 is raised to 100. In the last call the report is itself 60 high and stays so.
  const TRect work{0, 0, 1024, 560};
  // Room enough: its own height.
  EXPECT_EQ(FirstReportHeight({287, 15, 450, 300}, 230, work, 100), 230);
  // The main window at the top of a low screen: down to the bottom edge.
  EXPECT_EQ(FirstReportHeight({287, 0, 450, 406}, 230, work, 100), 154);
  // Less room than that: never lower than the lowest height.
  EXPECT_EQ(FirstReportHeight({287, 0, 450, 500}, 230, work, 100), 100);
  // Nor higher than it is.
  EXPECT_EQ(FirstReportHeight({287, 0, 450, 500}, 60, work, 100), 60);
}

// The main window and the report before docking, and the report's expected frame.
struct TDockCase {
  const char* name;
  TRect main, report;
  TRect docked;
};

void PrintTo(const TDockCase& c, std::ostream* os) { *os << c.name; }

class Docking : public ::testing::TestWithParam<TDockCase> {};

// The work area is 1280 by 1000 and the title bar 30 high. The report goes to the main window's
// left edge and bottom, then is moved back as far as needed to keep its title bar within reach;
// its size is not touched.
TEST_P(Docking, PutsTheReportBelowTheMainWindowWithItsTitleBarInReach) {
  const TDockCase& c = GetParam();
  EXPECT_EQ(DockedReportFrame(c.main, c.report, {0, 0, 1280, 1000}, 30), c.docked);
}

// Below: 50 + 300 = 350. At the bottom 900 + 300 = 1200 is cut to 1000 - 30 = 970. On either side
// 100 of the width stays visible: 1280 - 100 = 1180 on the right, and 100 - 472 = -372 on the
// left. The report's old position plays no part.
INSTANTIATE_TEST_SUITE_P(
    All, Docking,
    ::testing::Values(TDockCase{"Below", {100, 50, 450, 300}, {700, 700, 472, 230}, {100, 350, 472, 230}},
                      TDockCase{"KeepsAResize", {100, 50, 450, 300}, {0, 0, 900, 600}, {100, 350, 900, 600}},
                      TDockCase{"MainAtTheBottom", {100, 900, 450, 300}, {0, 0, 472, 230}, {100, 970, 472, 230}},
                      TDockCase{"MainOffTheRight", {1250, 50, 450, 300}, {0, 0, 472, 230}, {1180, 350, 472, 230}},
                      TDockCase{"MainOffTheLeft", {-900, 50, 450, 300}, {0, 0, 472, 230}, {-372, 350, 472, 230}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv
