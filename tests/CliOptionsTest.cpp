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
  EXPECT_EQ(PortProcessArguments(options, TPortRun("COM4")),
            (TArgs{"--max-repeats", "2", "mf:+", "--log", "my log.txt", "--yes", "--json", "--yes",
                   "--stdin-control", "--", "COM4"}));
}

// The bench's own options stay with the bench; its port processes write the record.
TEST(CliOptions, BenchKeepsWatchAndSkipCurrentAndSharesTheRecord) {
  const TCliOptions options =
      ParseCliArguments({"--watch", "--skip-current", "--record", "bench.csv", "COM3", "COM4", "--yes"});
  EXPECT_TRUE(options.watch && options.skipCurrent);
  EXPECT_EQ(options.records, TArgs{"bench.csv"});
  EXPECT_EQ(options.sharedArgs, (TArgs{"--record", "bench.csv", "--yes"}));
  // A logger taken off during its update frees its slot after a few repeats.
  EXPECT_EQ(PortProcessArguments(options, TPortRun("COM4")),
            (TArgs{"--record", "bench.csv", "--yes", "--max-repeats", "3", "--json", "--yes", "--stdin-control", "--",
                   "COM4"}));
  EXPECT_NO_THROW(ParseCliArguments({"--watch", "--all-ports"}));
}

// Records given more than once each take every row. A database stays with
// the process that runs the port processes, which get no URI (it may hold a
// password) and send it their rows as events; the CSV files they write
// themselves.
TEST(CliOptions, RecordsAreGivenOnceEachAndADatabaseStaysWithTheRunner) {
  const TCliOptions options =
      ParseCliArguments({"--watch", "--record", "postgresql://station:secret@db.plant/quality", "--record",
                         "bench.csv", "--record", "postgres://db.lab/quality", "COM3"});
  EXPECT_EQ(options.records, (TArgs{"postgresql://station:secret@db.plant/quality", "bench.csv",
                                    "postgres://db.lab/quality"}));
  EXPECT_EQ(options.sharedArgs, (TArgs{"--record", "bench.csv"}));
  const TArgs args = PortProcessArguments(options, TPortRun("COM3"));
  EXPECT_EQ(args, (TArgs{"--record", "bench.csv", "--max-repeats", "3", "--json", "--attempt-row", "--yes",
                         "--stdin-control", "--", "COM3"}));
  const TCliOptions child = ParseCliArguments(args);
  EXPECT_TRUE(child.attemptRow);
  EXPECT_EQ(child.records, TArgs{"bench.csv"});
  EXPECT_TRUE(ParseCliArguments(PortProcessArguments(child, TPortRun("COM3"))).records == TArgs{"bench.csv"});

  // Without a database the port processes are started as before.
  const TCliOptions csvOnly = ParseCliArguments({"--record", "a.csv", "--record", "b.csv", "COM3", "COM4"});
  EXPECT_EQ(PortProcessArguments(csvOnly, TPortRun("COM3")),
            (TArgs{"--record", "a.csv", "--record", "b.csv", "--json", "--yes", "--stdin-control", "--", "COM3"}));
  EXPECT_TRUE(IsDatabaseRecord("postgresql://"));
  EXPECT_FALSE(IsDatabaseRecord("postgresql.csv"));
  EXPECT_FALSE(IsDatabaseRecord("POSTGRESQL://db/x"));  // libpq takes its scheme in small letters only

  // A refusal does not repeat the URI, which may hold a password.
  const std::string uri = "postgresql://station:secret@db.plant/quality";
  EXPECT_THROW(
      {
        try {
          ParseCliArguments({"--record", uri, "--record", uri});
        } catch (const EUsage& e) {
          EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
          throw;
        }
      },
      EUsage);
}

// A slot named by its place stays with the bench; its port process gets the
// port found there and the slot's label, and reads both back.
TEST(CliOptions, SlotsByPlaceStayWithTheBenchAndTheirProcessesGetTheirLabels) {
  const TCliOptions options = ParseCliArguments({"--watch", "--slot", " A1 = /dev/serial/by-path/pci-usb-0:2.4:1.0",
                                                 "--slot", "B=2=usb:1-2.3", "COM9", "--record", "r.csv"});
  EXPECT_EQ(options.slots, (std::vector<TSlotPlace>{{"A1", "/dev/serial/by-path/pci-usb-0:2.4:1.0"},
                                                     {"B", "2=usb:1-2.3"}}));
  EXPECT_EQ(options.ports, TArgs{"COM9"});
  EXPECT_EQ(options.sharedArgs, (TArgs{"--record", "r.csv"}));
  const TCliOptions child = ParseCliArguments(PortProcessArguments(options, TPortRun("/dev/ttyUSB3", "A1")));
  EXPECT_EQ(child.ports, TArgs{"/dev/ttyUSB3"});
  EXPECT_EQ(child.label, "A1");
  EXPECT_EQ(child.records, TArgs{"r.csv"});
}

// A slots file: a slot a line, spaces around "=", comment lines, blank
// lines and Windows line ends; a Windows USB location keeps its "#".
TEST(CliOptions, SlotsFileAddsItsSlotsAfterThoseGiven) {
  TCliOptions options = ParseCliArguments({"--watch", "--slots", "fixture.txt", "--slot", "A1=/dev/ttyUSB0"});
  AddSlotsFile(options, "# fixture 7, left to right\r\n\nA2 = usb:1-2.4\r\n  # spare\nA3\t=\t"
                        "usb:PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(4)");
  EXPECT_EQ(options.slots, (std::vector<TSlotPlace>{{"A1", "/dev/ttyUSB0"},
                                                     {"A2", "usb:1-2.4"},
                                                     {"A3", "usb:PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(4)"}}));
  EXPECT_TRUE(options.ports.empty());
}

