// The end on SIGTERM or SIGINT (TEndSignals), as the program's main wires
// it: the event loop runs until the window quits it. During programming the
// update stops at its next transfer, its outcome shows in the state line and
// on standard error, and the program ends within the wait; idle, or at a
// second signal, it ends at once.
#include <QApplication>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <optional>

#include "GuiFixture.h"
#include "UpdaterWithoutPauses.h"
#include "VirtualLogger.h"
#include "run/LoggerState.h"
#include "ui/uEndSignals.h"
#include "window/uMain.h"

namespace orv::test {
namespace {

using namespace std::chrono_literals;

class EndOnSignal : public GuiTest {
 protected:
  // Hands the signals to the window as main does.
  void Wire() {
    QObject::connect(&FSignals, &TEndSignals::Received, frmMain.get(), &TQtMainWindow::EndRequested);
  }

  // Runs the event loop as main does until the window quits it; how long that
  // took, or nothing when it did not within `limit`. Standard error meanwhile
  // goes to `stderrText`.
  std::optional<std::chrono::milliseconds> RunUntilQuit(std::chrono::milliseconds limit) {
    bool overdue = false;
    QTimer::singleShot(limit, [&] {
      overdue = true;
      QCoreApplication::exit(1);
    });
    ::testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    QApplication::exec();
    const auto took = std::chrono::steady_clock::now() - start;
    stderrText = ::testing::internal::GetCapturedStderr();
    if (overdue) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(took);
  }

  std::string stderrText;

 private:
  TEndSignals FSignals;
};

struct TAtOnceCase {
  const char* name;
  int signal;
  bool running;  // a run whose worker never ends
  int count;  // of signals
  const char* told;  // on standard error; empty: nothing
};

void PrintTo(const TAtOnceCase& c, std::ostream* os) { *os << c.name; }

class EndsAtOnce : public EndOnSignal, public ::testing::WithParamInterface<TAtOnceCase> {};

TEST_P(EndsAtOnce, WhenIdleOrAtTheSecondSignal) {
  const TAtOnceCase& c = GetParam();
  Open(true);
  Wire();
  if (c.running) Button("btnProg")->click();
  for (int i = 0; i < c.count; ++i) std::raise(c.signal);
  const auto took = RunUntilQuit(kEndWait + 2s);
  ASSERT_TRUE(took.has_value()) << "the program did not end";
  EXPECT_LT(*took, kEndWait);
  EXPECT_FALSE(frmMain->isVisible());
  if (*c.told) {
    EXPECT_NE(stderrText.find(c.told), std::string::npos) << stderrText;
  } else {
    // Idle and without a run before, the state line is empty: nothing to tell.
    EXPECT_EQ(stderrText.find("Logger state"), std::string::npos) << stderrText;
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, EndsAtOnce,
    ::testing::Values(TAtOnceCase{"IdleTerm", SIGTERM, false, 1, ""}, TAtOnceCase{"IdleInt", SIGINT, false, 1, ""},
                      TAtOnceCase{"SecondSignal", SIGTERM, true, 2,
                                  "Logger state: not changed. It keeps the firmware it had; it can be unplugged."}),
    [](const auto& info) { return std::string(info.param.name); });

class DuringProgramming : public EndOnSignal, public ::testing::WithParamInterface<int> {};

TEST_P(DuringProgramming, StopsTheUpdateAndSaysWhereTheLoggerIsLeft) {
  // Paced, so that the signal comes in the middle of the programming.
  sim::TVirtualLoggerConfig config;
  config.baud = 230400;
  sim::TVirtualLogger logger(config);
  gCommThreadClass = &CreateCommThread<TUpdaterWithoutPauses>;
  Open(true);
  Wire();
  PortBox()->setEditText(QString::fromStdString(logger.PortPath()));
  Button("btnProg")->click();
  ASSERT_TRUE(WaitFor([&] { return Progress()->value() > 0; }, 60000));

  std::raise(GetParam());
  const auto took = RunUntilQuit(kEndWait + 2s);
  ASSERT_TRUE(took.has_value()) << "the program did not end";
  EXPECT_LT(*took, kEndWait);
  const std::string advice = LoggerStateAdvice(TLoggerState::InBootloader);
  EXPECT_EQ(frmMain->Logic().StateLine(), advice);
  EXPECT_NE(stderrText.find(advice), std::string::npos) << stderrText;
  EXPECT_FALSE(frmMain->Logic().Running());
  EXPECT_FALSE(frmMain->isVisible());
  EXPECT_TRUE(dialogs.messages.isEmpty()) << "no box while the program ends";
  EXPECT_LT(logger.Counters().dataBlocks, 1604) << "the update stopped";
}

INSTANTIATE_TEST_SUITE_P(All, DuringProgramming, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(info.param == SIGTERM ? "Term" : "Int"); });

}  // namespace
}  // namespace orv::test
