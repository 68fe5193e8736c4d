// The campaign's runner against stand-in case programs: a case's result comes
// through whole, and a case that dies is counted as a crash with what it wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Campaign.h"

namespace orv::campaign {
namespace {

struct TRunnerCase {
  const char* name;
  const char* script;  // what the case's program does
  bool crashed;
  std::size_t broken;
  const char* written;  // in what the case wrote besides its result
};

void PrintTo(const TRunnerCase& c, std::ostream* os) { *os << c.name; }

class Runner : public ::testing::TestWithParam<TRunnerCase> {};

TEST_P(Runner, CountsWhatTheCaseDid) {
  char folder[] = "/tmp/orv-runner-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string program = std::string(folder) + "/case";
  {
    std::ofstream file(program);
    file << "#!/bin/sh\n" << GetParam().script << "\n";
  }
  ASSERT_EQ(chmod(program.c_str(), 0700), 0);
  const std::vector<TCaseResult> results = RunCases(program, {TCaseSpec{}, TCaseSpec{}}, 2, {});
  std::filesystem::remove_all(folder);
  ASSERT_EQ(results.size(), 2U);
  for (const TCaseResult& result : results) {
    EXPECT_EQ(result.crashed, GetParam().crashed);
    EXPECT_EQ(result.broken.size(), GetParam().broken);
    EXPECT_NE(result.output.find(GetParam().written), std::string::npos) << result.output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Runner,
    ::testing::Values(
        TRunnerCase{"WholeResult",
                    "echo note; echo '@ command completed 0 1 0 0 2 0.5'; echo '@ broken hang: x'; echo '@ end'",
                    false, 1, "note"},
        TRunnerCase{"ResultCutShort", "echo '@ command completed 0 1 0 0 2 0.5'; echo report; exit 0", true, 0,
                    "report"},
        TRunnerCase{"ExitStatus", "echo '@ end'; exit 3", true, 0, "status 3"},
        TRunnerCase{"Signal", "echo 'ERROR: AddressSanitizer'; kill -SEGV $$", true, 0, "signal 11"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::campaign
