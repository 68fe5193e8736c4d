// The command line's arguments, as far as several ports share them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliOptions.h"
#include "SeveralPorts.h"

namespace orv {
namespace {

using TArgs = std::vector<std::string>;

TEST(CliOptions, PortsAreTakenApartFromTheArgumentsTheirRunsShare) {
  const TCliOptions options = ParseCliArguments(
      {"COM3", "--max-repeats", "2", "mf:+", "COM4", "--log", "my log.txt", "--json", "COM5", "--yes"});
  EXPECT_EQ(options.ports, (TArgs{"COM3", "COM4", "COM5"}));
  EXPECT_EQ(options.sharedArgs, (TArgs{"--max-repeats", "2", "mf:+", "--log", "my log.txt", "--yes"}));
  EXPECT_EQ(PortProcessArguments(options, "COM4"),
            (TArgs{"--max-repeats", "2", "mf:+", "--log", "my log.txt", "--yes", "--json", "--yes",
                   "--stdin-control", "COM4"}));
}

struct TRefusal {
  const char* name;
  TArgs args;
  const char* says;
};

class CliOptionsRefuse : public ::testing::TestWithParam<TRefusal> {};

TEST_P(CliOptionsRefuse, SaysWhy) {
  try {
    ParseCliArguments(GetParam().args);
    FAIL() << "accepted";
  } catch (const EUsage& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CliOptionsRefuse,
    ::testing::Values(TRefusal{"PortTwice", {"COM3", "COM4", "COM3"}, "port \"COM3\" given twice"},
                      TRefusal{"AllPortsAndAPort", {"--all-ports", "COM3"}, "--all-ports and a port"},
                      TRefusal{"LogWithoutFile", {"COM3", "--log"}, "--log needs a value"},
                      TRefusal{"LogEmpty", {"--log", ""}, "--log needs a file name"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv
