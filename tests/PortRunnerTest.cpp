// When the runner of several ports and the bench redraw their lines on a
// terminal: not at every event of a port process, and never making lines that
// are not drawn.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "multiport/PortRuns.h"

namespace orv {
namespace {

class RedrawnLines : public ::testing::Test {
 protected:
  // A flush, with the lines that the source would make counted.
  void Flush(TPortRunner& runner, TRedraw redraw, int bells = 0) {
    std::lock_guard lock(runner.Mutex());
    runner.Flush(
        [this] {
          ++FMade;
          return std::vector<TScreenLine>{{"/dev/ttyUSB0", {{"updating"}}}};
        },
        redraw, bells);
  }

  // How many times the lines were made since the last call.
  int Made() { return std::exchange(FMade, 0); }

  TCliOptions FOptions;
  std::ostringstream FOut;
  std::ostringstream FErr;
  TCliConsole FConsole{FOut, FErr, true, true};

 private:
  int FMade = 0;
};

TEST_F(RedrawnLines, AreNeverMadeWithoutATerminalThatTakesThem) {
  TPortRunner runner(FOptions, FConsole, false, nullptr);
  {
    std::lock_guard lock(runner.Mutex());
    runner.Out("an event");
    runner.Err("a line");
  }
  Flush(runner, TRedraw::Now);
  Flush(runner, TRedraw::WhenDue);
  EXPECT_EQ(Made(), 0);
  EXPECT_EQ(FOut.str(), "an event\n");
  EXPECT_EQ(FErr.str(), "a line\n");
}

TEST_F(RedrawnLines, WaitForTheirGapUnlessNoticesComeABellRingsOrTheRunsEnd) {
  TPortRunner runner(FOptions, FConsole, true, nullptr);
  Flush(runner, TRedraw::WhenDue);
  ASSERT_EQ(Made(), 1);

  // Events right after a drawing: what they queued goes out, the lines wait.
  {
    std::lock_guard lock(runner.Mutex());
    runner.Out("an event");
  }
  FErr.str("");
  Flush(runner, TRedraw::WhenDue);
  EXPECT_EQ(Made(), 0);
  EXPECT_EQ(FErr.str(), "");
  EXPECT_EQ(FOut.str(), "an event\n");

  // A notice above the lines, a bell or the end draws them at once.
  {
    std::lock_guard lock(runner.Mutex());
    runner.Notice("[/dev/ttyUSB0] a notice");
  }
  Flush(runner, TRedraw::WhenDue);
  EXPECT_EQ(Made(), 1);
  EXPECT_NE(FErr.str().find("[/dev/ttyUSB0] a notice\n"), std::string::npos);
  EXPECT_NE(FErr.str().find("/dev/ttyUSB0  updating"), std::string::npos);
  FErr.str("");
  Flush(runner, TRedraw::WhenDue, 1);
  EXPECT_EQ(Made(), 1);
  EXPECT_TRUE(FErr.str().ends_with("updating\x1b[K\n\a")) << FErr.str();
  const auto drawn = TRunClock::now();
  Flush(runner, TRedraw::Now);
  EXPECT_EQ(Made(), 1);

  // Once the gap after the last drawing has passed, the next flush draws.
  const auto redrawnBy = TRunClock::now() + 10 * kRedrawGap;
  bool redrawn = false;
  while (!redrawn && TRunClock::now() < redrawnBy) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Flush(runner, TRedraw::WhenDue);
    redrawn = Made() > 0;
  }
  EXPECT_TRUE(redrawn);
  EXPECT_GE(TRunClock::now() - drawn, kRedrawGap);
}

}  // namespace
}  // namespace orv
