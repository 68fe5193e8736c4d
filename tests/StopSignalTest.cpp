/*
 * Checks a stop signal that threads wait on: WaitFor returns true once it is raised and false when
 * the time runs out first.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/uStopSignal.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

TEST(StopSignal, WaitRunsItsTimeUntilRaised) {
  TStopSignal signal;
  EXPECT_FALSE(signal.Raised());
  EXPECT_FALSE(signal.WaitFor(0ms));
}

// An hour stands for a wait that only the signal can end.
TEST(StopSignal, RaisedItEndsEveryWaitUntilCleared) {
  TStopSignal signal;
  signal.Raise();
  EXPECT_TRUE(signal.Raised());
  EXPECT_TRUE(signal.WaitFor(1h));
  EXPECT_TRUE(signal.WaitFor(1h));
  signal.Clear();
  EXPECT_FALSE(signal.Raised());
  EXPECT_FALSE(signal.WaitFor(0ms));
}

TEST(StopSignal, RaisingWakesAWaiterOnAnotherThread) {
  TStopSignal signal;
  bool raised = false;
  std::thread waiter([&] { raised = signal.WaitFor(1h); });
  // Raise may come before the waiter has begun to wait; the raised state stays, so either order
  // ends the wait.
  signal.Raise();
  waiter.join();
  EXPECT_TRUE(raised);
}

}  // namespace
}  // namespace orv
