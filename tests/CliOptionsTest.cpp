// The command line's arguments, as far as several ports share them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "multiport/PortRuns.h"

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
                   "--stdin-control", "--", "COM4"}));
}

// The bench's own options stay with the bench; its port processes write the record.
TEST(CliOptions, BenchKeepsWatchAndSkipCurrentAndSharesTheRecord) {
  const TCliOptions options =
      ParseCliArguments({"--watch", "--skip-current", "--record", "bench.csv", "COM3", "COM4", "--yes"});
  EXPECT_TRUE(options.watch && options.skipCurrent);
  EXPECT_EQ(options.recordFile, "bench.csv");
  EXPECT_EQ(options.sharedArgs, (TArgs{"--record", "bench.csv", "--yes"}));
  // A logger taken off during its update frees its slot after a few repeats.
  EXPECT_EQ(PortProcessArguments(options, "COM4"),
            (TArgs{"--record", "bench.csv", "--yes", "--max-repeats", "3", "--json", "--yes", "--stdin-control", "--",
                   "COM4"}));
  EXPECT_NO_THROW(ParseCliArguments({"--watch", "--all-ports"}));
}

TEST(CliOptions, ArgumentsAfterTwoDashesArePorts) {
  const TCliOptions options = ParseCliArguments({"--yes", "--", "-x", "--yes", "mf:+", "--"});
  EXPECT_EQ(options.ports, (TArgs{"-x", "--yes", "mf:+", "--"}));
  EXPECT_TRUE(options.optionWords.empty());
  EXPECT_EQ(options.sharedArgs, TArgs{"--yes"});
}

// What only shapes how the program answers goes with any request.
TEST(CliOptions, ListingsTakeTheOptionsThatNameNoUpdate) {
  for (const TArgs& args : {TArgs{"--yes", "--json", "--list-ports"}, TArgs{"--images", "mf:+", "--yes", "--yes"},
                            TArgs{"f:+", "--file-version", "a.txt", "--stdin-control"}})
    EXPECT_NO_THROW(ParseCliArguments(args)) << ::testing::PrintToString(args);
}

// --diagnose looks at the port given, or without one at every adapter.
TEST(CliOptions, DiagnoseTakesOnePort) {
  EXPECT_TRUE(ParseCliArguments({"--diagnose"}).ports.empty());
  const TCliOptions options = ParseCliArguments({"COM3", "--diagnose"});
  EXPECT_TRUE(options.diagnose);
  EXPECT_EQ(options.ports, TArgs{"COM3"});
}

// A port's process reads back the port and the options that it was given,
// whatever the port's name.
TEST(CliOptions, PortProcessReadsBackItsPortAndOptions) {
  const TCliOptions options = ParseCliArguments({"--yes", "--max-repeats", "1", "--", "-x", "--help"});
  const TCliOptions child = ParseCliArguments(PortProcessArguments(options, "--help"));
  EXPECT_EQ(child.ports, TArgs{"--help"});
  EXPECT_FALSE(child.help);
  EXPECT_TRUE(child.yes && child.json && child.stdinControl);
  EXPECT_EQ(child.maxRepeats, 1);
}

struct TRefusal {
  const char* name;
  TArgs args;
  const char* says;
};

void PrintTo(const TRefusal& c, std::ostream* os) { *os << c.name; }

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
                      TRefusal{"LogEmpty", {"--log", ""}, "--log needs a file name"},
                      TRefusal{"EmptyPort", {"COM3", ""}, "a port name cannot be empty"},
                      TRefusal{"EmptyPortAfterTwoDashes", {"--", ""}, "a port name cannot be empty"},
                      TRefusal{"PortTwiceAfterTwoDashes", {"--", "-x", "-x"}, "port \"-x\" given twice"},
                      TRefusal{"PortThatLooksLikeAnOption", {"-x"}, "goes after --"},
                      TRefusal{"FileTwice", {"--file", "a.txt", "--file", "b.txt"}, "--file given twice"},
                      TRefusal{"FileVersionTwice", {"--file-version", "a.txt", "--file-version", "a.txt"},
                               "--file-version given twice"},
                      TRefusal{"LogTwice", {"--log", "a.log", "COM3", "--log", "b.log"}, "--log given twice"},
                      TRefusal{"MaxRepeatsTwice", {"--max-repeats", "1", "--max-repeats", "2"},
                               "--max-repeats given twice"},
                      TRefusal{"PortAndListPorts", {"COM3", "--list-ports"},
                               "port \"COM3\" and --list-ports cannot be used together"},
                      TRefusal{"PortAndImages", {"--images", "COM3"},
                               "port \"COM3\" and --images cannot be used together"},
                      TRefusal{"AllPortsAndFileVersion", {"--all-ports", "--file-version", "a.txt"},
                               "--all-ports and --file-version cannot be used together"},
                      TRefusal{"FileAndFileVersion", {"--file-version", "a.txt", "--file", "b.txt"},
                               "--file and --file-version cannot be used together"},
                      TRefusal{"InfoOnlyAndImages", {"--info-only", "--images"},
                               "--info-only and --images cannot be used together"},
                      TRefusal{"LogAndListPorts", {"--list-ports", "--log", "a.log"},
                               "--log and --list-ports cannot be used together"},
                      TRefusal{"MaxRepeatsAndImages", {"--images", "--max-repeats", "3"},
                               "--max-repeats and --images cannot be used together"},
                      TRefusal{"ListPortsAndImages", {"--list-ports", "--images"},
                               "--list-ports and --images cannot be used together"},
                      TRefusal{"ImagesAndFileVersion", {"--images", "--file-version", "a.txt"},
                               "--images and --file-version cannot be used together"},
                      TRefusal{"WatchWithoutPorts", {"--watch", "--yes"}, "--watch needs the ports to watch"},
                      TRefusal{"WatchAndInfoOnly", {"--watch", "--info-only", "COM3"},
                               "--info-only and --watch cannot be used together"},
                      TRefusal{"WatchAndListPorts", {"--list-ports", "--watch"},
                               "--watch and --list-ports cannot be used together"},
                      TRefusal{"SkipCurrentWithoutWatch", {"--skip-current", "COM3"}, "--skip-current needs --watch"},
                      TRefusal{"RecordEmpty", {"--record", "", "COM3"}, "--record needs a file name"},
                      TRefusal{"RecordTwice", {"--record", "a.csv", "--record", "b.csv"}, "--record given twice"},
                      TRefusal{"RecordAndImages", {"--images", "--record", "a.csv"},
                               "--record and --images cannot be used together"},
                      TRefusal{"DiagnoseTwoPorts", {"COM3", "--diagnose", "COM4"}, "--diagnose looks at one port"},
                      TRefusal{"DiagnoseAPortAndLog", {"--diagnose", "COM3", "--log", "a.log"},
                               "--log and --diagnose cannot be used together"},
                      TRefusal{"DiagnoseAllPorts", {"--all-ports", "--diagnose"},
                               "--all-ports and --diagnose cannot be used together"},
                      TRefusal{"DiagnoseAndListPorts", {"--diagnose", "--list-ports"},
                               "--diagnose and --list-ports cannot be used together"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv
