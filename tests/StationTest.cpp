// The production bench as a station that runs for hours: what an operator
// may do around it meanwhile, against virtual loggers.
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "CliFixture.h"
#include "FlashCheck.h"
#include "ProgramRun.h"
#include "VirtualLogger.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::FileText;
using test::Lines;
using test::WaitFor;

// A package upgrade, or a new build copied over it: a new file renamed over
// the program's.
void Replace(const fs::path& program) {
  const fs::path next = program.string() + ".new";
  std::ofstream(next) << "#!/bin/sh\nexit 99\n";
  fs::permissions(next, fs::perms::owner_all);
  fs::rename(next, program);
}

// Nobody may start the program's file any more, root neither.
void TakeTheRightToExecute(const fs::path& program) {
  fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
}

struct TProgramFileCase {
  const char* name;
  void (*change)(const fs::path& program);
  bool json;
  bool updates;  // else the port process cannot start
};

void PrintTo(const TProgramFileCase& c, std::ostream* os) { *os << c.name; }

// A bench run from a copy of the program, in a folder of the test's own
// beside the program, where programs may run.
class BenchProgramFile : public test::CommandLine, public ::testing::WithParamInterface<TProgramFileCase> {
 protected:
  void SetUp() override {
    CommandLine::SetUp();
    folder = fs::path(ORV_CLI_PROGRAM_WITHOUT_PAUSES).parent_path() / ("station-test-" + std::to_string(getpid()));
    fs::create_directories(folder);
    program = folder / "orv7-update";
    fs::copy_file(ORV_CLI_PROGRAM_WITHOUT_PAUSES, program);
  }
  void TearDown() override {
    fs::remove_all(folder);
    CommandLine::TearDown();
  }

  fs::path folder;
  fs::path program;
};

// The program's file changes while the bench waits; then a logger is put on.
// Its port process starts from the program that runs, whatever stands at its
// path now; one that cannot start says why on every output and in the record.
TEST_P(BenchProgramFile, ChangedWhileTheBenchRuns) {
  sim::TVirtualLoggerConfig config;
  config.startTakenOff = true;
  sim::TVirtualLogger logger(config);
  const fs::path record = home / "bench.csv";
  std::vector<std::string> argv{program.string(), "--yes", "--watch", "--record", record.string()};
  if (GetParam().json) argv.push_back("--json");
  argv.push_back(logger.PortPath());
  // The link names the file with every link on its way resolved.
  const fs::path programFile = fs::canonical(program);
  const test::TRunResult run = test::RunProgram(argv, Environment(), home, [&](pid_t pid) {
    const bool running = WaitFor([&] {
      std::error_code error;
      return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) == programFile;
    });
    if (running) {
      GetParam().change(program);
      logger.PutOn();
    }
    EXPECT_TRUE(running && WaitFor([&] { return Lines(FileText(record)).size() == 2; })) << ErrorSoFar();
    kill(pid, SIGINT);
  });
  const std::vector<std::string> rows = Lines(FileText(record));
  ASSERT_EQ(rows.size(), 2U) << run.err;
  if (GetParam().updates) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(test::FlashHoldsImage(logger.Flash(), 1));
    EXPECT_NE(rows[1].find(",0,updated,"), std::string::npos) << rows[1];
    return;
  }
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(logger.Counters().programmingStarts, 0);
  const std::string why =
      "cannot start a process for this port: cannot start " + program.string() + ": " + std::strerror(EACCES);
  EXPECT_NE(rows[1].find("," + why + ",,"), std::string::npos) << rows[1];  // no label, then the attempt's id
  if (!GetParam().json) {
    EXPECT_NE(run.err.find("[" + logger.PortPath() + "] " + why + "\n"), std::string::npos) << run.err;
    return;
  }
  const std::vector<nlohmann::json> events = test::JsonEvents(run.out);
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), [&](const nlohmann::json& event) {
    return event.value("port", "") == logger.PortPath() && event.value("outcome", "") == why &&
           event.value("exit_status", -1) == 1 && event.value("logger_state", "") == "not-changed";
  })) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, BenchProgramFile,
    ::testing::Values(TProgramFileCase{"ReplacedItStillStartsItsPortProcesses", Replace, false, true},
                      TProgramFileCase{"NotExecutableItSaysWhy", TakeTheRightToExecute, false, false},
                      TProgramFileCase{"NotExecutableItSaysWhyInJson", TakeTheRightToExecute, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv
