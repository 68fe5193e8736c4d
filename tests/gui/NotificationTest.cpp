// The worker's notifications driven into the Qt window: the bar and the
// title, the restart timer, and notifications posted from the worker's
// thread while a question is open. Where each notification goes is the
// window logic's rule (WindowLogicTest).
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
