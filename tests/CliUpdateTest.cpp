// The command line's runs with stand-in workers that post their outcome at
// once: how repeats end when the bound is reached, and a worker that cannot
// be started.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <system_error>

#include "cli/CliUpdate.h"
#include "engine/uCommNotify.h"
#include "engine/uCommThread.h"
#include "run/ExitStatus.h"

namespace orv {
namespace {

int gStarts = 0;

void AskForARepeat(TNotifyTargetPtr target, std::int32_t cmd, const std::string&) {
  ++gStarts;
  target->Post(ncRepeat, cmd);
}

void EchoDiffers(TNotifyTargetPtr target, std::int32_t, const std::string&) {
  ++gStarts;
  target->Post(ncFailed, ecEchoMismatch);
}

// Throws without counting, so its row expects 0 starts. std::thread raises the same error code
// when the system has no thread to give.
void NoThreadLeft(TNotifyTargetPtr, std::int32_t, const std::string&) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

struct TCliRunCase {
  const char* name;
  TCommThreadClass worker;
  int starts;
  int status;
  const char* saidOnError;
};

void PrintTo(const TCliRunCase& c, std::ostream* os) { *os << c.name; }

class CliRuns : public ::testing::TestWithParam<TCliRunCase> {};

TEST_P(CliRuns, EndWithTheStatusOfWhatStoppedThem) {
  const TCliRunCase& c = GetParam();
  gStarts = 0;
  gCommThreadClass = c.worker;
  TCliOptions options;
  // The bound counts repeats, not runs: the first start plus two repeats make the 3 starts that
  // both repeating rows expect.
  options.maxRepeats = 2;
  std::ostringstream out, err;
  TCliConsole console{out, err};
  EXPECT_EQ(RunCliUpdate(options, "COM9", console, std::chrono::milliseconds(0), nullptr), c.status);
  EXPECT_EQ(gStarts, c.starts);
  EXPECT_NE(err.str().find(c.saidOnError), std::string::npos) << err.str();
}

// A repeat request carries the command number and no error code, yet the first row must end with
// ecNoAnswer. The second row keeps the code its worker posted.
INSTANTIATE_TEST_SUITE_P(
    All, CliRuns,
    ::testing::Values(TCliRunCase{"RepeatsAfterPauseRunOut", &AskForARepeat, 3, ecNoAnswer, "No repeat left"},
                      TCliRunCase{"RepeatsAtOnceRunOut", &EchoDiffers, 3, ecEchoMismatch, "No repeat left"},
                      TCliRunCase{"NoWorker", &NoThreadLeft, 0, kExitFatal, "The update cannot be started"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv
