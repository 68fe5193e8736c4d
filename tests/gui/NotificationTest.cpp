// The worker's notifications driven into the main window: what each one
// writes to the report, the status bar and a box, the state it leaves, and
// the runs it starts again by itself.
#include <QComboBox>
#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <thread>

#include "GuiFixture.h"
#include "catalogue/uFWVersions.h"
#include "engine/uCommThread.h"

namespace orv::test {
namespace {

constexpr const char* kStart = "Start at serial port \"/dev/ttyS9\"";

// A service-mode window with a run going on, started on /dev/ttyS9.
class Notifications : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    Open(true);
    PortBox()->setEditText("/dev/ttyS9");
    Button("btnProg")->click();
    ASSERT_EQ(gStartedRuns.size(), 1u);
    // The worker has chosen the built-in image by the time it reports on it.
    gSelectedImage = 1;
  }
};

struct TNotifyCase {
  std::int32_t code, value;
  QStringList report;  // the lines after the start line
  const char* status;  // the start line's text when the notification leaves it
  QStringList boxes;
  bool busyAfter;
  std::size_t runsStarted;
};

void PrintTo(const TNotifyCase& c, std::ostream* os) { *os << "code " << c.code << " value " << c.value; }

class EachNotification : public Notifications, public ::testing::WithParamInterface<TNotifyCase> {};

TEST_P(EachNotification, GoesWhereItBelongs) {
  const TNotifyCase& c = GetParam();
  struct {
    bool running = true;
    int bar = -1;
    QStringList report;
    QString status;
  } atBox;
  dialogs.whileShowing = [&] { atBox = {frmMain->Logic().Running(), Progress()->value(), Report(), Status()}; };
  frmMain->Logic().WMCommNotify(c.code, c.value);
  if (!c.boxes.isEmpty()) {
    // The box comes last: after the window went idle, the report line and the status.
    EXPECT_FALSE(atBox.running);
    EXPECT_EQ(atBox.report, Report());
    EXPECT_EQ(atBox.status, Status());
    if (c.code == 0) {
      EXPECT_EQ(atBox.bar, 100);
    }
  }
  EXPECT_EQ(Report(), QStringList{kStart} + c.report);
  EXPECT_EQ(Status(), c.status);
  EXPECT_EQ(StatusHint(), c.status);
  EXPECT_EQ(dialogs.messages, c.boxes);
  EXPECT_EQ(frmMain->Logic().Running(), c.busyAfter);
  EXPECT_EQ(gStartedRuns.size(), c.runsStarted);
}

TNotifyCase Everywhere(std::int32_t error, const char* text) { return {10, error, {text}, text, {text}, false, 1}; }
TNotifyCase ReportOnly(std::int32_t code, std::int32_t value, const char* text) {
  return {code, value, {text}, kStart, {}, true, 1};
}
TNotifyCase Nothing(std::int32_t code, std::int32_t value) { return {code, value, {}, kStart, {}, true, 1}; }

INSTANTIATE_TEST_SUITE_P(
    Codes, EachNotification,
    ::testing::Values(
        TNotifyCase{0, 0, {"Update Orv7WD V1.52 succesfully completed."}, "Update Orv7WD V1.52 succesfully completed.",
                    {"Update Orv7WD V1.52 succesfully completed."}, false, 1},
        ReportOnly(1, 42, "Progress 42%"),
        TNotifyCase{11, 17, {"Aborted because programming error at line 17 !"},
                    "Aborted because programming error at line 17 !", {}, true, 1},
        ReportOnly(12, 5, "Aborted because conversion error at line  5 !"),
        // The restart waits for its timer; see RestartAfterCommunicationFailure.
        TNotifyCase{13, 0, {"Repeat update because communication error!"}, "Repeat update because communication error!",
                    {}, true, 1},
        ReportOnly(20, 0x6617, "Class 26135 [Orv7WD]"), ReportOnly(21, 0x0134, "Version 1.52"),
        ReportOnly(21, 0x0105, "Version 1.5"), ReportOnly(22, 15, "Platform 15 [F5438 WD]"),
        ReportOnly(22, 0xFFFF, "Platform 65535 [?]"), ReportOnly(23, 19, "Print 19 [A10]"),
        ReportOnly(24, 7, "Info 7"), ReportOnly(25, 0x6617, "Update class 26135 [Orv7WD]"),
        TNotifyCase{26, 0, {"Update Orv7WD V1.52 BL3.0"}, "Update Orv7WD V1.52 BL3.0", {}, true, 1},
        ReportOnly(27, 1, "Check Orv7WD V1.52 BL3.0"), ReportOnly(28, 0xFFFE, "Update Info FFFE"),
        ReportOnly(28, 0x00AB, "Update Info 00AB"), ReportOnly(40, 0, "Vector table is saved."),
        ReportOnly(40, 1, "Vector table is programmed."), Nothing(40, 2), Nothing(2, 0), Nothing(9, 0),
        Nothing(50, 0),
        Everywhere(10, "Aborted because serial port \"/dev/ttyS9\" is not ready!"),
        Everywhere(11, "Aborted because error when reading/writing to serial port!"),
        Everywhere(20, "Process cancelled!"),
        Everywhere(40, "Aborted because no update is available for this logger!"),
        Everywhere(42, "Aborted because last line is wrong !"),
        TNotifyCase{10, 43, {}, kStart, {"Aborted because conversion error!"}, false, 1},
        // Back to idle, then straight into a new run: its start line follows.
        TNotifyCase{10, 44, {"Repeat because programming error!", kStart}, kStart, {}, true, 2},
        Everywhere(45, "Update was not successfull!"),
        Everywhere(46, "Aborted because the logger transmitted an invalid answer!"),
        Everywhere(47, "There is no update available or the logger has another update ID!"),
        Everywhere(70, "Only read update info!"), Everywhere(0, "Fatal Exception has occurred!"),
        Everywhere(99, "Fatal Exception has occurred!")));

TEST_F(Notifications, ProgressMovesTheBarAndTheTitle) {
  frmMain->Logic().WMCommNotify(ncProgress, 42);
  EXPECT_EQ(Progress()->value(), 42);
  EXPECT_EQ(frmMain->Logic().ApplicationTitle(), "42%");

  frmMain->Logic().WMCommNotify(ncComplete, 0);
  EXPECT_EQ(Progress()->value(), 100);
  EXPECT_EQ(frmMain->Logic().ApplicationTitle(), "Orv7WD Firmware Update v2017-10-25");
}

TEST_F(Notifications, RestartAfterProgrammingErrorComesAtOnceAndKeepsACancelRequest) {
  Button("btnCancel")->click();
  frmMain->Logic().WMCommNotify(ncEchoMismatch, 17);
  frmMain->Logic().WMCommNotify(ncFailed, ecEchoMismatch);
  ASSERT_EQ(gStartedRuns.size(), 2u);
  EXPECT_EQ(gStartedRuns[1].cmd, 0);
  EXPECT_EQ(gStartedRuns[1].port, "/dev/ttyS9");
  // The click came before the window had handled the error: the new run
  // ends at its first transfer attempt.
  EXPECT_TRUE(gCancel);
  EXPECT_TRUE(frmMain->Logic().Running());
}

struct TRestartCase {
  const char* name;
  bool cancelBefore, cancelDuringPause;
};

void PrintTo(const TRestartCase& c, std::ostream* os) { *os << c.name; }

class RestartAfterCommunicationFailure : public Notifications,
                                         public ::testing::WithParamInterface<TRestartCase> {};

TEST_P(RestartAfterCommunicationFailure, WaitsAndKeepsACancelRequest) {
  const TRestartCase& c = GetParam();
  frmMain->Logic().WMCommNotify(ncProgress, 30);
  if (c.cancelBefore) Button("btnCancel")->click();
  frmMain->Logic().WMCommNotify(ncRepeat, 7);

  auto* pause = Find<QTimer>("restartTimer");
  EXPECT_TRUE(pause->isActive());
  EXPECT_EQ(pause->interval(), 1500);
  EXPECT_EQ(gStartedRuns.size(), 1u);
  // Busy throughout; the title keeps the last progress.
  EXPECT_TRUE(frmMain->Logic().Running());
  EXPECT_TRUE(Button("btnCancel")->isVisible());
  EXPECT_EQ(frmMain->Logic().ApplicationTitle(), "30%");
  if (c.cancelDuringPause) Button("btnCancel")->click();

  pause->setInterval(0);  // the rest of the pause, without waiting for it
  ASSERT_TRUE(WaitFor([] { return gStartedRuns.size() == 2; }));
  EXPECT_EQ(gStartedRuns[1].cmd, 7);
  EXPECT_EQ(gStartedRuns[1].port, "/dev/ttyS9");
  EXPECT_EQ(gCancel.load(), c.cancelBefore || c.cancelDuringPause);
  EXPECT_EQ(Report(), QStringList({kStart, "Progress 30%", "Repeat update because communication error!", kStart}));
  EXPECT_TRUE(frmMain->Logic().Running());
}

INSTANTIATE_TEST_SUITE_P(All, RestartAfterCommunicationFailure,
                         ::testing::Values(TRestartCase{"NoCancel", false, false},
                                           TRestartCase{"CancelBefore", true, false},
                                           TRestartCase{"CancelDuringPause", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Notifications, ThoseThatArriveDuringAQuestionWaitForItInPostingOrder) {
  const TNotifyTargetPtr target = gStartedRuns[0].target;
  QStringList reportWhileAsking;
  dialogs.answer = false;
  dialogs.whileAsking = [&] {
    // The worker posts from its own thread while the close question is open.
    std::thread([&] {
      target->Post(ncProgress, 10);
      target->Post(ncProgress, 20);
      target->Post(ncComplete, 0);
    }).join();
    QCoreApplication::processEvents();
    reportWhileAsking = Report();
  };

  EXPECT_FALSE(frmMain->close());
  EXPECT_EQ(reportWhileAsking, QStringList{kStart});

  ASSERT_TRUE(WaitFor([&] { return !frmMain->Logic().Running(); }));
  EXPECT_EQ(Report(), QStringList({kStart, "Progress 10%", "Progress 20%", "Update Orv7WD V1.52 succesfully completed."}));
}

}  // namespace
}  // namespace orv::test