TEST(CliOptions, SlotsFileThatNamesNoSlotOrTheSameTwiceIsRefused) {
  struct TCase {
    const char* name;
    const char* text;
    const char* says;
  };
  for (const TCase& c : {TCase{"NoEquals", "A1 = usb:1-1\nA2 usb:1-2\n", "f.txt, line 2: a slot is \"LABEL = WHERE\""},
                         TCase{"NoPlace", "A1 =\n", "f.txt, line 1"},
                         TCase{"Empty", "# nothing yet\n", "f.txt names no slot"},
                         TCase{"LabelOfASlotGiven", "A1 = usb:1-9\n", "two slots are labelled \"A1\""},
                         TCase{"PlaceOfASlotGiven", "B = USB:1-2\n", "slots \"A1\" and \"B\" are at one place"}}) {
    TCliOptions options = ParseCliArguments({"--watch", "--slots", "f.txt"});
    if (std::string(c.name).find("Given") != std::string::npos) options.slots.push_back({"A1", "usb:1-2"});
    try {
      AddSlotsFile(options, c.text);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const EUsage& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

// The first "--" ends the options, and a second one is an ordinary port name. The same "--yes" is
// therefore an option before it and a port after it.
TEST(CliOptions, ArgumentsAfterTwoDashesArePorts) {
  const TCliOptions options = ParseCliArguments({"--yes", "--", "-x", "--yes", "mf:+", "--"});
  EXPECT_EQ(options.ports, (TArgs{"-x", "--yes", "mf:+", "--"}));
  // Ahead of the "--", "mf:+" would have been an option word and not a port.
  EXPECT_TRUE(options.optionWords.empty());
  EXPECT_EQ(options.sharedArgs, TArgs{"--yes"});
}

// What only shapes how the program answers goes with any request.
TEST(CliOptions, ListingsTakeTheOptionsThatNameNoUpdate) {
  // One case for each of the three requests: the list of ports, the images and a file's version.
  // Repeating "--yes" is harmless because it carries no value, while an option with a value, such
  // as "--log", is refused the second time.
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
  const TCliOptions child = ParseCliArguments(PortProcessArguments(options, TPortRun("--help")));
  EXPECT_EQ(child.ports, TArgs{"--help"});
  EXPECT_FALSE(child.help);
  EXPECT_TRUE(child.yes && child.json && child.stdinControl);
  EXPECT_EQ(child.maxRepeats, 1);
}

// One set of arguments that the parser must refuse, with a part of the message that it must give.
struct TRefusal {
  // It becomes the end of the test's name, so it has to be unique in the table and made of
  // letters, digits and underscores.
  const char* name;
  TArgs args;
  // Searched for anywhere in the message, so the words around it may change without breaking the
  // test.
  const char* says;
};

void PrintTo(const TRefusal& c, std::ostream* os) { *os << c.name; }

class CliOptionsRefuse : public ::testing::TestWithParam<TRefusal> {};

// FAIL returns from the test when the parser accepts the arguments. An exception of a type other
// than EUsage passes this catch, and the test framework reports it as a failure.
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
                      TRefusal{"RecordEmpty", {"--record", "", "COM3"},
                               "--record needs a file name or a postgresql:// URI"},
                      TRefusal{"RecordTwice", {"--record", "a.csv", "--record", "a.csv"},
                               "--record given twice with one value"},
                      TRefusal{"AttemptRowWithoutJson", {"--attempt-row", "COM3"}, "--attempt-row needs --json"},
                      TRefusal{"RecordAndImages", {"--images", "--record", "a.csv"},
                               "--record and --images cannot be used together"},
                      TRefusal{"SlotWithoutWatch", {"--slot", "A1=COM3"}, "--slot needs --watch"},
                      TRefusal{"SlotsWithoutWatch", {"--slots", "f.txt"}, "--slots needs --watch"},
                      TRefusal{"SlotsTwice", {"--watch", "--slots", "f.txt", "--slots", "g.txt"},
                               "--slots given twice"},
                      TRefusal{"SlotWithoutAPlace", {"--watch", "--slot", "A1"}, "--slot needs LABEL=WHERE"},
                      TRefusal{"SlotWithoutALabel", {"--watch", "--slot", " =COM3"}, "--slot needs LABEL=WHERE"},
                      TRefusal{"TwoSlotsOneLabel", {"--watch", "--slot", "A1=COM3", "--slot", "A1=COM4"},
                               "two slots are labelled \"A1\""},
                      TRefusal{"TwoSlotsOnePlace", {"--watch", "--slot", "A1=COM3", "--slot", "A2=COM3"},
                               "slots \"A1\" and \"A2\" are at one place"},
                      TRefusal{"SlotAtAPortGiven", {"--watch", "COM3", "--slot", "A1=COM3"},
                               "slot \"A1\" is at port \"COM3\", which is given as a slot of its own"},
                      TRefusal{"LabelWithWatch", {"--watch", "--label", "A1", "COM3"}, "--label names the attempts"},
                      TRefusal{"LabelWithTwoPorts", {"--label", "A1", "COM3", "COM4"}, "--label names the attempts"},
                      TRefusal{"LabelEmpty", {"--label", " ", "COM3"}, "--label needs a text"},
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
